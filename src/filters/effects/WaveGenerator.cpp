#include "filters/effects/WaveGenerator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <numbers>
#include <vector>

#include "filters/framework/MultiFilterCore.h"
#include "platform/FileModes.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

namespace fs = std::filesystem;

namespace {

constexpr NoiseColour kColours[] = {
    {"White", "_MakeWaves Do Not Edit"},
    {"Blue", "White to Blue Noise Converter"},
    {"Brown", "White to Brown Noise Converter"},
    {"Green", "White to Green Noise Converter"},
    {"Grey", "White to Grey Noise Converter 0dB ref"},
    {"Pink", "White to Pink Noise Converter, 20 KHz"},
    {"Seismic", "White to Seismic Noise Converter 100 Hz"},
    {"Violet", "White to Violet Noise Converter"},
};
constexpr const char* kRateTexts[] = {"8000Hz",  "11025Hz", "22050Hz",  "44100Hz", "48000Hz",
                                      "88200Hz", "96000Hz", "176400Hz", "192000Hz"};
constexpr const char* kResolutionTexts[] = {"8 Bits", "16 Bits", "20 Bits", "24 Bits", "32 Bit FP"};

constexpr int32_t kBufferHistory = 4096;  // samples, output and intermediate buffers
constexpr int32_t kBufferBlock = 4096;
// The generator hands over when its staging area holds more than this many samples.
constexpr size_t kHandOverAbove = 4095;
constexpr size_t kStagingSamples = 8192;
constexpr double kPreviewSeconds = 3600;
constexpr int kLowestRate = 100;
constexpr int kHighestRate = 210000;
constexpr int kLowestColouredRate = 48000;
constexpr double kToneLimit = 8388608;
constexpr double kNoiseLimit = 8388607;
constexpr uint32_t kOpenStreamEnd = 0xFFFFFFFCu;
constexpr int kCreateNew = 1;
constexpr const char* kLastPresetEntry = "LastPreset";
constexpr double kTwoPi = 2 * std::numbers::pi;

uint64_t TimeSeed() {
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
         static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

void ShowString(unsigned id, unsigned flags = platform::MB_OK) { platform::AfxMessageBox(id, flags); }

}  // namespace

std::span<const NoiseColour> NoiseColourTable() { return kColours; }
std::span<const char* const> MakeWavesRateTexts() { return kRateTexts; }
std::span<const char* const> MakeWavesResolutionTexts() { return kResolutionTexts; }

std::atomic<int32_t>& GeneratorRunningFlag() {
  static std::atomic<int32_t> running{0};
  return running;
}

// ---------------------------------------------------------------- settings

int MakeWavesSettings::SampleRate() const {
  const int index = std::clamp(rateIndex, 0, static_cast<int>(std::size(kRateTexts)) - 1);
  return std::atoi(kRateTexts[index]);
}

int MakeWavesSettings::Bits() const {
  switch (resolutionIndex) {
    case 0: return 8;
    case 2: return 20;
    case 3: return 24;
    case 4: return 32;
    default: return 16;
  }
}

WAVEFORMATEX MakeWavesSettings::OutputFormat() const {
  const int bits = Bits();
  const int channels = Channels();
  const int rate = SampleRate();
  WAVEFORMATEX f{};
  f.wFormatTag = bits == 32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = static_cast<uint32_t>(rate);
  f.nAvgBytesPerSec = static_cast<uint32_t>((bits + 7) / 8 * channels * rate);
  f.nBlockAlign = static_cast<uint16_t>(bits == 20 ? 3 * channels : bits * channels / 8);
  f.wBitsPerSample = static_cast<uint16_t>(bits);
  return f;
}

void MakeWavesSettings::ToPresetValues(int* v) const {
  v[0] = static_cast<int>(std::lround(frequency * 100));
  v[1] = static_cast<int>(std::lround(amplitude * 100));
  v[2] = static_cast<int>(std::lround(length * 10));
  v[3] = sweep ? 1 : 0;
  v[4] = stereo ? 1 : 0;
  v[5] = rateIndex;
  v[6] = resolutionIndex;
  v[7] = shape;
  v[8] = static_cast<int>(std::lround(stopFrequency * 100));
  v[9] = colour;
  v[10] = 0;
}

bool MakeWavesSettings::FromPresetValues(const int* v, int count) {
  if (count < 6) return false;
  auto has = [&](int i) { return i < count; };
  // Stored values are untrusted: each is kept inside the range the dialog accepts.
  frequency = v[0] / 100.0;
  if (frequency < 1) frequency = 1000;
  frequency = std::min(frequency, 105000.0);
  amplitude = std::clamp(v[1] / 100.0, -145.0, 0.0);
  length = std::clamp(v[2] / 10.0, 0.00001, 600.0);
  sweep = v[3] != 0;
  stereo = v[4] != 0;
  rateIndex = std::clamp(v[5], 0, static_cast<int>(std::size(kRateTexts)) - 1);
  if (has(6)) resolutionIndex = std::clamp(v[6], 0, static_cast<int>(std::size(kResolutionTexts)) - 1);
  if (has(7)) shape = std::clamp(v[7], 0, static_cast<int>(kShapeNoise));
  if (has(8)) stopFrequency = std::min(v[8] / 100.0, 105000.0);
  if (stopFrequency < 1) stopFrequency = 20000;
  if (has(9)) colour = v[9];
  return true;
}

// ---------------------------------------------------------------- signal

int CNoiseRandom::Next() {
  // xorshift64*, top bits folded to 15.
  m_state ^= m_state >> 12;
  m_state ^= m_state << 25;
  m_state ^= m_state >> 27;
  return static_cast<int>(((m_state * 0x2545F4914F6CDD1Dull) >> 33) & 0x7FFF);
}

int64_t CSignalSource::FramesPerPass() const {
  return static_cast<int64_t>(static_cast<double>(m_params.sampleRate) * m_params.seconds);
}

void CSignalSource::BeginPass(uint64_t seed) {
  m_frame = 0;
  m_squarePhase = 0;
  m_squareSign = 1;
  m_random.Seed(seed);
}

int32_t CSignalSource::Tone(double n) const {
  const double rate = m_params.sampleRate;
  const double A = m_params.amplitude;
  const double f = m_params.frequency + m_params.sweepRate * n;
  double value = 0;
  switch (m_params.shape) {
    case kShapeSine: value = A * std::sin(n * kTwoPi * f / rate); break;
    case kShapeTriangle: {
      // Starts at +A, reaches -A at half the period and returns to +A.
      const double m = n / rate * f;
      const double frac = m - std::trunc(m);
      value = frac <= 0.5 ? (0.5 - 2 * frac) * 2 * A : (-1.5 + 2 * frac) * 2 * A;
      break;
    }
    default: value = A * m_squareSign; break;
  }
  return static_cast<int32_t>(std::clamp(value, -kToneLimit, kToneLimit));
}

void CSignalSource::Generate(int32_t* out, int64_t frames) {
  const int channels = m_params.channels;
  const double rate = m_params.sampleRate;
  const double A = m_params.amplitude;
  for (int64_t i = 0; i < frames; ++i, ++m_frame) {
    const double n = static_cast<double>(m_frame);
    if (m_params.shape == kShapeNoise) {
      for (int c = 0; c < channels; ++c) {
        const double value = (m_random.Next() / 32767.0 - 0.5) * 2 * A;
        *out++ = static_cast<int32_t>(std::clamp(value, -kNoiseLimit, kNoiseLimit));
      }
      continue;
    }
    if (m_params.shape == kShapeSquare) {
      // Half periods of the sweep's frequency at this frame (the frequency the sine and the
      // triangle sound at), so that all three shapes end their sweep at the stop frequency.
      const double f = m_params.frequency + 2 * m_params.sweepRate * n;
      m_squarePhase += 1.0 / rate;
      const double half = 1.0 / (2 * f);
      if (m_squarePhase > half) {
        m_squareSign = -m_squareSign;
        m_squarePhase -= half;
      }
    }
    const int32_t value = Tone(n);
    for (int c = 0; c < channels; ++c) *out++ = value;
  }
}

// ---------------------------------------------------------------- generator

CWaveGenerator::CWaveGenerator() {
  m_store.SetName(kMakeWavesSection);
  m_context.liveInput = true;
  m_context.handOver = &m_handOver;
}

CWaveGenerator::~CWaveGenerator() {
  Stop();
  JoinGenerator();
  if (m_raisedRunningFlag) GeneratorRunningFlag() = 0;
}

int CWaveGenerator::LoadPreset(std::string_view name) {
  int values[kPresetArrayMaxCount] = {};
  int count = kPresetArrayMaxCount;
  if (m_store.ReadPresetValues(name, values, &count) != 0) return 1;
  return m_settings.FromPresetValues(values, count) ? 0 : 1;
}

int CWaveGenerator::SavePreset(std::string_view name) {
  int values[kMakeWavesPresetValues];
  m_settings.ToPresetValues(values);
  return m_store.WritePresetValues(name, values, kMakeWavesPresetValues);
}

std::string CWaveGenerator::LoadOpeningPreset() {
  std::string name = kDefaultPresetName;
  if (GetGlobals().RecallLastPreset) {
    std::string last = platform::GetProfileString(kMakeWavesSection, kLastPresetEntry);
    if (!last.empty()) name = last;
  }
  if (LoadPreset(name) != 0) {
    m_settings.rateIndex = 2;
    m_settings.resolutionIndex = 1;
  }
  return name;
}

bool CWaveGenerator::CheckSettings(int rate) const {
  if (rate < kLowestRate || rate > kHighestRate || rate / 2.0 <= m_settings.frequency) {
    platform::MessageBox(platform::LoadString(IDS_EDIT_FREQUENCY_RANGE), {}, platform::MB_OK);
    return false;
  }
  if (m_settings.sweep && rate / 2.0 <= m_settings.stopFrequency) {
    ShowString(IDS_SWEEP_STOP_TOO_HIGH);
    return false;
  }
  // Checked before the output file is made, so that a refused colour leaves no empty file behind.
  if (m_settings.shape == kShapeNoise && m_settings.colour != 0 && rate < kLowestColouredRate) {
    ShowString(IDS_MAKEWAVES_RATE_48K, platform::MB_ICONERROR);
    return false;
  }
  return true;
}

void CWaveGenerator::Stop() {
  if (!m_running.load()) return;
  g_Abort = 1;
  m_context.abort = 1;
  m_stopEvent = true;
  m_handOver.Wake();
  if (ITransport* transport = TransportInstance()) transport->StopPlayback();
}

CWaveGenerator::RunResult CWaveGenerator::Run(bool preview, platform::HWND owner) {
  ITransport* transport = TransportInstance();
  if (transport) {
    const int state = transport->GetState();
    if (state == kTransportPlaying || state == kTransportPaused || state == kTransportRecording) {
      g_Abort = 1;
      Stop();
      transport->StopPlayback();
      platform::PumpMessages();
      return kActedAsStop;
    }
  }
  g_Abort = 0;
  const int rate = m_settings.SampleRate();
  if (!CheckSettings(rate)) return kRefused;
  // A file run or a preview (which plays until stopped) is the program's running operation, as a
  // filter run is: whatever watches for a running operation sees this one too.
  struct BusyWhileRunning {
    int32_t before = g_Busy.exchange(1);
    ~BusyWhileRunning() { g_Busy = before; }
  } busy;

  const WAVEFORMATEX format = m_settings.OutputFormat();
  CWaveBuffer output(kBufferHistory, kBufferBlock);
  std::string folder = GetGlobals().WaveFilesFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // A first start has no WaveFiles folder yet.
  if (!preview && !folder.empty()) platform::CreateUserFolders(folder);
  m_outputPath = MakeUniqueFileName(folder + kMakeWavesFileName, 1);
  if (preview) {
    output.SetFormat(format);
    output.m_nOpenMode = WAVEBUF_PLAY;
  } else {
    if (m_outputPath.empty() || output.Create(format, m_outputPath, kCreateNew, false) != 0) {
      platform::AfxMessageBox(IDS_WAVE_ERR_WRITE);
      return kRefused;
    }
    output.m_nOpenMode = WAVEBUF_WRITE;
    if (output.BeginBufferedWrite() != 0) {
      ShowString(IDS_MAKEWAVES_BUFFERED_IO);
      output.Close();
      return kRefused;
    }
  }

  m_quietFailure = false;
  const bool generated = Generate(output, preview, owner);
  const bool aborted = m_context.abort.load() != 0 || g_Abort.load() != 0;
  if (!generated) {
    if (!aborted && !m_quietFailure) platform::AfxMessageBox(IDS_WAVE_ERR_WRITE);
    if (aborted && transport) transport->StopPlayback();
  }
  if (preview) return generated || aborted ? kPreviewEnded : kFailed;
  output.EndBufferedWrite(0);
  output.Close();
  // A cancelled file run keeps what was written (a shortened file); a failed one leaves nothing.
  if (!generated && !aborted) {
    std::error_code ignored;
    fs::remove(m_outputPath, ignored);
  }
  return generated ? kFileWritten : kFailed;
}

bool CWaveGenerator::Generate(CWaveBuffer& output, bool preview, platform::HWND owner) {
  if (!m_core) {
    m_core.reset(new (std::nothrow) CMultiFilterCore());
    if (!m_core) {
      ShowString(IDS_MAKEWAVES_NO_CORE);
      m_quietFailure = true;
      return false;
    }
  }
  const int colour = m_settings.shape == kShapeNoise ? m_settings.colour : 0;
  if (colour < 0 || colour >= static_cast<int>(std::size(kColours))) {
    ShowString(IDS_MAKEWAVES_BAD_COLOR);
    m_quietFailure = true;
    return false;
  }
  const char* presetName = kColours[colour].chainPreset;
  if (!m_core->LoadMultiFilterPreset(presetName)) {
    platform::AfxMessageBox(platform::LoadString(IDS_MAKEWAVES_MISSING_PRESET) + presetName);
    m_quietFailure = true;
    return false;
  }

  GeneratorRunningFlag() = 1;
  m_raisedRunningFlag = true;
  WAVEFORMATEX format;
  output.GetFormat(&format);
  CWaveBuffer intermediate(kBufferHistory, kBufferBlock);
  intermediate.SetFormat(format);
  ITransport* transport = TransportInstance();
  if (transport && transport->GetPlayBuffer()) transport->ReleasePlayBuffer();

  // A new run: the previous generator is stopped and joined, never left running.
  JoinGenerator();
  const int channels = format.nChannels;
  const int bytesPerSample = std::max(1, intermediate.GetBytesPerSample());
  GeneratorParams params;
  params.shape = m_settings.shape;
  params.seconds = preview ? kPreviewSeconds : m_settings.length;
  params.amplitude = std::pow(10.0, m_settings.amplitude / 20) * 8388608.0;
  params.frequency = m_settings.frequency;
  params.sampleRate = static_cast<int>(format.nSamplesPerSec);
  params.channels = channels;
  params.preview = preview;
  if (m_settings.sweep)
    params.sweepRate = (m_settings.stopFrequency - m_settings.frequency) / (params.sampleRate * 2.0 * m_settings.length);
  const int64_t frames = CSignalSource(params).FramesPerPass();

  m_context.start = m_context.pos = 0;
  m_context.end = preview ? INT64_MAX : frames * channels * bytesPerSample;
  m_context.abort = 0;
  m_context.endOfStream = false;
  m_handOver.Reset();
  m_stopEvent = false;
  m_produced = 0;
  m_total = preview ? 0 : frames * channels;
  m_running = true;
  struct Running {
    std::atomic<bool>& flag;
    ~Running() { flag = false; }
  } running{m_running};

  // A stream that cannot start has told the user why (the device's own message).
  if (preview && (!transport || transport->StartStreamPlayback(&output, owner, kOpenStreamEnd) != 0)) {
    m_quietFailure = true;
    return false;
  }

  bool ok = false;
  m_core->BuildChain(&intermediate, &output);
  m_core->SetRunRange(&m_context);
  intermediate.m_pReadPtr = intermediate.m_pEndPtr = intermediate.m_pDataStart;
  if (m_core->BeginChain()) {
    StartGenerator(params, intermediate);
    ok = m_core->RunChain(&intermediate) != 0;
    m_core->FlushChain();
  }
  m_core->FreeLinkBuffers(&output);
  m_core->SetRunRange(nullptr);
  m_stopEvent = true;
  m_handOver.Wake();
  JoinGenerator();
  if (transport) transport->ReleasePlayBuffer();
  return ok && m_context.abort.load() == 0;
}

void CWaveGenerator::StartGenerator(const GeneratorParams& params, CWaveBuffer& /*intermediate*/) {
  JoinGenerator();
  m_generatorDone = false;
  m_generator = std::thread([this, params] { GeneratorMain(params); });
}

bool CWaveGenerator::StopRequested() const {
  return m_stopEvent.load() || m_context.abort.load() != 0 || g_Abort.load() != 0;
}

void CWaveGenerator::GeneratorMain(GeneratorParams params) {
  CSignalSource source(params);
  std::vector<int32_t> staging(kStagingSamples);
  const int channels = params.channels;
  const int64_t framesPerPass = source.FramesPerPass();
  auto stop = [this] { return StopRequested(); };
  auto handOver = [&](size_t count) {
    if (m_beforeHandOver) m_beforeHandOver();
    if (!m_handOver.Put(staging.data(), count, stop)) return false;
    m_produced += static_cast<int64_t>(count);
    return true;
  };
  bool stopped = false;
  do {
    source.BeginPass(m_fixedSeed ? m_fixedSeed : TimeSeed());
    size_t filled = 0;
    for (int64_t n = 0; n < framesPerPass && !stopped;) {
      // Frames up to the first count above the hand-over mark.
      const int64_t room = static_cast<int64_t>((kHandOverAbove + 1 - filled + channels - 1) / channels);
      const int64_t frames = std::min(room, framesPerPass - n);
      source.Generate(staging.data() + filled, frames);
      filled += static_cast<size_t>(frames * channels);
      n += frames;
      if (filled > kHandOverAbove) {
        stopped = !handOver(filled);
        filled = 0;
      }
    }
    if (!stopped && filled > 0) stopped = !handOver(filled);
  } while (params.preview && !stopped);
  if (!stopped) m_context.endOfStream = true;
  // A Cancel seen here is the user's: the reader stops on the run's own abort flag.
  if (g_Abort.load() != 0) m_context.abort = 1;
  m_generatorDone = true;
  m_handOver.Wake();
}

void CWaveGenerator::JoinGenerator() {
  if (!m_generator.joinable()) return;
  if (!m_generatorDone.load()) {
    m_stopEvent = true;
    m_handOver.Wake();
  }
  m_generator.join();
}
