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

// One second-order section y = (b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2) / a0 (IirSection.h runs it).
struct BiquadCoefficients {
  double b0 = 1, b1 = 0, b2 = 0;
  double a0 = 1, a1 = 0, a2 = 0;
};

// Peaking section at f Hz, `octaves` wide, with shelf parameter A (A = sqrt of the linear gain at
// f): w0 = 2 pi f / fs, alpha = sin(w0) sinh(ln 2 / 2 x octaves x w0 / sin(w0)); normalised to a0 = 1,
// so that b1 = a1. Gain A^2 at f, 1 at DC and at fs / 2.
BiquadCoefficients DesignPeakingOctaves(double f, double fs, double octaves, double A);
// Shelves with slope 1 at f Hz: w = 2 pi f / fs, s = sin(w) sqrt(2A), c = cos(w); a0 is kept (not 1).
// The low shelf's gain is A^2 at DC and 1 at fs / 2; the high shelf's 1 at DC and A^2 at fs / 2.
BiquadCoefficients DesignLowShelf(double f, double fs, double A);
BiquadCoefficients DesignHighShelf(double f, double fs, double A);

}  // namespace dsp
