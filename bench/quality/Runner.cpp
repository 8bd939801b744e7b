// Our filters through the headless runner, the open tools through their command lines, and WAV
// files in and out.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "../BenchSupport.h"
#include "Quality.h"
#include "filters/framework/FilterDialogLink.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/HeadlessRun.h"
#include "filters/framework/ProcessingDriver.h"
#include "filters/framework/VxFilter.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "filters/restoration/HissFilterCurves.h"
#include "filters/restoration/NoisePrint.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "wave/WaveBuffer.h"

namespace vxq {
namespace {

// Moves audio between disk, the filters and outside programs, and turns filter specs to and from
// text. RunOurChain builds the filters a spec list names, primes a continuous noise filter with a
// noise print taken from the input itself, then sends a single filter through the processing
// driver and a longer chain through the headless runner. Both routes work file to file, so ReadWav
// is needed only to probe the input and, for callers, to load results. Failures come back as a
// false or negative result, in most cases with text in an error string.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A noise print of the lead-in, and the curve points the dialog's "Sample Noise" makes of it.
bool SampleNoise(const std::filesystem::path& in, int bins, HissCurveState& state, std::string& error) {
  Audio probe;
  if (!ReadWav(in, probe)) {
    error = "cannot read " + in.string();
    return false;
  }
  CAverageFFT print;
  print.SetParams(bins, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  HeadlessRunOptions range;
  // The seconds are cut to whole frames before the frame size is applied, so the range ends on a
  // frame boundary: one second at 44100 Hz, mono, 24-bit is 44100 * 1 * 3 = 132300 bytes.
  range.endByte = static_cast<int64_t>(kLeadInSeconds * probe.rate) * probe.channels * (probe.bits / 8);
  const auto scratch = in.parent_path() / "noiseprint_scratch.wav";
  // The print runs as an ordinary filter over the lead-in. Only the spectrum it gathers is wanted,
  // so the audio it writes is a throwaway.
  if (RunFiltersOverWav({&print}, in, scratch, range) != kRunDone || !print.HasSpectrum()) {
    error = "noise print failed";
    return false;
  }
  std::filesystem::remove(scratch);
  // The spectra must be in `state` before the auto points are computed, because the input struct
  // below only points into these buffers.
  print.CopySpectrum(state.displayLeft, state.displayRight);
  HissAutoPointsInput auto_;
  auto_.count = kCurveDefaultPointCount;
  auto_.bins = bins;
  auto_.nyquist = probe.rate / 2;
  auto_.highestFrequency = probe.rate / 2.0;
  auto_.stereo = probe.channels == 2;
  auto_.noiseSampled = true;
  auto_.noiseLeft = state.displayLeft.data();
  auto_.noiseRight = state.displayRight.data();
  state.points = HissAutoSetCurvePoints(auto_);
  state.pointCount = kCurveDefaultPointCount;
  state.bins = bins;
  return true;
}

// What the processing driver asks of a filter's dialog: its filter, and for the continuous noise
// filter the thresholds its curve hands over at Start.
class BenchDialog : public CFilterDialogLink {
 public:
  BenchDialog(CVxFilter* filter, CFilterDialogLink* curve) : m_filter(filter), m_curve(curve) {}
  CVxFilter* GetFilter() const override { return m_filter; }
  void BuildThresholdCurves() override {
    // The curve link is null for a filter without dialog thresholds, and the driver's request then
    // does nothing.
    if (m_curve) m_curve->BuildThresholdCurves();
  }

 private:
  CVxFilter* m_filter;
  CFilterDialogLink* m_curve;
};

// The document's source buffer: history and block, in samples.
constexpr int32_t kDocumentBufferSamples = 4096;

// One filter run the way its dialog's OK runs it in the program: the whole file from the
// document's source buffer through the processing driver's block loop into a new file.
int RunThroughDriver(CVxFilter* filter, CFilterDialogLink* curve, const std::filesystem::path& in,
                     const std::filesystem::path& out) {
  CWaveBuffer source(kDocumentBufferSamples, kDocumentBufferSamples);
  if (source.Open(in.string(), true) != 0) return kDriverCannotOpenSource;
  BenchDialog dialog(filter, curve);
  // The dialog lives on this stack frame, so the pointer has to be cleared again before returning.
  // It replaces any curve link the caller had set, which is still reached through `curve`.
  filter->m_pDialog = &dialog;
  // The processing range and channel switches are globals that outlive a run, so each run sets
  // them afresh to cover the whole source.
  g_ProcessStart = g_ProcessPos = 0;
  g_ProcessEnd = source.GetDataSize();
  g_SelectiveFilter = 0;
  g_LeftOnly = g_RightOnly = 0;
  filter->SetBypass(0);
  CProcessingDriver driver;
  driver.m_nChannelMode = source.GetChannels() == 2 ? kModeStereoToStereo : kModeMonoToMono;
  const int result = driver.ProcessFile(&source, out.string(), 0, filter->m_nFilterType, &dialog);
  filter->m_pDialog = nullptr;
  return result;
}

}  // namespace

bool ReadWav(const std::filesystem::path& path, Audio& audio) {
  std::ifstream f(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Assembles `n` bytes, at most four, as a little-endian number. It does no bounds check of its
  // own.
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
    return v;
  };
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0) return false;
  int bits = 0, format = 1;
  for (size_t pos = 12; pos + 8 <= b.size();) {
    const std::string id = b.substr(pos, 4);
    size_t size = le(pos + 4, 4);
    if (id == "fmt ") {
      format = static_cast<int>(le(pos + 8, 2));
      audio.channels = static_cast<int>(le(pos + 10, 2));
      audio.rate = static_cast<int>(le(pos + 12, 4));
      bits = static_cast<int>(le(pos + 22, 2));
      audio.bits = bits;
      // An extensible header keeps the real format code in the first two bytes of its sub-format
      // GUID, 24 bytes into the chunk body, hence pos + 8 + 24.
      if (format == 0xFFFE) format = static_cast<int>(le(pos + 32, 2));
    } else if (id == "data") {
      // A size field larger than the file is cut to the bytes present.
      size = std::min(size, b.size() - pos - 8);
      const int bytes = bits / 8;
      // Also catches a data chunk that comes before any fmt chunk, since `bits` is then still 0.
      if (bytes < 2 || audio.channels < 1) return false;
      audio.x.clear();
      audio.x.reserve(size / bytes);
      for (size_t i = 0; i + bytes <= size; i += bytes) {
        const uint32_t v = le(pos + 8 + i, bytes);
        double s = 0;
        if (format == 3 && bytes == 4) {
          float fl;
          std::memcpy(&fl, &v, 4);
          s = fl * kFullScale;
        } else if (bytes == 2) {
          // Scales 16-bit samples to the 24-bit range: 32767 becomes 8388352.
          s = static_cast<int16_t>(v) * 256.0;
        } else if (bytes == 3) {
          // Shifting up and back down extends the sign: 0xFFFFFF becomes 0xFFFFFF00, then -1.
          s = static_cast<int32_t>(v << 8) >> 8;
        } else {
          s = (static_cast<int32_t>(v) >> 8);
        }
        audio.x.push_back(s);
      }
      return true;
    }
    // RIFF chunks are padded to an even length, and the pad byte is not counted in the size: a
    // 5-byte chunk advances by 14.
    pos += 8 + size + (size & 1);
  }
  return false;
}

// Rounds and clamps to -8388608..8388607 before the integer cast, so overshoot from processing
// saturates instead of wrapping.
void WriteWav(const std::filesystem::path& path, const Audio& audio) {
  std::vector<int32_t> v(audio.x.size());
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<int32_t>(std::clamp(std::round(audio.x[i]), -kFullScale - 1, kFullScale));
  vxbench::WriteWav24(path, v, audio.rate, audio.channels);
}

// Needs at least one argument, the program name. The time includes process start-up, and a nonzero
// exit code counts as failure.
double RunTool(const std::vector<std::string>& argv, std::string& error) {
  platform::RunOptions options;
  options.hideOutput = true;
  const double t0 = Now();
  const platform::RunResult r = platform::RunProcess(argv, options);
  const double seconds = Now() - t0;
  if (!r.started || r.exitCode != 0) {
    error = argv[0] + (r.started ? " exited with " + std::to_string(r.exitCode) : " did not start: " + r.error);
    return -1;
  }
  return seconds;
}

// "8d:20,200" gives type 8, dialogCurve set and params 20, 200 followed by zeros. A missing or
// non-numeric number makes std::stoi throw, which is reported as false with `spec` partly filled.
bool ParseFilterSpec(const std::string& text, FilterSpec& spec) {
  spec = {};
  std::istringstream in(text);
  std::string type;
  std::getline(in, type, ':');
  if (!type.empty() && type.back() == 'd') {
    spec.dialogCurve = true;
    type.pop_back();
  }
  try {
    spec.type = std::stoi(type);
    for (std::string p; std::getline(in, p, ',');) spec.params.push_back(std::stoi(p));
  } catch (...) {
    return false;
  }
  // Has to be decided before the resize, which makes the list non-empty even when no parameters
  // were given.
  spec.startValues = spec.params.empty();
  spec.params.resize(kPresetParamCount, 0);
  return true;
}

// Trailing zeros are dropped because parsing pads them back, so 20,0,0 prints as ":20". One value
// is kept even if it is zero, since a bare type would read as start values.
std::string DescribeSpec(const FilterSpec& spec) {
  std::string s = std::to_string(spec.type);
  if (spec.dialogCurve) s += "d";
  if (spec.startValues) return s;
  size_t used = spec.params.size();
  while (used > 1 && spec.params[used - 1] == 0) --used;
  for (size_t i = 0; i < used; ++i) s += (i ? "," : ":") + std::to_string(spec.params[i]);
  return s;
}

double RunOurChain(const std::vector<FilterSpec>& chain, const std::filesystem::path& in,
                   const std::filesystem::path& out, std::string& error) {
  std::vector<std::unique_ptr<CVxFilter>> filters;
  std::vector<std::unique_ptr<CFilterDialogLink>> dialogs;
  for (const FilterSpec& spec : chain) {
    CVxFilter* made = nullptr;
    if (!CreateFilterObject(spec.type, &made, false) || !made) {
      error = "filter type " + std::to_string(spec.type) + " cannot be made";
      return -1;
    }
    // Ownership passes to the list at once, so the early returns below still free the filter.
    filters.emplace_back(made);
    const auto& p = spec.params;
    if (!spec.startValues) made->SetParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
    if (auto* cnf = dynamic_cast<CContNoiseFilter*>(made)) {
      // Reads the filter's own parameters, so start values and values from the spec take the same
      // path from here.
      const int* q = made->m_nParam;
      HissCurveState state;
      if (!SampleNoise(in, q[3] > 0 ? q[3] : 2048, state, error)) return -1;
      state.mode = q[6];
      state.artifactSuppression = q[7] != 0;
      if (spec.dialogCurve) {
        // The dialog hands its thresholds over at Start, then its controls (DialogToFilter).
        dialogs.push_back(std::make_unique<HissCurveLink>(state, cnf));
        made->m_pDialog = dialogs.back().get();
      } else {
        // A preset or a chain node: the curve points alone.
        cnf->SetCurvePoints(state.pointCount, state.points.data());
      }
      // Slots 3 and 5 take the bin and point counts really used, overriding what the spec gave
      // there, so they agree with the sampled curve.
      made->SetParams(q[0], q[1], q[2], state.bins, q[4], state.pointCount, q[6], q[7], q[8], q[9], q[10]);
    }
  }
  std::vector<CVxFilter*> raw;
  for (auto& f : filters) raw.push_back(f.get());
  // A filter that cannot treat a file says why in a message box before it refuses the run.
  std::string said;
  // The handler captures a local by reference and must be put back before this function returns.
  // If several messages appear, the last one is kept.
  auto previous = platform::SetMessageBoxHandler([&said](const std::string& text, const std::string&, unsigned flags) {
    said = text;
    return platform::DefaultAnswer(flags);
  });
  // The clock starts after the filters are made and the noise print is taken, so neither counts in
  // the reported time.
  const double t0 = Now();
  // One filter runs as its dialog's OK runs it; a chain as the Multi-Filter runs it.
  const int result = raw.size() == 1 ? RunThroughDriver(raw[0], dialogs.empty() ? nullptr : dialogs[0].get(), in, out)
                                     : RunFiltersOverWav(raw, in, out);
  const double seconds = Now() - t0;
  platform::SetMessageBoxHandler(previous);
  // `dialogs` is declared after `filters` and so destroyed first. Clearing the links keeps the
  // filters from holding dangling pointers while they are destroyed.
  for (auto& f : filters) f->m_pDialog = nullptr;
  if (result != kRunDone) {
    // The prefix lets the tables tell a refusal with a reason from a silent failure, which counts
    // against a filter at its start values.
    error = said.empty() ? "run failed with " + std::to_string(result) : kRefusedPrefix + said;
    return -1;
  }
  return seconds;
}

}  // namespace vxq
