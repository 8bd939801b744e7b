// Pictures of the panes and tool windows around the main view for review: the VU meter and the XY
// display fed with a 1 kHz tone and its third harmonic, the cursor-position window, and the Tasks
// and Fast Edit History panes of the running workstation. Runs only when VX_SCREENSHOT_DIR names a
// folder (tests/ui/screenshots.sh sets it under Xvfb).
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QMdiSubWindow>

#include <cmath>
#include <numbers>

#include "app/AppTestSupport.h"
#include "app/program/ProgramWindows.h"
#include "app/ChildFrame.h"
#include "resources/ResourceIds.h"
#include "support/TestWav.h"
#include "views/CursorWindow.h"
#include "views/MeterFeedHub.h"
#include "views/Panes.h"
#include "views/VexorView.h"
#include "views/VuMeterPane.h"
#include "views/XYDisplay.h"

namespace {

constexpr int kRate = 44100;

class PaneScreenshots : public vxtest::AudioAppTest {
 protected:
  void SetUp() override {
    m_dir = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    if (m_dir.isEmpty()) GTEST_SKIP() << "VX_SCREENSHOT_DIR is not set";
    vxtest::AudioAppTest::SetUp();
    ui::InstallQtPlatform();
    app::RegisterProgramWindows();
  }
  void TearDown() override {
    if (m_dir.isEmpty()) return;
    app::RegisterToolWindow(resources::ToolWindowKey::XYDisplay, nullptr);
    app::RegisterToolWindow(resources::ToolWindowKey::CursorPosition, nullptr);
    vxtest::AudioAppTest::TearDown();
  }
  void Save(QWidget* widget, const QString& name) {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_TRUE(widget->grab().toImage().save(m_dir + "/" + name)) << name.toStdString();
  }
  // A 1 kHz tone at about -10 dB with its third harmonic 20 dB down, the right channel a quarter
  // period behind the left.
  std::vector<int32_t> Tone(int frames) const {
    std::vector<int32_t> samples;
    for (int i = 0; i < frames; ++i) {
      for (double shift : {0.0, std::numbers::pi / 2}) {
        const double t = 2 * std::numbers::pi * 1000.0 * i / kRate - shift;
        // 24-bit scale, about a third of full scale.
        samples.push_back(static_cast<int32_t>(11000 * 256 * (std::sin(t) + 0.1 * std::sin(3 * t))));
      }
    }
    return samples;
  }
  QString m_dir;
};

TEST_F(PaneScreenshots, PanesAndToolWindowsWithAToneAndItsThirdHarmonic) {
  Start({});
  GetGlobals().SingleFileMode = 1;
  const std::vector<int32_t> tone = Tone(2 * kRate);
  vxtest::WavSpec spec;
  spec.channels = 2;
  spec.sampleRate = kRate;
  spec.bitsPerSample = 16;
  vxtest::WriteWav(m_temp / "Tone 1 kHz.wav", spec, tone);
  ASSERT_EQ(m_app->OpenWaveFile((m_temp / "Tone 1 kHz.wav").string()), 0);
  auto* view = dynamic_cast<CVexorView*>(Frame()->ActiveView());
  ASSERT_NE(view, nullptr);
  // Two edits for the history pane.
  const uint32_t second = kRate * 4;
  view->SourcePane.SetSelectionStart(second / 4);
  view->SourcePane.SetSelectionEnd(second / 2);
  Frame()->OnCommand(ID_EDIT_CUT);
  view->SourcePane.SetSelectionStart(0);
  view->SourcePane.SetSelectionEnd(second / 10);
  Frame()->OnCommand(ID_EDIT_CUT);
  view->SourcePane.SetSelectionStart(second / 10);
  view->SourcePane.SetSelectionEnd(second / 2);
  Frame()->resize(1400, 860);
  Frame()->show();
  Settle();

  // What the transport's meter update hands over while the tone plays: peaks and a block.
  MeterBlock block;
  block.format.wFormatTag = 1;
  block.format.nChannels = 2;
  block.format.nSamplesPerSec = kRate;
  block.format.wBitsPerSample = 16;
  block.format.nBlockAlign = 4;
  block.format.nAvgBytesPerSec = kRate * 4;
  for (size_t i = 0; i < 4096 * 2; ++i) {
    const auto v = static_cast<int16_t>(tone[i] >> 8);
    block.raw.push_back(static_cast<uint8_t>(v & 0xff));
    block.raw.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
  }
  const int32_t peak = 12100 * 256;
  for (int i = 0; i < 12; ++i) MeterFeedHub().ShowLevels(i < 4 ? peak + 200000 : peak, peak - 300000, kRate);
  Frame()->OnCommand(ID_VIEW_XYDISPLAY);
  Frame()->OnCommand(ID_WINDOW_TIMEDISPLAY);
  Settle();
  auto* xy = qobject_cast<views::CXYDisplay*>(Frame()->ToolWindow(resources::ToolWindowKey::XYDisplay));
  ASSERT_NE(xy, nullptr);
  xy->GetDlgItemAs<QComboBox>(views::CXYDisplay::kAveraging)->setCurrentIndex(1);
  xy->SendCommand(views::CXYDisplay::kAveraging, ui::CBN_SELCHANGE);
  for (int i = 0; i < 3; ++i) {
    MeterFeedHub().LoadXYDisplay(block);
    Settle();
  }
  Save(xy, "xy-display.png");
  views::CDisplayInfo* cursor = views::CDisplayInfo::Instance();
  ASSERT_NE(cursor, nullptr);
  view->SourcePane.PlayCursorPos = static_cast<int32_t>(second / 3);
  Frame()->UpdateCursorTime();
  Frame()->UpdateIndicators();
  Save(cursor, "cursor-window.png");
  Save(Frame()->Pane(ID_VUMETER_PANE), "vu-meter.png");
  Save(Frame()->Pane(ID_TASKS_PANE), "tasks-pane.png");
  Frame()->Pane(ID_HISTORY_PANE)->raise();
  Save(Frame()->Pane(ID_HISTORY_PANE), "history-pane.png");
  Frame()->Pane(ID_PROPERTIES_PANE)->raise();
  Save(Frame()->Pane(ID_PROPERTIES_PANE), "properties-pane.png");
  Frame()->Pane(ID_HISTORY_PANE)->raise();
  Save(Frame(), "panes-frame.png");
}

}  // namespace
