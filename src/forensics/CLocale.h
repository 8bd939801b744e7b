#pragma once
// Forensic texts (reports, exports) are written with the C locale's numbers whatever locale the
// desktop set for the program (the GUI adopts the user's, which may write 0,5 for 0.5), so that one
// file always gives the same bytes and a reader of the export parses it.
#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>

class ScopedCLocale {
 public:
  ScopedCLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c) m_previous = uselocale(c);
  }
  ~ScopedCLocale() {
    if (m_previous) uselocale(m_previous);
  }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  locale_t m_previous = static_cast<locale_t>(0);
};

namespace forensics {
// printf-style text of at most 511 characters (callers hold a ScopedCLocale).
template <typename... Args>
std::string Format(const char* fmt, Args... args) {
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  return n < 0 ? std::string() : std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}
}  // namespace forensics
