// The analyser inside the running workstation: the frame's commands open, raise and close it, and
// it takes the active file's sample rate.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>

#include "app/AppTestSupport.h"
#include "app/program/ProgramWindows.h"
#include "views/Spectrum.h"
#include "views/VexorView.h"
#include "resources/ResourceIds.h"

namespace {

class SpectrumInFrameTest : public vxtest::AudioAppTest {
 protected:
  void SetUp() override {
    vxtest::AudioAppTest::SetUp();
    app::RegisterProgramWindows();
  }
  // Runs posted deletions explicitly, because a processEvents() called outside a running event
  // loop leaves DeferredDelete events waiting. Without it SpectrumWindow() could still name the
  // closed window when a test compares it with null.
  static void Gone() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
};

TEST_F(SpectrumInFrameTest, CommandsToggleAndStartTheAnalyserForTheActiveFile) {
  Start({});
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take48.wav", 2, 48000)), 0);
  Settle();
  Frame()->OnCommand(ID_VIEW_SPECTRUM);
  CSpectrum* analyser = SpectrumWindow();
  ASSERT_NE(analyser, nullptr);
  EXPECT_EQ(analyser->Engine().m_nSampleRate, 48000);
  EXPECT_EQ(analyser->Engine().m_dStopFreq, 24000) << "limited to half the file's rate";
  // The spacing follows from the file's rate and the 1024-point transform: 48000 / 1024 = 46.875
  // Hz, rounded to two decimals.
  EXPECT_EQ(analyser->GetDlgItemAs<QComboBox>(spectrum_ids::kFreqResolution)->itemText(0).toStdString(),
            " 46.88Hz");
  Frame()->OnCommand(ID_VIEW_SPECTRUM);
  Gone();
  EXPECT_EQ(SpectrumWindow(), nullptr) << "the command closes an open analyser";

  Frame()->OnCommand(ID_TASK_OCTAVE_ANALYZER);
  analyser = SpectrumWindow();
  ASSERT_NE(analyser, nullptr);
  EXPECT_TRUE(analyser->Engine().m_bBandMode);
  // The band plot holds one point more than there are bands, as with the 31 points for 30
  // third-octave bands.
  EXPECT_EQ(analyser->GraphWidget()->Plot().m_nPoints, 11);
  Frame()->OnCommand(ID_TASK_STANDARD_FFT);
  EXPECT_EQ(SpectrumWindow(), analyser) << "brought up, not made again";
  EXPECT_FALSE(analyser->Engine().m_bBandMode);
  EXPECT_EQ(analyser->Engine().m_nN, 2048);
  // Closes the analyser and lets its deletion run, so that no window outlives the test body.
  Frame()->OnCommand(ID_VIEW_SPECTRUM);
  Gone();
}

}  // namespace
