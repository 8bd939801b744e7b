#pragma once
// The restoration quality bench: a corpus of speech and music with known damage, our filters run
// over it through the headless runner, the open tools a user would otherwise pick run over the same
// files, and the figures that say whether a filter made the recording better or worse.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vxq {

inline constexpr int kRate = 44100;
inline constexpr double kFullScale = 8388607.0;
// Every corpus file starts with this much signal-free lead-in (silence in the clean file, the
// damage alone in the damaged one), so noise prints and noise-only levels have a place to come from.
inline constexpr double kLeadInSeconds = 1.0;

// Interleaved samples in the internal 24-bit scale.
struct Audio {
  int rate = kRate;
  int channels = 1;
  int bits = 24;  // of the file it was read from
  std::vector<double> x;
  size_t Frames() const { return channels > 0 ? x.size() / static_cast<size_t>(channels) : 0; }
  double Seconds() const { return static_cast<double>(Frames()) / rate; }
};

// A damaged corpus file and what is known of its damage.
struct CorpusItem {
  std::string source;  // "speech" or "music"
  // "clean", "white", "pink", "hum50", "hum60", "wind", "clicks", "crackle", "clip", "cellphone"
  std::string damage;
  std::filesystem::path cleanPath, damagedPath;
  double humHz = 0;                             // hum fundamental
  std::vector<std::pair<int64_t, int>> clicks;  // frame and width of each click
  double clipLevel = 0;                         // fraction of full scale where the file was clipped
};

// WAV files (16/24/32-bit PCM or 32-bit float in; 24-bit PCM out).
bool ReadWav(const std::filesystem::path& path, Audio& audio);
void WriteWav(const std::filesystem::path& path, const Audio& audio);

// Corpus (Corpus.cpp). Makes every file under `dir` (speech needs espeak-ng and sox); the list
// comes back whether the files were made now or earlier.
std::vector<CorpusItem> MakeCorpus(const std::filesystem::path& dir, std::string& error);

// Metrics (Metrics.cpp).
struct Figures {
  int lag = 0;                // output frames behind the clean file
  double snr = 0;             // dB, restored against clean, after alignment
  double segSnr = 0;          // dB, mean of 20 ms frames where the clean signal is present
  double leadInDb = 0;        // level of the noise-only lead-in relative to the damaged file's
  double levelDb = 0;         // least-squares gain of the output on the clean signal
  std::vector<double> humDb;  // per harmonic, level change at k x f0 in the lead-in
  int clicksFixed = 0;        // error down by 10 dB or more at the recorded positions
};
Figures Measure(const Audio& clean, const Audio& damaged, const Audio& out, const CorpusItem& item);

// Running our filters and the anchors (Runner.cpp).
struct FilterSpec {
  int type = 0;
  bool startValues = true;   // made by type and left at its start values
  std::vector<int> params;   // p0..p10 otherwise
  bool dialogCurve = false;  // continuous noise: the thresholds come through a dialog stand-in
};
// Parses "TYPE" or "TYPE:p0,p1,..." (a trailing "d" on the type: through the dialog stand-in).
bool ParseFilterSpec(const std::string& text, FilterSpec& spec);
std::string DescribeSpec(const FilterSpec& spec);
// The start of `error` when a filter refused the run with a message to the user (its text follows).
inline constexpr const char* kRefusedPrefix = "refused: ";
// Runs the chain over `in` into `out`; the continuous noise filter gets a noise print of the
// lead-in. Returns the seconds the run took, or a negative value after writing `error`.
double RunOurChain(const std::vector<FilterSpec>& chain, const std::filesystem::path& in,
                   const std::filesystem::path& out, std::string& error);
// Runs a program (argument vector, no shell); the seconds it took, negative when it failed.
double RunTool(const std::vector<std::string>& argv, std::string& error);

}  // namespace vxq
