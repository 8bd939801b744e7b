/*
 * Builds and runs a filter dialog from a descriptor table. Build creates the controls in the
 * table's order and stores them in vectors that share the table's index, so later methods can pair
 * row i with its widget and value. FilterToDialog copies the filter's parameters into the
 * controls; ParamsFromControls gathers them again into eleven numbers, which DialogToFilter sends.
 * RunFilter puts flags, timer and control locking around the run itself. The sliders have no range
 * until BindSliders has run, which OnInitDialog sees to before it loads the filter's values.
 */
#include "filters/dialogs/DescriptorDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "filters/dialogs/FilterDialogServices.h"
#include "filters/framework/DriverHosts.h"
#include "filters/framework/VxFilter.h"
#include "platform/Globals.h"
#include "ui/DialogPosition.h"
#include "ui/NumEdit.h"
#include "ui/SliderCtrl.h"
#include "ui/TextFit.h"

namespace {

// The label's caption broken at the space that leaves its longer line shortest; a caption of one
// word stays as it is.
QString OnTwoLines(const QLabel* label) {
  const QString text = label->text();
  const QFontMetrics metrics = label->fontMetrics();
  QString best = text;
  int bestWidth = metrics.horizontalAdvance(text);
  // Both a space at index 0 and the -1 for no further space end the loop. With letters of equal
  // width, "A BB CCC" gives longer lines of 6 and 4, so the break falls before CCC; on a tie the
  // earlier break stays.
  for (qsizetype at = text.indexOf(' '); at > 0; at = text.indexOf(' ', at + 1)) {
    const int width = std::max(metrics.horizontalAdvance(text.left(at)), metrics.horizontalAdvance(text.mid(at + 1)));
    if (width < bestWidth) {
      bestWidth = width;
      best = text.left(at) + '\n' + text.mid(at + 1);
    }
  }
  return best;
}

}  // namespace

CUpDownButtons::CUpDownButtons(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_up = new QToolButton(this);
  m_down = new QToolButton(this);
  m_up->setArrowType(Qt::UpArrow);
  m_down->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {m_up, m_down}) {
    // A button held down keeps sending clicks, so the value goes on stepping. Without a focus
    // policy of its own it leaves the keyboard focus where it was, for instance in the edit beside
    // it.
    b->setAutoRepeat(true);
    b->setFixedSize(16, 11);
    b->setFocusPolicy(Qt::NoFocus);
    column->addWidget(b);
  }
}

// Only the descriptor's address is kept, so the descriptor must outlive the dialog.
CDescriptorDialog::CDescriptorDialog(const FilterDialogDescriptor& descriptor, QWidget* parent)
    : CFilterDialog(descriptor.templateId, parent), m_desc(&descriptor) {
  m_nFilterType = descriptor.filterType;
  if (descriptor.skin != FilterSkin::Default) UseSkin(descriptor.skin);
  setWindowTitle(QString::fromStdString(descriptor.caption));
  Build();
}

// Runs once, from the constructor. Every numeric row adds one entry to m_edits, m_sliders,
// m_numLabels and m_columns, whatever its orientation; skipping one would shift the rows after it
// onto the wrong widgets.
void CDescriptorDialog::Build() {
  const FilterDialogDescriptor& d = *m_desc;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddPresetBox());

  // The numeric values: vertical sliders side by side, each labelled above with its edit below;
  // horizontal ones in rows beneath them. Meters stand beside the vertical sliders.
  auto* columns = new QHBoxLayout;
  // A blank of the font between the slider columns, so that their titles never run together.
  columns->setSpacing(fontMetrics().horizontalAdvance(QStringLiteral("  ")) + fontMetrics().averageCharWidth());
  auto* rows = new QGridLayout;
  int row = 0;
  for (const NumericControl& n : d.numerics) {
    QLabel* label = AddStatic(n.labelId, n.label);
    ui::CSliderCtrl* slider = AddSlider(n.sliderId, n.orientation);
    ui::CNumEdit* edit = AddNumEdit(n.editId);
    m_edits.push_back(edit);
    m_sliders.push_back(slider);
    m_numLabels.push_back(label);
    if (n.orientation == Qt::Vertical) {
      auto* column = new QVBoxLayout;
      m_columns.push_back(column);
      column->addWidget(label, 0, Qt::AlignHCenter);
      if (!n.topText.empty())
        column->addWidget(new QLabel(QString::fromStdString(n.topText), this), 0, Qt::AlignHCenter);
      slider->setMinimumHeight(150);
      column->addWidget(slider, 1, Qt::AlignHCenter);
      if (!n.bottomText.empty())
        column->addWidget(new QLabel(QString::fromStdString(n.bottomText), this), 0, Qt::AlignHCenter);
      column->addWidget(edit, 0, Qt::AlignHCenter);
      columns->addLayout(column);
    } else {
      // The null entry keeps m_columns in step with the table, and makes SliderColumn return null
      // for a horizontal slider.
      m_columns.push_back(nullptr);
      slider->setMinimumWidth(220);
      rows->addWidget(label, row, 0);
      rows->addWidget(slider, row, 1);
      rows->addWidget(edit, row, 2);
      ++row;
      // The end captions under the slider's two ends: the maximum (top text) at the left.
      if (!n.topText.empty() || !n.bottomText.empty()) {
        auto* ends = new QHBoxLayout;
        ends->setContentsMargins(0, 0, 0, 0);
        ends->addWidget(new QLabel(QString::fromStdString(n.topText), this));
        ends->addStretch(1);
        ends->addWidget(new QLabel(QString::fromStdString(n.bottomText), this));
        rows->addLayout(ends, row, 1);
        // A slider with end captions takes up two grid rows, so the next slider starts below the
        // captions.
        ++row;
      }
    }
  }
  for (const MeterControl& m : d.meters) {
    QProgressBar* bar = AddProgress(m.id);
    bar->setOrientation(m.orientation);
    bar->setTextVisible(false);
    auto* column = new QVBoxLayout;
    column->addWidget(AddStatic(ui::IDC_STATIC, m.label), 0, Qt::AlignHCenter);
    if (m.orientation == Qt::Vertical) bar->setMinimumHeight(150);
    column->addWidget(bar, 1, Qt::AlignHCenter);
    columns->addLayout(column);
  }
  // At a large font a row of many slider columns can outgrow the screen: then each caption of
  // several words takes two lines.
  m_bCaptionsOnTwoLines = !columns->isEmpty() && ui::RowTooWideForScreen(columns, this);
  // Layouts not taken by the dialog's layout have no owner.
  if (!columns->isEmpty()) {
    // The stretch takes up the spare width, so the columns stay together instead of spreading
    // across the dialog.
    columns->addStretch(1);
    layout->addLayout(columns);
  } else {
    delete columns;
  }
  if (row > 0)
    layout->addLayout(rows);
  else
    delete rows;

  // Radio groups side by side in group boxes, then the integer edits and the check boxes.
  m_radioValues.assign(d.radios.size(), 0);
  if (!d.radios.empty()) {
    auto* groups = new QHBoxLayout;
    for (const RadioGroupControl& r : d.radios) {
      QGroupBox* box = AddGroupBox(r.groupBoxId, r.title);
      m_radioBoxes.push_back(box);
      auto* buttons = new QVBoxLayout(box);
      bool first = true;
      for (const auto& [id, text] : r.buttons) {
        // The flag is true for the group's first button only, the same button whose id
        // DoDataExchange uses to stand for the whole group.
        buttons->addWidget(AddRadioButton(id, text, first));
        OnCommandId(id, [this] { OnRadio(); });
        first = false;
      }
      groups->addWidget(box);
    }
    layout->addLayout(groups);
  }
  m_intValues.clear();
  for (size_t i = 0; i < d.intEdits.size(); ++i) {
    const IntEditControl& e = d.intEdits[i];
    m_intValues.push_back(e.initial);
    auto* line = new QHBoxLayout;
    line->addWidget(AddStatic(ui::IDC_STATIC, e.label));
    QLineEdit* edit = AddEdit(e.editId);
    // Sample text for the width: a range of -5 to 100 gives "-100", which is at least as long as
    // either limit.
    const QString widest = QString(e.minimum < 0 ? "-" : "") + QString::number(std::max(std::abs(e.minimum), std::abs(e.maximum)));
    edit->setFixedWidth(ui::EditWidthFor(edit, widest));
    // Lets eventFilter turn the arrow keys and the wheel into steps of this edit.
    edit->installEventFilter(this);
    line->addWidget(edit);
    auto* upDown = new CUpDownButtons(this);
    RegisterControl(e.upDownId, upDown);
    // The row index is captured by value and looked up in m_desc at the click, so after a change
    // of variant the step follows the new row's limits.
    connect(upDown->Up(), &QToolButton::clicked, this, [this, i] { StepIntEdit(i, +1); });
    connect(upDown->Down(), &QToolButton::clicked, this, [this, i] { StepIntEdit(i, -1); });
    line->addWidget(upDown);
    line->addStretch(1);
    layout->addLayout(line);
  }
  m_checkValues.assign(d.checks.size(), 0);
  if (!d.checks.empty()) {
    auto* checks = new QVBoxLayout;
    for (const CheckControl& c : d.checks) {
      checks->addWidget(AddCheckBox(c.id, c.text));
      OnCommandId(c.id, [this, id = c.id] { OnCheck(id); });
    }
    layout->addLayout(checks);
  }
  // An empty layout above the run buttons, where derived dialogs put controls of their own once
  // this constructor is done.
  m_extras = new QVBoxLayout;
  layout->addLayout(m_extras);
  layout->addLayout(AddRunButtons(d.run.hasBypass));
  if (d.run.hasBypass) OnCommandId(IDC_BYPASS_ID, [this] { OnBypassClicked(); });
  // Has to come last: it sets texts and visibility on the labels, boxes and buttons made above,
  // and applies the two-line captions decided there.
  ApplyDescriptor(d);
}

// Returns null for an id that the current descriptor does not list among its numeric controls.
ui::CNumEdit* CDescriptorDialog::NumEdit(unsigned editId) const {
  for (size_t i = 0; i < m_desc->numerics.size(); ++i)
    if (m_desc->numerics[i].editId == editId) return m_edits[i];
  return nullptr;
}

QBoxLayout* CDescriptorDialog::SliderColumn(unsigned sliderId) const {
  for (size_t i = 0; i < m_desc->numerics.size(); ++i)
    if (m_desc->numerics[i].sliderId == sliderId) return m_columns[i];
  return nullptr;
}

ui::CSliderCtrl* CDescriptorDialog::Slider(unsigned sliderId) const {
  for (size_t i = 0; i < m_desc->numerics.size(); ++i)
    if (m_desc->numerics[i].sliderId == sliderId) return m_sliders[i];
  return nullptr;
}

// Also used to switch a built dialog to a variant, whose descriptor must live as long as it is in
// use. The size checks keep a longer table from reaching past the widgets that exist. Slider
// ranges are left alone here; they change only when BindSliders runs again with the new table.
void CDescriptorDialog::ApplyDescriptor(const FilterDialogDescriptor& d) {
  // A variant has the same controls in the same order; only texts, visibility and ranges differ.
  m_desc = &d;
  m_nFilterType = d.filterType;
  setWindowTitle(QString::fromStdString(d.caption));
  for (size_t i = 0; i < d.numerics.size() && i < m_edits.size(); ++i) {
    const NumericControl& n = d.numerics[i];
    // The caption goes in on one line first, because OnTwoLines reads it back from the label. This
    // also replaces the break left by an earlier variant.
    m_numLabels[i]->setText(QString::fromStdString(n.label));
    if (m_bCaptionsOnTwoLines && n.orientation == Qt::Vertical) {
      // Every caption of the row takes two lines' height, so the sliders under them stay level.
      m_numLabels[i]->setText(OnTwoLines(m_numLabels[i]));
      m_numLabels[i]->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
      m_numLabels[i]->setMinimumHeight(2 * m_numLabels[i]->fontMetrics().lineSpacing());
    }
    m_numLabels[i]->setVisible(!n.hidden);
    m_edits[i]->setVisible(!n.hidden);
    m_sliders[i]->setVisible(!n.hidden);
  }
  for (const CheckControl& c : d.checks) ShowDlgItem(c.id, !c.hidden);
  for (size_t i = 0; i < d.radios.size() && i < m_radioBoxes.size(); ++i) {
    const RadioGroupControl& r = d.radios[i];
    m_radioBoxes[i]->setTitle(QString::fromStdString(r.title));
    m_radioBoxes[i]->setVisible(!r.hidden);
    for (const auto& [id, text] : r.buttons) ShowDlgItem(id, !r.hidden);
  }
}

void CDescriptorDialog::BindSliders() {
  for (size_t i = 0; i < m_desc->numerics.size(); ++i) {
    const NumericControl& n = m_desc->numerics[i];
    m_edits[i]->BindSlider(m_sliders[i], n.logarithmic, n.maximum, n.minimum, n.initial, n.scale);
    // Equal limits mean that the row has no highlighted range.
    if (n.highlightLow != n.highlightHigh) m_edits[i]->ShowSliderRange(n.highlightLow, n.highlightHigh);
  }
}

// The order matters: meters and sliders get their ranges before FilterToDialog sets any values in
// them.
bool CDescriptorDialog::OnInitDialog() {
  CFilterDialog::OnInitDialog();
  FillPresetCombo();
  for (const MeterControl& m : m_desc->meters)
    if (auto* bar = GetDlgItemAs<QProgressBar>(m.id)) bar->setRange(m.minimum, m.maximum);
  BindSliders();
  // These starting choices stay when there is no filter, or when a group is tied to no parameter;
  // otherwise FilterToDialog replaces them.
  for (size_t i = 0; i < m_desc->radios.size(); ++i) m_radioValues[i] = m_desc->radios[i].initial;
  UpdateData(false);
  FilterToDialog();
  return true;
}

// Moves checks, radios, integer edits and bypass between the controls and the members, in the
// direction pDX gives. The numeric sliders take no part: their edits are read and set directly.
void CDescriptorDialog::DoDataExchange(ui::CDataExchange* pDX) {
  const FilterDialogDescriptor& d = *m_desc;
  for (size_t i = 0; i < d.checks.size(); ++i) ui::DDX_Check(pDX, d.checks[i].id, m_checkValues[i]);
  for (size_t i = 0; i < d.radios.size(); ++i) ui::DDX_Radio(pDX, d.radios[i].buttons.front().first, m_radioValues[i]);
  for (size_t i = 0; i < d.intEdits.size(); ++i) {
    ui::DDX_Text(pDX, d.intEdits[i].editId, m_intValues[i]);
    // The range check comes right after its own exchange, so it tests the value just read.
    ui::DDV_MinMaxInt(pDX, m_intValues[i], d.intEdits[i].minimum, d.intEdits[i].maximum);
  }
  if (d.run.hasBypass) ui::DDX_Check(pDX, IDC_BYPASS_ID, m_bypass);
}

// A negative param marks a control that is tied to no filter parameter and keeps its present
// value.
void CDescriptorDialog::FilterToDialog() {
  if (!m_pFilter) return;
  const FilterDialogDescriptor& d = *m_desc;
  const int* p = m_pFilter->m_nParam;
  for (size_t i = 0; i < d.numerics.size(); ++i)
    if (d.numerics[i].param >= 0) m_edits[i]->SetValue(p[d.numerics[i].param]);
  for (size_t i = 0; i < d.checks.size(); ++i)
    if (d.checks[i].param >= 0) {
      // Any nonzero parameter counts as on. An inverted box turns this round: parameter 0 shows it
      // checked, and ParamsFromControls turns it back to 0.
      const int on = p[d.checks[i].param] != 0;
      m_checkValues[i] = d.checks[i].invert ? !on : on;
    }
  for (size_t i = 0; i < d.radios.size(); ++i)
    if (d.radios[i].param >= 0) m_radioValues[i] = p[d.radios[i].param];
  for (size_t i = 0; i < d.intEdits.size(); ++i)
    if (d.intEdits[i].param >= 0) m_intValues[i] = p[d.intEdits[i].param];
  m_bypass = m_pFilter->m_bBypass != 0;
  // The members must reach the controls before the enable rules run, since the rules ask the check
  // boxes themselves.
  UpdateData(false);
  ApplyEnableRules(false);
}

// Fills exactly eleven entries, with 0 where nothing is assigned. Numeric values come live from
// their edits, but checks, radios and integers come from the members, so a caller that wants the
// current state calls UpdateData(true) first.
void CDescriptorDialog::ParamsFromControls(int params[11]) const {
  const FilterDialogDescriptor& d = *m_desc;
  std::fill(params, params + 11, 0);
  // Constants go in first, so a control tied to the same parameter overrides its constant.
  for (const ConstantParam& c : d.constants) params[c.param] = c.value;
  for (size_t i = 0; i < d.numerics.size(); ++i)
    if (d.numerics[i].param >= 0) params[d.numerics[i].param] = m_edits[i]->GetValue();
  for (size_t i = 0; i < d.checks.size(); ++i)
    if (d.checks[i].param >= 0) params[d.checks[i].param] = d.checks[i].invert ? !m_checkValues[i] : m_checkValues[i];
  // A group with no button checked (a preset value no button stands for) sends its initial
  // choice, never -1.
  for (size_t i = 0; i < d.radios.size(); ++i)
    if (d.radios[i].param >= 0)
      params[d.radios[i].param] = m_radioValues[i] >= 0 ? m_radioValues[i] : d.radios[i].initial;
  for (size_t i = 0; i < d.intEdits.size(); ++i)
    if (d.intEdits[i].param >= 0) params[d.intEdits[i].param] = m_intValues[i];
}

void CDescriptorDialog::DialogToFilter() {
  if (!m_pFilter) return;
  // If the controls are to be read and one fails its check, the filter keeps its old parameters.
  // Dialogs without this setting send the members as the last exchange left them.
  if (m_desc->run.dialogToFilterReadsControls && !UpdateData(true)) return;
  int p[11];
  ParamsFromControls(p);
  SetFilterParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
  if (m_desc->run.dialogToFilterSetsBypass) m_pFilter->SetBypass(m_bypass);
}

void CDescriptorDialog::RunFilter() {
  const RunVariant& run = m_desc->run;
  // Handlers run nested inside a run; a second Run or Preview goes to the driver, which stops the
  // run in progress (or the playing preview) instead of starting another.
  if (run.needsActiveView && !DriverShell().GetActiveWaveView()) return;
  if (g_Busy) {
    // Asked from inside the run: the driver stops it. The run's timer and locked controls belong
    // to the outer sequence, which is still under way.
    RunFilterThroughFrame(m_nFilterType, this, m_bPreview, -1);
    return;
  }
  // Input that fails its check ends the run here, before any flag, timer or lock has been set.
  if (!UpdateData(true)) return;
  auto setFlags = [&] {
    if (!m_pFilter) return;
    if (run.keepResidue == KeepResidueMode::Flag) {
      for (size_t i = 0; i < m_desc->checks.size(); ++i)
        if (m_desc->checks[i].id == run.keepResidueId) m_pFilter->SetKeepResidue(m_checkValues[i]);
    }
    if (run.hasBypass) m_pFilter->SetBypass(m_bypass);
  };
  // The flags are set once, either before or after the parameters, as the descriptor asks.
  if (run.bypassBeforeDialogToFilter) setFlags();
  DialogToFilter();
  if (!run.bypassBeforeDialogToFilter) setFlags();
  ResetRunDisplays();
  if (run.timerId) {
    // The timer object is made on the first run and used again later. Its callback checks for the
    // window first and stops the timer if the window has gone during the run.
    if (!m_runTimer) m_runTimer = std::make_unique<ui::CUiTimer>(false, [this] {
        if (IsWindowAlive())
          OnRunTimer();
        else
          m_runTimer->Stop();
      });
    m_runTimer->Start(static_cast<int>(run.timerMs));
  }
  if (run.lockControlsDuringRun) EnableControls(0);
  RunFilterThroughFrame(m_nFilterType, this, m_bPreview, -1);
  // Handlers that ran inside the call may have closed the window. Then no controls are left to
  // unlock, and the timer is stopped by its own callback.
  if (!IsWindowAlive()) return;
  if (run.lockControlsDuringRun) EnableControls(1);
  if (m_runTimer) m_runTimer->Stop();
}

void CDescriptorDialog::Preview() { PreviewSequence(); }

bool CDescriptorDialog::HasTimer(unsigned id) const {
  // A timerId of 0 means that the dialog has no run timer, so id 0 must not match it.
  if (id != 0 && id == m_desc->run.timerId && m_runTimer && m_runTimer->IsActive()) return true;
  return CFilterDialog::HasTimer(id);
}

void CDescriptorDialog::OnTimer(unsigned id) {
  if (id != 0 && id == m_desc->run.timerId) {
    OnRunTimer();
    return;
  }
  CFilterDialog::OnTimer(id);
}

// Works in two ways. After a click only the rules of the clicked box apply; when values are loaded
// all rules apply except those marked onClickOnly, so such controls keep their state until the
// user clicks.
void CDescriptorDialog::ApplyEnableRules(bool afterClick, unsigned clickedBox) {
  for (const EnableRule& rule : m_desc->enableRules) {
    if (rule.onClickOnly && (!afterClick || rule.boxId != clickedBox)) continue;
    if (afterClick && rule.boxId != clickedBox) continue;
    // A checked box enables its controls in a plain rule and disables them in a whenUnchecked
    // rule; an unchecked box does the reverse.
    const bool on = IsDlgButtonChecked(rule.boxId) != rule.whenUnchecked;
    for (unsigned id : rule.controlIds) EnableDlgItem(id, on);
  }
}

// Returns a reference into m_checkValues, so a caller can change the member; the box on screen
// follows at the next UpdateData(false).
int& CDescriptorDialog::CheckValue(unsigned boxId) {
  for (size_t i = 0; i < m_desc->checks.size(); ++i)
    if (m_desc->checks[i].id == boxId) return m_checkValues[i];
  static int none = 0;
  // An unknown id gets a shared spare value, set to 0 on each miss so that nothing written to it
  // earlier is read back.
  return none = 0;
}

int& CDescriptorDialog::IntValue(unsigned editId) {
  for (size_t i = 0; i < m_desc->intEdits.size(); ++i)
    if (m_desc->intEdits[i].editId == editId) return m_intValues[i];
  static int none = 0;
  return none = 0;
}

// The keep-residue box goes straight to the filter as a flag and returns early, without sending
// the parameters again. Other boxes send the full set.
void CDescriptorDialog::OnCheck(unsigned id) {
  if (!UpdateData(true)) return;
  ApplyEnableRules(true, id);
  const RunVariant& run = m_desc->run;
  if (run.keepResidue == KeepResidueMode::Flag && id == run.keepResidueId) {
    for (size_t i = 0; i < m_desc->checks.size(); ++i)
      if (m_desc->checks[i].id == id && m_pFilter) m_pFilter->SetKeepResidue(m_checkValues[i]);
    return;
  }
  DialogToFilter();
}

void CDescriptorDialog::OnRadio() {
  // Every radio button is live: a choice made during a preview is heard at once.
  if (!UpdateData(true)) return;
  DialogToFilter();
}

// The filter gets the bypass state at once. The parameters follow only in dialogs whose
// DialogToFilter handles bypass as well.
void CDescriptorDialog::OnBypassClicked() {
  if (!UpdateData(true)) return;
  if (m_pFilter) m_pFilter->SetBypass(m_bypass);
  if (m_desc->run.dialogToFilterSetsBypass) DialogToFilter();
}

// Handled keys and wheel turns return true, so the edit does not act on them a second time; other
// events go on to the base class.
bool CDescriptorDialog::eventFilter(QObject* watched, QEvent* event) {
  for (size_t i = 0; i < m_desc->intEdits.size(); ++i) {
    if (watched != GetDlgItem(m_desc->intEdits[i].editId)) continue;
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Up || key == Qt::Key_Down) {
        StepIntEdit(i, key == Qt::Key_Up ? +1 : -1);
        return true;
      }
    } else if (event->type() == QEvent::Wheel) {
      const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
      // Only the direction counts: a delta of 120 and one of 360 both step by one. A purely
      // sideways turn steps nothing but is still consumed.
      if (dy != 0) StepIntEdit(i, dy > 0 ? +1 : -1);
      return true;
    }
  }
  return CFilterDialog::eventFilter(watched, event);
}

void CDescriptorDialog::StepIntEdit(size_t index, int delta) {
  const IntEditControl& e = m_desc->intEdits[index];
  bool ok = false;
  const int now = GetDlgItemInt(e.editId, &ok);
  // Steps from the text now in the edit, not from the stored member. With limits 1 and 10, a step
  // up from 10 stays at 10, and a typed 50 stepped down becomes 10. Text that is no number is
  // replaced by the initial value. Limiting first also lets this edit pass the range check in the
  // UpdateData below.
  const int next = std::clamp(ok ? now + delta : e.initial, e.minimum, e.maximum);
  SetDlgItemInt(e.editId, next);
  if (!UpdateData(true)) return;
  DialogToFilter();
}
