#include "library/XmlStream.h"

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <type_traits>
#include <string>

#include "platform/Paths.h"
#include "platform/Text.h"

namespace library {

namespace {

constexpr size_t kBlockBytes = 64 * 1024;

struct ParserDeleter {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};
using ParserPtr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

struct Session {
  XML_Parser parser = nullptr;
  XmlStreamHandler* handler = nullptr;
  bool stopped = false;   // by the handler
  bool doctype = false;   // refused
  void Stop() {
    stopped = true;
    XML_StopParser(parser, XML_FALSE);
  }
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* s = static_cast<Session*>(data);
  if (!s->handler->StartElement(name, attributes)) s->Stop();
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
  auto* s = static_cast<Session*>(data);
  if (!s->handler->EndElement(name)) s->Stop();
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
  auto* s = static_cast<Session*>(data);
  if (!s->handler->Text(std::string_view(text, static_cast<size_t>(length)))) s->Stop();
}

void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* s = static_cast<Session*>(data);
  s->doctype = true;
  XML_StopParser(s->parser, XML_FALSE);
}

// The encoding is fixed by the caller (the declaration's is overridden): UTF-8, the converted
// Windows-1252 included.
ParserPtr MakeParser(Session& session) {
  ParserPtr parser(XML_ParserCreate("UTF-8"));
  if (!parser) return parser;
  session.parser = parser.get();
  XML_SetUserData(parser.get(), &session);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser.get(), OnText);
  XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype);
  return parser;
}

// Feeds one block; false once the parse has ended (error, refusal or stop).
bool Feed(Session& s, const char* data, size_t size, bool last) {
  return XML_Parse(s.parser, data, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
}

XmlStreamResult Outcome(const Session& s, size_t* errorLine = nullptr) {
  if (s.stopped) return XmlStreamResult::Stopped;
  if (errorLine && !s.doctype) *errorLine = static_cast<size_t>(XML_GetCurrentLineNumber(s.parser));
  return XmlStreamResult::NotXml;
}

// Whether a byte string read in blocks is valid UTF-8; a sequence split between blocks is carried.
class Utf8Check {
 public:
  void Add(std::string_view block) {
    if (!m_valid) return;
    m_carry.append(block.data(), block.size());
    size_t cut = m_carry.size();
    // Back to the lead byte of the last sequence; keep it when its continuation bytes are still to come.
    for (size_t back = 1; back <= 3 && back <= m_carry.size(); ++back) {
      const auto c = static_cast<unsigned char>(m_carry[m_carry.size() - back]);
      if ((c & 0xC0) == 0x80) continue;
      const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (need > back) cut = m_carry.size() - back;
      break;
    }
    m_valid = platform::IsValidUtf8(std::string_view(m_carry).substr(0, cut));
    m_carry.erase(0, cut);
  }
  bool Valid() const { return m_valid && platform::IsValidUtf8(m_carry); }

 private:
  std::string m_carry;
  bool m_valid = true;
};

// Windows-1252 bytes as UTF-8, also where a block happens to look like UTF-8: a lone byte above
// 0x7F never is, so each is converted on its own.
std::string FromWindows1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (const char& c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80)
      out += c;
    else
      out += platform::ToUtf8FromLegacy(std::string_view(&c, 1));
  }
  return out;
}

// XML cannot hold most control characters, and a parser refuses the whole file for one; files
// written by other programs may have them in a name: each becomes U+FFFD, so that only the record
// holding it is rejected (or shows the mark), not the library.
bool IsRefusedControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F;
}

std::string_view WithoutControls(std::string_view piece, std::string& storage) {
  if (std::none_of(piece.begin(), piece.end(), IsRefusedControl)) return piece;
  std::string out;
  out.reserve(piece.size() + 16);
  for (char c : piece) {
    if (IsRefusedControl(c))
      out += "\xEF\xBF\xBD";
    else
      out += c;
  }
  storage = std::move(out);
  return storage;
}

class FileReader {
 public:
  explicit FileReader(const std::filesystem::path& path) : m_fd(platform::OpenRegularFile(path)) {}
  ~FileReader() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool Ok() const { return m_fd >= 0; }
  bool Rewind() { return ::lseek(m_fd, 0, SEEK_SET) == 0; }
  // Bytes read into `buffer`, 0 at the end, -1 on an error.
  ssize_t Read(char* buffer, size_t size) {
    for (;;) {
      const ssize_t n = ::read(m_fd, buffer, size);
      if (n >= 0 || errno != EINTR) return n;
    }
  }

 private:
  int m_fd;
};

}  // namespace

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

XmlStreamResult StreamXmlText(std::string_view text, XmlStreamHandler& handler) {
  std::string converted;
  if (!platform::IsValidUtf8(text)) {
    // A UTF-8 mark before text that is not UTF-8 after all is no character of it.
    if (text.substr(0, 3) == kByteOrderMark) text.remove_prefix(3);
    converted = platform::ToUtf8FromLegacy(text);
    text = converted;
  }
  Session session;
  session.handler = &handler;
  ParserPtr parser = MakeParser(session);
  if (!parser) return XmlStreamResult::NotXml;
  for (size_t pos = 0;;) {
    const size_t n = std::min(kBlockBytes, text.size() - pos);
    const bool last = pos + n == text.size();
    std::string cleaned;
    const std::string_view piece = WithoutControls(text.substr(pos, n), cleaned);
    if (!Feed(session, piece.data(), piece.size(), last)) return Outcome(session);
    if (last) return XmlStreamResult::Ok;
    pos += n;
  }
}

XmlStreamResult StreamXmlFile(const std::filesystem::path& path, size_t maxBytes, XmlStreamHandler& handler,
                              size_t* errorLine) {
  if (errorLine) *errorLine = 0;
  FileReader file(path);
  if (!file.Ok()) return XmlStreamResult::Missing;
  std::string block(kBlockBytes, '\0');
  // First pass: the encoding, and the size as it is read (a file that grows meanwhile is bounded too).
  Utf8Check check;
  size_t total = 0;
  for (;;) {
    const ssize_t n = file.Read(block.data(), block.size());
    if (n < 0) return XmlStreamResult::Missing;
    if (n == 0) break;
    total += static_cast<size_t>(n);
    if (total > maxBytes) return XmlStreamResult::TooLarge;
    check.Add(std::string_view(block.data(), static_cast<size_t>(n)));
  }
  const bool utf8 = check.Valid();
  if (!file.Rewind()) return XmlStreamResult::Missing;
  Session session;
  session.handler = &handler;
  ParserPtr parser = MakeParser(session);
  if (!parser) return XmlStreamResult::NotXml;
  size_t fed = 0;
  for (;;) {
    const ssize_t n = file.Read(block.data(), block.size());
    if (n < 0) return XmlStreamResult::Missing;
    fed += static_cast<size_t>(n);
    if (fed > maxBytes) return XmlStreamResult::TooLarge;
    const bool last = n == 0;
    std::string_view piece(block.data(), static_cast<size_t>(n));
    if (!utf8 && fed == static_cast<size_t>(n) && piece.substr(0, 3) == kByteOrderMark) piece.remove_prefix(3);
    std::string converted;
    if (!utf8) {
      converted = FromWindows1252(piece);
      piece = converted;
    }
    std::string cleaned;
    piece = WithoutControls(piece, cleaned);
    if (!Feed(session, piece.data(), piece.size(), last)) return Outcome(session, errorLine);
    if (last) return XmlStreamResult::Ok;
  }
}

}  // namespace library
