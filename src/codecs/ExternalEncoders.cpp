/*
 * Turns the encoder settings of the profile into a command line, splits such a line into arguments
 * and runs the program on them. SplitCommandLine undoes QuoteArgument, and RunEncoderProgram
 * depends on this because it finds the output path by comparing whole argument strings. On a match
 * the program writes a temporary file that replaces the destination after success. Type and
 * program are read from the profile at each call, so a line must be run under the encoder type it
 * was built for.
 */
#include "codecs/ExternalEncoders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "codecs/CodecChoices.h"
#include "codecs/ConversionOutput.h"
#include "codecs/ExternalConverters.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"
#include "wave/WriteFailure.h"
#include "resources/StringTable.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kCannotRun = 788;
// These values are stored in the profile, so they cannot be renumbered; kOther must stay last
// because BuildEncoderCommandLine uses it as the upper bound of known types.
enum { kBlade = 0, kLame = 1, kOggenc = 2, kX3enc = 3, kOther = 4 };

int EncoderType() { return platform::GetProfileInt(settings::kMainSection, "MP3EncoderType", 1); }

// Works on the text, so the file need not exist: "x/../a.mp3" in "/m" becomes "/m/a.mp3". When no
// absolute path can be formed, the path is returned as given.
std::string AbsolutePathOf(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

// A lower -V number means higher quality and larger files in LAME. 128 has a level of its own: 127
// gives 6, 128 gives 4 and 129 gives 2.
int LameVbrLevel(int bitRate) {
  if (bitRate < 64) return 9;
  if (bitRate < 112) return 7;
  if (bitRate < 128) return 6;
  if (bitRate == 128) return 4;
  if (bitRate <= 192) return 2;
  return 0;
}

int X3VbrLevel(int bitRate) {
  if (bitRate <= 96) return 1;
  if (bitRate <= 112) return 30;
  if (bitRate <= 128) return 50;
  if (bitRate <= 160) return 75;
  if (bitRate <= 192) return 100;
  return 50;
}

}  // namespace

// Backslashes are counted and held back until the next character shows whether they need doubling.
// One backslash before a quote is written as three and the quote, which the splitter reads as one
// backslash and a literal quote.
std::string QuoteArgument(const std::string& argument) {
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote itself escaped.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote follows these, so they are doubled; otherwise an argument ending in a
  // backslash would turn that quote into a literal one and swallow the next argument.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

// `inArgument` is kept apart from `current` so that "" yields an empty argument instead of
// nothing. A quote left open is no error: the rest of the line, blanks included, belongs to the
// last argument.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false, quoted = false;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '\\') {
      size_t n = 0;
      while (i < line.size() && line[i] == '\\') ++n, ++i;
      if (i < line.size() && line[i] == '"') {
        current.append(n / 2, '\\');
        // With an odd count the quote is literal and is consumed here; with an even count `i`
        // stays on it, and the next turn treats it as a delimiter.
        if (n % 2 == 1) {
          current += '"';
          ++i;
        }
      } else {
        current.append(n, '\\');
      }
      inArgument = true;
      continue;
    }
    if (c == '"') {
      // Inside quotes, "" is one literal quote.
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        current += '"';
        i += 2;
        continue;
      }
      quoted = !quoted;
      inArgument = true;
      ++i;
      continue;
    }
    // Runs of blanks add no empty arguments, which matters because the built lines begin with a
    // blank and can hold several in a row.
    if ((c == ' ' || c == '\t' || c == '\n' || c == '\r') && !quoted) {
      if (inArgument) args.push_back(current);
      current.clear();
      inArgument = false;
      ++i;
      continue;
    }
    current += c;
    inArgument = true;
    ++i;
  }
  if (inArgument) args.push_back(current);
  return args;
}

std::string EncoderOutputPath(int type, const std::string& destinationPath) {
  if (type != kOggenc) return destinationPath;
  // Only the file name's extension: a dot in a folder name is not one.
  const size_t slash = destinationPath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = destinationPath.rfind('.');
  // A dot that begins the name is no extension either: "/m/.take" becomes "/m/.take.ogg",
  // "/m.x/take" becomes "/m.x/take.ogg" and "/m/take.mp3" becomes "/m/take.ogg".
  if (dot == std::string::npos || dot < nameStart || dot == nameStart) return destinationPath + ".ogg";
  return destinationPath.substr(0, dot) + ".ogg";
}

std::string FindProgramOnPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    start = end + 1;
    // An empty entry would mean the working folder: never searched.
    if (folder.empty() || folder[0] != '/') continue;
    const fs::path candidate = fs::path(folder) / name;
    std::error_code ec;
    // A folder can also pass the X_OK test, hence the check for a regular file. The error code
    // keeps an unreadable folder from throwing.
    if (fs::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

std::string EncoderProgramInUse() {
  const std::string chosen = platform::GetProfileString(settings::kMainSection, "MP3EncoderPath");
  if (!chosen.empty()) return chosen;
  return FindProgramOnPath(codecs::EncoderProgramName(EncoderType()));
}

std::string BuildEncoderCommandLine(int bitRate, const std::string& sourcePath, const std::string& destinationPath,
                                    int channelMode, bool vbr) {
  const std::string program = EncoderProgramInUse();
  const int type = EncoderType();
  if (program.empty() || type < 0 || type > kOther) return {};
  std::string options = platform::GetProfileString(settings::kMainSection, "MP3ExtraOptions") + " ";
  // The encoder runs in another folder than the program: it is given whole paths.
  const std::string source = QuoteArgument(AbsolutePathOf(sourcePath));
  const std::string destination = QuoteArgument(EncoderOutputPath(type, AbsolutePathOf(destinationPath)));
  switch (type) {
    case kBlade:
      if (bitRate != 0) options += "-br " + std::to_string(bitRate) + " -quit";
      if (channelMode == kEncoderMono) options += " -mono";
      if (channelMode == kEncoderLeftOnly) options += " -lm";
      if (channelMode == kEncoderRightOnly) options += " -rm";
      return " " + options + " " + source + " " + destination;
    case kLame:
      // VBR wins over the bit rate: 160 gives -V2 with it and -b160 without. A rate of 0 without
      // VBR adds no option, leaving the choice to the extra options or the encoder.
      if (vbr)
        options += "-V" + std::to_string(LameVbrLevel(bitRate));
      else if (bitRate != 0)
        options += "-b" + std::to_string(bitRate);
      if (channelMode == kEncoderMono) options += " -m m ";
      if (channelMode == kEncoderLeftOnly) options += " -lm";
      if (channelMode == kEncoderRightOnly) options += " -rm";
      return " " + options + " " + source + " " + destination;
    case kOggenc:
      if (bitRate != 0) options += "-b " + std::to_string(bitRate);
      if (channelMode == kEncoderMono) options += " --downmix";
      return " " + source + " " + options + "  -o " + destination;
    // The bit rate is multiplied, so 128 is passed as -b128000, and each channel mode but
    // as-source adds the same -d.
    case kX3enc:
      if (vbr)
        options += "-v" + std::to_string(X3VbrLevel(bitRate));
      else if (bitRate != 0)
        options += "-b" + std::to_string(bitRate * 1000) + " ";
      if (channelMode != kEncoderChannelsAsSource) options += "-d ";
      return " " + source + " " + destination + " " + options;
    default: return " " + options + " " + source + " " + destination;
  }
}

std::vector<std::string> BuildEncoderArguments(int bitRate, const std::string& sourcePath,
                                               const std::string& destinationPath, int channelMode, bool vbr) {
  return SplitCommandLine(BuildEncoderCommandLine(bitRate, sourcePath, destinationPath, channelMode, vbr));
}

int RunExternalEncoder(const std::string& commandLine, const std::string& destinationPath) {
  return RunEncoderProgram({}, SplitCommandLine(commandLine), destinationPath);
}

int RunEncoderProgram(const std::string& chosenProgram, std::vector<std::string> arguments,
                      const std::string& destinationPath) {
  const std::string program = chosenProgram.empty() ? EncoderProgramInUse() : chosenProgram;
  const int type = EncoderType();
  auto cannotRun = [&program] {
    platform::AfxMessageBox(platform::LoadFormatString1(kCannotRun, program),
                            platform::MB_OK | platform::MB_ICONINFORMATION);
    return 1;
  };
  // An absolute path, or a bare name looked up on PATH; never a path relative to the working folder.
  if (program.empty() || (program[0] != '/' && program.find('/') != std::string::npos)) return cannotRun();
  std::vector<std::string> argv{program};
  for (std::string& a : arguments) argv.push_back(std::move(a));
  // The encoder writes beside the destination under a temporary name (keeping the extension, which
  // some encoders read the format from); the destination is replaced only after success.
  std::unique_ptr<CEncoderTempFile> temp;
  if (!destinationPath.empty()) {
    const std::string output = EncoderOutputPath(type, AbsolutePathOf(destinationPath));
    // The match is by exact text. When the user has edited the line to name another output,
    // nothing matches, `temp` stays null and the program writes straight to that path.
    for (size_t i = 1; i < argv.size(); ++i) {
      if (argv[i] != output) continue;
      if (!temp) temp = std::make_unique<CEncoderTempFile>(output, true);
      if (!temp->Valid()) return cannotRun();
      argv[i] = temp->Path();
    }
  }
  platform::RunOptions options;
  options.wait = false;
  options.hideOutput = true;
  const platform::RunResult run = platform::RunProcess(argv, options);
  if (!run.started) return cannotRun();
  bool cancelled = false;
  int code = WaitForProgram(run.pid, &cancelled);
  // x3enc ends with -1 on success; the exit status carries it as 255.
  if (type == kX3enc && code == 255) code = 0;
  // A program that finished with 0 just as Cancel came still returns 1, so callers do not take the
  // run for a success.
  if (cancelled) return code == 0 ? 1 : code;  // the temporary file goes with `temp`
  if (code != 0) {
    char text[96];
    std::snprintf(text, sizeof text, "That did not work. The program returned an exit code of %d", code);
    platform::AfxMessageBox(text, platform::MB_OK);
    return code;
  }
  std::error_code ec;
  if (temp && fs::exists(temp->Path(), ec) && !temp->Commit()) {
    platform::AfxMessageBox(wave::WithWriteFailureNote(platform::LoadFormatString1(IDS_WAVE_ERR_WRITE_FILE,
                                                                                   temp->Destination()),
                                                       temp->Destination(), temp->CommitError()),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 1;
  }
  return 0;
}
