/*
 * Writes a spectrum trace as a small XML-like text and reads it back. Saving formats the whole
 * text first and then writes the file; loading reads the file up to a size limit, lets Parser
 * build a tree of Node objects, and then picks out the FFT size and the points. Some tags contain
 * a blank, as in "FFT Size", which strict XML does not allow, so the parser takes the first word
 * as the element's name and the others as attributes without a value. A text that breaks the
 * structure gives an empty result, while a number that cannot be read becomes 0.
 */
#include "views/model/SpectrumTrace.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <utility>

#include "platform/Paths.h"
#include "platform/Text.h"
#include "resources/StringTable.h"

namespace {

// ---- writing ------------------------------------------------------------------------------------

// printf's "%g" (six significant digits) without the process locale.
std::string FormatG(double v) {
  // Six significant digits with sign and exponent, such as -1.23457e-308, need far less than 64
  // characters, so the error code is not examined.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

// The tag may consist of several words; the reader will find the element under the first of them.
void Element(std::string& out, const char* tag, const std::string& text, const char* endTag) {
  out += '<';
  out += tag;
  out += '>';
  out += text;  // numbers only: nothing to escape
  out += "</";
  out += endTag;
  out += ">\r\n";
}

// ---- reading ------------------------------------------------------------------------------------

// Bounds against hostile files beyond their size: nesting and element count (a full trace of
// 131072 points has about 393,000 elements).
constexpr int kMaxDepth = 32;
constexpr size_t kMaxElements = 600000;

// A parent owns its children, so pointers returned by Child and Attribute stay valid as long as
// the root is kept. Strings are copied out of the source text.
struct Node {
  std::string name;  // the tag's first word
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  std::vector<std::unique_ptr<Node>> children;

  // The first match in document order wins; later elements of the same name are ignored.
  const Node* Child(std::string_view childName) const {
    for (const auto& c : children)
      if (c->name == childName) return c.get();
    return nullptr;
  }
  // Null means that the attribute is absent, which differs from one present with an empty value.
  const std::string* Attribute(std::string_view attr) const {
    for (const auto& a : attributes)
      if (a.first == attr) return &a.second;
    return nullptr;
  }
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Wider than XML's own rule: whatever cannot end a name or start markup is accepted, including a
// leading digit.
bool IsNameChar(char c) { return !IsSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\''; }

void AppendUtf8(std::string& out, uint32_t cp) {
  // Zero, surrogates and values beyond Unicode's range have no valid encoding here and append
  // nothing.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Six bits go into each trailing byte: U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The five named entities and numeric references; anything else stays as written.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const size_t semi = s.find(';', i);
    // The longest useful reference, such as &#x10FFFF;, is well within 12 characters; a lone
    // ampersand with a distant semicolon is plain text.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += s[i];
      continue;
    }
    const std::string_view entity = s.substr(i + 1, semi - i - 1);
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    bool done = false;
    for (const auto& [name, c] : kNamed)
      if (entity == name) {
        out += c;
        done = true;
      }
    if (!done && entity.size() > 1 && entity[0] == '#') {
      const bool hex = entity[1] == 'x' || entity[1] == 'X';
      const std::string_view digits = entity.substr(hex ? 2 : 1);
      uint32_t cp = 0;
      const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      // The digits must be used up completely and fit 32 bits, so &#12x; stays as written.
      if (!digits.empty() && r.ec == std::errc() && r.ptr == digits.data() + digits.size()) {
        AppendUtf8(out, cp);
        done = true;
      }
    }
    // Continuing behind the semicolon means the result is not decoded twice: &amp;lt; yields the
    // text &lt; and not a bracket.
    if (done)
      i = semi;
    else
      out += s[i];
  }
  return out;
}

class Parser {
 public:
  // Keeps a view, not a copy, so the text must outlive the parser. The position and element count
  // are not reset, which makes a parser good for one document.
  explicit Parser(std::string_view text) : m_s(text) {}

  // The single root element after the prolog; null when the text is not well-formed.
  std::unique_ptr<Node> ParseDocument() {
    if (!SkipMisc()) return nullptr;
    if (m_pos >= m_s.size() || m_s[m_pos] != '<') return nullptr;
    auto root = ParseElement(1);
    // After the root, just white space, comments and processing instructions may follow; a second
    // element or stray text leaves m_pos short of the end and refuses the document.
    if (!root || !SkipMisc() || m_pos != m_s.size()) return nullptr;
    return root;
  }

 private:
  // White space, the declaration and other processing instructions, and comments. A document
  // type declaration is refused: entity definitions have no place in a trace file.
  bool SkipMisc() {
    while (m_pos < m_s.size()) {
      if (IsSpace(m_s[m_pos])) {
        ++m_pos;
      } else if (m_s.substr(m_pos, 2) == "<?") {
        if (!SkipPast("?>")) return false;
      } else if (m_s.substr(m_pos, 4) == "<!--") {
        if (!SkipPast("-->")) return false;
      } else if (m_s.substr(m_pos, 2) == "<!") {
        // Comments also begin with these two characters, so the longer marker has to be tested
        // before this branch.
        return false;
      } else {
        break;
      }
    }
    return true;
  }
  bool SkipPast(std::string_view end) {
    // The search starts behind the first two characters of the opening marker. Without an end
    // marker the position stays and the caller gives up.
    const size_t at = m_s.find(end, m_pos + 2);
    if (at == std::string_view::npos) return false;
    m_pos = at + end.size();
    return true;
  }
  void SkipSpace() {
    while (m_pos < m_s.size() && IsSpace(m_s[m_pos])) ++m_pos;
  }
  std::string_view Name() {
    const size_t start = m_pos;
    while (m_pos < m_s.size() && IsNameChar(m_s[m_pos])) ++m_pos;
    // Empty when the position is already at a delimiter or at the end; callers treat that as an
    // error or a mismatch.
    return m_s.substr(start, m_pos - start);
  }

  // At '<' of a start tag.
  std::unique_ptr<Node> ParseElement(int depth) {
    // The depth limits recursion, both here and when the tree is destroyed; the element count runs
    // over the whole document and limits memory.
    if (depth > kMaxDepth || ++m_elements > kMaxElements) return nullptr;
    ++m_pos;
    auto node = std::make_unique<Node>();
    const std::string_view name = Name();
    if (name.empty()) return nullptr;
    node->name = std::string(name);
    // Attributes; a word without "=" (the second word of "FFT Size") is an attribute without value.
    for (;;) {
      // For the tag "FFT Size" the name is already "FFT", and this loop stores "Size" with an
      // empty value.
      SkipSpace();
      if (m_pos >= m_s.size()) return nullptr;
      const char c = m_s[m_pos];
      if (c == '>') {
        ++m_pos;
        break;
      }
      if (c == '/') {
        // A slash is accepted just as part of the closing pair, as in <Data/>, which yields a node
        // without text or children.
        if (m_s.substr(m_pos, 2) != "/>") return nullptr;
        m_pos += 2;
        return node;
      }
      const std::string_view attr = Name();
      // Catches a stray quote, equals sign or bracket, and guarantees that each round moves
      // forward.
      if (attr.empty()) return nullptr;
      SkipSpace();
      std::string value;
      if (m_pos < m_s.size() && m_s[m_pos] == '=') {
        ++m_pos;
        SkipSpace();
        if (m_pos >= m_s.size() || (m_s[m_pos] != '"' && m_s[m_pos] != '\'')) return nullptr;
        const char quote = m_s[m_pos++];
        const size_t end = m_s.find(quote, m_pos);
        if (end == std::string_view::npos) return nullptr;
        value = Unescape(m_s.substr(m_pos, end - m_pos));
        m_pos = end + 1;
      }
      node->attributes.emplace_back(std::string(attr), std::move(value));
    }
    // Content up to the matching end tag, whose first word must be the element's name.
    std::string raw;
    for (;;) {
      const size_t lt = m_s.find('<', m_pos);
      if (lt == std::string_view::npos) return nullptr;
      // Text before, between and after children and comments is joined into one string.
      raw.append(m_s.substr(m_pos, lt - m_pos));
      m_pos = lt;
      if (m_s.substr(m_pos, 4) == "<!--") {
        if (!SkipPast("-->")) return nullptr;
      } else if (m_s.substr(m_pos, 2) == "<?") {
        if (!SkipPast("?>")) return nullptr;
      } else if (m_s.substr(m_pos, 2) == "</") {
        m_pos += 2;
        // Name stops at the blank, so the end tag "FFT Size" matches the stored "FFT".
        if (Name() != node->name) return nullptr;
        const size_t gt = m_s.find('>', m_pos);
        if (gt == std::string_view::npos) return nullptr;
        for (size_t i = m_pos; i < gt; ++i)  // the rest of the tag: more words ("Size"), no markup
          if (m_s[i] == '<' || m_s[i] == '"' || m_s[i] == '\'' || m_s[i] == '=') return nullptr;
        m_pos = gt + 1;
        break;
      } else if (m_s.substr(m_pos, 2) == "<!") {
        return nullptr;
      } else {
        // The recursion starts at the bracket and returns behind the child's end. A failure is
        // passed up to the root, so no partial tree gets out.
        auto child = ParseElement(depth + 1);
        if (!child) return nullptr;
        node->children.push_back(std::move(child));
      }
    }
    // References are decoded after the markup has been split, so an escaped bracket cannot open a
    // tag.
    node->text = Unescape(raw);
    return node;
  }

  std::string_view m_s;
  size_t m_pos = 0;
  size_t m_elements = 0;
};

// The leading number of a child's text, as atoi and atof read it: 0 when there is none (or when
// it is not finite).
int64_t ChildInt(const Node& parent, std::string_view name) {
  const Node* c = parent.Child(name);
  return c ? platform::LeadingInt(c->text) : 0;
}

double ChildDouble(const Node& parent, std::string_view name) {
  const Node* c = parent.Child(name);
  if (!c) return 0.0;
  std::string_view s = c->text;
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  // atof accepts a leading plus sign but from_chars does not, so it is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars also understands "inf" and "nan", hence the finite test. Text after the number is
  // ignored: "12.5 dB" reads as 12.5.
  if (r.ec != std::errc() || !std::isfinite(v)) return 0.0;
  return v;
}

}  // namespace

std::string FormatSpectrumTrace(const SpectrumTraceSettings& settings, const double* freq,
                                const double* amp, int count) {
  std::string out = "<?xml version=\"1.0\"?>\r\n";
  out += "<VXSpectrum spVersion=\"1.0\" ProgramVersion=\"6.5\">\r\n";
  out += "<Settings>\r\n";
  // ParseSpectrumTrace looks this value up as "FFT", so the first word must stay. Decimation and
  // sample rate are written too, but it does not read them back.
  Element(out, "FFT Size", std::to_string(settings.fftSize), "FFT Size");
  Element(out, "Decimation", std::to_string(settings.decimation), "Decimation");
  Element(out, "Sample Rate", std::to_string(settings.sampleRate), "Sample Rate");
  out += "</Settings>\r\n";
  // Without points the file is still complete; reading it gives a trace with the FFT size and
  // empty arrays.
  if (count <= 0 || !freq || !amp) {
    out += "<Data/>\r\n";
  } else {
    out += "<Data>\r\n";
    for (int i = 0; i < count; ++i) {
      // The reader goes by the order of the points and does not look at the band number.
      out += "<Point Band=\"" + std::to_string(i) + "\">\r\n";
      Element(out, "Freq", FormatG(freq[i]), "Freq");
      Element(out, "Amp", FormatG(amp[i]), "Amp");
      out += "</Point>\r\n";
    }
    out += "</Data>\r\n";
  }
  out += "</VXSpectrum>\r\n";
  return out;
}

bool SaveSpectrumTrace(const std::string& path, const SpectrumTraceSettings& settings,
                       const double* freq, const double* amp, int count) {
  if (path.empty()) return false;
  return platform::WriteFileAtomically(path, FormatSpectrumTrace(settings, freq, amp, count));
}

std::optional<SpectrumReferenceTrace> ParseSpectrumTrace(std::string_view text) {
  // Checked here as well as during loading, since text can be passed in directly.
  if (text.size() > kTraceMaxFileBytes) return std::nullopt;
  Parser parser(text);
  const auto root = parser.ParseDocument();
  if (!root || root->name != "VXSpectrum") return std::nullopt;
  const std::string* version = root->Attribute("spVersion");
  // An exact comparison of text, not of numbers: "1.00" would be refused.
  if (!version || *version != "1.0") return std::nullopt;
  const Node* settings = root->Child("Settings");
  if (!settings) return std::nullopt;
  const int64_t n = ChildInt(*settings, "FFT");
  // A missing or unreadable size arrives as 0 and faces the same test. Checking before the cast
  // keeps the value within int's range.
  if (n < kTraceMinFftSize || n > kTraceMaxFftSize) return std::nullopt;

  SpectrumReferenceTrace trace;
  trace.fftSize = static_cast<int>(n);
  // A missing Data element is not an error; the trace then has no points.
  if (const Node* data = root->Child("Data")) {
    for (const auto& point : data->children) {
      // The FFT size caps the number of points, so surplus ones are ignored rather than refused.
      if (trace.freq.size() >= static_cast<size_t>(n)) break;
      if (point->name != "Point") continue;
      // Both arrays grow together, and a missing value becomes 0, so an index refers to the same
      // point in each.
      trace.freq.push_back(ChildDouble(*point, "Freq"));
      trace.amp.push_back(ChildDouble(*point, "Amp"));
    }
  }
  return trace;
}

std::optional<SpectrumReferenceTrace> LoadSpectrumTrace(const std::string& path) {
  const auto text = platform::ReadWholeFile(path, kTraceMaxFileBytes);
  if (!text) return std::nullopt;
  return ParseSpectrumTrace(*text);
}

unsigned SpectrumTraceSaveRefusal(bool rightTrace, bool secondTraceFilled) {
  // Gives the string id of the message to show, or 0 when saving may go ahead; the first trace is
  // not refused here.
  return rightTrace && !secondTraceFilled ? static_cast<unsigned>(IDS_SPECTRUM_NO_RIGHT_TRACE) : 0u;
}
