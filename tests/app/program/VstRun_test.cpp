// Run in a VST slot that holds no plug-in, in the program as it starts: the user reaches the slot
// from the VST Effects menu, declines to choose a plug-in, presses the window's Run button and sees
// the one box that says no plug-in is loaded; the document stays as it was, in both edit modes.
#include <QAction>
#include <QPushButton>

#include <filesystem>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "document/VexorDoc.h"
#include "filters/framework/gui/VstEffectWnd.h"
#include "filters/framework/VstHostFilter.h"
#include "resources/ResourceIds.h"
#include "support/Signals.h"
#include "support/TestWav.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

class VstRunTest : public AudioAppTest {};

TEST_F(VstRunTest, RunInAnEmptySlotShowsOneRefusalAndLeavesTheDocumentUnmodified) {
  for (int fastEdit : {0, 1}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic Edit");
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = fastEdit;
    WavSpec spec;
    spec.sampleRate = 8000;
    const fs::path take = m_temp / (fastEdit ? "fast.wav" : "classic.wav");
    WriteWav(take, spec, Tone(440, 0.3, 8000, 8000));
    const std::string bytes = ReadBytes(take);
    ASSERT_EQ(m_app->OpenWaveFile(take.string()), 0);
    Settle();
    CVexorDoc& doc = ActiveAudioDoc()->GetVexorDoc();
    ASSERT_FALSE(doc.IsModified());

    Frame()->UpdateCommandUI();
    QAction* slot = Frame()->Action(ID_VSTEFFECT2);
    ASSERT_TRUE(slot->isEnabled());
    slot->trigger();  // the plug-in chooser is answered with Cancel
    Settle();
    CVSTEffectWnd* window = CVSTEffectWnd::SlotWindow(1);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->VstFilter()->Plugin(), nullptr);
    auto* run = window->GetDlgItemAs<QPushButton>(platform::IDOK);
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->isVisible() && run->isEnabled());

    const size_t boxes = m_boxes.Count();
    ClickButton(run);
    Settle();
    ASSERT_EQ(m_boxes.Count(), boxes + 1);
    EXPECT_EQ(m_boxes.LastText(), "No VST plug-in is loaded in this VST window. Choose a plug-in for it first.");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(Frame()->ActiveChild()->isWindowModified());
    EXPECT_TRUE(doc.m_strDestPath.empty()) << "no destination for a run that never started";
    EXPECT_TRUE(ReadBytes(take) == bytes);
    window->SendCommand(platform::IDCANCEL);
    Settle();
    m_app.reset();
    Settle();
  }
}

}  // namespace
