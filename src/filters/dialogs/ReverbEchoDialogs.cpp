/*
 * Builds the Reverb and Echo dialogs from descriptors that tie controls to numbered filter
 * parameters, and adds the overload lamp both of them flash when clipping is reported. What a
 * descriptor can't express is done in the overrides: Reverb replaces a stored gain that its slider
 * can't show, and Echo carries its mode combo to and from parameter 6 by hand.
 */
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

#include "filters/dialogs/EffectDialogs.h"
#include "filters/framework/VxFilter.h"
#include "ui/NumEdit.h"
#include "ui/SkinArt.h"
#include "ui/SmallControls.h"

namespace {
constexpr unsigned kMixEdit = 1329, kMixSlider = 1309, kOverloadLed = 1303, kModeCombo = 1450;
constexpr unsigned kGainEdit = 1405, kGainSlider = 1288;
// Tenths of a decibel: -30.0 to 10.0 dB.
constexpr int kGainLow = -300, kGainHigh = 100;
constexpr int kClipFlashMs = 1000;
}  // namespace

// The lamp and its label are children of the dialog, which deletes them. The caller registers the
// returned lamp under its control id.
ui::CLed* AddOverloadLamp(QWidget* dialog, QBoxLayout* into) {
  auto* row = new QHBoxLayout;
  auto* led = new ui::CLed(dialog);
  led->m_nColor = ui::kLedRed;
  row->addWidget(led);
  row->addWidget(new QLabel("Overload", dialog));
  row->addStretch(1);
  into->addLayout(row);
  return led;
}

// Built once, on the first call; the dialogs keep using this one object. The gain row's parameter
// number, 5, has to match the index that CReverb::FilterToDialog reads.
const FilterDialogDescriptor& ReverbDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{244, "Reverb", 23, FilterSkin::Effects};
    x.numerics = {
        {kMixEdit, kMixSlider, ui::IDC_STATIC, "Output Mix", 0, 100, 1, 50, false, 0, Qt::Vertical, 0, 0, false, "Wet", "Dry"},
        {1324, 1315, ui::IDC_STATIC, "Decay", 1, 99, 1, 55, false, 1},
        {1337, 1310, ui::IDC_STATIC, "Early Level", 1, 100, 1, 50, false, 4},
        {kGainEdit, kGainSlider, ui::IDC_STATIC, "Gain", kGainLow, kGainHigh, 10, 0, false, 5},
    };
    x.radios = {
        {ui::IDC_STATIC, "Room Size", {{1311, "&Small"}, {1312, "Medium"}, {1313, "Large"}, {1314, "Very Large"}}, 2},
        {ui::IDC_STATIC, "Reflections", {{1330, "&Bright"}, {1332, "Warm"}, {1334, "Dark"}}, 3},
    };
    x.run.dialogToFilterReadsControls = false;
    return x;
  }();
  return d;
}

CReverb::CReverb() : CDescriptorDialog(ReverbDescriptor()) {
  m_led = AddOverloadLamp(this, ExtrasLayout());
  RegisterControl(kOverloadLed, m_led);
}

void CReverb::FilterToDialog() {
  CDescriptorDialog::FilterToDialog();
  if (!m_pFilter) return;
  // A stored gain outside the slider's range is shown (and sent back) as 0.0 dB.
  const int gain = m_pFilter->m_nParam[5];
  // A stored 150 is shown as 0.0 dB, not as the nearest limit of 10.0 dB.
  if (gain < kGainLow || gain > kGainHigh) NumEdit(kGainEdit)->SetValue(0);
}

void CReverb::ShowClipping() {
  // A report that arrives once the window is gone is dropped before the lamp is touched.
  if (IsWindowAlive()) m_led->Flash(kClipFlashMs);
}

const FilterDialogDescriptor& EchoDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{906, "Echo", 53, FilterSkin::Effects};
    x.numerics = {
        {3605, 3600, ui::IDC_STATIC, "Delay 1", 1, 50000, 10000, 300, true, 0},
        {3604, 3601, ui::IDC_STATIC, "Level 1", 0, 100, 100, 65, false, 1},
        {1406, 1290, ui::IDC_STATIC, "Delay 2", 1, 50000, 10000, 300, true, 2},
        {1326, 1317, ui::IDC_STATIC, "Level 2", 0, 100, 100, 65, false, 3},
        {3603, 3602, ui::IDC_STATIC, "Feedback", 0, 100, 100, 0, false, 5},
        {kMixEdit, kMixSlider, ui::IDC_STATIC, "Output Mix", 0, 100, 1, 50, false, 4, Qt::Vertical, 0, 0, false, "Wet", "Dry"},
    };
    x.checks = {{3606, "Low Pass Echo", 7}, {1599, "High Pass Echo", 8}, {1579, "Invert Echo", 9}};
    return x;
  }();
  return d;
}

CEchoDlg::CEchoDlg() : CDescriptorDialog(EchoDescriptor()) {
  auto* row = new QHBoxLayout;
  row->addWidget(AddStatic(ui::IDC_STATIC, "Mode"));
  m_mode = AddComboBox(kModeCombo);
  for (const char* item : {"Discrete Stereo", "Discrete Stereo Reverse", "Summed Mono - Stereo Out", "Summed Mono - Mono Out"})
    m_mode->addItem(item);
  m_mode->setCurrentIndex(0);
  row->addWidget(m_mode);
  row->addStretch(1);
  ExtrasLayout()->addLayout(row);
  m_led = AddOverloadLamp(this, ExtrasLayout());
  RegisterControl(kOverloadLed, m_led);
  // The mode is live: a change during a preview reaches the filter at once.
  connect(m_mode, &QComboBox::activated, this, [this] { DialogToFilter(); });
}

void CEchoDlg::FilterToDialog() {
  CDescriptorDialog::FilterToDialog();
  // Four modes give the indexes 0 to 3, so a stored 7 shows the last one. Setting the index from
  // code doesn't emit activated, so this doesn't send the parameters straight back to the filter.
  if (m_pFilter) m_mode->setCurrentIndex(std::clamp(m_pFilter->m_nParam[6], 0, 3));
}

// The descriptor covers parameters 0 to 5 and 7 to 9. Parameter 6 is filled from the combo here,
// and the last one is sent as 0.
void CEchoDlg::DialogToFilter() {
  if (!m_pFilter || !UpdateData(true)) return;
  int p[11];
  ParamsFromControls(p);
  // A combo with nothing selected reports -1, which is sent as mode 0.
  p[6] = std::max(0, m_mode->currentIndex());
  SetFilterParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], 0);
}

void CEchoDlg::RunFilter() {
  // Set before the run starts, so that a flash during the run comes after it and is not
  // overwritten.
  m_led->m_nState = 1;
  m_led->update();
  CDescriptorDialog::RunFilter();
}

void CEchoDlg::ShowClipping() {
  if (IsWindowAlive()) m_led->Flash(kClipFlashMs);
}
