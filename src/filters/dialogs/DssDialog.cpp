#include <QComboBox>
#include <QDial>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

#include "filters/dialogs/RestorationDialogs.h"
#include "filters/framework/DriverHosts.h"
#include "filters/restoration/DssFilter.h"
#include "ui/NumEdit.h"
#include "ui/TextFit.h"
#include "wave/WaveBuffer.h"

namespace {
constexpr unsigned kModeCombo = 1445, kFftCombo = 1413, kOffsetEdit = 3548, kOffsetSlider = 1709;
constexpr unsigned kKnob = 1713, kTimeText = 3549, kZero = 4019;
constexpr int kKnobPositions = 100, kKnobStart = 50;
constexpr int kDefaultFftIndex = 3;
constexpr const char* kModes[] = {"Mono DSS - Delay Reference", "Binaural DSS - Left Reference",
                                  "Binaural DSS - Right Reference"};
constexpr const char* kFftSizes[] = {"256", "512", "1024", "2048", "4096", "8192"};
}  // namespace

const FilterDialogDescriptor& DssDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{843, "Dynamic Spectral Subtraction", 47, FilterSkin::Restoration};
    x.numerics = {
        {1068, 1129, ui::IDC_STATIC, "Attenuation", 10, 100, 1, 70, false, 0},
        {1069, 1130, ui::IDC_STATIC, "Output Level", 0, 200, 10, 0, false, 5},
        {kOffsetEdit, kOffsetSlider, ui::IDC_STATIC, "Channel Time Offset (Samples)", -CDssFilter::kMaxOffset,
         CDssFilter::kMaxOffset, 1, 0, false, 1, Qt::Horizontal},
    };
    x.intEdits = {{1740, 1519, "Advance %", 10, 50, 50, 4}};
    x.checks = {{1304, "Keep Residue", kNoParam}};
    x.run.dialogToFilterReadsControls = false;
    x.run.lockControlsDuringRun = true;
    x.run.keepResidue = KeepResidueMode::Flag;
    x.run.keepResidueId = 1304;
    return x;
  }();
  return d;
}

CDssDlg::CDssDlg() : CDescriptorDialog(DssDescriptor()) {
  auto* grid = new QGridLayout;
  grid->addWidget(AddStatic(ui::IDC_STATIC, "DSS Mode"), 0, 0);
  QComboBox* mode = AddComboBox(kModeCombo);
  for (const char* text : kModes) mode->addItem(text);
  grid->addWidget(mode, 0, 1, 1, 3);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "FFT Size"), 1, 0);
  QComboBox* fft = AddComboBox(kFftCombo);
  for (const char* text : kFftSizes) fft->addItem(text);
  // Both lists show their longest entry whole at any font size.
  mode->setMinimumWidth(ui::ComboWidthFor(mode));
  fft->setMinimumWidth(ui::ComboWidthFor(fft));
  grid->addWidget(fft, 1, 1);

  // The fine offset: an endless knob, one sample per step.
  m_knob = new QDial(this);
  m_knob->setRange(0, kKnobPositions);
  m_knob->setWrapping(true);
  m_knob->setNotchesVisible(true);
  m_knob->setValue(kKnobStart);
  m_knob->setFixedSize(56, 56);
  const COLORREF skin = SkinOf(FilterSkin::Restoration).backColor;
  QPalette palette = m_knob->palette();
  palette.setColor(QPalette::Button, QColor(skin & 0xFF, (skin >> 8) & 0xFF, (skin >> 16) & 0xFF));
  m_knob->setPalette(palette);
  RegisterControl(kKnob, m_knob);
  connect(m_knob, &QDial::valueChanged, this, [this](int position) { OnKnob(position); });
  grid->addWidget(AddStatic(ui::IDC_STATIC, "Fine"), 2, 0);
  grid->addWidget(m_knob, 2, 1);
  QLineEdit* time = AddEdit(kTimeText);
  time->setReadOnly(true);
  grid->addWidget(time, 2, 2);
  grid->addWidget(AddButton(kZero, "Zero"), 2, 3);
  ExtrasLayout()->addLayout(grid);

  OnCommandId(kModeCombo, [this] { DialogToFilter(); }, ui::CBN_SELCHANGE);
  OnCommandId(kFftCombo, [this] { DialogToFilter(); }, ui::CBN_SELCHANGE);
  OnCommandId(kZero, [this] { OnZero(); });
}

bool CDssDlg::OnInitDialog() {
  m_nLastKnob = kKnobStart;
  m_nFftIndex = kDefaultFftIndex;
  CDescriptorDialog::OnInitDialog();
  return true;
}

void CDssDlg::DoDataExchange(ui::CDataExchange* pDX) {
  CDescriptorDialog::DoDataExchange(pDX);
  ui::DDX_CBIndex(pDX, kModeCombo, m_nMode);
  ui::DDX_CBIndex(pDX, kFftCombo, m_nFftIndex);
}

void CDssDlg::FilterToDialog() {
  if (!m_pFilter) return;
  const int* p = m_pFilter->m_nParam;
  m_nMode = p[2];
  m_nFftIndex = p[3] >= CDssFilter::kMinSizeIndex && p[3] <= CDssFilter::kMaxSizeIndex ? p[3] : kDefaultFftIndex;
  CDescriptorDialog::FilterToDialog();
  UpdateTimeText();
  update();
}

void CDssDlg::DialogToFilter() {
  if (!m_pFilter) return;
  // A failed validation still hands over what did exchange.
  UpdateData(true);
  int p[11];
  ParamsFromControls(p);
  p[2] = m_nMode >= 0 ? m_nMode : 0;
  p[3] = m_nFftIndex >= 0 ? m_nFftIndex : kDefaultFftIndex;
  SetFilterParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
  // The slider, a typed offset and the knob all end here.
  UpdateTimeText();
}

int CDssDlg::EnableControls(int enable) {
  // The frame size cannot change under a running filter.
  EnableDlgItem(kFftCombo, enable != 0);
  return 0;
}

void CDssDlg::OnKnob(int position) {
  int d = position - m_nLastKnob;
  if (d > kKnobPositions / 2 - 1) d -= kKnobPositions;
  if (d < -(kKnobPositions / 2 - 1)) d += kKnobPositions;
  m_nLastKnob = position;
  if (d == 0) return;
  ui::CNumEdit* offset = NumEdit(kOffsetEdit);
  offset->SetValue(offset->GetValue() + d);
  DialogToFilter();
}

void CDssDlg::OnZero() {
  // At once, so that a preview hears the channels in step (not at the next exchange).
  NumEdit(kOffsetEdit)->SetValue(0);
  DialogToFilter();
}

void CDssDlg::UpdateTimeText() {
  // The time of the offset at the rate of the active view's file; nothing without a view.
  std::string text;
  IDriverView* view = DriverShell().GetActiveWaveView();
  IDriverDocument* document = view ? view->GetDocument() : nullptr;
  const CWaveBuffer* wave = document ? document->GetSourceWave() : nullptr;
  if (wave && wave->GetSampleRate() > 0) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%8.3fms", 1000.0 * NumEdit(kOffsetEdit)->GetValue() / wave->GetSampleRate());
    text = buffer;
  }
  SetDlgItemText(kTimeText, text);
}
