// Check 7 of the walk: a playback that a step starts reaches the sink from its first sample. The
// walk's private sound server has one null sink; its monitor is recorded while each step runs, and
// the player's bytes are taken as the device hands them to the server. The sink's first sound must
// be the player's first frames, not frames some way into them.
#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "Checks.h"
#include "Walk.h"
#include "devices/PulseSound.h"
#include "devices/SoundIO.h"
#include "platform/Process.h"
#include "support/PulseTestStreams.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

namespace walk {

namespace {

// The sink's format, as its recorder takes it.
constexpr int kSinkRate = vxtest::SinkRecorder::kRate;
constexpr size_t kSinkFrameBytes = vxtest::SinkRecorder::kFrameBytes;
// Frames compared at the start of the sound.
constexpr size_t kComparedFrames = 64;
// The player's bytes kept per step: enough to find where the sink's sound begins.
constexpr size_t kPlayedBytesKept = 4u << 20;
// Longest the check waits for the sink to carry the start of a playback.
constexpr int64_t kWaitMs = 5000;

// A file's frames from `frame` on as the stereo sink carries them: a mono file on both sides.
std::string AsSinkFrames(const SoxRead& read, uint64_t frame) {
  const size_t fileFrame = 2 * static_cast<size_t>(read.channels);
  std::string frames;
  for (size_t at = static_cast<size_t>(frame) * fileFrame; at + fileFrame <= read.frames.size(); at += fileFrame)
    if (read.channels == 1)
      frames.append(read.frames, at, 2).append(read.frames, at, 2);
    else
      frames.append(read.frames, at, 4);
  return frames;
}

}  // namespace

bool ReadWithSox(const std::filesystem::path& file, const std::filesystem::path& scratch, SoxRead* out, int bits) {
  std::error_code ec;
  std::filesystem::create_directories(scratch, ec);
  const std::filesystem::path info = scratch / "soxi.txt", raw = scratch / "sox.raw";
  const auto field = [&](const char* which) {
    platform::RunOptions options;
    options.stdoutFile = info.string();
    const platform::RunResult run = platform::RunProcess({"soxi", which, file.string()}, options);
    int value = 0;
    if (run.started && run.exitCode == 0) std::ifstream(info) >> value;
    return value;
  };
  out->rate = field("-r");
  out->channels = field("-c");
  out->bits = field("-b");
  platform::RunOptions quiet;
  quiet.hideOutput = true;
  const platform::RunResult run = platform::RunProcess(
      {"sox", file.string(), "-t", "raw", "-e", "signed-integer", "-b", std::to_string(bits), "-L", raw.string()}, quiet);
  if (run.started && run.exitCode == 0) {
    out->frames = FileBytes(raw);
  }
  std::filesystem::remove(info, ec);
  std::filesystem::remove(raw, ec);
  return out->rate > 0 && out->channels > 0 && !out->frames.empty();
}


FirstSampleCheck::FirstSampleCheck() = default;

FirstSampleCheck::~FirstSampleCheck() {
  if (auto* device = dynamic_cast<CDirectSound*>(SoundDevice()); device && device == m_device)
    device->m_PlayTap = nullptr;
}

void FirstSampleCheck::Start() {
  m_sink.reset();
  if (!getenv("PULSE_SERVER")) return;
  auto sink = std::make_unique<vxtest::SinkRecorder>();
  if (sink->Start(25)) m_sink = std::move(sink);
}

void FirstSampleCheck::BeforeStep() {
  if (!m_sink) return;
  auto* device = dynamic_cast<CDirectSound*>(SoundDevice());
  if (device != m_device) {
    m_device = device;
    if (device)
      device->m_PlayTap = [this](const uint8_t* data, size_t bytes) {
        std::lock_guard guard(m_lock);
        m_played.append(reinterpret_cast<const char*>(data), std::min(bytes, kPlayedBytesKept - std::min(kPlayedBytesKept, m_played.size())));
      };
  }
  ITransport* transport = TransportInstance();
  m_wasPlaying = transport && transport->IsPlayingOrRecording();
  {
    std::lock_guard guard(m_lock);
    m_played.clear();
    m_playedAtCommand = std::string::npos;
  }
  m_sink->Clear();
}

void FirstSampleCheck::CommandOnSound() {
  std::lock_guard guard(m_lock);
  if (m_playedAtCommand == std::string::npos) m_playedAtCommand = m_played.size();
}

size_t FirstSampleCheck::PlayedBytes() {
  std::lock_guard guard(m_lock);
  return m_played.size();
}

std::string FirstSampleCheck::HeardStart(size_t bytes, int64_t waitMs) {
  const int64_t end = NowMs() + waitMs;
  for (;;) {
    const std::string heard = m_sink->Taken();
    const size_t from = vxtest::SinkRecorder::FirstSound(heard);
    if (from != std::string::npos && heard.size() >= from + bytes) return heard.substr(from, bytes);
    if (NowMs() > end) return {};
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

bool FirstSampleCheck::SinkHeardSound(int64_t waitMs) {
  if (!m_sink) return false;
  // Silence the player hands over (a muted passage) cannot be told from no sound at the sink: the
  // sink is waited on once the player has handed over sound; handing over silence only is playing.
  const int64_t end = NowMs() + waitMs;
  for (;;) {
    bool handed = false, sounding = false;
    {
      std::lock_guard guard(m_lock);
      handed = !m_played.empty();
      sounding = m_played.find_first_not_of('\0') != std::string::npos;
    }
    if (sounding) break;
    if (NowMs() > end) return handed;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return !HeardStart(kSinkFrameBytes, std::max<int64_t>(0, end - NowMs())).empty();
}

std::string FirstSampleCheck::AfterStep() {
  if (!m_sink || m_wasPlaying) return {};
  std::string played;
  size_t playedAtCommand = 0;
  {
    std::lock_guard guard(m_lock);
    played = m_played;
    playedAtCommand = m_playedAtCommand;
  }
  if (played.empty()) return {};
  // Only a stream the sink carries unchanged is compared byte for byte: 16-bit at the sink's rate.
  ITransport* transport = TransportInstance();
  CWaveBuffer* buffer = transport ? transport->GetPlayBuffer() : nullptr;
  if (!buffer) return {};
  WAVEFORMATEX format{};
  buffer->GetFormat(&format);
  if (format.wFormatTag != WAVE_FORMAT_PCM || format.wBitsPerSample != 16 ||
      format.nSamplesPerSec != static_cast<uint32_t>(kSinkRate) || format.nChannels < 1 || format.nChannels > 2)
    return {};
  // What the sink plays of it: a mono stream on both sides.
  std::string expected;
  if (format.nChannels == 1) {
    expected.reserve(played.size() * 2);
    for (size_t at = 0; at + 2 <= played.size(); at += 2) expected.append(played, at, 2).append(played, at, 2);
  } else {
    expected = played;
  }
  const size_t playedFrom = vxtest::SinkRecorder::FirstSound(expected);
  if (playedFrom == std::string::npos) return {};
  const size_t wanted = kComparedFrames * kSinkFrameBytes;
  if (expected.size() < playedFrom + wanted) return {};
  // The sink carries the sound some time after the step: wait for its start.
  const std::string start = HeardStart(wanted, kWaitMs);
  if (start.empty()) return {};
  if (expected.compare(playedFrom, wanted, start) == 0) return {};
  // Where the sink's first sound is in what was played; elsewhere (another sound mixed in, a
  // volume or pan applied) it cannot be judged.
  const size_t found = expected.find(start, playedFrom);
  if (found == std::string::npos) return {};
  // A command on the playing sound may move it before the sink has played a frame: Fast Forward
  // goes on past what the player has sent ahead, and the server drops what it held unheard. The
  // sink's sound then rightly begins with what the player sent after the command (a little more of
  // the old place may go out before the command takes effect); only a start lost before it counts.
  if (playedAtCommand != std::string::npos &&
      found >= (format.nChannels == 1 ? 2 * playedAtCommand : playedAtCommand))
    return {};
  const size_t frames = (found - playedFrom) / kSinkFrameBytes;
  return "the sink's sound began " + std::to_string(frames) + " frames (" +
         std::to_string(frames * 1000 / kSinkRate) + " ms) into what the player sent of " +
         transport->GetPlayFileName() + ": its first samples were lost";
}

std::string FirstSampleCheck::HeardFromFile(const std::filesystem::path& file, uint64_t frame,
                                            const std::filesystem::path& scratch, bool* judged) {
  *judged = false;
  if (!m_sink) return {};
  SoxRead read;
  if (!ReadWithSox(file, scratch, &read) || read.bits != 16 || read.rate != kSinkRate || read.channels > 2) return {};
  const std::string whole = AsSinkFrames(read, 0);
  const size_t from = static_cast<size_t>(frame) * kSinkFrameBytes;
  if (from >= whole.size()) return {};
  // The file's first sound from the play position (a file may be silent there for a while).
  const size_t expectedFrom = vxtest::SinkRecorder::FirstSound(whole.substr(from));
  if (expectedFrom == std::string::npos) return {};
  const size_t wanted = std::min(kComparedFrames * kSinkFrameBytes, whole.size() - from - expectedFrom);
  const std::string start = HeardStart(wanted, 2 * kWaitMs);
  if (start.empty()) return {};
  if (whole.compare(from + expectedFrom, wanted, start) == 0) {
    *judged = true;
    return {};
  }
  // Where in the file the sink's first sound is: later than the play position (its first frames
  // lost), or earlier (it began at the wrong place).
  const size_t found = whole.find(start);
  if (found == std::string::npos || found % kSinkFrameBytes != 0) return {};
  *judged = true;
  const int64_t frames = (static_cast<int64_t>(found) - static_cast<int64_t>(from + expectedFrom)) /
                         static_cast<int64_t>(kSinkFrameBytes);
  return "Play from frame " + std::to_string(frame) + " of " + file.string() + ": the sink's first sound is the file's frame " +
         std::to_string(found / kSinkFrameBytes) + ", " + std::to_string(std::llabs(frames)) + " frames (" +
         std::to_string(std::llabs(frames) * 1000 / kSinkRate) + " ms) " +
         (frames > 0 ? "after the play position: its first samples were lost" : "before the play position");
}

}  // namespace walk
