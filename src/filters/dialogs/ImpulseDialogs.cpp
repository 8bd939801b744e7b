/*
 * Builds four impulse-repair dialogs, each from a descriptor that lists its controls, ranges and
 * run options, with the base class doing the common work. The descriptor functions fill a static
 * on first use, and the constructors add count edits or sample controls that the descriptor does
 * not hold. During a run the filter's repair or event counts reach a meter, either on a run timer
 * or through an update method called from outside. Dialogs that show totals keep the last one in a
 * member, which has to be zeroed together with the displays before a new run. The last dialog can
 * also record a pulse sample, which its matched mode needs before it will run.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

#include "filters/dialogs/DialogAudioFormat.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/dialogs/RestorationDialogSupport.h"
#include "filters/dialogs/RestorationDialogs.h"
#include "filters/framework/DriverHosts.h"
#include "filters/framework/FilterDialogLink.h"
#include "filters/restoration/BigClickFilter.h"
#include "filters/restoration/CrackleFilter.h"
#include "filters/restoration/MatchedClickFilter.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"

namespace {
// Expert Impulse.
constexpr unsigned kClickMeter = 1793, kClicksSinceEdit = 3535, kTotalFixedEdit = 1661;
// Big Click and Cell Phone Noise share the template's ids.
constexpr unsigned kDeThump = 3757, kImpulseMeter = 3665, kCountEdit = 3756;
constexpr unsigned kMatchedFilter = 3807, kSaveSample = 3806, kSampleText = 3810;
constexpr unsigned kSizeEdit = 3626, kSizeSlider = 3758;
// Fewer sampled values than this count as no sample.
constexpr int kMinSampleValues = 5;

// A row of labelled read-only count edits below the controls.
void AddCountRow(CDescriptorDialog* dialog, QBoxLayout* extras,
                 std::initializer_list<std::pair<unsigned, const char*>> counts) {
  // The row holds label and edit pairs in the order given, and the stretch after them keeps them
  // packed to the left.
  auto* row = new QHBoxLayout;
  for (const auto& [id, label] : counts) {
    row->addWidget(dialog->AddStatic(ui::IDC_STATIC, label));
    row->addWidget(AddCountEdit(dialog, id));
  }
  row->addStretch(1);
  extras->addLayout(row);
}

// Big Click and Cell Phone Noise: the meter shows `factor` times the repairs since the last
// update, the edit the repairs so far; answers the count to keep.
int ShowFixedCount(CDescriptorDialog* dialog, const CBigClickFilter* filter, int kept, int factor) {
  // The filter's count only has to grow during a run. The caller passes in the previous answer, so
  // the meter shows a rate while the edit shows the total.
  const int count = filter->m_nClicksFixed;
  dialog->SendDlgItemMessage(kImpulseMeter, PBM_SETPOS, factor * (count - kept));
  dialog->SetDlgItemInt(kCountEdit, count);
  return count;
}

// Clears the displays only. The caller must zero its own kept count as well, or the next
// difference is taken from an old total.
void ResetFixedCount(CDescriptorDialog* dialog) {
  dialog->SendDlgItemMessage(kImpulseMeter, PBM_SETPOS, 0);
  dialog->SetDlgItemText(kCountEdit, "0");
}
}  // namespace

// ---------------------------------------------------------------- Expert Impulse

const FilterDialogDescriptor& ClickParmsDescriptor() {
  // The lambda runs once, on the first call, so the label strings are loaded then and stay the
  // same for later dialogs.
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{253, "Expert Impulse Filter", 15};
    x.numerics = {
        {1052, 1124, 1131, platform::LoadString(IDS_CLICK_THRESHOLD_LABEL), 1, 18000, 1, 1000, false, 0},
        {1059, 1125, 1132, platform::LoadString(IDS_CLICK_SIZE_LABEL), 2, 60, 1, 10, false, 1},
        {1055, 1127, 1137, platform::LoadString(IDS_CLICK_TRACKING_LABEL), 0, 100, 1, 35, false, 4},
    };
    x.radios = {{ui::IDC_STATIC,
                 "Recording Type",
                 {{1574, "78's"}, {1562, "Vinyl LP"}, {1570, "HQ Mode"}, {1783, "Universal"}},
                 2,
                 0}};
    // The filter counts the other way: p5 = 1 repairs horns too, so Solo/Brass is stored inverted.
    x.checks = {{3641, "Solo/Brass", 5, true}, {1750, "Show Threshold", 6, false, true}};
    x.meters = {{kClickMeter, "Clicks/sec", 0, 200}};
    x.run.dialogToFilterSetsBypass = true;
    x.run.lockControlsDuringRun = true;
    return x;
  }();
  return d;
}

CClickParms::CClickParms() : CDescriptorDialog(ClickParmsDescriptor()) {
  // Both edits start disabled, because no run is reporting yet; EnableControls turns them on.
  AddCountRow(this, ExtrasLayout(), {{kClicksSinceEdit, "Clicks"}, {kTotalFixedEdit, "Total Fixed"}});
  EnableDlgItem(kClicksSinceEdit, false);
  EnableDlgItem(kTotalFixedEdit, false);
}

void CClickParms::RunFilter() {
  // A true answer means the request has been dealt with there, so the base class must not start a
  // run as well.
  if (RunStopsAtTheTransport(this)) return;
  CDescriptorDialog::RunFilter();
}

void CClickParms::ResetRunDisplays() {
  SendDlgItemMessage(kClickMeter, PBM_SETPOS, 0);
  SetDlgItemText(kClicksSinceEdit, "0");
  SetDlgItemText(kTotalFixedEdit, "0");
  // The member follows the Total Fixed edit, so both go back to zero together.
  m_nTotal = 0;
}

// The argument describes the ordinary controls, so 0 means a run is starting and the sense is
// reversed for these two edits.
int CClickParms::EnableControls(int enable) {
  // The count edits are live only while a run reports into them.
  EnableDlgItem(kClicksSinceEdit, enable == 0);
  EnableDlgItem(kTotalFixedEdit, enable == 0);
  return 0;
}

// A report can come when the window is already gone, so that is tested before any control is
// touched. The first number is a difference and drives the meter directly; the second replaces the
// total and is not added to it, so the caller must pass the running sum.
void CClickParms::UpdateClickCount(int clicksSinceLastReport, int total) {
  if (!IsWindowAlive()) return;
  SetDlgItemInt(kClicksSinceEdit, clicksSinceLastReport);
  SendDlgItemMessage(kClickMeter, PBM_SETPOS, clicksSinceLastReport);
  SetDlgItemInt(kTotalFixedEdit, total);
  m_nTotal = total;
}

// ---------------------------------------------------------------- Big Click

const FilterDialogDescriptor& BigClickDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{1012, "Big Click Filter", 59};
    NumericControl ratio{3625, 3755, ui::IDC_STATIC, "Ratio", 75, 250, 100, 140, false, 1};
    // The highlight limits use the same units as the range: of 75 to 250, the band 95 to 170 is
    // marked, and the starting value 140 lies inside it.
    ratio.highlightLow = 95;
    ratio.highlightHigh = 170;
    x.numerics = {ratio};
    x.checks = {{kDeThump, "De-Thump", 3}};
    x.meters = {{kImpulseMeter, "Clicks", 0, 25}};
    x.run.lockControlsDuringRun = true;
    x.run.timerId = 85;
    // OnRunTimer comes about four times a second, so the meter shows repairs per quarter second.
    x.run.timerMs = 250;
    return x;
  }();
  return d;
}

CBigClickDlg::CBigClickDlg() : CDescriptorDialog(BigClickDescriptor()) {
  AddCountRow(this, ExtrasLayout(), {{kCountEdit, "Clicks fixed"}});
}

void CBigClickDlg::ResetRunDisplays() {
  // Without this a new run would start from the old total: with 40 kept and a fresh count of 2,
  // the meter would be sent 8 * (2 - 40) = -304.
  m_nKept = 0;
  ResetFixedCount(this);
}

int CBigClickDlg::EnableControls(int enable) {
  EnableDlgItem(kDeThump, enable != 0);
  return 0;
}

void CBigClickDlg::OnRunTimer() {
  // The cast gives null when no filter is attached or it is of another type, and the tick then
  // does nothing. If the count goes from 10 to 13, the meter gets 8 * 3 = 24 on its scale of 25,
  // and 13 is kept for the next tick.
  if (auto* filter = dynamic_cast<CBigClickFilter*>(m_pFilter)) m_nKept = ShowFixedCount(this, filter, m_nKept, 8);
}

// ---------------------------------------------------------------- Narrow Crackle

const FilterDialogDescriptor& CrackleDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{953, "Narrow Crackle Filter", 54};
    NumericControl threshold{3622, 3623, ui::IDC_STATIC, "Threshold", 5, 100, 1, 10, false, 0};
    threshold.highlightLow = 35;
    threshold.highlightHigh = 85;
    NumericControl size{3625, 3627, ui::IDC_STATIC, "Size", 1, 15, 1, 3, false, 1};
    size.highlightLow = 2;
    size.highlightHigh = 10;
    x.numerics = {threshold, size};
    // The box feeds no filter parameter. The run options below name its id, so the run itself
    // looks at it.
    x.checks = {{3624, "Keep Residue", kNoParam}};
    x.meters = {{kImpulseMeter, "Events", 0, 20000}};
    x.run.bypassBeforeDialogToFilter = true;
    x.run.keepResidue = KeepResidueMode::Flag;
    x.run.keepResidueId = 3624;
    x.run.timerId = 96;
    x.run.timerMs = 200;
    return x;
  }();
  return d;
}

CCrackleDlg::CCrackleDlg() : CDescriptorDialog(CrackleDescriptor()) {}

void CCrackleDlg::OnRunTimer() {
  // The events of this tick, not a running total.
  auto* filter = dynamic_cast<CCrackleFilter*>(m_pFilter);
  if (!filter) return;
  const int events = filter->m_nEventCount;
  // Clearing the filter's own counter replaces the kept count used by the other dialogs: 300
  // events in one tick and 120 in the next show as 300, then 120, not 420.
  filter->m_nEventCount = 0;
  SendDlgItemMessage(kImpulseMeter, PBM_SETPOS, events);
}

// ---------------------------------------------------------------- Cell Phone Noise

const FilterDialogDescriptor& CellPhoneNoiseDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{3774, "Cell Phone Noise Filter", 68, FilterSkin::Restoration};
    x.numerics = {
        {3625, 3755, ui::IDC_STATIC, "Threshold", 25, 250, 100, 140, false, 1},
        {kSizeEdit, kSizeSlider, ui::IDC_STATIC, "Size", 50, 800, 100, 100, false, 4},
    };
    x.checks = {{kDeThump, "De-Thump", 3, false, true},
                {kMatchedFilter, "Use Matched filter for short pulses", 6}};
    x.meters = {{kImpulseMeter, "Fixed", 0, 25}};
    // An ordinary run repairs; only Save Sample sends p5 = 1.
    x.constants = {{5, 0}};
    // With the matched filter on, Save Sample is live and the size controls are off; the second
    // rule is the inverted one. EnableSampleControls applies the same states from code and must be
    // kept in step with these rules.
    x.enableRules = {{kMatchedFilter, {kSaveSample}}, {kMatchedFilter, {kSizeEdit, kSizeSlider}, false, true}};
    x.run.lockControlsDuringRun = true;
    return x;
  }();
  return d;
}

CCellPhoneNoiseDlg::CCellPhoneNoiseDlg() : CDescriptorDialog(CellPhoneNoiseDescriptor()) {
  auto* row = new QHBoxLayout;
  QPushButton* save = AddButton(kSaveSample, "Save Sample");
  OnCommandId(kSaveSample, [this] { SaveSample(); });
  row->addWidget(save);
  QLabel* text = AddStatic(kSampleText, platform::LoadString(IDS_CELLPHONE_SAMPLE_NONE));
  // The label keeps at least the width of its opening text when SaveSample puts another text in
  // it.
  text->setMinimumWidth(text->fontMetrics().horizontalAdvance(text->text()));
  row->addWidget(text);
  row->addStretch(1);
  ExtrasLayout()->addLayout(row);
  AddCountRow(this, ExtrasLayout(), {{kCountEdit, "Pulses fixed"}});
}

void CCellPhoneNoiseDlg::EnableSampleControls(bool matched) {
  EnableDlgItem(kSaveSample, matched);
  EnableDlgItem(kSizeEdit, !matched);
  EnableDlgItem(kSizeSlider, !matched);
}

void CCellPhoneNoiseDlg::FilterToDialog() {
  CDescriptorDialog::FilterToDialog();
  // This comes after the base class has loaded the box from the filter; read earlier, the box
  // would still show its former state.
  EnableSampleControls(IsDlgButtonChecked(kMatchedFilter));
}

void CCellPhoneNoiseDlg::RunFilter() {
  // The sample is checked only when nothing is running, so a press during a run still reaches the
  // base class. With 4 captured values the run is refused with a message; with 5 it goes ahead.
  if (!g_Busy && IsDlgButtonChecked(kMatchedFilter)) {
    auto* filter = dynamic_cast<CMatchedClickFilter*>(m_pFilter);
    if (filter && filter->CaptureFill() < kMinSampleValues) {
      platform::AfxMessageBox(IDS_CELLPHONE_NO_SAMPLE);
      return;
    }
  }
  CDescriptorDialog::RunFilter();
}

void CCellPhoneNoiseDlg::ResetRunDisplays() {
  m_nKept = 0;
  ResetFixedCount(this);
}

int CCellPhoneNoiseDlg::EnableControls(int enable) {
  EnableDlgItem(kDeThump, enable != 0);
  return 0;
}

void CCellPhoneNoiseDlg::UpdateFixedCount() {
  auto* filter = dynamic_cast<CMatchedClickFilter*>(m_pFilter);
  // The matched filter derives from the big click filter, so the same helper serves both. Six new
  // pulses send 4 * 6 = 24 to the meter's scale of 25.
  if (filter && IsWindowAlive()) m_nKept = ShowFixedCount(this, filter, m_nKept, 4);
}

// Runs the filter once in capture mode over the active view, then reports the length of the
// captured sample. It goes round RunFilter, whose test for an existing sample would block the very
// run that makes one.
void CCellPhoneNoiseDlg::SaveSample() {
  if (g_Busy) {
    // Asked inside a run: the driver stops the run under way.
    RunFilterThroughFrame(m_nFilterType, this, m_bPreview, -1);
    return;
  }
  // These tests come before any display is reset, so a rejected entry, a missing filter or no
  // active view leaves the dialog as it was.
  if (!UpdateData(true) || !m_pFilter) return;
  IDriverView* view = DriverShell().GetActiveWaveView();
  if (!view) return;
  ResetRunDisplays();
  EnableControls(0);
  int p[11];
  ParamsFromControls(p);
  // This must follow ParamsFromControls, which fills the whole array and would otherwise set this
  // entry back to its constant 0.
  p[5] = 1;
  SetFilterParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
  RunFilterThroughFrame(m_nFilterType, this, m_bPreview, -1);
  // The dialog may have been closed while the run was going on, and its controls must not be
  // touched then.
  if (!IsWindowAlive()) return;
  EnableControls(1);
  auto* filter = dynamic_cast<CMatchedClickFilter*>(m_pFilter);
  const int fill = filter ? filter->CaptureFill() : 0;
  // A sample too short for RunFilter is reported as zero length, so the text agrees with the
  // refusal the user would get.
  const int length = fill < kMinSampleValues ? 0 : fill;
  const DialogAudioFormat format = FilterDialogAudioFormat();
  // The fill counts values of all channels together, hence the division by the channel count: 4410
  // values in stereo at 44100 Hz give 1000 * 4410 / (2 * 44100) = 50 ms.
  const double ms = 1000.0 * length / (static_cast<double>(format.channels) * format.sampleRate);
  std::string text = platform::LoadString(IDS_CELLPHONE_SAMPLE_SAVED);
  char number[32];
  std::snprintf(number, sizeof number, "%6.1f", ms);
  // The number is put in place of the five characters of the marker instead of using the loaded
  // text as a format string. A text without the marker is shown unchanged.
  if (const size_t at = text.find("%6.1f"); at != std::string::npos) text.replace(at, 5, number);
  SetDlgItemText(kSampleText, text);
  UpdateData(false);
}
