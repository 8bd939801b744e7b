/*
 * Provides 1-based array allocation, curve fitting, linear prediction, small linear solvers,
 * filter coefficients and Bezier sampling as functions that write into the caller's arrays and
 * keep no state between calls. Several work in sequence: ComputeSplineDerivatives prepares what
 * EvaluateSpline reads, and ComputeLpcCoefficients supplies the coefficients for PredictSamples.
 * FitLinearLeastSquares builds normal equations for GaussJordanSolve, and ComputeSavitzkyGolay
 * passes the factors and permutation of LuDecompose5 to LuBackSubstitute5. Heap work arrays sit in
 * Owned pointers, so early returns release them.
 */
#include "dsp/NumericalToolkit.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <utility>

namespace dsp {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTinyPivot = 1e-20;
constexpr double kNaturalSlope = 0.99e30;

// The pointer type picks the overload: Owned<double> releases a vector, while Owned<double*> holds
// a double** and releases a whole matrix, block and row table.
struct VectorDeleter {
  void operator()(double* p) const { FreeDoubleVector(p); }
  void operator()(int32_t* p) const { FreeIntVector(p); }
  void operator()(double** p) const { FreeDoubleMatrix(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, VectorDeleter>;

}  // namespace

double* NewDoubleVector(int n) {
  if (n < 0) return nullptr;
  // The extra element makes index n valid. The zero fill matters to callers: GaussJordanSolve
  // starts from cleared pivot marks.
  return static_cast<double*>(std::calloc(static_cast<size_t>(n) + 1, sizeof(double)));
}

int32_t* NewIntVector(int n) {
  if (n < 0) return nullptr;
  return static_cast<int32_t*>(std::calloc(static_cast<size_t>(n) + 1, sizeof(int32_t)));
}

double** NewDoubleMatrix(int cols, int rows) {
  if (cols < 0 || rows < 0) return nullptr;
  auto** m = static_cast<double**>(std::calloc(static_cast<size_t>(rows) + 1, sizeof(double*)));
  if (!m) return nullptr;
  // One block; row i starts cols doubles after row i - 1, columns 1..cols (slot 0 of each row unused
  // and shared with the previous row's last column, as the published layout has it).
  auto* block =
      static_cast<double*>(std::calloc(static_cast<size_t>(rows) * static_cast<size_t>(cols) + 1, sizeof(double)));
  if (!block) {
    std::free(m);
    return nullptr;
  }
  // With cols = 3, row 2 starts at block + 3, so m[2][1] is block[4] and m[2][3] is block[6], the
  // last of the 7 doubles of a 2-row matrix.
  for (int i = 1; i <= rows; ++i) m[i] = block + static_cast<size_t>(i - 1) * cols;
  m[0] = block;  // kept so that FreeDoubleMatrix finds the block also when rows == 0
  return m;
}

void FreeDoubleVector(double* v) { std::free(v); }
void FreeIntVector(int32_t* v) { std::free(v); }
void FreeDoubleMatrix(double** m) {
  if (!m) return;
  // The block goes first because its address is read from the row table.
  std::free(m[0]);
  std::free(m);
}

int32_t ClampTo24Bit(int32_t v) { return v > 8388607 ? 8388607 : v < -8388608 ? -8388608 : v; }

// Solves the tridiagonal system for the second derivatives with one forward and one backward
// sweep. The x values must be strictly ascending, since their differences are divisors.
int ComputeSplineDerivatives(const double* x, const double* y, int n, double yp1, double ypn, double* y2) {
  for (int i = 0; i <= n; ++i) y2[i] = 0;
  Owned<double> u(NewDoubleVector(n));
  // A single point counts as success with y2 all zero; EvaluateSpline then returns that point's
  // value.
  if (!u || n < 2) return u ? 1 : 0;
  if (yp1 > kNaturalSlope) {
    y2[1] = u.get()[1] = 0.0;
  } else {
    y2[1] = -0.5;
    u.get()[1] = (3.0 / (x[2] - x[1])) * ((y[2] - y[1]) / (x[2] - x[1]) - yp1);
  }
  double* uu = u.get();
  // During this sweep y2[i] holds the elimination factor and uu[i] the reduced right-hand side.
  // For points (1,0), (2,1), (3,0) with natural ends, sig is 0.5, p is 2, y2[2] is -0.25 and uu[2]
  // is -3.
  for (int i = 2; i <= n - 1; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * y2[i - 1] + 2.0;
    y2[i] = (sig - 1.0) / p;
    uu[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    uu[i] = (6.0 * uu[i] / (x[i + 1] - x[i - 1]) - sig * uu[i - 1]) / p;
  }
  double qn, un;
  if (ypn > kNaturalSlope) {
    qn = un = 0.0;
  } else {
    qn = 0.5;
    un = (3.0 / (x[n] - x[n - 1])) * (ypn - (y[n] - y[n - 1]) / (x[n] - x[n - 1]));
  }
  y2[n] = (un - qn * uu[n - 1]) / (qn * y2[n - 1] + 1.0);
  // Runs downwards because y2[k + 1] must be final while y2[k] still holds its factor. In the
  // example above y2[2] becomes -0.25 * 0 - 3 = -3.
  for (int k = n - 1; k >= 1; --k) y2[k] = y2[k] * y2[k + 1] + uu[k];
  return 1;
}

double EvaluateSpline(const double* xa, const double* ya, const double* y2a, int n, double x) {
  if (n < 1) return 0;
  if (n == 1) return ya[1];
  int klo = 1, khi = n;
  // Bisection keeps klo and khi one interval apart at the end. An x outside the knots falls in the
  // first or last interval, whose cubic is then extrapolated.
  while (khi - klo > 1) {
    const int k = (khi + klo) >> 1;
    if (xa[k] > x)
      khi = k;
    else
      klo = k;
  }
  const double h = xa[khi] - xa[klo];
  if (h == 0.0) return ya[klo];
  const double a = (xa[khi] - x) / h;
  const double b = (x - xa[klo]) / h;
  // Linear interpolation plus a cubic correction that vanishes at both knots. At x = 1.5 in the
  // example of ComputeSplineDerivatives: 0.5 + (-0.375 * -3) / 6 = 0.6875.
  return a * ya[klo] + b * ya[khi] + ((a * a * a - a) * y2a[klo] + (b * b * b - b) * y2a[khi]) * (h * h) / 6.0;
}

int ComputeLpcCoefficients(const double* data, int n, int m, double* xms, double* d) {
  if (m < 1 || n < 1) return 0;
  Owned<double> wk1v(NewDoubleVector(n)), wk2v(NewDoubleVector(n)), wkmv(NewDoubleVector(m));
  if (!wk1v || !wk2v || !wkmv) return 0;
  double* wk1 = wk1v.get();
  double* wk2 = wk2v.get();
  double* wkm = wkmv.get();
  double p = 0.0;
  for (int j = 1; j <= n; ++j) p += data[j] * data[j];
  *xms = p / n;
  wk1[1] = data[1];
  // The two sequences are offset by one sample, so wk1[j] and wk2[j] start as the neighbours
  // data[j] and data[j + 1]. With n = 1 this writes the spare slot 0.
  wk2[n - 1] = data[n];
  for (int j = 2; j <= n - 1; ++j) {
    wk1[j] = data[j];
    wk2[j - 1] = data[j];
  }
  for (int k = 1; k <= m; ++k) {
    double num = 0.0, denom = 0.0;
    for (int j = 1; j <= n - k; ++j) {
      num += wk1[j] * wk2[j];
      denom += wk1[j] * wk1[j] + wk2[j] * wk2[j];
    }
    // A zero sum of squares comes with a zero numerator, so the coefficient becomes 0 instead of
    // NaN. Orders k >= n also land here, as their sum is empty.
    if (denom == 0.0) denom = 0.0001;
    // Since 2ab never exceeds a^2 + b^2, the coefficient lies within -1 to 1 apart from rounding,
    // and the remaining error power cannot grow from one order to the next.
    d[k] = 2.0 * num / denom;
    *xms *= (1.0 - d[k] * d[k]);
    // Needs the previous order's coefficients from wkm: d[i] and d[k - i] depend on each other's
    // old values, so updating d in place would mix orders.
    for (int i = 1; i <= k - 1; ++i) d[i] = wkm[i] - d[k] * wkm[k - i];
    if (k == m) break;
    for (int i = 1; i <= k; ++i) wkm[i] = d[i];
    for (int j = 1; j <= n - k - 1; ++j) {
      // The order matters: wk1[j] uses the old wk2[j] before the next line replaces it, and that
      // line reads wk1[j + 1], which this ascending loop has not changed yet.
      wk1[j] -= wkm[k] * wk2[j];
      wk2[j] = wk2[j + 1] - wkm[k] * wk1[j + 1];
    }
  }
  return 1;
}

int PredictSamples(int m, const double* data, int n, const double* d, double* future, int nfut) {
  if (m < 1) {
    for (int j = 1; j <= nfut; ++j) future[j] = 0;
    return 1;
  }
  Owned<double> regv(NewDoubleVector(m));
  if (!regv) return 0;
  double* reg = regv.get();
  // An order above the data length would reach before data[1]; that history counts as silence.
  for (int j = 1; j <= m; ++j) reg[j] = n + 1 - j >= 1 ? data[n + 1 - j] : 0.0;
  for (int j = 1; j <= nfut; ++j) {
    double sum = 0.0;
    // Each output goes back into the history, so later values are predicted from earlier
    // predictions. With d = {2, -1} and data ending 2, 3, the history 3, 2 gives 4, then 4, 3
    // gives 5.
    for (int k = 1; k <= m; ++k) sum += d[k] * reg[k];
    // Shifts from the oldest end down so that no value is overwritten before it has been moved.
    for (int k = m; k >= 2; --k) reg[k] = reg[k - 1];
    future[j] = reg[1] = sum;
  }
  return 1;
}

// Factors the matrix in place, column by column: the upper factor ends on and above the diagonal,
// the lower one below it with an implied diagonal of ones.
int LuDecompose5(double** a, int32_t* indx, double* d) {
  constexpr int n = 5;
  double vv[n + 1];
  *d = 1.0;
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) big = std::max(big, std::fabs(a[i][j]));
    if (big == 0.0) return 0;
    // Pivots are compared relative to the largest entry of their row, so multiplying a row by a
    // constant does not change which row is chosen.
    vv[i] = 1.0 / big;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const double dum = vv[i] * std::fabs(sum);
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 1; k <= n; ++k) std::swap(a[imax][k], a[j][k]);
      *d = -*d;
      vv[imax] = vv[j];
    }
    // Records the row swapped in at step j; LuBackSubstitute5 replays these swaps in the same
    // order.
    indx[j] = imax;
    if (a[j][j] == 0.0) a[j][j] = kTinyPivot;
    if (j != n) {
      const double dum = 1.0 / a[j][j];
      for (int i = j + 1; i <= n; ++i) a[i][j] *= dum;
    }
  }
  return 1;
}

// Replaces b by the solution, using a and indx as LuDecompose5 left them. The factors are not
// modified, so they can serve several right-hand sides.
void LuBackSubstitute5(const int32_t* indx, double* b, double** a) {
  constexpr int n = 5;
  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    const int ip = indx[i];
    double sum = b[ip];
    b[ip] = b[i];
    if (ii) {
      for (int j = ii; j <= i - 1; ++j) sum -= a[i][j] * b[j];
    } else if (sum != 0.0) {
      // Marks the first non-zero element of the permuted right-hand side. Sums before it would be
      // zero and are skipped, which suits the unit vector ComputeSavitzkyGolay passes.
      ii = i;
    }
    b[i] = sum;
  }
  for (int i = n; i >= 1; --i) {
    double sum = b[i];
    for (int j = i + 1; j <= n; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}

int ComputeSavitzkyGolay(double* c, int np, int nl, int nr) {
  constexpr int m = 4;  // polynomial order; the normal equations are 5 x 5
  // A quartic has five coefficients, so the window must hold at least five points.
  if (np < nl + nr + 1 || nl < 0 || nr < 0 || nl + nr < m) return 0;
  double rows[m + 2][m + 2] = {};
  double* a[m + 2];
  for (int i = 0; i < m + 2; ++i) a[i] = rows[i];
  for (int ipj = 0; ipj <= 2 * m; ++ipj) {
    // The centre point k = 0 adds 1 to the zeroth moment and nothing to the higher ones.
    double sum = ipj ? 0.0 : 1.0;
    for (int k = 1; k <= nr; ++k) sum += std::pow(static_cast<double>(k), ipj);
    for (int k = 1; k <= nl; ++k) sum += std::pow(static_cast<double>(-k), ipj);
    const int mm = std::min(ipj, 2 * m - ipj);
    // Entry (i, j) depends on i + j alone, so each moment fills one anti-diagonal. The step of 2
    // keeps the halved indices whole: ipj = 2 fills a[1][3], a[2][2] and a[3][1].
    for (int imj = -mm; imj <= mm; imj += 2) a[1 + (ipj + imj) / 2][1 + (ipj - imj) / 2] = sum;
  }
  int32_t indx[m + 2] = {};
  double d = 0;
  if (!LuDecompose5(a, indx, &d)) return 0;
  double b[m + 2] = {};
  b[1] = 1.0;  // smoothing: the zeroth derivative
  LuBackSubstitute5(indx, b, a);
  for (int kk = 1; kk <= np; ++kk) c[kk] = 0.0;
  for (int k = -nl; k <= nr; ++k) {
    double sum = b[1], fac = 1.0;
    // fac runs through the powers k, k^2, k^3 and k^4, so sum is the solved polynomial evaluated
    // at k.
    for (int mm = 1; mm <= m; ++mm) sum += b[mm + 1] * (fac *= k);
    // With np = 9, k = -2 lands in c[3] and k = 1 in c[9]; entries outside the window keep the
    // zero set above.
    const int kk = ((np - k) % np) + 1;
    c[kk] = sum;
  }
  return 1;
}

// Each pass takes the largest element among unused rows and columns as pivot, moves it to the
// diagonal and clears the rest of its column. Just column 1 of b is processed.
int GaussJordanSolve(double** a, int n, double** b) {
  if (n < 1) return kNumericalOk;
  Owned<int32_t> indxcv(NewIntVector(n)), indxrv(NewIntVector(n)), ipivv(NewIntVector(n));
  if (!indxcv || !indxrv || !ipivv) return kNumericalNoMemory;
  int32_t* indxc = indxcv.get();
  int32_t* indxr = indxrv.get();
  int32_t* ipiv = ipivv.get();
  int irow = 0, icol = 0;
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    bool found = false;
    for (int j = 1; j <= n; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 1; k <= n; ++k) {
        if (ipiv[k] == 0) {
          // Accepting equality with 0 lets an all-zero remainder pick a pivot, which the zero test
          // below reports as singular. If all candidates are NaN, none is found and the result is
          // singular too.
          if (std::fabs(a[j][k]) >= big) {
            big = std::fabs(a[j][k]);
            irow = j;
            icol = k;
            found = true;
          }
        } else if (ipiv[k] > 1) {
          return kNumericalSingular;
        }
      }
    }
    if (!found) return kNumericalSingular;
    ++ipiv[icol];
    // Swapping the rows of a and b together keeps the equations intact. For {{0, 2}, {4, 0}} and b
    // = {2, 8} the first pivot is 4; the swap brings it to a[1][1], and the solution comes out as
    // {2, 1}.
    if (irow != icol) {
      for (int l = 1; l <= n; ++l) std::swap(a[irow][l], a[icol][l]);
      std::swap(b[irow][1], b[icol][1]);
    }
    indxr[i] = irow;
    indxc[i] = icol;
    if (a[icol][icol] == 0.0) return kNumericalSingular;
    const double pivinv = 1.0 / a[icol][icol];
    // The pivot's slot is reused for the inverse, so it is set to 1 before the row is scaled; the
    // other rows' entries in this column are likewise zeroed before the subtraction.
    a[icol][icol] = 1.0;
    for (int l = 1; l <= n; ++l) a[icol][l] *= pivinv;
    b[icol][1] *= pivinv;
    for (int ll = 1; ll <= n; ++ll) {
      if (ll == icol) continue;
      const double dum = a[ll][icol];
      a[ll][icol] = 0.0;
      for (int l = 1; l <= n; ++l) a[ll][l] -= a[icol][l] * dum;
      b[ll][1] -= b[icol][1] * dum;
    }
  }
  // Row swaps during the reduction leave the inverse with permuted columns, so they are undone
  // last to first. The solution in b is already in order.
  for (int l = n; l >= 1; --l) {
    if (indxr[l] != indxc[l]) {
      for (int k = 1; k <= n; ++k) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
    }
  }
  return kNumericalOk;
}

int FitLinearLeastSquares(const double* x, const double* y, const double* sig, int ndat, double* a, const int32_t* ia,
                          int ma, LeastSquaresBasis funcs) {
  int mfit = 0;
  for (int j = 1; j <= ma; ++j) {
    if (ia[j]) ++mfit;
  }
  if (mfit == 0) return kNumericalNoParameters;
  Owned<double*> covarm(NewDoubleMatrix(mfit, mfit)), betam(NewDoubleMatrix(1, mfit));
  Owned<double> afuncv(NewDoubleVector(ma));
  if (!covarm || !betam || !afuncv) return kNumericalNoMemory;
  double** covar = covarm.get();
  double** beta = betam.get();
  double* afunc = afuncv.get();
  for (int i = 1; i <= ndat; ++i) {
    funcs(x[i], afunc, ma);
    double ym = y[i];
    if (mfit < ma) {
      for (int j = 1; j <= ma; ++j) {
        // Held parameters contribute a known amount, which is taken off the measurement so that
        // the fit explains the remainder.
        if (!ia[j]) ym -= a[j] * afunc[j];
      }
    }
    // Each sig must be non-zero; a larger one gives its point less weight.
    const double sig2i = 1.0 / (sig[i] * sig[i]);
    for (int j = 0, l = 1; l <= ma; ++l) {
      if (!ia[l]) continue;
      const double wt = afunc[l] * sig2i;
      ++j;
      // j and k count fitted parameters alone, packing the system. With ia = {1, 0, 1}, parameter
      // 3 uses row 2. Just the lower triangle is summed here, and the loop after it mirrors the
      // rest.
      for (int k = 0, m = 1; m <= l; ++m) {
        if (ia[m]) covar[j][++k] += wt * afunc[m];
      }
      beta[j][1] += ym * wt;
    }
  }
  for (int j = 2; j <= mfit; ++j) {
    for (int k = 1; k < j; ++k) covar[k][j] = covar[j][k];
  }
  const int result = GaussJordanSolve(covar, mfit, beta);
  if (result != kNumericalOk) return result;
  // Unpacks the solution in the same order as the accumulation. Writing to a[] waits until the
  // solve has succeeded, because the held values and the caller's fallback depend on it.
  for (int j = 0, l = 1; l <= ma; ++l) {
    if (ia[l]) a[l] = beta[++j][1];
  }
  return kNumericalOk;
}

namespace {
void BandCoefficients(double& gamma, double& alpha, double& beta, double fc, double fs, double low, double high) {
  // The width shrinks when an edge leaves the usable range. At fs = 48000 and fc = 20000, a band
  // of 15000 to 25000 Hz becomes 16000 to 24000, still centred on fc; a band reaching below 0.001
  // Hz ends just above fc instead.
  if (low < 0.001) {
    low = 0.001;
    high = fc + 0.001;
  } else if (high > fs / 2) {
    low = fc - (fs / 2 - fc);
    high = fs / 2;
  }
  ComputeBandCoefficientsFromEdges(gamma, alpha, beta, fc, fs, low, high);
}
}  // namespace

void ComputeBandCoefficientsFromEdges(double& gamma, double& alpha, double& beta, double fc, double fs, double low,
                                      double high) {
  const double bandwidth = high - low;
  const double t = std::tan(kPi * bandwidth / fs);
  // Computed first because gamma and alpha derive from it. A width of fs / 4 gives t = 1, beta = 0
  // and alpha = 0.25. Widths between 0 and fs / 2 keep 2 beta between -1 and 1, and alpha gives
  // the resonator unit gain at fc.
  beta = (1 - t) / 2 / (1 + t);
  gamma = (0.5 + beta) * std::cos(2 * kPi * fc / fs);
  alpha = (0.5 - beta) / 2;
}

void ComputeBandCoefficientsOctaves(double& gamma, double& alpha, double fc, double fs, double octaves, double& beta) {
  // Half the width goes to each side as a ratio: for 2 octaves r is about 2, so fc = 1000 gives
  // edges near 500 and 2000 Hz.
  const double r = std::exp(octaves * 0.69315 / 2);
  BandCoefficients(gamma, alpha, beta, fc, fs, fc / r, fc * r);
}

void ComputeBandCoefficientsHz(double& gamma, double& alpha, double fc, double fs, double widthHz, double& beta) {
  BandCoefficients(gamma, alpha, beta, fc, fs, fc - widthHz / 2, fc + widthHz / 2);
}

void ComputeRiaaCoefficients(double fs, double c1, double c2, double c3, double* den, double* num) {
  const double w1 = 2 * kPi * c1, w2 = 2 * kPi * c2, w3 = 2 * kPi * c3;
  const double T = 1.0 / fs;
  const double p1 = std::exp(-w2 * T), p2 = std::exp(-w3 * T);
  const double E2 = std::exp(w2 * T), E3 = std::exp(w3 * T);
  // The corners c2 and c3 must differ, since equal ones reduce this to 0 / 0.
  const double b1 = -(((w3 - w1) * w2 * E3 + w3 * E2 * (w1 - w2) + w1 * (w2 - w3)) /
                      (E2 * ((w2 - w3) * w1 * E3 - w2 * (w1 - w3)) + (w1 - w2) * w3 * E3));
  den[0] = 1;
  // This is the plain sum of the poles, the negative of the z^-1 coefficient in (1 - p1 z^-1)(1 -
  // p2 z^-1). The filter using den has to account for that sign.
  den[1] = p1 + p2;
  den[2] = p1 * p2;
  num[0] = 1;
  num[1] = b1;
  num[2] = 0;
}

namespace {
template <typename T>
void BezierSegment(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                   double spacing, T* xs, T* ys, int& count, int capacity) {
  const double chord = std::hypot(x3 - x0, y3 - y0);
  // A positive spacing selects a fixed step of 2.5; otherwise the incoming count divides the
  // straight distance between the end points.
  const double s = spacing <= 0 ? (count > 0 ? chord / count : chord) : 2.5;
  // Covers coincident ends, a NaN distance and a count of 1: the result is the end point alone, or
  // nothing when capacity is 0.
  if (!(chord > s)) {
    if (capacity != 0) {
      xs[0] = static_cast<T>(x3);
      ys[0] = static_cast<T>(y3);
      count = 1;
    } else {
      count = 0;
    }
    return;
  }
  const double u = s / chord;
  // A chord of 10 with step 2.5 gives u = 0.25 and 4 points at t = 0, 0.25, 0.5 and 0.75. The end
  // point is left out, and a smaller capacity keeps u and cuts the curve short.
  int points = static_cast<int>(std::floor(1.0 / u));
  if (capacity >= 0 && points > capacity) points = capacity;
  // Rewrites the control points as polynomial coefficients in t, chosen so that t = 0 gives the
  // first point and t = 1 the last.
  const double cx = 3 * (x1 - x0), bx = 3 * (x2 - x1) - cx, ax = x3 - x0 - cx - bx;
  const double cy = 3 * (y1 - y0), by = 3 * (y2 - y1) - cy, ay = y3 - y0 - cy - by;
  for (int k = points - 1; k >= 0; --k) {
    const double t = u * k;
    xs[k] = static_cast<T>(x0 + cx * t + bx * t * t + ax * t * t * t);
    ys[k] = static_cast<T>(y0 + cy * t + by * t * t + ay * t * t * t);
  }
  count = points;
}
}  // namespace

void BezierToArrays(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                    double spacing, double* xs, double* ys, int& count, int capacity) {
  BezierSegment(x0, y0, x1, y1, x2, y2, x3, y3, spacing, xs, ys, count, capacity);
}

void BezierToPoints(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                    double spacing, int32_t* xs, int32_t* ys, int& count, int capacity) {
  BezierSegment(x0, y0, x1, y1, x2, y2, x3, y3, spacing, xs, ys, count, capacity);
}

void BezierFillSamples(int32_t xa, int32_t ya, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xb, int32_t yb,
                       int32_t* out, double tension) {
  const double span = static_cast<double>(x2) - x1;
  // Steps per sample of distance: a span of 10 with tension 0 takes 20 steps of half a sample, so
  // neighbouring positions are not skipped.
  const double density = tension + 2;
  if (density <= 0 || span <= 1 / density) {
    // Anchors too close for a curve: the second anchor's own position takes its value (out is
    // indexed by sample position, so position 0 would be some other sample of the caller's).
    if (x2 >= x1) out[x2] = y2;
    return;
  }
  const double u = 1 / (span * density);
  const int count = static_cast<int>(std::floor(span * density));
  // Counting down moves from the first anchor towards the second. Later points overwrite earlier
  // ones on the same sample, and the last, at s = 0, is exactly (x2, y2).
  for (int k = count - 1; k >= 0; --k) {
    const double s = u * k;
    const double r = 1 - s;
    const double x = r * x2 + s * x1 + tension * s * r * r * (static_cast<double>(x2) - xb) +
                     tension * s * s * r * (static_cast<double>(x1) - xa);
    const double y = r * y2 + s * y1 + tension * s * r * r * (static_cast<double>(y2) - yb) +
                     tension * s * s * r * (static_cast<double>(y1) - ya);
    const int32_t xi = static_cast<int32_t>(x);
    // The neighbours can pull the curve past an anchor; such points are dropped so that samples
    // outside x1 to x2 stay as they were.
    if (xi >= x1 && xi <= x2) out[xi] = static_cast<int32_t>(y);
  }
}

}  // namespace dsp
