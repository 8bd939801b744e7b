// Working files the program makes for a document end with it: Find and Mark silence keeps an empty
// destination its marks are listed against, and that file goes when another destination takes its
// place, when the destination is closed and when the window is, also while the spectrogram has set
// it aside.
#include <QApplication>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "document/VexorDoc.h"
#include "filters/dialogs/SilenceDialogs.h"
#include "platform/MessageBox.h"
#include "resources/ResourceIds.h"
#include "wave/GlobalHelpers.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

class WorkingFilesLeftTest : public AudioAppTest {
 protected:
  std::vector<std::string> WorkingFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(GetTempFolderString())) names.push_back(entry.path().filename());
    return names;
  }

  // Find and Mark Silence, its Mark Silence button pressed.
  void MarkSilence() {
    ModalAnswer answer(ModalAnswer::Of<CMarkSilence>(),
                       [](QWidget* w) { qobject_cast<CMarkSilence*>(w)->SendCommand(platform::IDOK); });
    Trigger(ID_MARKSILENCE);
    ASSERT_TRUE(answer.Answered());
  }

  FileDialogRecorder m_files;
};

TEST_F(WorkingFilesLeftTest, TheDestinationMarkSilenceMadeGoesWithWhateverEndsIt) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  const std::string take = MakeWave("take.wav");
  const std::string other = MakeWave("other.wav", 1);
  const std::string otherBytes = ReadBytes(other);
  struct Ending {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Ending> endings = {
      {"Open Destination",
       [&] {
         m_files.Answer(other);
         Trigger(ID_FILE_OPENDESTINATION);
         m_files.Answer(std::nullopt);
         EXPECT_EQ(Doc().m_strDestPath, other);
       }},
      {"Close Destination", [&] { Trigger(ID_FILE_CLOSEDESTINATION); }},
      {"Close", [&] { Trigger(ID_FILE_CLOSE); }},
      // The spectrogram takes the lower pane and sets the result aside until it closes.
      {"Close with the spectrogram shown",
       [&] {
         Trigger(ID_FORENSICS_VIEWSPECTROGRAM);
         Settle();
         EXPECT_TRUE(Doc().m_strDestPath.empty());
         Trigger(ID_FILE_CLOSE);
       }},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    ASSERT_EQ(m_app->OpenWaveFile(take), 0) << m_boxes.LastText();
    Settle();
    // Each ending is judged on its own: what an earlier one left goes first.
    for (const std::string& name : WorkingFolder()) fs::remove(fs::path(GetTempFolderString()) / name);
    MarkSilence();
    const std::string made = Doc().m_strDestPath;
    ASSERT_FALSE(made.empty());
    ASSERT_EQ(fs::path(made).parent_path(), fs::path(GetTempFolderString()));
    ending.run();
    Settle();
    EXPECT_FALSE(fs::exists(made)) << "the destination the run made";
    EXPECT_EQ(ReadBytes(other), otherBytes) << "the user's file";
    if (ActiveAudioDoc()) Trigger(ID_FILE_CLOSE);
    Settle();
    EXPECT_EQ(ActiveAudioDoc(), nullptr);
    EXPECT_TRUE(WorkingFolder().empty()) << WorkingFolder().front();
  }
  EXPECT_TRUE(fs::exists(other));
}

}  // namespace
