/*
 * Builds a modal form in code, with its controls known by id, and passes one set of values through
 * it. RunChopFileDialog copies the caller's values into the dialog's members, runs it, and copies
 * the members back if the user confirmed. DoDataExchange ties members to controls in both
 * directions, so the handlers call UpdateData(true) before they use a member and UpdateData(false)
 * after they change one.
 */
#include "document/gui/ChopFileDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "resources/StringTable.h"
#include "ui/DirDialog.h"

namespace docgui {

namespace {

constexpr unsigned IDD_CHOP_FILE = 784;
constexpr unsigned kPreserve = 1760, kPlayList = 1832, kOpenAfter = 1761, kBaseName = 1685;
constexpr unsigned kNumeric = 1833, kLetter = 1759, kLabels = 3620, kFirstName = 3621;
constexpr unsigned kSourceFile = 1831, kFolder = 1647, kBrowse = 1387;
// Position of the marker label button among the three naming buttons, counted from 0. The ids
// 1833, 1759 and 3620 are not consecutive, so the position cannot be worked out from an id.
constexpr int kSchemeLabels = 2;
constexpr const char* kMusicFilter = "Music files (*.wav;*.mp3)|*.wav;*.mp3|All Files (*.*)|*.*||";

}  // namespace

CChopFileDlg::CChopFileDlg() : ui::CFancyDialog(IDD_CHOP_FILE) {
  setWindowTitle("Chop File Into Pieces (CD Prep)");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddStatic(ui::IDC_STATIC, "Source File:"));
  QLabel* source = AddStatic(kSourceFile, "file");
  source->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(source);
  layout->addWidget(AddStatic(ui::IDC_STATIC, "Directory for resulting files:"));
  auto* folderRow = new QHBoxLayout;
  QLineEdit* folder = AddEdit(kFolder);
  folder->setMinimumWidth(380);
  folderRow->addWidget(folder, 1);
  folderRow->addWidget(AddButton(kBrowse, "Browse..."));
  layout->addLayout(folderRow);

  QGroupBox* naming = AddGroupBox(ui::IDC_STATIC, "File Naming");
  auto* grid = new QGridLayout(naming);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "Base Name:"), 0, 0);
  grid->addWidget(AddEdit(kBaseName), 0, 1);
  // The order of these three buttons has to match the numbers 0, 1 and 2 of m_nNamingScheme,
  // because the data exchange names just the first one, kNumeric.
  grid->addWidget(AddRadioButton(kNumeric, "Numeric Suffix:  File01, File02, File03, ...", true), 1, 0, 1, 2);
  grid->addWidget(AddRadioButton(kLetter, "Letter suffix:  FileA, FileB, FileC, ..."), 2, 0, 1, 2);
  grid->addWidget(AddRadioButton(kLabels, "Use Marker Labels as file names."), 3, 0, 1, 2);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "First File Name: "), 4, 0);
  grid->addWidget(AddEdit(kFirstName), 4, 1);
  layout->addWidget(naming);

  layout->addWidget(AddCheckBox(kPreserve, "Preserve Original File"));
  layout->addWidget(AddCheckBox(kPlayList, "Create Play List "));
  layout->addWidget(AddCheckBox(kOpenAfter, "Open Files After Chopping"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDOK, "Chop"));
  buttons->addWidget(AddButton(platform::IDCANCEL, "Cancel"));
  layout->addLayout(buttons);
  SetDefID(platform::IDCANCEL);

  // One handler serves all three buttons: it reads the choice back from the controls, so it needs
  // no id.
  for (unsigned id : {kNumeric, kLetter, kLabels}) OnCommandId(id, [this] { OnNamingScheme(); });
  OnCommandId(kBrowse, [this] { OnBrowse(); });
}

bool CChopFileDlg::OnInitDialog() {
  ui::CFancyDialog::OnInitDialog();
  // Tests the member, so the scheme must be set before the dialog runs: 2 enables the first name
  // field, while 0, 1 and -1 disable it.
  EnableDlgItem(kFirstName, m_nNamingScheme == kSchemeLabels);
  return true;
}

void CChopFileDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Text(pDX, kBaseName, m_strBaseName);
  ui::DDX_Check(pDX, kPlayList, m_bCreatePlayList);
  ui::DDX_Path(pDX, kFolder, m_strFolder);
  // The source file is a static text, shown for information; RunChopFileDialog does not copy it
  // back.
  ui::DDX_Text(pDX, kSourceFile, m_strSourceFile);
  ui::DDX_Radio(pDX, kNumeric, m_nNamingScheme);
  ui::DDX_Check(pDX, kPreserve, m_bPreserveSource);
  ui::DDX_Check(pDX, kOpenAfter, m_bOpenAfter);
  ui::DDX_Text(pDX, kFirstName, m_strFirstName);
}

void CChopFileDlg::OnNamingScheme() {
  // Until this call the member still holds the previous scheme, and the field would be switched by
  // the old choice.
  UpdateData(true);
  EnableDlgItem(kFirstName, m_nNamingScheme == kSchemeLabels);
}

void CChopFileDlg::OnBrowse() {
  // Takes in what was typed so far. The picker then starts from the folder in the edit field, and
  // the UpdateData(false) below, which refreshes every control, does not overwrite other edits
  // with old values.
  UpdateData(true);
  ui::CDirDialog picker(m_strFolder, kMusicFilter, this);
  picker.setWindowTitle(resources::FindString(IDS_CHOOSE_DIRECTORY));
  if (picker.DoModal() != platform::IDOK) return;
  m_strFolder = picker.GetPath();
  UpdateData(false);
}

// Any result other than IDOK gives an empty optional, and the caller's values stay untouched
// because they are passed as const.
std::optional<ChopFileValues> RunChopFileDialog(const ChopFileValues& values) {
  CChopFileDlg dialog;
  dialog.m_strBaseName = values.baseName;
  dialog.m_strSourceFile = values.sourceFile;
  dialog.m_strFolder = values.folder;
  dialog.m_strFirstName = values.firstName;
  dialog.m_bPreserveSource = values.preserveOriginal;
  dialog.m_bCreatePlayList = values.createPlayList;
  dialog.m_nNamingScheme = values.suffixType;
  dialog.m_bOpenAfter = values.openChopped;
  if (dialog.DoModal() != platform::IDOK) return std::nullopt;
  // Starts from the input so that fields the dialog does not hand back, such as sourceFile, keep
  // their values.
  ChopFileValues chosen = values;
  chosen.baseName = dialog.m_strBaseName;
  chosen.folder = dialog.m_strFolder;
  chosen.firstName = dialog.m_strFirstName;
  chosen.preserveOriginal = dialog.m_bPreserveSource;
  chosen.createPlayList = dialog.m_bCreatePlayList;
  // No scheme chosen names the pieces with numbers.
  chosen.suffixType = dialog.m_nNamingScheme < 0 ? 0 : dialog.m_nNamingScheme;
  chosen.openChopped = dialog.m_bOpenAfter;
  return chosen;
}

}  // namespace docgui
