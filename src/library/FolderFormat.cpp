/*
 * Turns the two four-character settings into ticked rows and back, with a preview text and a
 * move-up step that work on the rows in between.
 */
#include "library/FolderFormat.h"

#include <utility>

namespace library {

namespace {
const char* const kRowTexts[4] = {"<Title>", "<Album>", "<Artist>", "<Genre>"};
}  // namespace

std::vector<FolderFormatRow> FolderFormatRows(const std::string& codes, const std::string& checks) {
  std::vector<FolderFormatRow> rows;
  for (size_t i = 0; i < 4 && i < codes.size(); ++i) {
    // An unknown code gives no row, yet checks stay matched by position: codes "2x0" with checks
    // "101" give a ticked "<Artist>" and a ticked "<Title>".
    if (codes[i] < '0' || codes[i] > '3') continue;
    rows.push_back({kRowTexts[codes[i] - '0'], i < checks.size() && checks[i] == '1'});
  }
  return rows;
}

std::string FolderFormatPreview(const std::vector<FolderFormatRow>& rows) {
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].Checked) continue;
    out += rows[i].Text;
    if (i + 1 < rows.size()) out += "/";
  }
  return out;
}

bool MoveFolderFormatRowUp(std::vector<FolderFormatRow>& rows, int row) {
  if (row <= 0 || row >= static_cast<int>(rows.size())) return false;
  std::swap(rows[static_cast<size_t>(row)], rows[static_cast<size_t>(row - 1)]);
  return true;
}

void FolderFormatFromRows(const std::vector<FolderFormatRow>& rows, std::string& codes, std::string& checks) {
  // Four rows Artist, Album, Title, Genre with the first three ticked give "2103" and "1110".
  codes = "0123";
  checks = "0000";
  for (size_t i = 0; i < 4 && i < rows.size(); ++i) {
    if (rows[i].Checked) checks[i] = '1';
    for (char c = '0'; c <= '3'; ++c)
      if (rows[i].Text == kRowTexts[c - '0']) codes[i] = c;
  }
}

}  // namespace library
