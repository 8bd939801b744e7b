// Opening a recording whose outline (peak file) must be built first, in the program as it starts:
// the build shows its progress with Cancel and the program keeps answering; Cancel opens nothing
// and leaves no half-built peak file, and the user's markers stay.
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "app/DocumentServices.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "resources/ResourceIds.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "ui/ProgressDlg.h"
#include "wave/PeakFile.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

class OpenOutlineTest : public AudioAppTest {
 protected:
  void SetUp() override {
    AudioAppTest::SetUp();
    platform::SetPumpHandler([] { QApplication::processEvents(); });
    // The window shows from the first piece, so that a small file shows it too.
    app::CQtDocumentHost::LongStepShowDelayMs = 0;
  }
  void TearDown() override {
    app::CQtDocumentHost::LongStepShowDelayMs = 400;
    platform::SetPumpHandler(nullptr);
    AudioAppTest::TearDown();
  }
  std::string LongTake() {
    WavSpec spec;
    spec.channels = 2;
    WriteWav(m_temp / "take.wav", spec, Tone(440, 0.5, 44100, 10 * 44100, 2));
    return (m_temp / "take.wav").string();
  }
  // Acts on the outline's progress window while the open runs, keeping its text.
  std::unique_ptr<ModalAnswer> OnProgress(bool cancel) {
    return std::make_unique<ModalAnswer>(
        ModalAnswer::Of<ui::CProgress2Dlg>(),
        [this, cancel](QWidget* w) {
          auto* progress = qobject_cast<ui::CProgress2Dlg*>(w);
          m_message = progress->m_strMessage;
          m_modal = progress->isModal();
          if (cancel) ClickButton(progress->GetDlgItemAs<QPushButton>(IDCANCEL_BUTTON));
        },
        0);
  }
  std::string m_message;
  bool m_modal = false;
};

TEST_F(OpenOutlineTest, TheOutlineIsBuiltUnderAProgressWindowInBothEditingModes) {
  for (int fastEdit : {0, 1}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic Edit");
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = fastEdit;
    const std::string take = LongTake();
    fs::remove(GetPeakFileNameFor(take));
    auto progress = OnProgress(false);
    ASSERT_EQ(m_app->OpenWaveFile(take), 0);
    // Answered while the open ran: the window is gone once the file is open.
    EXPECT_TRUE(progress->Answered());
    EXPECT_EQ(m_message, "Building the waveform outline of take.wav...");
    EXPECT_TRUE(m_modal) << "nothing else starts on the files meanwhile";
    EXPECT_EQ(Frame()->Children().size(), 1u);
    EXPECT_TRUE(IsPeakFileCurrent(take, GetPeakFileNameFor(take)));
    // Opened again, the outline is current: no window.
    Frame()->Children().front()->close();
    Settle();
    auto again = OnProgress(false);
    ASSERT_EQ(m_app->OpenWaveFile(take), 0);
    EXPECT_FALSE(again->Answered());
    m_app.reset();
    Settle();
  }
}

// Cancel opens nothing: the new peak file goes; an outdated one keeps its markers and stays
// outdated, so that the next open builds it again.
TEST_F(OpenOutlineTest, CancelOpensNothingAndLeavesNoHalfBuiltOutline) {
  StartProgramAsUsersDo(m_app);
  const std::string take = LongTake();
  const std::string peaks = GetPeakFileNameFor(take);
  for (bool outdated : {false, true}) {
    SCOPED_TRACE(outdated ? "outdated peak file with a marker" : "no peak file");
    fs::remove(peaks);
    MarkerSlot marker{};
    marker.position = 4000;
    std::snprintf(marker.label, sizeof marker.label, "door");
    if (outdated) {
      CPeakFile builder;
      ASSERT_EQ(builder.BuildPeakFile(take, 0, 0, 1, &marker), 0);
      fs::last_write_time(peaks, fs::last_write_time(take) - std::chrono::hours(1));
    }
    auto cancel = OnProgress(true);
    EXPECT_NE(m_app->OpenWaveFile(take), 0);
    ASSERT_TRUE(cancel->Answered());
    EXPECT_TRUE(Frame()->Children().empty());
    EXPECT_EQ(g_Abort.load(), 0) << "the next operation starts clear";
    EXPECT_FALSE(IsPeakFileCurrent(take, peaks));
    EXPECT_EQ(fs::exists(peaks), outdated);
    if (outdated) {
      EXPECT_EQ(fs::file_size(peaks), kPeakHeaderSize) << "no half-built peaks";
      int count = 0;
      MarkerSlot read[kMaxMarkers] = {};
      CPeakFile header;
      ASSERT_TRUE(header.ReadPeakHeader(&count, take, read));
      ASSERT_EQ(count, 1);
      EXPECT_STREQ(read[0].label, "door");
    }
  }
  // Not cancelled, the same file opens.
  auto progress = OnProgress(false);
  ASSERT_EQ(m_app->OpenWaveFile(take), 0);
  EXPECT_EQ(Frame()->Children().size(), 1u);
}

}  // namespace
