#pragma once
// CWaveUtils: the stateless file-level edit engine. A caller builds one on its stack, calls one
// operation and drops it. Every operation opens and closes its own files, reports its own failures
// in message boxes and returns a success value; callers only act on that value.
//
// Positions are byte offsets into a file's sample data (0 = the first byte after the data chunk's
// header), rounded down to whole frames before use. An end of 0 means the end of the data unless
// an operation says otherwise.
//
// Output files are opened in the reuse mode of CWaveBuffer::Create: an existing file of the same
// format is written from the start of its data, a missing one is created, one of another format is
// refused (wave error 104). Operations that replace a whole file write it beside the target under a
// temporary name and rename it over, so a failure leaves the old file.
#include <cstdint>
#include <string>
#include <vector>

#include "wave/WaveFormat.h"

class CWaveBuffer;

// A byte range [start, end) that CWaveUtils::RemoveSegments leaves out.
struct WaveSegment {
  int32_t start = 0;
  int32_t end = 0;
};

class CWaveUtils {
 public:
  CWaveUtils() = default;
  virtual ~CWaveUtils() = default;

  // ---- range operations (raw bytes, no conversion)
  // Copies [srcStart, srcEnd) of the source into the destination from dstStart on; dstEnd 0 means
  // dstStart + the source length, otherwise the copy stops at dstEnd. The source is closed after.
  // `savedAs`: the user's file that `destination`, a working copy, replaces once complete; a failure
  // names it.
  bool CopyRange(CWaveBuffer& source, const std::string& destination, int64_t srcStart, int64_t srcEnd,
                 int64_t dstStart, int64_t dstEnd, const std::string& savedAs = {});
  bool CopyRangeToFile(const std::string& source, const std::string& destination, int64_t srcStart, int64_t srcEnd,
                       int64_t dstStart, int64_t dstEnd, const std::string& savedAs = {});
  // Inserts the whole file `inserted` into `target` at `position` (beyond the end: appended). The
  // result is built in a new file that replaces the target, so a failure leaves the target as it
  // was. 1 or 0.
  int InsertFile(int64_t position, const std::string& target, const std::string& inserted);
  // Removes [start, end) from the file in place and shortens it. 1 or 0.
  int DeleteRange(const std::string& path, int64_t start, int64_t end);
  // Writes [start, end) of the source reversed (whole frames) into the output at outputPosition.
  bool Reverse(CWaveBuffer& source, int64_t start, int64_t end, const std::string& output, int64_t outputPosition);
  // Writes the source without the segments (ascending, not overlapping); with a gap each removed
  // segment becomes that many seconds of silence. 1, or 0 with the output deleted.
  int RemoveSegments(CWaveBuffer& source, const std::string& output, std::vector<WaveSegment> segments,
                     double gapSeconds);

  // ---- gain curves
  // Action codes: 0 mute, 1 linear, 2 exponential rise, 3 exponential fall, 11 envelope (cubic in
  // dB through g0, g2, g3, g1); 4..10 are undo codes of other edits and mute the range. Any other
  // code is refused. An empty output path works in place. 1 when the whole range was processed.
  // The envelope's inner control points stand at x2 and x3 (fractions of the range); at 1/3 and
  // 2/3 the level is a cubic in the position.
  int ApplyGainCurve(CWaveBuffer& buffer, int64_t start, int64_t end, const std::string& output, int action, double g0,
                     double g1, double g2, double g3, double x2 = 1.0 / 3, double x3 = 2.0 / 3);
  // The gain (a factor) such a curve applies at fraction t (0..1) of its range; 0 for an unknown
  // action.
  static double GainCurveAt(int action, double g0, double g1, double g2, double g3, double x2, double x3, double t);
  // The peaks of [start, end) read from its samples, each channel's largest magnitude at the
  // 24-bit scale the buffer reads in (a 16-bit sample times 256), the negative full-scale sample
  // counting as the positive one; a mono file's peak in `left` and 0 in `right`. False when the
  // range could not be read (a message was shown).
  bool ReadRangePeaks(CWaveBuffer& buffer, int64_t start, int64_t end, int32_t* left, int32_t* right);

  // ---- word length, sample rate and channel layout
  // `savedAs`: the user's file that `output`, a working copy, replaces once complete; a failure
  // names it.
  int ChangeWordLength(const std::string& source, const std::string& output, int bits, int dither, int formatCode,
                       const std::string& savedAs = {});
  bool ConvertWordLength(CWaveBuffer& source, const std::string& output, int bits, int dither, int formatCode,
                         const std::string& savedAs = {});
  // quality 0, 1, 2 (see WaveUtilsConvert.cpp for the converter settings); lengthLimit in seconds,
  // 0 = the whole file.
  int Resample(CWaveBuffer& source, const std::string& output, int newRate, int newBits, int quality, int dither,
               double lengthLimit);
  int ResampleFile(const std::string& source, const std::string& output, int newRate, int newBits, int quality,
                   int dither, double lengthLimit);
  // Codes: 1 mono to stereo, 2 and 8 stereo to (left + right) / 2, 4 left, 5 right. `target`
  // gets the output's channel count and sizes.
  int ConvertChannels(const std::string& source, const std::string& output, WAVEFORMATEX& target, int64_t start,
                      int64_t end, int code, int progressStep);
  // 0 when written, 1 after a failure, -1 (file form) when the source cannot be opened. An empty
  // output path skips that channel. `leftSavedAs`, `rightSavedAs`: the user's files that `left` and
  // `right`, working copies, replace once complete; a failure names them (as for CopyRange).
  int SplitStereoFile(const std::string& source, const std::string& left, const std::string& right, int64_t start,
                      int64_t end, const std::string& leftSavedAs = {}, const std::string& rightSavedAs = {});
  int SplitStereo(CWaveBuffer& source, const std::string& left, const std::string& right, int64_t start, int64_t end,
                  const std::string& leftSavedAs = {}, const std::string& rightSavedAs = {});
  // 0 when written, nonzero otherwise. `savedAs` as for CopyRange.
  int CombineMonoFiles(const std::string& left, const std::string& right, const std::string& output,
                       const std::string& savedAs = {});

  // ---- side files, texts, messages, file helpers
  static std::string GetPeakFileName(const std::string& wavePath);
  static std::string GetSessionFileName(const std::string& wavePath);
  // 1 WAV (and WAV_SESTMP), 2 MP3, 3 WMA, 4 AIF/AIFF, 5 OGG, 6 FLAC, 0 anything else.
  static int GetFileType(const std::string& path);
  static std::string FormatPositionTime(int64_t position, const WAVEFORMATEX& format, bool noFraction);
  static std::string FormatSeconds(double seconds);
  // The free space of the file system holding `path` as "%7.2fGB" etc.; "---" when it cannot be read.
  static std::string GetDiskFreeText(const std::string& path, int64_t* totalBytes = nullptr,
                                     int64_t* freeBytes = nullptr);
  // Shows the message of a wave error code ("%1" = path); returns the code.
  static int ShowWaveError(const std::string& path, int code);
  // Copies `source` and its peak file to a name the user chose in a save dialog (which asked before
  // replacing a file of that name): 1 when copied.
  int CopyWaveAndPeakFile(const std::string& source, const std::string& destination);
  // True, after a message under `caption` naming `name`, `working` and the reason, when `working`
  // holds no wave sound the program reads: nothing is then to be written under `name`.
  static bool RefuseNotWave(const std::string& working, const std::string& name, const char* caption);
  // `destination` is updated when the user picks another name.
  int MoveWaveFile(const std::string& source, std::string& destination, bool ask);
  int CopyWaveFile(const std::string& source, const std::string& destination);
  // 0 when the file has its new name, else an error number.
  int RenameFile(const std::string& oldPath, const std::string& newPath, bool showErrors);

  // ---- mixing, crossfade, interpolation, tones
  // `savedAs` as for CopyRange.
  int PasteOver(const std::string& source, const std::string& destination, int64_t srcStart, int64_t srcEnd,
                int64_t dstStart, int64_t dstEnd, int sourceLevel, int destinationLevel,
                const std::string& savedAs = {});
  // aStart/aEnd are updated to the range processed.
  int PasteMix(CWaveBuffer& a, int64_t& aStart, int64_t& aEnd, const std::string& b, int64_t bStart, int64_t bEnd,
               const std::string& output, int levelA, int levelB);
  bool Crossfade(const std::string& source, const std::string& destination, int64_t srcStart, int64_t srcEnd,
                 int64_t dstStart, int64_t dstEnd, int srcStartLevel, int srcEndLevel, int dstStartLevel,
                 int dstEndLevel, int slopeType, bool preview, bool startPlayback);
  // channels: 0 both, 1 left, 2 right. 1 when the range was repaired and written back; 0 when the
  // method could not repair it (nothing said); -1 after the message that said why the file could
  // not be read or written. `savedAs` as for CopyRange.
  int Interpolate(const std::string& path, int64_t start, int64_t end, int method, int channels, int strength,
                  int hopValue, double lowestFrequency, double highestFrequency, const std::string& savedAs = {});
  // type 0 sine, 1 square, 2 triangle, 3 white noise; level in dB of full scale.
  int GenerateTone(int type, const WAVEFORMATEX& format, const std::string& output, double frequency, double seconds,
                   double levelDb);
};

// Installs ShowWaveError and InsertFile as the services the wave buffer calls (start-up).
void InstallWaveUtilsServices();
