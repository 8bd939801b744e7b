/*
 * Runs a waveshaping dialog whose transfer curve is either a typed fifth-degree polynomial or a
 * Bezier curve dragged by its handles. In spline mode the Bezier is fitted with a polynomial, so
 * both modes end in the same six coefficients. Curve positions are kept in thousandths and go to
 * the filter divided by 1000. Handlers do nothing to the curve until OnInitDialog has created it
 * and set m_bInitialised, and UpdateMode then switches the curve box between the two forms.
 */
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <functional>

#include "dsp/NumericalToolkit.h"
#include "filters/dialogs/CurveViews.h"
#include "filters/dialogs/EqualizerDialogs.h"
#include "filters/dialogs/PresetCombo.h"
#include "filters/effects/PolyFilter.h"
#include "filters/restoration/GapInterpolation.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/EnvelopeCurve.h"
#include "ui/SliderCtrl.h"
#include "ui/TextFit.h"

namespace polynomial {

// Evaluates the polynomial by nested multiplication from x = -1 in steps of 0.02, giving points in
// thousandths. With c[1] = 1 and the rest 0 the first point is (-1000, -1000).
std::vector<std::pair<int, int>> Plot(const double c[6]) {
  std::vector<std::pair<int, int>> points;
  double x = -1.0;
  for (int i = 0; i < kPlotPoints; ++i, x += 0.02) {
    const double y = c[0] + x * (c[1] + x * (c[2] + x * (c[3] + x * (c[4] + x * c[5]))));
    // Repeated adding of 0.02 gathers rounding error, so x is clamped as well and cannot leave the
    // plot.
    const double px = std::clamp(std::trunc(x * 1000), -1000.0, 1000.0);
    // A y of 1.7 is held at the upper edge, 1000. Infinite or NaN results go there too, because
    // converting them to int is undefined.
    const double py = std::isfinite(y) ? std::clamp(std::trunc(y * 1000), -1000.0, 1000.0) : 1000.0;
    points.emplace_back(static_cast<int>(px), static_cast<int>(py));
  }
  return points;
}

// The end points are fixed at x = -1000 and 1000, so only their heights are passed. On failure it
// returns false and leaves the coefficients unwritten.
bool FitBezier(int y1, int x2, int y2, int x3, int y3, int y4, double coefficients[6]) {
  // The chord from (-1000, y1) to (1000, y4) is at least 2000 long, so at most 1131 samples.
  constexpr int kCapacity = 1200;
  std::vector<double> xs(kCapacity), ys(kCapacity);
  int count = 0;
  dsp::BezierToArrays(-1000, y1, x2, y2, x3, y3, 1000, y4, 10.0, xs.data(), ys.data(), count, kCapacity);
  // Six coefficients need at least six samples, and the first sample is not used, hence seven.
  if (count < 7) return false;
  for (int k = 0; k < count; ++k) {
    // Brings thousandths back to the -1 to 1 scale on which Plot evaluates the coefficients.
    xs[k] /= 1000;
    ys[k] /= 1000;
  }
  // Samples 1 .. count - 1 take part (the fit counts from 1; the start sample is left out).
  std::vector<double> sig(count, 0.01);
  // Slot 0 is unused in both arrays, since the fit counts its six terms from 1; the copy below
  // therefore starts at a + 1.
  double a[7] = {};
  const int32_t ia[7] = {1, 1, 1, 1, 1, 1, 1};
  if (dsp::FitLinearLeastSquares(xs.data(), ys.data(), sig.data(), count - 1, a, ia, 6, PolynomialBasis) !=
      dsp::kNumericalOk)
    return false;
  std::copy(a + 1, a + 7, coefficients);
  return true;
}

}  // namespace polynomial

namespace {

const FilterDialogDescriptor& PolynomialDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{522, "Polynomial Filter", CPolynomial::kFilterType, FilterSkin::Restoration};
    // Input runs from 0.001 to 2.000 and Output from 0.001 to 5.000, so neither can be set to
    // zero. The filter type takes closing number 3, left free between Mix and Output.
    x.numerics = {
        {1718, 1714, ui::IDC_STATIC, "Input", 1, 2000, 1000, 1000, false, 1},
        {1275, 1273, ui::IDC_STATIC, "Offset", -100, 100, 100, 0, false, 0},
        {1329, 1715, ui::IDC_STATIC, "Mix", 0, 100, 100, 0, false, 2},
        {1719, 1717, ui::IDC_STATIC, "Output", 1, 5000, 1000, 1000, false, 4},
    };
    x.radios = {{ui::IDC_STATIC, "Filter Type", {{CPolynomial::kPolyModeId, "Polynomial"}, {CPolynomial::kSplineModeId, "Spline"}}, 3}};
    x.run.dialogToFilterReadsControls = false;
    return x;
  }();
  return d;
}

// The curve box that tells its dialog when the button is let go.
class CPolyCurveWidget : public ui::CEnvelopeCurveWidget {
 public:
  using CEnvelopeCurveWidget::CEnvelopeCurveWidget;
  // May be left empty; the release handler tests it before calling.
  std::function<void()> released;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The base finishes its own handling of the release first, so the dialog's callback sees the
    // curve in its final state.
    ui::CEnvelopeCurveWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && released) released();
  }
};

}  // namespace

CPolynomial::CPolynomial() : CDescriptorDialog(PolynomialDescriptor()) {
  auto* curve = new CPolyCurveWidget(this);
  // Set through the concrete type, because m_pCurve is used as the base widget, which has no such
  // member.
  curve->released = [this] { OnCurveReleased(); };
  m_pCurve = curve;
  m_pCurve->setMinimumSize(380, 320);
  RegisterControl(kCurveId, m_pCurve);
  // While a handle is dragged only its position is copied; the costlier fit waits for the release.
  connect(m_pCurve, &ui::CEnvelopeCurveWidget::pointMoved, this, [this](int) { CopyControlPointsFromCurve(); });
  // The controls on the left, the curve on the right.
  auto* top = static_cast<QBoxLayout*>(layout());
  auto* row = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  MoveLayoutHolding(top, Slider(1714), left);
  MoveLayoutHolding(top, GetDlgItem(kPolyModeId)->parentWidget(), left);
  // Qt does not accept a layout that still has a parent, so the extras layout must be taken out of
  // the top one and its parent cleared before it is added on the left.
  top->removeItem(ExtrasLayout());
  ExtrasLayout()->setParent(nullptr);
  left->addLayout(ExtrasLayout());
  row->addLayout(left);
  row->addWidget(m_pCurve, 1);
  top->insertLayout(1, row, 1);
  ExtrasLayout()->addWidget(new QLabel("A5 * X^5 + A4 * X^4 + A3 * X^3 + A2 * X^2 + A1 * X + A0 = Y", this));
  auto* grid = new QGridLayout;
  for (int i = 0; i < 6; ++i) {
    // Three label and edit pairs per row: A4 gets row 1, label column 2 and edit column 3.
    grid->addWidget(new QLabel(QString("A%1").arg(i), this), i / 3, (i % 3) * 2);
    QLineEdit* edit = AddEdit(kCoefficientIds[i]);
    edit->setFixedWidth(ui::EditWidthFor(edit, "-0.0000000"));
    grid->addWidget(edit, i / 3, (i % 3) * 2 + 1);
    OnCommandId(kCoefficientIds[i], [this] { OnChangeCoefficient(); }, ui::EN_CHANGE);
  }
  ExtrasLayout()->addLayout(grid);
  if (auto* run = GetDlgItemAs<QPushButton>(platform::IDOK)) run->setText("Run Filter");
  // Both buttons read the controls first, because UpdateMode goes on to send the stored values to
  // the filter. If validation fails, the curve keeps its present form.
  for (unsigned id : {kPolyModeId, kSplineModeId})
    OnCommandId(id, [this] {
      if (!UpdateData(true)) return;
      UpdateMode();
    });
  OnCommandId(IDC_FILTER_SAVE_PRESET, [this] { OnSavePresetChecked(); });
}

bool CPolynomial::OnInitDialog() {
  CDescriptorDialog::OnInitDialog();
  m_pCurve->Curve().m_nXDivisor = 1000;
  m_pCurve->Curve().m_nYDivisor = 1000;
  m_pCurve->CreateCurve(polynomial::kPlotPoints, -1000, 1000, -1000, 1000, ui::CEnvelopeCurve::kPolyline);
  // Set only once the curve exists, as UpdateMode and OnChangeCoefficient return early until then.
  m_bInitialised = true;
  UpdateMode();
  FilterToDialog();
  // The dialog always opens on "Default", whatever the last preset was.
  SelectPresetByName("Default");
  return true;
}

void CPolynomial::DoDataExchange(ui::CDataExchange* pDX) {
  CDescriptorDialog::DoDataExchange(pDX);
  for (int i = 0; i < 6; ++i) ui::DDX_Text(pDX, kCoefficientIds[i], m_coef[i]);
}

int CPolynomial::Mode() const { return IsDlgButtonChecked(kSplineModeId) ? 1 : 0; }

void CPolynomial::DialogToFilter() {
  if (!m_pFilter) return;
  CDescriptorDialog::DialogToFilter();
  SendCurveToFilter();
}

// Sends the coefficients with an unused seventh slot at 0, and the handles as x1, x2, then y0 to
// y3. The end points' x values are left out because they are fixed. FilterToDialog unpacks the
// same order.
void CPolynomial::SendCurveToFilter() {
  if (!m_pFilter) return;
  double coefficients[CPolyFilter::kCoefficients] = {m_coef[0], m_coef[1], m_coef[2], m_coef[3], m_coef[4], m_coef[5], 0};
  double spline[CPolyFilter::kCurveValues] = {m_x[1] / 1000.0, m_x[2] / 1000.0, m_y[0] / 1000.0,
                                              m_y[1] / 1000.0, m_y[2] / 1000.0, m_y[3] / 1000.0};
  m_pFilter->SetCurve(coefficients, spline, nullptr, nullptr, 6);
}

void CPolynomial::FilterToDialog() {
  if (!m_pFilter) return;
  CDescriptorDialog::FilterToDialog();
  double coefficients[CPolyFilter::kCoefficients] = {};
  double spline[CPolyFilter::kCurveValues] = {};
  m_pFilter->GetCurve(coefficients, spline, nullptr, nullptr, nullptr);
  std::copy(coefficients, coefficients + 6, m_coef.begin());
  // The clamp keeps an extreme stored value within int range before the cast; 0.25 becomes 250.
  auto thousandths = [](double v) { return static_cast<int>(std::clamp(v * 1000, -1e6, 1e6)); };
  // A filter that never held a curve gives all zeros: both handles on the centre and a flat line,
  // which would fit a curve that mutes. The identity line stays in its place.
  if (std::all_of(spline, spline + CPolyFilter::kCurveValues, [](double v) { return v == 0; })) {
    // The coefficients have already been taken over at this point; only the handles keep their
    // previous places.
    if (m_bInitialised) UpdateMode();
    UpdateData(false);
    return;
  }
  m_x[1] = thousandths(spline[0]);
  m_x[2] = thousandths(spline[1]);
  m_y[0] = thousandths(spline[2]);
  m_y[1] = thousandths(spline[3]);
  m_y[2] = thousandths(spline[4]);
  m_y[3] = thousandths(spline[5]);
  // In spline mode this fits the handles again and replaces the coefficients just read, so the
  // edits are refreshed afterwards.
  if (m_bInitialised) UpdateMode();
  UpdateData(false);
}

// Rebuilds the curve box for the chosen mode and sends the result to the filter. CreateCurve comes
// before the points are set; Bezier points are numbered from 1, polyline points from 0.
void CPolynomial::UpdateMode() {
  if (!m_bInitialised) return;
  ui::CEnvelopeCurve& c = m_pCurve->Curve();
  const bool spline = Mode() == 1;
  if (spline) {
    m_pCurve->CreateCurve(4, -1000, 1000, -1000, 1000, ui::CEnvelopeCurve::kBezier);
    c.SetPoint(1, -1000, m_y[0]);
    c.SetPoint(2, m_x[1], m_y[1]);
    c.SetPoint(3, m_x[2], m_y[2]);
    c.SetPoint(4, 1000, m_y[3]);
    FitPolynomial();
    // The fitted coefficients are shown (and so read back by the next Run) and sent at once:
    // otherwise a Run would read the edits' old polynomial over the fit.
    UpdateData(false);
    DialogToFilter();
  } else {
    m_pCurve->CreateCurve(polynomial::kPlotPoints, -1000, 1000, -1000, 1000, ui::CEnvelopeCurve::kPolyline);
    PlotPolynomial();
  }
  // In spline mode the coefficients come from the fit, so they can be seen but not typed over.
  for (unsigned id : kCoefficientIds) EnableDlgItem(id, !spline);
  update();
}

void CPolynomial::PlotPolynomial() {
  const std::vector<std::pair<int, int>> points = polynomial::Plot(m_coef.data());
  for (int i = 0; i < static_cast<int>(points.size()); ++i)
    m_pCurve->Curve().SetPoint(i, points[i].first, points[i].second);
  m_pCurve->update();
  DialogToFilter();
}

// When the fit fails, the coefficients stay as they were and the last good curve remains in use.
void CPolynomial::FitPolynomial() {
  double c[6];
  std::copy(m_coef.begin(), m_coef.end(), c);
  if (polynomial::FitBezier(m_y[0], m_x[1], m_y[1], m_x[2], m_y[2], m_y[3], c)) std::copy(c, c + 6, m_coef.begin());
}

// Reads the six edits again whichever one changed. A text that does not parse counts as 0, so an
// emptied edit drops its term while the user types. The text is not written back.
void CPolynomial::OnChangeCoefficient() {
  if (!m_bInitialised) return;
  for (int i = 0; i < 6; ++i) {
    if (auto v = platform::ParseDouble(GetDlgItemText(kCoefficientIds[i]))) m_coef[i] = *v;
    else m_coef[i] = 0;
  }
  PlotPolynomial();
}

void CPolynomial::CopyControlPointsFromCurve() {
  const ui::CEnvelopeCurve& c = m_pCurve->Curve();
  // Curve points 1 to 4 go to slots 0 to 3; slots 0 and 3 are the fixed ends, of which only the
  // height is used.
  for (int i = 0; i < 4; ++i) {
    m_x[i] = c.Point(i + 1).x();
    m_y[i] = c.Point(i + 1).y();
  }
}

void CPolynomial::OnCurveReleased() {
  // Dropping the selection ends the drag visibly before the new fit is shown.
  m_pCurve->Curve().m_nSelected = -1;
  m_pCurve->update();
  if (Mode() == 1) {
    // The order is fit, show, send, so that edits and filter hold the same coefficients.
    FitPolynomial();
    UpdateData(false);
  }
  DialogToFilter();
}

// Saving is refused in spline mode. Otherwise the current values are read and sent to the filter
// first, because SavePresetAs is called on the filter and not on the dialog.
void CPolynomial::OnSavePresetChecked() {
  if (Mode() == 1) {
    platform::AfxMessageBox(IDS_POLY_SPLINE_NO_SAVE);
    return;
  }
  if (!m_pFilter || !UpdateData(true)) return;
  DialogToFilter();
  m_pFilter->SavePresetAs(PresetCombo());
}

void CPolynomial::RunFilter() {
  // Run or Preview while a run is going on stops it instead of starting another.
  if (g_Busy) {
    // Returning here leaves the filter's parameters and curve as they are for the run under way.
    g_Abort = 1;
    return;
  }
  CDescriptorDialog::RunFilter();
}
