#pragma once
// Numerical routines shared by the repairs, the sinusoidal engine and the resonator filters.
// Vectors and matrices are 1-based in the manner of the classic published routines: element 0
// exists but is unused; a matrix is an array of row pointers into one contiguous block.
//
// The math reports failures as result codes; a caller that faces the user shows them once with
// ReportNumericalError (a box captioned "Error"), never per block from inside the math.
#include <cstdint>

namespace dsp {

enum NumericalResult : int {
  kNumericalOk = 0,
  kNumericalSingular = 1,      // "Estimation failed. Singular Matrix"
  kNumericalNoParameters = 2,  // "lfit: no parameters to be fitted"
  kNumericalNoMemory = 3,
};

// Shows the message of a failed fit or solve as a box captioned "Error"; nothing for kNumericalOk.
// Returns the box's answer (0 when nothing was shown).
int ReportNumericalError(int result);
// The same for a repair that fell back to a simpler method: the user hears it once per run (until
// platform::ResetRunState), not once per repaired gap.
int ReportNumericalErrorOncePerRun(int result);

// Allocation helpers; each returns null when memory is exhausted.
double* NewDoubleVector(int n);                // n + 1 doubles, zeroed
int32_t* NewIntVector(int n);                  // n + 1 int32
double** NewDoubleMatrix(int cols, int rows);  // rows 1..rows, columns 1..cols, zeroed
void FreeDoubleVector(double* v);
void FreeIntVector(int32_t* v);
void FreeDoubleMatrix(double** m);

int32_t ClampTo24Bit(int32_t v);
// Truncates toward zero; a NaN (an unstable fit or prediction) gives 0 rather than an undefined cast.
inline int32_t ClampTo24Bit(double v) {
  if (v != v) return 0;
  return v >= 8388607.0 ? 8388607 : v <= -8388608.0 ? -8388608 : static_cast<int32_t>(v);
}
// A computed value as a sample of the int32 range: truncation toward zero, NaN to 0, saturated.
inline int32_t TruncToInt32(double v) {
  if (v != v) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Cubic spline second derivatives y2[1..n] through (x[1..n], y[1..n]); an end slope above 9.9e29
// makes that end natural. Returns 1, 0 when its work vector cannot be allocated (y2 then cleared).
int ComputeSplineDerivatives(const double* x, const double* y, int n, double yp1, double ypn, double* y2);
// Value at x of the spline through (xa, ya) with second derivatives y2a, all 1..n, xa ascending.
double EvaluateSpline(const double* xa, const double* ya, const double* y2a, int n, double x);

// Burg's maximum-entropy prediction coefficients d[1..m] of data[1..n] and the mean square xms.
// A zero denominator of a reflection coefficient is taken as 0.0001. Returns 1, 0 when m < 1,
// n < 1 or memory is exhausted.
int ComputeLpcCoefficients(const double* data, int n, int m, double* xms, double* d);
// Continues data[1..n] by nfut values into future[1..nfut] with the coefficients d[1..m]
// (most recent value first). History before data[1] counts as 0. Returns 1 (0 when out of memory).
int PredictSamples(int m, const double* data, int n, const double* d, double* future, int nfut);

// LU decomposition of a[1..5][1..5] with partial pivoting; indx[1..5] the permutation, d = +-1.
// Returns 1, 0 for a singular matrix (a row of zeros). A zero pivot becomes 1e-20.
int LuDecompose5(double** a, int32_t* indx, double* d);
void LuBackSubstitute5(const int32_t* indx, double* b, double** a);

// Savitzky-Golay smoothing coefficients of order 4 in wrap-around order: c[1] the centre, c[2] the
// first point to the left ... c[np] the first to the right. Returns 1, 0 when np < nl + nr + 1,
// nl < 0, nr < 0, nl + nr < 4, or the system is singular.
int ComputeSavitzkyGolay(double* c, int np, int nl, int nr);

// Gauss-Jordan with full pivoting: a[1..n][1..n] becomes its inverse, b[1..n][1] the solution.
// kNumericalOk, or kNumericalSingular (a and b are then partly reduced; callers discard them).
int GaussJordanSolve(double** a, int n, double** b);

// Basis callback of the least-squares fit: fills afunc[1..ma] at x.
using LeastSquaresBasis = void (*)(double x, double* afunc, int ma);
// General linear least squares by the normal equations (weights 1/sig^2). Fits a[j] where ia[j] is
// non-zero and holds the others. On any failure a[] is left as it was and the code is returned.
int FitLinearLeastSquares(const double* x, const double* y, const double* sig, int ndat, double* a, const int32_t* ia,
                          int ma, LeastSquaresBasis funcs);

// Resonator coefficients; the filters run y[n] = 2 (alpha (x[n] - x[n-2]) + gamma y[n-1] - beta y[n-2]).
void ComputeBandCoefficientsOctaves(double& gamma, double& alpha, double fc, double fs, double octaves, double& beta);
void ComputeBandCoefficientsHz(double& gamma, double& alpha, double fc, double fs, double widthHz, double& beta);
// The resonator of centre fc whose band runs from `low` to `high` Hz, edges as given.
void ComputeBandCoefficientsFromEdges(double& gamma, double& alpha, double& beta, double fc, double fs, double low,
                                      double high);

// Phono de-emphasis section: den = {1, p1 + p2, p1 p2} (pole radii, positive), num = {1, b1, 0}.
void ComputeRiaaCoefficients(double fs, double c1, double c2, double c3, double* den, double* num);

// Points of a cubic Bezier segment from (x0, y0) to (x3, y3). count: in, the number of steps when
// spacing <= 0; out, the number of points written. capacity (when >= 0) bounds what is written.
void BezierToArrays(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                    double spacing, double* xs, double* ys, int& count, int capacity = -1);
void BezierToPoints(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                    double spacing, int32_t* xs, int32_t* ys, int& count, int capacity = -1);

// Fills out[x] for x1 <= x <= x2 (out indexed by sample position) with a cubic blend from anchor
// (x1, y1) to (x2, y2), shaped by the neighbours (xa, ya) before and (xb, yb) after.
void BezierFillSamples(int32_t xa, int32_t ya, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xb, int32_t yb,
                       int32_t* out, double tension);

}  // namespace dsp
