/*
 * Edits two profile values through a check box and a spin box. The members sit between profile and
 * controls: OnInitDialog fills them from the profile, DoDataExchange moves them to or from the
 * controls, and OnOK writes them back.
 */
#include "ui/CnfPreferences.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/Profile.h"
#include "platform/Window.h"

namespace ui {

namespace {
constexpr unsigned kTemplate = 1862;
constexpr unsigned kCheckId = 3911;
constexpr unsigned kEditId = 1118;
}  // namespace

CCNFPreferences::CCNFPreferences(QWidget* parent) : CDialog(kTemplate, parent) {
  setWindowTitle("CNF Preferences");
  m_check = AddCheckBox(kCheckId, "Set Upper Cutoff Frequency");
  // The spin's range is the range the value is valid in (the edit and its arrows agree).
  m_edit = new QSpinBox(this);
  m_edit->setRange(kCnfCutoffMin, kCnfCutoffMax);
  m_edit->setSuffix(" Hz");
  m_edit->setSingleStep(100);
  RegisterControl(kEditId, m_edit);
  QPushButton* ok = AddButton(platform::IDOK, "OK");
  QPushButton* cancel = AddButton(platform::IDCANCEL, "Cancel");
  ok->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_check);
  auto* form = new QFormLayout;
  form->addRow("Cutoff Frequency", m_edit);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(m_check, &QCheckBox::toggled, m_edit, &QWidget::setEnabled);
}

bool CCNFPreferences::OnInitDialog() {
  // Any non-zero stored value counts as on and is written back as 1 if the box stays checked.
  m_useCutoff = platform::GetProfileInt(kCnfSection, kCnfUseCutoff, 0) != 0 ? 1 : 0;
  m_cutoff = platform::GetProfileInt(kCnfSection, kCnfCutoff, kCnfCutoffDefault);
  return CDialog::OnInitDialog();
}

void CCNFPreferences::DoDataExchange(CDataExchange* pDX) {
  if (pDX->m_bSaveAndValidate) {
    m_useCutoff = m_check->isChecked() ? 1 : 0;
    // Read even when the box is unchecked, so the frequency survives switching the cutoff off.
    m_cutoff = m_edit->value();
  } else {
    m_check->setChecked(m_useCutoff != 0);
    // A hand-edited profile value outside the range shows the nearest valid one.
    m_edit->setValue(std::clamp(m_cutoff, kCnfCutoffMin, kCnfCutoffMax));
    // Unchecking a box that is already unchecked emits no toggled signal, so the edit, enabled
    // when created, is set here too.
    m_edit->setEnabled(m_useCutoff != 0);
  }
}

void CCNFPreferences::OnOK() {
  // A failed exchange leaves the dialog open and the profile untouched.
  if (!UpdateData(true)) return;
  EndDialog(platform::IDOK);
  // The members are read after EndDialog, so the dialog object must outlive that call.
  platform::WriteProfileInt(kCnfSection, kCnfUseCutoff, m_useCutoff);
  platform::WriteProfileInt(kCnfSection, kCnfCutoff, m_cutoff);
}

}  // namespace ui
