#pragma once
// Low-pass and high-pass IIR designs of order 1 to 4: an analogue prototype from a fixed table,
// mapped by the bilinear transform with pre-warping at the normalisation frequency.
// H(z) = (b0 + b1 z^-1 + ...) / (1 + a1 z^-1 + ...), so y[n] = sum bk x[n-k] - sum ak y[n-k].
//
// Codes: 0 Butterworth, 1 = 3 (Chebyshev 3 dB ripple), 2 Chebyshev 2 dB ripple; fixed phono curves
// 4 .. 8 where the table knows them (normalised to 50 Hz or 30 Hz whatever fc is). Any other code
// gives the Butterworth design of that order.
namespace dsp {

void DesignLowpassOrder1(int code, double& b0, double& b1, double& a1, double fc, double fs);
void DesignHighpassOrder1(int code, double& b0, double& b1, double& a1, double fc, double fs);
void DesignLowpassOrder2(int code, double& b0, double& b1, double& b2, double& a1, double& a2, double fc, double fs);
void DesignHighpassOrder2(int code, double& b0, double& b1, double& b2, double& a1, double& a2, double fc, double fs);
void DesignLowpassOrder3(int code, double& b0, double& b1, double& b2, double& b3, double& a1, double& a2, double& a3,
                         double fc, double fs);
void DesignHighpassOrder3(int code, double& b0, double& b1, double& b2, double& b3, double& a1, double& a2, double& a3,
                          double fc, double fs);
void DesignLowpassOrder4(int code, double& b0, double& b1, double& b2, double& b3, double& b4, double& a1, double& a2,
                         double& a3, double& a4, double fc, double fs);
void DesignHighpassOrder4(int code, double& b0, double& b1, double& b2, double& b3, double& b4, double& a1, double& a2,
                          double& a3, double& a4, double fc, double fs);

// The general mapping behind the designs: prototype N(p)/D(p) with coefficients in ascending powers
// of p (order+1 each), normalised to fnorm; writes b[0..order] and a[0..order] with a[0] = 1.
void BilinearFromPrototype(const double* num, const double* den, int order, double fnorm, double fs, double* b,
                           double* a);

}  // namespace dsp
