#pragma once
// Forensic texts (reports, exports) are written with the C locale's numbers whatever locale the
// desktop set for the program (the GUI adopts the user's, which may write 0,5 for 0.5), so that one
// file always gives the same bytes and a reader of the export parses it.
#include <clocale>
#include <locale.h>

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
