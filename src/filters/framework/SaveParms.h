#pragma once
// The named-preset store: one small INI file per preset ("<root>/<sub-folder>/<prefix><name>.pst")
// whose section holds the key "Set" with comma-separated integers. Filters inherit it; dialogs that
// are not filters (fades, the Multi-Filter chain, the generator) hold one.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "filters/framework/PresetList.h"

inline constexpr const char* kDefaultPresetName = "Default";
inline constexpr const char* kPresetExtension = ".pst";
// Presets of a filter inside a chain are written under names with this prefix and never listed.
inline constexpr const char* kChainNodePresetPrefix = "_@mf_";
// The eleven parameters of a filter, and the count of the array form of the save operations.
inline constexpr int kPresetParamCount = 11;
inline constexpr int kPresetArrayCount = 20;
// LoadSelectedPresetArray never reads more than this many values.
inline constexpr int kPresetArrayMaxCount = 100;
// The private-profile read buffer of a "Set" value, in characters.
inline constexpr size_t kPresetValueBufferChars = 4096;
// The Preset Name dialog keeps at most this many characters.
inline constexpr size_t kPresetNameMaxChars = 128;

// The root folder of every preset folder: the setting "PresetPath".
std::filesystem::path GetPresetRoot();

// The check the Preset Name dialog makes on OK: no backslash, double quote, slash, colon or star,
// and no control character (a name becomes a file name).
bool IsValidPresetName(std::string_view name);

// Asks the user for a preset name (the modal Preset Name dialog). Gets the initial text; returns
// true with the name on OK, false on Cancel. The Qt shell installs the dialog; headless, every
// request is cancelled.
using PresetNamePrompt = std::function<bool(std::string& name)>;
PresetNamePrompt SetPresetNamePrompt(PresetNamePrompt prompt);
bool PromptForPresetName(std::string& name);

class CSaveParms {
 public:
  CSaveParms();
  virtual ~CSaveParms() = default;
  CSaveParms(const CSaveParms&) = default;
  CSaveParms& operator=(const CSaveParms&) = default;

  // Section and sub-folder both become `name`; returns 1.
  int SetName(std::string_view name);
  std::string GetSection() const { return m_strSection; }
  std::string GetCurrentPreset() const { return m_strCurrentPreset; }
  std::filesystem::path GetPresetFolder() const;
  // The preset file of a name. An existing file whose name differs only in case is found (presets
  // made on Windows). Empty for a name that cannot be a file name in the folder (a path separator,
  // a control character; the extension keeps "." and ".." harmless).
  std::filesystem::path GetPresetFileName(std::string_view name) const;

  virtual void FillPresetList(CPresetList* combo);

  std::string ReadPresetString(std::string_view name, std::string_view key) const;
  bool WritePresetString(std::string_view name, std::string_view key, std::string_view value);
  // 0 = read (count receives the number of values), 1 = missing.
  int ReadPresetValues(std::string_view name, int* values, int* count);
  // 1 when written; 0 when the name is empty or the write failed.
  int WritePresetValues(std::string_view name, const int* values, int count);
  int DeletePresetFile(std::string_view name);

  // Save-as of eleven values / twenty values: 0 = saved, 1 = not saved.
  int SavePresetAs(CPresetList* combo, int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9,
                   int p10);
  int SavePresetAsArray(CPresetList* combo, const int* values);
  // Writes the values as "Default": 0, or 1 when the write failed.
  int SaveDefaultPreset(CPresetList* combo, int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8,
                        int p9, int p10);
  int SaveDefaultPresetArray(CPresetList* combo, const int* values);
  // 0 = loaded, 1 = not. Targets after the first may be null (skipped); values the preset does not
  // hold leave their targets as they were.
  int LoadSelectedPreset(int* p0, int* p1, int* p2, int* p3, int* p4, int* p5, int* p6, int* p7, int* p8, int* p9,
                         int* p10, CPresetList* combo);
  int LoadSelectedPresetArray(CPresetList* combo, int* count, int* values);
  // 0 = deleted, 1 = not.
  int DeleteSelectedPreset(CPresetList* combo);

  // The save-as flow shared by every save-as: asks for the name, refuses an empty or invalid one,
  // asks before overwriting, selects the name and calls `write` (true = written). Overwriting
  // writes a fresh file beside the old one and renames it over the old one only when `write`
  // succeeded, so a failed save keeps the old preset. 0 = saved, 1 = not saved.
  // `redirect` is handed on to ReplacePreset when an existing preset is replaced.
  int RunSaveAs(CPresetList* combo, const std::function<bool(const std::string& name)>& write,
                const std::function<void(const std::filesystem::path&)>& redirect = {});
  // Whether the last save-as failed to write (Cancel, an empty or refused name, or a declined
  // overwrite are not failures), and the name it tried: dialogs tell the user.
  bool LastSaveFailed() const { return m_lastSaveFailed; }
  const std::string& LastSaveName() const { return m_lastSaveName; }
  // Selects (adding when missing) "Default" in the combo.
  static void SelectDefaultInList(CPresetList* combo);

  // While a preset is being replaced its writes go to a staging file: GetPresetFileName(name)
  // answers `file` until the redirection ends (an empty file). Chains point their filters' stores
  // at the same staging file.
  void RedirectPreset(std::string_view name, const std::filesystem::path& file);
  // The staging file used while replacing the preset file `target`.
  static std::filesystem::path StagingFileFor(const std::filesystem::path& target);
  // Replaces an existing preset: the writes of `write` go to a staging file that then replaces the
  // old file; on failure the old file stays. `redirect` is called with the staging file before and
  // with an empty path after, so that further stores can follow.
  bool ReplacePreset(const std::string& name, const std::function<bool(const std::string& name)>& write,
                     const std::function<void(const std::filesystem::path&)>& redirect = {});

  std::string m_strSection;
  std::string m_strSubFolder;
  std::string m_strCurrentPreset;
  std::string m_strPrefix;
  std::string m_strFilter;

 private:
  std::string m_redirectName;
  std::filesystem::path m_redirectFile;
  bool m_lastSaveFailed = false;
  std::string m_lastSaveName;
};
