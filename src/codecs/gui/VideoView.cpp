/*
 * Plays a film and shows it in a window, with marks for the stretch whose sound is to be
 * extracted. Decoded pictures arrive on the decoding thread, are kept by the document under its
 * frame lock and pass through the view's sink into a one-picture mailbox; a posted message then
 * brings them to the video area on the GUI thread. Player notices come through the same window
 * handle, and a timer moves the slider to the player's position, while the slider, when let go,
 * seeks the other way. The sink has to be emptied before the view goes, and the document must
 * outlive the view.
 */
#include "codecs/gui/VideoView.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionSlider>
#include <QTimer>

#include <algorithm>
#include <filesystem>

#include "codecs/ExternalConverters.h"
#include "codecs/video/VideoTimes.h"
#include "platform/FileDialog.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "platform/Tick.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/MainFrameInterface.h"
#include "ui/QtPlatform.h"

namespace codecsgui {

namespace fs = std::filesystem;
using namespace vxvideo;

namespace {

// A new picture waits in the view's mailbox.
constexpr uint32_t WM_VIDEO_FRAME = platform::WM_USER + 7;
// Media times count 10,000 units to the millisecond, so 400,000 is 40 ms, the length of one
// picture at 25 per second.
constexpr int64_t kFortyMs = 400000;
constexpr int64_t kSecond = kMediaUnitsPerSecond;
constexpr const char* kVideoSection = "Video";

// Being a local static, the hook exists from its first use, whatever the order of start-up. It
// stays empty until set, so callers test it before calling.
std::function<bool(const std::string&)>& OpenDocumentHook() {
  static std::function<bool(const std::string&)> open;
  return open;
}

std::function<bool(const std::string&)>& RefuseFileShownHook() {
  static std::function<bool(const std::string&)> refuse;
  return refuse;
}

// The margins' pattern: a fine diagonal weave in two greys.
QPixmap MarginPattern() {
  QPixmap tile(8, 8);
  tile.fill(QColor(96, 96, 104));
  QPainter p(&tile);
  p.setPen(QColor(128, 128, 140));
  // Each step sets one dot on either diagonal. The tiles repeat edge to edge, which joins the
  // crosses into one weave.
  for (int i = 0; i < 8; ++i) {
    p.drawPoint(i, i);
    p.drawPoint(i, 7 - i);
  }
  return tile;
}

// The latest picture for the GUI thread: the decoding thread replaces it and posts once until the
// view has taken it, so a busy GUI never queues pictures up.
struct FrameMailbox {
  // Guards both fields below: the picture and the flag have to change together, or a picture could
  // be left waiting with no message on its way.
  std::mutex lock;
  VideoFramePtr frame;
  // True from a successful post until the GUI thread takes the picture.
  bool posted = false;
};

// A click on the slider's track puts the handle there and holds it as a drag, so that letting go
// seeks to the place clicked; the style's own default would step a page towards it instead.
class ClickToPlaceStyle : public QProxyStyle {
 public:
  // Changes this one hint and leaves every other to the base style, so the slider still looks like
  // the rest of the application.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton | Qt::MiddleButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

// ---------------------------------------------------------------- document

CVxVideoDoc::CVxVideoDoc() {
  // The view's sink runs with m_frameLock held, so it must not call LatestFrame or SetViewSink,
  // which take the same non-recursive lock. The picture is stored before it is moved on, so that a
  // view made later can still show it.
  setFrameSink([this](VideoFramePtr frame) {
    std::lock_guard lock(m_frameLock);
    m_latest = frame;
    if (m_viewSink) m_viewSink(std::move(frame));
  });
  // Makes one command handler per offset; the offset is copied into the handler, which outlives
  // this constructor.
  auto seekBy = [this](int64_t offset) { return [this, offset] { seekRelative(offset); }; };
  MapCommand(ID_PLAY_FILE, [this] { run(); });
  MapUpdate(ID_PLAY_FILE, [this](ui::CCmdUI& ui) {
    ui.Enable(isOpen());
    ui.SetCheck(isRunning());
  });
  // Pause and Stop do the same: both halt where the film is, and both show a check mark while a
  // film is open but not running.
  for (unsigned id : {ID_PAUSE_FILE, ID_STOP_FILE}) {
    MapCommand(id, [this] { StopAndShow(); });
    MapUpdate(id, [this](ui::CCmdUI& ui) {
      ui.Enable(isRunning());
      ui.SetCheck(isOpen() && !isRunning());
    });
  }
  MapCommand(ID_PLAY_STOP, [this] { togglePlay(); });
  MapUpdate(ID_PLAY_STOP, [this](ui::CCmdUI& ui) { ui.Enable(isOpen()); });
  // Signed offsets from the present position: 40 ms, one second or ten seconds either way. Each
  // pair shares the test for a file that can be sought.
  const std::pair<unsigned, int64_t> seeks[] = {
      {ID_FAST_FORWARD, kFortyMs},    {ID_NUDGE_END_RIGHT, kFortyMs}, {ID_SKIP_BACK, -kFortyMs},
      {ID_NUDGE_END_LEFT, -kFortyMs}, {ID_PAGE_FORWARD, kSecond},     {ID_PAGE_BACK, -kSecond},
      {ID_NEXT_PANE, 10 * kSecond},   {ID_PREV_PANE, -10 * kSecond},
  };
  auto canSeekUpdate = [this](ui::CCmdUI& ui) { ui.Enable(isOpen() && canSeek()); };
  for (const auto& [id, offset] : seeks) {
    MapCommand(id, seekBy(offset));
    MapUpdate(id, canSeekUpdate);
  }
  // Rewind and to-the-end work whenever the file can be sought.
  MapCommand(ID_REWIND_FILE, [this] { seekToStart(); });
  MapUpdate(ID_REWIND_FILE, canSeekUpdate);
  MapCommand(ID_FAST_FORWARD_TO_END, [this] { seekToEnd(); });
  MapUpdate(ID_FAST_FORWARD_TO_END, canSeekUpdate);
  // No camera on this platform.
  MapUpdate(ID_VIDEO_ADJUST_CAMERA, [](ui::CCmdUI& ui) { ui.Enable(false); });
}

// Detaching the sink comes first, so that no picture on its way during the release reaches a view.
// The release may already have run from OnCloseDocument or the view's destructor, so it has to
// bear being repeated.
CVxVideoDoc::~CVxVideoDoc() {
  SetViewSink(nullptr);
  releaseGraph();
}

// The result follows the HRESULT rule: negative is failure, and zero or any positive code counts
// as opened. The status text set here is replaced when the view's constructor has finished.
bool CVxVideoDoc::OnOpenDocument(const std::string& path) {
  platform::ShowStatusText(platform::LoadString(IDS_VIDEO_OPENING));
  return openMediaFile(path) >= 0;
}

void CVxVideoDoc::OnCloseDocument() {
  SetViewSink(nullptr);
  releaseGraph();
}

// The file's name only: the position changes all the time and belongs to the status bar.
std::string CVxVideoDoc::GetWindowTitle() const { return GetTitle(); }

void CVxVideoDoc::StopAndShow() { stop(); }

// Hands out a copy of the pointer taken under the lock, as the decoding thread may replace
// m_latest at any moment.
VideoFramePtr CVxVideoDoc::LatestFrame() const {
  std::lock_guard lock(m_frameLock);
  return m_latest;
}

// Takes the lock under which the sink is called, so this waits for a call in progress. Once it
// returns, the former sink is not running and will not be called again, which is what lets a view
// be destroyed after passing an empty one.
void CVxVideoDoc::SetViewSink(FrameSink sink) {
  std::lock_guard lock(m_frameLock);
  m_viewSink = std::move(sink);
}

// ---------------------------------------------------------------- slider and area

CVideoSlider::CVideoSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  // The scale is thousandths of the film's length, so it need not change from file to file. Ticks
  // stand every 2 % and a page step is 5 %.
  setRange(0, 1000);
  setTickInterval(20);
  setTickPosition(QSlider::TicksBelow);
  setPageStep(50);
  setObjectName(QString::number(IDC_VIDEO_SLIDER));
  // QWidget::setStyle does not take ownership, so the slider is made the style's parent and
  // deletes it.
  auto* style = new ClickToPlaceStyle;
  style->setParent(this);
  setStyle(style);
}

// Both ends are held to the slider's range but not put in order: a start after the end is kept as
// given, and the band is then left out.
void CVideoSlider::SetSelection(int start, int end) {
  m_start = std::clamp(start, 0, 1000);
  m_end = std::clamp(end, 0, 1000);
  update();
}

void CVideoSlider::paintEvent(QPaintEvent* event) {
  QSlider::paintEvent(event);
  if (m_end <= m_start) return;
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  // The handle's centre travels the groove's width less one handle, starting half a handle in.
  // With a groove of 500 and a handle of 20, value 500 lies 10 + 240 = 250 pixels from the
  // groove's left edge, so the band's ends match the handle's centre.
  const int span = groove.width() - handle.width();
  auto x = [&](int value) {
    return groove.left() + handle.width() / 2 + QStyle::sliderPositionFromValue(0, 1000, value, span);
  };
  QPainter p(this);
  const QColor band = palette().color(QPalette::Highlight);
  // Drawn after the slider itself, so it lies over groove and handle. A QRect made from two points
  // includes both, which makes the band five pixels high.
  p.fillRect(QRect(QPoint(x(m_start), groove.center().y() - 2), QPoint(x(m_end), groove.center().y() + 2)), band);
}

CVideoArea::CVideoArea(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::number(IDC_VIDEO_AREA));
  // Tells Qt not to clear the background first. In return paintEvent has to cover every pixel: the
  // margins with the brush, the picture's rectangle with the image or black.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CVideoArea::SetFrame(VideoFramePtr frame) {
  m_frame = std::move(frame);
  // A new picture leaves the margins as they were, so only its own rectangle is repainted.
  update(m_picture);
}

void CVideoArea::SetPictureRect(const QRect& rect) {
  m_picture = rect;
  // The margins change with the rectangle, so here the whole area is repainted.
  update();
}

void CVideoArea::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QBrush background = m_brush ? *m_brush : QBrush(QColor(32, 32, 32));
  // The margins are what remains of the widget without the picture. Clipping to them keeps the
  // background from being painted under the picture and flickering through.
  QRegion margins(rect());
  margins -= m_picture;
  p.setClipRegion(margins);
  p.fillRect(rect(), background);
  p.setClipping(false);
  if (m_frame && !m_picture.isEmpty()) {
    // This QImage only wraps the frame's memory, without a copy, and m_frame keeps that memory
    // alive while it is drawn. Rows are taken as packed, four bytes a pixel with no padding
    // between them.
    const QImage image(reinterpret_cast<const uchar*>(m_frame->pixels.data()), m_frame->width, m_frame->height,
                       m_frame->width * 4, QImage::Format_RGB32);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(m_picture, image);
  } else if (!m_picture.isEmpty()) {
    p.fillRect(m_picture, Qt::black);
  }
}

// ---------------------------------------------------------------- view

CVXVideoView::CVXVideoView(CVxVideoDoc* document, QWidget* parent) : ui::CView(document, parent), m_doc(document) {
  setObjectName(QString::number(IDD_VIDEO_VIEW));
  m_area = new CVideoArea(this);
  m_slider = new CVideoSlider(this);
  // The order here fixes the indices used by the connections below and by LayoutControls; index 4
  // is the extraction button, which OnExtractAudio greys.
  const std::pair<unsigned, const char*> buttons[] = {
      {IDC_VIDEO_SET_START, "Set Start Pt"}, {IDC_VIDEO_SET_END, "Set End Point"}, {IDC_VIDEO_GO_START, "Go To Start"},
      {IDC_VIDEO_GO_END, "Go to to End "},   {IDC_VIDEO_EXTRACT, "Extract Audio"},
  };
  for (int i = 0; i < 5; ++i) {
    m_buttons[i] = new QPushButton(buttons[i].second, this);
    m_buttons[i]->setObjectName(QString::number(buttons[i].first));
    // Reachable with Tab, but a mouse click does not take the keyboard focus away from where it
    // was.
    m_buttons[i]->setFocusPolicy(Qt::TabFocus);
  }
  connect(m_buttons[0], &QPushButton::clicked, this, [this] { OnSetStart(); });
  connect(m_buttons[1], &QPushButton::clicked, this, [this] { OnSetEnd(); });
  connect(m_buttons[2], &QPushButton::clicked, this, [this] { OnGoToStart(); });
  connect(m_buttons[3], &QPushButton::clicked, this, [this] { OnGoToEnd(); });
  connect(m_buttons[4], &QPushButton::clicked, this, [this] { OnExtractAudio(); });
  // A drag seeks when the slider is let go; keys, the wheel and page clicks seek at once.
  connect(m_slider, &QSlider::sliderReleased, this, [this] { SeekFromSlider(m_slider->sliderPosition()); });
  // Qt sends this signal when sliderPosition is already moved but value is not, hence the position
  // is read. SliderMove is left out because it comes all through a drag, and each one would start
  // a seek.
  connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderMove) SeekFromSlider(m_slider->sliderPosition());
  });
  MapCommand(ID_VIDEO_EXTRACT_AUDIO, [this] { OnExtractAudio(); });
  // The command follows the button's state, so greying the button during an extraction also blocks
  // the command.
  MapUpdate(ID_VIDEO_EXTRACT_AUDIO,
            [this](ui::CCmdUI& ui) { ui.Enable(m_doc->isOpen() && m_buttons[4]->isEnabled()); });
  MapCommand(ID_FILE_CLOSE, [this] { CloseWindow(); });
  MapUpdate(ID_FILE_CLOSE, [](ui::CCmdUI& ui) { ui.Enable(true); });
  MapCommand(IDC_SCALE_VIDEO, [this] { OnScaleVideo(); });
  MapUpdate(IDC_SCALE_VIDEO, [this](ui::CCmdUI& ui) { ui.SetCheck(m_scale); });

  // Pictures and the player's events reach the view through its window handle.
  auto mailbox = std::make_shared<FrameMailbox>();
  // The handler and the sink below each hold the mailbox through a shared pointer, so it lives as
  // long as either of them.
  m_hwnd = ui::CreateWindowHandle(this, [this, mailbox](uint32_t msg, platform::WPARAM w, platform::LPARAM l) {
    if (msg == WM_VIDEO_FRAME) {
      VideoFramePtr frame;
      {
        std::lock_guard lock(mailbox->lock);
        frame = std::move(mailbox->frame);
        mailbox->posted = false;
      }
      // The picture is shown after the lock is released, so the decoding thread does not wait for
      // the GUI's work on it.
      if (frame) m_area->SetFrame(std::move(frame));
      return platform::LRESULT{0};
    }
    return OnMessage(msg, w, l);
  });
  platform::HWND hwnd = m_hwnd;
  // Runs on the decoding thread and touches only the mailbox and the handle, no widget. If three
  // pictures arrive before the GUI gets round to them, one message is posted and the third picture
  // is shown. When a post fails the flag stays false, and the next picture tries again.
  m_doc->SetViewSink([mailbox, hwnd](VideoFramePtr frame) {
    std::lock_guard lock(mailbox->lock);
    mailbox->frame = std::move(frame);
    if (!mailbox->posted) mailbox->posted = hwnd->Post(WM_VIDEO_FRAME);
  });
  // Shows the picture that came before this view had a sink; otherwise the area would stay black
  // until the next one is decoded.
  m_area->SetFrame(m_doc->LatestFrame());

  // The initial update.
  m_timer = new QTimer(this);
  connect(m_timer, &QTimer::timeout, this, [this] { OnPositionTimer(); });
  m_timer->start(200);
  // The scale choice is kept between sessions.
  m_scale = platform::GetProfileInt(kVideoSection, "ScaleVideo", 1) != 0;
  // With any other setting no brush is made: the area falls back to dark grey and the view to the
  // palette's window colour.
  if (GetGlobals().DefaultColors == 0) {
    m_marginBrush = std::make_unique<QBrush>(MarginPattern());
    // The area keeps a bare pointer to a brush this view owns, so replacing the brush means
    // telling the area as well.
    m_area->SetMarginBrush(m_marginBrush.get());
  }
  m_slider->SetSelection(0, 1000);
  m_start = 0;
  // Without seeking there is no usable length to mark, and an end of 1 lies below the 10,000 units
  // that OnExtractAudio takes as "to the end of the track".
  m_end = m_doc->canSeek() ? m_doc->getDuration() : 1;
  m_frameRate = m_doc->getFrameRate();
  m_frameRateTick = platform::GetTickCount64();
  m_doc->getVideoSize(&m_width, &m_height);
  setMinimumSize(300, 200);
  LayoutControls();
  platform::ShowStatusText(platform::LoadString(IDS_READY));
}

CVXVideoView::~CVXVideoView() {
  // Teardown runs from the sources of work to the handle: timer, picture sink, player, and only
  // then the window handle, which the player was given through FitPicture.
  m_timer->stop();
  // No picture reaches the view once it is gone; the document's player goes with its window.
  m_doc->SetViewSink(nullptr);
  m_doc->releaseGraph();
  ui::DetachWindowHandle(m_hwnd);
}

void CVXVideoView::SetOpenDocument(std::function<bool(const std::string&)> open) {
  OpenDocumentHook() = std::move(open);
}

void CVXVideoView::SetRefuseFileShown(std::function<bool(const std::string&)> refuse) {
  RefuseFileShownHook() = std::move(refuse);
}

// Null when there is no main frame, no active view, or an active view of another kind.
CVXVideoView* CVXVideoView::GetActiveVideoView() {
  ui::IMainFrame* frame = ui::MainFrame();
  return frame ? dynamic_cast<CVXVideoView*>(frame->ActiveView()) : nullptr;
}

// The ids live only in the object names, as decimal text, so the search compares names. An unknown
// id gives null.
QPushButton* CVXVideoView::Button(unsigned id) const {
  for (QPushButton* b : m_buttons)
    if (b->objectName() == QString::number(id)) return b;
  return nullptr;
}

// The message's parameters are ignored, as the events themselves are fetched from the player.
platform::LRESULT CVXVideoView::OnMessage(uint32_t msg, platform::WPARAM, platform::LPARAM) {
  if (msg == WM_GRAPHNOTIFY) OnGraphNotify();
  return 0;
}

void CVXVideoView::OnGraphNotify() {
  // Every waiting event: one notification may stand for several.
  long code = 0, p1 = 0, p2 = 0;
  while (m_doc->getEvent(&code, &p1, &p2)) {
    // For an abort the first parameter carries the error code. At the end of the film the player
    // is stopped explicitly, so that the commands show it as no longer running.
    if (code == EC_ERRORABORT) m_doc->reportStreamError(static_cast<HRESULT>(p1));
    if (code == EC_COMPLETE) m_doc->StopAndShow();
  }
  OnPositionTimer();
}

void CVXVideoView::OnPositionTimer() {
  // While the user holds the handle the timer leaves it alone, or it would be pulled back five
  // times a second. setValue triggers neither signal connected to seeking, so following the player
  // does not seek.
  if (!m_slider->isSliderDown()) m_slider->setValue(m_doc->getPositionPermille());
  if (ui::IMainFrame* frame = ui::MainFrame(); frame && frame->ActiveView() == this) frame->UpdateCursorTime();
}

// Reads the position back after the seek, so the slider shows where the player really landed.
void CVXVideoView::SeekFromSlider(int value) {
  m_doc->setPositionPermille(value);
  OnPositionTimer();
}

void CVXVideoView::UpdateSelection() {
  const int64_t duration = m_doc->getDuration();
  // A damaged film can give a picture a time past its length: the mark is shown at the end.
  const auto permille = [duration](int64_t at) {
    return static_cast<int>(std::clamp<int64_t>(at, 0, duration) * 1000 / duration);
  };
  // A length of zero would divide by zero in permille, so the band is then left as it was. For a
  // film of 60 s, a mark at 15 s gives 150,000,000 * 1000 / 600,000,000 = 250.
  if (duration > 0) m_slider->SetSelection(permille(m_start), permille(m_end));
  if (ui::IMainFrame* frame = ui::MainFrame(); frame && frame->ActiveView() == this) frame->UpdateIndicators();
}

// Without seeking the marks fall back to the whole film: start 0 here, the full length in
// OnSetEnd. Neither method compares the two marks; a start after the end is met when extracting.
void CVXVideoView::OnSetStart() {
  m_start = m_doc->canSeek() ? m_doc->getPosition() : 0;
  UpdateSelection();
}

void CVXVideoView::OnSetEnd() {
  m_end = m_doc->canSeek() ? m_doc->getPosition() : m_doc->getDuration();
  UpdateSelection();
}

void CVXVideoView::OnGoToStart() {
  m_doc->setPosition(m_start);
  OnPositionTimer();
}

void CVXVideoView::OnGoToEnd() {
  m_doc->setPosition(m_end);
  OnPositionTimer();
}

void CVXVideoView::OnScaleVideo() {
  m_scale = !m_scale;
  // Saved at once rather than on closing, so the next video view opened starts with the same
  // choice.
  platform::WriteProfileInt(kVideoSection, "ScaleVideo", m_scale ? 1 : 0);
  FitPicture();
}

void CVXVideoView::OnExtractAudio() {
  // Only one long process runs at a time, so a second one is refused before anything is touched.
  if (g_Busy) {
    platform::AfxMessageBox(IDS_PROCESS_ALREADY_RUNNING);
    return;
  }
  // Playback stops before the remaining checks, so the film stays stopped even if the user cancels
  // the file dialog.
  m_doc->StopAndShow();
  const fs::path video(m_doc->GetPathName());
  if (!m_doc->hasSoundTrack()) {
    platform::AfxMessageBox(platform::LoadFormatString1(IDS_VIDEO_NO_SOUND_TRACK, video.string()),
                            platform::MB_OK | platform::MB_ICONINFORMATION);
    return;
  }
  // An end point below a millisecond means "to the end of the track".
  if (m_end >= 10000 && m_start > m_end) {
    platform::AfxMessageBox(IDS_VIDEO_START_AFTER_END, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return;
  }
  platform::FileDialogRequest request;
  request.save = true;
  request.filter = "Wave Files (*.wav)|*.wav|All files (*.*)|*.*||";
  request.defaultExtension = "wav";
  // Proposes the film's own folder and name: trip.avi leads to trip.wav beside it.
  request.initialName = (video.parent_path() / (video.stem().string() + ".wav")).string();
  request.flags = platform::OFN_OVERWRITEPROMPT;
  const std::optional<std::string> chosen = platform::RequestFileName(request);
  if (!chosen) return;
  // Kept apart from the chosen name because the extraction can write to another path, which it
  // leaves in this variable.
  std::string output = *chosen;
  // The hook tells the user itself, so nothing more is said here.
  if (RefuseFileShownHook() && RefuseFileShownHook()(output)) return;
  m_buttons[4]->setEnabled(false);
  platform::BeginWaitCursor();
  g_Abort = 0;
  // A failure was told by the extraction itself, naming its cause; a second box would only repeat it.
  std::error_code ec;
  // Asked before the extraction, since afterwards a file of that name could be the one just
  // written.
  const bool replacing = fs::exists(*chosen, ec);
  const int rc = ExtractVideoAudio(video.string(), output, m_start, m_end);
  // The user agreed to replace the chosen file. The sound was written beside it, so that a failed
  // or cancelled extraction leaves that file whole, and only now takes its place.
  if (rc == 0 && replacing && !fs::equivalent(output, *chosen, ec)) {
    // On success output becomes the chosen name; on failure it still names the file written beside
    // it. Either way it names the file that holds the new sound, and that one is opened below.
    fs::rename(output, *chosen, ec);
    if (ec)
      platform::MessageBox(*chosen + "\nThe file could not be replaced (" + ec.message() +
                           "). The extracted sound was written to:\n" + output);
    else
      output = *chosen;
  }
  if (rc == 0 && OpenDocumentHook()) OpenDocumentHook()(output);
  // No return lies between greying the button and this line, so every outcome gives the button,
  // cursor and status text back.
  m_buttons[4]->setEnabled(true);
  platform::ShowStatusText(platform::LoadString(IDS_READY));
  platform::EndWaitCursor();
}

std::string CVXVideoView::FormatPosition() const { return FormatMediaTime(m_doc->isOpen() ? m_doc->getPosition() : 0); }

// Each pointer may be null when the caller does not want that text.
void CVXVideoView::FormatSelectionTimes(std::string* start, std::string* end, std::string* length) const {
  if (start) *start = FormatMediaTime(m_start);
  if (end) *end = FormatMediaTime(m_end);
  if (length) *length = FormatMediaLength(m_start, m_end);
}

std::string CVXVideoView::FormatSelectionLength() const { return FormatMediaLength(m_start, m_end); }

double CVXVideoView::GetFrameRate() const {
  const uint64_t now = platform::GetTickCount64();
  // The status bar may ask often, so the rate is kept for a second; the members are mutable
  // because the asking method is const.
  if (now - m_frameRateTick > 1000) {
    m_frameRate = m_doc->getFrameRate();
    m_frameRateTick = now;
  }
  return m_frameRate;
}

std::string CVXVideoView::FormatFrameSize() const { return std::to_string(m_width) + "x" + std::to_string(m_height); }

ui::IndicatorSource CVXVideoView::GetIndicatorSource() const {
  ui::IndicatorSource source;
  source.kind = ui::ViewKind::Video;
  source.frameSize = FormatFrameSize();
  source.frameRate = GetFrameRate();
  FormatSelectionTimes(&source.videoStart, &source.videoEnd, &source.videoSelection);
  source.videoPosition = FormatPosition();
  return source;
}

void CVXVideoView::OnActivateView(bool activate, ui::CView*, ui::CView*) {
  if (!activate) return;
  if (ui::IMainFrame* frame = ui::MainFrame()) frame->UpdateIndicators();
}

// Close Source closes the video's window, as it closes an audio document's; never inside the
// command itself: the window goes once the command has returned.
void CVXVideoView::CloseWindow() {
  // Climbs from the view to the MDI window that holds it. A view outside such a window has nothing
  // to close.
  QWidget* window = parentWidget();
  while (window && !qobject_cast<QMdiSubWindow*>(window)) window = window->parentWidget();
  if (!window) return;
  // A zero timer fires once control is back in the event loop. The guarded pointer turns null if
  // the window has gone by then.
  QTimer::singleShot(0, window, [target = QPointer<QWidget>(window)] {
    if (target) target->close();
  });
}

// Ctrl+F4 closes the window, wherever in it the keyboard is (a key its control leaves comes here).
void CVXVideoView::keyPressEvent(QKeyEvent* event) {
  // The modifiers must be exactly Ctrl, so Ctrl+Shift+F4 goes on to the base class.
  if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::ControlModifier) {
    CloseWindow();
    return;
  }
  ui::CView::keyPressEvent(event);
}

void CVXVideoView::resizeEvent(QResizeEvent* event) {
  ui::CView::resizeEvent(event);
  LayoutControls();
}

void CVXVideoView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), m_marginBrush ? *m_marginBrush : palette().brush(QPalette::Window));
}

void CVXVideoView::LayoutControls() {
  const int w = width(), h = height();
  // Below this size the margins would leave nothing to lay out.
  if (w < 20 || h < 20) return;
  const int sliderHeight = m_slider->sizeHint().height();
  int buttonHeight = 0;
  for (QPushButton* b : m_buttons) buttonHeight = std::max(buttonHeight, b->sizeHint().height());
  // The 16 is four gaps of 4: above the slider, above each button row and below the last. With a
  // height of 400, a slider of 25 and buttons of 24, the area ends at 311, the slider starts at
  // 315 and the rows at 344 and 372, leaving 4 at the bottom.
  const int areaBottom = std::max(10, h - 16 - sliderHeight - 2 * buttonHeight);
  m_area->setGeometry(QRect(QPoint(10, 10), QPoint(w - 10 - 1, areaBottom - 1)));
  const int sliderTop = areaBottom + 4;
  m_slider->setGeometry(10, sliderTop, w - 20, sliderHeight);
  const int row1 = sliderTop + sliderHeight + 4, row2 = row1 + buttonHeight + 4;
  auto place = [&](QPushButton* b, int x, int y) { b->setGeometry(x, y, b->sizeHint().width(), buttonHeight); };
  place(m_buttons[0], 10, row1);
  place(m_buttons[1], w - 10 - m_buttons[1]->sizeHint().width(), row1);
  place(m_buttons[2], 10, row2);
  place(m_buttons[3], w - 10 - m_buttons[3]->sizeHint().width(), row2);
  place(m_buttons[4], 10 + (w - 20 - m_buttons[4]->sizeHint().width()) / 2, row2);
  FitPicture();
}

void CVXVideoView::FitPicture() {
  const VideoRect area{0, 0, m_area->width(), m_area->height()};
  // A null rectangle asks the player for the unscaled picture. The player works out the placing,
  // so videoRect is read only after this call.
  m_doc->setRenderWindowRect(m_hwnd, m_scale ? &area : nullptr);
  const VideoRect& r = m_doc->videoRect();
  m_area->SetPictureRect(QRect(QPoint(r.left, r.top), QSize(r.Width(), r.Height())));
}

ui::CDocTemplate::DocMaker VideoDocumentMaker() {
  return [] { return std::make_unique<CVxVideoDoc>(); };
}

ui::CDocTemplate::ViewMaker VideoViewMaker() {
  return [](ui::CDocument* document) -> ui::CView* {
    // A document of another kind gives no view rather than a wrongly cast one.
    auto* video = dynamic_cast<CVxVideoDoc*>(document);
    return video ? new CVXVideoView(video) : nullptr;
  };
}

}  // namespace codecsgui
