#pragma once
// The value model behind a numeric edit tied to a slider or a scroll bar: raw integer values, the
// text value / scale, slider positions 0..10000 with position 0 at the MAXIMUM value, linear or
// logarithmic mapping, the 50 ms scroll throttle and the typed-character filter. It knows no
// widget: the edit's text, the slider position and the tick count reach it through small
// callbacks, so that it is tested without a display.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ui {

class NumEditModel {
 public:
  // The two flavours differ in texts, throttle clock and line-step correction.
  enum class Kind { NumEdit, SliderEditLink };

  static constexpr int kSliderPositions = 10000;
  static constexpr int kTickFrequency = 1000;
  static constexpr int kPageStep = 1000;
  static constexpr uint32_t kScrollThrottleMs = 50;

  explicit NumEditModel(Kind kind = Kind::NumEdit) : m_kind(kind) {}

  // Where the text lives and where positions go. Missing callbacks act on an internal text.
  std::function<std::string()> readText;
  std::function<void(const std::string&)> writeText;
  std::function<void(int position)> applyPosition;

  // Slider binding (CNumEdit::BindSlider): range, log flag, scale; shows the initial value.
  void BindSlider(bool logarithmic, int maximum, int minimum, int initial, int scale);
  // Scroll-bar binding with a fixed range: -10000..2000 (scale 100) for a numeric edit,
  // -5000..10000 (scale 100) for a link. False when the range is too large.
  bool BindScrollBar(int initial);
  // The link's level slider: -1000..120, scale 10 (-100.0 to +12.0 dB), initial 0.
  void BindLevelSlider();

  int GetValue() const;
  // The value the given text stands for (GetValue on that text).
  int ValueOfText(std::string_view text) const;
  void SetValue(int value);
  int ClampAndPosition(int value);
  // The slider position of a value (truncated toward zero).
  int PositionOf(int value) const;
  // The text SetValue writes for a (clamped) value.
  std::string FormatValue(int value) const;

  // A scroll message from the bound slider or scroll bar. `now` is the tick count in ms.
  // Returns true when the message changed the value.
  bool OnSliderScroll(int code, int thumbPosition, uint32_t now);

  // The typed-character filter. `caret` is the caret's character index in `text`.
  struct CharDecision {
    bool pass = false;           // hand the character to the edit control
    bool sliderFollows = false;  // afterwards: ClampAndPosition(GetValue())
  };
  static CharDecision FilterChar(std::string_view text, int caret, char32_t ch);

  // Forgets the process-wide scroll time stamps (tests, and a new session of the app).
  static void ResetScrollThrottle();

  Kind kind() const { return m_kind; }
  int maximum() const { return m_maximum; }
  int minimum() const { return m_minimum; }
  int lineStep() const { return m_lineStep; }
  int position() const { return m_position; }
  int scale() const { return m_scale; }
  bool logarithmic() const { return m_log != 0; }
  double intercept() const { return m_intercept; }
  double slope() const { return m_slope; }
  bool bound() const { return m_bound; }

 private:
  std::string Text() const;
  void PutText(const std::string& text);
  void ComputeMapping();
  int ValueOfPosition(double position) const;

  Kind m_kind;
  bool m_bound = false;
  int m_maximum = 10000;
  int m_minimum = 0;
  int m_lineStep = 1;
  int m_position = 0;
  int m_scale = 1;
  int m_log = 0;
  double m_intercept = 0.0;
  double m_slope = 1.0;
  // A scroll message was dropped by the throttle since the last one that was applied.
  bool m_droppedScroll = false;
  std::string m_ownText;
};

// printf-style "%<width>.<precision>f" in the C locale, whatever the user's locale.
std::string FormatFixed(double value, int width, int precision);
// atof in the C locale: leading blanks, then the longest number; 0 when there is none.
double AtofC(std::string_view text);

}  // namespace ui
