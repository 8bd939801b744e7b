/*
 * Converts the burners' stored settings to option structs and back. Audio options pass through the
 * settings record that GetGlobals returns; the data burner's options and the Add Tracks folder go
 * straight to the profile functions. Loading does not look at the drive, so loaded audio options
 * still have to go through Normalise to fit it.
 */
#include "cd/BurnSettings.h"

#include <algorithm>

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"

namespace cd {

// The two mode checks must stay in this order, because the second also catches what the first has
// just changed. On a drive with only track-at-once, mode 0 becomes 1 and then 2. Mode 2 is the
// last resort and is returned without testing drive.tao.
AudioBurnOptions Normalise(AudioBurnOptions options, const WriteModes& drive) {
  if (!drive.daoRawPW) options.writeCdText = false;
  if (options.mode == 0 && !drive.daoPQ && !drive.daoRawPW) options.mode = 1;
  if (options.mode == 1 && !drive.sao) options.mode = 2;
  return options;
}

AudioBurnOptions LoadAudioBurnOptions() {
  const CVxGlobals& g = GetGlobals();
  AudioBurnOptions o;
  o.mode = g.CDBurnMode;
  o.writeCdText = g.WriteCDText != 0;
  o.opc = g.OPC != 0;
  o.gapSeconds = g.GapSec;
  return o;
}

void StoreAudioBurnOptions(const AudioBurnOptions& options) {
  CVxGlobals& g = GetGlobals();
  g.CDBurnMode = options.mode;
  g.WriteCDText = options.writeCdText ? 1 : 0;
  g.OPC = options.opc ? 1 : 0;
  // Only the gap is limited here: 25.0 is stored as 20.0 and -1.0 as 0.0.
  g.GapSec = std::clamp(options.gapSeconds, 0.0, kMaxGapSeconds);
}

// With 5 entries a stored 3 stays 3, while 5 or -2 gives 0. An empty list gives -1, which must not
// be used as an index.
int SelectedSpeedIndex(int stored, int entries) {
  if (entries <= 0) return -1;
  return stored >= 0 && stored < entries ? stored : 0;
}

std::string GetAddTracksPath() { return platform::GetProfileString(kCDBurnSection, "LastPath", ""); }
void SetAddTracksPath(const std::string& path) { platform::WriteProfileString(kCDBurnSection, "LastPath", path); }

DataBurnerSettings DataBurnerSettings::Load() {
  DataBurnerSettings s;
  s.writeMode = platform::GetProfileInt(kDataBurnerSection, "Mode", 0) != 0 ? 2 : 0;
  s.keepSessionOpen = platform::GetProfileInt(kDataBurnerSection, "Multisession", 1) != 0;
  s.sortTree = platform::GetProfileInt(kDataBurnerSection, "SortTree", 0) != 0;
  s.sendOPC = platform::GetProfileInt(kDataBurnerSection, "SendOPC", 0) != 0;
  s.joliet = platform::GetProfileInt(kDataBurnerSection, "FileSys", 1) != 0;
  s.interfaceKind = platform::GetProfileInt(kDataBurnerSection, "Interface", 2);
  s.lastBurnerSel = platform::GetProfileInt(kDataBurnerSection, "LastBurnerSel", 0);
  // The settings file keeps a folder name that is not UTF-8 escaped.
  s.lastBrowseFolder =
      platform::PathFromShownText(platform::GetProfileString(kDataBurnerSection, "LastBrowseFolder", ""));
  return s;
}

void DataBurnerSettings::SaveOptions() const {
  platform::ProfileBatch batch;
  platform::WriteProfileInt(kDataBurnerSection, "Mode", writeMode != 0 ? 2 : 0);
  platform::WriteProfileInt(kDataBurnerSection, "Multisession", keepSessionOpen ? 1 : 0);
  platform::WriteProfileInt(kDataBurnerSection, "FileSys", joliet ? 1 : 0);
  platform::WriteProfileInt(kDataBurnerSection, "SortTree", sortTree ? 1 : 0);
  platform::WriteProfileInt(kDataBurnerSection, "SendOPC", sendOPC ? 1 : 0);
  platform::WriteProfileInt(kDataBurnerSection, "Interface", interfaceKind);
}

void DataBurnerSettings::SaveLastBurnerSel() const {
  platform::WriteProfileInt(kDataBurnerSection, "LastBurnerSel", lastBurnerSel);
}

void DataBurnerSettings::SaveLastBrowseFolder() const {
  platform::WriteProfileString(kDataBurnerSection, "LastBrowseFolder", lastBrowseFolder);
}

}  // namespace cd
