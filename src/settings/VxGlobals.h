#pragma once
// The one settings record of the program. Every subsystem reads its fields directly; a field is
// named by its registry value name (section "VEXOR64" unless its comment names another section).
// The record is written to the profile as a whole only at exit; preference pages write single
// values when the user applies them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using COLORREF = uint32_t;  // 0x00BBGGRR

namespace settings {

constexpr COLORREF Rgb(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

using Guid = std::array<uint8_t, 16>;  // all zero = the default device

inline constexpr const char* kMainSection = "VEXOR64";

// The sound card page and the record read and write the re-initialise-on-play switch under this
// one name. Profiles of older versions may hold only "ReInitOnPlay"; it is still read as fallback.
inline constexpr const char* kReInitValueName = "ReInitDSPlay";
inline constexpr const char* kReInitOldValueName = "ReInitOnPlay";

// Undo depth "MaxUndoLevs" of "VEXOR64": one rule for the undo stack and the General page.
inline constexpr const char* kMaxUndoLevsValueName = "MaxUndoLevs";
inline constexpr int kMaxUndoLevsDefault = 20;
inline constexpr int kMaxUndoLevsMin = 1;
inline constexpr int kMaxUndoLevsMax = 500;
inline constexpr int kMaxUndoLevsOutOfRange = 10;
// The stored undo depth: default 20 when absent, 10 when the stored value is outside 1..500.
int GetMaxUndoLevs();

// Warning mask bit: caution when Pitch Change altered the destination's length in Sync mode.
inline constexpr uint32_t kWarnPitchLengthChange = 2;

// Converts a text the way strtoul(text, nullptr, 0) does on a 32-bit unsigned long: leading
// blanks, optional sign, "0x" hexadecimal, leading "0" octal, else decimal; stops at the first
// other character; 0 when there is no number; saturates at 0xFFFFFFFF.
uint32_t ParseAutoBase32(std::string_view text);
// atof-like: the longest leading decimal number of the text (C locale); 0 when there is none.
double LeadingDouble(std::string_view text);
// A double kept in the profile as an integer multiple (x 100, x 1000): truncated toward zero, but
// a value that is a whole multiple up to rounding error (0.29 x 100 = 28.999...) keeps its number,
// so that saving what was loaded writes the same integer back.
int ScaleToStored(double value, int scale);

}  // namespace settings

class CVxGlobals {
 public:
  CVxGlobals();
  virtual ~CVxGlobals() = default;
  CVxGlobals(const CVxGlobals&) = default;
  CVxGlobals& operator=(const CVxGlobals&) = default;

  // Fills the record from the profile (missing values give the defaults); returns 0.
  int LoadSettings();
  // Writes the values owned by the exit save, in one profile write; returns 0.
  int SaveSettings();

  // Fields in declaration order. "(none)": not in the profile.
  int AutoSaveDefaultPreset = 1;
  int DontUsePeakFile = 0;
  int ShowSplash = 1;     // read by start-up, not by LoadSettings
  int SpectroLinear = 1;  // 0 linear, 1 logarithmic, 2 mel
  int SpectroLogAmp = 1;
  int NewStyleFileDialogs = 1;  // (none)
  int SpectroDecimation = 0;    // -6..6
  int SpectroInvert = 0;
  double SpectroGamma = 0.30;  // profile: x 100
  int VoiceIDStartAtF0 = 0;
  int DispTimeAxis = 1;
  int DispFontSize = 90;   // tenths of a point, at least 20
  int TimeFormat = 0;      // 0 minutes:seconds, 1 samples
  int SpectroPalette = 2;  // 0..11
  int SpectroScale = 1;
  int SpectroFFTSize = 512;  // power of two 32..131072
  int SpectroHiResFFT = 0;
  int SpectroWindow = 1;           // 0..9
  double SpectroFMinFp = 10.0;     // Hz, stored as text
  double SpectroFMaxFp = 20000.0;  // Hz, stored as text
  int SpectroFDef = 1;
  int Nudge = 10;                                                                   // bytes
  double LeftMargin = 0.5, RightMargin = 0.5, TopMargin = 0.5, BottomMargin = 0.5;  // stored as text
  int PrintInfoFlags = 7;
  int ReactionTime = 100;  // ms
  int AskSaveCutList = 0;
  bool LockMarkers = false;
  int MinMousePixels = 5;
  int PlayFromCursor = 0;
  int VuScale = 0;
  int DefaultColors = 1;
  int DefaultButtons = 0;  // 0 unless "ThemeType" is 2
  int UseStatusProgress = 0;
  int RecallLastPreset = 0;
  int DispAmpLabels = 1;
  int OpenLastEdited = 0;
  int DispAmpFormat = 0;  // 0 samples, 1 dB, 2 percentage
  int TrackPlayback = 0;
  int WMACodecIdx = 0, WMAFormatIdx = 0, WMAVbr = 0;
  int FLACEncQuality = 5;          // "Quality" of "FLACEnc"
  int OggEncMode = 0;              // "Mode" of "OggEnc"
  double OggEncQuality = 6;        // "Quality" of "OggEnc" (0..10, may have a fraction)
  int OggEncBitrate = 128000;      // "Bitrate" of "OggEnc"
  int AACEncoderBitrate = 128000;  // "bitrate" of "AACEncoder"
  int LoopPreview = 1;
  int HiResRecording = 0, MonoRecording = 0;
  int ShowWMAProfile = 1;
  int ReInitOnPlay = 0;  // profile value settings::kReInitValueName
  int AutoCDDB = 1;
  // section "CDRip"
  int CreatePlaylist = 1;
  int LimitFactor = 4;
  int OpenFiles = 0;
  int Jitter = 0;
  int LimitSpeed = 0;
  int OverwriteFiles = 0;
  std::string Format = "<Track> <Title>";
  // section "CDBurn"
  int BurnSpeed = 2;
  int CDBurnMode = 2;  // "Mode" of "CDBurn"
  int OPC = 1;
  int BUP = 1;
  int ConnectType = 1;
  int WriteCDText = 0;
  double GapSec = 2.00;  // seconds; profile: x 100
  // section "VEXOR64"
  int DispLimit = 3000000;  // bytes; profile: megabytes
  int PreRollBuffs = 7;
  int CleanDisp = 1;
  int SyncHScroll = 1;
  std::string BurnerFolder;     // (none) the user's home folder
  std::string ProgramFolder;    // (none) folder of the executable, no trailing separator
  std::string PresetPath;       // default: the user's data folder + "/Presets"
  std::string TempPath;         // default: the user's cache folder + "/Wavefiles"
  std::string WaveFilesFolder;  // (none) Documents + "/VXForensics11/WaveFiles/"
  bool UseLocalTempDir = false;
  int UseTabs = 1;
  std::string TuneDBPath;  // default: Documents + "/VXForensics11/"
  // section "TuneDB"
  char Fmtlist[5] = {'3', '2', '1', '0', 0};
  char FmtCheck[5] = {'0', '1', '1', '1', 0};
  int UseTagInfo = 1;
  int UseDirTagInfo = 0;
  int CheckForDupes = 1;
  int ViewPlaylist = 0;
  int ShufflePlay = 0;
  int DontUseMFPreset = 1;
  int RepeatPlayback = 0;
  int UseBWFHeader = 0;
  int Maximized = 0;
  // section "VEXOR64"; each colour is stored as three byte values <name>R, <name>G, <name>B
  COLORREF BkColor = settings::Rgb(96, 96, 96);
  COLORREF FgColor = settings::Rgb(197, 206, 193);
  COLORREF WfmColor = settings::Rgb(0, 0, 128);
  // skin of the dialogs (none of these is in the profile)
  COLORREF SkinBackColor = settings::Rgb(200, 222, 247);
  COLORREF SkinAltBackColor = settings::Rgb(200, 222, 247);
  int SkinImageId = 527;
  int SkinBitmapId = 430;
  COLORREF EffectSkinBackColor = settings::Rgb(231, 213, 233);
  int EffectSkinImageId = 966, EffectSkinBitmapId = 965;
  COLORREF AnalysisSkinBackColor = settings::Rgb(204, 204, 140);
  COLORREF AnalysisSkinAltBackColor = settings::Rgb(204, 204, 140);
  int AnalysisSkinImageId = 967, AnalysisSkinBitmapId = 964;
  COLORREF ViewBackColor = settings::Rgb(96, 75, 27);
  COLORREF PaneBackColor = settings::Rgb(215, 211, 202);
  int ViewBitmapId = 968;
  // section "VEXOR64"
  COLORREF SpecAnalWfColor = settings::Rgb(255, 255, 0);  // one integer
  COLORREF SpecAnalBkColor = settings::Rgb(0, 0, 0);
  int MouseWheelZoom = 1;
  int DriverTechnology = 1;  // 0 ALSA (WinMM numbering), 1 PulseAudio (GUIDs), 2 JACK (driver names)
  settings::Guid GuidDevOut{};
  settings::Guid GuidDevIn{};
  int MMERecDev = 0;  // 0 the default device, n the device n-1
  int MMEPlayDev = 0;
  std::string ASIORecDev;
  std::string ASIOPlayDev;
  std::string ChimeSoundPath;  // (none) program folder + "/Chime.wav"
  int UseSounds = 1;
  int SingleFileMode = 1;  // FastEdit; 0 Classic Edit
  // section "HistoGraph"
  int Palette = 2;  // 0..11
  int Size = 4096;
  int InvertPalette = 0;
  double Gama = 1.0;  // profile: x 1000
  int Range = 1000;
  int DefaultRange = 1;
  int AmpLinear = 0;
  // section "FileBrowser"
  std::string LastPath;  // default: Documents + "/VXForensics11/"

  // Kept beside the record: bits of warnings that are still shown (string value "WarningFlags",
  // read at loading, never written back).
  uint32_t WarningFlags = 0xFFFFFFFFu;

  bool operator==(const CVxGlobals&) const = default;
};

// The process's one settings record. The application object owns it once it exists; until then
// (and in headless code and tests) this accessor serves it.
CVxGlobals& GetGlobals();

// The General page's change of the preset root: written to the profile at once and kept in the
// process's record.
void SetPresetPath(std::string path);

// The folder every subsystem builds its working file names under. The system temp folder until the
// settings are loaded, then "TempPath"; the General page sets it when the user changes the folder.
std::string GetTempFolderString();
void SetTempFolderString(std::string folder);
// Whether `path` lies directly in that folder: a working file of the program (an edit's result, a
// recording's take), whose name the user's own files must not be named after or placed beside.
bool InTempFolder(const std::string& path);
