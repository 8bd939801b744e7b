// bench-libs: vx_effects vx_filters vx_wave vx_dsp vx_settings vx_platform vx_resources
// Speed of the effect filters over one minute of 44.1 kHz 24-bit stereo, read from a WAV file and
// written to another through the headless harness (RunFiltersOverWav), as multiples of real time
// ("x_realtime": seconds of sound per second). In the same run sox does the same work twice: thirty
// `equalizer` effects (the 30-band equaliser's bands) and a 4095-tap `fir` with the brick wall's own
// taps, giving the lines "ratio eq30_vs_sox <our time / sox's time>" and
// "ratio brickwall_vs_sox_fir <...>" (below 1: we are faster). The next effect families add their
// rows to the table below. The test-signal generator writes ten minutes of 48 kHz stereo white and
// pink noise to a file ("MakeWaves_White", "MakeWaves_Pink"), timed the same way. The dynamics,
// valve, bass, echo, reverb, speed and stretch filters are compared in the same run with sox's
// compand, tempo, pitch, reverb and echo and with SoundTouch driven directly on the same minute
// ("ratio compressor_vs_sox_compand", "stretch_vs_sox_tempo", "pitchshift_vs_sox_pitch",
// "stretch_vs_soundtouch", "reverb_vs_sox_reverb", "echo_vs_sox_echo").
#include <benchmark/benchmark.h>
#include <soundtouch/SoundTouch.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "filters/effects/AverageFilter.h"
#include "filters/effects/BandpassFilter.h"
#include "filters/effects/BlenderFilter.h"
#include "filters/effects/CompressorFilter.h"
#include "filters/effects/DCOffsetFilter.h"
#include "filters/effects/DoublerFilter.h"
#include "filters/effects/DownConverterFilter.h"
#include "filters/effects/EchoFilter.h"
#include "filters/effects/EnhancerFilter.h"
#include "filters/effects/Eq20Filter.h"
#include "filters/effects/Eq30Filter.h"
#include "filters/effects/EqFilter.h"
#include "filters/effects/EzEnhanceFilter.h"
#include "filters/effects/FileConversionFilter.h"
#include "filters/effects/HighPassFilter.h"
#include "filters/effects/LowPassFilter.h"
#include "filters/effects/MaxBassFilter.h"
#include "filters/effects/NotchFilter.h"
#include "filters/effects/ParametricFilter.h"
#include "filters/effects/PitchFilter.h"
#include "filters/effects/PolyFilter.h"
#include "filters/effects/RealFirFilter.h"
#include "filters/effects/RegisterEffectFilters.h"
#include "filters/effects/ReverbFilter.h"
#include "filters/effects/RiaaFilter.h"
#include "filters/effects/SilenceFilters.h"
#include "filters/effects/SpectralInverseFilter.h"
#include "filters/effects/StretchFilter.h"
#include "filters/effects/SubharmonicFilter.h"
#include "filters/effects/SweeperFilter.h"
#include "filters/effects/TubeFilter.h"
#include "filters/effects/WaveGenerator.h"
#include "filters/framework/HeadlessRun.h"
#include "platform/Process.h"
#include "settings/VxGlobals.h"

#include "BenchSupport.h"

namespace {

using vxbench::FilterMaker;
using vxbench::Seconds;
using vxbench::With;

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kSeconds = 60;
constexpr int kRatioRounds = 3;

const double kEq30Centres[30] = {25,   31.5, 40,   50,   62,   80,   100,   125,   160,   200,
                                 250,  320,  400,  500,  640,  800,  1000,  1300,  1600,  2000,
                                 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
// Tenths of a dB per band of the 30-band run (and the same gains for sox).
double Eq30Tenths(int band) { return band % 2 ? -30.0 : 30.0; }

std::filesystem::path Folder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("vx_bench_effects_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// One minute of stereo noise at a fifth of full scale.
const std::filesystem::path& Input() {
  static const std::filesystem::path path = [] {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> noise(-1600000, 1600000);
    std::vector<int32_t> x(static_cast<size_t>(kSeconds) * kRate * kChannels);
    for (int32_t& s : x) s = noise(rng);
    const auto p = Folder() / "in.wav";
    vxbench::WriteWav24(p, x, kRate, kChannels);
    return p;
  }();
  return path;
}

FilterMaker Eq30() {
  return [] {
    auto f = std::make_unique<CEq30Filter>();
    std::vector<double> tenths(31, 0.0);
    for (int i = 0; i < 30; ++i) tenths[i] = Eq30Tenths(i);
    f->SetCurve(tenths.data(), nullptr, nullptr, nullptr, 31);
    return std::unique_ptr<CVxFilter>(std::move(f));
  };
}

FilterMaker Eq20() {
  return [] {
    auto f = std::make_unique<CEq20Filter>();
    std::vector<double> tenths(21, 0.0);
    for (int i = 0; i < 20; ++i) tenths[i] = i % 2 ? -30.0 : 30.0;
    f->SetCurve(tenths.data(), nullptr, nullptr, nullptr, 21);
    return std::unique_ptr<CVxFilter>(std::move(f));
  };
}

FilterMaker Parametric() {
  return [] {
    auto f = std::make_unique<CParametricFilter>();
    double widths[11], gains[11], freqs[11];
    for (int i = 0; i < 11; ++i) widths[i] = 1, gains[i] = i % 2 ? 1.4 : 0.7, freqs[i] = 40.0 * (1 << i);
    gains[10] = 1;
    f->SetCurve(widths, gains, freqs, nullptr, 10);
    return std::unique_ptr<CVxFilter>(std::move(f));
  };
}

FilterMaker Poly() {
  return [] {
    auto f = std::make_unique<CPolyFilter>();
    f->SetParams(0, 1000, 70, 0, 1000, 0, 0, 0, 0, 0, 0);
    double a[7] = {0, 1, 0.2, -0.3, 0.1, 0.05, 0}, curve[6] = {};
    f->SetCurve(a, curve, nullptr, nullptr, 6);
    return std::unique_ptr<CVxFilter>(std::move(f));
  };
}

// The settings that the sox comparisons mirror.
FilterMaker Compressor() { return With<CCompressorFilter>({-300, 20, 10, 1000, 0, 0, 0, -900, 10, 0, 4000}); }
FilterMaker Echo() { return With<CEchoFilter>({600, 40, 600, 0, 100, 0, 0}); }
FilterMaker Reverb() { return With<CReverbFilter>({40, 50, 1, 1, 100, 0}); }
FilterMaker StretchTempo() { return With<CStretchFilter>({800, 0, 500, 0}); }
FilterMaker PitchShift() { return With<CStretchFilter>({1000, 300, 500, 0}); }

struct Row {
  const char* name;
  FilterMaker make;
};

// Every filter of the family, set to do real work.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"Averaging_N20", With<CAverageFilter>({0, 20})},
      {"BandPass_24dB", With<CBandpassFilter>({3, 300, 3000})},
      {"HiPass_24dB", With<CHighPassFilter>({3, 200})},
      {"Notch", With<CNotchFilter>({0, 60, 20})},
      {"LowPass_24dB", With<CLowPassFilter>({3, 5000})},
      {"GraphicEq10", With<CEqFilter>({0, 100, 0, 100, 0, 100, 0, 100, 0, 100, 50})},
      {"Parametric10", Parametric()},
      {"Blender_ToMono", With<CBlenderFilter>({50, 50, 1, 150})},
      {"BrickWall_4095", With<CRealFirFilter>({3000, 6000, 4095, 0})},
      {"BrickWall_511", With<CRealFirFilter>({3000, 6000, 511, 0})},
      {"Polynomial", Poly()},
      {"Sweeper_Notch", With<CSweeperFilter>({200, 8000, 2, 1})},
      {"GraphicEq20", Eq20()},
      {"GraphicEq30", Eq30()},
      {"Phono_Riaa", With<CRiaaFilter>({1, 0, 0, 0, 20, -20, 30, 1, 0, 1})},
      {"SpectralDecode", With<CSpectralInverseFilter>({1, 200, 3000})},
      {"ChannelConversion_Sum", With<CFileConversionFilter>({0, 0, 0, 2})},
      {"DCOffset_Analysis", With<CDCOffsetFilter>({5, 0, 1, 0, 20, -1, -40})},
      {"RemoveSilence_Find", With<CRemoveSilenceFilter>({-600, 1, 0})},
      {"Dynamics_Compressor", Compressor()},
      {"Echo", Echo()},
      {"Reverb", Reverb()},
      {"PunchAndCrunch", With<CEnhancerFilter>({-200, -150, -250, -300, 40, 50, 30, 20, 0, 1, 0})},
      {"EzEnhance", With<CEzEnhanceFilter>({40, 30, 150, -100, 250})},
      {"VirtualValve", With<CTubeFilter>({80, 50, 30, 60, 2, 0})},
      {"DynaBass", With<CMaxBassFilter>({-330, 20, 200, 200, 0, 0, 0, 0, 100, 1, 120})},
      {"Subharmonic", With<CSubharmonicFilter>({0, 1500, 0, 0})},
      {"Overtones", With<CDoublerFilter>({0, 3000, -20, 0})},
      {"VoiceGarbler", With<CDownConverterFilter>({-30, 300, 0})},
      {"ChangeSpeed_125", With<CPitchFilter>({2500, 2500})},
      {"Stretch_Tempo125", StretchTempo()},
      {"Stretch_Pitch300", PitchShift()},
      {"Stretch_Legacy", With<CStretchFilter>({800, 400, 500, 1})},
  };
  return rows;
}

// Seconds of one run of a filter over the file, or a negative value when the run failed.
double RunOnce(const FilterMaker& make) {
  auto filter = make();
  std::vector<CVxFilter*> filters{filter.get()};
  int result = kRunDone;
  const double s = Seconds([&] { result = RunFiltersOverWav(filters, Input(), Folder() / "out.wav"); });
  return result == kRunDone ? s : -1;
}

void RunFilter(benchmark::State& state, const FilterMaker& make) {
  Input();  // made once, outside the timing
  double seconds = 0;
  for (auto _ : state) {
    const double s = RunOnce(make);
    if (s < 0) {
      state.SkipWithError("the run failed");
      return;
    }
    seconds += s;
  }
  state.counters["x_realtime"] = seconds > 0 ? kSeconds * static_cast<double>(state.iterations()) / seconds : 0;
}

platform::RunOptions Quiet() {
  platform::RunOptions quiet;
  quiet.hideOutput = true;
  return quiet;
}

std::vector<std::string> SoxEq30() {
  std::vector<std::string> argv = {"sox", "-D", Input().string(), "-b", "24", (Folder() / "sox.wav").string()};
  for (int i = 0; i < 30; ++i) {
    char gain[32];
    std::snprintf(gain, sizeof gain, "%g", Eq30Tenths(i) / 10);
    argv.insert(argv.end(), {"equalizer", std::to_string(kEq30Centres[i]), "0.3333o", gain});
  }
  return argv;
}

std::vector<std::string> SoxFir() {
  CRealFirFilter f;
  f.SetParams(3000, 6000, 4095, 0, 0, 0, 0, 0, 0, 0, 0);
  f.Design(kRate);
  const auto taps = Folder() / "taps.txt";
  std::ofstream out(taps);
  out.precision(17);
  for (int i = 0; i < f.TapCount(); ++i) out << f.Taps()[i] << "\n";
  return {"sox", "-D", Input().string(), "-b", "24", (Folder() / "sox.wav").string(), "fir", taps.string()};
}

// sox doing the same work; after its timed runs, the ratio from turns of both sides (each side's
// fastest run counts, so that a busy machine slows both alike).
void Sox(benchmark::State& state, const std::vector<std::string>& argv, const FilterMaker& ours, const char* ratio) {
  Input();
  if (platform::RunProcess({"sox", "--version"}, Quiet()).exitCode != 0) {
    state.SkipWithError("sox is not available");
    return;
  }
  double seconds = 0;
  for (auto _ : state) seconds += Seconds([&] { platform::RunProcess(argv, Quiet()); });
  state.counters["x_realtime"] = seconds > 0 ? kSeconds * static_cast<double>(state.iterations()) / seconds : 0;
  double best = 1e9, soxBest = 1e9;
  for (int round = 0; round < kRatioRounds; ++round) {
    const double s = RunOnce(ours);
    if (s > 0) best = std::min(best, s);
    soxBest = std::min(soxBest, Seconds([&] { platform::RunProcess(argv, Quiet()); }));
  }
  if (best < 1e9) std::printf("ratio %s %.3f\n", ratio, best / soxBest);
}

std::vector<std::string> SoxOn(std::initializer_list<std::string> effect) {
  std::vector<std::string> argv = {"sox", "-D", Input().string(), "-b", "24", (Folder() / "sox.wav").string()};
  argv.insert(argv.end(), effect);
  return argv;
}

// SoundTouch itself on the same minute (float frames already in memory), the same tempo as
// Stretch_Tempo125; then the ratio of our whole run (file in and out included) to it.
void SoundTouchDirect(benchmark::State& state) {
  std::vector<float> x(static_cast<size_t>(kSeconds) * kRate * kChannels);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> noise(-0.19f, 0.19f);
  for (float& v : x) v = noise(rng);
  auto once = [&] {
    soundtouch::SoundTouch st;
    st.setChannels(kChannels);
    st.setSampleRate(kRate);
    st.setTempo(1.25);
    std::vector<float> out(8192);
    const size_t piece = 4096;
    size_t received = 0;
    for (size_t at = 0; at < x.size(); at += piece * kChannels) {
      const size_t frames = std::min(piece, (x.size() - at) / kChannels);
      st.putSamples(x.data() + at, static_cast<unsigned>(frames));
      while (unsigned n = st.receiveSamples(out.data(), 4096)) received += n;
    }
    st.flush();
    while (unsigned n = st.receiveSamples(out.data(), 4096)) received += n;
    benchmark::DoNotOptimize(received);
  };
  double seconds = 0;
  for (auto _ : state) seconds += Seconds(once);
  state.counters["x_realtime"] = seconds > 0 ? kSeconds * static_cast<double>(state.iterations()) / seconds : 0;
  double best = 1e9, theirs = 1e9;
  for (int round = 0; round < kRatioRounds; ++round) {
    const double s = RunOnce(StretchTempo());
    if (s > 0) best = std::min(best, s);
    theirs = std::min(theirs, Seconds(once));
  }
  if (best < 1e9) std::printf("ratio stretch_vs_soundtouch %.3f\n", best / theirs);
}

// Ten minutes of 48 kHz stereo 16-bit noise of one colour written to a file by the generator, with
// the chain presets the program ships.
constexpr double kNoiseSeconds = 600;
void MakeNoise(benchmark::State& state, int colour) {
  CVxGlobals& g = GetGlobals();
  const auto presets = Folder() / "Presets";
  std::error_code ec;
  std::filesystem::create_directories(presets, ec);
  std::filesystem::copy(std::filesystem::path(VX_SOURCE_DIR) / "src/resources/presets/Multifilter",
                        presets / "Multifilter",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing, ec);
  g.PresetPath = presets.string();
  g.WaveFilesFolder = Folder().string();
  RegisterEffectFilters();
  double seconds = 0;
  for (auto _ : state) {
    CWaveGenerator generator;
    generator.m_settings.shape = kShapeNoise;
    generator.m_settings.colour = colour;
    generator.m_settings.length = kNoiseSeconds;
    generator.m_settings.rateIndex = 4;
    generator.m_settings.stereo = true;
    CWaveGenerator::RunResult result = CWaveGenerator::kFailed;
    seconds += Seconds([&] { result = generator.Run(false); });
    std::filesystem::remove(generator.OutputPath(), ec);
    if (result != CWaveGenerator::kFileWritten) {
      state.SkipWithError("the generator failed");
      return;
    }
  }
  state.counters["x_realtime"] =
      seconds > 0 ? kNoiseSeconds * static_cast<double>(state.iterations()) / seconds : 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int colour : {0, 5})
    benchmark::RegisterBenchmark(colour ? "MakeWaves_Pink" : "MakeWaves_White",
                                 [colour](benchmark::State& s) { MakeNoise(s, colour); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  for (const Row& row : Rows())
    benchmark::RegisterBenchmark(row.name, [&row](benchmark::State& s) { RunFilter(s, row.make); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::RegisterBenchmark("SoxEqualizer30", [](benchmark::State& s) { Sox(s, SoxEq30(), Eq30(), "eq30_vs_sox"); })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("SoxFir4095",
                               [](benchmark::State& s) {
                                 Sox(s, SoxFir(), With<CRealFirFilter>({3000, 6000, 4095, 0}), "brickwall_vs_sox_fir");
                               })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  struct SoxRow {
    const char* name;
    std::vector<std::string> argv;
    vxbench::FilterMaker ours;
    const char* ratio;
  };
  static const std::vector<SoxRow> soxRows = {
      {"SoxCompand", SoxOn({"compand", "0.001,0.1", "-90,-90,-30,-30,0,-15", "0", "-90", "0"}), Compressor(),
       "compressor_vs_sox_compand"},
      {"SoxTempo", SoxOn({"tempo", "1.25"}), StretchTempo(), "stretch_vs_sox_tempo"},
      {"SoxPitch", SoxOn({"pitch", "300"}), PitchShift(), "pitchshift_vs_sox_pitch"},
      {"SoxReverb", SoxOn({"reverb", "50"}), Reverb(), "reverb_vs_sox_reverb"},
      {"SoxEcho", SoxOn({"echo", "0.5", "0.5", "60", "0.4"}), Echo(), "echo_vs_sox_echo"},
  };
  for (const SoxRow& row : soxRows)
    benchmark::RegisterBenchmark(row.name, [&row](benchmark::State& s) { Sox(s, row.argv, row.ours, row.ratio); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::RegisterBenchmark("SoundTouchTempo", SoundTouchDirect)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
  return 0;
}
