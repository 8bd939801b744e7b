// Restoration > Harmonic Reject with the "50Hz" range and Run, in the program as it starts: the hum
// goes from the first sample on, as deeply as after a second, whenever the speech over it starts,
// and speech without hum comes out as it went in.
#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <numbers>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "document/VexorDoc.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/restoration/HumFilter.h"
#include "resources/ResourceIds.h"
#include "support/FrameworkTestUtil.h"
#include "support/Signals.h"

namespace {

using namespace vxtest;

constexpr int kRate = 44100;
constexpr int kFrames = 3 * kRate;
constexpr unsigned kRange50Hz = 1463;

// A voiced talker from `start` seconds on: a gliding 110..170 Hz pitch with its harmonics under two
// formants, in syllables; peak 0.3 of full scale.
std::vector<double> Speech(double start) {
  std::vector<double> x(kFrames, 0.0);
  double phase = 0;
  for (int n = static_cast<int>(start * kRate); n < kFrames; ++n) {
    const double t = static_cast<double>(n) / kRate - start;
    const double f0 = 140.0 + 30.0 * std::sin(2 * std::numbers::pi * 1.3 * t);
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

class HarmonicRejectProgramTest : public AudioAppTest {
 protected:
  // Opens `input` as a recording, runs Harmonic Reject on it with the "50Hz" range and Run, and
  // gives back the result.
  std::vector<double> Run(const std::vector<double>& input, const std::string& name) {
    std::vector<int32_t> samples(input.size());
    for (size_t i = 0; i < input.size(); ++i) samples[i] = static_cast<int32_t>(std::lround(input[i]));
    WavSpec spec;
    spec.channels = 1;
    spec.bitsPerSample = 24;
    WriteWav(m_temp / name, spec, samples);
    EXPECT_EQ(m_app->OpenWaveFile((m_temp / name).string()), 0);
    Settle();
    Trigger(ID_FILTER_HUMANDBUZZ);
    auto* dialog = dynamic_cast<CFilterDialog*>(*FilterDialogHolder(CHumFilter::kFilterType));
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return {};
    // On its round mark, as a user clicks it: a radio button takes clicks on its mark and label
    // only. (As ClickButton does, a click the new window did not take is given again.)
    auto* range50 = dialog->GetDlgItemAs<QAbstractButton>(kRange50Hz);
    for (int attempt = 0; attempt < 2 && !range50->isChecked(); ++attempt)
      QTest::mouseClick(range50, Qt::LeftButton, Qt::NoModifier, QPoint(7, range50->height() / 2));
    EXPECT_TRUE(range50->isChecked());
    EXPECT_EQ(dialog->GetFilter()->m_nParam[7], 0);
    EXPECT_EQ(dialog->GetFilter()->m_nParam[0], 5000);
    ClickButton(dialog->GetDlgItemAs<QPushButton>(platform::IDOK));
    Settle();
    const std::string dest = ActiveAudioDoc()->GetVexorDoc().m_strDestPath;
    const std::vector<int32_t> out = ReadWavSamples(dest);
    EXPECT_EQ(out.size(), input.size()) << dest;
    return {out.begin(), out.end()};
  }
};

TEST_F(HarmonicRejectProgramTest, HumGoesFromTheFirstSampleWheneverTheSpeechStarts) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  // 50 Hz hum at -30 dB of full scale (RMS).
  auto hum = [](int n) {
    return std::sqrt(2.0) * std::pow(10.0, -30.0 / 20) * kFullScale * std::sin(2 * std::numbers::pi * 50 * n / kRate + 0.7);
  };
  // Each recording is run twice: as it is, and after two seconds of its hum alone, which the filter
  // has heard long enough to be settled. Every tenth of the first second must come out as clean
  // as the same tenth does from the settled filter (the speech's harmonics that the notches touch
  // make part of what is left, the same in both).
  constexpr int kSettle = 2 * kRate;
  for (double start : {0.0, 0.1, 1.0}) {
    SCOPED_TRACE("speech from " + std::to_string(start) + " s");
    const std::vector<double> speech = Speech(start);
    std::vector<double> input(kFrames), settled(kSettle + kFrames), settledSpeech(kSettle + kFrames, 0.0);
    for (int n = 0; n < kFrames; ++n) input[n] = speech[n] + hum(n);
    for (int n = 0; n < kSettle + kFrames; ++n) {
      settledSpeech[n] = n < kSettle ? 0.0 : speech[n - kSettle];
      settled[n] = settledSpeech[n] + hum(n - kSettle);
    }
    const std::string tag = std::to_string(static_cast<int>(start * 10));
    const std::vector<double> out = Run(input, "speech" + tag + ".wav");
    const std::vector<double> reference = Run(settled, "settled" + tag + ".wav");
    ASSERT_EQ(out.size(), input.size());
    ASSERT_EQ(reference.size(), settled.size());
    EXPECT_LT(LevelDb(out, speech, 2.0, 3.0), -60.0);
    for (int tenth = 0; tenth < 10; ++tenth) {
      const double from = tenth / 10.0;
      const double level = LevelDb(out, speech, from, from + 0.1);
      const double steady = LevelDb(reference, settledSpeech, from + 2.0, from + 2.1);
      RecordProperty("start" + tag + "_tenth" + std::to_string(tenth), std::to_string(level) + " / " + std::to_string(steady));
      EXPECT_LT(level, steady + 3.0) << from << " s; settled " << steady;
    }
  }
  // Speech without hum, with the speech starting at once: the filter leaves it alone.
  const std::vector<double> clean = Speech(0.0);
  const std::vector<double> out = Run(clean, "clean.wav");
  ASSERT_EQ(out.size(), clean.size());
  EXPECT_LT(LevelDb(out, clean, 0.0, 3.0), LevelDb(clean, std::vector<double>(kFrames, 0.0), 0.0, 3.0) - 40.0);
}

}  // namespace
