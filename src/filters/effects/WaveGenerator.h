#pragma once
// The test-signal and noise generator behind the "Make Waves" dialog (CMkWaves forwards here).
//
// A worker thread computes the raw signal (a sine, square or triangle wave, optionally a linear
// sweep, or white noise) and hands it over block by block to the intermediate wave buffer; the
// thread that started the run pulls those blocks through a headless chain (CMultiFilterCore)
// loaded from a stored chain preset that colours the noise (an empty chain for the tones), and
// writes the chain's output to a new wave file or streams it to the transport as a preview.
//
// The two threads meet only through the run context of the intermediate buffer: its hand-over
// (the generator leaves a block only after the reader took the previous one), its end-of-stream
// mark (set after the last hand-over, so the last partial block and the chain's drain are
// written) and its abort flag (the user's Cancel, Stop or Close). The generator never touches a
// window: progress is an atomic count the caller's progress display reads on its timer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "filters/framework/SaveParms.h"
#include "platform/Window.h"
#include "wave/LiveHandOver.h"
#include "wave/RunContext.h"
#include "wave/WaveFormat.h"

class CMultiFilterCore;
class CWaveBuffer;

inline constexpr const char* kMakeWavesSection = "MakeWaves";
inline constexpr const char* kMakeWavesFileName = "VXMkWave.wav";
inline constexpr int kMakeWavesPresetValues = 11;

struct NoiseColour {
  const char* name;         // shown in the colour list
  const char* chainPreset;  // the Multi-Filter chain preset that makes it from white noise
};
// Index 0 ("White") is the pass-through chain every tone uses too.
std::span<const NoiseColour> NoiseColourTable();
// The texts of the sample-rate and resolution lists, in list order.
std::span<const char* const> MakeWavesRateTexts();
std::span<const char* const> MakeWavesResolutionTexts();
// The process-wide generator-running flag: raised when a run starts, cleared when the generator
// that raised it is destroyed.
std::atomic<int32_t>& GeneratorRunningFlag();

enum WaveShape : int { kShapeSine = 0, kShapeSquare = 1, kShapeTriangle = 2, kShapeNoise = 3 };

struct MakeWavesSettings {
  double frequency = 1000;  // Hz
  double length = 5;        // seconds
  double amplitude = -10;   // dB peak
  int shape = kShapeSine;
  bool sweep = false;
  double stopFrequency = 22000;  // Hz
  bool stereo = true;
  int rateIndex = 2;        // "22050Hz"
  int resolutionIndex = 1;  // "16 Bits"
  int colour = 0;

  int SampleRate() const;  // the number at the start of the rate text
  int Bits() const;        // 0 -> 8, 2 -> 20, 3 -> 24, 4 -> 32 (float), otherwise 16
  int Channels() const { return stereo ? 2 : 1; }
  // The output file's format (tag 3 for 32 bits, else PCM).
  WAVEFORMATEX OutputFormat() const;
  // The preset layout: frequency x 100, amplitude x 100, length x 10, sweep, stereo, rate index,
  // resolution index, shape, stop frequency x 100, colour, 0.
  void ToPresetValues(int* values) const;
  // False (nothing changed) for a list of fewer than six values; values the list does not hold
  // stay as they are. A frequency below 1 Hz reads as 1000, a stop frequency below 1 as 20000.
  bool FromPresetValues(const int* values, int count);
};

// The noise's random numbers: 0..32767 like the run-time library's rand(), but a generator of the
// generator's own, so that no other code's draws and no other thread share its sequence.
class CNoiseRandom {
 public:
  explicit CNoiseRandom(uint64_t seed = 1) { Seed(seed); }
  void Seed(uint64_t seed) { m_state = seed ? seed : 0x9E3779B97F4A7C15ull; }
  int Next();

 private:
  uint64_t m_state;
};

// The generator thread's arithmetic, apart from the thread: one pass of frames, value by value.
struct GeneratorParams {
  int shape = kShapeSine;
  double seconds = 5;  // per pass (3600 for a preview)
  double amplitude = 0;  // A on the 24-bit scale
  double frequency = 1000;  // F
  double sweepRate = 0;     // k: Hz added per frame to the phase formula's frequency
  int sampleRate = 44100;
  int channels = 2;
  bool preview = false;
};

class CSignalSource {
 public:
  explicit CSignalSource(const GeneratorParams& params) : m_params(params) {}
  // A pass starts from phase 0 with the noise seeded by `seed`.
  void BeginPass(uint64_t seed);
  // Writes `frames` interleaved frames, continuing the pass.
  void Generate(int32_t* out, int64_t frames);
  int64_t FramesPerPass() const;

 private:
  int32_t Tone(double n) const;

  GeneratorParams m_params;
  int64_t m_frame = 0;  // n, within the pass
  double m_squarePhase = 0;
  double m_squareSign = 1;
  CNoiseRandom m_random;
};

class CWaveGenerator {
 public:
  enum RunResult {
    kFileWritten,     // the file is complete: the dialog ends with OK and the frame opens it
    kPreviewEnded,    // a preview was stopped; the dialog stays open
    kActedAsStop,     // the transport was playing: the button stopped it
    kRefused,         // a check failed (its message was shown); the controls come back
    kFailed,          // the run failed or was cancelled (message 261 unless cancelled)
  };

  CWaveGenerator();
  ~CWaveGenerator();
  CWaveGenerator(const CWaveGenerator&) = delete;
  CWaveGenerator& operator=(const CWaveGenerator&) = delete;

  // ---- presets ("MakeWaves")
  // The opening preset: "LastPreset" of the section when "RecallLastPreset" is on, else
  // "Default". When it cannot be read the rate and resolution become "22050Hz" and "16 Bits".
  // The name chosen.
  std::string LoadOpeningPreset();
  // 0 = loaded, 1 = missing or damaged (the settings stay as they were).
  int LoadPreset(std::string_view name);
  // 1 when written.
  int SavePreset(std::string_view name);
  CSaveParms m_store;
  MakeWavesSettings m_settings;

  // ---- runs (OK and Preview)
  RunResult Run(bool preview, platform::HWND owner = {});
  // Stop, Close and the Stop behaviour of OK/Preview: ends a running preview or file run (abort
  // flag, stream playback stopped). Safe to call from inside the run (a pumped button).
  void Stop();
  // The file of the last file run (WaveFilesFolder + "VXMkWave.wav" made unique).
  const std::string& OutputPath() const { return m_outputPath; }
  // Progress of the running pass: samples produced (frames x channels) and the run's total (0 for
  // a preview).
  int64_t ProducedSamples() const { return m_produced.load(); }
  int64_t TotalSamples() const { return m_total; }
  bool GeneratorActive() const { return m_generator.joinable() && !m_generatorDone.load(); }

  // ---- for tests
  // Every pass seeds the noise with this instead of the time (0: the time).
  void SetNoiseSeed(uint64_t seed) { m_fixedSeed = seed; }
  // Called on the generator thread before each hand-over.
  std::function<void()> m_beforeHandOver;

 private:
  bool CheckSettings(int rate) const;
  bool Generate(CWaveBuffer& output, bool preview, platform::HWND owner);
  void StartGenerator(const GeneratorParams& params, CWaveBuffer& intermediate);
  void GeneratorMain(GeneratorParams params);
  void JoinGenerator();
  bool StopRequested() const;

  std::unique_ptr<CMultiFilterCore> m_core;
  std::string m_outputPath;
  std::thread m_generator;
  std::atomic<bool> m_generatorDone{true};
  std::atomic<bool> m_stopEvent{false};
  std::atomic<bool> m_running{false};
  CRunContext m_context;
  CLiveHandOver m_handOver;
  std::atomic<int64_t> m_produced{0};
  int64_t m_total = 0;
  uint64_t m_fixedSeed = 0;
  bool m_raisedRunningFlag = false;
  bool m_quietFailure = false;  // the failure showed its own message (no 261 after it)
};
