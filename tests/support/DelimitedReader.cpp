#include "support/DelimitedReader.h"

#include <sstream>

#include "support/Fixtures.h"

namespace vxtest {

std::optional<std::vector<std::vector<std::string>>> ReadDelimitedWithPython(const std::filesystem::path& path,
                                                                             char separator) {
  if (!HaveTool("python3")) return std::nullopt;
  // Latin-1 gives every byte back as one character; each field comes out as "x" and its bytes in
  // hexadecimal, so that empty fields, separators and line ends inside fields survive the trip.
  const std::string script =
      "import csv, sys\n"
      "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
      "    for row in csv.reader(f, delimiter=sys.argv[2], strict=True):\n"
      "        print(' '.join('x' + c.encode('latin-1').hex() for c in row))\n";
  std::string out;
  if (RunTool({"python3", "-c", script, path.string(), std::string(1, separator)}, &out) != 0) return std::nullopt;
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> row;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      std::string field;
      for (size_t i = 1; i + 1 < word.size(); i += 2)
        field += static_cast<char>(std::stoi(word.substr(i, 2), nullptr, 16));
      row.push_back(std::move(field));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vxtest
