/*
 * Converts one number between three forms: a raw integer, its text (raw divided by scale) and a
 * control position that falls as the value rises. The text is the master copy, parsed again by
 * each GetValue, while the cached position is the starting point for line and page steps. A bind
 * call sets range and scale, computes slope and intercept and shows the initial value. Scroll
 * messages pass a throttle, become a value and end in SetValue, which clamps, moves the control
 * and writes the text.
 */
#include "ui/NumEditModel.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/Text.h"

namespace ui {
namespace {

// One time stamp per flavour, shared by every edit of that flavour, so that two sliders moved in
// quick succession throttle each other.
struct ScrollStamp {
  // Zero is a possible tick count, so a separate flag tells whether a scroll has been stamped yet.
  std::atomic<bool> valid{false};
  std::atomic<uint32_t> tick{0};
};
ScrollStamp g_numEditStamp;
ScrollStamp g_linkStamp;

// Truncation toward zero that stays defined for values outside int (and NaN).
int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// The log of 0 is minus infinity and that of a negative value is NaN; PositionOf relies on
// TruncToInt to turn the outcome into a defined int.
double Mapped(bool log, double value) { return log ? std::log(value) : value; }

}  // namespace

std::string FormatFixed(double value, int width, int precision) {
  std::string text;
  if (std::isnan(value))
    text = "nan";
  else if (std::isinf(value))
    text = value < 0 ? "-inf" : "inf";
  else
    text = platform::FormatDouble(value, precision);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

// A second sign is refused by hand because from_chars takes a '-' itself and would read "+-5" as
// -5.
double AtofC(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // from_chars takes no sign of its own beyond '-', and no leading '+'.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0;
  double v = 0.0;
  auto r = std::from_chars(text.data() + i, text.data() + text.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: atof gives HUGE_VAL or 0.
    bool tiny = false;
    // from_chars reports both directions with the same error, so the exponent's sign decides:
    // "1e-999" becomes 0, while "1e999" becomes HUGE_VAL, which ValueOfText then clamps to the
    // maximum.
    for (const char* p = text.data() + i; p < r.ptr; ++p)
      if (*p == 'e' || *p == 'E') tiny = (p + 1 < r.ptr && p[1] == '-');
    v = tiny ? 0.0 : HUGE_VAL;
  } else if (r.ec != std::errc()) {
    return 0.0;
  }
  return negative ? -v : v;
}

std::string NumEditModel::Text() const {
  if (readText) return readText();
  return m_ownText;
}

void NumEditModel::PutText(const std::string& text) {
  if (writeText)
    writeText(text);
  else
    m_ownText = text;
}

// Position = intercept + slope * value, with a negative slope because the maximum sits at 0. For
// -10000..2000 the slope is -10000 / 12000, about -0.833, and the intercept about 1666.7, so the
// value 0 stands at position 1666.
void NumEditModel::ComputeMapping() {
  const bool log = m_log != 0;
  const double span = Mapped(log, m_maximum) - Mapped(log, m_minimum);
  // An empty range would divide by zero; the slider then stands still at the minimum's place.
  m_slope = (span != 0.0 && std::isfinite(span)) ? -kSliderPositions / span : 0.0;
  m_intercept = kSliderPositions - m_slope * Mapped(log, m_minimum);
  // A negative minimum on a log scale makes the intercept NaN even with a slope of 0; positions
  // then stay at 10000.
  if (!std::isfinite(m_intercept)) m_intercept = kSliderPositions;
}

int NumEditModel::PositionOf(int value) const { return TruncToInt(m_intercept + m_slope * Mapped(m_log != 0, value)); }

int NumEditModel::ValueOfPosition(double position) const {
  // A slope of 0 marks a range that cannot be mapped, and the division below would fail on it.
  if (m_slope == 0.0) return m_minimum;
  double d = (position - m_intercept) / m_slope;
  if (m_log) d = std::exp(d);
  return TruncToInt(d);
}

void NumEditModel::BindSlider(bool logarithmic, int maximum, int minimum, int initial, int scale) {
  m_bound = true;
  m_log = logarithmic ? 1 : 0;
  m_scale = scale;
  m_maximum = maximum;
  m_minimum = minimum;
  if (m_log) {
    // The log of 0 is infinite and would spoil the mapping, so a zero end moves to 1, whose log is
    // 0.
    if (m_minimum == 0) m_minimum = 1;
    if (m_maximum == 0) m_maximum = 1;
  }
  ComputeMapping();
  // This position belongs to the unclamped initial value; SetValue below replaces it with the
  // clamped one.
  m_position = PositionOf(initial);
  if (applyPosition) applyPosition(m_position);
  SetValue(initial);
}

bool NumEditModel::BindScrollBar(int initial) {
  const int maximum = m_kind == Kind::NumEdit ? 2000 : 10000;
  const int minimum = m_kind == Kind::NumEdit ? -10000 : -5000;
  const int range = std::abs(maximum - minimum);
  // Tested before any field is assigned, so a refusal leaves an earlier binding intact. The two
  // ranges span 12000 and 15000 and pass.
  if (range > 32767) return false;
  m_bound = true;
  m_log = 0;
  m_scale = 100;
  // The edit rounds the step down and the link rounds it up: 12001 / 10000 gives 1, and 25000 /
  // 10000 gives 2.
  if (m_kind == Kind::NumEdit) {
    if (range > kSliderPositions) m_lineStep = (range + 1) / kSliderPositions;
  } else {
    m_lineStep = (range + 1 + kSliderPositions - 1) / kSliderPositions;
  }
  if (m_lineStep < 1) m_lineStep = 1;
  m_maximum = maximum;
  m_minimum = minimum;
  ComputeMapping();
  m_position = PositionOf(initial);
  if (applyPosition) applyPosition(m_position);
  SetValue(initial);
  return true;
}

void NumEditModel::BindLevelSlider() {
  m_bound = true;
  m_log = 0;
  m_scale = 10;
  m_maximum = 120;
  m_minimum = -1000;
  ComputeMapping();
  m_position = PositionOf(0);
  if (applyPosition) applyPosition(m_position);
  SetValue(0);
}

// Leaves the text untouched, which lets CNumEdit call it while a number is half typed.
int NumEditModel::ClampAndPosition(int value) {
  const int result = value < m_minimum ? m_minimum : (value > m_maximum ? m_maximum : value);
  m_position = PositionOf(result);
  if (applyPosition) applyPosition(m_position);
  return result;
}

std::string NumEditModel::FormatValue(int v) const {
  const double shown = static_cast<double>(v) / (m_scale != 0 ? m_scale : 1);
  // The kinds differ in decimals: at scale 10 the value 120 reads " 12.00" in a link and "  12.0"
  // in a numeric edit. A scale of 0 counts as 1.
  if (m_kind == Kind::SliderEditLink) {
    if (m_scale >= 101) return FormatFixed(shown, 6, 3);
    if (m_scale < 2) return std::to_string(v);
    return FormatFixed(shown, 6, 2);
  }
  if (m_scale <= 1) return std::to_string(v);
  if (m_scale <= 10) return FormatFixed(shown, 6, 1);
  if (m_scale <= 100) return FormatFixed(shown, 6, 2);
  if (m_scale <= 1000) return FormatFixed(shown, 6, 3);
  if (m_scale <= 10000) return FormatFixed(shown, 6, 4);
  return FormatFixed(shown, 6, 5);
}

void NumEditModel::SetValue(int value) {
  const int v = ClampAndPosition(value);
  PutText(FormatValue(v));
}

// Out-of-range text is clamped before the conversion to int, so a huge number cannot overflow it.
// The rounding to one decimal absorbs binary error: "0.29" at scale 100 comes to just under 29,
// and plain truncation would give 28.
int NumEditModel::ValueOfText(std::string_view text) const {
  if (text.size() > 256) text = text.substr(0, 256);
  const long double x = static_cast<long double>(AtofC(text)) * m_scale;
  if (m_maximum < x) return m_maximum;
  if (x < m_minimum) return m_minimum;
  // One decimal is rounded first, then the integer part is taken (12.96 -> 13, -12.94 -> -12).
  return static_cast<int>(platform::LeadingInt(FormatFixed(static_cast<double>(x), 8, 1)));
}

int NumEditModel::GetValue() const { return ValueOfText(Text()); }

bool NumEditModel::OnSliderScroll(int code, int thumbPosition, uint32_t now) {
  ScrollStamp& stamp = m_kind == Kind::NumEdit ? g_numEditStamp : g_linkStamp;
  // The last message of a gesture always counts (the thumb's release position, and the end of
  // scrolling after keys or clicks on the channel), so that the value applied after a quick
  // gesture is the one the slider shows.
  const bool finalMessage = code == 4 || code > 7;
  if (!finalMessage && stamp.valid.load()) {
    const uint32_t last = stamp.tick.load();
    // The unsigned difference stays right when the tick count wraps. The two kinds part when now
    // is earlier than the stamp: the edit sees a huge gap and applies the message, the link sees a
    // negative one and drops it.
    const bool tooSoon = m_kind == Kind::NumEdit
                             ? (now - last) < kScrollThrottleMs
                             : static_cast<int32_t>(now - last) < static_cast<int32_t>(kScrollThrottleMs);
    if (tooSoon) {
      m_droppedScroll = true;
      return false;
    }
  }
  stamp.tick.store(now);
  stamp.valid.store(true);

  const int c = GetValue();
  if (code > 7) {
    // End of scrolling: when a message of this gesture was dropped, the slider may stand where no
    // value was applied; put it back on the value the text shows.
    if (m_droppedScroll) {
      m_droppedScroll = false;
      SetValue(c);
      return true;
    }
    return false;
  }
  m_droppedScroll = false;

  int d = 0;
  // The end codes take the limits directly, without a mapping whose truncation might stop short of
  // them.
  if (code == 6) {
    d = m_maximum;
  } else if (code == 7) {
    d = m_minimum;
  } else {
    int p = m_position;
    switch (code) {
      case 0: p = m_position - m_lineStep; break;
      case 1: p = m_position + m_lineStep; break;
      case 2: p = m_position - kPageStep; break;
      case 3: p = m_position + kPageStep; break;
      default: p = thumbPosition; break;
    }
    d = ValueOfPosition(p);
    // One position can be worth less than one raw unit, so a line step might change nothing. On
    // the level slider at 0, position 1071 steps to 1070, which maps to 0.16 and truncates to 0;
    // the correction makes it 1. The numeric edit also corrects a step that lands on the wrong
    // side of the value in the text.
    if (m_kind == Kind::NumEdit) {
      if (code == 0 && d <= c) d = c + m_lineStep;
      if (code == 1 && d >= c) d = c - m_lineStep;
    } else {
      if (code == 0 && d == c) d = c + m_lineStep;
      if (code == 1 && d == c) d = c - m_lineStep;
    }
  }
  SetValue(d);
  return true;
}

// The text must already be without the selection the character replaces, with the caret counted in
// that text.
NumEditModel::CharDecision NumEditModel::FilterChar(std::string_view t, int caret, char32_t k) {
  CharDecision out;
  const size_t i = caret < 0 ? 0 : static_cast<size_t>(caret);
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto isE = [](char c) { return c == 'e' || c == 'E'; };
  const bool hasE = t.find_first_of("eE") != std::string_view::npos;
  if (k == 0x08 || (k >= '0' && k <= '9')) {
    out.pass = true;
    out.sliderFollows = true;
    return out;
  }
  if (k == '-') {
    // At the start one '-' is allowed. Further in, it passes right after an exponent letter, as in
    // "1e-", or in front of a digit.
    if (i == 0)
      out.pass = t.empty() || t[0] != '-';
    else
      out.pass = (i - 1 < t.size() && isE(t[i - 1])) || (i < t.size() && isDigit(t[i]));
    out.sliderFollows = true;
    return out;
  }
  if (k == '.') {
    bool eBefore = false;
    // An exponent takes no decimal point, but just the part before the caret matters: in "1e5" a
    // '.' typed after the 1 passes.
    for (size_t j = 0; j < i && j < t.size(); ++j) eBefore = eBefore || isE(t[j]);
    out.pass = t.find('.') == std::string_view::npos && !eBefore;
    out.sliderFollows = out.pass;
    return out;
  }
  if (k == 'e' || k == 'E') {
    const bool drop = i == 0 || (i == 1 && !t.empty() && t[0] == '-') || hasE;
    out.pass = !drop;
    out.sliderFollows = out.pass || i == 0;
    return out;
  }
  // The character is refused, yet the slider is still set again from the text as it stands.
  out.pass = false;
  out.sliderFollows = true;
  return out;
}

void NumEditModel::ResetScrollThrottle() {
  g_numEditStamp.valid.store(false);
  g_linkStamp.valid.store(false);
}

}  // namespace ui
