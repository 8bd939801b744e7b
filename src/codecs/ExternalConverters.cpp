/*
 * Converts AAC and video sound to wave files, and encodes and tags AAC, by running separate helper
 * programs. Each public conversion builds an argument list and passes it to RunHelper with a
 * Helper record that says which arguments are the source and the output. RunHelper settles the
 * output name, finds the program, starts it and waits in WaitForProgram, which keeps the interface
 * alive and handles Cancel. Output paths are in-out parameters, because an existing file leads to
 * a new unique name that the caller must use afterwards. One mutex guards both the helper folder
 * and the installed AAC dialog.
 */
#include "codecs/ExternalConverters.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kAacHelperMissing = 788;
constexpr unsigned kVideoHelperMissing = 199;

std::mutex g_FolderLock;
std::string g_HelperFolder;
AacSetupDialog g_AacDialog;

enum class HelperKind { kDecoder, kEncoder, kTagger };

struct Helper {
  const char* name;
  unsigned missingMessage;
  HelperKind kind;
  int sourceArgument;  // the argument that names the file the helper reads (-1: none but the output)
  int outputArgument;  // the argument that names the file the helper writes (-1: the last one)
  bool newFile;        // it makes a new file (an existing one gets a unique name) rather than rewriting one
};
// The two indices must match the argument lists the callers build: this one gets source, output;
// the encoder gets source, bit rate, output, hence 0 and 2.
constexpr Helper kAacHelper{"VXtoWave", kAacHelperMissing, HelperKind::kDecoder, 0, 1, true};
constexpr Helper kVideoHelper{"VideoToWave", kVideoHelperMissing, HelperKind::kDecoder, 0, 1, true};
constexpr Helper kAacEncoder{"VXtoAAC", kAacHelperMissing, HelperKind::kEncoder, 0, 2, true};
// The tagger rewrites the file the encoder has just made, so newFile is false; otherwise RunHelper
// would see that the file exists and hand over a different name.
constexpr Helper kAacTagger{"mp4tags", kAacHelperMissing, HelperKind::kTagger, -1, -1, false};

// Exit codes the helpers share (tools/HelperWav.h, tools/mp4tags.cpp).
enum HelperExit { kHelperUsage = 2, kHelperCannotRead = 3, kHelperCannotWrite = 4, kHelperFailed = 5 };

// The temporary name a helper writes before it renames its finished output (see tools/).
std::string HelperTempName(const std::string& output) { return output + ".vxpart"; }

// A path as the helper must get it: absolute, since a helper runs in the output's folder and a
// relative name would be looked up from there.
std::string AbsolutePath(const std::string& path) {
  // An empty path stays empty instead of turning into the current folder.
  if (path.empty()) return path;
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  // Normalizing works on the text alone: "/music/a/../b.wav" becomes "/music/b.wav". If the
  // current folder cannot be determined, the path is returned as given.
  return ec ? path : absolute.lexically_normal().string();
}

// What a helper's failure means for the user, in words: the file it could not read or write and why.
std::string HelperFailureText(const Helper& helper, int code, const std::string& program, const std::string& source,
                              const std::string& output) {
  // Codes 2 to 5 are the helpers' own; what they mean for the user also depends on the helper's
  // kind, as a tagger reads the encoded file and not the source.
  switch (code) {
    case kHelperUsage:
      return program + "\nThe helper program did not accept what it was given: it does not belong to this version "
                       "of the program. Reinstall the program.";
    case kHelperCannotRead:
      if (helper.kind == HelperKind::kTagger)
        return output + "\nThe tags could not be written: the encoded file cannot be read back.";
      return source + "\nNo sound track could be read from this file: it has none, or it cannot be decoded.";
    case kHelperCannotWrite:
      return output + "\nThe file could not be written. Check that the folder can be written to and that the disk "
                      "has room.";
    case kHelperFailed:
      if (helper.kind == HelperKind::kEncoder) return source + "\nThe sound of this file could not be encoded as AAC.";
      return source + "\nThe sound could not be decoded to its end: the file is damaged.";
    default:
      // WaitForProgram reports death by a signal as 128 plus its number, so 139 is shown as signal
      // 11.
      if (code > 128) return program + "\nThe helper program was stopped before it finished (signal " +
                             std::to_string(code - 128) + ").";
      return program + "\nThe helper program failed and wrote nothing.";
  }
}

// Returns 0 on success, 1 when the helper could not be run, else its exit code. `wavePath` comes
// back absolute and possibly renamed, even when the run fails.
int RunHelper(const Helper& helper, std::string& wavePath, std::vector<std::string> arguments) {
  std::error_code ec;
  wavePath = AbsolutePath(wavePath);
  // Must come before the arguments are filled in, since it can change the name the helper is told
  // to write.
  if (helper.newFile && fs::exists(wavePath, ec)) {
    const std::string unique = MakeUniqueFileName(wavePath, 1);
    if (unique.empty()) return 1;
    wavePath = unique;
  }
  const std::string program = CodecHelperPath(helper.name);
  // Checked before starting so that a missing or non-executable helper gets its own message rather
  // than a general failure.
  if (program.empty() || !fs::is_regular_file(program, ec) || access(program.c_str(), X_OK) != 0) {
    // Only the AAC message has a place for the program's path; the video message is shown as it
    // stands.
    const std::string text =
        helper.missingMessage == kAacHelperMissing
            ? platform::LoadFormatString1(helper.missingMessage, program.empty() ? helper.name : program)
            : platform::LoadString(helper.missingMessage);
    platform::AfxMessageBox(text, platform::MB_OK | platform::MB_ICONINFORMATION);
    return 1;
  }
  // Replaces the caller's output argument with the final path, which may now be absolute or
  // numbered. An index of -1 picks the last argument.
  arguments[helper.outputArgument >= 0 ? static_cast<size_t>(helper.outputArgument) : arguments.size() - 1] = wavePath;
  std::string source;
  if (helper.sourceArgument >= 0) {
    std::string& argument = arguments[static_cast<size_t>(helper.sourceArgument)];
    argument = AbsolutePath(argument);
    source = argument;
  }
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  platform::RunOptions options;
  // Returns at once with the process id, so that WaitForProgram can do the waiting while messages
  // are handled.
  options.wait = false;
  options.workingDir = GetDirectoryPart(wavePath);
  options.hideOutput = true;
  const platform::RunResult run = platform::RunProcess(argv, options);
  if (!run.started) {
    const std::string text = helper.missingMessage == kAacHelperMissing
                                 ? platform::LoadFormatString1(helper.missingMessage, program)
                                 : platform::LoadString(helper.missingMessage);
    platform::AfxMessageBox(text, platform::MB_OK | platform::MB_ICONINFORMATION);
    return 1;
  }
  // Waited for with the interface live; Cancel ends the helper and removes what it left.
  bool cancelled = false;
  const int code = WaitForProgram(run.pid, &cancelled);
  if (cancelled) {
    // The helper may have been stopped in mid-write, so its ".vxpart" file goes. The output itself
    // is removed only if this run was to create it; a cancelled tagger leaves the encoded file in
    // place.
    fs::remove(HelperTempName(wavePath), ec);
    if (helper.newFile) fs::remove(wavePath, ec);
    // A helper that finished just as Cancel came may exit with 0; the result must still be
    // non-zero, as its file has been removed.
    return code == 0 ? 1 : code;
  }
  if (code != 0) {
    fs::remove(HelperTempName(wavePath), ec);
    platform::MessageBox(HelperFailureText(helper, code, program, source, wavePath));
  }
  return code;
}

}  // namespace

// Polls the process until it has ended and returns its exit code, 128 plus the signal number if a
// signal ended it, or 1 if waiting failed.
int WaitForProgram(pid_t pid, bool* cancelled) {
  int status = 0;
  bool stopped = false;
  for (;;) {
    // WNOHANG makes the call return 0 while the helper runs, so the loop can go on pumping
    // messages.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) {
      status = -1;
      break;
    }
    // SIGTERM is sent once. The loop then continues until waitpid collects the process, so no
    // zombie remains and its files are removed only after it has ended.
    if (g_Abort && !stopped) {
      stopped = true;
      kill(pid, SIGTERM);
    }
    PumpMessages();
    // A pause of 5 ms keeps the polling from using a whole processor core.
    usleep(5000);
  }
  if (cancelled) *cancelled = stopped;
  return status == -1 ? 1 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

void SetCodecHelperFolder(const std::string& folder) {
  std::lock_guard lock(g_FolderLock);
  g_HelperFolder = folder;
}

std::string CodecHelperPath(const std::string& name) {
  std::string folder;
  {
    std::lock_guard lock(g_FolderLock);
    folder = g_HelperFolder;
  }
  std::error_code ec;
  // A folder that was set wins outright, without a check that the helper is in it; RunHelper makes
  // that check.
  if (!folder.empty()) return (fs::path(folder) / name).string();
  const fs::path program = platform::ProgramFolder();
  if (program.empty()) return {};
  for (const fs::path& candidate : {program / "helpers" / name, program.parent_path() / "libexec" / "vexor" / name}) {
    if (fs::exists(candidate, ec)) return candidate.string();
  }
  // Nothing was found, yet the expected path is returned so that the message can name where the
  // helper should be.
  return (program / "helpers" / name).string();
}

int ConvertAacToWave(std::string& wavePath, const std::string& sourcePath) {
  return RunHelper(kAacHelper, wavePath, {sourcePath, wavePath});
}

int ConvertVideoToWave(std::string& wavePath, const std::string& videoPath, int64_t startMs, int64_t stopMs) {
  std::vector<std::string> arguments{videoPath, wavePath, std::to_string(startMs)};
  // The stop time is optional for the helper: 0 or less leaves the argument out.
  if (stopMs > 0) arguments.push_back(std::to_string(stopMs));
  return RunHelper(kVideoHelper, wavePath, arguments);
}

int ExtractVideoAudio(const std::string& videoPath, std::string& wavePath, int64_t start, int64_t stop) {
  platform::BeginStatusProgress(start, stop);
  // Ten thousand units make one millisecond: a start of 25000000 becomes 2500. A stop below 10000
  // becomes 0 and is then left out.
  const int rc = ConvertVideoToWave(wavePath, videoPath, start / 10000, stop / 10000);
  platform::EndBusy();
  return rc;
}

AacSetupDialog SetAacSetupDialog(AacSetupDialog dialog) {
  std::lock_guard lock(g_FolderLock);
  // The swap leaves the previous dialog in the parameter, which is returned so that the caller can
  // restore it.
  std::swap(dialog, g_AacDialog);
  return dialog;
}

// Returns -1 when the dialog is cancelled, before anything is written, else the encoder's result.
// Without `ask` the file gets no tags.
int EncodeAacFile(int bitRate, const std::string& sourcePath, std::string& outputPath, bool ask) {
  AacSetupChoice choice;
  choice.bitRate = bitRate;
  choice.title = GetFileTitlePart(outputPath);
  if (ask) {
    AacSetupDialog dialog;
    {
      std::lock_guard lock(g_FolderLock);
      // Copied under the lock and called after its release: the dialog can stay open for long, and
      // one that called SetAacSetupDialog would otherwise deadlock.
      dialog = g_AacDialog;
    }
    if (dialog) {
      if (!dialog(outputPath, &choice)) return -1;
    } else {
      // Without the dialog the tags are the last ones the user gave.
      choice.artist = platform::GetProfileString(settings::kMainSection, "LastArtist", "Artist");
      choice.album = platform::GetProfileString(settings::kMainSection, "LastAlbum", "Album");
      choice.genre = platform::GetProfileString(settings::kMainSection, "LastGenre", "BlueGrass");
      choice.track = platform::GetProfileInt(settings::kMainSection, "LastTrack", 1);
      // A stored year that is not a number becomes 0.
      choice.year = std::atoi(platform::GetProfileString(settings::kMainSection, "LastYear", "1980").c_str());
    }
  }
  // The file written is named by its absolute path from here on, the tagger's argument included.
  const int rc = RunHelper(kAacEncoder, outputPath, {sourcePath, std::to_string(choice.bitRate), outputPath});
  // outputPath now holds the name really written, so the tagger below works on that file even if
  // the encoder had to choose a numbered one.
  if (rc != 0 || !ask) return rc;
  // The tags are written after the sound; a tagger that fails leaves the encoded file as it is.
  RunHelper(kAacTagger, outputPath,
            {"-s", choice.title, "-a", choice.artist, "-A", choice.album, "-R", choice.artist, "-g", choice.genre, "-t",
             std::to_string(choice.track), "-y", std::to_string(choice.year), outputPath});
  // Success whatever the tagger returned, since the sound has been encoded.
  return 0;
}
