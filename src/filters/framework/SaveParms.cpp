/*
 * Stores named presets as small INI files and runs the dialogs that save, load and delete them.
 * Reads and writes of values pass through GetPresetFileName, which turns a preset name into a path
 * from the sub-folder, the prefix and a possible redirection. The save-as calls wrap their values
 * in a callback for RunSaveAs, which settles the name with the user and then writes directly or
 * through ReplacePreset. The INI section is the store's own name rather than the preset's, so
 * SetName must come before presets of another filter are touched. The name prompt is process-wide
 * and guarded by a mutex.
 */
#include "filters/framework/SaveParms.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/PrivateProfile.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSetKey = "Set";
constexpr const char* kSettingExistsCaption = "Setting Exists";
constexpr const char* kDeleteSettingCaption = "Delete Setting";

// Guards g_prompt only while it is swapped or copied, not while the prompt runs.
std::mutex g_promptLock;
PresetNamePrompt g_prompt;

// Takes an unsigned char so that bytes from 0x80 up, as in UTF-8 names, are not mistaken for
// negative values below 0x20.
bool IsControlChar(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A name that stays inside the preset folder when it becomes a file name.
bool IsSafeFileName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || IsControlChar(c)) return false;
  return true;
}

// Joins the values with commas and no blanks: 3, 0, -5 becomes "3,0,-5", the form ReadPresetValues
// splits again.
std::string FormatValues(const int* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ',';
    text += std::to_string(values[i]);
  }
  return text;
}

// atoi on one piece of the list: leading blanks, an optional sign, digits up to the first other
// character, 0 without digits; values beyond the int range saturate.
int PieceToInt(std::string_view piece) {
  size_t i = 0;
  while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t')) ++i;
  bool negative = false;
  if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
  long long v = 0;
  for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
    v = v * 10 + (piece[i] - '0');
    // Capping at 2147483648, one above INT_MAX, stops a long run of digits from overflowing and
    // still lets "-2147483648" come out exactly; the clamp below brings the positive case down to
    // 2147483647.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

}  // namespace

fs::path GetPresetRoot() { return fs::path(platform::NativePath(GetGlobals().PresetPath)); }

// An empty name passes here, so RunSaveAs tests for that separately.
bool IsValidPresetName(std::string_view name) {
  for (unsigned char c : name)
    if (c == '\\' || c == '"' || c == '/' || c == ':' || c == '*' || IsControlChar(c)) return false;
  return true;
}

PresetNamePrompt SetPresetNamePrompt(PresetNamePrompt prompt) {
  std::lock_guard lock(g_promptLock);
  // The swap leaves the previously installed prompt in the parameter, so the caller gets it back
  // and can restore it later.
  std::swap(g_prompt, prompt);
  return prompt;
}

bool PromptForPresetName(std::string& name) {
  PresetNamePrompt prompt;
  {
    std::lock_guard lock(g_promptLock);
    // The copy lets the prompt run without the lock: a modal dialog may stay open for long, and a
    // prompt that calls SetPresetNamePrompt would otherwise deadlock.
    prompt = g_prompt;
  }
  if (!prompt) return false;
  return prompt(name);
}

CSaveParms::CSaveParms() : m_strSection(kDefaultPresetName), m_strSubFolder(kDefaultPresetName) {}

int CSaveParms::SetName(std::string_view name) {
  m_strSection = name;
  m_strSubFolder = name;
  return 1;
}

fs::path CSaveParms::GetPresetFolder() const { return GetPresetRoot() / m_strSubFolder; }

fs::path CSaveParms::GetPresetFileName(std::string_view name) const {
  // The redirection is tested before anything else and matches the exact spelling only, so other
  // presets keep their normal files while one is being replaced.
  if (!m_redirectFile.empty() && name == m_redirectName) return m_redirectFile;
  std::string fileName = m_strPrefix.empty() ? std::string(name) : m_strPrefix + std::string(name);
  // The check covers prefix and name together, because the joined text is what becomes the file
  // name. Callers must treat the empty path as a refusal.
  if (!IsSafeFileName(fileName)) return {};
  fs::path folder = GetPresetFolder();
  fs::path exact = folder / (fileName + kPresetExtension);
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact;
  // Windows compares file names without regard to case; presets copied from there keep theirs.
  std::string wanted = platform::ToLowerAscii(fileName + kPresetExtension);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (platform::ToLowerAscii(it->path().filename().string()) == wanted) return it->path();
  }
  // Without a match the exact path is still returned, since a new preset needs a place to be
  // written. A missing folder ends here too: the iterator's error stops the loop before its first
  // step.
  return exact;
}

void CSaveParms::FillPresetList(CPresetList* combo) {
  if (!combo || m_strSection.empty()) return;
  combo->ResetContent();
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(GetPresetFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    if (!platform::ExtensionIs(it->path(), "pst")) continue;
    // A separate error code keeps a failed type test on one entry from ending the whole listing,
    // as the loop stops on ec.
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    std::string name = it->path().filename().string();
    // Cuts at the last dot only, so "a.b.pst" is listed as "a.b".
    name = name.substr(0, name.rfind('.'));
    // With a prefix set, only files carrying it are listed, and they appear without it;
    // GetPresetFileName puts it back. Without one, chain presets are hidden and the filter text
    // may match anywhere in the name. The filter is not applied to prefixed lists.
    if (!m_strPrefix.empty()) {
      if (name.compare(0, m_strPrefix.size(), m_strPrefix) != 0) continue;
      names.push_back(name.substr(m_strPrefix.size()));
    } else {
      if (name.compare(0, std::string_view(kChainNodePresetPrefix).size(), kChainNodePresetPrefix) == 0) continue;
      if (!m_strFilter.empty() && name.find(m_strFilter) == std::string::npos) continue;
      names.push_back(name);
    }
  }
  // The file search's order is the file system's; a sorted order is stable across runs.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) combo->AddString(name);
}

std::string CSaveParms::ReadPresetString(std::string_view name, std::string_view key) const {
  fs::path file = GetPresetFileName(name);
  if (file.empty()) return {};
  std::string value = platform::GetPrivateProfileString(m_strSection, key, "", file);
  // Keeps at most 4095 characters, the buffer size less its terminator. A longer list is cut
  // there, possibly in the middle of a number.
  if (value.size() > kPresetValueBufferChars - 1) value.resize(kPresetValueBufferChars - 1);
  return value;
}

bool CSaveParms::WritePresetString(std::string_view name, std::string_view key, std::string_view value) {
  fs::path file = GetPresetFileName(name);
  if (file.empty()) return false;
  if (platform::WritePrivateProfileString(m_strSection, key, value, file)) return true;
  std::error_code ec;
  fs::path folder = file.parent_path();
  // Only a missing folder is worth a second attempt. If the folder exists, the write failed for
  // another reason and the failure is reported at once.
  if (fs::exists(folder, ec)) return false;
  fs::create_directories(folder, ec);
  if (ec) return false;
  return platform::WritePrivateProfileString(m_strSection, key, value, file);
}

int CSaveParms::ReadPresetValues(std::string_view name, int* values, int* count) {
  if (name.empty() || !values || !count) return 1;
  std::string text = ReadPresetString(name, kSetKey);
  // A value without a single digit cannot be a list of numbers: the preset counts as missing.
  if (std::none_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 1;
  // On entry *count is the capacity of values; on success it becomes the number stored. When 1 is
  // returned, neither it nor the array has been changed.
  int wanted = std::max(*count, 0);
  int stored = 0;
  // A list that begins with a comma gives a single 0, whatever follows the comma.
  if (!text.empty() && text[0] == ',') {
    if (wanted > 0) values[stored++] = 0;
  } else {
    size_t pos = 0;
    while (stored < wanted) {
      size_t comma = text.find(',', pos);
      // An empty piece counts as 0, so "3,,5" gives 3, 0, 5 and "1,2," gives 1, 2, 0 when there is
      // room for three. Pieces beyond the capacity are ignored.
      values[stored++] =
          PieceToInt(std::string_view(text).substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
  }
  *count = stored;
  m_strCurrentPreset = name;
  return 0;
}

int CSaveParms::WritePresetValues(std::string_view name, const int* values, int count) {
  if (name.empty() || !values || count < 1) return 0;
  return WritePresetString(name, kSetKey, FormatValues(values, count)) ? 1 : 0;
}

int CSaveParms::DeletePresetFile(std::string_view name) {
  fs::path file = GetPresetFileName(name);
  std::error_code ec;
  if (!file.empty()) fs::remove(file, ec);
  return 0;
}

void CSaveParms::RedirectPreset(std::string_view name, const fs::path& file) {
  // An empty file ends the redirection, and the name is cleared with it so the two stay in step.
  m_redirectName = file.empty() ? std::string() : std::string(name);
  m_redirectFile = file;
}

fs::path CSaveParms::StagingFileFor(const fs::path& target) {
  // "Warm.pst" becomes ".Warm.pst.saving" in the same folder. The rename therefore stays within
  // one folder, and the changed extension keeps the file out of FillPresetList.
  return target.parent_path() / ("." + target.filename().string() + ".saving");
}

bool CSaveParms::ReplacePreset(const std::string& name, const std::function<bool(const std::string&)>& write,
                               const std::function<void(const fs::path&)>& redirect) {
  // The real path must be taken before the redirection starts; afterwards the same name answers
  // with the staging file.
  fs::path target = GetPresetFileName(name);
  if (target.empty()) return false;
  fs::path staging = StagingFileFor(target);
  std::error_code ec;
  // A staging file left by an interrupted save would otherwise lend its old keys to the new
  // preset, since INI writes change one key at a time.
  fs::remove(staging, ec);
  RedirectPreset(name, staging);
  if (redirect) redirect(staging);
  bool ok = write(name);
  // The redirection ends whether or not the write succeeded, so later reads of this name find the
  // real file again.
  RedirectPreset(name, {});
  if (redirect) redirect({});
  if (ok) {
    // If write reports success but created no file, the rename fails and the replacement counts as
    // failed, leaving the old preset in place.
    fs::rename(staging, target, ec);
    ok = !ec;
  }
  if (!ok) fs::remove(staging, ec);
  return ok;
}

void CSaveParms::SelectDefaultInList(CPresetList* combo) {
  if (!combo) return;
  int index = combo->FindStringExact(-1, kDefaultPresetName);
  if (index == CB_ERR) index = combo->AddString(kDefaultPresetName);
  combo->SetCurSel(index);
}

int CSaveParms::RunSaveAs(CPresetList* combo, const std::function<bool(const std::string&)>& write,
                          const std::function<void(const fs::path&)>& redirect) {
  std::string name = combo ? combo->GetWindowText() : std::string();
  m_strCurrentPreset = name;
  m_lastSaveFailed = false;
  m_lastSaveName.clear();
  if (!PromptForPresetName(name)) return 1;
  if (name.empty()) {
    platform::AfxMessageBox(IDS_PRESET_NAME_EMPTY);
    if (combo) combo->SetFocus();
    return 1;
  }
  // The dialog refuses these itself; a name from elsewhere must not leave the preset folder.
  if (!IsValidPresetName(name) || name.size() > kPresetNameMaxChars) {
    platform::AfxMessageBox(IDS_PRESET_NAME_INVALID);
    return 1;
  }
  int index = combo ? combo->FindStringExact(-1, name) : CB_ERR;
  bool added = false;
  bool replacing = false;
  if (index == CB_ERR) {
    if (combo) index = combo->AddString(name);
    added = true;
    // A file can exist although the list does not show it. It then goes through the staging file
    // as well, so a failed save does not damage it.
    replacing = fs::exists(GetPresetFileName(name));
  } else {
    // "Default" is overwritten without a question.
    if (name != kDefaultPresetName) {
      int answer = platform::MessageBox(platform::LoadFormatString1(IDS_PRESET_EXISTS, name), kSettingExistsCaption,
                                        platform::MB_YESNO);
      if (answer != platform::IDYES) return 1;
    }
    // The list's own spelling names the file (names compare without regard to case).
    name = combo->GetItemText(index);
    replacing = true;
  }
  if (combo) combo->SetCurSel(index);
  // The name passed on must be the final spelling, because the redirection in ReplacePreset
  // compares it exactly.
  bool ok = replacing ? ReplacePreset(name, write, redirect) : write(name);
  if (!ok) {
    // Takes back only an entry this call added; one that was already listed still has its old
    // file.
    if (added && combo && index != CB_ERR) combo->DeleteString(index);
    m_lastSaveFailed = true;
    m_lastSaveName = name;
    return 1;
  }
  return 0;
}

int CSaveParms::SavePresetAs(CPresetList* combo, int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8,
                             int p9, int p10) {
  const int values[kPresetParamCount] = {p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10};
  return RunSaveAs(combo,
                   [&](const std::string& name) { return WritePresetValues(name, values, kPresetParamCount) == 1; });
}

int CSaveParms::SavePresetAsArray(CPresetList* combo, const int* values) {
  if (!values) return 1;
  return RunSaveAs(combo,
                   [&](const std::string& name) { return WritePresetValues(name, values, kPresetArrayCount) == 1; });
}

int CSaveParms::SaveDefaultPreset(CPresetList* combo, int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7,
                                  int p8, int p9, int p10) {
  const int values[kPresetParamCount] = {p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10};
  // The list selection moves to "Default" before the write, so it stays there even if the write
  // fails.
  SelectDefaultInList(combo);
  return WritePresetValues(kDefaultPresetName, values, kPresetParamCount) == 1 ? 0 : 1;
}

int CSaveParms::SaveDefaultPresetArray(CPresetList* combo, const int* values) {
  if (!values) return 1;
  SelectDefaultInList(combo);
  return WritePresetValues(kDefaultPresetName, values, kPresetArrayCount) == 1 ? 0 : 1;
}

int CSaveParms::LoadSelectedPreset(int* p0, int* p1, int* p2, int* p3, int* p4, int* p5, int* p6, int* p7, int* p8,
                                   int* p9, int* p10, CPresetList* combo) {
  if (!p0 || !combo || combo->GetCurSel() == CB_ERR) return 1;
  std::string name = combo->GetSelectedText();
  // Reading into a local array first leaves the caller's targets untouched when the preset is
  // missing.
  int values[kPresetParamCount] = {};
  int count = kPresetParamCount;
  if (ReadPresetValues(name, values, &count) != 0) return 1;
  int* targets[kPresetParamCount] = {p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10};
  for (int i = 0; i < count; ++i)
    if (targets[i]) *targets[i] = values[i];
  return 0;
}

int CSaveParms::LoadSelectedPresetArray(CPresetList* combo, int* count, int* values) {
  if (!combo || !count || !values) return 1;
  // The limit protects the local array below, which holds 100 values; a request for 150 reads at
  // most 100.
  if (*count > kPresetArrayMaxCount) *count = kPresetArrayMaxCount;
  if (*count < 1) return 1;
  if (combo->GetCurSel() == CB_ERR) return 1;
  int read[kPresetArrayMaxCount] = {};
  int n = *count;
  if (ReadPresetValues(combo->GetSelectedText(), read, &n) != 0) return 1;
  std::copy(read, read + n, values);
  *count = n;
  return 0;
}

int CSaveParms::DeleteSelectedPreset(CPresetList* combo) {
  if (!combo) return 1;
  // Works from the text shown in the combo, not the selected index, so a typed name must match a
  // list entry to be deleted.
  std::string name = combo->GetWindowText();
  if (name == kDefaultPresetName) {
    platform::AfxMessageBox(IDS_DEFAULT_CANNOT_DELETE);
    return 1;
  }
  int index = combo->FindStringExact(-1, name);
  if (name.empty() || index == CB_ERR) {
    platform::MessageBox(platform::LoadFormatString1(IDS_PRESET_NOT_FOUND, name), kDeleteSettingCaption,
                         platform::MB_OK);
    return 1;
  }
  int answer = platform::MessageBox(platform::LoadFormatString1(IDS_PRESET_DELETE_QUESTION, name),
                                    platform::LoadString(IDS_DELETE_PRESET_CAPTION),
                                    platform::MB_YESNO | platform::MB_ICONQUESTION);
  if (answer != platform::IDYES) return 1;
  DeletePresetFile(name);
  combo->DeleteString(index);
  combo->SetCurSel(0);
  // Taken after the selection has moved, so the current preset follows the first remaining entry.
  m_strCurrentPreset = combo->GetWindowText();
  return 0;
}
