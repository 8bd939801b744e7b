// Cancel in the progress window of a filter run in Classic Edit, in the program as it starts: the
// user finds no half-written result. A first run cancelled part-way leaves no destination at all,
// also one over the end of the file, whose destination starts as a shown copy of the source (and
// so with peaks of its own); a later run cancelled part-way leaves the destination the window
// showed byte for byte.
#include <QAction>
#include <QPushButton>

#include <filesystem>
#include <set>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "document/VexorDoc.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "resources/ResourceIds.h"
#include "support/Signals.h"
#include "support/FrameworkTestUtil.h"
#include "support/TestWav.h"
#include "views/VexorView.h"
#include "ui/ProgressDlg.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

// A run lets the window's events through between blocks, as the program on screen does.
class CancelRunTest : public PumpedAudioAppTest {
 protected:
  // Every file under the test's folder but the profile, with its bytes.
  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(m_temp.path()))
      if (e.is_regular_file() && e.path().extension() != ".ini") files[e.path().string()] = ReadBytes(e.path());
    return files;
  }
  // Presses the run button of the whisper enhancer's window; with `cancel`, Cancel in the progress
  // window once the run has processed part of the file.
  void Run(CFilterDialog* dialog, bool cancel) {
    std::unique_ptr<ModalAnswer> answer;
    if (cancel) {
      answer = std::make_unique<ModalAnswer>(
          [](QWidget* w) -> QWidget* {
            auto* progress = qobject_cast<ui::CProgressDlg*>(w);
            return progress && g_ProcessPos > g_ProcessStart ? progress : nullptr;
          },
          [](QWidget* w) {
            ClickButton(qobject_cast<ui::CProgressDlg*>(w)->GetDlgItemAs<QPushButton>(IDCANCEL_BUTTON));
          },
          0);
    }
    ClickButton(dialog->GetDlgItemAs<QPushButton>(platform::IDOK));
    Settle();
    if (cancel) {
      ASSERT_TRUE(answer->Answered()) << "the progress window was there to cancel";
      EXPECT_LT(g_ProcessPos, g_ProcessEnd) << "cancelled part-way";
    }
  }
};

TEST_F(CancelRunTest, ACancelledClassicRunLeavesNoHalfWrittenDestination) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  GetGlobals().UseStatusProgress = 0;
  // 20 s of stereo: many blocks.
  WavSpec spec;
  spec.channels = 2;
  WriteWav(m_temp / "take.wav", spec, Tone(440, 0.5, 44100, 20 * 44100, 2));
  ASSERT_EQ(m_app->OpenWaveFile((m_temp / "take.wav").string()), 0);
  Settle();
  Frame()->UpdateCommandUI();
  Frame()->Action(ID_FORENSICS_VIDEZIRUVIZIZIV)->trigger();
  Settle();
  auto* dialog = dynamic_cast<CFilterDialog*>(*FilterDialogHolder(71));
  ASSERT_NE(dialog, nullptr);
  CVexorDoc& doc = ActiveAudioDoc()->GetVexorDoc();

  // The first run, cancelled: no destination, nothing new on disk, nothing changed.
  const auto before = Files();
  Run(dialog, true);
  EXPECT_TRUE(doc.m_strDestPath.empty());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(Files(), before);

  // A run to the end makes the destination; the next, cancelled, leaves it as it was.
  Run(dialog, false);
  const std::string dest = doc.m_strDestPath;
  ASSERT_FALSE(dest.empty());
  ASSERT_EQ(ReadWavSamples(dest).size(), size_t{20 * 44100 * 2});
  doc.SetModifiedFlag(false);
  const auto finished = Files();
  Run(dialog, true);
  EXPECT_EQ(doc.m_strDestPath, dest);
  EXPECT_EQ(Files(), finished) << "the destination is as the finished run left it";
  EXPECT_FALSE(doc.IsModified());
  dialog->SendCommand(platform::IDCANCEL);
  Settle();
}

// The panes scroll together: a first run over the end of the file asks to make a destination that
// starts as a copy of the source, and the copy is shown (its peaks built) before the run writes.
// Cancelled, the copy goes with its peaks: nothing new is left in the working folder.
TEST_F(CancelRunTest, ACancelledFirstRunOverTheEndLeavesNoCopyOrItsPeaks) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  GetGlobals().UseStatusProgress = 0;
  WavSpec spec;
  spec.channels = 2;
  WriteWav(m_temp / "take.wav", spec, Tone(440, 0.5, 44100, 20 * 44100, 2));
  ASSERT_EQ(m_app->OpenWaveFile((m_temp / "take.wav").string()), 0);
  Settle();
  CVexorDoc& doc = ActiveAudioDoc()->GetVexorDoc();
  ASSERT_NE(doc.m_bSyncScroll, 0);
  auto* view = dynamic_cast<CVexorView*>(Frame()->ActiveView());
  ASSERT_NE(view, nullptr);
  view->SourcePane.SetSelectionStart(4 * 10 * 44100);
  view->SourcePane.SetSelectionEnd(4 * 20 * 44100);
  Frame()->UpdateCommandUI();
  Frame()->Action(ID_FORENSICS_VIDEZIRUVIZIZIV)->trigger();
  Settle();
  auto* dialog = dynamic_cast<CFilterDialog*>(*FilterDialogHolder(71));
  ASSERT_NE(dialog, nullptr);

  const auto before = Files();
  m_boxes.Answer({platform::IDYES});
  Run(dialog, true);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(doc.m_strDestPath.empty());
  EXPECT_FALSE(doc.IsModified());
  std::string left;
  for (const auto& [path, bytes] : Files())
    if (!before.contains(path)) left += path + "\n";
  EXPECT_EQ(left, "") << "left by the cancelled run";
  dialog->SendCommand(platform::IDCANCEL);
  Settle();
}

}  // namespace
