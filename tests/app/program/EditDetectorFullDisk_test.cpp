// Edit Detection's Run in Classic Edit on a full disk, into a destination the user opened: the
// question "File exists" answered No writes nothing at all, so nothing can fail unsaid; answered Yes,
// the write that fails is named with the system's cause. Either way the user's files stay as they
// were.
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "forensics/gui/AnalysisDialogs.h"
#include "platform/MessageBox.h"
#include "resources/ResourceIds.h"
#include "support/Fixtures.h"
#include "support/FrameworkTestUtil.h"
#include "support/SmallDisk.h"
#include "views/VexorView.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

class EditDetectorFullDiskTest : public AudioAppTest {
 protected:
  FileDialogRecorder m_files;
};

TEST_F(EditDetectorFullDiskTest, ARunIntoTheUsersDestinationOnAFullDiskSaysWhyOrWritesNothing) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  const std::string call = NoiseTake(m_temp / "phone call.wav", 1.0, 22050, 5);
  const std::string interview = NoiseTake(m_temp / "interview.wav", 1.0, 22050, 7);
  const std::string callBytes = ReadBytes(call);
  const std::string interviewBytes = ReadBytes(interview);
  ASSERT_EQ(m_app->OpenWaveFile(call), 0) << m_boxes.LastText();
  Settle();
  // The answer is set before the command because the file dialog is asked for while the command
  // runs; it is withdrawn afterwards so that no later dialog is given the interview's path.
  m_files.Answer(interview);
  Trigger(ID_FILE_OPENDESTINATION);
  m_files.Answer(std::nullopt);
  Settle();
  Trigger(ID_SELECT_DEST_PANE);
  Trigger(ID_EDITDETECTION_DCOFFSETDETECTOR);
  auto* window = forensic_gui::CEditDetector::Instance();
  ASSERT_NE(window, nullptr);
  for (const int answer : {platform::IDNO, platform::IDYES}) {
    SCOPED_TRACE(answer == platform::IDNO ? "No" : "Yes");
    // The recorder keeps the boxes of both passes, so this count marks where the current pass
    // begins: shown[from] is its first box.
    const size_t from = m_boxes.Count();
    // Declared outside the block because the disk object, which holds the list of failed writes,
    // is gone by the time the checks read it.
    std::set<std::string> failed;
    {
      SmallDisk disk(m_temp.path(), 0, ENOSPC);
      m_boxes.Answer({answer});
      window->SendCommand(platform::IDOK);
      // The run can outlast the command that starts it, so the disk has to stay full until the run
      // has ended; Settle keeps events moving meanwhile.
      ASSERT_TRUE(WaitUntil([] { return !forensic_gui::CEditDetector::Running(); }, [] { Settle(); }));
      Settle();
      failed = disk.Failed();
    }
    const auto shown = m_boxes.Shown();
    ASSERT_GT(shown.size(), from);
    EXPECT_EQ(shown[from].caption, "File exists");
    if (answer == platform::IDNO) {
      // The message is built only when the check fails, so begin() is never dereferenced on an
      // empty set.
      EXPECT_TRUE(failed.empty()) << "a write after No: " << *failed.begin();
      EXPECT_EQ(shown.size(), from + 1) << m_boxes.LastText();
    } else {
      ASSERT_FALSE(failed.empty());
      // Two boxes after Yes: the question at from, then the error at from + 1, which is also the
      // last.
      ASSERT_EQ(shown.size(), from + 2);
      const std::string& text = shown.back().text;
      EXPECT_NE(text.find("\nFile: " + interview + "\n"), std::string::npos) << text;
      EXPECT_TRUE(text.ends_with("\nReason: No space left on device")) << text;
    }
    EXPECT_EQ(ReadBytes(interview), interviewBytes);
    for (const auto& entry : fs::directory_iterator(m_temp.path()))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "a copy left beside: " << entry.path();
    EXPECT_EQ(ReadBytes(call), callBytes);
    // The button reads Run again once a run is over, and the Yes pass presses it in this same
    // window.
    EXPECT_EQ(window->GetDlgItemText(platform::IDOK), "Run");
  }
  window->SendCommand(platform::IDCANCEL);
  Settle();
}

}  // namespace
