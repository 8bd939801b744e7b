/*
 * Shows the position and selection of whichever view is active as text in a small tool window. The
 * two update methods look for an active video view first and then for the active wave view's pane,
 * store the texts and ask for a repaint; painting just draws the stored texts. The window's place
 * and open state live in the profile: read and marked open when the dialog starts, and written
 * again as the window moves or the user closes it.
 */
#include "views/CursorWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QStyle>

#include "platform/Profile.h"
#include "ui/Document.h"
#include "ui/MainFrameInterface.h"
#include "ui/QtPlatform.h"
#include "ui/WindowHolder.h"
#include "views/VexorView.h"

namespace views {

namespace {
// Filled in OnInitDialog, so a window that has been constructed but not yet initialised is not
// found through Instance.
ui::WindowHolder<CDisplayInfo> g_cursorWindow;

// A very low window would ask for size 0 (4 * 2 / 10), which Qt does not accept, hence the minimum
// of 1.
QFont ArialOfHeight(int pixels, int weight) {
  QFont f("Arial");
  f.setPixelSize(std::max(1, pixels));
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setStyleStrategy(QFont::PreferQuality);
  return f;
}
}  // namespace

// Each axis is checked by itself, so a good x survives a bad y. For a 1000 pixel wide main window
// at 0,0, a 260 wide window, arrow 16 and caption 24, the fallback is x = 1000 - 260 - 48 = 692
// and y = 2 * 24 + 5 = 53.
QPoint CursorWindowPlace(const QRect& mainWindow, const QSize& window, int storedX, int storedY, int scrollArrowWidth,
                         int captionButtonHeight) {
  int x = storedX, y = storedY;
  if (x < mainWindow.left() || x >= mainWindow.left() + mainWindow.width())
    x = mainWindow.left() + mainWindow.width() - window.width() - 3 * scrollArrowWidth;
  if (y < mainWindow.top() || y > mainWindow.top() + mainWindow.height())
    y = mainWindow.top() + 2 * captionButtonHeight + 5;
  return {x, y};
}

CDisplayInfo::CDisplayInfo(QWidget* parent) : ui::CDialog(kTemplateId) {
  if (parent) setParent(parent, windowFlags() | Qt::Tool);
  setWindowTitle("Cursor position");
  // Qt then skips erasing the background, which holds as long as paintEvent fills the whole
  // rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(120, 60);
  resize(260, 120);
  ClearTexts();
}

CDisplayInfo::~CDisplayInfo() = default;

CDisplayInfo* CDisplayInfo::Instance() { return g_cursorWindow.Get(); }

void CDisplayInfo::ClearTexts() { CursorText = StartText = StopText = SpanText = kNothing; }

bool CDisplayInfo::OnInitDialog() {
  ui::CDialog::OnInitDialog();
  ClearTexts();
  // On a Wayland desktop the compositor may place the window itself; the stored place is asked
  // for all the same, and the desktop has the last word.
  QWidget* main = parentWidget() ? parentWidget()->window() : ui::GetMainWindow();
  if (main) {
    const QRect frame = main->frameGeometry();
    const QStyle* style = QApplication::style();
    const int arrow = style->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int caption = style->pixelMetric(QStyle::PM_TitleBarHeight);
    // With nothing stored, the default is the present position, which goes through the same check
    // against the main window.
    const int x = platform::GetProfileInt(kSection, "LastXPos", frameGeometry().left());
    const int y = platform::GetProfileInt(kSection, "LastYPos", frameGeometry().top());
    move(CursorWindowPlace(frame, frameGeometry().size(), x, y, arrow, caption));
  }
  platform::WriteProfileInt(kSection, "LastState", 1);
  g_cursorWindow.Hold(this);
  UpdateCursorTime();
  UpdateSelectionTimes();
  return true;
}

void CDisplayInfo::closeEvent(QCloseEvent* event) {
  // The close box is the user's choice: the window stays closed at the next start. The frame's
  // command closes it without a spontaneous event and leaves "LastState" as it was.
  m_userClosing = event->spontaneous();
  ui::CDialog::closeEvent(event);
  m_userClosing = false;
}

// Also reached without the close box; m_userClosing is then false and the stored state stays as it
// is.
void CDisplayInfo::OnCancel() {
  if (m_userClosing) platform::WriteProfileInt(kSection, "LastState", 0);
  DestroyWindow();
}

// Deletion is deferred because closeEvent still writes m_userClosing after the base class has
// handled the close.
void CDisplayInfo::PostNcDestroy() { deleteLater(); }

const CWaveDisp* CDisplayInfo::ActivePane() {
  CVexorView* view = CVexorView::GetActiveWaveView();
  if (!view) {
    ClearTexts();
    return nullptr;
  }
  return view->GetSourceActive() ? &view->SourcePane : &view->DestPane;
}

// The active video view's texts, when a video window is the active one.
static const ui::CView* ActiveVideoView(ui::IndicatorSource* source) {
  // Fills source for any active view, even when the result is null because the view is not a video
  // one; callers may use it only after a non-null result.
  ui::IMainFrame* frame = ui::MainFrame();
  const ui::CView* view = frame ? frame->ActiveView() : nullptr;
  if (!view) return nullptr;
  *source = view->GetIndicatorSource();
  return source->kind == ui::ViewKind::Video ? view : nullptr;
}

// The order matters: ActivePane clears the texts when there is no wave view, so it must not be
// asked while a video view supplies them.
void CDisplayInfo::UpdateCursorTime() {
  ui::IndicatorSource video;
  if (ActiveVideoView(&video))
    CursorText = video.videoPosition;
  else if (const CWaveDisp* pane = ActivePane())
    CursorText = pane->FormatPosition(static_cast<uint32_t>(pane->PlayCursorPos));
  update();
}

void CDisplayInfo::UpdateSelectionTimes() {
  ui::IndicatorSource video;
  if (ActiveVideoView(&video)) {
    StartText = video.videoStart;
    StopText = video.videoEnd;
    SpanText = video.videoSelection;
  } else if (const CWaveDisp* pane = ActivePane()) {
    pane->FormatSelection(&StartText, &StopText, &SpanText);
  }
  update();
}

void CDisplayInfo::resizeEvent(QResizeEvent* event) {
  ui::CDialog::resizeEvent(event);
  const int cy = height();
  m_cursorFont = ArialOfHeight(4 * cy / 10, 500);
  m_labelFont = ArialOfHeight(cy / 5, 400);
  update();
}

// Stores the frame's corner, not the client area's, because move() in OnInitDialog places the
// frame.
void CDisplayInfo::moveEvent(QMoveEvent* event) {
  ui::CDialog::moveEvent(event);
  if (!isVisible()) return;
  platform::WriteProfileInt(kSection, "LastXPos", frameGeometry().left());
  platform::WriteProfileInt(kSection, "LastYPos", frameGeometry().top());
}

void CDisplayInfo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  p.setPen(QColor(0, 255, 0));
  p.setFont(m_cursorFont);
  p.drawText(rect(), Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(CursorText));
  p.setFont(m_labelFont);
  // Measured after the label font is set. Each rectangle ends one line lower than the one before
  // and aligns its text to the bottom: with a line of 28 in a height of 120 the texts end at 64,
  // 92 and 120.
  const int line = p.fontMetrics().height();
  const int bottom = height();
  p.drawText(QRect(0, 0, width(), bottom - 2 * line), Qt::AlignLeft | Qt::AlignBottom,
             QString::fromStdString("Start = " + StartText));
  p.drawText(QRect(0, 0, width(), bottom - line), Qt::AlignLeft | Qt::AlignBottom,
             QString::fromStdString("Stop = " + StopText));
  p.drawText(QRect(0, 0, width(), bottom), Qt::AlignLeft | Qt::AlignBottom,
             QString::fromStdString("Span = " + SpanText));
}

}  // namespace views
