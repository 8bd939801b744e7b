/*
 * Asks the user for a preset name and lets the dialog end with OK only when the name passes the
 * checks. InstallPresetNamePrompt registers a callback, and each call of it builds a fresh
 * CPresetName, seeds m_strName and runs it modally. OnOK moves the edit's text into m_strName and
 * hands it to PresetNameRefusal, whose result is both the verdict and the id of the message to
 * show.
 */
#include "filters/framework/gui/PresetName.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "filters/framework/SaveParms.h"
#include "platform/MessageBox.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"

namespace {
// The longest file name the file systems we run on take, in bytes.
constexpr size_t kMaxFileNameBytes = 255;
}  // namespace

// The first rule that fails decides the message. An accepted name gives 0, which OnOK reads as
// false.
unsigned PresetNameRefusal(const std::string& name) {
  if (!IsValidPresetName(name)) return IDS_PRESET_NAME_INVALID;
  if (name.rfind(kChainNodePresetPrefix, 0) == 0) return IDS_PRESET_NAME_RESERVED;
  // size() counts bytes while the edit limits characters, so a name that fits the edit can still
  // be too long here once its multi-byte characters and the extension are counted.
  if (name.size() + std::string_view(kPresetExtension).size() > kMaxFileNameBytes) return IDS_PRESET_NAME_TOO_LONG;
  return 0;
}

CPresetName::CPresetName() : ui::CFancyDialog(IDD_PRESET_NAME) {
  setWindowTitle("Preset Name");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddStatic(ui::IDC_STATIC, "Enter a name for this preset"));
  QLineEdit* edit = AddEdit(IDC_PRESET_NAME);
  edit->setMaxLength(static_cast<int>(kPresetNameMaxChars));
  edit->setMinimumWidth(260);
  layout->addWidget(edit);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDOK, "OK"));
  buttons->addWidget(AddButton(platform::IDCANCEL, "Cancel"));
  layout->addLayout(buttons);
}

bool CPresetName::OnInitDialog() {
  // The skin as the settings hold it now.
  const CVxGlobals& g = GetGlobals();
  // The skin members are filled before the base class's OnInitDialog runs, so that it finds the
  // current values.
  DefaultColors = g.DefaultColors;
  SkinBitmapId = g.SkinBitmapId;
  SkinImageId = g.SkinImageId;
  SkinBackColor = g.SkinBackColor;
  ui::CFancyDialog::OnInitDialog();
  if (auto* edit = GetDlgItemAs<QLineEdit>(IDC_PRESET_NAME)) {
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
  }
  return true;
}

void CPresetName::DoDataExchange(ui::CDataExchange* pDX) {
  // The edit itself keeps at most kPresetNameMaxChars characters (typed or pasted).
  ui::DDX_Text(pDX, IDC_PRESET_NAME, m_strName);
}

void CPresetName::OnOK() {
  if (!UpdateData(true)) return;
  // A refused name stays in the edit, focused and selected, so typing replaces it at once.
  if (const unsigned refusal = PresetNameRefusal(m_strName)) {
    platform::AfxMessageBox(refusal);
    if (auto* edit = GetDlgItemAs<QLineEdit>(IDC_PRESET_NAME)) {
      edit->setFocus(Qt::OtherFocusReason);
      edit->selectAll();
    }
    return;
  }
  EndDialog(platform::IDOK);
}

void InstallPresetNamePrompt() {
  // The caller's name is written only after OK; on Cancel it keeps its old value and false is
  // returned.
  SetPresetNamePrompt([](std::string& name) {
    CPresetName dialog;
    dialog.m_strName = name;
    if (dialog.DoModal() != platform::IDOK) return false;
    name = dialog.m_strName;
    return true;
  });
}
