/*
 * Builds two effect dialogs on the shared descriptor dialog and adds what their descriptors leave
 * out: a tonal preset combo, a valve picture, an operating range display, tone sliders and lamps.
 * The descriptors bind numbered controls to filter parameters, and each dialog class overrides
 * FilterToDialog and DialogToFilter to carry the extra ones. In the valve dialog the preset and
 * the Advanced box together decide which controls show, and ApplyFullRangeRule settles the result.
 * For its displays the valve dialog reads globals when DrawOperatingRange is called, while the
 * enhancer polls a clip flag on a timer.
 */
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

#include "filters/dialogs/EffectDialogs.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/effects/EzEnhanceFilter.h"
#include "filters/effects/TubeFilter.h"
#include "filters/framework/VxFilter.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "ui/SkinArt.h"
#include "ui/SliderCtrl.h"
#include "ui/SmallControls.h"
#include "ui/WinMessages.h"

// ---------------------------------------------------------------- laws

RowSpan OperatingRangeRows(double low, double high, int top, int bottom) {
  const int height = bottom - top;
  // Maps -1..1 onto rows with +1 at the top, since rows grow downwards. With top 5 and bottom 105,
  // low -0.5 gives row 80 and high 0.5 gives row 30.
  auto y = [&](double v) { return bottom - static_cast<int>(height * (v * 0.5 + 0.5)); };
  RowSpan r{y(high), y(low)};
  // A range too narrow to see gains a row on both sides: low and high both 0 give row 55 twice in
  // that example, which becomes 54 to 56.
  if (r.bottom - r.top < 2) {
    --r.top;
    ++r.bottom;
  }
  // Clamping comes last because values may lie outside -1..1 and the widening can step over an
  // edge.
  r.top = std::clamp(r.top, top, bottom);
  r.bottom = std::clamp(r.bottom, top, bottom);
  return r;
}

// The combo lists Silk first but its preset number is 4, so the other presets sit one entry later:
// preset 2 is entry 3, Full Range. TonalPresetOf is the inverse, and also turns -1, Qt's index for
// no selection, into preset 4.
int TonalSelectionOf(int preset) { return preset == 4 ? 0 : preset + 1; }
int TonalPresetOf(int selection) { return selection <= 0 ? 4 : selection - 1; }

// ---------------------------------------------------------------- operating range

COperatingRange::COperatingRange(QWidget* parent) : QWidget(parent) { setMinimumSize(30, 120); }

void COperatingRange::Show(double low, double high) {
  m_low = low;
  m_high = high;
  update();
}

QRect COperatingRange::Inner() const { return rect().adjusted(2, 2, -2, -2).adjusted(3, 3, -3, -3); }

RowSpan COperatingRange::Bar() const {
  const QRect r = Inner();
  return OperatingRangeRows(m_low, m_high, r.top(), r.bottom());
}

void COperatingRange::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect().adjusted(2, 2, -2, -2), QColor(0, 0, 128));
  const QRect r = Inner();
  const RowSpan bar = Bar();
  p.fillRect(QRect(QPoint(r.left(), bar.top), QPoint(r.right(), bar.bottom)), QColor(204, 153, 0));
  p.setPen(Qt::white);
  const int mid = r.top() + r.height() / 2;
  p.drawLine(r.left(), mid, r.right(), mid);
}

// ---------------------------------------------------------------- valve picture

CValvePicture::CValvePicture(QWidget* parent) : QWidget(parent), m_picture(ui::LoadBitmapImage(IDB_VALVE_PICTURE)) {
  setFixedSize(sizeHint());
}

// Takes the middle of the picture without scaling: a widget 100 wide on a picture 140 wide starts
// at column 20. A smaller picture is used whole, and paintEvent centres it.
QRect CValvePicture::SourceRect() const {
  const QSize size = this->size().boundedTo(m_picture.size());
  return {QPoint((m_picture.width() - size.width()) / 2, (m_picture.height() - size.height()) / 2), size};
}

void CValvePicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect source = SourceRect();
  p.drawImage(QRect(QPoint((width() - source.width()) / 2, (height() - source.height()) / 2), source.size()), m_picture,
              source);
}

// ---------------------------------------------------------------- Virtual Valve Amplifier

namespace {
constexpr unsigned kMixEdit = 1272, kMixSlider = 1270, kDetailEdit = 1276, kDetailSlider = 1274;
constexpr unsigned kOpEdit = 1298, kOpSlider = 1296, kDriveEdit = 1327, kDriveSlider = 1325;
constexpr unsigned kDetailCaption = 3615, kOpCaption = 1340, kValveCaption = 1342, kAdvancedBox = 1339;
constexpr unsigned kHiNoise = 3637, kNoiseLed = 3638, kSpectrum = 4093, kRangeDisplay = 1331, kPicture = 1368;
// Between the noise LED and the Detail slider below it in Hi Noise Mode.
constexpr int kLedSliderGap = 6;
constexpr int kFullRange = 2;
constexpr int kGateFlashMs = 250;
constexpr const char* kTubeSection = "TubeSound";
constexpr const char* kAdvancedEntry = "Advanced";
}  // namespace

const FilterDialogDescriptor& TubeSoundDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{196, "Virtual Valve Amplifier", 24, FilterSkin::Effects};
    // The two numbers after the orientation are the slider's span, which can be narrower than the
    // edit's: Mix accepts 1 to 100 but its slider covers 45 to 100. ApplyFullRangeRule repeats the
    // spans of Mix, Operating Point and Drive, so keep both places in step.
    x.numerics = {
        {kMixEdit, kMixSlider, ui::IDC_STATIC, "Mix", 1, 100, 1, 75, false, 0, Qt::Vertical, 45, 100, false, "Wet", "Dry"},
        {kDetailEdit, kDetailSlider, kDetailCaption, "Detail", 0, 100, 1, 25, false, 1, Qt::Vertical, 0, 60},
        {kOpEdit, kOpSlider, kOpCaption, "Operating Point", -100, 100, 1, 50, false, 2, Qt::Vertical, -60, 90},
        {kDriveEdit, kDriveSlider, ui::IDC_STATIC, "Drive", 1, 100, 1, 50, false, 3, Qt::Vertical, 50, 90},
    };
    x.radios = {{kValveCaption,
                 "Tube Type/Configuration",
                 {{1280, "Triode (12AX7) "},
                  {1282, "Triode (12AT7)"},
                  {1682, "Triode (2A3)"},
                  {1284, "Triode (12AU7)"},
                  {1286, "Pentode (6EJ7)"},
                  {1645, "Push Pull (2A3)"},
                  {1289, "2 Stage Class A"},
                  {1292, "2-Stage Class AB"},
                  {1322, "Exciter"},
                  {1328, "Transformer Class AB"},
                  {1295, "N-Channel Mosfet (2SK-175)"},
                  {1293, "Pentode (6267-EF86)"}},
                 4}};
    // Parameter 5 has no entry in this descriptor because the tonal combo holds it; the Advanced
    // box changes only the dialog and so has no parameter.
    x.checks = {{kHiNoise, "Hi Noise Mode", 9}, {kAdvancedBox, "&Advanced Controls", kNoParam}};
    return x;
  }();
  return d;
}

CTubeSound::CTubeSound() : CDescriptorDialog(TubeSoundDescriptor()) {
  auto* row = new QHBoxLayout;
  m_picture = new CValvePicture(this);
  RegisterControl(kPicture, m_picture);
  row->addWidget(m_picture);
  auto* spectrum = new QVBoxLayout;
  spectrum->addStretch(1);
  spectrum->addWidget(AddStatic(ui::IDC_STATIC, "Spectrum"));
  m_combo = AddComboBox(kSpectrum);
  for (const char* item : {"Silk", "Sweet", "Warm", "Full Range", "Fat Bass"}) m_combo->addItem(item);
  spectrum->addWidget(m_combo);
  spectrum->addStretch(1);
  row->addLayout(spectrum);
  // The noise LED stands over the Detail slider, which gives up the LED's place and a small gap
  // while the LED shows and takes it back when it goes; the slider's bottom stays where it is.
  m_led = new ui::CLed(this);
  m_led->m_nColor = ui::kLedGreen;
  RegisterControl(kNoiseLed, m_led);
  if (QBoxLayout* column = SliderColumn(kDetailSlider)) {
    QWidget* slider = GetDlgItem(kDetailSlider);
    const int at = column->indexOf(slider);
    column->removeWidget(slider);
    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kLedSliderGap);
    stack->addWidget(m_led, 0, Qt::AlignHCenter);
    stack->addWidget(slider, 1, Qt::AlignHCenter);
    column->insertLayout(at, stack, 1);
  }
  m_range = new COperatingRange(this);
  RegisterControl(kRangeDisplay, m_range);
  row->addStretch(1);
  row->addWidget(AddStatic(ui::IDC_STATIC, "Operating Range"));
  row->addWidget(m_range);
  ExtrasLayout()->addLayout(row);
  // The twelve valves in three columns.
  m_valveArea = GetDlgItem(kValveCaption);
  if (m_valveArea) {
    // A widget takes one layout at a time, so the old one must go before the grid can be
    // installed; deleting a layout leaves its buttons alive.
    delete m_valveArea->layout();
    auto* grid = new QGridLayout(m_valveArea);
    int i = 0;
    for (const auto& [id, text] : TubeSoundDescriptor().radios[0].buttons) {
      grid->addWidget(GetDlgItem(id), i % 4, i / 4);
      ++i;
    }
  }
  // QComboBox sends activated only for a user's choice, so setCurrentIndex in FilterToDialog does
  // not come back here as an edit.
  connect(m_combo, &QComboBox::activated, this, [this](int selection) {
    m_preset = TonalPresetOf(selection);
    UpdateData(false);
    DialogToFilter();
  });
  OnCommandId(kAdvancedBox, [this] {
    if (!UpdateData(true)) return;
    ShowAdvancedControls(IsDlgButtonChecked(kAdvancedBox));
  });
  OnCommandId(kHiNoise, [this] {
    DialogToFilter();
    LayoutHiNoise();
  });
  // Bypass takes effect at once; Run leaves it alone.
  OnCommandId(IDC_BYPASS_ID, [this] {
    m_bypass = !m_bypass;
    UpdateData(false);
    if (m_pFilter) m_pFilter->SetBypass(m_bypass);
  });
}

bool CTubeSound::OnInitDialog() {
  // Read before the base call, so that an ApplyFullRangeRule reached from it would already work
  // with the stored choice.
  m_advanced = platform::GetProfileInt(kTubeSection, kAdvancedEntry, 0) != 0;
  CDescriptorDialog::OnInitDialog();
  m_bPreview = 0;
  m_led->m_nState = 1;
  CheckDlgButton(kAdvancedBox, m_advanced);
  ShowAdvancedControls(m_advanced);
  UpdateData(false);
  return true;
}

void CTubeSound::FilterToDialog() {
  CDescriptorDialog::FilterToDialog();
  if (!m_pFilter) return;
  m_preset = std::clamp(m_pFilter->m_nParam[5], 0, 4);
  m_combo->setCurrentIndex(TonalSelectionOf(m_preset));
  // Both layout calls come last because they read m_preset and the Hi Noise box, which must show
  // the filter's values by then.
  ApplyFullRangeRule();
  LayoutHiNoise();
}

// Sends nothing when there is no filter or UpdateData refuses the entries. Entry 5 comes from the
// combo through m_preset, and parameters 6, 7, 8 and 10 go out as 0 whatever ParamsFromControls
// put there.
void CTubeSound::DialogToFilter() {
  if (!m_pFilter || !UpdateData(true)) return;
  int p[11];
  ParamsFromControls(p);
  p[5] = m_preset;
  SetFilterParams(p[0], p[1], p[2], p[3], p[4], p[5], 0, 0, 0, p[9], 0);
  ApplyFullRangeRule();
}

void CTubeSound::RunFilter() {
  if (g_Busy) {
    CDescriptorDialog::RunFilter();
    return;
  }
  // DialogToFilter returns nothing, so the entries are checked here first; otherwise a refused
  // entry would start a run on the previous parameters.
  if (!UpdateData(true)) return;
  DialogToFilter();
  RunFilterThroughFrame(m_nFilterType, this, m_bPreview, -1);
}

// Full Range does without the Detail control and moves the other sliders to lower spans, Drive
// from 50..90 to 1..25 for example. The Detail edit and caption need both another preset and the
// Advanced layout, while the Detail slider depends on the preset alone.
void CTubeSound::ApplyFullRangeRule() {
  const bool full = m_preset == kFullRange;
  ShowDlgItem(kDetailSlider, !full);
  ShowDlgItem(kDetailEdit, !full && m_advanced);
  ShowDlgItem(kDetailCaption, !full && m_advanced);
  NumEdit(kMixEdit)->ShowSliderRange(full ? 20 : 45, full ? 65 : 100);
  NumEdit(kOpEdit)->ShowSliderRange(full ? -40 : -60, full ? 60 : 90);
  NumEdit(kDriveEdit)->ShowSliderRange(full ? 1 : 50, full ? 25 : 90);
}

// The order matters. DialogToFilter sends the entries first, m_advanced is set before
// ApplyFullRangeRule reads it, and that rule runs after the Detail edit and caption are shown, so
// that it can hide them again in Full Range.
void CTubeSound::ShowAdvancedControls(bool advanced) {
  DialogToFilter();
  m_advanced = advanced;
  ShowDlgItem(kOpSlider, advanced);
  ShowDlgItem(kOpEdit, advanced);
  ShowDlgItem(kDetailEdit, advanced);
  ShowDlgItem(kDetailCaption, advanced);
  if (m_valveArea) m_valveArea->setVisible(advanced);
  ApplyFullRangeRule();
  // The window ends where the visible controls end.
  if (QLayout* l = layout()) {
    // Recomputes the layout for the controls just shown or hidden, so that totalSizeHint gives the
    // new height. The width is kept.
    l->activate();
    resize(width(), l->totalSizeHint().height());
  }
}

void CTubeSound::LayoutHiNoise() {
  const bool on = IsDlgButtonChecked(kHiNoise);
  SetDlgItemText(kDetailCaption, on ? "Threshold" : "Detail");
  m_led->setVisible(on);
}

void CTubeSound::OnCancel() {
  // Only Close and Escape remember the layout; the window's close box does not.
  platform::WriteProfileInt(kTubeSection, kAdvancedEntry, IsDlgButtonChecked(kAdvancedBox) ? 1 : 0);
  CFilterDialog::OnClose();
}

// Takes the range from two globals, not from arguments. The flag works in reverse: 0 flashes the
// LED and any other value leaves it alone. Once the window is gone the call does nothing.
void CTubeSound::DrawOperatingRange(int gatingFlag) {
  if (!IsWindowAlive()) return;
  m_range->Show(g_TubeOperatingLow, g_TubeOperatingHigh);
  if (gatingFlag == 0) m_led->Flash(kGateFlashMs);
}

// ---------------------------------------------------------------- EZ Enhancer

namespace {
constexpr unsigned kExciterEdit = 1088, kExciterSlider = 1070, kLevelEdit = 1089, kLevelSlider = 1071;
constexpr unsigned kToneIds[3] = {1092, 1096, 1094};
constexpr unsigned kEzClipLed = 1145;
constexpr unsigned kClipTimer = 84, kClipTimerMs = 200;
constexpr int kEzClipFlashMs = 500;
}  // namespace

const FilterDialogDescriptor& EzEnhancerDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{954, "EZ Enhancer", 55, FilterSkin::Effects};
    x.numerics = {
        {kExciterEdit, kExciterSlider, ui::IDC_STATIC, "Exciter", 0, 100, 1, 20, false, 0},
        {kLevelEdit, kLevelSlider, ui::IDC_STATIC, "Level", -100, 100, 1, 20, false, 1},
    };
    x.run.dialogToFilterSetsBypass = true;
    // The clip lamp is polled while a run or preview goes on.
    x.run.timerId = kClipTimer;
    x.run.timerMs = kClipTimerMs;
    return x;
  }();
  return d;
}

CEnhancerDlg::CEnhancerDlg() : CDescriptorDialog(EzEnhancerDescriptor()) {
  auto* group = AddGroupBox(ui::IDC_STATIC, "Tone Controls");
  auto* tones = new QGridLayout(group);
  const char* names[3] = {"Bass", "Mids", "Treble"};
  for (int i = 0; i < 3; ++i) {
    ui::CSliderCtrl* s = AddSlider(kToneIds[i], Qt::Vertical);
    s->SetRange(-1000, 1000);
    s->SetTicFreq(500);
    s->SetPos(0);
    s->setMinimumHeight(120);
    m_tones[static_cast<size_t>(i)] = s;
    tones->addWidget(new QLabel(names[i], group), 0, i, Qt::AlignHCenter);
    tones->addWidget(s, 1, i, Qt::AlignHCenter);
  }
  auto* row = new QHBoxLayout;
  row->addWidget(group);
  m_led = new ui::CLed(this);
  m_led->m_nColor = ui::kLedRed;
  RegisterControl(kEzClipLed, m_led);
  auto* clip = new QVBoxLayout;
  clip->addStretch(1);
  clip->addWidget(AddStatic(ui::IDC_STATIC, "Clip"), 0, Qt::AlignHCenter);
  clip->addWidget(m_led, 0, Qt::AlignHCenter);
  row->addLayout(clip);
  ExtrasLayout()->addLayout(row);
}

void CEnhancerDlg::FilterToDialog() {
  CDescriptorDialog::FilterToDialog();
  if (!m_pFilter) return;
  // The sliders hold the raw parameters, slider 0 showing parameter 2 and so on; a stored 1500
  // shows as 1000.
  for (int i = 0; i < 3; ++i) m_tones[static_cast<size_t>(i)]->SetPos(std::clamp(m_pFilter->m_nParam[2 + i], -1000, 1000));
}

void CEnhancerDlg::DialogToFilter() {
  if (!m_pFilter) return;
  // The tone positions are the parameters (the top end is -1000); p5..p10 are always 0.
  m_pFilter->SetParams(NumEdit(kExciterEdit)->GetValue(), NumEdit(kLevelEdit)->GetValue(), m_tones[0]->GetPos(),
                       m_tones[1]->GetPos(), m_tones[2]->GetPos(), 0, 0, 0, 0, 0, 0);
}

// The tone sliders are added by the constructor and not listed in the descriptor, so their moves
// are picked out here and sent to the filter at once.
void CEnhancerDlg::OnVScroll(int code, int position, QWidget* control) {
  CDescriptorDialog::OnVScroll(code, position, control);
  if (std::find(m_tones.begin(), m_tones.end(), control) != m_tones.end()) DialogToFilter();
}

void CEnhancerDlg::OnRunTimer() {
  auto* filter = dynamic_cast<CEzEnhanceFilter*>(m_pFilter);
  if (!filter || !filter->TubeStage().m_bClipped) return;
  // Cleared once seen, so that several clips between two polls give a single flash and a later
  // clip can be noticed. The 500 ms flash outlasts the 200 ms poll.
  filter->TubeStage().m_bClipped = false;
  m_led->Flash(kEzClipFlashMs);
}

platform::LRESULT CEnhancerDlg::OnMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  // This dialog does not move by its background.
  if (msg == ui::WM_LBUTTONDOWN) return 0;
  return CDescriptorDialog::OnMessage(msg, wParam, lParam);
}
