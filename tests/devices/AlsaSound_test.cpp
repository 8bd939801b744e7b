// The header queue of the ALSA device over a backend the test drives: pull and stream playback,
// stale completions, seeks, short reads, and recording with its gate, counters and file parts.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <utility>

#include "FakeBackend.h"
#include "devices/Transport.h"
#include "platform/Profile.h"
#include "support/FakeSoundDevice.h"
#include "support/Fixtures.h"
#include "support/PlayedSound.h"
#include "support/Signals.h"
#include "support/TestWav.h"

namespace {

using devtest::FakeBackend;

class MMEAudioTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    auto backend = std::make_unique<FakeBackend>();
    m_backend = backend.get();
    m_device = std::make_unique<CMMEAudio>(std::move(backend));
    m_transport.m_pDevice = m_device.get();
    m_transport.m_hMainWindow = &m_main;
    m_transport.m_Tick = [this] { return m_now; };
    InstallTransport(&m_transport);
  }
  void TearDown() override {
    m_transport.StopPlayback();
    m_transport.ReleasePlayBuffer();
    InstallTransport(nullptr);
    VxTest::TearDown();
  }
  // A 16-bit stereo file whose every byte differs from its neighbours, and its sample bytes.
  std::string Wav(const std::string& name, int frames, std::string* data = nullptr) {
    std::vector<int32_t> samples(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>((i * 7919) % 65536 - 32768) * 256;
    vxtest::WavSpec spec;
    spec.channels = 2;
    vxtest::WriteWav(m_temp / name, spec, samples);
    if (data) *data = vxtest::ReadBytes(m_temp / name).substr(44);
    return (m_temp / name).string();
  }
  void PlayOut() {
    for (int guard = 0; guard < 100000 && m_backend->CompleteNext(*m_device); ++guard) {
    }
  }

  FakeBackend* m_backend = nullptr;
  std::unique_ptr<CMMEAudio> m_device;
  CTransport m_transport;
  vxtest::FakeWindow m_main;
  vxtest::FakeWindow m_owner;
  uint32_t m_now = 1000000;
};

TEST_F(MMEAudioTest, FileShorterThanOneBufferPlaysInOneHeaderAndItsCompletionEndsPlayback) {
  std::string data;
  ASSERT_EQ(m_transport.PlayFile(Wav("short.wav", 100, &data), 0, 0, &m_owner, false, -1), 0);
  ASSERT_EQ(m_backend->written.size(), 1u);
  EXPECT_EQ(m_backend->written[0]->dwBufferLength, 400u);
  EXPECT_FALSE(m_backend->paused);
  EXPECT_TRUE(m_backend->CompleteNext(*m_device));
  EXPECT_EQ(m_backend->heard, data);
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  EXPECT_EQ(m_owner.Count(WM_PLAYBACK_ENDED), 1u);
  EXPECT_EQ(m_backend->output, 0u) << "output closed";
}

TEST_F(MMEAudioTest, PullPlaybackHearsExactlyTheRangeFrameAligned) {
  std::string data;
  const std::string path = Wav("long.wav", 300000, &data);
  // Unaligned ends are rounded down to whole frames.
  ASSERT_EQ(m_transport.PlayFile(path, 1001, 999999, &m_owner, false, -1), 0);
  EXPECT_EQ(m_backend->written.size(), 51u);
  PlayOut();
  EXPECT_EQ(m_backend->heard.size(), 999996u - 1000u);
  EXPECT_TRUE(m_backend->heard == data.substr(1000, 999996 - 1000));
  EXPECT_EQ(m_owner.Count(WM_PLAYBACK_ENDED), 1u);
}

TEST_F(MMEAudioTest, EmptyRangeEndsThroughTheSameMessage) {
  ASSERT_EQ(m_transport.PlayFile(Wav("empty.wav", 0), 0, 0, &m_owner, false, -1), 0);
  EXPECT_TRUE(m_backend->written.empty());
  auto messages = m_main.Take();
  ASSERT_EQ(messages.size(), 1u);
  ASSERT_EQ(messages[0].msg, MM_WOM_DONE);
  m_device->OnPlayBufferDone(messages[0].wParam, messages[0].lParam);
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  EXPECT_EQ(m_owner.Count(WM_PLAYBACK_ENDED), 1u);
}

TEST_F(MMEAudioTest, StaleCompletionsChangeNothing) {
  ASSERT_EQ(m_transport.PlayFile(Wav("a.wav", 100000), 0, 0, &m_owner, false, -1), 0);
  WAVEHDR* first = m_backend->written.front();
  ASSERT_TRUE(m_backend->CompleteNext(*m_device));
  const uint32_t played = m_device->m_dwPlayed;
  const size_t queued = m_backend->written.size();
  // The same header again (now refilled and queued), another handle, a pointer that is no header.
  WAVEHDR copy = *first;
  m_device->OnPlayBufferDone(m_backend->output, reinterpret_cast<platform::LPARAM>(first));
  m_device->OnPlayBufferDone(m_backend->output + 1, reinterpret_cast<platform::LPARAM>(m_backend->written.front()));
  m_device->OnPlayBufferDone(m_backend->output, reinterpret_cast<platform::LPARAM>(&copy));
  EXPECT_EQ(m_device->m_dwPlayed, played);
  EXPECT_EQ(m_backend->written.size(), queued);
  EXPECT_EQ(m_transport.GetState(), kTransportPlaying);
}

TEST_F(MMEAudioTest, StreamPrerollOfOneUsesTwoBuffersAndEightyUsesFiftyOne) {
  for (int preroll : {1, 80}) {
    SCOPED_TRACE(preroll);
    GetGlobals().PreRollBuffs = preroll;
    CWaveBuffer stream(4096, 4096);
    stream.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16));
    ASSERT_EQ(m_transport.StartStreamPlayback(&stream, nullptr, kStreamOpenEnded), 0);
    int accepted = 0;
    for (;;) {
      stream.m_pEndPtr = stream.m_pDataStart + 8192;
      if (m_device->QueuePlayBlock(&stream, false) < 0) break;
      ++accepted;
      EXPECT_EQ(stream.m_pEndPtr, stream.m_pDataStart) << "the block was taken";
    }
    EXPECT_EQ(accepted + 1, preroll == 1 ? 2 : 51) << "queued headers plus the one kept for the next block";
    EXPECT_FALSE(m_backend->paused) << "sound started once buffers in use - 1 were queued";
    EXPECT_EQ(m_backend->written.front()->dwBufferLength, 16384u);
    // A completion frees a header for the producer.
    ASSERT_TRUE(m_backend->CompleteNext(*m_device));
    stream.m_pEndPtr = stream.m_pDataStart + 100;
    EXPECT_EQ(m_device->QueuePlayBlock(&stream, true), 0);
    PlayOut();
    EXPECT_TRUE(m_device->m_bEndFlag) << "the queue ran dry";
    m_transport.StopPlayback();
    m_transport.m_pPlayBuffer = nullptr;
  }
}

// The producer finishes before its pre-roll was ever reached: every block it queued is heard
// before the end is flagged.
TEST_F(MMEAudioTest, AFinishedStreamPlaysEveryBlockShortOfItsPreroll) {
  GetGlobals().PreRollBuffs = 4;
  CWaveBuffer stream(4096, 4096);
  stream.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16));
  auto queue = [&](int frames) {
    stream.m_pEndPtr = stream.m_pDataStart + 2 * frames;
    ASSERT_EQ(m_device->QueuePlayBlock(&stream, false), 0);
  };
  for (int dryAfter : {0}) {
    SCOPED_TRACE(dryAfter);
    m_backend->heard.clear();
    ASSERT_EQ(m_transport.StartStreamPlayback(&stream, nullptr, kStreamOpenEnded), 0);
    for (int b = 0; b < dryAfter; ++b) queue(4096);
    PlayOut();
    if (dryAfter > 0) {
      ASSERT_TRUE(m_device->m_bEndFlag) << "ran dry";
    }
    queue(4096);
    queue(1000);
    EXPECT_FALSE(m_device->m_bEndFlag);
    m_transport.EndStream();
    EXPECT_FALSE(m_backend->paused) << "the tail plays short of the pre-roll";
    EXPECT_FALSE(m_transport.PlaybackEnded());
    PlayOut();
    EXPECT_TRUE(m_transport.PlaybackEnded());
    EXPECT_EQ(m_backend->heard.size(), static_cast<size_t>((dryAfter + 1) * 4096 + 1000) * 4);
    m_transport.StopPlayback();
    m_transport.m_pPlayBuffer = nullptr;
  }
}

TEST_F(MMEAudioTest, StopRestoresTheDefaultBufferSize) {
  m_device->SetPlayBufferFrames(2048);
  ASSERT_EQ(m_transport.PlayFile(Wav("a.wav", 100000), 0, 0, &m_owner, false, -1), 0);
  EXPECT_EQ(m_backend->written.front()->dwBufferLength, 4096u);
  m_transport.StopPlayback();
  EXPECT_EQ(m_device->m_nSamplesPerBuffer, 8192);
  EXPECT_EQ(m_backend->output, 0u);
}

TEST_F(MMEAudioTest, ShortReadEndsPlaybackWithWhatWasRead) {
  std::string data;
  const std::string path = Wav("cut.wav", 500000, &data);
  ASSERT_EQ(m_transport.PlayFile(path, 0, 0, &m_owner, false, -1), 0);
  // The file loses its tail while it plays (a network share dropped, a disk error).
  std::filesystem::resize_file(path, 44 + 1000000);
  PlayOut();
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  EXPECT_EQ(m_owner.Count(WM_PLAYBACK_ENDED), 1u);
  EXPECT_EQ(m_backend->heard.size(), 1000000u);
  EXPECT_TRUE(m_backend->heard == data.substr(0, 1000000));
}

TEST_F(MMEAudioTest, SeekRestartsTheCountSoPlaybackEndsWhenTheRestWasHeard) {
  std::string data;
  const std::string path = Wav("seek.wav", 300000, &data);  // 1,200,000 bytes
  ASSERT_EQ(m_transport.PlayFile(path, 0, 0, &m_owner, false, -1), 0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(m_backend->CompleteNext(*m_device));
  m_device->SeekPermille(500);
  EXPECT_EQ(m_device->GetPlayPosition(), 600000u);
  m_backend->heard.clear();
  m_backend->DeliverReturned(*m_device);  // the reset's headers come back unheard and refill
  EXPECT_EQ(m_device->m_dwPlayed, 600000u);
  PlayOut();
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  EXPECT_TRUE(m_backend->heard == data.substr(600000)) << m_backend->heard.size();
  EXPECT_EQ(m_owner.Count(WM_PLAYBACK_ENDED), 1u);
}

TEST_F(MMEAudioTest, SkipsMoveOneSecondAndStayInsideTheFile) {
  ASSERT_EQ(m_transport.PlayFile(Wav("skip.wav", 441000), 0, 0, &m_owner, false, -1), 0);
  m_backend->position = 400000;
  m_device->SkipForward();
  EXPECT_EQ(m_device->GetPlayPosition(), 576400u);
  m_backend->DeliverReturned(*m_device);
  m_device->SkipBack();
  EXPECT_EQ(m_device->GetPlayPosition(), 400000u);
  m_device->SkipBack();
  m_device->SkipBack();
  m_device->SkipBack();
  EXPECT_EQ(m_device->GetPlayPosition(), 0u);
  m_device->SeekPermille(1000);
  m_backend->DeliverReturned(*m_device);
  PlayOut();
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
}

TEST_F(MMEAudioTest, RecordBuffersHoldWholeFrames) {
  CWaveBuffer target(4096, 4096);
  target.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 8000, 16));
  ASSERT_EQ(m_device->PrepareRecord(&target), 0);
  EXPECT_EQ(m_device->m_nRecordBufferSamples, 1776);  // 32000 / 18 = 1777 samples, rounded to frames
  EXPECT_EQ(m_backend->inputQueue.front()->dwBufferLength, 3552u);
  EXPECT_EQ(m_backend->inputQueue.size(), 18u);
  m_device->StopRecord();
}

TEST_F(MMEAudioTest, OpenFailureShowsTheReasonAndRefusalIsReported) {
  m_backend->failOutput = true;
  m_backend->refuseFormat = true;
  CWaveBuffer source(16, 16);
  EXPECT_EQ(m_device->PreparePlay(&source, false, 0), E_FAIL);
  EXPECT_EQ(m_backend->outputOpens, 2) << "tried twice";
  EXPECT_TRUE(m_device->RefusedPlayFormat());
  EXPECT_EQ(m_boxes.LastText(), "no such device");
}

// The chosen output goes: Play (a file, and a preview's stream) names it once and opens nothing in
// its place; once it is listed again it plays.
TEST_F(MMEAudioTest, AChosenOutputThatGoesIsNamedAndNothingPlays) {
  const int technology = std::exchange(GetGlobals().DriverTechnology, kDriverAlsa);
  platform::WriteProfileString("VEXOR64", "AlsaPlayDevName", "hw:CARD=USB,DEV=0");
  platform::WriteProfileString("VEXOR64", "AlsaPlayDevText", "USB Speakers");
  m_device->SetPlayDeviceName("hw:CARD=USB,DEV=0");
  EXPECT_EQ(m_backend->outputName, "hw:CARD=USB,DEV=0");
  const std::string path = Wav("gone.wav", 1000);
  const std::string named =
      "The output device \"USB Speakers\" is not available. Connect it again, or choose another output device in "
      "the Sound Card preferences.";

  m_backend->outputListed = false;
  EXPECT_NE(m_transport.PlayFile(path, 0, 0, &m_owner, false, -1), 0);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.LastText(), named);
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  CWaveBuffer stream(4096, 4096);
  stream.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16));
  EXPECT_LT(m_transport.StartStreamPlayback(&stream, nullptr, kStreamOpenEnded), 0);
  ASSERT_EQ(m_boxes.Count(), 2u);
  EXPECT_EQ(m_boxes.LastText(), named);
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  EXPECT_EQ(m_backend->outputOpens, 0) << "no other output is opened in its place";
  EXPECT_FALSE(m_device->RefusedPlayFormat());

  m_backend->outputListed = true;
  EXPECT_EQ(m_transport.PlayFile(path, 0, 0, &m_owner, false, -1), 0);
  EXPECT_EQ(m_backend->outputOpens, 1);
  EXPECT_EQ(m_boxes.Count(), 2u);
  GetGlobals().DriverTechnology = technology;
}

class MMERecordTest : public MMEAudioTest {
 protected:
  // `count` buffers of distinct bytes, each a whole record buffer of `bytes`.
  std::string CaptureBlocks(int count, size_t bytes, int seed = 0) {
    std::string all;
    for (int b = 0; b < count; ++b) {
      std::string block(bytes, '\0');
      for (size_t i = 0; i < bytes; ++i)
        block[i] = static_cast<char>((i * 31 + static_cast<size_t>(b + seed) * 101) % 251);
      EXPECT_TRUE(m_backend->Capture(*m_device, block));
      all += block;
    }
    return all;
  }
  std::string DataOf(const std::string& path) {
    uint32_t bytes = 0;
    int channels = 0, rate = 0;
    if (CWaveIO::GetFileInfo(path, &bytes, &channels, &rate, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
      return "unreadable";
    const std::string file = vxtest::ReadBytes(path);
    return file.substr(file.size() - bytes);
  }
  int SoxSamples(const std::string& path) {
    std::string out;
    if (vxtest::RunTool({"sox", "--i", "-s", path}, &out) != 0) return -1;
    return std::atoi(out.c_str());
  }
  const WAVEFORMATEX m_cd = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16);
};

TEST_F(MMERecordTest, SplitsIntoNamedPartsThatTogetherHoldTheCapture) {
  if (!vxtest::HaveTool("sox")) GTEST_SKIP() << "sox not installed";
  m_transport.m_dwSplitBytes = 20000;
  const std::string path = (m_temp / "x.wav").string();
  ASSERT_EQ(m_transport.StartRecording(m_cd, path, true), 0);
  m_transport.SetState(kTransportRecording);
  const std::string captured = CaptureBlocks(5, 19600);  // 176400 / 18 samples of 2 bytes
  EXPECT_EQ(m_device->GetRecordedBytes(), 19600u);
  EXPECT_EQ(m_transport.m_qwFinishedPartBytes, 78400u);
  m_transport.StopRecording();
  const std::vector<std::string> names = {path, (m_temp / "x_part2.wav").string(),
                                          (m_temp / "x_part2_part3.wav").string()};
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(m_transport.GetRecordedFile(static_cast<int>(i)), names[i]);
    EXPECT_EQ(SoxSamples(names[i]), i < 2 ? 9800 : 4900) << names[i];  // frames
    joined += DataOf(names[i]);
  }
  EXPECT_EQ(m_transport.GetRecordedFile(3), "");
  EXPECT_TRUE(joined == captured);
}

TEST_F(MMERecordTest, LiveInputLogSplitsAlsoWithVoxOff) {
  m_transport.m_dwSplitBytes = 20000;
  m_transport.m_nLiveMode = 1;
  m_transport.m_bRecordLiveInput = true;
  m_transport.m_strLiveInputName = (m_temp / "in.wav").string();
  ASSERT_EQ(m_transport.StartRecording(m_cd, (m_temp / "unused.wav").string(), true), 0);
  m_transport.SetState(kTransportLive);
  const std::string captured = CaptureBlocks(4, 8192);  // one 4096-sample chain block per buffer
  m_transport.StopRecording();
  m_transport.m_nLiveMode = 0;
  EXPECT_FALSE(std::filesystem::exists(m_temp / "unused.wav"));
  EXPECT_EQ(m_transport.GetRecordedFile(1), (m_temp / "in_part2.wav").string());
  EXPECT_TRUE(DataOf(m_transport.GetRecordedFile(0)) + DataOf(m_transport.GetRecordedFile(1)) == captured);
}

TEST_F(MMERecordTest, VoxKeepsTheBlocksWhileTheGateIsOpenWithTheTailWrittenAtStop) {
  m_transport.m_bVoxOn = true;
  m_transport.m_nVoxTripLevel = 100000;
  m_transport.m_nVoxMinDuration = 300;
  const std::string path = (m_temp / "vox.wav").string();
  ASSERT_EQ(m_transport.StartRecording(m_cd, path, true), 0);
  m_transport.SetState(kTransportRecording);
  const std::string quiet(19600, '\0');
  std::string loud(19600, '\0');
  for (size_t i = 1; i < loud.size(); i += 2) loud[i] = 0x40;  // 16384 << 8 in every sample
  // The gate decides with the peaks of the block before (the device measures after deciding).
  const std::string sequence[] = {quiet, loud, loud, quiet, quiet, quiet, quiet, quiet, quiet};
  std::string expected;
  for (size_t b = 0; b < std::size(sequence); ++b) {
    m_now += 100;
    ASSERT_TRUE(m_backend->Capture(*m_device, sequence[b]));
    // Written: from the block after the first loud one until more than 300 ms have passed since
    // the last block that followed a loud one.
    if (b >= 2 && b <= 6) expected += sequence[b];
  }
  m_transport.StopRecording();
  EXPECT_TRUE(DataOf(path) == expected) << DataOf(path).size();
}

TEST_F(MMERecordTest, CaptureWaitingAtStopIsWrittenInOrder) {
  const std::string path = (m_temp / "tail.wav").string();
  ASSERT_EQ(m_transport.StartRecording(m_cd, path, true), 0);
  m_transport.SetState(kTransportRecording);
  std::string captured = CaptureBlocks(2, 19600);
  // Two buffers filled but their messages not yet handled when Stop comes.
  for (int b = 0; b < 2; ++b) {
    WAVEHDR* h = m_backend->inputQueue.front();
    m_backend->inputQueue.pop_front();
    std::memset(h->lpData, 'a' + b, h->dwBufferLength);
    h->dwBytesRecorded = h->dwBufferLength;
    h->dwFlags |= WHDR_DONE;
    captured += std::string(h->dwBufferLength, static_cast<char>('a' + b));
  }
  m_transport.StopRecording();
  EXPECT_TRUE(DataOf(path) == captured);
  EXPECT_EQ(m_device->GetRecordedBytes(), 0u) << "input closed";
}

TEST_F(MMERecordTest, FullDiskStopsTheRecordingOnceWithAReadableFile) {
  if (!vxtest::HaveTool("sox")) GTEST_SKIP() << "sox not installed";
  const std::string path = (m_temp / "full.wav").string();
  ASSERT_EQ(m_transport.StartRecording(m_cd, path, true), 0);
  m_transport.SetState(kTransportRecording);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int handed = 0;
  while (handed < 20 && m_transport.GetState() == kTransportRecording) {
    CaptureBlocks(1, 19600, handed);
    ++handed;
  }
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_LT(handed, 20);
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.LastText().rfind("ERROR: Cannot write to the specified wave file.", 0), 0u);
  EXPECT_TRUE(m_boxes.LastText().ends_with("\nFile: " + path + "\nReason: File too large")) << m_boxes.LastText();
  const int samples = SoxSamples(path);
  EXPECT_GT(samples, 0);
  EXPECT_EQ(static_cast<int64_t>(samples) * 4 + 44, static_cast<int64_t>(std::filesystem::file_size(path)));
}

// The chosen input goes: before Rec it is named and nothing is opened in its place; while recording
// the recording stops by itself, keeps what was captured and names the device and the reason.
TEST_F(MMERecordTest, AChosenInputThatGoesIsNamedAndNeverReplaced) {
  platform::WriteProfileString("VEXOR64", "AlsaRecDevName", "hw:CARD=USB,DEV=0");
  platform::WriteProfileString("VEXOR64", "AlsaRecDevText", "USB Microphone");
  m_device->SetRecordDeviceName("hw:CARD=USB,DEV=0");
  EXPECT_EQ(m_backend->inputName, "hw:CARD=USB,DEV=0");
  const std::string path = (m_temp / "lost.wav").string();

  m_backend->inputListed = false;
  EXPECT_EQ(m_transport.CheckRecordFormat(m_cd), 32);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_NE(m_boxes.LastText().find("\"USB Microphone\" is not available"), std::string::npos) << m_boxes.LastText();
  EXPECT_NE(m_transport.StartRecording(m_cd, path, true), 0);
  ASSERT_EQ(m_boxes.Count(), 2u);
  EXPECT_NE(m_boxes.LastText().find("\"USB Microphone\" is not available"), std::string::npos) << m_boxes.LastText();
  EXPECT_EQ(m_backend->inputOpens, 0) << "no other input is opened in its place";

  m_backend->inputListed = true;
  ASSERT_EQ(m_transport.StartRecording(m_cd, path, true), 0);
  m_transport.SetState(kTransportRecording);
  const std::string captured = CaptureBlocks(2, 19600);
  // The device fails: the backend's one notice, then nothing more is filled. A notice of an input
  // closed since changes nothing.
  m_device->OnRecordBufferDone(m_backend->input + 1, -5);
  EXPECT_EQ(m_transport.GetState(), kTransportRecording);
  m_device->OnRecordBufferDone(m_backend->input, -19);
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  ASSERT_EQ(m_boxes.Count(), 3u);
  EXPECT_EQ(m_boxes.LastText(),
            "Recording stopped: the recording source \"USB Microphone\" is no longer available. What was recorded "
            "until then is kept. (error -19)");
  EXPECT_TRUE(DataOf(path) == captured) << "what was captured is kept in a finished file";
}

}  // namespace

namespace {

// A 16-bit stereo file of its own pattern (not the one Wav writes), and its sample bytes.
std::string OtherWav(const std::filesystem::path& path, int frames, std::string* data) {
  std::vector<int32_t> samples(static_cast<size_t>(frames) * 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>((i * 104729 + 17) % 65536 - 32768) * 256;
  vxtest::WavSpec spec;
  spec.channels = 2;
  vxtest::WriteWav(path, spec, samples);
  *data = vxtest::ReadBytes(path).substr(44);
  return path.string();
}

}  // namespace

// A file queued while another plays goes on in the headers right after the last byte of the
// first, so the output hears both without a byte between; the position stays in the first until
// the second's first header is heard, then counts from the second's start, and the transport takes
// it as its play buffer. A seek in the first before then plays the rest of the first, then the
// second. The end is told once, after the second.
TEST_F(MMEAudioTest, AQueuedFileFollowsInTheNextHeaderWithoutAGap) {
  // The first file is either all in the headers at once, or still being read when queued.
  for (const auto& [frames, seek] : {std::pair{50000, false}, {50000, true}, {300000, false}, {300000, true}}) {
    SCOPED_TRACE(testing::Message() << frames << (seek ? " seek" : ""));
    m_owner.Take();
    m_backend->heard.clear();
    std::string first, second;
    const std::string a = Wav("a" + std::to_string(frames) + ".wav", frames, &first);
    const std::string b = OtherWav(m_temp / "b.wav", 70000, &second);
    ASSERT_EQ(m_transport.PlayFile(a, 0, 0, &m_owner, false, -1), 0);
    ASSERT_TRUE(m_backend->CompleteNext(*m_device));
    ASSERT_TRUE(m_transport.QueueNextFile(b));
    std::string expected = first + second;
    if (seek) {
      m_device->SeekPermille(500);
      m_backend->heard.clear();
      m_backend->DeliverReturned(*m_device);
      expected = first.substr(first.size() / 2) + second;
    }
    bool inSecond = false;
    while (m_backend->CompleteNext(*m_device)) {
      // Bytes heard of the two files together, from the first's start.
      const size_t heard = m_backend->heard.size() + (seek ? first.size() / 2 : 0);
      if (heard <= first.size()) {
        EXPECT_EQ(m_transport.GetPlayFileName(), a);
        EXPECT_EQ(m_device->GetPlayPosition(), heard);
      } else {
        inSecond = true;
        EXPECT_EQ(m_transport.GetPlayFileName(), b);
        EXPECT_EQ(m_device->GetPlayPosition(), heard - first.size());
      }
    }
    EXPECT_TRUE(inSecond);
    EXPECT_TRUE(m_backend->heard == expected) << m_backend->heard.size() << " of " << expected.size();
    EXPECT_EQ(m_owner.Count(WM_PLAYBACK_ENDED), 1u);
    EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  }
}

// A file queued in another format (rate, channels, word length) is converted to the format of the
// output already open, which stays open: the output hears the first file byte for byte, then the
// second's tone at its pitch and level on both sides (it is mono), for as long as the second file
// lasts, with no silence between; the position meanwhile counts the second file's own bytes.
TEST_F(MMEAudioTest, AQueuedFileInAnotherFormatIsConvertedToTheOpenOutput) {
  std::string first;
  const std::string a = Wav("a.wav", 50000, &first);
  vxtest::WavSpec spec;
  spec.sampleRate = 48000;
  spec.bitsPerSample = 24;
  vxtest::WriteWav(m_temp / "b.wav", spec, vxtest::Tone(1000, 0.5, 48000, 24000));
  const std::string b = (m_temp / "b.wav").string();
  ASSERT_EQ(m_transport.PlayFile(a, 0, 0, &m_owner, false, -1), 0);
  ASSERT_TRUE(m_backend->CompleteNext(*m_device));
  ASSERT_TRUE(m_transport.QueueNextFile(b));
  bool inSecond = false;
  while (m_backend->CompleteNext(*m_device)) {
    if (m_transport.GetState() != kTransportPlaying || m_transport.GetPlayFileName() != b) continue;
    inSecond = true;
    const double heardFrames = static_cast<double>(m_backend->heard.size() - first.size()) / 4;
    EXPECT_NEAR(m_device->GetPlayPosition() / 3.0, heardFrames * 48000 / 44100, 1.0);
  }
  EXPECT_TRUE(inSecond);
  EXPECT_EQ(m_backend->outputOpens, 1);
  EXPECT_EQ(m_owner.Count(WM_PLAYBACK_ENDED), 1u);
  const std::string& heard = m_backend->heard;
  ASSERT_GE(heard.size(), first.size());
  EXPECT_TRUE(heard.compare(0, first.size(), first) == 0) << "the first file, byte for byte";
  const std::string converted = heard.substr(first.size());
  EXPECT_EQ(converted.size(), 22050u * 4) << "half a second at the output's rate";
  for (int channel = 0; channel < 2; ++channel) {
    SCOPED_TRACE(channel);
    const auto side = vxtest::Side(converted, 2, 16, false, channel);
    EXPECT_NEAR(vxtest::ToneFrequency(side, 44100), 1000.0, 2.0);
    EXPECT_NEAR(vxtest::Rms(side), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_LT(vxtest::LongestQuiet(side, 0, side.size(), 1e-3), 3u) << "no silence from the join to the end";
  }
}
