/*
 * Shows one tip at a time from a text file and remembers in the profile where reading stopped, so
 * the next dialog goes on from there. CTipFile does the reading: Open restores the position,
 * ReadNextTip moves it on and Close stores it. CTipDlg opens the file and fetches the first tip in
 * its constructor, passes tips to the controls through DoDataExchange, and closes the file in its
 * destructor.
 */
#include "app/TipDlg.h"

#include <sys/stat.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <ctime>

#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace app {

std::string CTipFile::TimeStampText(const std::string& path) {
  struct stat st {};
  // A file that cannot be examined gives an empty stamp.
  if (::stat(path.c_str(), &st) != 0) return {};
  std::time_t t = st.st_mtime;
  char buffer[64] = {};
  std::tm tm{};
  localtime_r(&t, &tm);
  // The text is compared with the stored stamp, so changing this format makes a stored position
  // count as out of date once.
  std::strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y", &tm);
  std::string text = buffer;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

bool CTipFile::Open(const std::string& path, bool* seekFailed) {
  if (seekFailed) *seekFailed = false;
  int64_t offset = platform::GetProfileInt(kTipSection, "FilePos", 0);
  m_in.open(path);
  if (!m_in.is_open()) return false;
  const std::string stamp = TimeStampText(path);
  // A changed file makes the old position meaningless, as it could fall in the middle of a line;
  // reading starts over at 0.
  if (stamp != platform::GetProfileString(kTipSection, "TimeStamp", "")) {
    platform::WriteProfileString(kTipSection, "TimeStamp", stamp);
    offset = 0;
  }
  // A negative offset is caught before seekg sees it. A failed seek sets the stream's fail bit,
  // which must be cleared before going back to the start; the file still counts as open.
  if (offset < 0 || !m_in.seekg(offset)) {
    m_in.clear();
    m_in.seekg(0);
    if (seekFailed) *seekFailed = true;
  }
  return true;
}

std::optional<std::string> CTipFile::ReadNextTip(bool* seekFailed) {
  if (seekFailed) *seekFailed = false;
  if (!m_in.is_open()) return std::nullopt;
  bool wrapped = false;
  std::string line;
  for (;;) {
    if (!std::getline(m_in, line)) {
      // At the end: once more from the start, but never a second time round.
      if (wrapped) return std::nullopt;
      wrapped = true;
      // getline has set the end and fail bits, and seekg would fail while the fail bit is set.
      m_in.clear();
      if (!m_in.seekg(0)) {
        if (seekFailed) *seekFailed = true;
        return std::nullopt;
      }
      continue;
    }
    if (line.size() > 1000) line.resize(1000);
    // Done before the empty test, so a blank line with a CR LF ending is skipped too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ' ' || line[0] == '\t' || line[0] == ';') continue;
    return line + "\n";
  }
}

int64_t CTipFile::Position() {
  if (!m_in.is_open()) return 0;
  std::streamoff pos = m_in.tellg();
  // After a last line without a newline the stream is at its end and tellg gives -1; clearing the
  // flags makes the position readable.
  if (pos < 0) {
    m_in.clear();
    pos = m_in.tellg();
  }
  return pos < 0 ? 0 : static_cast<int64_t>(pos);
}

void CTipFile::Close() {
  if (!m_in.is_open()) return;
  // The position has to be read before the stream is closed.
  platform::WriteProfileInt(kTipSection, "FilePos", static_cast<int>(Position()));
  m_in.close();
}

// The stored value is inverted: 0, also the default, means show, so tips appear until the user
// turns them off. OnOK writes it the same way round.
bool CTipDlg::ShowAtStartUp() { return platform::GetProfileInt(kTipSection, "StartUp", 0) == 0; }

CTipDlg::CTipDlg(const std::string& tipsPath, QWidget* parent) : ui::CDialog(IDD_TIP, parent) {
  setWindowTitle("Tip of the Day");
  m_bStartup = ShowAtStartUp() ? 1 : 0;
  bool seekFailed = false;
  if (m_file.Open(tipsPath, &seekFailed)) {
    if (seekFailed) platform::AfxMessageBox(IDS_TIPS_READ_TROUBLE);
    GetNextTipString();
  } else {
    m_strTip = platform::LoadString(IDS_TIPS_FILE_MISSING);
  }

  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  m_frame = new QWidget(this);
  m_frame->setObjectName("TipFrame");
  m_frame->setMinimumSize(380, 150);
  RegisterControl(IDC_TIP_FRAME, m_frame);
  auto* frameLayout = new QVBoxLayout(m_frame);
  // The left and top margins keep the text clear of the bulb and heading that paintEvent draws:
  // the bulb spans 12 to 48 across and 8 to 44 down.
  frameLayout->setContentsMargins(64, 44, 12, 12);
  QLabel* text = AddStatic(IDC_TIP_TEXT, "");
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette pal = text->palette();
  // Fixed black, because paintEvent fills the background white whatever the palette.
  pal.setColor(QPalette::WindowText, Qt::black);
  text->setPalette(pal);
  frameLayout->addWidget(text, 1);
  row->addWidget(m_frame, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(AddButton(IDC_TIP_NEXT, "&Next Tip"));
  buttons->addWidget(AddButton(platform::IDOK, "&Close"));
  buttons->addStretch(1);
  row->addLayout(buttons);
  layout->addLayout(row);
  layout->addWidget(AddCheckBox(IDC_TIP_STARTUP, "&Show Tips on StartUp"));
  OnCommandId(IDC_TIP_NEXT, [this] {
    GetNextTipString();
    UpdateData(false);
  });
}

CTipDlg::~CTipDlg() { m_file.Close(); }

void CTipDlg::GetNextTipString() {
  bool seekFailed = false;
  std::optional<std::string> tip = m_file.ReadNextTip(&seekFailed);
  if (seekFailed) platform::AfxMessageBox(IDS_TIPS_READ_TROUBLE);
  if (tip) {
    m_strTip = *tip;
  } else {
    // A file without any tip line: nothing to show and nothing to step to.
    m_strTip.clear();
    EnableDlgItem(IDC_TIP_NEXT, false);
  }
}

bool CTipDlg::OnInitDialog() {
  ui::CDialog::OnInitDialog();
  // The constructor fetched the first tip before the button existed, so the disabling is repeated
  // here.
  if (!m_file.IsOpen() || m_strTip.empty()) EnableDlgItem(IDC_TIP_NEXT, false);
  return true;
}

void CTipDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Check(pDX, IDC_TIP_STARTUP, m_bStartup);
  // Works on a copy: the line end is dropped for display while m_strTip keeps it.
  std::string tip = m_strTip;
  while (!tip.empty() && (tip.back() == '\n' || tip.back() == '\r')) tip.pop_back();
  ui::DDX_Text(pDX, IDC_TIP_TEXT, tip);
}

void CTipDlg::OnOK() {
  ui::CDialog::OnOK();
  // The choice is stored on this way out only, while the file position is saved by the destructor
  // however the dialog ends.
  platform::WriteProfileInt(kTipSection, "StartUp", m_bStartup ? 0 : 1);
}

void CTipDlg::paintEvent(QPaintEvent* event) {
  ui::CDialog::paintEvent(event);
  if (!m_frame) return;
  QPainter p(this);
  // The drawing goes on the dialog itself, beneath the child frame, so the frame's place is taken
  // in dialog coordinates.
  QRect r = m_frame->geometry();
  p.fillRect(r, Qt::white);
  // A light bulb (bitmap 207) and the heading.
  QRect bulb(r.left() + 12, r.top() + 8, 36, 36);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(255, 221, 80));
  p.setPen(QPen(QColor(160, 120, 20), 2));
  p.drawEllipse(bulb.adjusted(4, 0, -4, -10));
  p.setBrush(QColor(150, 150, 150));
  p.drawRect(QRect(bulb.center().x() - 6, bulb.bottom() - 10, 12, 9));
  QFont f = font();
  f.setBold(true);
  f.setPixelSize(16);
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(QRect(bulb.right() + 8, r.top(), r.width() - 60, 52),
             Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             QString::fromStdString(platform::LoadString(IDS_TIP_DID_YOU_KNOW)));
}

}  // namespace app
