/*
 * Holds an INI text as a list of classified lines that keep their own text, so comments, blank
 * lines and unrecognized lines survive parsing and serializing. Lookups find a section header
 * first, then search the lines up to the next header, and the first match wins. Edits insert or
 * erase lines, so an index found before an edit may be wrong after it.
 */
#include "platform/IniFile.h"

#include "platform/Text.h"

namespace platform {

namespace {
constexpr size_t npos = std::string::npos;
}

IniFile::Line IniFile::Classify(std::string text) {
  Line line;
  std::string_view t = TrimView(text, " \t");
  if (!t.empty() && t.front() == '[') {
    size_t close = t.find(']');
    // A bracket that is never closed leaves the line unclassified; text after the closing one
    // stays in the line but not in the name.
    if (close != std::string_view::npos) {
      line.kind = Line::kSection;
      line.name = Trim(t.substr(1, close - 1));
    }
  } else if (!t.empty() && t.front() != ';') {
    // The first equals sign divides the line, so a=b=c is key a with value b=c.
    size_t eq = t.find('=');
    if (eq != std::string_view::npos) {
      line.kind = Line::kKey;
      line.name = std::string(TrimView(t.substr(0, eq), " \t"));
    }
  }
  // Must come last, since t is a view into this string.
  line.text = std::move(text);
  return line;
}

void IniFile::Parse(std::string_view text) {
  m_lines.clear();
  // A single CRLF anywhere, or a text without line ends, makes Serialize end every line with CRLF.
  m_eol = text.find("\r\n") != std::string_view::npos || text.find('\n') == std::string_view::npos ? "\r\n" : "\n";
  // A UTF-8 byte-order mark would otherwise become part of the first section name.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t start = 0;
  // A final line end adds no empty line, and a last line without one gains it in Serialize.
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view raw = text.substr(start, nl == npos ? npos : nl - start);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    m_lines.push_back(Classify(std::string(raw)));
    if (nl == npos) break;
    start = nl + 1;
  }
}

std::string IniFile::Serialize() const {
  std::string out;
  for (const auto& l : m_lines) {
    out += l.text;
    out += m_eol;
  }
  return out;
}

size_t IniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < m_lines.size(); ++i)
    if (m_lines[i].kind == Line::kSection && EqualsNoCase(m_lines[i].name, section)) return i;
  return npos;
}

// The index is one past the section's last line, which is the line count for the last section.
size_t IniFile::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < m_lines.size() && m_lines[i].kind != Line::kSection) ++i;
  return i;
}

size_t IniFile::FindKey(size_t header, std::string_view key) const {
  size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i)
    if (m_lines[i].kind == Line::kKey && EqualsNoCase(m_lines[i].name, key)) return i;
  return npos;
}

std::optional<std::string> IniFile::GetRaw(std::string_view section, std::string_view key) const {
  size_t h = FindSection(section);
  if (h == npos) return std::nullopt;
  size_t k = FindKey(h, key);
  if (k == npos) return std::nullopt;
  const std::string& t = m_lines[k].text;
  // A line of kind kKey always contains an equals sign, so the search cannot fail.
  return Trim(std::string_view(t).substr(t.find('=') + 1));
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  auto raw = GetRaw(section, key);
  // The size check keeps a lone quote character from counting as both the opening and the closing
  // one.
  if (raw && raw->size() >= 2) {
    char q = raw->front();
    if ((q == '"' || q == '\'') && raw->back() == q) return raw->substr(1, raw->size() - 2);
  }
  return raw;
}

// The value is written as given; blanks around it are lost on reading unless the caller puts it in
// quotes.
void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string text = std::string(key) + "=" + std::string(value);
  size_t h = FindSection(section);
  if (h == npos) {
    // Sets a new section off with a blank line, unless the file is empty or already ends in one.
    if (!m_lines.empty() && !TrimView(m_lines.back().text).empty()) m_lines.push_back(Classify(""));
    m_lines.push_back(Classify("[" + std::string(section) + "]"));
    m_lines.push_back(Classify(std::move(text)));
    return;
  }
  size_t k = FindKey(h, key);
  if (k != npos) {
    // Keep the key as the file spells it.
    const std::string& old = m_lines[k].text;
    std::string_view oldKey = TrimView(std::string_view(old).substr(0, old.find('=')), " \t");
    // The new text is complete before the assignment replaces the string that oldKey views. Blanks
    // around the key go: "  Gain = 3" set to 5 becomes "Gain=5".
    m_lines[k] = Classify(std::string(oldKey) + "=" + std::string(value));
    return;
  }
  // New keys go after the last non-blank line of the section.
  size_t end = SectionEnd(h);
  // With a header at 0, a key at 1, a blank at 2 and the next header at 3, this moves from 3 to 2,
  // so the blank still separates the sections.
  size_t at = end;
  while (at > h + 1 && TrimView(m_lines[at - 1].text).empty()) --at;
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), Classify(std::move(text)));
}

bool IniFile::Remove(std::string_view section, std::string_view key) {
  size_t h = FindSection(section);
  if (h == npos) return false;
  size_t k = FindKey(h, key);
  if (k == npos) return false;
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(k));
  return true;
}

bool IniFile::RemoveSection(std::string_view section) {
  size_t h = FindSection(section);
  if (h == npos) return false;
  // Comments and blank lines up to the next header go with the section; a later section of the
  // same name stays.
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(h),
                m_lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(h)));
  return true;
}

// Repeated sections are listed each time they occur, although lookups reach only the first.
std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> out;
  for (const auto& l : m_lines)
    if (l.kind == Line::kSection) out.push_back(l.name);
  return out;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> out;
  size_t h = FindSection(section);
  // A missing section looks the same to the caller as one without keys.
  if (h == npos) return out;
  size_t end = SectionEnd(h);
  for (size_t i = h + 1; i < end; ++i)
    if (m_lines[i].kind == Line::kKey) out.push_back(m_lines[i].name);
  return out;
}

}  // namespace platform
