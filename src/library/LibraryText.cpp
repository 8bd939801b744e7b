#include "library/LibraryText.h"

#include "platform/Text.h"

namespace library {

// Text as XML character data: valid UTF-8 (a stray legacy byte would make the whole file read as
// Windows-1252), the five escapes, a carriage return kept as a reference so that it survives the
// parser's line-end folding, and no other control character (XML 1.0 cannot hold them).
void AppendXmlText(std::string& out, std::string_view raw) {
  const std::string text = platform::ToUtf8FromLegacy(raw);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\r': out += "&#13;"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
    }
  }
}

}  // namespace library
