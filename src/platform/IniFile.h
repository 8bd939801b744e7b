#pragma once
// An INI file held as its lines, so that a write changes one line and keeps every other line
// (comments, blank lines, odd spacing) as it was. Section and key names compare without regard to
// case, as Windows does.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniFile {
 public:
  // Parses text with CRLF or LF line ends; remembers which one to write back.
  void Parse(std::string_view text);
  std::string Serialize() const;

  // The value as Windows returns it: spaces around it dropped, one pair of quotes stripped.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // The value text after "=" with only the surrounding spaces dropped.
  std::optional<std::string> GetRaw(std::string_view section, std::string_view key) const;
  void Set(std::string_view section, std::string_view key, std::string_view value);
  bool Remove(std::string_view section, std::string_view key);
  bool RemoveSection(std::string_view section);
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;
  bool Empty() const { return m_lines.empty(); }
  void SetLineEnd(std::string_view eol) { m_eol = std::string(eol); }

 private:
  struct Line {
    std::string text;
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string name;  // section name or key name, trimmed
  };
  // Index of the section header line, or npos.
  size_t FindSection(std::string_view section) const;
  // End of the section that starts at `header` (index of the next header or size()).
  size_t SectionEnd(size_t header) const;
  size_t FindKey(size_t header, std::string_view key) const;
  static Line Classify(std::string text);

  std::vector<Line> m_lines;
  std::string m_eol = "\r\n";
};

}  // namespace platform
