// A filter dialog's Preview in the program as it starts, heard where a user hears it: a recording
// program takes what the null sink of a private PulseAudio server carries, and the sound it takes
// is the filtered recording from its first sample to its last, the same as Run then writes. For
// Harmonic Reject (which reads its first second ahead to measure the hum) and for High Pass, each
// previewed twice in a row (the second on the stream the first left).
#include <QPushButton>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "devices/PulseSound.h"
#include "devices/Transport.h"
#include "document/VexorDoc.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "platform/Globals.h"
#include "resources/ResourceIds.h"
#include "support/FrameworkTestUtil.h"
#include "support/PulseTestStreams.h"
#include "support/SoundServers.h"
#include "support/TestWav.h"

namespace {

using namespace vxtest;

constexpr int kRate = SinkRecorder::kRate;
constexpr int kFrames = 2 * kRate;
// One step of the 16-bit sound the device plays, in the program's 24-bit scale.
constexpr int32_t k16BitStep = 256;

// Mains hum (50 Hz and its harmonics 2 to 5) under a voiced talker whose first syllable is loud at
// once: the recording is far from silent at its very first sample, filtered or not.
std::vector<int32_t> HumAndSpeech() {
  std::vector<int32_t> x(kFrames);
  double phase = 0;
  for (int n = 0; n < kFrames; ++n) {
    const double t = static_cast<double>(n) / kRate;
    double v = 0;
    for (int h = 1; h <= 5; ++h) v += 0.06 / h * std::sin(2 * std::numbers::pi * 50 * h * t + 0.7 * h);
    phase += 2 * std::numbers::pi * (140.0 + 30.0 * std::sin(2 * std::numbers::pi * 1.3 * t)) / kRate;
    const double syllable = std::sin(2 * std::numbers::pi * 2.2 * t + 0.9);
    double voice = 0;
    for (int k = 1; k <= 12; ++k) voice += std::sin(k * phase + 0.5) / k;
    v += 0.15 * (syllable > 0 ? std::sqrt(syllable) : 0.0) * voice;
    x[n] = static_cast<int32_t>(std::lround(v * 8388607.0));
  }
  return x;
}

struct PreviewCase {
  const char* name;
  unsigned command;
  int type;
};
constexpr PreviewCase kCases[] = {
    {"Harmonic Reject", ID_FILTER_HUMANDBUZZ, 22},
    {"High Pass", ID_FILTER_HIGHPASS, 12},
};

class FilterPreviewTest : public AudioAppTest {
 protected:
  void TearDown() override {
    AudioAppTest::TearDown();
    unsetenv("PULSE_SERVER");
  }
  // Waits until the sink's recording has grown by `seconds` from now.
  void RecordOn(SinkRecorder& sink, double seconds) {
    const size_t until = sink.TakenBytes() + static_cast<size_t>(seconds * kRate) * SinkRecorder::kFrameBytes;
    ASSERT_TRUE(WaitUntil([&] { return sink.TakenBytes() >= until; }, [] { QApplication::processEvents(); }));
  }
  PrivatePulseServer m_server;
};

// Where in `run` the sound played from frame `first` of `played` (left side, 16-bit) begins: the
// smallest offset at which the next 2048 frames agree with the run's to one 16-bit step, or the
// frames before the first silence when that comes sooner (the device, held up just after the start,
// may lead the rest with silence after the sound it started with: the gap is judged with the others
// below); -1 when none within the first half second.
int64_t OffsetInRun(const std::vector<int16_t>& played, size_t first, const std::vector<int32_t>& run) {
  constexpr size_t kMatch = 2048;
  // Fewer frames than this could agree with the run at a wrong offset.
  constexpr size_t kFewest = 256;
  size_t match = 0;
  while (match < kMatch && first + 2 * match + 1 < played.size() &&
         (played[first + 2 * match] != 0 || played[first + 2 * match + 1] != 0))
    ++match;
  if (match < kFewest) match = kMatch;
  for (size_t k = 0; k < static_cast<size_t>(kRate / 2) && k + match <= run.size(); ++k) {
    size_t n = 0;
    while (n < match && first + 2 * n < played.size() &&
           std::abs(played[first + 2 * n] * k16BitStep - run[k + n]) <= k16BitStep)
      ++n;
    if (n == match) return static_cast<int64_t>(k);
  }
  return -1;
}

// What the sink carried where it parted from sample `n` of `run` at frame `at` of `played`: the
// silence around it and how long, then the sample of the recording the sound after it is (within
// 30000 of `n`, the nearest first), or the end of the capture.
std::string Parting(const std::vector<int16_t>& played, size_t at, const std::vector<int32_t>& run, size_t n) {
  const auto silent = [&](size_t i) { return played[i] == 0 && played[i + 1] == 0; };
  size_t from = at, z = at;
  while (from >= 2 && silent(from - 2)) from -= 2;
  while (z + 1 < played.size() && silent(z)) z += 2;
  std::string text = std::to_string((z - from) / 2) + " frames of silence, then ";
  if (z + 1 >= played.size()) return text + "the end of the capture";
  constexpr size_t kMatch = 2048;
  for (size_t d = 0; d < 30000; ++d) {
    for (const int64_t k : {static_cast<int64_t>(n + d), static_cast<int64_t>(n) - static_cast<int64_t>(d)}) {
      if (k < 0 || static_cast<size_t>(k) + kMatch > run.size() || (d == 0 && k != static_cast<int64_t>(n))) continue;
      size_t m = 0;
      while (m < kMatch && z + 2 * m < played.size() && std::abs(played[z + 2 * m] * k16BitStep - run[k + m]) <= k16BitStep)
        ++m;
      if (m == kMatch) return text + "sample " + std::to_string(k) + " of the recording";
    }
  }
  return text + "a sound that is not the recording's (" + std::to_string(played[z] * k16BitStep) + " for " +
         std::to_string(n < run.size() ? run[n] : 0) + ")";
}

TEST_F(FilterPreviewTest, TheSinkCarriesTheFilteredRecordingFromItsFirstSample) {
  if (!ServeFromPrivatePulse(m_server)) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  StartProgramAsUsersDo(m_app);
  auto* device = dynamic_cast<CDirectSound*>(SoundDevice());
  ASSERT_NE(device, nullptr) << "PulseAudio is the program's sound layer";
  GetGlobals().SingleFileMode = 0;
  GetGlobals().LoopPreview = 0;
  const std::vector<int32_t> recording = HumAndSpeech();

  SinkRecorder sink;
  ASSERT_TRUE(sink.Start(125));
  // The sink's silence comes before the sound.
  RecordOn(sink, 0.5);
  if (HasFatalFailure()) return;

  for (const PreviewCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = m_temp / ("hum" + std::to_string(c.type) + ".wav");
    WriteWav(file, WavSpec{}, recording);
    ASSERT_EQ(m_app->OpenWaveFile(file.string()), 0);
    Settle();
    Trigger(c.command);
    auto* dialog = dynamic_cast<CFilterDialog*>(*FilterDialogHolder(c.type));
    ASSERT_NE(dialog, nullptr);

    std::vector<std::string> heard;
    std::vector<int> fellBehind;  // times the device ran dry or wrote late, each press
    for (int press = 0; press < 2; ++press) {
      const size_t mark = sink.TakenBytes();
      const int behindBefore = device->m_nStreamStalls + device->m_nLateLeads;
      ClickButton(dialog->GetDlgItemAs<QPushButton>(IDC_FILTER_PREVIEW));
      ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped && !g_Busy; },
                            [] { QApplication::processEvents(); }));
      // Played out to the end: the rest reaches the recording program within the next second.
      RecordOn(sink, 1.0);
      if (HasFatalFailure()) return;
      heard.push_back(sink.Taken().substr(mark));
      fellBehind.push_back(device->m_nStreamStalls + device->m_nLateLeads - behindBefore);
    }

    // Run writes what Preview played.
    ClickButton(dialog->GetDlgItemAs<QPushButton>(platform::IDOK));
    Settle();
    const std::vector<int32_t> run = ReadWavSamples(ActiveAudioDoc()->GetVexorDoc().m_strDestPath);
    ASSERT_EQ(run.size(), static_cast<size_t>(kFrames));

    for (size_t press = 0; press < heard.size(); ++press) {
      SCOPED_TRACE("preview " + std::to_string(press + 1));
      const std::vector<int16_t> played = Pcm16Samples(heard[press]);
      size_t first = 0;  // the first sounding frame's left sample
      while (first + 1 < played.size() && played[first] == 0 && played[first + 1] == 0) first += 2;
      ASSERT_LT(first + 1, played.size()) << "nothing reached the sink";
      const int64_t offset = OffsetInRun(played, first, run);
      RecordProperty(std::string(c.name) + "_preview" + std::to_string(press + 1) + "_first_sample",
                     std::to_string(offset));
      EXPECT_EQ(offset, 0) << "the first sound the sink carried is sample " << offset << " of the filtered recording"
                           << [&] {
                                size_t m = 0;
                                while (m < run.size() && first + 2 * m + 1 < played.size() &&
                                       std::abs(played[first + 2 * m] * k16BitStep - run[m]) <= k16BitStep)
                                  ++m;
                                return "; from it the first " + std::to_string(m) +
                                       " frames are the recording's, then " + Parting(played, first + 2 * m, run, m);
                              }();
      // From there on every frame of the recording, on both sides, to the last. Where the machine
      // held the program up for longer than the server holds sound, the sound goes on whole after
      // silence: a gap is allowed only where the device says it ran dry or wrote late.
      size_t at = first, n = 0;
      int gaps = 0;
      const auto silent = [&](size_t i) { return played[i] == 0 && played[i + 1] == 0; };
      for (;;) {
        size_t quietMatched = 0;  // frames matched just now that were silence
        while (n < run.size() && at + 1 < played.size() && std::abs(played[at] * k16BitStep - run[n]) <= k16BitStep &&
               played[at + 1] == played[at]) {
          quietMatched = silent(at) ? quietMatched + 1 : 0;
          ++n, at += 2;
        }
        if (n == run.size() || at + 1 >= played.size() || !silent(at)) break;
        // A gap began where the silence did, even if a quiet sample of the recording matched it.
        n -= quietMatched, at -= 2 * quietMatched;
        ++gaps;
        while (at + 1 < played.size() && silent(at)) at += 2;
      }
      EXPECT_EQ(n, run.size()) << "the sink's sound parts from the filtered recording at sample " << n << ": "
                               << Parting(played, at, run, n);
      EXPECT_LE(gaps, fellBehind[press]) << "gaps in the sound where the device did not fall behind";
    }
    ClickButton(dialog->GetDlgItemAs<QPushButton>(platform::IDCANCEL));
    Settle();
  }
  m_app.reset();
  Settle();
}

}  // namespace
