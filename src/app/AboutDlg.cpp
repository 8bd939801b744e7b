/*
 * Builds the about box in code and fills it when it is initialised. The constructor creates the
 * labels under their control ids, and OnInitDialog later writes the texts by those ids, so the
 * controls must exist first. The version and system texts take another path: they sit in members
 * that DoDataExchange ties to their labels.
 */
#include "app/AboutDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>
#include <fstream>

#include "app/Icons.h"
#include "document/WaveUtils.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"

namespace app {

// Gives "    0.00MB" when the file cannot be read or has no such entry, since the byte count
// starts at zero.
std::string CAboutDlg::MemoryFreeText() {
  // MemAvailable of the kernel: what programs may still take without swapping.
  std::ifstream in("/proc/meminfo");
  std::string key;
  long long kb = 0;
  double bytes = 0;
  // Each pass reads a name and its number, then drops the rest of the line with its unit. A value
  // of 8388608 kB becomes 8388608 * 1024 / 1048576 = 8192.00 MB.
  while (in >> key >> kb) {
    if (key == "MemAvailable:") {
      bytes = static_cast<double>(kb) * 1024.0;
      break;
    }
    in.ignore(256, '\n');
  }
  char text[64];
  std::snprintf(text, sizeof text, "%8.2fMB", bytes / 1048576.0);
  return text;
}

CAboutDlg::CAboutDlg(QWidget* parent) : ui::CDialog(IDD_ABOUTBOX, parent) {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(AppIconPixmap(64));
  top->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(AddStatic(IDC_ABOUT_VERSION, ""));
  texts->addWidget(AddStatic(IDC_ABOUT_TEXT, ""));
  top->addLayout(texts, 1);
  layout->addLayout(top);
  QGroupBox* group = AddGroupBox(ui::IDC_STATIC, "System Info");
  auto* grid = new QGridLayout(group);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "Memory Free:"), 0, 0);
  grid->addWidget(AddStatic(IDC_ABOUT_MEMORY, ""), 0, 1);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "Disk Free:"), 1, 0);
  grid->addWidget(AddStatic(IDC_ABOUT_DISK, ""), 1, 1);
  QLabel* os = AddStatic(ui::IDC_STATIC, "OS:");
  QLabel* osText = AddStatic(IDC_ABOUT_OS, "");
  grid->addWidget(os, 2, 0);
  grid->addWidget(osText, 2, 1);
  // The system row stays hidden, but its label exists because DoDataExchange names it.
  os->hide();
  osText->hide();
  layout->addWidget(group);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDOK, "OK"));
  layout->addLayout(buttons);
}

bool CAboutDlg::OnInitDialog() {
  ui::CDialog::OnInitDialog();
  SetDlgItemText(IDC_ABOUT_TEXT, platform::LoadString(IDS_SPLASH_COPYRIGHT));
  SetDlgItemText(IDC_ABOUT_MEMORY, MemoryFreeText());
  SetDlgItemText(IDC_ABOUT_DISK, CWaveUtils::GetDiskFreeText(GetGlobals().TempPath));
  setWindowTitle(QString::fromStdString("About " + platform::LoadString(IDS_APP_TITLE)));
  // The member is set before UpdateData(false), which copies members to the controls; the other
  // way round the version label would stay empty.
  m_strVersion = platform::LoadString(IDS_SPLASH_VERSION);
  UpdateData(false);
  return true;
}

void CAboutDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Text(pDX, IDC_ABOUT_VERSION, m_strVersion);
  ui::DDX_Text(pDX, IDC_ABOUT_OS, m_strSystem);
}

}  // namespace app
