/*
 * Moves the user's settings between the stored profile and one shared CVxGlobals record.
 * LoadSettings fills the record, repairing selected values that lie out of range, and SaveSettings
 * writes part of it back, with fractions such as the gap and the gamma held as scaled integers.
 * GetGlobals hands out the record but does not load it, so LoadSettings has to run before the
 * stored values can be seen. The working folder is also kept apart under a lock, where the temp
 * folder functions read and replace it. The maximum undo level is read straight from the profile.
 */
#include "settings/VxGlobals.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace settings {

namespace {
// The section names are part of the stored format. Changing one makes the existing entries
// unreachable, and their settings fall back to the defaults.
constexpr const char* kMain = kMainSection;
constexpr const char* kCDRip = "CDRip";
constexpr const char* kTuneDB = "TuneDB";
constexpr const char* kCDBurn = "CDBurn";
constexpr const char* kOggEnc = "OggEnc";
constexpr const char* kFLACEnc = "FLACEnc";
constexpr const char* kAACEncoder = "AACEncoder";
constexpr const char* kHistoGraph = "HistoGraph";
constexpr const char* kFileBrowser = "FileBrowser";

// Scalings between the record and the profile.
constexpr int kSpectroGammaScale = 100;
// The gap is stored in hundredths of a second: 200 in the profile is 2.0 in the record.
constexpr int kGapSecScale = 100;
constexpr int kGamaScale = 1000;
constexpr int64_t kDispLimitUnit = 1000000;  // the profile holds megabytes
constexpr int kMinDispFontSize = 20;
constexpr int kThemedButtons = 2;  // "ThemeType" that allows themed push buttons

// Spectrogram and histogram ranges. Their consumers index tables and size buffers with these
// values, so a hand-edited profile must not carry them outside what the preference pages allow.
constexpr int kPaletteCount = 12;
// Valid indices run from 0 to 9, hence the "- 1" where LoadSettings checks the range.
constexpr int kWindowCount = 10;
constexpr int kMinFFTSize = 32, kMaxFFTSize = 131072;
constexpr int kMaxDecimation = 6;
constexpr int kMinPreRollBuffs = 2, kMaxPreRollBuffs = 50;

// An empty string becomes "/", the root, so a caller that may hold an empty folder has to replace
// it first, as LoadSettings does for the Documents folder.
std::string WithTrailingSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// HOME counts only when it is an absolute path; unset, empty or relative, it gives way to the
// Documents folder.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  return platform::DocumentsFolder().string();
}

int ReadInt(const char* section, const char* entry, int def) { return platform::GetProfileInt(section, entry, def); }

std::string ReadString(const char* section, const char* entry, std::string_view def) {
  return platform::GetProfileString(section, entry, def);
}

// A folder the user chose: the settings file keeps the bytes of a name that is not UTF-8 escaped.
std::string ReadPath(const char* section, const char* entry, std::string_view def) {
  return platform::PathFromShownText(ReadString(section, entry, def));
}

// A colour's three byte values, each kept as its own value and read through a text conversion.
COLORREF ReadColor(const char* name, COLORREF def) {
  // Builds the entry name from the colour name and a suffix, "BkColor" + "R" for instance, and
  // takes the default for that part out of the packed colour by shifting. Each part falls back on
  // its own, so a profile with one entry missing keeps the other two.
  auto part = [&](const char* suffix, int shift) -> int {
    std::string entry = std::string(name) + suffix;
    int d = static_cast<int>((def >> shift) & 0xFF);
    int64_t v = platform::LeadingInt(ReadString(kMain, entry.c_str(), std::to_string(d)));
    // The low byte is kept, not the nearest valid value: a stored 300 gives 44 and -1 gives 255.
    return static_cast<int>(static_cast<uint64_t>(v) & 0xFF);
  };
  return Rgb(part("R", 0), part("G", 8), part("B", 16));
}

double ReadDoubleText(const char* entry, std::string_view def) { return LeadingDouble(ReadString(kMain, entry, def)); }

// Returns the zero-filled id when the entry is absent or has the wrong size, so the caller gets no
// separate sign of failure.
Guid ReadGuid(const char* entry) {
  Guid g{};
  auto bytes = platform::GetProfileBinary(kMain, entry);
  // Anything but exactly 16 bytes is not a device id of ours.
  if (bytes && bytes->size() == g.size()) std::copy(bytes->begin(), bytes->end(), g.begin());
  return g;
}

// The field must already hold terminated text, because its present content is the default. Longer
// values are cut to four characters and shorter ones padded with zeros, so the fifth byte is left
// for the terminator.
void ReadChars5(const char* section, const char* entry, char (&field)[5]) {
  std::string def(field);
  std::string v = ReadString(section, entry, def);
  for (size_t i = 0; i < 4; ++i) field[i] = i < v.size() ? v[i] : '\0';
  field[4] = '\0';
}

// Suits values that stand for a choice, where the nearest valid number would be a different
// choice: 7 with a range of 0 to 2 gives the fallback, not 2. Clamp is for quantities, where the
// nearest limit still makes sense.
int InRangeOr(int v, int lo, int hi, int fallback) { return (v >= lo && v <= hi) ? v : fallback; }
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
// A power of two has a single bit set, which v - 1 clears: 512 & 511 is 0, but 768 & 767 is 512.
// Testing v > 0 first rules out zero and the negative values.
bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

void WriteInt(const char* section, const char* entry, int v) { platform::WriteProfileInt(section, entry, v); }
void WriteString(const char* section, const char* entry, std::string_view v) {
  platform::WriteProfileString(section, entry, v);
}
void WriteGuid(const char* entry, const Guid& g) {
  platform::WriteProfileBinary(kMain, entry, std::vector<uint8_t>(g.begin(), g.end()));
}

// Holds the platform's temp folder until LoadSettings puts the configured one in its place. Reads
// and writes of folder go through the lock.
struct TempFolderState {
  std::mutex lock;
  std::string folder = platform::TempFolder().string();
};

// Built on the first call, which C++ makes safe across threads, so it does not depend on the order
// in which global objects are initialised.
TempFolderState& TempState() {
  static TempFolderState state;
  return state;
}
}  // namespace

// Reads a leading number whose prefix sets the base, much as strtoul does with base 0, but with a
// result of exactly 32 bits. "0x1F" gives 31, "010" gives 8 and "12abc" gives 12; text without a
// leading digit gives 0.
uint32_t ParseAutoBase32(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n' || s[i] == '\v' || s[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  unsigned base = 10;
  if (i < s.size() && s[i] == '0') {
    base = 8;
    // The prefix counts only with a hex digit after it. For "0x" alone the base stays 8, the zero
    // is read and the x ends the number, giving 0.
    const bool hexPrefix =
        i + 2 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X') && std::isxdigit(static_cast<unsigned char>(s[i + 2]));
    if (hexPrefix) {
      base = 16;
      i += 2;
    }
  }
  uint64_t v = 0;
  bool overflow = false;
  for (; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
      d = c - 'A' + 10;
    else
      break;
    // Letters map to 10 and above, so this one test ends the number at a digit the base lacks:
    // "08" is 0, since 8 is not an octal digit.
    if (d >= base) break;
    v = v * base + d;
    // Holding v at the 32-bit limit keeps the next multiplication within 64 bits however many
    // digits follow.
    if (v > 0xFFFFFFFFu) {
      overflow = true;
      v = 0xFFFFFFFFu;
    }
  }
  // Overflow is settled before the sign, so a negative number that is too large also yields
  // 0xFFFFFFFF.
  if (overflow) return 0xFFFFFFFFu;
  uint32_t r = static_cast<uint32_t>(v);
  // Negation wraps modulo 2^32: "-1" gives 0xFFFFFFFF and "-2" gives 0xFFFFFFFE.
  return negative ? static_cast<uint32_t>(0u - r) : r;
}

double LeadingDouble(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  s.remove_prefix(i);
  // from_chars does not accept a plus sign, so it is removed here. The second test keeps "+-5"
  // from then being read as -5.
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return 0.0;
  }
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // from_chars also accepts words such as "inf" and "nan"; the finite test turns them into 0, so
  // they do not reach the record.
  if (r.ec != std::errc() || !std::isfinite(v)) return 0.0;
  return v;
}

// Turns a fraction into the integer the profile holds. A product within a millionth of a whole
// number takes that number, otherwise the fraction is cut off. 0.29 * 100 comes out slightly below
// 29 in binary and is stored as 29, where plain truncation would give 28; 2.349 * 100 is stored as
// 234.
int ScaleToStored(double value, int scale) {
  double scaled = value * scale;
  if (!std::isfinite(scaled)) return 0;
  double whole = std::round(scaled);
  double kept = std::fabs(scaled - whole) < 1e-6 ? whole : std::trunc(scaled);
  // The limits are applied before the cast, since converting a double outside the range of int is
  // undefined.
  if (kept >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (kept <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(kept);
}

// Reads the profile on each call, so a changed entry takes effect without LoadSettings. A missing
// entry gives the default, but one out of range gives kMaxUndoLevsOutOfRange.
int GetMaxUndoLevs() {
  int v = platform::GetProfileInt(kMain, kMaxUndoLevsValueName, kMaxUndoLevsDefault);
  return (v >= kMaxUndoLevsMin && v <= kMaxUndoLevsMax) ? v : kMaxUndoLevsOutOfRange;
}

}  // namespace settings

using namespace settings;

// Neither LoadSettings nor SaveSettings touches BurnerFolder, so it starts from the home folder
// whenever a record is built.
CVxGlobals::CVxGlobals() {
  // The folder text the CD burner starts from: the user's home stands in for the system drive.
  BurnerFolder = WithTrailingSlash(HomeFolder());
}

// Some entries, such as Jitter, OpenFiles and Fmtlist, use the field's present value as their
// default. On a second call an absent entry therefore keeps what the record holds instead of
// returning to the initial value. The result is 0 in all cases.
int CVxGlobals::LoadSettings() {
  // 1. The program folder.
  ProgramFolder = platform::ProgramFolder().string();
  while (ProgramFolder.size() > 1 && ProgramFolder.back() == '/') ProgramFolder.pop_back();

  // 2. Folders written to. The program folder may be read-only, so presets and working files
  // default to the user's data and cache folders.
  PresetPath = ReadPath(kMain, "PresetPath", (platform::UserDataFolder() / "Presets").string());
  TempPath = ReadPath(kMain, "TempPath", (platform::UserCacheFolder() / "Wavefiles").string());
  // Publishes the folder to GetTempFolderString and InTempFolder, which do not look at TempPath.
  // Code that changes TempPath later has to make this call again.
  SetTempFolderString(TempPath);
  UseLocalTempDir = ReadInt(kMain, "UseLocalTempDir", 0) != 0;
  ChimeSoundPath = ProgramFolder + "/Chime.wav";
  UseSounds = ReadInt(kMain, "UseSounds", 1);

  // 3. Folders under the user's Documents folder.
  std::string documents = platform::DocumentsFolder().string();
  // Without this an empty Documents folder would become "/" and put the user's folders under the
  // root.
  if (documents.empty()) documents = TempPath;
  const std::string base = WithTrailingSlash(documents) + "VXForensics11/";
  WaveFilesFolder = base + "WaveFiles/";
  TuneDBPath = ReadPath(kMain, "TuneDBPath", base);
  LastPath = ReadString(kFileBrowser, "LastPath", base);

  // 4. The rest, in the order the values were introduced.
  DontUsePeakFile = ReadInt(kMain, "DontUsePeakFile", 0);
  SyncHScroll = ReadInt(kMain, "SyncHScroll", 1);
  TimeFormat = InRangeOr(ReadInt(kMain, "TimeFormat", 0), 0, 1, 0);
  DriverTechnology = InRangeOr(ReadInt(kMain, "DriverTechnology", 1), 0, 2, 1);
  // The value under the old name serves further down as the default for the current name, so this
  // read has to come first.
  ReInitOnPlay = ReadInt(kMain, kReInitOldValueName, 0);
  SingleFileMode = ReadInt(kMain, "SingleFileMode", 1);
  AskSaveCutList = ReadInt(kMain, "AskSaveCutList", 0);
  PreRollBuffs = Clamp(ReadInt(kMain, "PreRollBuffs", 7), kMinPreRollBuffs, kMaxPreRollBuffs);
  LoopPreview = ReadInt(kMain, "LoopPreview", 1);
  GuidDevIn = ReadGuid("GuidDevIn");
  GuidDevOut = ReadGuid("GuidDevOut");
  // Kept as text because 0xFFFFFFFF does not fit a signed int. When the entry is absent all the
  // flags are set.
  WarningFlags = ParseAutoBase32(ReadString(kMain, "WarningFlags", "0xFFFFFFFF"));
  ReactionTime = ReadInt(kMain, "ReactionTime", 100);
  BkColor = ReadColor("BkColor", Rgb(96, 96, 96));
  FgColor = ReadColor("FgColor", Rgb(197, 206, 193));
  WfmColor = ReadColor("WfmColor", Rgb(0, 0, 128));
  MMERecDev = ReadInt(kMain, "MMERecDev", 0);
  MMEPlayDev = ReadInt(kMain, "MMEPlayDev", 0);
  AutoCDDB = ReadInt(kMain, "AutoCDDB", 1);
  AutoSaveDefaultPreset = ReadInt(kMain, "AutoSaveDefaultPreset", 1);
  ASIORecDev = ReadString(kMain, "ASIORecDev", "");
  ASIOPlayDev = ReadString(kMain, "ASIOPlayDev", "");
  HiResRecording = ReadInt(kMain, "HiResRecording", 0);
  MonoRecording = ReadInt(kMain, "MonoRecording", 0);
  // The current name decides; a profile that has only the old name keeps its setting.
  ReInitOnPlay = ReadInt(kMain, kReInitValueName, ReInitOnPlay);
  OpenLastEdited = ReadInt(kMain, "OpenLastEdited", 0);
  TrackPlayback = ReadInt(kMain, "TrackPlayback", 0);
  CleanDisp = ReadInt(kMain, "CleanDisp", 1);
  {
    // Multiplied in 64 bits, because an int overflows from 2148 megabytes up. The default 3 gives
    // 3000000 bytes, 3000 is held at the int limit and a negative entry becomes 0.
    int64_t bytes = static_cast<int64_t>(ReadInt(kMain, "DispLimit", 3)) * kDispLimitUnit;
    DispLimit = static_cast<int>(std::clamp<int64_t>(bytes, 0, std::numeric_limits<int>::max()));
  }
  MouseWheelZoom = ReadInt(kMain, "MouseWheelZoom", 1);
  Nudge = ReadInt(kMain, "Nudge", 10);
  PrintInfoFlags = ReadInt(kMain, "PrintInfoFlags", 7);
  MinMousePixels = ReadInt(kMain, "MinMousePixels", 5);
  RecallLastPreset = ReadInt(kMain, "RecallLastPreset", 0);
  DispTimeAxis = ReadInt(kMain, "DispTimeAxis", 1);
  DispFontSize = ReadInt(kMain, "DispFontSize", 90);
  DispAmpLabels = ReadInt(kMain, "DispAmpLabels", 1);
  DispAmpFormat = InRangeOr(ReadInt(kMain, "DispAmpFormat", 0), 0, 2, 0);
  UseStatusProgress = ReadInt(kMain, "UseStatusProgress", 0);
  VuScale = ReadInt(kMain, "VuScale", 0);
  LockMarkers = ReadInt(kMain, "LockMarkers", 0) != 0;
  PlayFromCursor = ReadInt(kMain, "PlayFromCursor", 0);
  // These two colours are single packed numbers, unlike the three entries of ReadColor. With red
  // in the low byte, 65535 is red 255 and green 255, which is yellow.
  SpecAnalWfColor = static_cast<COLORREF>(ReadInt(kMain, "SpecAnalWfColor", 65535));
  SpecAnalBkColor = static_cast<COLORREF>(ReadInt(kMain, "SpecAnalBkColor", 0));
  UseTabs = ReadInt(kMain, "UseTabs", 1);
  DefaultColors = ReadInt(kMain, "DefaultColors", 1);
  DefaultButtons = ReadInt(kMain, "DefaultButtons", 0);
  LeftMargin = ReadDoubleText("LeftMargin", "0.5");
  RightMargin = ReadDoubleText("RightMargin", "0.5");
  TopMargin = ReadDoubleText("TopMargin", "0.5");
  BottomMargin = ReadDoubleText("BottomMargin", "0.5");
  WMACodecIdx = ReadInt(kMain, "WMACodecIdx", 0);
  WMAFormatIdx = ReadInt(kMain, "WMAFormatIdx", 0);
  WMAVbr = ReadInt(kMain, "WMAVbr", 0);
  ShowWMAProfile = ReadInt(kMain, "ShowWMAProfile", 1);

  CreatePlaylist = ReadInt(kCDRip, "CreatePlaylist", CreatePlaylist);
  LimitFactor = ReadInt(kCDRip, "LimitFactor", 4);
  OpenFiles = ReadInt(kCDRip, "OpenFiles", OpenFiles);
  Jitter = ReadInt(kCDRip, "Jitter", Jitter);
  LimitSpeed = ReadInt(kCDRip, "LimitSpeed", LimitSpeed);
  OverwriteFiles = ReadInt(kCDRip, "OverwriteFiles", 0);
  Format = ReadString(kCDRip, "Format", "<Track> <Title>");

  ReadChars5(kTuneDB, "Fmtlist", Fmtlist);
  ReadChars5(kTuneDB, "FmtCheck", FmtCheck);
  UseTagInfo = ReadInt(kTuneDB, "UseTagInfo", UseTagInfo);
  UseDirTagInfo = ReadInt(kTuneDB, "UseDirTagInfo", UseDirTagInfo);
  CheckForDupes = ReadInt(kTuneDB, "CheckForDupes", 1);
  ViewPlaylist = ReadInt(kTuneDB, "ViewPlaylist", 0);
  ShufflePlay = ReadInt(kTuneDB, "ShufflePlay", ShufflePlay);
  DontUseMFPreset = ReadInt(kTuneDB, "DontUseMFPreset", 1);
  RepeatPlayback = ReadInt(kTuneDB, "RepeatPlayback", 0);
  UseBWFHeader = ReadInt(kTuneDB, "UseBWFHeader", 0);
  Maximized = ReadInt(kTuneDB, "Maximized", 0);

  SpectroLinear = InRangeOr(ReadInt(kMain, "SpectroLinear", 1), 0, 2, 1);
  SpectroLogAmp = ReadInt(kMain, "SpectroLogAmp", 1);
  SpectroDecimation = Clamp(ReadInt(kMain, "SpectroDecimation", 0), -kMaxDecimation, kMaxDecimation);
  SpectroInvert = ReadInt(kMain, "SpectroInvert", 0);
  // The cast makes this a floating-point division: the default 30 becomes 0.3, where integer
  // division would give 0.
  SpectroGamma = ReadInt(kMain, "SpectroGamma", 30) / static_cast<double>(kSpectroGammaScale);
  SpectroPalette = InRangeOr(ReadInt(kMain, "SpectroPalette", 2), 0, kPaletteCount - 1, 2);
  SpectroScale = ReadInt(kMain, "SpectroScale", 1);
  {
    int fft = ReadInt(kMain, "SpectroFFTSize", 512);
    // A size of 1000 is no power of two and 262144 is above the maximum; both give 512 and are not
    // moved to the nearest valid size.
    SpectroFFTSize = (IsPowerOfTwo(fft) && fft >= kMinFFTSize && fft <= kMaxFFTSize) ? fft : 512;
  }
  SpectroHiResFFT = ReadInt(kMain, "SpectroHiResFFT", 0);
  SpectroWindow = InRangeOr(ReadInt(kMain, "SpectroWindow", 1), 0, kWindowCount - 1, 1);
  SpectroFMinFp = ReadDoubleText("SpectroFMinFp", "10.0");
  SpectroFMaxFp = ReadDoubleText("SpectroFMaxFp", "20000.0");
  SpectroFDef = ReadInt(kMain, "SpectroFDef", 1);
  VoiceIDStartAtF0 = ReadInt(kMain, "VoiceIDStartAtF0", 0);

  BurnSpeed = ReadInt(kCDBurn, "BurnSpeed", 2);
  CDBurnMode = ReadInt(kCDBurn, "Mode", 2);
  OPC = ReadInt(kCDBurn, "OPC", 1);
  BUP = ReadInt(kCDBurn, "BUP", 1);
  ConnectType = ReadInt(kCDBurn, "ConnectType", 1);
  WriteCDText = ReadInt(kCDBurn, "WriteCDText", 0);
  GapSec = ReadInt(kCDBurn, "GapSec", 200) / static_cast<double>(kGapSecScale);

  OggEncMode = ReadInt(kOggEnc, "Mode", 0);
  // Kept with its fraction (C-locale text); an older whole number reads as it stands.
  OggEncQuality = LeadingDouble(ReadString(kOggEnc, "Quality", "6"));
  OggEncBitrate = ReadInt(kOggEnc, "Bitrate", 128000);
  FLACEncQuality = ReadInt(kFLACEnc, "Quality", 5);
  AACEncoderBitrate = ReadInt(kAACEncoder, "bitrate", 128000);

  Palette = InRangeOr(ReadInt(kHistoGraph, "Palette", 2), 0, kPaletteCount - 1, 2);
  Size = ReadInt(kHistoGraph, "Size", 4096);
  InvertPalette = ReadInt(kHistoGraph, "InvertPalette", 0);
  Gama = ReadInt(kHistoGraph, "Gama", 1000) / static_cast<double>(kGamaScale);
  Range = ReadInt(kHistoGraph, "Range", 1000);
  DefaultRange = ReadInt(kHistoGraph, "DefaultRange", 1);
  AmpLinear = ReadInt(kHistoGraph, "AmpLinear", 0);

  // 7. Rules between values.
  if (DispFontSize < kMinDispFontSize) DispFontSize = kMinDispFontSize;
  // Has to follow the read of DefaultButtons, which it overrides. ThemeType is not kept in the
  // record, and when absent it reads as 0, which turns the setting off.
  if (ReadInt(kMain, "ThemeType", 0) != kThemedButtons) DefaultButtons = 0;
  return 0;
}

// Writes a chosen part of the record. The colours, margins and spectrogram values, for example,
// are loaded but not stored here, so a change to those fields alone does not reach the profile
// through this method. A new setting needs the same section and entry name here as in
// LoadSettings.
int CVxGlobals::SaveSettings() {
  // Named so that it lives until the method returns; an unnamed object would be destroyed at the
  // end of this statement, before the writes.
  platform::ProfileBatch batch;
  WriteString(kMain, "PresetPath", PresetPath);
  WriteString(kMain, "TempPath", TempPath);
  WriteInt(kMain, "UseLocalTempDir", UseLocalTempDir ? 1 : 0);
  WriteString(kMain, "TuneDBPath", TuneDBPath);
  WriteInt(kMain, "AutoSaveDefaultPreset", AutoSaveDefaultPreset);
  WriteInt(kMain, "DriverTechnology", DriverTechnology);
  WriteInt(kMain, "MMERecDev", MMERecDev);
  WriteInt(kMain, "MMEPlayDev", MMEPlayDev);
  WriteString(kMain, "ASIORecDev", ASIORecDev);
  WriteString(kMain, "ASIOPlayDev", ASIOPlayDev);
  WriteGuid("GuidDevIn", GuidDevIn);
  WriteGuid("GuidDevOut", GuidDevOut);
  WriteInt(kMain, "LoopPreview", LoopPreview);
  WriteInt(kMain, "HiResRecording", HiResRecording);
  WriteInt(kMain, "MonoRecording", MonoRecording);
  // Stored under the current name alone, so after one save the value under the old name no longer
  // decides.
  WriteInt(kMain, kReInitValueName, ReInitOnPlay);
  WriteInt(kMain, "OpenLastEdited", OpenLastEdited);
  WriteInt(kMain, "CleanDisp", CleanDisp);
  WriteInt(kMain, "TrackPlayback", TrackPlayback);
  WriteInt(kMain, "MouseWheelZoom", MouseWheelZoom);
  WriteInt(kMain, "Nudge", Nudge);
  WriteInt(kMain, "ShowWMAProfile", ShowWMAProfile);
  WriteInt(kMain, "WMACodecIdx", WMACodecIdx);
  WriteInt(kMain, "WMAFormatIdx", WMAFormatIdx);
  WriteInt(kMain, "WMAVbr", WMAVbr);
  WriteInt(kMain, "VoiceIDStartAtF0", VoiceIDStartAtF0);
  WriteInt(kMain, "SyncHScroll", SyncHScroll);
  WriteInt(kMain, "UseTabs", UseTabs);
  WriteInt(kMain, "AutoCDDB", AutoCDDB);

  WriteInt(kCDRip, "CreatePlaylist", CreatePlaylist);
  WriteInt(kCDRip, "OpenFiles", OpenFiles);
  WriteInt(kCDRip, "Jitter", Jitter);
  WriteInt(kCDRip, "LimitSpeed", LimitSpeed);
  WriteInt(kCDRip, "OverwriteFiles", OverwriteFiles);
  WriteInt(kCDRip, "LimitFactor", LimitFactor);
  WriteString(kCDRip, "Format", Format);

  WriteInt(kMain, "UseSounds", UseSounds);

  WriteInt(kHistoGraph, "Palette", Palette);
  WriteInt(kHistoGraph, "Size", Size);
  WriteInt(kHistoGraph, "Range", Range);
  WriteInt(kHistoGraph, "InvertPalette", InvertPalette);
  // The inverse of the division in LoadSettings: 1.5 is stored as 1500 and read back as 1.5.
  WriteInt(kHistoGraph, "Gama", ScaleToStored(Gama, kGamaScale));
  WriteInt(kHistoGraph, "DefaultRange", DefaultRange);
  WriteInt(kHistoGraph, "AmpLinear", AmpLinear);

  WriteInt(kTuneDB, "UseTagInfo", UseTagInfo);
  WriteInt(kTuneDB, "UseDirTagInfo", UseDirTagInfo);
  WriteInt(kTuneDB, "CheckForDupes", CheckForDupes);
  WriteInt(kTuneDB, "ViewPlaylist", ViewPlaylist);
  WriteInt(kTuneDB, "ShufflePlay", ShufflePlay);
  // The bound of 4 keeps the length within the field even if its four characters are not followed
  // by a zero.
  WriteString(kTuneDB, "Fmtlist", std::string(Fmtlist, strnlen(Fmtlist, 4)));
  WriteString(kTuneDB, "FmtCheck", std::string(FmtCheck, strnlen(FmtCheck, 4)));
  WriteInt(kTuneDB, "DontUseMFPreset", DontUseMFPreset);
  WriteInt(kTuneDB, "RepeatPlayback", RepeatPlayback);
  WriteInt(kTuneDB, "UseBWFHeader", UseBWFHeader);
  WriteInt(kTuneDB, "Maximized", Maximized);

  WriteInt(kCDBurn, "BurnSpeed", BurnSpeed);
  WriteInt(kCDBurn, "Mode", CDBurnMode);
  WriteInt(kCDBurn, "OPC", OPC);
  WriteInt(kCDBurn, "BUP", BUP);
  WriteInt(kCDBurn, "ConnectType", ConnectType);
  WriteInt(kCDBurn, "WriteCDText", WriteCDText);
  WriteInt(kCDBurn, "GapSec", ScaleToStored(GapSec, kGapSecScale));

  WriteInt(kOggEnc, "Mode", OggEncMode);
  // Stored as text because an integer entry would lose the fraction of a quality such as 6.5.
  WriteString(kOggEnc, "Quality", platform::FormatDouble(OggEncQuality));
  WriteInt(kOggEnc, "Bitrate", OggEncBitrate);
  WriteInt(kFLACEnc, "Quality", FLACEncQuality);
  WriteInt(kAACEncoder, "bitrate", AACEncoderBitrate);

  WriteInt(kMain, "DefaultButtons", DefaultButtons);
  WriteString(kFileBrowser, "LastPath", LastPath);
  // WarningFlags is not written: the batch editor clears bits only for the length of its run, and
  // such a passing state must not outlive the session.
  return 0;
}

// Stores the folder at once, without waiting for SaveSettings. The write comes first because the
// move leaves path with unspecified content.
void SetPresetPath(std::string path) {
  platform::WriteProfileString(kMain, "PresetPath", path);
  GetGlobals().PresetPath = std::move(path);
}

CVxGlobals& GetGlobals() {
  static CVxGlobals globals;
  return globals;
}

// Returns a copy made while the lock is held, so the caller's string is unaffected by a later
// SetTempFolderString.
std::string GetTempFolderString() {
  auto& s = TempState();
  std::lock_guard lock(s.lock);
  return s.folder;
}

void SetTempFolderString(std::string folder) {
  auto& s = TempState();
  std::lock_guard lock(s.lock);
  s.folder = std::move(folder);
}

// True for a file directly in the temp folder. With the folder /tmp/w, /tmp/w/a.wav matches but
// /tmp/w/sub/a.wav does not, because only the immediate parent is compared.
bool InTempFolder(const std::string& path) {
  const std::string folder = GetTempFolderString();
  if (path.empty() || folder.empty()) return false;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code ea, eb;
  // Resolves links and dots in the part of the path that exists and accepts a remainder that does
  // not, so the file's folder need not exist yet.
  const std::filesystem::path a = std::filesystem::weakly_canonical(parent, ea);
  const std::filesystem::path b = std::filesystem::weakly_canonical(folder, eb);
  // If either path cannot be resolved, both are compared as text with the dots folded, which does
  // not see through links.
  if (ea || eb) return parent.lexically_normal() == std::filesystem::path(folder).lexically_normal();
  return a == b;
}
