/*
 * The dialog keeps one conversion mode code and translates it to and from the index of the checked
 * radio button. User changes flow from the controls through UpdateData into the members and on to
 * the filter by DialogToFilter; FilterToDialog brings a filter's parameters back the other way.
 * Choosing a mode resets both amplitudes, so loaded values must be set after the mode has been
 * shown. A run passes the mode code along with the filter type, and the gang setting is kept in
 * the profile rather than in the filter.
 */
#include "filters/dialogs/FileConversionDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "filters/dialogs/FilterDialogServices.h"
#include "filters/framework/VxFilter.h"
#include "platform/Profile.h"
#include "ui/NumEdit.h"
#include "ui/SliderCtrl.h"

namespace {
constexpr const char* kGangSection = "VEXOR64";
constexpr const char* kGangEntry = "TrackFCGain";
// Captions, kFromMono, kRadioIds and kModeCodes share one index, so an entry must be added or
// moved in all four. Index 7, for example, is button 1399, mode code 0, in the mono box.
const char* const kCaptions[CFileConv::kRadioCount] = {
    "&Mono (L+R)", "Mono (Left Only)", "Mono (Right Only)",  "Mono (L-R)",         "Stereo",             "Stereo (Reverse)",
    "L= L+R, R= L-R", "M&ono",         "Stereo",             "Stereo (Left Only)", "Stereo (Right Only)"};
constexpr bool kFromMono[CFileConv::kRadioCount] = {false, false, false, false, false, false,
                                                    false, true,  true,  false, false};
}  // namespace

CFileConv::CFileConv() : CFilterDialog(216) {
  // A type of 0 or more makes the base class create a filter in OnInitDialog if none has been
  // given.
  m_nFilterType = 0;
  m_bGang = platform::GetProfileInt(kGangSection, kGangEntry, 0);
  setWindowTitle("File Conversion");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddPresetBox());

  auto* body = new QHBoxLayout;
  auto* modes = new QVBoxLayout;
  QGroupBox* stereo = AddGroupBox(ui::IDC_STATIC, "From Stereo to:");
  QGroupBox* mono = AddGroupBox(ui::IDC_STATIC, "From Mono to:");
  auto* stereoButtons = new QVBoxLayout(stereo);
  auto* monoButtons = new QVBoxLayout(mono);
  // One group in the buttons' order, shown in the two boxes their captions belong to.
  for (int i = 0; i < kRadioCount; ++i) {
    // Only the first button is added with the flag set; DDX_Radio likewise starts from its id and
    // yields the position in this order, which RadioToMode uses as the table index.
    QRadioButton* button = AddRadioButton(kRadioIds[i], kCaptions[i], i == 0);
    (kFromMono[i] ? monoButtons : stereoButtons)->addWidget(button);
    OnCommandId(kRadioIds[i], [this] { OnModeRadio(); });
  }
  modes->addWidget(stereo);
  modes->addWidget(mono);
  modes->addStretch(1);
  body->addLayout(modes);

  auto* levels = new QGridLayout;
  m_leftSlider = AddSlider(kLeftSlider, Qt::Vertical);
  m_left = AddNumEdit(kLeftEdit);
  m_rightSlider = AddSlider(kRightSlider, Qt::Vertical);
  m_right = AddNumEdit(kRightEdit);
  levels->addWidget(AddStatic(ui::IDC_STATIC, "Left (dB)"), 0, 0, Qt::AlignHCenter);
  levels->addWidget(AddStatic(ui::IDC_STATIC, "Right (dB)"), 0, 1, Qt::AlignHCenter);
  levels->addWidget(m_leftSlider, 1, 0, Qt::AlignHCenter);
  levels->addWidget(m_rightSlider, 1, 1, Qt::AlignHCenter);
  levels->addWidget(m_left, 2, 0, Qt::AlignHCenter);
  levels->addWidget(m_right, 2, 1, Qt::AlignHCenter);
  m_leftSlider->setMinimumHeight(150);
  m_rightSlider->setMinimumHeight(150);
  levels->addWidget(AddCheckBox(kGang, "Gang"), 3, 0, 1, 2, Qt::AlignHCenter);
  auto* invert = new QHBoxLayout(AddGroupBox(ui::IDC_STATIC, "Invert"));
  invert->addWidget(AddCheckBox(kInvertLeft, "L"));
  invert->addWidget(AddCheckBox(kInvertRight, "R"));
  // The group box was made inline as the layout's owner, so parentWidget is how it is reached
  // here.
  levels->addWidget(invert->parentWidget(), 4, 0, 1, 2);
  levels->setRowStretch(5, 1);
  body->addLayout(levels);
  layout->addLayout(body);

  auto* offset = new QHBoxLayout;
  offset->addWidget(AddStatic(ui::IDC_STATIC, "Time Offset (ms)"));
  m_offsetSlider = AddSlider(kOffsetSlider, Qt::Horizontal);
  m_offsetSlider->setMinimumWidth(200);
  m_offset = AddNumEdit(kOffsetEdit);
  offset->addWidget(m_offsetSlider, 1);
  offset->addWidget(m_offset);
  layout->addLayout(offset);
  layout->addLayout(AddRunButtons());

  for (unsigned id : {kInvertLeft, kInvertRight, kGang}) OnCommandId(id, [this] { OnCheckBox(); });
  // The handler reads the controls first so that m_bypass is current, then sets the filter's
  // bypass without sending the parameters again.
  OnCommandId(IDC_BYPASS_ID, [this] {
    if (!UpdateData(true)) return;
    if (m_pFilter) m_pFilter->SetBypass(m_bypass);
  });
}

ui::CNumEdit* CFileConv::Edit(unsigned id) const {
  if (id == kLeftEdit) return m_left;
  if (id == kRightEdit) return m_right;
  if (id == kOffsetEdit) return m_offset;
  return nullptr;
}

ui::CSliderCtrl* CFileConv::Slider(unsigned id) const {
  if (id == kLeftSlider) return m_leftSlider;
  if (id == kRightSlider) return m_rightSlider;
  if (id == kOffsetSlider) return m_offsetSlider;
  return nullptr;
}

// The base class comes first because it provides the filter. The edits are bound to their sliders
// before a value is set, and FilterToDialog comes last so that it shows what the preset list has
// loaded.
bool CFileConv::OnInitDialog() {
  CFilterDialog::OnInitDialog();
  // Amplitudes are held in tenths of a dB, so 100 and -960 stand for +10.0 and -96.0 dB.
  m_left->BindSlider(m_leftSlider, false, 100, -960, 0, 10);
  m_right->BindSlider(m_rightSlider, false, 100, -960, 0, 10);
  m_offset->BindSlider(m_offsetSlider, false, 2000, -2000, 0, 100);
  FillPresetCombo();
  FilterToDialog();
  return true;
}

// UpdateData(true) runs this to fill the members from the controls, UpdateData(false) to do the
// reverse. An m_nRadio of -1 stands for no button checked.
void CFileConv::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Check(pDX, IDC_BYPASS_ID, m_bypass);
  ui::DDX_Radio(pDX, kRadioIds[0], m_nRadio);
  ui::DDX_Check(pDX, kInvertRight, m_bInvertRight);
  ui::DDX_Check(pDX, kInvertLeft, m_bInvertLeft);
  ui::DDX_Check(pDX, kGang, m_bGang);
}

// The order of the arguments is the filter's parameter order, and FilterToDialog reads the same
// slots back: 0 and 1 the amplitudes, 2 the offset, 3 the mode, 4 and 5 the inversions.
void CFileConv::DialogToFilter() {
  SetFilterParams(m_left->GetValue(), m_right->GetValue(), m_offset->GetValue(), m_nMode, m_bInvertLeft,
                  m_bInvertRight, 0, 0, 0, 0, 0);
}

void CFileConv::FilterToDialog() {
  if (!m_pFilter) return;
  m_nMode = m_pFilter->m_nParam[3];
  m_bypass = m_pFilter->m_bBypass != 0;
  UpdateData(false);
  // This has to come before the amplitudes are set, because it ends in UpdateControlsForMode,
  // which resets them. For mode 2 with a stored left value of -30, the edit goes to -60 here and
  // to -30 below.
  ModeToRadio();
  const int* p = m_pFilter->m_nParam;
  m_left->SetValue(p[0]);
  m_right->SetValue(p[1]);
  m_offset->SetValue(p[2]);
  m_bInvertLeft = p[4] != 0;
  m_bInvertRight = p[5] != 0;
  UpdateData(false);
}

void CFileConv::RadioToMode() {
  // With no button checked the index is -1 and the mode stays as it was, so a filter's code that
  // has no button survives a run.
  if (m_nRadio >= 0 && m_nRadio < kRadioCount) m_nMode = kModeCodes[m_nRadio];
}

void CFileConv::ModeToRadio() {
  m_nRadio = -1;
  for (int i = 0; i < kRadioCount; ++i)
    if (kModeCodes[i] == m_nMode) m_nRadio = i;
  UpdateData(false);
  UpdateControlsForMode();
}

// The two sides are shown again first, since the previous mode may have hidden one; the switch
// then hides what the new mode drops. A hidden side keeps its 0 dB and is still sent to the
// filter.
void CFileConv::UpdateControlsForMode() {
  m_left->SetValue(0);
  m_right->SetValue(0);
  for (QWidget* w : {static_cast<QWidget*>(m_left), static_cast<QWidget*>(m_right),
                     static_cast<QWidget*>(m_leftSlider), static_cast<QWidget*>(m_rightSlider)})
    w->setVisible(true);
  switch (m_nMode) {
    case 2:
      // At -6.0 dB each side is about halved, so the sum of two full-scale channels comes out at
      // about full scale.
      m_left->SetValue(-60);
      m_right->SetValue(-60);
      break;
    case 4:
    case 10:
      m_right->setVisible(false);
      m_rightSlider->setVisible(false);
      break;
    case 5:
    case 11:
      m_left->setVisible(false);
      m_leftSlider->setVisible(false);
      break;
    default: break;
  }
  UpdateData(false);
}

void CFileConv::EnableModeRadios(bool enable) {
  for (unsigned id : kRadioIds) EnableDlgItem(id, enable);
}

int CFileConv::EnableControls(int enable) {
  EnableModeRadios(enable != 0);
  return 1;
}

// The filter is updated last so that it receives the amplitudes just reset, not those of the
// previous mode. The offset and the inversions are left alone.
void CFileConv::OnModeRadio() {
  if (!UpdateData(true)) return;
  RadioToMode();
  UpdateControlsForMode();
  DialogToFilter();
}

void CFileConv::OnCheckBox() {
  if (!UpdateData(true)) return;
  DialogToFilter();
}

// The mode is read again but UpdateControlsForMode is not called, so the amplitudes the user has
// set go into the run.
void CFileConv::RunFilter() {
  if (!UpdateData(true)) return;
  RadioToMode();
  DialogToFilter();
  EnableModeRadios(false);
  if (m_pFilter) m_pFilter->SetBypass(m_bypass);
  // The mode code takes the place of the -1 that RunSequence in the base class passes.
  RunFilterThroughFrame(m_nFilterType, this, m_bPreview, m_nMode);
  // The window can be closed while the run is in progress, so it is checked before its buttons are
  // touched.
  if (IsWindowAlive()) EnableModeRadios(true);
}

void CFileConv::Preview() { PreviewSequence(); }

// The boxes are read once more so that the gang state stored is the one on screen. It is stored
// even when OnClose then only stops a run.
void CFileConv::OnCancel() {
  UpdateData(true);
  platform::WriteProfileInt(kGangSection, kGangEntry, m_bGang);
  CFilterDialog::OnClose();
}

// Ganging makes the two sides equal and does not keep their difference: with left -30 and right
// -60, moving left to -20 sets both to -20. The value is copied from the edit after it has handled
// the scroll, and the Gang box is read directly because m_bGang changes only on UpdateData.
void CFileConv::OnVScroll(int code, int position, QWidget* control) {
  if (control == m_leftSlider) {
    m_left->OnSliderScroll(code, position);
    if (IsDlgButtonChecked(kGang)) m_right->SetValue(m_left->GetValue());
  } else if (control == m_rightSlider) {
    m_right->OnSliderScroll(code, position);
    if (IsDlgButtonChecked(kGang)) m_left->SetValue(m_right->GetValue());
  } else {
    ui::CDialogEx::OnVScroll(code, position, control);
  }
  DialogToFilter();
}

void CFileConv::OnHScroll(int code, int position, QWidget* control) {
  // The offset slider is the one horizontal slider handled here; others go to the base class and
  // send nothing to the filter.
  if (control != m_offsetSlider) {
    ui::CDialogEx::OnHScroll(code, position, control);
    return;
  }
  m_offset->OnSliderScroll(code, position);
  DialogToFilter();
}
