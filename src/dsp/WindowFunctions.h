#pragma once
// Analysis windows and truncated-sinc FIR designs. Every routine fills a caller-owned array of n
// doubles (nothing for n <= 0), keeps no state and reports no errors.
namespace dsp {

int MakeRectangularWindow(double* w, int n);  // returns n
void MakeHannWindow(double* w, int n);
// 0.543478261 - 0.46 cos(2 pi i / (n-1)): the ends are 0.083478261, an odd centre 1.003478261.
void MakeHammingWindow(double* w, int n);
void MakeBlackmanWindow(double* w, int n);
void MakeBlackmanHarrisWindow(double* w, int n);
// 2 min(i + 1, n - i) / (n + 1): never 0 at the ends.
void MakeTriangleWindow(double* w, int n);
// I0(beta sqrt(1 - (1 - 2i/n)^2)) / I0(beta): divides by n, so w[0] = 1/I0(beta) and w[i] = w[n-i].
void MakeKaiserWindow(double* w, int n, double beta);
// 1 - ((i - n/2) / (n/2))^2 with n/2 real.
void MakeWelchWindow(double* w, int n);

// Modified Bessel function I0 by its power series, stopped once term^2 <= 1e-6 sum.
double BesselI0(double x);

// Truncated ideal responses, no window. c = n / 2 (integer) is the centre tap; T is the sampling
// period in seconds, frequencies in Hz, g a linear gain.
void DesignSincLowpass(double* h, double fc, double g, double T, int n);
void DesignSincBandpass(double bw, double fm, double g, double T, int n, double* h);
// Meant for odd n (callers lower an even count by one); an even n is designed as n - 1 taps and
// its last tap set to 0, so that the centre stays where the band-pass put it.
void DesignSincBandstop(int n, double* h, double bw, double fm, double g, double T);
// The band from fc to fs/2 as a band-pass of width fs/2 - fc centred at fc/2 + fs/4.
void DesignSincHighpass(double fc, double fs, double g, double T, int n, double* h);

}  // namespace dsp
