/*
 * Decides how a sound file reaches the document host: it is converted to a wave file first or
 * opened as it stands. A static route table ties file extensions to converters, messages and
 * failure results, and the Open dialog's filter is built from the same table.
 * OpenWaveFileByExtension and OpenDroppedFiles look up a route, let ConvertByRoute pick a target
 * name and run the converter, then pass the resulting path to the callbacks in OpenServices. Paths
 * without a route go to openDocument; the single-file opener first reads the wave header for the
 * format tag, and drops skip that step. Both conversion paths delete their target when the
 * conversion fails.
 */
#include "app/OpenRouting.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "codecs/FileTags.h"
#include "document/WaveUtils.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"
#include "wave/Riff.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveFormat.h"
#include "wave/WriteFailure.h"

namespace app {

namespace {

namespace fs = std::filesystem;
using wave::FOURCC_DATA;
using wave::FOURCC_FMT;
using wave::FOURCC_RIFF;
using wave::FOURCC_WAVE;
using wave::GetLe16;
using wave::GetLe32;

// Built on the first call and never changed afterwards. FindOpenRoute hands out pointers into this
// vector, so adding or removing entries at run time would leave them dangling.
const std::vector<OpenRoute>& Routes() {
  static const std::vector<OpenRoute> routes = {
      {{"mp3"}, IDS_CONVERTING_MP3, ConverterKind::Mp3, IDS_MP3_CONVERT_ERROR, 1},
      {{"aif", "aiff"}, IDS_CONVERTING_AIFF, ConverterKind::Aiff, IDS_AIFF_CONVERT_ERROR, 1},
      {{"wma"}, IDS_CONVERTING_WMA, ConverterKind::Wma, IDS_WMA_CONVERT_ERROR, 1},
      {{"ogg"}, IDS_CONVERTING_OGG, ConverterKind::Ogg, IDS_BATCH_OGG_CONVERT_ERROR, 1},
      {{"flac"}, IDS_CONVERTING_FLAC, ConverterKind::Flac, IDS_BATCH_FLAC_CONVERT_ERROR, 1},
      {{"m4a", "aac"}, IDS_CONVERTING_AAC, ConverterKind::Aac, IDS_AAC_CONVERT_ERROR, -1},
  };
  return routes;
}

// Creating a file in a folder takes both write and search permission, hence the two flags. An
// empty path counts as not writable.
bool FolderWritable(const fs::path& folder) { return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0; }

void Call(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

std::vector<std::string> ReadableSoundExtensions() {
  std::vector<std::string> extensions = {"wav", "bwf"};
  // Taken from the route table, so a new route shows up in the Open dialog's filter without a
  // change here.
  for (const OpenRoute& route : Routes()) extensions.insert(extensions.end(), route.extensions.begin(), route.extensions.end());
  return extensions;
}

std::string AllAudioFilesFilter() {
  std::string patterns;
  for (const std::string& ext : ReadableSoundExtensions()) patterns += (patterns.empty() ? "*." : " *.") + ext;
  return "All audio files (" + patterns + ")";
}

const OpenRoute* FindOpenRoute(const std::string& path, bool forDrop) {
  for (const OpenRoute& route : Routes()) {
    // A dropped .m4a or .aac file therefore gets no route and is passed to openDocument
    // unconverted.
    if (forDrop && route.kind == ConverterKind::Aac) continue;
    for (const std::string& ext : route.extensions) {
      if (platform::ExtensionIs(path, ext)) return &route;
    }
  }
  return nullptr;
}

// Only the last extension is replaced: "/music/a.b.mp3" gives "/music/a.b.wav", and with the
// suffix "_pcm" it gives "/music/a.b_pcm.wav".
std::string ConversionTarget(const std::string& source, const std::string& suffix) {
  fs::path src(source);
  fs::path folder = src.parent_path();
  // A bare file name has an empty parent path, which FolderWritable would refuse, so the current
  // folder stands for it.
  if (folder.empty()) folder = fs::current_path();
  if (!FolderWritable(folder)) {
    folder = GetTempFolderString();
    // Second fallback, after the source's own folder and the temporary folder; this one is used
    // without a further check.
    if (!FolderWritable(folder)) folder = platform::PrivateWorkFolder();
  }
  std::string target = (folder / (src.stem().string() + suffix + ".wav")).string();
  std::error_code ec;
  // Callers remove the target after a failed conversion, so the name must not belong to a file
  // that was there before.
  if (fs::exists(target, ec)) target = MakeUniqueFileName(target, 1);
  return target;
}

// Leaves wavePath untouched unless the conversion succeeds. Each failure ends in a message box and
// the route's own result, so callers need not report it again.
int ConvertByRoute(const OpenRoute& route, const std::string& path, std::string* wavePath,
                   const OpenServices& services) {
  const WaveConverter& convert = ConverterFor(route.kind);
  // Tested before a target name is chosen, so a missing converter leaves nothing to tidy up.
  if (!convert) {
    platform::AfxMessageBox(platform::LoadFormatString1(IDS_CONVERTER_NOT_AVAILABLE, path), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return route.failureResult;
  }
  std::string target = ConversionTarget(path);
  // The name built from folder and title always ends in ".wav", so an empty one can only come from
  // MakeUniqueFileName.
  if (target.empty()) {
    platform::AfxMessageBox(route.failureId, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return route.failureResult;
  }
  // Declared outside the converter call because its write error is asked for afterwards, to add
  // the cause to the failure message.
  CWaveBuffer work(4096, 4096);
  g_Abort = 0;
  Call(services.beginWait);
  if (services.showStatus) services.showStatus(route.statusId);
  int result = convert(&work, target, path);
  // Ends the wait state before any failure message appears, whatever the converter returned.
  Call(services.endWait);
  // The conversion is over, whatever its result: its "Please Wait" text goes.
  if (services.showStatus) services.showStatus(IDS_READY);
  if (ConversionFailed(route.kind, result)) {
    // A failed conversion leaves no half-written file behind under the name we chose.
    std::error_code ec;
    fs::remove(target, ec);
    unsigned message = route.failureId;
    if (route.kind == ConverterKind::Wma && result == kWmaProtected) message = 556;
    // A wave file the disk refused (full, failing) is named with the system's cause.
    std::string text = platform::LoadString(message);
    if (const int error = work.GetWriteError(); error != 0) text = wave::WithWriteFailureNote(text, target, error);
    platform::AfxMessageBox(text, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return route.failureResult;
  }
  *wavePath = target;
  return 0;
}

// Walks the chunks from byte 12 and stops at "data" without reading samples. formatTag is written
// only together with WAVERR_OK; a file that ends before "data" gives WAVERR_BADFORMAT.
int ReadWaveFormatTag(const std::string& path, uint16_t* formatTag) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return WAVERR_CANNOTOPEN;
  uint8_t header[12];
  if (!in.read(reinterpret_cast<char*>(header), 12) || GetLe32(header) != FOURCC_RIFF ||
      GetLe32(header + 8) != FOURCC_WAVE) {
    return WAVERR_BADFORMAT;
  }
  bool haveFormat = false;
  uint16_t tag = 0;
  // Chunks are walked by their sizes; a size past the end of the file ends the walk.
  for (int chunks = 0; chunks < 4096; ++chunks) {
    uint8_t chunk[8];
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) break;
    uint32_t id = GetLe32(chunk);
    uint32_t size = GetLe32(chunk + 4);
    if (id == FOURCC_FMT) {
      uint8_t fmt[2];
      // Only the two-byte tag is read, but a chunk shorter than the 16 bytes of a basic format
      // block is refused.
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 2)) return WAVERR_BADFORMAT;
      tag = GetLe16(fmt);
      haveFormat = true;
      // Skips the rest of the chunk and the pad byte that follows an odd size. Size 16 moves on 14
      // bytes; size 17 moves on 15 + 1 = 16.
      in.seekg(static_cast<std::streamoff>(size) - 2 + (size & 1), std::ios::cur);
    } else if (id == FOURCC_DATA) {
      // The tag must be known by the time the samples start, so a "fmt " chunk placed after "data"
      // does not count.
      if (!haveFormat) return WAVERR_BADFORMAT;
      *formatTag = tag;
      return WAVERR_OK;
    } else {
      in.seekg(static_cast<std::streamoff>(size) + (size & 1), std::ios::cur);
    }
    if (!in) break;
  }
  return WAVERR_BADFORMAT;
}

namespace {
// Opens the wave file converted from `source` with the tags `source` holds.
bool OpenConverted(const std::string& wavePath, const std::string& source, const OpenServices& services) {
  // The tags come from the original file, not from the new wave file. When openConverted is set
  // its answer is final, with no second try through openDocument.
  if (services.openConverted) return services.openConverted(wavePath, ReadFileTags(source));
  return services.openDocument && services.openDocument(wavePath);
}
// The conversion a file needs before it opens: a wave file needs none whatever its name says (one
// saved under another kind of name, as the save dialogs allow).
const OpenRoute* RouteFor(const std::string& path, bool forDrop) {
  const OpenRoute* route = FindOpenRoute(path, forDrop);
  // The header is looked at only when the extension matched a route. A wave file named "take.mp3"
  // thus yields null and opens directly.
  return route && wave::HasRiffWaveHeader(path) ? nullptr : route;
}
}  // namespace

// A routed file is converted, opened and done within the first block; anything else must prove
// itself by its wave header, whatever its extension.
int OpenWaveFileByExtension(const std::string& path, const OpenServices& services) {
  std::string openPath = path;
  g_Abort = 0;
  if (const OpenRoute* route = RouteFor(path, false)) {
    int result = ConvertByRoute(*route, path, &openPath, services);
    if (result != 0) return result;
    if (!OpenConverted(openPath, path, services)) return 1;
    // Stores the converted file's path rather than the source's: opening "song.flac" records the
    // path of "song.wav".
    platform::WriteProfileString(settings::kMainSection, "LastPath", openPath);
    return 0;
  }
  uint16_t tag = 0;
  int code = ReadWaveFormatTag(path, &tag);
  if (code == WAVERR_BADFORMAT && fs::path(path).extension().empty()) {
    // Without an extension only the header could have said what the file is.
    platform::AfxMessageBox(platform::LoadFormatString1(IDS_NO_EXTENSION_NOT_WAVE, path),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 1;
  }
  if (code != WAVERR_OK) {
    CWaveUtils::ShowWaveError(path, code);
    return 1;
  }
  // These three tags open directly. For WAVE_FORMAT_EXTENSIBLE the sub-format is not examined
  // here; any other tag leads to the question.
  if (tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_IEEE_FLOAT && tag != WAVE_FORMAT_EXTENSIBLE) {
    if (platform::AfxMessageBox(IDS_COMPRESSED_WAVE_QUESTION, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) return 1;
    const WaveConverter& convert = ConverterFor(ConverterKind::Acm);
    if (!convert) {
      platform::AfxMessageBox(platform::LoadFormatString1(IDS_CONVERTER_NOT_AVAILABLE, path),
                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return 1;
    }
    // The source is usually a .wav itself, so the suffix keeps the names apart: "voice.wav"
    // becomes "voice_pcm.wav".
    std::string target = ConversionTarget(path, "_pcm");
    CWaveBuffer work(4096, 4096);
    Call(services.beginWait);
    int result = target.empty() ? 1 : convert(&work, target, path);
    Call(services.endWait);
    if (ConversionFailed(ConverterKind::Acm, result)) {
      std::error_code ec;
      // With an error_code, a file that cannot be removed is ignored instead of throwing.
      if (!target.empty()) fs::remove(target, ec);
      return 1;
    }
    openPath = target;
  }
  if (!services.openDocument || !services.openDocument(openPath)) return 1;
  platform::WriteProfileString(settings::kMainSection, "LastPath", openPath);
  return 0;
}

// Counts a file as handled once it was passed on, even if its document did not open. With three
// paths and a failed conversion of the second, the result is 1 and the third is not touched.
size_t OpenDroppedFiles(const std::vector<std::string>& paths, const OpenServices& services) {
  size_t handled = 0;
  for (const std::string& path : paths) {
    if (const OpenRoute* route = RouteFor(path, true)) {
      std::string wavePath;
      if (ConvertByRoute(*route, path, &wavePath, services) != 0) return handled;
      OpenConverted(wavePath, path, services);
    } else if (services.openDocument) {
      services.openDocument(path);
    }
    ++handled;
  }
  return handled;
}

std::string PathFromCommandLineArgument(const std::string& argument) {
  static const std::string scheme = "file://";
  if (argument.compare(0, scheme.size(), scheme) != 0) return argument;
  std::string rest = argument.substr(scheme.size());
  // "file://host/path": only the local host is a path of this machine.
  size_t slash = rest.find('/');
  if (slash == std::string::npos) return argument;
  std::string host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return argument;
  // Starts at the slash itself, so the path stays absolute.
  return platform::PercentDecode(std::string_view(rest).substr(slash));
}

}  // namespace app
