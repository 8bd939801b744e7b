#pragma once
// The recording dialog's level display as one widget: two meters (lit and unlit strips with the
// held-peak line), the dB scale beside the left meter, a clip box above each meter that stays red
// for three seconds after a peak reaches full scale, and the state box below. In mono the left
// meter, its clip box and its label are hidden and the one channel shows on the right meter.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

namespace devgui {

class CRecordMeters : public QWidget {
  Q_OBJECT
 public:
  explicit CRecordMeters(QWidget* parent = nullptr);

  // One meter update with the transport's peaks (24-bit scale; the right peak is 0 for mono).
  void SetPeaks(int32_t left, int32_t right);
  // Levels, held peaks and clip boxes back to rest.
  void Reset();
  void SetMono(bool mono);
  bool IsMono() const { return m_mono; }
  // The state box: its text and colour (0x00BBGGRR).
  void SetState(const std::string& text, uint32_t colour);
  const std::string& StateText() const { return m_stateText; }

  // Channel 0 left, 1 right (in mono the one channel is 1).
  double HeldPeak(int channel) const { return m_held[channel & 1]; }
  int32_t Level(int channel) const { return m_level[channel & 1]; }
  bool ClipLit(int channel) const;

  // Milliseconds of a monotonic clock (tests inject one).
  std::function<uint32_t()> tick;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect MeterRect(int channel) const;
  QRect ClipRect(int channel) const;
  QRect StateRect() const;
  bool m_mono = false;
  int32_t m_level[2] = {0, 0};
  double m_held[2] = {0, 0};
  uint32_t m_clipUntil[2] = {0, 0};
  std::string m_stateText = "Stopped";
  uint32_t m_stateColour = 0x00C0C0C0;
};

}  // namespace devgui
