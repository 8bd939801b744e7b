#pragma once
// Comparisons of the tune library: titles, tags, names and extensions compare without regard to
// case (ASCII letters, as the library always did); numbers as signed values.
#include <algorithm>
#include <string>
#include <string_view>

namespace library {

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// <0, 0, >0 like strcmp, ignoring the case of ASCII letters; other bytes compare unsigned.
inline int CompareNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Equal bytes, the common case between paths and tags of one library, need no folding.
    if (a[i] == b[i]) continue;
    const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
    const auto cb = static_cast<unsigned char>(LowerAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Appends text as XML character data: valid UTF-8, the five escapes, a carriage return as a
// reference, and none of the control characters XML 1.0 cannot hold.
void AppendXmlText(std::string& out, std::string_view raw);

template <typename T>
int CompareNumbers(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// A search text found anywhere in a field, without regard to case, with no copy of the field.
class NoCaseNeedle {
 public:
  explicit NoCaseNeedle(std::string_view text) : m_text(text) {
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), LowerAscii);
  }
  bool In(std::string_view field) const {
    return std::search(field.begin(), field.end(), m_text.begin(), m_text.end(),
                       [](char f, char n) { return LowerAscii(f) == n; }) != field.end();
  }

 private:
  std::string m_text;
};

}  // namespace library
