#pragma once
// MP3 (and Ogg Vorbis) through a command-line encoder the user chose in the preferences: the
// command line shown in the MP3 options dialog, and running it. The line is split into an argument
// vector by a quote-aware splitter and the program is started without a shell, so no file name,
// option or edit of the line can run anything but the encoder.
#include <string>
#include <vector>

#include "platform/Profile.h"
#include "settings/VxGlobals.h"

// Channel modes of the command line.
enum { kEncoderChannelsAsSource = 0, kEncoderMono = 1, kEncoderLeftOnly = 2, kEncoderRightOnly = 3 };

// The full path of `name` in the folders of PATH (an executable file); empty when none holds it.
std::string FindProgramOnPath(const std::string& name);

// The command-line encoder in use: "MP3EncoderPath", or while that is empty the usual program of
// the encoder type ("lame" for LAME) found on PATH, by its full path. Empty when there is none.
std::string EncoderProgramInUse();

// True when MP3 files are made by the built-in encoder (the LAME library): LAME is the encoder type
// and "MP3UseDll" is on (the default). No command line is run then. Inline, so that the Batch
// Editor, which does not link the codecs, decides as Save As does.
inline bool Mp3LibraryEncoderInUse() {
  return platform::GetProfileInt(settings::kMainSection, "MP3EncoderType", 1) == 1 &&
         platform::GetProfileInt(settings::kMainSection, "MP3UseDll", 1) != 0;
}

// The options and paths after the program name for the encoder of "MP3EncoderType" (0 BladeEnc,
// 1 LAME, 2 Oggenc, 3 x3enc, 4 other), with "MP3ExtraOptions" in front of the generated options;
// empty when no encoder program is in use (EncoderProgramInUse) or the type is unknown. Paths are quoted so that
// SplitCommandLine gives them back whole, whatever characters they hold.
std::string BuildEncoderCommandLine(int bitRate, const std::string& sourcePath, const std::string& destinationPath,
                                    int channelMode, bool vbr);

// The file an encoder of `type` writes for `destinationPath`: Oggenc's has the extension ".ogg"
// (replacing the file name's own, or added when the name has none).
std::string EncoderOutputPath(int type, const std::string& destinationPath);

// Quotes one argument for the command line (always in double quotes; embedded quotes and the
// backslashes before them escaped).
std::string QuoteArgument(const std::string& argument);

// Splits a command line as the Windows run-time does: blanks separate arguments, double quotes
// group, a backslash escapes a double quote (2n backslashes before a quote give n and the quote
// groups, 2n + 1 give n and a literal quote), other backslashes are kept.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The arguments after the program of BuildEncoderCommandLine's line, one each.
std::vector<std::string> BuildEncoderArguments(int bitRate, const std::string& sourcePath,
                                               const std::string& destinationPath, int channelMode, bool vbr);

// Runs `program` (empty: EncoderProgramInUse; an absolute path, or a bare name found
// on PATH) with `arguments`, each passed as it stands and never through a shell, waiting with the
// interface live and Cancel. When an argument names `destinationPath` (or the encoder's output
// path for it), the program writes a temporary file beside it instead, which replaces the
// destination only after success. The exit code (0 success; with type 3 an exit code of 255, the
// -1 of the encoder, counts as success), 1 when the program cannot be started (message 788) or was
// cancelled; a failing code is shown.
int RunEncoderProgram(const std::string& program, std::vector<std::string> arguments,
                      const std::string& destinationPath = {});

// RunEncoderProgram with the encoder program in use and the arguments of `commandLine` (the
// line the MP3 options dialog shows, as the user left it), split by SplitCommandLine.
int RunExternalEncoder(const std::string& commandLine, const std::string& destinationPath = {});
