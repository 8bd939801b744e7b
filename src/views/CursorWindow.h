#pragma once
// The "Cursor position" window: the play-cursor time of the active audio view in large green
// digits on black, and the selection's start, stop and span below. It exists at most once; the
// frame's Time Display command opens and closes it, and it opens at start-up when it was open at
// the last exit ("LastState" of "DispWindow").
#include <QFont>
#include <QRect>

#include <string>

#include "ui/Dialog.h"

class CWaveDisp;

namespace views {

// Where the window goes: the stored place unless it lies off the main window (another monitor
// then), in which case near the main window's top-right corner.
QPoint CursorWindowPlace(const QRect& mainWindow, const QSize& window, int storedX, int storedY, int scrollArrowWidth,
                         int captionButtonHeight);

class CDisplayInfo : public ui::CDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplateId = 410;
  static constexpr const char* kSection = "DispWindow";
  static constexpr const char* kNothing = "--:--:--:--";

  explicit CDisplayInfo(QWidget* parent = nullptr);
  ~CDisplayInfo() override;
  // The open window, or null.
  static CDisplayInfo* Instance();

  void UpdateCursorTime();
  void UpdateSelectionTimes();

  std::string CursorText, StartText, StopText, SpanText;
  const QFont& CursorFont() const { return m_cursorFont; }
  const QFont& LabelFont() const { return m_labelFont; }

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void ClearTexts();
  // The active wave view's chosen pane; with no wave view the texts are cleared and null returned.
  const CWaveDisp* ActivePane();
  QFont m_cursorFont, m_labelFont;
  bool m_userClosing = false;
};

}  // namespace views
