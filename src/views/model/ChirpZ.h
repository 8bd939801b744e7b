#pragma once
// The chirp-z transform (Bluestein's algorithm) of the high-precision spectrum analyser: the
// discrete-time Fourier transform of a block of real samples at outputCount equally spaced
// frequencies from lowFrequency to highFrequency inclusive, through three single-precision
// complex FFTs of a power-of-two size.

// On entry data[0 .. inputCount-1] holds the real samples (windowed by the caller); on return
// data[2k], data[2k+1] hold the real and imaginary parts of result k, k < outputCount:
//   X[k] = sum_n x[n] exp(-j (theta + k phi) n),
//   theta = 2 pi low / rate, phi = 2 pi (high - low) / rate / (outputCount - 1).
// The caller provides room for max(inputCount, 2 outputCount) doubles.
// Returns 0, or a negative status with data unchanged: no data, inputCount below 1, outputCount
// below 2 (the spacing divides by outputCount - 1), a sample rate that is not positive, sizes too
// large for the FFT, or memory exhausted.
int ChirpZTransform(double* data, int inputCount, int outputCount, double lowFrequency,
                    double highFrequency, double sampleRate);

// The FFT length the transform uses: 16, doubled until it is at least inputCount + outputCount.
int ChirpZFftSize(int inputCount, int outputCount);
