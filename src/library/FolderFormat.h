#pragma once
// The folder format as the library preferences page edits it: four rows, each a field name and a
// check, in the order of the path levels they take; built from and stored back into the two
// four-character settings ("Fmtlist" codes, "FmtCheck" checks).
#include <string>
#include <vector>

namespace library {

struct FolderFormatRow {
  std::string Text;  // "<Title>", "<Album>", "<Artist>" or "<Genre>"
  bool Checked = false;
};

// One row per code character that names a field ("0" to "3"), ticked by the check character.
std::vector<FolderFormatRow> FolderFormatRows(const std::string& codes, const std::string& checks);
// The ticked rows' texts, each followed by "/" unless it is the last row ("<Artist>/<Album>/<Title>").
std::string FolderFormatPreview(const std::vector<FolderFormatRow>& rows);
// Moves row `row` up by one; false (nothing changed) for row 0 or a row that does not exist.
bool MoveFolderFormatRowUp(std::vector<FolderFormatRow>& rows, int row);
// The codes and checks of the rows in their order (codes start as "0123", checks as "0000").
void FolderFormatFromRows(const std::vector<FolderFormatRow>& rows, std::string& codes, std::string& checks);

}  // namespace library
