/*
 * Builds the phono preamp dialog from a descriptor table and rearranges the generated rows to keep
 * the window low. The base class moves values between controls and filter; the overrides here add
 * the rules for which controls are enabled, applied after the base has done its part. A level bar
 * and an overload lamp are fed through UpdateLevelDisplay.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "filters/dialogs/CurveViews.h"
#include "filters/dialogs/EqualizerDialogs.h"
#include "filters/effects/RiaaFilter.h"
#include "ui/SliderCtrl.h"
#include "ui/SmallControls.h"

namespace {

// Built on the first call and kept for the life of the program, so dialogs can hold on to the
// reference.
const FilterDialogDescriptor& PhonoPreampDescriptor() {
  static const FilterDialogDescriptor d = [] {
    FilterDialogDescriptor x{961, "Virtual Phono Preamp", CPhonoPreampDlg::kFilterType};
    // Ranges are whole numbers with a divisor: -150 to 150 over 10 is -15.0 to 15.0. The closing
    // numbers of the sliders, radio groups and check boxes run from 0 to 10 without repeats, so a
    // new row needs one of its own.
    x.numerics = {
        {3644, 1092, ui::IDC_STATIC, "Bass", -150, 150, 10, 0, false, 4},
        {3645, 1096, ui::IDC_STATIC, "Mids", -150, 150, 10, 0, false, 5},
        {3646, 1094, ui::IDC_STATIC, "Treble", -150, 150, 10, 0, false, 6},
        {3648, 1478, ui::IDC_STATIC, "Volume", -200, 200, 10, 0, false, 2},
        // Left end +1.00, right end -1.00.
        {3647, 1613, ui::IDC_STATIC, "Balance (Left - Right)", -100, 100, 100, 0, false, 3, Qt::Horizontal},
    };
    x.radios = {
        {ui::IDC_STATIC,
         "Preamp Hardware",
         {{3654, "Standard RIAA Preamp"}, {3655, "Flat Preamp"}, {3657, "Line Input/Tapes"}},
         0},
        {ui::IDC_STATIC,
         "Record Type",
         {{3643, "RIAA Vinyl LP/45"},
          {3651, "Early Columbia LPs"},
          {3652, "American 78s"},
          {3650, "European 78s"},
          {3656, "Acoustical"}},
         1},
    };
    x.checks = {
        {1577, "Rumble Filter (30Hz)", 7},
        {3649, "Mono (L+R)", 8},
        {3653, "Enable Tone Controls", 9},
        {4062, "Verticals (L-R)", 10},
    };
    // The tone edits follow their box; their sliders stay live.
    x.enableRules = {{3653, {3644, 3645, 3646}}};
    x.run.bypassBeforeDialogToFilter = true;
    x.run.dialogToFilterReadsControls = false;
    return x;
  }();
  return d;
}

}  // namespace

CPhonoPreampDlg::CPhonoPreampDlg() : CDescriptorDialog(PhonoPreampDescriptor()) {
  // The radio groups beside the sliders and the check boxes in one row, so the dialog stays low.
  auto* top = static_cast<QBoxLayout*>(layout());
  auto* controls = new QHBoxLayout;
  // A row is found through a control it contains: 1092 is the Bass slider and so brings the slider
  // rows along. The insert positions 1 and 3 below count the rows left after these moves, so the
  // order matters.
  MoveLayoutHolding(top, Slider(1092), controls);
  MoveLayoutHolding(top, GetDlgItem(3654)->parentWidget(), controls);
  top->insertLayout(1, controls);
  auto* checks = new QHBoxLayout;
  MoveLayoutHolding(top, GetDlgItem(1577), checks);
  // The count is tested first because itemAt(0) is null for an empty layout.
  if (auto* boxes = checks->count() ? dynamic_cast<QBoxLayout*>(checks->itemAt(0)->layout()) : nullptr)
    boxes->setDirection(QBoxLayout::LeftToRight);
  top->insertLayout(3, checks);
  auto* row = new QHBoxLayout;
  m_pBar = new CLevelBar(QColor(159, 189, 70), 3, true, this);
  RegisterControl(kBarId, m_pBar);
  row->addWidget(m_pBar, 1);
  m_pLed = new ui::CLed(this);
  RegisterControl(kLedId, m_pLed);
  row->addWidget(m_pLed);
  row->addWidget(new QLabel("Overload", this));
  ExtrasLayout()->addLayout(row);
  if (auto* run = GetDlgItemAs<QPushButton>(platform::IDOK)) run->setText("&Run Filter");
  CheckValue(kToneId) = 1;
}

// Line input has no record type, so that group is disabled for it; the verticals box is available
// only while Mono is checked.
void CPhonoPreampDlg::UpdateEnables() {
  // Disabled controls keep their values, and the values still go to the filter.
  const bool lineInput = IsDlgButtonChecked(3657);
  for (unsigned id : kRecordTypeIds) EnableDlgItem(id, !lineInput);
  EnableDlgItem(kVerticalsId, IsDlgButtonChecked(kMonoId));
}

void CPhonoPreampDlg::DialogToFilter() {
  CDescriptorDialog::DialogToFilter();
  UpdateEnables();
}

void CPhonoPreampDlg::FilterToDialog() {
  if (!m_pFilter) return;
  // The base sets the buttons first, because UpdateEnables reads their checked state.
  CDescriptorDialog::FilterToDialog();
  UpdateEnables();
}

void CPhonoPreampDlg::UpdateLevelDisplay(double level) {
  const QRect inner = m_pBar->Inner();
  // The right edge is left plus width, since QRect::right() lies one pixel short of it.
  m_pBar->SetSpan(PhonoBarSpan(inner.left(), inner.left() + inner.width(), level));
  auto* riaa = dynamic_cast<CRiaaFilter*>(m_pFilter);
  // The filter raises the flag and the dialog clears it, so each new overload flashes again.
  // Without a CRiaaFilter the cast gives null and only the bar is updated.
  if (riaa && riaa->m_bClipSeen) {
    riaa->m_bClipSeen = 0;
    m_pLed->Flash(200);
  }
}
