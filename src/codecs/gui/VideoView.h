#pragma once
// The video document and its view. The document plays its file through the player core and answers
// the transport commands; the view shows the picture fitted into its video area, a position slider
// with the start-to-end selection, buttons that set and go to the start and end points, and Extract
// Audio, which writes the sound track between the two points into a wave file and opens it.
#include <QPointer>
#include <QSlider>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "codecs/video/VideoGraph.h"
#include "ui/Document.h"

class QPushButton;
class QTimer;

namespace codecsgui {

class CVxVideoDoc : public ui::CDocument, public vxvideo::CDxVideoGraphBase {
 public:
  CVxVideoDoc();
  ~CVxVideoDoc() override;
  bool OnOpenDocument(const std::string& path) override;
  void OnCloseDocument() override;
  std::string GetWindowTitle() const override;
  // Stops playback and shows the picture where it stopped.
  void StopAndShow();
  // The picture on screen (the first one is decoded while the file opens, before any view).
  vxvideo::VideoFramePtr LatestFrame() const;
  // Where new pictures go (on the decoding thread); empty: nowhere.
  void SetViewSink(FrameSink sink);

 private:
  mutable std::mutex m_frameLock;
  vxvideo::VideoFramePtr m_latest;
  FrameSink m_viewSink;
};

// The slider that also shows the selection (0..1000).
class CVideoSlider : public QSlider {
  Q_OBJECT
 public:
  explicit CVideoSlider(QWidget* parent);
  void SetSelection(int start, int end);
  int SelectionStart() const { return m_start; }
  int SelectionEnd() const { return m_end; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_start = 0, m_end = 1000;
};

// The video area (control 3586): the picture fitted into it, margins in the view's pattern.
class CVideoArea : public QWidget {
  Q_OBJECT
 public:
  explicit CVideoArea(QWidget* parent);
  void SetFrame(vxvideo::VideoFramePtr frame);
  vxvideo::VideoFramePtr Frame() const { return m_frame; }
  void SetPictureRect(const QRect& rect);
  void SetMarginBrush(const QBrush* brush) { m_brush = brush; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  vxvideo::VideoFramePtr m_frame;
  QRect m_picture;
  const QBrush* m_brush = nullptr;
};

class CVXVideoView : public ui::CView {
  Q_OBJECT
 public:
  explicit CVXVideoView(CVxVideoDoc* document, QWidget* parent = nullptr);
  ~CVXVideoView() override;

  // The active MDI child's view when it is a video view, else null.
  static CVXVideoView* GetActiveVideoView();

  CVxVideoDoc* Document() const { return m_doc; }
  ui::IndicatorSource GetIndicatorSource() const override;
  void OnActivateView(bool activate, ui::CView* activated, ui::CView* deactivated) override;

  std::string FormatPosition() const;
  void FormatSelectionTimes(std::string* start, std::string* end, std::string* length) const;
  std::string FormatSelectionLength() const;
  // The player's frame rate, asked again when more than a second has passed since the last time.
  double GetFrameRate() const;
  std::string FormatFrameSize() const;

  int64_t StartPoint() const { return m_start; }
  int64_t EndPoint() const { return m_end; }
  bool ScaleVideo() const { return m_scale; }

  // The buttons and commands.
  void OnSetStart();
  void OnSetEnd();
  void OnGoToStart();
  void OnGoToEnd();
  void OnScaleVideo();
  void OnExtractAudio();
  // Timer 91: the slider follows the position unless the user holds it.
  void OnPositionTimer();

  CVideoSlider* Slider() const { return m_slider; }
  CVideoArea* Area() const { return m_area; }
  QPushButton* Button(unsigned id) const;

  // How an extracted wave file is opened as a document (set by the program at start-up).
  static void SetOpenDocument(std::function<bool(const std::string&)> open);
  // True (the user told) when a window shows the file: Extract Audio never writes over it.
  static void SetRefuseFileShown(std::function<bool(const std::string&)> refuse);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CloseWindow();
  platform::LRESULT OnMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam);
  void OnGraphNotify();
  void LayoutControls();
  void FitPicture();
  void UpdateSelection();
  void RefreshTexts();
  void SeekFromSlider(int value);

  CVxVideoDoc* m_doc;
  platform::HWND m_hwnd = nullptr;
  CVideoArea* m_area;
  CVideoSlider* m_slider;
  QPushButton* m_buttons[5] = {};
  QTimer* m_timer;
  std::unique_ptr<QBrush> m_marginBrush;
  int64_t m_start = 0, m_end = 1;
  mutable double m_frameRate = 0;
  mutable uint64_t m_frameRateTick = 0;
  int m_width = 0, m_height = 0;
  bool m_scale = true;
};

// Registers the video document and view with the four video templates' makers.
ui::CDocTemplate::DocMaker VideoDocumentMaker();
ui::CDocTemplate::ViewMaker VideoViewMaker();

}  // namespace codecsgui
