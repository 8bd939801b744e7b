#pragma once
// The burners' settings: the audio burner's choices of section "CDBurn" (kept in the settings
// record, CVxGlobals) restricted to what the chosen drive can do, and the data burner's section
// "DataBurner", which the data burner reads when it opens and writes when the user changes it.
#include <string>

#include "cd/BurnerBackend.h"

namespace cd {

inline constexpr const char* kCDBurnSection = "CDBurn";
inline constexpr const char* kDataBurnerSection = "DataBurner";

// The audio burn options the preferences dialog edits.
struct AudioBurnOptions {
  int mode = 2;  // 0 disc-at-once (gapless), 1 session-at-once, 2 track-at-once
  bool writeCdText = false;
  bool opc = true;
  double gapSeconds = 2.0;  // 0..20
};
inline constexpr double kMaxGapSeconds = 20.0;

// Restricts the options to the drive's write modes, in this order: CD-Text needs raw P-W
// disc-at-once; disc-at-once without either variant falls to session-at-once, and
// session-at-once without support to track-at-once.
AudioBurnOptions Normalise(AudioBurnOptions options, const WriteModes& drive);

// The "CDBurn" values of the settings record as options, and back ("BurnSpeed" is the speed
// list index; an index beyond the list means its first entry).
AudioBurnOptions LoadAudioBurnOptions();
void StoreAudioBurnOptions(const AudioBurnOptions& options);
// The speed entry a stored index selects in a list of `entries` speeds.
int SelectedSpeedIndex(int stored, int entries);
// The "LastPath" of section "CDBurn": the folder of the burner's Add Tracks dialog.
std::string GetAddTracksPath();
void SetAddTracksPath(const std::string& path);

// Section "DataBurner".
struct DataBurnerSettings {
  int writeMode = 0;  // "Mode": 0 track-at-once, non-zero read as 2, disc-at-once PQ
  bool keepSessionOpen = true;  // "Multisession"
  bool sortTree = false;        // "SortTree"
  bool sendOPC = false;         // "SendOPC"
  bool joliet = true;           // "FileSys"
  int interfaceKind = 2;        // "Interface"
  int lastBurnerSel = 0;        // "LastBurnerSel"
  std::string lastBrowseFolder;  // "LastBrowseFolder"

  static DataBurnerSettings Load();
  // Writes "Mode" (0 or 2 as written by the options dialog), "Multisession", "FileSys",
  // "SortTree", "SendOPC" and "Interface".
  void SaveOptions() const;
  void SaveLastBurnerSel() const;
  void SaveLastBrowseFolder() const;
};

}  // namespace cd
