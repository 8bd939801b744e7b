// Pictures of the main view for review: the waveform, the spectrogram and the histogram of a sweep
// with noise and a clipped stretch, in the single-pane and the two-pane layouts. Runs only when
// VX_SCREENSHOT_DIR names a folder (tests/ui/screenshots.sh sets it under Xvfb).
#include <gtest/gtest.h>

#include <QApplication>

#include "ViewTestSupport.h"
#include "platform/Pump.h"
#include "resources/ResourceIds.h"
#include "views/AnalysisRunner.h"

namespace viewtest {
namespace {

class Screenshots : public ViewBench {
 protected:
  void SetUp() override {
    m_dir = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    if (m_dir.isEmpty()) GTEST_SKIP() << "VX_SCREENSHOT_DIR is not set";
    ViewBench::SetUp();
    m_previousPump = platform::SetPumpHandler([] { QCoreApplication::processEvents(); });
  }
  void TearDown() override {
    if (m_dir.isEmpty()) return;
    ViewBench::TearDown();
    platform::SetPumpHandler(m_previousPump);
  }
  // Lets the queued computations run, then saves the view as it shows.
  void Save(const QString& name) {
    view->repaint();
    for (int i = 0; i < 100 && views::CAnalysisRunner::Instance().Busy(); ++i) QApplication::processEvents();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    const QImage image = view->grab().toImage();
    EXPECT_TRUE(image.save(m_dir + "/" + name)) << name.toStdString();
  }

  QString m_dir;
  platform::PumpHandler m_previousPump;
};

TEST_F(Screenshots, MainViewWaveformSpectrogramAndHistogram) {
  const std::string path = MakeSweepNoiseClip("Sweep and clip.wav", 8.0);
  CVexorView& v = Open(path, true, {1200, 560});
  Save("view-waveform.png");
  v.SendCommand(IDC_SPECTROGRAM_BUTTON);
  Save("view-spectrogram.png");
  v.SendCommand(IDC_HISTOGRAM_BUTTON);
  Save("view-histogram.png");

  // Two panes: the recording above, its spectrogram below, path rows shown.
  view.reset();
  doc.reset();
  GetGlobals().CleanDisp = 0;
  CVexorView& two = Open(path, false, {1200, 760});
  two.SendCommand(IDC_SPECTROGRAM_BUTTON);
  Save("view-two-panes-spectrogram.png");
}

}  // namespace
}  // namespace viewtest
