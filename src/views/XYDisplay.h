#pragma once
// The "X-Y Vector Display" tool window: a round scope of the left channel (up) against the right
// channel (across) of what the transport plays or records, gain sliders for both axes, and the
// averaged phase line with its angle. Blocks come through the meter hub's inbox; the average
// advances when a block arrives and a repaint only draws.
#include <QWidget>

#include <memory>
#include <vector>

#include "devices/MeterFeed.h"
#include "ui/FancyDialog.h"
#include "views/model/XYScope.h"
#include "wave/WaveBuffer.h"

class QComboBox;
class QLineEdit;
namespace ui {
class CSliderCtrl;
}

namespace views {

class CXYInbox;

class CXYDisplay : public ui::CFancyDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplateId = 390;
  static constexpr unsigned kScope = 1608, kVerticalGain = 1607, kHorizontalGain = 1606, kAveraging = 1446,
                            kAngle = 3553;

  explicit CXYDisplay(QWidget* parent = nullptr);
  ~CXYDisplay() override;

  // Takes the newest block (and a restart) from the inbox; the posted message does this.
  void TakeNewData();
  // A block as the transport would hand it (tests, and TakeNewData).
  void ShowBlock(const MeterBlock& block);

  double VerticalGain() const { return m_verticalGain; }
  double HorizontalGain() const { return m_horizontalGain; }
  const CXYScopeModel& Model() const { return m_model; }
  bool IsOpen() const { return m_open; }
  // The scope's square (client coordinates), shrunk as the trace is drawn.
  QRect ScopeSquare() const;
  void PaintScope(QPainter& p);

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void OnVScroll(int code, int position, QWidget* control) override;
  void OnHScroll(int code, int position, QWidget* control) override;
  void PostNcDestroy() override;

 private:
  void OnSelchangeAveraging();

  CXYScopeModel m_model;
  CWaveBuffer m_feed{4096, 4096};
  std::vector<int32_t> m_samples;
  int m_channels = 0;
  double m_verticalGain = 1.0, m_horizontalGain = 1.0;
  bool m_open = false;
  QWidget* m_scope = nullptr;
  std::shared_ptr<CXYInbox> m_inbox;
};

}  // namespace views
