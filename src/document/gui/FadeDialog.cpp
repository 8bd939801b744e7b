/*
 * Lets the user shape a gain curve over four points and applies it to a document, with one dialog
 * alive at a time. Open creates or reuses that dialog, and OnInitDialog fills it from the selected
 * preset. Points 1 and 4 mirror the two level edits, while points 2 and 3 are handles whose
 * positions live in the curve alone. The control handlers change the kind, slope, edits and curve;
 * CurrentValues gathers these again, and CurrentRun turns them into the run that is both drawn and
 * applied. Slope changes must reach the radio buttons first, because OnLinear reads the slope back
 * from them.
 */
#include "document/gui/FadeDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "document/VexorDoc.h"
#include "filters/dialogs/PresetCombo.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "settings/VxGlobals.h"
#include "ui/EnvelopeCurve.h"
#include "ui/NumEdit.h"
#include "ui/QtPlatform.h"
#include "ui/SliderCtrl.h"

namespace docgui {

using ui::CEnvelopeCurve;

namespace {

constexpr unsigned IDD_FADE = 155;
constexpr unsigned kStopEdit = 1197, kStopScroll = 1191, kStartEdit = 1198, kStartScroll = 1194;
constexpr unsigned kRangeCombo = 1297, kEnvelopeFrame = 1294, kPresetCombo = 1300;
constexpr unsigned kLinear = 1192, kLogarithmic = 1299, kCurve = 1193;
constexpr unsigned kFadeInRadio = 1195, kFadeOutRadio = 1196, kAdjustable = 1199;
constexpr unsigned kDelete = 1301, kSave = 1834, kReset = 1220;
constexpr unsigned kLevelControls[] = {kStartEdit, kStartScroll, kStopEdit, kStopScroll};
constexpr const char* kPresetGroup = "FADE";
// Points are numbered from 1: 1 and 4 are the ends at x = 0 and x = 1000, 2 and 3 the handles
// between them.
constexpr int kPoints = 4;

// Set by Open and cleared when the window goes; it does not own the dialog, which deletes itself
// through PostNcDestroy.
CFade* g_fade = nullptr;

// The caption names the kind of change.
const char* CaptionOf(int kind) { return kind == kFadeIn ? "Fade In" : kind == kFadeOut ? "Fade Out" : "Gain Change"; }

}  // namespace

// Builds the controls and binds their handlers, but loads no values: the levels, handles and range
// are filled in by OnInitDialog.
CFade::CFade() : ui::CFancyDialog(IDD_FADE) {
  setWindowTitle("Fade");
  auto* layout = new QGridLayout(this);

  QGroupBox* kindBox = AddGroupBox(ui::IDC_STATIC, "Type");
  auto* kinds = new QVBoxLayout(kindBox);
  kinds->addWidget(AddRadioButton(kFadeInRadio, "Fade In", true));
  kinds->addWidget(AddRadioButton(kFadeOutRadio, "Fade Out"));
  kinds->addWidget(AddRadioButton(kAdjustable, "Adjustable"));
  QGroupBox* slopeBox = AddGroupBox(ui::IDC_STATIC, "Slope");
  auto* slopes = new QVBoxLayout(slopeBox);
  slopes->addWidget(AddRadioButton(kLinear, "Linear", true));
  slopes->addWidget(AddRadioButton(kLogarithmic, "Logarithmic"));
  slopes->addWidget(AddRadioButton(kCurve, "Curve"));
  auto* left = new QVBoxLayout;
  left->addWidget(kindBox);
  left->addWidget(slopeBox);
  left->addWidget(AddStatic(ui::IDC_STATIC, "Gain Range"));
  QComboBox* range = AddComboBox(kRangeCombo);
  for (const char* item : kFadeRangeItems) range->addItem(item);
  left->addWidget(range);
  left->addStretch(1);
  layout->addLayout(left, 0, 0);

  m_envelope = new ui::CEnvelopeCurveWidget(this);
  m_envelope->Curve().m_nXDivisor = 10;
  m_envelope->Curve().m_nYDivisor = 100;
  // The curve keeps a plot wide enough to read beside its axis labels, which grow with the font.
  const int line = fontMetrics().height();
  m_envelope->setMinimumSize(std::max(360, 12 * line), std::max(240, 8 * line));
  RegisterControl(kEnvelopeFrame, m_envelope);
  layout->addWidget(m_envelope, 0, 1);
  connect(m_envelope, &ui::CEnvelopeCurveWidget::pointMoved, this, &CFade::OnPointMoved);
  // The box draws the gain OK applies, handles and all.
  m_envelope->Curve().m_appliedLevel = [this](double t) { return FadeLevelAt(CurrentRun(), t); };

  auto* levels = new QHBoxLayout;
  const struct {
    const char* title;
    unsigned edit, scroll;
  } sides[] = {{"Start Level (dB)", kStartEdit, kStartScroll}, {"Stop Level (dB)", kStopEdit, kStopScroll}};
  for (const auto& side : sides) {
    auto* column = new QVBoxLayout;
    column->addWidget(AddStatic(ui::IDC_STATIC, side.title), 0, Qt::AlignHCenter);
    ui::CNumEdit* edit = AddNumEdit(side.edit);
    column->addWidget(edit, 0, Qt::AlignHCenter);
    // The bar is tied to its edit later, when OnInitDialog passes this id to BindScrollBar.
    ui::CScrollBarCtrl* bar = AddScrollBar(side.scroll, Qt::Vertical);
    bar->setMinimumHeight(150);
    column->addWidget(bar, 1, Qt::AlignHCenter);
    levels->addLayout(column);
  }
  layout->addLayout(levels, 0, 2);
  layout->setColumnStretch(1, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(AddStatic(ui::IDC_STATIC, "Presets"));
  m_presets = new CPresetCombo(true, this);
  m_presets->setMinimumWidth(160);
  RegisterControl(kPresetCombo, m_presets);
  bottom->addWidget(m_presets);
  bottom->addWidget(AddButton(kSave, "Save"));
  bottom->addWidget(AddButton(kDelete, "Delete"));
  bottom->addWidget(AddButton(kReset, "Reset"));
  bottom->addStretch(1);
  bottom->addWidget(AddButton(platform::IDOK, "OK"));
  bottom->addWidget(AddButton(platform::IDCANCEL, "Cancel"));
  layout->addLayout(bottom, 1, 0, 1, 3);

  OnCommandId(kFadeInRadio, [this] { OnFadeIn(); });
  OnCommandId(kFadeOutRadio, [this] { OnFadeOut(); });
  OnCommandId(kAdjustable, [this] { OnAdjustable(); });
  OnCommandId(kLinear, [this] { OnLinear(); });
  OnCommandId(kLogarithmic, [this] { OnLogarithmic(); });
  OnCommandId(kCurve, [this] { OnCurve(); });
  OnCommandId(kReset, [this] { OnReset(); });
  OnCommandId(kRangeCombo, [this] { OnRangeChange(); }, ui::CBN_SELCHANGE);
  OnCommandId(kPresetCombo, [this] { OnPresetSelect(); }, ui::CBN_SELCHANGE);
  OnCommandId(kSave, [this] { OnSavePreset(); });
  OnCommandId(kDelete, [this] { OnDeletePreset(); });
  OnCommandId(kStartEdit, [this] { OnStartChange(); }, ui::EN_CHANGE);
  OnCommandId(kStopEdit, [this] { OnStopChange(); }, ui::EN_CHANGE);
}

CFade::~CFade() {
  // The comparison matters because deletion is deferred: by the time this runs, Open may have
  // stored a newer dialog, which must not be cleared.
  if (g_fade == this) g_fade = nullptr;
}

CFade* CFade::Instance() { return g_fade; }

CFade* CFade::Open(CVexorDoc* document, int kind, std::function<CVexorDoc*()> activeDocument) {
  CFade* fade = g_fade;
  if (!fade) {
    fade = new CFade;
    g_fade = fade;
    // The kind is stored before Create because OnInitDialog chooses the levels, caption and
    // enabled controls from it.
    fade->m_nKind = kind;
    fade->m_document = document;
    fade->m_activeDocument = std::move(activeDocument);
    if (!fade->Create(ui::GetMainWindow())) {
      // The pointer is cleared before the delete so that the next Open builds a new dialog instead
      // of reusing a dead one.
      g_fade = nullptr;
      delete fade;
      return nullptr;
    }
  } else {
    fade->m_document = document;
    // An empty function keeps the earlier one, and OnOK prefers that function to m_document.
    if (activeDocument) fade->m_activeDocument = std::move(activeDocument);
    // Asking again for the current kind changes nothing, so levels the user has set survive;
    // running OnFadeIn or OnFadeOut would overwrite them.
    if (fade->m_nKind != kind) {
      if (kind == kFadeIn) fade->OnFadeIn();
      else if (kind == kFadeOut) fade->OnFadeOut();
      else fade->OnAdjustable();
    }
  }
  fade->show();
  fade->raise();
  fade->activateWindow();
  return fade;
}

ui::CNumEdit* CFade::StartEdit() const { return GetDlgItemAs<ui::CNumEdit>(kStartEdit); }
ui::CNumEdit* CFade::StopEdit() const { return GetDlgItemAs<ui::CNumEdit>(kStopEdit); }
int CFade::StartLevel() const { return StartEdit()->GetValue(); }
int CFade::StopLevel() const { return StopEdit()->GetValue(); }
int CFade::RangeIndex() const { return GetDlgItemAs<QComboBox>(kRangeCombo)->currentIndex(); }
QPoint CFade::EnvelopePoint(int index) const { return m_envelope->Curve().Point(index); }

bool CFade::OnInitDialog() {
  // The effect dialogs' skin.
  const CVxGlobals& g = GetGlobals();
  // The skin fields are filled in before the base class initialises.
  SkinBackColor = g.EffectSkinBackColor;
  SkinBitmapId = g.EffectSkinBitmapId;
  SkinImageId = g.EffectSkinImageId;
  ui::CFancyDialog::OnInitDialog();
  if (DefaultColors == 0) ui::EnableWindowsTheming(true);
  CenterWindow();

  m_store.SetName(kPresetGroup);
  m_store.FillPresetList(m_presets);
  CSaveParms::SelectDefaultInList(m_presets);
  FadePreset v;
  // The preset's kind is read only because the load has a slot for it; here the kind passed to
  // Open wins, whereas OnPresetSelect takes the preset's.
  int kindFromPreset = 0, spare1 = 0, spare2 = 0;
  m_store.LoadSelectedPreset(&v.start, &v.stop, &v.slope, &kindFromPreset, &v.p2x, &v.p2y, &v.p3x, &v.p3y, &v.range,
                             &spare1, &spare2, m_presets);
  // A stored slope outside 0 to 2 would match no radio button, so it is forced to the nearest
  // valid one.
  m_nSlope = std::clamp(v.slope, 0, 2);

  CEnvelopeCurve& curve = m_envelope->Curve();
  // The curve gets its points before the edits get their values, since the edits' change handlers
  // write to its end points.
  m_envelope->CreateCurve(kPoints, 0, 1000, kFadeLevelMin, kFadeLevelMax, m_nSlope);
  StartEdit()->BindScrollBar(kStartScroll, v.start);
  StopEdit()->BindScrollBar(kStopScroll, v.stop);
  // Any kind outside the known span, including the initial -1, becomes a gain change.
  if (m_nKind < kFadeIn || m_nKind > kGainChange) m_nKind = kGainChange;
  ApplyKind(m_nKind);
  // ApplyKind fixes the levels for the two fades only, so a gain change takes them from the
  // preset.
  if (m_nKind == kGainChange) SetLevels(v.start, v.stop);
  auto* range = GetDlgItemAs<QComboBox>(kRangeCombo);
  range->setCurrentIndex(std::clamp(v.range, 0, static_cast<int>(kFadeRangeItems.size()) - 1));
  // Called directly because Qt emits no index change when the combo already stands at this index,
  // and the axis would then keep its old limits.
  ApplyRange(range->currentIndex());
  curve.SetPoint(2, v.p2x, v.p2y);
  curve.SetPoint(3, v.p3x, v.p3y);
  PointsFromLevels();
  // The buttons must show m_nSlope before SlopeStep runs, since that ends in OnLinear, which reads
  // the slope from them.
  UpdateRadios();
  SlopeStep();
  return true;
}

// ---- levels, points and radios

void CFade::SetLevels(int start, int stop) {
  StartEdit()->SetValue(start);
  StopEdit()->SetValue(stop);
  PointsFromLevels();
}

// Copies the edits to the curve's ends, the opposite direction to OnPointMoved. The x values are
// fixed and the handles stay where they are.
void CFade::PointsFromLevels() {
  CEnvelopeCurve& curve = m_envelope->Curve();
  curve.SetPoint(1, 0, StartLevel());
  curve.SetPoint(kPoints, 1000, StopLevel());
  RedrawBox();
}

// Switches kind with its default levels: a fade in runs from kFadeLevelMin to 0 and a fade out the
// other way, both with the level controls locked. A gain change keeps the current levels, so
// choosing it after a fade in leaves that ramp ready to edit. The handles are not moved here.
void CFade::ApplyKind(int kind) {
  m_nKind = kind;
  if (kind == kFadeIn) SetLevels(kFadeLevelMin, 0);
  if (kind == kFadeOut) SetLevels(0, kFadeLevelMin);
  for (unsigned id : kLevelControls) EnableDlgItem(id, kind == kGainChange);
  setWindowTitle(CaptionOf(kind));
  UpdateRadios();
  update();
}

// CurrentRun does not use the range, so the index sets the plot's vertical limits rather than the
// shape of the gain.
void CFade::ApplyRange(int index) {
  const YRange r = FadeGainRange(index);
  m_envelope->Curve().SetYRange(r.low, r.high);
  RedrawBox();
}

void CFade::UpdateRadios() {
  // The order in both arrays must follow the values of m_nKind and m_nSlope, because the position
  // is compared with them: m_nSlope = 1 checks kLogarithmic and unchecks the other two.
  static constexpr unsigned kinds[] = {kFadeInRadio, kFadeOutRadio, kAdjustable};
  static constexpr unsigned slopes[] = {kLinear, kLogarithmic, kCurve};
  // The ids of each group are not in one numeric run: every button is set on its own.
  for (int i = 0; i < 3; ++i) {
    CheckDlgButton(kinds[i], i == m_nKind);
    CheckDlgButton(slopes[i], i == m_nSlope);
  }
}

void CFade::RedrawBox() {
  if (m_envelope) m_envelope->update();
}

// Brings the curve in line with m_nSlope after a preset load. For a linear slope OnLogarithmic
// replaces the loaded handles; for the other two slopes they stay as loaded.
void CFade::SlopeStep() {
  if (m_nSlope == kSlopeLinear) {
    // The straight line still keeps its handles where a logarithmic curve would want them.
    OnLogarithmic();
    m_nSlope = kSlopeLinear;
    UpdateRadios();
  }
  OnLinear();
}

// ---- control handlers

void CFade::OnFadeIn() { ApplyKind(kFadeIn); }
void CFade::OnFadeOut() { ApplyKind(kFadeOut); }
void CFade::OnAdjustable() { ApplyKind(kGainChange); }

// The common last step of the slope handlers, not just the linear one: it takes the slope from
// whichever button is checked and passes it to the curve as its style. With none checked the slope
// stays as it was.
void CFade::OnLinear() {
  if (IsDlgButtonChecked(kLinear)) m_nSlope = kSlopeLinear;
  else if (IsDlgButtonChecked(kLogarithmic)) m_nSlope = kSlopeLogarithmic;
  else if (IsDlgButtonChecked(kCurve)) m_nSlope = kSlopeCurve;
  m_envelope->Curve().m_nStyle = m_nSlope;
  RedrawBox();
}

// Puts both handles at one level near one end. A fade in holds the start level at x = 900 and
// 1000, so the rise comes late; the other kinds hold the stop level at x = 0 and 100, so the
// change comes early.
void CFade::OnLogarithmic() {
  const int v = m_nKind == kFadeIn ? StartLevel() : StopLevel();
  CEnvelopeCurve& curve = m_envelope->Curve();
  if (m_nKind == kFadeIn) {
    curve.SetPoint(2, 900, v);
    curve.SetPoint(3, 1000, v);
  } else {
    curve.SetPoint(2, 0, v);
    curve.SetPoint(3, 100, v);
  }
  OnLinear();
}

// Starts the handles on the straight line between the levels, ready to be dragged. From 0 to -1000
// they land at (250, -250) and (750, -750). Integer division drops fractions: a difference of 10
// gives steps of 2 and 7.
void CFade::OnCurve() {
  const int start = StartLevel(), stop = StopLevel();
  CEnvelopeCurve& curve = m_envelope->Curve();
  curve.SetPoint(2, 250, start + (stop - start) / 4);
  curve.SetPoint(3, 750, start + 3 * (stop - start) / 4);
  OnLinear();
}

// Flattens the curve to level 0 with the handles spread evenly about the middle; the slope and
// range stay as chosen.
void CFade::OnReset() {
  StartEdit()->SetValue(0);
  StopEdit()->SetValue(0);
  CEnvelopeCurve& curve = m_envelope->Curve();
  curve.SetPoint(1, 0, 0);
  curve.SetPoint(2, 250, 0);
  curve.SetPoint(3, 750, 0);
  curve.SetPoint(4, 1000, 0);
  RedrawBox();
}

void CFade::OnRangeChange() {
  ApplyRange(RangeIndex());
  update();
}

void CFade::OnPresetSelect() {
  // Starting from the current values means a field the load leaves alone keeps its present
  // setting; a nonzero result leaves the dialog unchanged.
  FadePreset v = CurrentValues();
  int spare1 = 0, spare2 = 0;
  if (m_store.LoadSelectedPreset(&v.start, &v.stop, &v.slope, &v.kind, &v.p2x, &v.p2y, &v.p3x, &v.p3y, &v.range,
                                 &spare1, &spare2, m_presets) != 0)
    return;
  const int kind = std::clamp(v.kind, 0, 2);
  // ApplyKind is not used here, because for a fade it would replace the preset's levels with the
  // default ones.
  m_nKind = kind;
  for (unsigned id : kLevelControls) EnableDlgItem(id, kind == kGainChange);
  setWindowTitle(CaptionOf(kind));
  StartEdit()->SetValue(v.start);
  StopEdit()->SetValue(v.stop);
  CEnvelopeCurve& curve = m_envelope->Curve();
  curve.SetPoint(2, v.p2x, v.p2y);
  curve.SetPoint(3, v.p3x, v.p3y);
  auto* range = GetDlgItemAs<QComboBox>(kRangeCombo);
  range->setCurrentIndex(std::clamp(v.range, 0, static_cast<int>(kFadeRangeItems.size()) - 1));
  ApplyRange(range->currentIndex());
  PointsFromLevels();
  m_nSlope = std::clamp(v.slope, 0, 2);
  // This has to come before SlopeStep: with stale buttons, OnLinear would put the previous slope
  // back over the preset's.
  UpdateRadios();
  SlopeStep();
}

GainCurveRun CFade::CurrentRun() const {
  const FadePreset v = CurrentValues();
  // The handle heights go in before their x positions, unlike the x, y order of the preset calls.
  return FadeGainCurve(m_nSlope, v.start, v.stop, v.p2y, v.p3y, v.p2x, v.p3x);
}

// The end levels come from the edits and the handles from the curve, each from the place that
// holds its current value.
FadePreset CFade::CurrentValues() const {
  FadePreset v;
  v.start = StartLevel();
  v.stop = StopLevel();
  v.slope = m_nSlope;
  v.kind = m_nKind;
  const QPoint p2 = EnvelopePoint(2), p3 = EnvelopePoint(3);
  v.p2x = p2.x();
  v.p2y = p2.y();
  v.p3x = p3.x();
  v.p3y = p3.y();
  v.range = RangeIndex();
  return v;
}

void CFade::OnSavePreset() {
  const FadePreset v = CurrentValues();
  // The order must match LoadSelectedPreset's, and the two zeros fill the slots that loading reads
  // into the spares.
  m_store.SavePresetAs(m_presets, v.start, v.stop, v.slope, v.kind, v.p2x, v.p2y, v.p3x, v.p3y, v.range, 0, 0);
}

void CFade::OnDeletePreset() {
  m_store.DeleteSelectedPreset(m_presets);
  // Loads whatever the list shows after the deletion; if that load fails, the controls keep the
  // deleted preset's values.
  OnPresetSelect();
}

void CFade::OnStartChange() {
  // An edit can report a change before CreateCurve has run, when there is no end point to move
  // yet.
  if (!m_envelope || m_envelope->Curve().m_nPoints < kPoints) return;
  m_envelope->Curve().SetPoint(1, 0, StartLevel());
  RedrawBox();
}

void CFade::OnStopChange() {
  if (!m_envelope || m_envelope->Curve().m_nPoints < kPoints) return;
  m_envelope->Curve().SetPoint(kPoints, 1000, StopLevel());
  RedrawBox();
}

// Carries a dragged end back to its edit. Handles need nothing here, because CurrentValues reads
// them straight from the curve.
void CFade::OnPointMoved(int index) {
  const CEnvelopeCurve& curve = m_envelope->Curve();
  if (index == 1) StartEdit()->SetValue(curve.Point(1).y());
  if (index == kPoints) StopEdit()->SetValue(curve.Point(kPoints).y());
}

// ---- OK, Cancel, close

void CFade::OnOK() {
  // Takes the slope from the buttons once more, so that the run matches what they show.
  OnLinear();
  CVexorDoc* document = m_activeDocument ? m_activeDocument() : m_document;
  if (!document || m_bApplying) return;
  // While this is set a second OK is ignored, and OnCancel asks the run to stop instead of
  // destroying the dialog under it.
  m_bApplying = true;
  // Values and run are taken before the work starts, so the default stored afterwards is what was
  // applied, even if a control changes meanwhile.
  const FadePreset v = CurrentValues();
  const GainCurveRun run = CurrentRun();
  const bool applied = document->ApplyGainEnvelope(run.action, run.g0, run.g1, run.g2, run.g3, run.x2, run.x3);
  m_bApplying = false;
  // A run that was not applied leaves the stored default as it was.
  if (!applied) return;
  m_store.SaveDefaultPreset(m_presets, v.start, v.stop, v.slope, v.kind, v.p2x, v.p2y, v.p3x, v.p3y, v.range, 0, 0);
}

void CFade::OnCancel() {
  // During OK the run stops at its next check; otherwise the flag is left alone, since the next
  // long operation (a save, a filter run) would take it as its own cancel.
  if (m_bApplying) {
    g_Abort = 1;
    return;
  }
  DestroyWindow();
}

// Closing the window follows Cancel's rule, so during a run it only requests a stop.
void CFade::OnClose() { OnCancel(); }

// The pointer is cleared at once, so an Open before the deferred deletion builds a new dialog.
// deleteLater is used because calls on this object may still be on the stack.
void CFade::PostNcDestroy() {
  if (g_fade == this) g_fade = nullptr;
  deleteLater();
}

}  // namespace docgui
