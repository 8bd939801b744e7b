/*
 * Builds three modeless progress windows and works out the percentage and opening place for the
 * first two. The filter dialog pulls its progress: a timer reads the process-wide position
 * counters, so its driver only supplies the run's format and length beforehand. The general dialog
 * is pushed instead, its caller setting a range and then positions and messages. The folder-search
 * dialog merely shows the texts handed to it. Cancelling sets g_Abort in each of them, but the
 * general dialog then only hides, while the other two destroy their window.
 */
#include "ui/ProgressDlg.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/Globals.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/QtPlatform.h"

namespace ui {
namespace {

QRect DesktopRect() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

// A hidden owner counts as no owner, so the place is then worked out from the whole desktop.
QRect OwnerRect(const QWidget* dialog) {
  const QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : GetMainWindow();
  if (owner && owner->isVisible()) return owner->frameGeometry();
  return DesktopRect();
}

// Absent and zero must stay distinct: 0 is a valid screen coordinate, whereas nullopt lets
// ProgressPlace compute a default.
std::optional<int> Stored(const char* name) {
  if (!platform::HasProfileValue(kProgressSection, name)) return std::nullopt;
  return platform::GetProfileInt(kProgressSection, name, 0);
}

// Stores the corner of the frame, title bar included, because move() positions a top-level window
// by that same corner. Storing the client area's corner would make the dialog creep at each
// opening.
void StorePlace(const QWidget* dialog) {
  const QRect r = dialog->frameGeometry();
  platform::ProfileBatch batch;
  platform::WriteProfileInt(kProgressSection, kProgressPosLeft, r.left());
  platform::WriteProfileInt(kProgressSection, kProgressPosTop, r.top());
}

std::string Percent(int p) { return std::to_string(p) + "%"; }

}  // namespace

int ProgressPercent(int64_t position, int64_t start, int64_t end) {
  // An empty range would divide by zero: nothing has been done of nothing.
  if (end == start) return 0;
  // Multiplying before dividing keeps the fraction that integer division would drop: position 1500
  // in 1000..3000 gives 500 * 100 / 2000 = 25. A position outside the range gives a result below 0
  // or above 100, so callers clamp it for their bars.
  return static_cast<int>((position - start) * 100 / (end - start));
}

std::optional<QPoint> ProgressPlace(bool processingDialog, const QRect& P, const QSize& size,
                                    std::optional<int> storedLeft, std::optional<int> storedTop, const QRect& S) {
  const int w = size.width();
  const int h = size.height();
  // Rect::right/bottom of the Windows rectangle are one past the last pixel.
  const int pRight = P.left() + P.width();
  const int pBottom = P.top() + P.height();
  const int sRight = S.left() + S.width();
  const int sBottom = S.top() + S.height();
  // With nothing stored, the dialog's centre lies half an owner's width beyond the owner's right
  // edge, and the bottoms align. An owner at (100,100) of 800x600 and a 300x150 dialog give x =
  // 900 + 400 - 150 = 1150 and y = 700 - 150 = 550. On a 1280 wide desktop starting at 0, x is
  // then pulled back to 980.
  int x = storedLeft.value_or(pRight + P.width() / 2 - w / 2);
  int y = storedTop.value_or(pBottom - h);
  // Must precede the clamping below, which would hide a negative coordinate; the general dialog is
  // centred in that case, while the processing dialog carries on.
  if (!processingDialog && (x < 0 || y < 0)) return std::nullopt;
  y = std::max(y, S.top());
  if (!processingDialog) x = std::max(x, S.left());
  if (y + h > sBottom) y = sBottom - h - S.top();
  if (x + w > sRight) x = sRight - w;
  return QPoint(x, y);
}

// ---------------------------------------------------------------- CProgressDlg

CProgressDlg::CProgressDlg() : CDialog(IDD_PROGRESS) {
  setWindowTitle("Progress");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(AddStatic(IDC_STATIC, "Total samples to process:"), 0, 0);
  grid->addWidget(AddStatic(IDC_PROGRESS_TOTAL, ""), 0, 1);
  grid->addWidget(AddStatic(IDC_STATIC, "Percent Done"), 1, 0);
  grid->addWidget(AddStatic(IDC_PROGRESS_PERCENT, ""), 1, 1);
  layout->addLayout(grid);
  m_bar = AddProgress(IDC_PROGRESS_BAR);
  m_bar->setMinimumWidth(280);
  layout->addWidget(m_bar);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(AddButton(IDCANCEL_BUTTON, "Cancel"));
  layout->addLayout(row);
  SetDefID(IDCANCEL_BUTTON);
}

CProgressDlg::~CProgressDlg() {
  // Covers a dialog deleted without passing through PostNcDestroy. The comparison spares a pointer
  // that has since been set to another dialog.
  if (m_ownerPointer && *m_ownerPointer == this) *m_ownerPointer = nullptr;
}

void CProgressDlg::SetRun(int channels, int bitsPerSample, int32_t totalBytes) {
  m_nChannels = channels;
  m_nBitsPerSample = bitsPerSample;
  m_lTotal = totalBytes;
}

bool CProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The size must be settled first, since ProgressPlace uses it to keep the dialog within the
  // desktop.
  adjustSize();
  const auto place = ProgressPlace(true, OwnerRect(this), frameGeometry().size(), Stored(kProgressPosLeft),
                                   Stored(kProgressPosTop), DesktopRect());
  if (place) move(*place);
  SetDlgItemText(IDC_PROGRESS_PERCENT, "0%");
  // Samples occupy whole bytes, so 12 bits round up to 2. For 16-bit stereo a frame is 4 bytes,
  // and 176400 bytes show as 44100. The total is written only here, so SetRun has to come earlier;
  // without a format it shows 0.
  const int64_t frameBytes = static_cast<int64_t>(m_nChannels) * ((m_nBitsPerSample + 7) / 8);
  SetDlgItemText(IDC_PROGRESS_TOTAL, std::to_string(frameBytes > 0 ? m_lTotal / frameBytes : 0));
  SetTimer(IDT_PROGRESS_REFRESH, 1000);
  update();
  return true;
}

void CProgressDlg::OnTimer(unsigned id) {
  if (id != IDT_PROGRESS_REFRESH) return;
  const int percent = ProgressPercent(g_ProcessPos, g_ProcessStart, g_ProcessEnd);
  SetDlgItemText(IDC_PROGRESS_PERCENT, Percent(percent));
  // Only the bar is clamped; the text above shows the percentage as computed.
  m_bar->setValue(std::clamp(percent, m_bar->minimum(), m_bar->maximum()));
}

void CProgressDlg::OnCancel() {
  g_Abort = 1;
  DestroyWindow();
}

void CProgressDlg::OnClose() { OnCancel(); }

void CProgressDlg::OnDestroy() {
  KillTimer(IDT_PROGRESS_REFRESH);
  // The frame's geometry has to be read while the window still exists.
  StorePlace(this);
}

void CProgressDlg::PostNcDestroy() {
  if (m_ownerPointer && *m_ownerPointer == this) *m_ownerPointer = nullptr;
  // The object lives on until the event loop deletes it, and the driver's pointer variable may be
  // gone by then; forgetting its address keeps the destructor from touching it.
  m_ownerPointer = nullptr;
  // Never deleted inside a pump that is still using it: the event loop deletes it later.
  deleteLater();
}

// ---------------------------------------------------------------- CProgress2Dlg

CProgress2Dlg::CProgress2Dlg() : CDialog(IDD_PROGRESS2) {
  setWindowTitle("Progress");
  auto* layout = new QVBoxLayout(this);
  QLabel* message = AddStatic(IDC_PROGRESS_MESSAGE, "");
  // Wrapping also gives the layout a height that depends on its width, which SetMessage relies on
  // to grow the dialog.
  message->setWordWrap(true);
  message->setMinimumSize(300, 48);
  message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(message);
  m_bar = AddProgress(IDC_PROGRESS_BAR);
  m_bar->setRange(0, 1000);
  layout->addWidget(m_bar);
  auto* row = new QHBoxLayout;
  row->addWidget(AddStatic(IDC_STATIC, "Percent Done"));
  row->addWidget(AddStatic(IDC_PROGRESS_PERCENT, ""));
  row->addStretch();
  row->addWidget(AddButton(IDCANCEL_BUTTON, "Cancel"));
  layout->addLayout(row);
  SetDefID(IDCANCEL_BUTTON);
}

void CProgress2Dlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_PROGRESS_PERCENT, m_strPercent);
  DDX_Text(pDX, IDC_PROGRESS_MESSAGE, m_strMessage);
}

bool CProgress2Dlg::OnInitDialog() {
  CDialog::OnInitDialog();
  adjustSize();
  const auto place = ProgressPlace(false, OwnerRect(this), frameGeometry().size(), Stored(kProgressPosLeft),
                                   Stored(kProgressPosTop), DesktopRect());
  if (place)
    move(*place);
  else
    CenterWindow(GetMainWindow());
  m_strPercent = "0%";
  m_bar->setRange(m_nStart, std::max(m_nStart, m_nEnd));
  m_nOffset = 0;
  m_bar->setValue(m_bar->minimum());
  m_strMessage = platform::LoadString(IDS_PLEASE_WAIT);
  // Copies the two strings into their labels through DoDataExchange, so both must be set before
  // it.
  UpdateData(false);
  repaint();
  return true;
}

void CProgress2Dlg::SetRange(int32_t start, int32_t end) {
  m_nStart = start;
  m_nEnd = end;
  m_nPos = start;
  m_strPercent = Percent(0);
  // The bar counts tenths of a percent whatever units the caller's range has: with a range of
  // 0..400, SetPos(100) gives 25% and a bar value of 250.
  m_bar->setRange(0, 1000);
  m_bar->setValue(0);
  UpdateData(false);
}

void CProgress2Dlg::SetPos(int32_t position) {
  m_nPos = position + m_nOffset;
  const int percent = ProgressPercent(position, m_nStart, m_nEnd);
  // The text shows at the next refresh of the dialog's texts; the bar moves at once.
  m_strPercent = Percent(percent);
  m_bar->setValue(std::clamp(percent * 10, m_bar->minimum(), m_bar->maximum()));
}

void CProgress2Dlg::SetMessage(const std::string& text) {
  m_strMessage = text;
  UpdateData(false);
  // The dialog was sized for its first message. A longer one wraps onto more lines (at a large
  // font, most do), and a window's layout does not grow the window for a wrapped text: the dialog
  // grows to the height its layout needs at its width.
  if (QLayout* box = layout(); box && box->hasHeightForWidth()) {
    // Makes the layout take in the new text before its height is asked for. The dialog only ever
    // grows, so a shorter message later leaves its size alone.
    box->activate();
    const int needed = box->totalHeightForWidth(width());
    if (needed > height()) resize(width(), needed);
  }
}

void CProgress2Dlg::OnCancel() {
  g_Abort = 1;
  CDialog::OnCancel();  // hides; the application's progress-closing operation destroys it
}

void CProgress2Dlg::OnDestroy() { StorePlace(this); }

// ---------------------------------------------------------------- CProgress3Dlg

CProgress3Dlg::CProgress3Dlg(QWidget* parent) : CDialog(IDD_PROGRESS3, parent ? parent : GetMainWindow()) {
  setWindowTitle("Adding Audio Files");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddStatic(IDC_STATIC, "Finding Audio Files in directory:"));
  QLabel* folder = AddStatic(IDC_PROGRESS3_FOLDER, "");
  folder->setMinimumWidth(360);
  // A folder name may contain characters such as "<", which automatic format detection could take
  // for markup.
  folder->setTextFormat(Qt::PlainText);
  layout->addWidget(folder);
  QLabel* item = AddStatic(IDC_PROGRESS3_ITEM, "");
  item->setTextFormat(Qt::PlainText);
  layout->addWidget(item);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(AddButton(IDCANCEL_BUTTON, "Cancel"));
  layout->addLayout(row);
  SetDefID(IDCANCEL_BUTTON);
}

bool CProgress3Dlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  return true;
}

void CProgress3Dlg::SetFolder(const std::string& folder) { SetDlgItemText(IDC_PROGRESS3_FOLDER, folder); }
void CProgress3Dlg::SetItem(const std::string& item) { SetDlgItemText(IDC_PROGRESS3_ITEM, item); }

void CProgress3Dlg::OnCancel() {
  g_Abort = 1;
  DestroyWindow();
}

}  // namespace ui
