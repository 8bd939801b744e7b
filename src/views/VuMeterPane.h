#pragma once
// The VU-meter pane of the main frame's VU dock: left and right peak meters with their held and
// maximum marks, the dB or linear scale between them, the clip lamp and the Reset button. Levels
// come through the meter hub's inbox (any thread) and are drawn on the GUI thread only.
#include <QImage>
#include <QWidget>

#include <memory>

#include "platform/Window.h"
#include "views/model/VuMeterModel.h"

class QPushButton;
namespace ui {
class CLed;
}

namespace views {

class CVuInbox;

class CVuMeter : public QWidget {
  Q_OBJECT
 public:
  // `attach`: the pane takes the hub's levels (false for a pane that a test feeds itself).
  explicit CVuMeter(QWidget* parent = nullptr, bool attach = true);
  ~CVuMeter() override;

  // One meter update (GUI thread); the clip lamp lights for 2 s when a channel passes 0.99.
  void ShowLevels(int32_t left, int32_t right, int sampleRate);
  void ResetMeters();
  // Takes what waits in the inbox (the posted message does this).
  void TakeLevels();

  const CVuMeterModel& Model() const { return m_model; }
  void SetDbScale(bool db);
  int PaneWidth() const { return m_paneWidth; }
  QRect LeftMeterRect() const;
  QRect RightMeterRect() const;
  ui::CLed* ClipLed() const { return m_led; }
  std::shared_ptr<CVuInbox> Inbox() const { return m_inbox; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void DrawMeter(QPainter& p, const QRect& frame, int32_t level, int32_t held, int32_t maximum) const;
  void Layout();

  CVuMeterModel m_model;
  ui::CLed* m_led = nullptr;
  QPushButton* m_reset = nullptr;
  QImage m_lit, m_unlit, m_tile;
  int m_paneWidth = 25;
  int m_meterBottom = 0;
  platform::HWND m_hwnd = nullptr;
  std::shared_ptr<CVuInbox> m_inbox;
  bool m_attached = false;
};

}  // namespace views
