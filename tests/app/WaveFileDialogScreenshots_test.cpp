// Pictures of the wave-file dialogs as the running program shows them: Save As, File Information,
// Broadcast Wave details, the wave header editor and split/combine, reached through the
// program's own commands and buttons, each saved as a PNG in VX_SCREENSHOT_DIR (skipped without it)
// and checked to fit a 1366x768 screen. Run under a virtual X display: tests/ui/screenshots.sh.
#include <QApplication>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/program/ProgramWindows.h"
#include "resources/ResourceIds.h"
#include "support/TestWav.h"
#include "wave/gui/BWFInfoDialog.h"
#include "wave/gui/FileInfoDialog.h"

namespace {

using namespace vxtest;

class WaveFileDialogScreenshots : public AudioAppTest {
 protected:
  void Save(QWidget* dialog, const char* name) {
    ASSERT_NE(dialog, nullptr) << name;
    QApplication::processEvents();
    const QRect frame = dialog->frameGeometry();
    EXPECT_LE(frame.width(), 1366) << name;
    EXPECT_LE(frame.height(), 768) << name;
    EXPECT_TRUE(dialog->grab().save(m_dir + "/" + name)) << name;
  }
  // Pictures the first modal window that opens after `start`, then closes it (a nested one, shown
  // by `inner` from the first, is pictured as `innerName` before).
  void Picture(const std::function<void()>& start, const char* name, unsigned innerButton = 0,
               const char* innerName = nullptr) {
    QTimer::singleShot(200, [=, this] { Poll(name, innerButton, innerName, 500); });
    start();
    Settle();
  }
  void Poll(const char* name, unsigned innerButton, const char* innerName, int left) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
      Save(modal, name);
      if (innerButton) {
        // The window the button opens is pictured and closed first, then this one.
        QTimer::singleShot(200, [=, this] { Poll(innerName, 0, nullptr, 500); });
        if (auto* dialog = qobject_cast<ui::CDialog*>(modal)) dialog->SendCommand(innerButton);
      }
      modal->close();
      return;
    }
    if (left > 0) QTimer::singleShot(20, [=, this] { Poll(name, innerButton, innerName, left - 1); });
  }
  QString m_dir;
};

TEST_F(WaveFileDialogScreenshots, EachWaveFileDialogInTheRunningProgram) {
  m_dir = qEnvironmentVariable("VX_SCREENSHOT_DIR");
  if (m_dir.isEmpty()) GTEST_SKIP() << "VX_SCREENSHOT_DIR is not set";
  app::RegisterProgramWindows();
  Start({});
  GetGlobals().SingleFileMode = 0;
  WavSpec spec;
  spec.channels = 2;
  spec.bext = MakeBextBody("Interview 7, room 2", "Examiner", "CASE-2024-0042", "2024-03-05", "09:07:03", 441000,
                           "A=PCM,F=44100,W=16,M=stereo,T=field recorder\r\nA=PCM,F=44100,W=16,M=stereo,T=copy\r\n");
  std::vector<int32_t> samples(2 * 44100);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>((i * 7919) % 65536) * 64;
  const std::string path = (m_temp / "Interview.wav").string();
  WriteWav(path, spec, samples);
  ASSERT_EQ(m_app->OpenWaveFile(path), 0);
  Frame()->showMaximized();
  Settle();

  Picture([this] { Frame()->OnCommand(ID_VIEW_FILEINFO); }, "file-info.png", 3780, "bwf-info.png");
  Picture([this] { Frame()->OnCommand(ID_VIEW_FILEINFO); }, "file-info.png", 3781, "wave-header.png");
  Picture([this] { Frame()->OnCommand(ID_FILE_SAVESOURCEAS); }, "save-as.png");
  Picture([this] { Frame()->OnCommand(ID_CDPREP_FILESPLITANDRECOMBINE); }, "split-combine.png");
}

}  // namespace
