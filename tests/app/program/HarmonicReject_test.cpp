// Restoration > Harmonic Reject with the "50Hz" range and "Odd Only", in the program as it starts:
// with Run, in either way of working, the hum (the fundamental and every odd harmonic) goes from the
// first sample on, as deeply as after a second, whenever the speech over it starts, and speech
// without hum comes out as it went in; Preview plays the same filtered sound from its first block
// on (on a private PulseAudio server).
#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <thread>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/MainFrame.h"
#include "devices/PulseSound.h"
#include "devices/SoundDrivers.h"
#include "devices/Transport.h"
#include "document/VexorDoc.h"
#include "platform/Globals.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/restoration/HumFilter.h"
#include "resources/ResourceIds.h"
#include "support/FrameworkTestUtil.h"
#include "support/Signals.h"
#include "support/SoundServers.h"

namespace {

using namespace vxtest;

constexpr int kRate = 44100;
constexpr int kFrames = 3 * kRate;
constexpr unsigned kRange50Hz = 1463;
constexpr unsigned kUseIir = 3833;

// Mains hum: the 50 Hz fundamental at -30 dB of full scale (RMS) and its harmonics 2 to 5 at these
// levels. "Odd Only" treats the fundamental and the odd harmonics; the even ones stay. Once settled
// (from 2 to 3 s) a treated component is at least `steadyCutDb` under its level in the recording;
// 0 where that is not judged: the talker's pitch glides through 150 and 250 Hz, where this measure
// cannot tell hum left from the speech the notch takes with it.
struct HumHarmonic {
  int number;
  double db;
  double steadyCutDb;
};
constexpr HumHarmonic kHum[] = {{1, -30.0, 25.0}, {2, -38.0, 0}, {3, -36.0, 0}, {4, -42.0, 0}, {5, -40.5, 0}};
bool Treated(int harmonic) { return harmonic % 2 == 1; }

// The harmonics of the hum whose number passes `which`, at sample n.
template <typename Which>
double HumOf(int n, Which which) {
  double v = 0;
  for (const HumHarmonic& h : kHum)
    if (which(h.number))
      v += std::sqrt(2.0) * std::pow(10.0, h.db / 20) * kFullScale *
           std::sin(2 * std::numbers::pi * 50 * h.number * n / kRate + 0.7 * h.number);
  return v;
}
double Hum(int n) {
  return HumOf(n, [](int) { return true; });
}
// What the filter leaves of the hum.
double KeptHum(int n) {
  return HumOf(n, [](int h) { return !Treated(h); });
}

// A voiced talker from `start` seconds on: a pitch gliding `glide` Hz either side of `pitch` (by
// default 110..170 Hz) with its harmonics under two formants, in syllables; peak 0.3 of full scale.
std::vector<double> Speech(double start, double pitch = 140.0, double glide = 30.0) {
  std::vector<double> x(kFrames, 0.0);
  double phase = 0;
  for (int n = static_cast<int>(start * kRate); n < kFrames; ++n) {
    const double t = static_cast<double>(n) / kRate - start;
    const double f0 = pitch + glide * std::sin(2 * std::numbers::pi * 1.3 * t);
    phase += 2 * std::numbers::pi * f0 / kRate;
    const double syllable = std::sin(2 * std::numbers::pi * 2.2 * t + 0.4);
    const double envelope = syllable > 0 ? std::sqrt(syllable) : 0.0;
    double v = 0;
    for (int k = 1; k * f0 < 4000; ++k) {
      const double f = k * f0;
      v += (1.0 / (1.0 + std::pow((f - 600.0) / 250.0, 2)) + 0.6 / (1.0 + std::pow((f - 1700.0) / 350.0, 2)) + 0.05) /
           std::sqrt(k) * std::sin(k * phase);
    }
    x[n] = 0.1 * kFullScale * envelope * v;
  }
  return x;
}

// RMS level in dB of full scale of a - b over [from, to) seconds.
double LevelDb(const std::vector<double>& a, const std::vector<double>& b, double from, double to) {
  double sum = 0;
  const int n0 = static_cast<int>(from * kRate), n1 = static_cast<int>(to * kRate);
  for (int n = n0; n < n1; ++n) sum += (a[n] - b[n]) * (a[n] - b[n]);
  return 10 * std::log10(sum / (n1 - n0) / (static_cast<double>(kFullScale) * kFullScale) + 1e-30);
}

// Level in dB of full scale (RMS) of the `hz` component of a - b over [from, to) seconds (Hann
// window).
double ToneDb(const std::vector<double>& a, const std::vector<double>& b, double hz, double from, double to) {
  const int n0 = static_cast<int>(from * kRate), n1 = static_cast<int>(to * kRate);
  std::complex<double> sum = 0;
  double weights = 0;
  for (int n = n0; n < n1; ++n) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (n - n0 + 0.5) / (n1 - n0));
    sum += w * (a[n] - b[n]) * std::polar(1.0, -2 * std::numbers::pi * hz * n / kRate);
    weights += w;
  }
  return 20 * std::log10(2 * std::abs(sum) / weights / kFullScale / std::sqrt(2.0) + 1e-30);
}

class HarmonicRejectProgramTest : public AudioAppTest {
 protected:
  // Opens `input` as a recording of `bits` bits and opens Harmonic Reject over it with the "50Hz"
  // range, "Use IIR" as asked.
  CFilterDialog* OpenWithDialog(const std::vector<double>& input, const std::string& name, bool useIir, int bits = 24) {
    std::vector<int32_t> samples(input.size());
    for (size_t i = 0; i < input.size(); ++i) samples[i] = static_cast<int32_t>(std::lround(input[i]));
    WavSpec spec;
    spec.channels = 1;
    spec.bitsPerSample = bits;
    WriteWav(m_temp / name, spec, samples);
    EXPECT_EQ(m_app->OpenWaveFile((m_temp / name).string()), 0);
    Settle();
    Trigger(ID_FILTER_HUMANDBUZZ);
    auto* dialog = dynamic_cast<CFilterDialog*>(*FilterDialogHolder(CHumFilter::kFilterType));
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return nullptr;
    // On its round mark, as a user clicks it: a radio button takes clicks on its mark and label
    // only. (As ClickButton does, a click the new window did not take is given again.)
    auto* range50 = dialog->GetDlgItemAs<QAbstractButton>(kRange50Hz);
    for (int attempt = 0; attempt < 2 && !range50->isChecked(); ++attempt)
      QTest::mouseClick(range50, Qt::LeftButton, Qt::NoModifier, QPoint(7, range50->height() / 2));
    EXPECT_TRUE(range50->isChecked());
    auto* iir = dialog->GetDlgItemAs<QAbstractButton>(kUseIir);
    for (int attempt = 0; attempt < 2 && iir->isChecked() != useIir; ++attempt)
      QTest::mouseClick(iir, Qt::LeftButton, Qt::NoModifier, QPoint(7, iir->height() / 2));
    EXPECT_EQ(iir->isChecked(), useIir);
    EXPECT_EQ(dialog->GetFilter()->m_nParam[7], 0);
    EXPECT_EQ(dialog->GetFilter()->m_nParam[3], 0) << "Odd Only";
    EXPECT_EQ(dialog->GetFilter()->m_nParam[0], 5000);
    EXPECT_EQ(dialog->GetFilter()->m_nParam[5], useIir ? 1 : 0);
    return dialog;
  }
  // Presses Run in the dialog and gives back the result.
  std::vector<double> PressRun(CFilterDialog* dialog, size_t frames) {
    ClickButton(dialog->GetDlgItemAs<QPushButton>(platform::IDOK));
    Settle();
    const std::string dest = ActiveAudioDoc()->GetVexorDoc().m_strDestPath;
    const std::vector<int32_t> out = ReadWavSamples(dest);
    EXPECT_EQ(out.size(), frames) << dest;
    return {out.begin(), out.end()};
  }
  // Opens `input` as a recording, runs Harmonic Reject on it with the "50Hz" range and Run, and
  // gives back the result.
  std::vector<double> Run(const std::vector<double>& input, const std::string& name, bool useIir) {
    CFilterDialog* dialog = OpenWithDialog(input, name, useIir);
    return dialog ? PressRun(dialog, input.size()) : std::vector<double>{};
  }
};

TEST_F(HarmonicRejectProgramTest, HumGoesFromTheFirstSampleWheneverTheSpeechStarts) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  // Each recording is run twice: as it is, and after about two seconds of its hum alone, which the
  // filter has heard long enough to be settled. Every tenth of the first second must come out as
  // clean as the same tenth does from the settled filter, and so must each treated harmonic of the
  // first tenth on its own (the speech's harmonics that the notches touch make part of what is
  // left, the same in both: the settling stretch is a whole number of the FFT mode's hops, so that
  // its frames fall on the speech alike).
  constexpr int kSettle = 22 * CHumFilter::kHalfFrame;
  for (bool useIir : {true, false}) {
    for (double start : {0.0, 0.1, 1.0}) {
      SCOPED_TRACE(std::string(useIir ? "IIR" : "FFT") + ", speech from " + std::to_string(start) + " s");
      const std::vector<double> speech = Speech(start);
      std::vector<double> input(kFrames), kept(kFrames), settled(kSettle + kFrames);
      for (int n = 0; n < kFrames; ++n) {
        input[n] = speech[n] + Hum(n);
        kept[n] = speech[n] + KeptHum(n);
      }
      for (int n = 0; n < kSettle + kFrames; ++n) settled[n] = (n < kSettle ? 0.0 : speech[n - kSettle]) + Hum(n - kSettle);
      const std::string tag = std::string(useIir ? "iir" : "fft") + std::to_string(static_cast<int>(start * 10));
      const std::vector<double> out = Run(input, "speech" + tag + ".wav", useIir);
      const std::vector<double> reference = Run(settled, "settled" + tag + ".wav", useIir);
      ASSERT_EQ(out.size(), input.size());
      ASSERT_EQ(reference.size(), settled.size());
      const std::vector<double> settledOut(reference.begin() + kSettle, reference.end());
      for (int tenth = 0; tenth < 10; ++tenth) {
        const double from = tenth / 10.0;
        const double level = LevelDb(out, kept, from, from + 0.1);
        const double steady = LevelDb(settledOut, kept, from, from + 0.1);
        RecordProperty(tag + "_tenth" + std::to_string(tenth), std::to_string(level) + " / " + std::to_string(steady));
        EXPECT_LT(level, steady + 3.0) << from << " s; settled " << steady;
      }
      for (const HumHarmonic& h : kHum) {
        if (!Treated(h.number)) continue;
        const double hz = 50.0 * h.number;
        const double level = ToneDb(out, kept, hz, 0.0, 0.1), steady = ToneDb(settledOut, kept, hz, 0.0, 0.1);
        RecordProperty(tag + "_first_tenth_" + std::to_string(static_cast<int>(hz)) + "Hz_dB",
                       std::to_string(level) + " / " + std::to_string(steady));
        // (45 dB under the hum counts as gone where the settled filter takes it deeper still.)
        EXPECT_LT(level, std::max(steady + 3.0, h.db - 45.0)) << hz << " Hz in the first tenth; settled " << steady;
        if (h.steadyCutDb == 0) continue;
        const double cut = ToneDb(out, speech, hz, 2.0, 3.0) - ToneDb(input, speech, hz, 2.0, 3.0);
        RecordProperty(tag + "_steady_" + std::to_string(static_cast<int>(hz)) + "Hz_cut_dB", std::to_string(cut));
        EXPECT_LT(cut, -h.steadyCutDb) << hz << " Hz from 2 to 3 s";
      }
    }
  }
  // Speech without hum, with the speech starting at once: the filter leaves it alone.
  const std::vector<double> clean = Speech(0.0);
  const std::vector<double> out = Run(clean, "clean.wav", true);
  ASSERT_EQ(out.size(), clean.size());
  EXPECT_LT(LevelDb(out, clean, 0.0, 3.0), LevelDb(clean, std::vector<double>(kFrames, 0.0), 0.0, 3.0) - 40.0);
}

// Hum of three odd harmonics (50, 150 and 250 Hz, each at -40 dB of full scale) from the first
// sample, through the resonators with the dialog's attenuation: each harmonic is as low in the
// result's first tenth of a second as the settled filter leaves it (-80 dB with hum alone), with
// a talker whose pitch glides from 80 to 160 Hz starting after that tenth or at once. (The notches
// once started from a state that missed the hum by several per cent, or not at all where the
// talker crossed the harmonic often: their settling left it 10 dB and more above that level.)
TEST_F(HarmonicRejectProgramTest, IirLeavesEachHarmonicAtItsSteadyLevelFromTheFirstTenth) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  constexpr int kSettle = 22 * CHumFilter::kHalfFrame;
  static constexpr int kHarmonics[] = {1, 3, 5};
  auto hum = [](int n) {
    double v = 0;
    for (int h : kHarmonics)
      v += std::sqrt(2.0) * 0.01 * kFullScale * std::sin(2 * std::numbers::pi * 50 * h * n / kRate + 0.8 * h);
    return v;
  };
  for (double start : {0.1, 0.0}) {
    SCOPED_TRACE("speech from " + std::to_string(start) + " s");
    const std::vector<double> speech = Speech(start, 120.0, 40.0);
    std::vector<double> input(kFrames), settled(kSettle + kFrames);
    for (int n = 0; n < kFrames; ++n) input[n] = speech[n] + hum(n);
    for (int n = 0; n < kSettle + kFrames; ++n) settled[n] = (n < kSettle ? 0.0 : speech[n - kSettle]) + hum(n - kSettle);
    const std::string tag = "three" + std::to_string(static_cast<int>(start * 10));
    const std::vector<double> out = Run(input, tag + ".wav", true);
    const std::vector<double> reference = Run(settled, tag + "settled.wav", true);
    ASSERT_EQ(out.size(), input.size());
    ASSERT_EQ(reference.size(), settled.size());
    const std::vector<double> settledOut(reference.begin() + kSettle, reference.end());
    for (int h : kHarmonics) {
      const double hz = 50.0 * h;
      const double level = ToneDb(out, speech, hz, 0.0, 0.1), steady = ToneDb(settledOut, speech, hz, 0.0, 0.1);
      RecordProperty(tag + "_first_tenth_" + std::to_string(static_cast<int>(hz)) + "Hz_dB",
                     std::to_string(level) + " / " + std::to_string(steady));
      EXPECT_LT(level, steady + 3.0) << hz << " Hz in the first tenth; settled " << steady;
      if (start > 0) {
        EXPECT_NEAR(steady, -80.0, 1.0) << hz << " Hz";
      }
    }
  }
}

class HarmonicRejectPreviewTest : public HarmonicRejectProgramTest {
 protected:
  void TearDown() override {
    HarmonicRejectProgramTest::TearDown();
    unsetenv("PULSE_SERVER");
  }
  // False (the test skips) without pulseaudio.
  bool ServePulse() { return vxtest::ServeFromPrivatePulse(m_server); }
  PrivatePulseServer m_server;
};

// Preview in the dialog plays the filtered sound at once: the first sound reaches the sound device
// while the filter has been given only its first blocks of the recording (holding the first second
// back to measure its hum, it had been given over a second), it is the recording's first sample on,
// with the hum gone from the start as deeply as later on, and it is what Run then writes.
TEST_F(HarmonicRejectPreviewTest, PreviewPlaysTheFilteredSoundFromTheRecordingsStart) {
  if (!ServePulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  GetGlobals().LoopPreview = 0;
  // The device starts with the first block it is given, so what it waits for is the filter's.
  GetGlobals().PreRollBuffs = 1;
  auto* device = dynamic_cast<CDirectSound*>(SoundDevice());
  ASSERT_NE(device, nullptr) << "PulseAudio is the program's sound layer";

  const std::vector<double> speech = Speech(0.1);
  std::vector<double> input(kFrames);
  for (int n = 0; n < kFrames; ++n) input[n] = speech[n] + Hum(n);
  for (bool useIir : {true, false}) {
    SCOPED_TRACE(useIir ? "IIR" : "FFT");
    const std::string tag = useIir ? "iir" : "fft";
    CFilterDialog* dialog = OpenWithDialog(input, "preview" + tag + ".wav", useIir, 16);
    ASSERT_NE(dialog, nullptr);

    // How far into the recording the filter has been given its input when the device first takes
    // sound: the device takes it on the main thread as the preview queues a block, between the
    // filter's blocks. (The device's own thread only goes on with what was started.)
    std::mutex lock;
    std::string delivered;
    int64_t fedFrames = -1;
    const std::thread::id mainThread = std::this_thread::get_id();
    // Once the sound is under way the preview is held up for a second where it next lets events
    // in, as a loaded machine may hold it: the device runs dry, and the preview must still play
    // all the rest.
    const int stallsBefore = device->m_nStreamStalls.load();
    device->m_PlayTap = [&](const uint8_t* data, size_t bytes) {
      std::lock_guard guard(lock);
      delivered.append(reinterpret_cast<const char*>(data), bytes);
      if (fedFrames < 0 && std::this_thread::get_id() == mainThread) {
        fedFrames = (g_ProcessPos - g_ProcessStart) / 2;
        QTimer::singleShot(0, qApp, [] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
      }
    };
    ClickButton(dialog->GetDlgItemAs<QPushButton>(IDC_FILTER_PREVIEW));
    ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped && !g_Busy; },
                          [] { QApplication::processEvents(); }));
    device->m_PlayTap = nullptr;

    std::vector<double> played;
    {
      std::lock_guard guard(lock);
      for (int16_t v : Pcm16Samples(delivered)) played.push_back(v * 256.0);
    }
    EXPECT_GT(device->m_nStreamStalls.load(), stallsBefore) << "the device ran dry on the way";
    ASSERT_EQ(played.size(), input.size()) << "the preview plays the whole recording, to its last block";
    RecordProperty(tag + "_fed_ms", std::to_string(fedFrames * 1000 / kRate));
    EXPECT_GE(fedFrames, 0);
    EXPECT_LT(fedFrames, kRate / 2) << "frames of the recording the filter took before the first sound";
    // The first tenth is hum alone: the hum goes from it as deeply as later on, under the speech.
    // (The 50 Hz component alone: the FFT mode's frames also spread its cuts of the speech.)
    const double first = ToneDb(played, speech, 50, 0.0, 0.1), steady = ToneDb(played, speech, 50, 1.5, 2.5);
    RecordProperty(tag + "_first_tenth_50Hz_dB", std::to_string(first) + " / " + std::to_string(steady));
    EXPECT_LT(first, steady + 3.0);
    EXPECT_LT(first, ToneDb(input, speech, 50, 0.0, 0.1) - 30.0);

    // Run writes what Preview played (up to the last bit of the 16-bit playback).
    const std::vector<double> run = PressRun(dialog, input.size());
    ASSERT_EQ(run.size(), input.size());
    size_t differs = 0;
    while (differs < played.size() && std::fabs(run[differs] - played[differs]) <= 256.0) ++differs;
    EXPECT_EQ(differs, played.size()) << "the preview parts from the run at sample " << differs;
  }
  m_app.reset();
  Settle();
}

}  // namespace
