#pragma once
// Free helpers every subsystem calls: the message pump, temporary and unique working-file names,
// path splitting, comma lists, axis labels, external programs, and the CD-extraction library's
// error texts. Paths use '/' as the separator.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Dispatches every pending event of the calling thread; never waits. Returns 0.
int PumpMessages();
// Callers ask whether the desktop has the newer dialogs and folder APIs; on Linux it always does.
bool IsVistaOrLater();
// Starts `program` with `arguments` (each one argument, never parsed by a shell) in the current
// folder; with `wait` blocks until it ends. 0 when it started (and, when waited for, exited with
// status 0); 1 otherwise. A program that cannot be started shows string 453.
int RunExternalProgram(const std::string& program, const std::vector<std::string>& arguments, bool wait);
// Changes the current folder to the folder of the profile value "LastPath" (section "VEXOR64")
// when it is an absolute path whose folder exists.
void RestoreLastDirectory();

// Temporary wave names "<TempPath>/vxtmp<n>.wav", or "<source folder>/vxt<n>_<title>.wav" with
// "UseLocalTempDir", n from 1 to 9999. The file is created (empty, exclusively) so that the name
// is this caller's; empty string when no file could be made, after the one message that says why:
// 52001 with the system's cause when the working folder cannot be made, else 451 with the folder
// and the cause. 451 alone warns when the number found is above 9900.
std::string GetTempWaveName(const std::string& sourcePath);
// How the working files of the working folder are named: "<kTempWavePrefix><n><kTempWaveSuffix>".
inline constexpr const char* kTempWavePrefix = "vxtmp";
inline constexpr const char* kTempWaveSuffix = ".wav";
std::string MakeTempWaveName();
// In place: temporary folder + "/" + name (the name unchanged when the folder is empty).
void MakeTempPath(std::string& name);
// "<folder>/<title><n>.<ext>" for the first free n from `firstNumber` (or the title's own trailing
// number + 1 when that is larger). Empty string when every number up to 9999 is taken.
std::string MakeUniqueFileName(const std::string& path, int firstNumber);
// The same numbering, with `taken` saying which candidate paths are in use (where a name must be
// free by a rule other than "no file of this spelling exists").
std::string MakeUniqueFileName(const std::string& path, int firstNumber,
                               const std::function<bool(const std::string&)>& taken);
// "<path without extension>_sesTmp.<ext>" made unique (song.wav -> song_sesTmp1.wav).
std::string GetSessionTempName(const std::string& path);

std::string GetFileNamePart(const std::string& path);
std::string GetFileNameIfPath(const std::string& path);
std::string GetFileTitlePart(const std::string& path);
// The text after the last dot of the file name (a dot in a folder name does not count).
std::string GetFileExtension(const std::string& path);
std::string RemoveFileExtension(const std::string& path);
std::string GetDirectoryPart(const std::string& path);
std::string GetLastPathComponent(const std::string& path);
std::string StripTrailingBackslash(const std::string& path);
std::string CollapseDoubleBackslashes(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);
std::string RemoveAllOccurrences(const std::string& text, const std::string& search);
void SanitizeFileName(std::string& name);
std::string FillTrackNameTemplate(const std::string& pattern, int trackNumber, const std::string& title,
                                  const std::string& artist, const std::string& album);

// Comma lists "3,4,5,": values are stored up to `capacity`; a last value without a comma after
// it is taken too. Returns the number of fields the text holds, which is more than `capacity` for
// a longer list (only `capacity` values are stored then), so that a reader can refuse a list of
// the wrong length.
// A double field that is not a plain decimal number (blank, "nan", "inf", "0x10", trailing text,
// out of range) is stored as NaN: the reader's own fallback for a non-finite value applies to it.
int ParseIntList(const std::string& text, int32_t* values, int capacity);
int ParseDoubleList(const std::string& text, double* values, int capacity);

std::string FormatFrequency(double hertz);
std::string GetAmplitudeUnitLabel();
std::string FormatAmplitude(int32_t magnitude);
// The same texts for a given display format (0 samples, 1 dB, 2 percent) and full-scale level, for
// reports whose figures must not depend on the display settings of the moment.
std::string GetAmplitudeUnitLabelFor(int format);
std::string FormatAmplitudeAs(int32_t magnitude, int format, double fullScale);
std::string GetRipperErrorText(int code);
std::string GetVstMenuName(int slot);

// The CD-extraction library's last ASPI status (code -4 of GetRipperErrorText). The CD subsystem
// installs its query; without one the status is 0.
using AspiStatusQuery = int (*)();
void SetAspiStatusQuery(AspiStatusQuery query);
