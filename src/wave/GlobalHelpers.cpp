/*
 * Gives the wave code its path, working-file, side-file and text helpers, together with a few
 * calls into the platform layer. The path functions share two private helpers, one finding where
 * the file name starts and one its extension, so they agree on odd names. GetTempWaveName creates
 * the file it names, while MakeUniqueFileName and GetSessionTempName just look for a free name and
 * leave creation to the caller. The one state kept here is the status query that
 * GetRipperErrorText uses.
 */
#include "wave/GlobalHelpers.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "platform/WorkingCopies.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/SideFiles.h"

namespace fs = std::filesystem;

namespace {
constexpr int kFirstTempNumber = 1;
constexpr int kLastTempNumber = 9999;
constexpr int kTempWarnAbove = 9900;
constexpr size_t kMaxLocalTitle = 128;
constexpr size_t kMaxPathChars = 260;
constexpr size_t kMaxUniqueTitle = 250;
constexpr char kSep = '/';

template <typename... Args>
std::string Format(const char* fmt, Args... args) {
  char buf[512];
  // snprintf reports the length it wanted, so 600 characters yield the 511 that fit. The arguments
  // go into C varargs: pass c_str(), not a std::string.
  int n = std::snprintf(buf, sizeof buf, fmt, args...);
  if (n < 0) return {};
  return std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

std::string WithSeparator(const std::string& folder) {
  if (folder.empty() || folder.back() == kSep) return folder;
  return folder + kSep;
}

size_t NameStart(const std::string& path) {
  size_t slash = path.rfind(kSep);
  return slash == std::string::npos ? 0 : slash + 1;
}

// Position of the extension's dot within the file name, or npos. A name that starts with its only
// dot (".wav") has no extension: its side files are ".wav.pkf" and ".wav.ses", never a shared ".pkf".
size_t ExtensionDot(const std::string& path) {
  size_t dot = path.rfind('.');
  // A dot in a folder name does not count: in /a.b/take the dot is at 2 and the name starts at 5.
  if (dot == std::string::npos || dot <= NameStart(path)) return std::string::npos;
  return dot;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as an
  // existing name.
  return fs::exists(fs::symlink_status(path, ec));
}

AspiStatusQuery g_aspiStatus = nullptr;
}  // namespace

int PumpMessages() {
  // Without the qualifier this would call itself.
  platform::PumpMessages();
  return 0;
}

bool IsVistaOrLater() { return true; }

// Returns 0 on success and 1 when the program cannot start, which also shows a message. A non-zero
// exit status counts as failure only with wait set and shows no message here.
int RunExternalProgram(const std::string& program, const std::vector<std::string>& arguments, bool wait) {
  std::vector<std::string> argv;
  argv.reserve(arguments.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  platform::RunOptions options;
  options.wait = wait;
  platform::RunResult result = platform::RunProcess(argv, options);
  if (!result.started) {
    platform::MessageBox(platform::LoadFormatString1(IDS_WAVE_CANNOT_START_PROGRAM, program), {},
                         platform::MB_ICONINFORMATION);
    return 1;
  }
  // A converter that fails says so by its exit status.
  if (wait && result.exitCode != 0) return 1;
  return 0;
}

void RestoreLastDirectory() {
  std::string last = platform::GetProfileString("VEXOR64", "LastPath");
  // A relative entry would be resolved against the very directory this function is about to
  // change.
  if (last.empty() || last[0] != kSep) return;
  std::string folder = GetDirectoryPart(last);
  if (folder.empty()) folder = "/";
  std::error_code ec;
  if (fs::is_directory(folder, ec)) (void)::chdir(folder.c_str());
}

// Returns the path of a file that already exists on disk, created here to hold the name; an empty
// string means failure, after a message was shown.
std::string GetTempWaveName(const std::string& sourcePath) {
  std::string folder;
  std::string prefix;
  std::string suffix = kTempWaveSuffix;
  std::string sourceFolder;
  if (!sourcePath.empty()) {
    // GetDirectoryPart returns a bare name unchanged, which must not be taken for a folder, so
    // that case gives an empty one, tested as "." below.
    sourceFolder = sourcePath.find(kSep) == std::string::npos ? std::string() : GetDirectoryPart(sourcePath);
    if (sourcePath.rfind(kSep) == 0) sourceFolder = "/";
  }
  // Working files go beside the source only where the user may write (never on a CD or a
  // write-protected share); else to the working folder.
  const bool besideSource = GetGlobals().UseLocalTempDir && !sourcePath.empty() &&
                            ::access(sourceFolder.empty() ? "." : sourceFolder.c_str(), W_OK | X_OK) == 0;
  if (besideSource) {
    folder = sourceFolder;
    std::string title = GetFileTitlePart(sourcePath).substr(0, kMaxLocalTitle);
    std::string first = WithSeparator(folder) + "vxt" + std::to_string(kFirstTempNumber) + "_" + title + suffix;
    if (first.size() > kMaxPathChars) {
      // The length was measured with the first number. At 270 characters the cut is 12, leaving
      // 258; a title no longer than the cut is dropped whole.
      size_t cut = first.size() - kMaxPathChars + 2;
      title = cut < title.size() ? title.substr(0, title.size() - cut) : std::string();
    }
    prefix = "vxt";
    suffix = "_" + title + suffix;
  } else {
    folder = GetTempFolderString();
    prefix = kTempWavePrefix;
    // A fresh account has no cache folder yet: make the working folder before its first file.
    if (!platform::CreatePrivateFolders(folder)) {
      // errno is saved at once, since the calls that build and show the message may change it.
      const int error = errno;
      platform::MessageBox(platform::LoadFormatString1(IDS_WAVE_NO_TEMP_FOLDER, folder) + "\n" +
                           platform::LoadFormatString1(IDS_FILE_PROBLEM_REASON, std::strerror(error)));
      return {};
    }
  }
  // Each candidate is created exclusively, so a name is never shared with another process and a
  // planted link in a shared folder is not followed. The file is listed as this process's, so that
  // the next start removes it should the program be killed while it exists.
  const fs::path base(WithSeparator(folder));
  auto made = platform::CreateListedWorkingFile(base, prefix, suffix, kFirstTempNumber, kTempWarnAbove);
  // EEXIST is taken to mean that the whole first range is in use. Other errors, such as a full
  // disk, would hit higher numbers too and go straight to the message below.
  if (!made && errno == EEXIST) {
    made = platform::CreateListedWorkingFile(base, prefix, suffix, kTempWarnAbove + 1, kLastTempNumber);
    // The last free numbers: the user is warned that the working folder is filling up.
    if (made) platform::MessageBox(platform::LoadString(IDS_WAVE_NO_TEMP_NAME));
  }
  if (made) return made->string();
  const int error = errno;
  platform::MessageBox(
      platform::LoadString(IDS_WAVE_NO_TEMP_NAME) + "\n" +
      platform::FormatString2(platform::LoadString(IDS_FOLDER_PROBLEM_NOTE), folder, std::strerror(error)));
  return {};
}

// An empty source leads to the working folder whatever UseLocalTempDir says.
std::string MakeTempWaveName() { return GetTempWaveName({}); }

void MakeTempPath(std::string& name) { name = WithSeparator(GetTempFolderString()) + name; }

std::string MakeUniqueFileName(const std::string& path, int firstNumber) {
  return MakeUniqueFileName(path, firstNumber, Exists);
}

std::string MakeUniqueFileName(const std::string& path, int firstNumber,
                               const std::function<bool(const std::string&)>& taken) {
  if (firstNumber < 1) firstNumber = 1;
  const size_t nameStart = NameStart(path);
  const size_t dot = ExtensionDot(path);
  std::string folder = path.substr(0, nameStart);
  std::string title = path.substr(nameStart, (dot == std::string::npos ? path.size() : dot) - nameStart);
  std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
  if (title.size() > kMaxUniqueTitle) title.resize(kMaxUniqueTitle);
  // The title's own trailing number (never its first character).
  size_t digits = title.size();
  while (digits > 1 && title[digits - 1] >= '0' && title[digits - 1] <= '9') --digits;
  int64_t own = 0;
  // The cap keeps a long run of digits from overflowing.
  for (size_t i = digits; i < title.size(); ++i) own = std::min<int64_t>(own * 10 + (title[i] - '0'), INT_MAX / 2);
  title.resize(digits);
  int64_t number = own > firstNumber ? own + 1 : firstNumber;
  std::string candidate = folder + title + std::to_string(number) + ext;
  for (int tries = 0; taken(candidate); ++tries) {
    // Gives up with an empty string after 10000 taken names, so callers must check for it.
    if (tries >= kLastTempNumber) return {};
    ++number;
    candidate = folder + title + std::to_string(number) + ext;
  }
  return candidate;
}

std::string GetSessionTempName(const std::string& path) {
  std::string name = path;
  // A path that already bears the mark just gets a number, so the mark never piles up. For
  // take.ses the result is take_sesTmp1.ses, or the next free number.
  if (name.find("_sesTmp") == std::string::npos) {
    size_t dot = ExtensionDot(name);
    if (dot == std::string::npos)
      name += "_sesTmp.";
    else
      name = name.substr(0, dot) + "_sesTmp" + name.substr(dot);
  }
  return MakeUniqueFileName(name, 1);
}

std::string SideFileCacheFolder() { return (platform::UserCacheFolder() / "sidefiles").string(); }

std::string SideFileName(const std::string& wavePath, const std::string& extension) {
  // For /m/take.wav and .pkf this is /m/take.pkf, the answer when the folder can be written.
  const std::string beside = RemoveFileExtension(wavePath) + extension;
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(wavePath), ec);
  if (ec) absolute = wavePath;
  // Normalising makes /m/x/../take.wav and /m/take.wav hash alike; it works on the text and does
  // not resolve links.
  absolute = absolute.lexically_normal();
  const fs::path folder = absolute.parent_path();
  // Only a folder the user may not write sends them elsewhere (one that does not exist yet keeps
  // its name beside the file it will hold).
  if (folder.empty() || ::access(folder.c_str(), W_OK | X_OK) == 0 ||
      (errno != EACCES && errno != EROFS && errno != EPERM))
    return beside;
  // FNV-1a of the full path: the same file finds its side files again, two files of one name in
  // two folders never share them.
  uint64_t hash = 14695981039346656037ull;
  // unsigned char keeps bytes above 127 from being sign-extended, which would give other keys
  // where char is signed.
  for (unsigned char c : absolute.string()) hash = (hash ^ c) * 1099511628211ull;
  char key[17];
  std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
  const std::string cache = SideFileCacheFolder();
  platform::CreatePrivateFolders(cache);
  constexpr size_t kMaxTitle = 100;  // the key keeps names apart; the title only helps a reader
  return JoinPath(cache, GetFileTitlePart(absolute.string()).substr(0, kMaxTitle) + "_" + key + extension);
}

std::string GetFileNamePart(const std::string& path) {
  size_t slash = path.rfind(kSep);
  if (slash == std::string::npos || slash == 0) return path;
  return path.substr(slash + 1);
}

std::string GetFileNameIfPath(const std::string& path) {
  size_t slash = path.rfind(kSep);
  // A bare name gives an empty string here, where GetFileNamePart returns the name itself.
  return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

std::string GetFileTitlePart(const std::string& path) {
  std::string name = GetFileNamePart(path);
  size_t dot = ExtensionDot(name);
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string GetFileExtension(const std::string& path) {
  size_t dot = ExtensionDot(path);
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string RemoveFileExtension(const std::string& path) {
  size_t dot = ExtensionDot(path);
  return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string GetDirectoryPart(const std::string& path) {
  // Dropping the slash first makes /m/a/ give /m, the parent. A bare name comes back unchanged,
  // and a file in the root gives an empty string, so callers handle both cases.
  std::string p = StripTrailingBackslash(path);
  size_t slash = p.rfind(kSep);
  return slash == std::string::npos ? p : p.substr(0, slash);
}

std::string GetLastPathComponent(const std::string& path) {
  std::string p = StripTrailingBackslash(path);
  size_t slash = p.rfind(kSep);
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string StripTrailingBackslash(const std::string& path) {
  // One slash is removed, not a run, and the root becomes empty.
  if (!path.empty() && path.back() == kSep) return path.substr(0, path.size() - 1);
  return path;
}

std::string CollapseDoubleBackslashes(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  // Comparing with the last character kept reduces a run of any length: a///b becomes a/b.
  for (char c : path)
    if (!(c == kSep && !out.empty() && out.back() == kSep)) out.push_back(c);
  return out;
}

std::string JoinPath(const std::string& folder, const std::string& name) { return WithSeparator(folder) + name; }

std::string RemoveAllOccurrences(const std::string& text, const std::string& search) {
  std::string out = text;
  // An empty search is found at every position, so the loop below would never end.
  if (search.empty()) return out;
  for (size_t at = out.find(search); at != std::string::npos; at = out.find(search)) out.erase(at, 1);
  return out;
}

// Works on a bare name: slashes become dashes and dots underscores, the extension's too, so A/B:
// C.wav turns into A-B_ C_wav. Add folder and extension afterwards.
void SanitizeFileName(std::string& name) {
  for (char& c : name) {
    switch (c) {
      case '<': c = '('; break;
      case '>': c = ')'; break;
      case ':': c = '_'; break;
      case '"': c = ' '; break;
      case '/':
      case '?':
      case '\\': c = '-'; break;
      case '.': c = '_'; break;
      // The cast matters for UTF-8: where char is signed, bytes above 127 are negative and would
      // pass for control characters.
      default:
        // Control characters would make a name that cannot be typed or shown.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
        break;
    }
  }
}

std::string FillTrackNameTemplate(const std::string& pattern, int trackNumber, const std::string& title,
                                  const std::string& artist, const std::string& album) {
  auto replaceAll = [](std::string s, const std::string& what, const std::string& with) {
    // The search resumes behind the inserted text, so a value that contains its own placeholder
    // cannot loop forever.
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
      s.replace(at, what.size(), with);
    return s;
  };
  // The replacements run in sequence, so an artist or album placeholder inside the title is filled
  // too. Track 3 is written 03.
  std::string out = replaceAll(pattern, "<Track>", Format("%02d", trackNumber));
  out = replaceAll(out, "<Title>", title);
  out = replaceAll(out, "<Artist>", artist);
  return replaceAll(out, "<Album>", album);
}

namespace {
// The fields of a comma list: every field before a comma, and a last field when it is not empty.
template <typename T, typename Convert>
int ParseList(const std::string& text, T* values, int capacity, Convert convert) {
  if (!values || capacity <= 0) return 0;
  int count = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string field = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // A trailing comma adds nothing: 1,2, counts two fields. An empty field before a comma does
    // count, so 1,,2 has three and positions stay aligned.
    if (comma == std::string::npos && platform::TrimView(field).empty()) break;
    // Fields past the capacity are counted but not stored: 1,2,3 with room for two returns 3, so
    // callers must not read that many values unchecked.
    if (count < capacity) values[count] = convert(field);
    ++count;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return count;
}
}  // namespace

int ParseIntList(const std::string& text, int32_t* values, int capacity) {
  return ParseList(text, values, capacity, [](const std::string& field) {
    int64_t v = platform::LeadingInt(field);
    // Clamped while still 64 bits wide: 3000000000 becomes 2147483647 instead of wrapping.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  });
}

int ParseDoubleList(const std::string& text, double* values, int capacity) {
  return ParseList(text, values, capacity, [](const std::string& field) {
    // A sign after the plus ("+-1") is not a number either.
    const std::string_view trimmed = platform::TrimView(field);
    if (trimmed.starts_with("+-") || trimmed.starts_with("++")) return std::numeric_limits<double>::quiet_NaN();
    // A field that is no number still fills its slot, as NaN. Test it with std::isnan, because NaN
    // compares unequal even to itself.
    return platform::ParseDouble(trimmed).value_or(std::numeric_limits<double>::quiet_NaN());
  });
}

std::string FormatFrequency(double x) {
  // The number is padded to six characters before any k: 440 gets three leading spaces, 1500 gives
  // 1.50k and 44100 gives 44.1k. Exactly 1000 is still written in full.
  if (x < 100) return Format("%6.1f", x);
  if (x <= 1000) return Format("%6.0f", x);
  if (x < 10000) return Format("%6.2fk", x / 1000);
  if (x < 100000) return Format("%6.1fk", x / 1000);
  return Format("%6.0fk", x / 1000);
}

std::string GetAmplitudeUnitLabel() { return GetAmplitudeUnitLabelFor(GetGlobals().DispAmpFormat); }

std::string GetAmplitudeUnitLabelFor(int format) {
  switch (format) {
    case 0: return "samples";
    case 1: return "dB";
    // FormatAmplitudeAs writes the percent sign itself in this format.
    case 2: return "";
    default: return "dB";
  }
}

std::string FormatAmplitude(int32_t v) {
  return FormatAmplitudeAs(v, GetGlobals().DispAmpFormat, g_FullScaleMax.load());
}

std::string FormatAmplitudeAs(int32_t v, int format, double fullScale) {
  // Widened first because the magnitude of INT32_MIN does not fit in 32 bits. m chooses the range,
  // v keeps the sign.
  const int64_t m = std::llabs(static_cast<int64_t>(v));
  switch (format) {
    case 0:
      // Integer division truncates toward zero, so 32767 reads 32k and -32768 reads -32k; between
      // 1000 and 9999 one decimal is kept, as in 1.5k.
      if (m > 999999) return Format("%dM ", v / 1000000);
      if (m >= 10000) return Format("%dk ", v / 1000);
      if (m >= 1000) return Format("%5.1fk ", v / 1000.0);
      return Format("%d ", v);
    case 1: {
      // The logarithm of 0 is minus infinity, so silence gets its own text.
      if (v == 0) return "Inf ";
      std::string s = Format("%5.1f ", 20.0 * std::log10(v / fullScale));
      // A level just under full scale rounds to -0.0: 32766 of 32767 is about -0.0003 dB. The sign
      // is dropped.
      return s == " -0.0 " ? " 0.0 " : s;
    }
    // Truncation keeps 100% for full scale: 32766 of 32767 shows 99%.
    case 2: return Format("%d%% ", static_cast<int>(std::trunc(v * 100.0 / fullScale)));
    default: return {};
  }
}

void SetAspiStatusQuery(AspiStatusQuery query) { g_aspiStatus = query; }

std::string GetRipperErrorText(int code) {
  switch (code) {
    case 0: return "No error occurred";
    case -1: return "Unable to load WNASPI32.DLL (95/98/NT/2000) or use SCSI passthrough (NT/2000)";
    case -2:
      return "Could not load ASPI function GetASPI32SupportInfo. Only occurs when an ASPI manager (WNASPI32.DLL) is "
             "found, but cannot be correctly loaded by the system. Most often indicates that ASPI is improperly "
             "installed.";
    case -3:
      return "Could not load ASPI function SendASPI32Command. Only occurs when an ASPI manager (WNASPI32.DLL) is "
             "found, but cannot be correctly loaded by the system. Most often indicates that ASPI is improperly "
             "installed.";
    case -4: {
      // Only the low byte is the status, so an answer of -1 becomes 255 and finds no text.
      int status = g_aspiStatus ? (g_aspiStatus() & 0xFF) : 0;
      const char* text = "";
      switch (status) {
        case 0: text = "SS_PENDING - A command is in progress, try again later"; break;
        case 1: text = "SS_COMP This value indicates successful completion of an SRB"; break;
        case 2: text = "SS_ABORTED 0x02 The current SRB was aborted either by the operating system directly"; break;
        case 4: text = "SS_ERR host adapter, SCSI bus, or SCSI target error."; break;
        case 128: text = "SS_INVALID_CMD The SRB_Cmd passed in an SRB is invalid."; break;
        case 129: text = "SS_INVALID_HA The SRB_HaId passed in an SRB is invalid."; break;
        case 130: text = "SS_NO_DEVICE  No target present at the SCSI address indicated"; break;
        case 224:
          text =
              "SS_INVALID_SRB An SRB sent to ASPI had a valid address and a valid command byte, but it was "
              "somehow faulty in another way.The exact cause of the failure is dependent on the SRB type.";
          break;
        case 225: text = "SS_BUFFER_ALIGN SRB data buffers must meet alignment requirements"; break;
        case 226:
          text =
              "SS_ILLEGAL_MODE An attempt was made to start ASPI for Win32 from Win32s.ASPI for Win32 is a pure "
              "Win32 component and cannot be run under the Windows 3.1x Win32 subsystem.";
          break;
        case 227:
          text =
              "SS_NO_ASPI WNASPI32.DLL is present on the system, but it could not find it\xE2\x80\x99s helper "
              "driver. Under Windows 98/ME APIX.VXD is the helper driver, and under Windows NT/2000/XP (32-bit) "
              "ASPI32.SYS is the helper driver.";
          break;
        case 228: text = "SS_FAILED_INITA general internal failure has occurred within ASPI."; break;
        case 229:
          text =
              "SS_ASPI_IS_BUSY Returned either from SendASPI32Command, or set in the SRB_Status field of the SRB "
              "header.";
          break;
        case 230: text = "SS_BUFFER_TOO_BIG Returned in the SRB_Status field of a failing SRB."; break;
        case 231:
          text =
              "SS_MISMATCHED_COMPONENTS ASPI for Win32 consists of three components under Windows 98: "
              "WNASPI32.DLL, APIX.VXD, ASPIENUM.VXD.";
          break;
        case 232:
          text =
              "SS_NO_ADAPTERS Returned from GetASPI32SupportInfo if ASPI has initialized successfully, but there "
              "are no host adapters on the system.";
          break;
        case 233: text = "SS_INSUFFICIENT_RESOURCES The error occurs only during initialization"; break;
        default: break;
      }
      return Format("Error code %d was returned by the ASPI manager.%s", status, text);
    }
    case -5: return "Unused in the current implementation";
    case -6:
      return "The buffer passed to ReadCDAudioLBA or ReadCDAudioLBAEx is too small for the requested number of frames.";
    case -7: return "The handle to the CD-ROM unit is invalid.";
    case -8: return "All available slots for CD-ROM handles have been allocated.";
    case -9: return "Results from passing a bad buf parameter to GetCDId (ie. a NULL pointer)";
    case -10: return "The ha:tgt:lun values passed to GetCDHandle do not refer to a CD-ROM device.";
    case -11: return "Unable to obtain an exclusive lock on a CD handle.";
    case -12:
      return "Occurs when attempting to call GetCDHandle for a ha:tgt:lun value that has already been allocated.";
    case -13: return "Invalid value for the LPGETCDHAND parameter to GetCDHandle";
    case -14: return "Invalid version or size specified in LPGETCDHAND parameter to GetCDHandle ";
    case -15: return "An automatic jitter adjust failed during a call to ReadCDAudioLBAEx";
    default: return "Unknown error";
  }
}

// Slots are counted from 1 for the user everywhere (menu, chooser, palette, window title): a slot
// without a plug-in, or one whose plug-in was cleared, reads "Add VST <n>...".
std::string GetVstMenuName(int slot) {
  // The stored key counts from 0 and the shown number from 1: slot 0 reads VSTName0 and shows Add
  // VST 1...
  const std::string unset = "Add VST " + std::to_string(slot + 1) + "...";
  std::string value = platform::GetProfileString("VSTHost", "VSTName" + std::to_string(slot), unset);
  // An entry holding the unnumbered Add VST... counts as unset too, so the menu still shows the
  // slot's number.
  return value.empty() || value == "Add VST..." ? unset : value;
}
