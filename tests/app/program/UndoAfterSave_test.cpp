// Undo once the source has been saved under a new name, in the program as it starts: it either
// takes back the edit in the file the window now shows, or it is greyed and says why. It never
// marks a document changed without changing it.
#include <QAction>
#include <QPushButton>

#include <filesystem>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "document/VexorDoc.h"
#include "resources/ResourceIds.h"
#include "app/ChildFrame.h"
#include "document/CutList.h"
#include "support/SoundServers.h"
#include "support/TestWav.h"
#include "views/VexorView.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

class UndoAfterSaveTest : public AudioAppTest {
 protected:
  bool TitleModified() {
    Frame()->UpdateCommandUI();
    return Frame()->ActiveChild()->isWindowModified();
  }
  static std::string Samples(const std::string& path) { return WavDataChunk(ReadBytes(path)); }
};

// Classic Edit: the step follows the file to its new name, so Undo restores the samples the
// window shows, and saving again writes the restored samples.
TEST_F(UndoAfterSaveTest, ClassicUndoRestoresTheFileTheWindowNowShows) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  const std::string take = MakeWave("take.wav");
  const std::string original = Samples(take);
  ASSERT_EQ(m_app->OpenWaveFile(take), 0);
  Settle();
  Trigger(ID_EDIT_SELECTALL);
  Trigger(ID_EDIT_MUTE);
  ASSERT_TRUE(Samples(take) != original) << "Classic Edit changes the file in place";

  const std::string saved = (m_temp / "saved as.wav").string();
  SaveSourceAs(saved);
  ASSERT_EQ(Doc().GetPathName(), saved);
  ASSERT_TRUE(Samples(saved) == Samples(take));
  EXPECT_FALSE(TitleModified()) << "the file was just written: no \"*\"";

  Trigger(ID_UNDO_LAST_EDIT);
  EXPECT_TRUE(Samples(saved) == original) << "the file the window shows is restored";
  EXPECT_TRUE(TitleModified()) << "the file no longer holds what was saved";
  EXPECT_EQ(Doc().GetView()->GetSourcePane()->GetLength(), original.size());
  EXPECT_FALSE(UpdatedAction(ID_UNDO_LAST_EDIT)->isEnabled());
  EXPECT_EQ(UpdatedAction(ID_UNDO_LAST_EDIT)->statusTip().toStdString(), "No Undo's Available");
}

// FastEdit: the queued edits are rendered into the saved file and the session ends, so there is
// nothing left to take back: both undo commands are greyed with the reason, and neither marks the
// document changed.
TEST_F(UndoAfterSaveTest, FastEditUndoIsGreyedWithTheReasonOnceTheEditsAreSaved) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 1;
  const std::string take = MakeWave("take.wav");
  const std::string original = Samples(take);
  ASSERT_EQ(m_app->OpenWaveFile(take), 0);
  Settle();
  for (unsigned id : {ID_UNDO_LAST_EDIT, ID_EDIT_UNDO}) {
    EXPECT_FALSE(UpdatedAction(id)->isEnabled()) << id << ": nothing queued yet";
    EXPECT_EQ(UpdatedAction(id)->statusTip().toStdString(), "No Undo's Available");
  }

  Trigger(ID_EDIT_SELECTALL);
  Trigger(ID_EFFECTS_REVERSE);
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_TRUE(UpdatedAction(ID_UNDO_LAST_EDIT)->isEnabled());
  EXPECT_TRUE(UpdatedAction(ID_UNDO_LAST_EDIT)->statusTip().isEmpty());

  const std::string saved = (m_temp / "reversed.wav").string();
  SaveSourceAs(saved);
  ASSERT_EQ(Doc().GetPathName(), saved);
  EXPECT_FALSE(Doc().IsModified());
  const std::string reversed = Samples(saved);
  ASSERT_EQ(reversed.size(), original.size());
  EXPECT_TRUE(reversed != original);
  EXPECT_TRUE(Samples(take) == original) << "FastEdit never changed the opened file";

  for (unsigned id : {ID_UNDO_LAST_EDIT, ID_EDIT_UNDO}) {
    QAction* undo = UpdatedAction(id);
    EXPECT_FALSE(undo->isEnabled()) << id;
    EXPECT_EQ(undo->statusTip().toStdString(), "The edits are saved in reversed.wav and can no longer be undone.");
    // The key reaches a greyed action as nothing.
    undo->trigger();
    Settle();
  }
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_FALSE(Frame()->ActiveChild()->isWindowModified()) << "no \"*\" on the tab";
  EXPECT_TRUE(Samples(saved) == reversed);
}

// A FastEdit session kept beside a file that has been written since, at another length, describes
// a state the file no longer holds: the file opens as it is on disk, with nothing to undo, so Undo
// never leads to anything but the file.
TEST_F(UndoAfterSaveTest, AKeptSessionOfAnEarlierStateOfTheFileDoesNotReopen) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 1;
  const std::string take = MakeWave("take.wav");
  ASSERT_EQ(m_app->OpenWaveFile(take), 0);
  Settle();
  Trigger(ID_EDIT_SELECTALL);
  Trigger(ID_EFFECTS_REVERSE);
  ASSERT_TRUE(UpdatedAction(ID_EDIT_UNDO)->isEnabled());
  const fs::path session = CCutList::GetSessionFileName(take);
  const fs::path kept = m_temp / "kept.ses";
  ASSERT_TRUE(fs::copy_file(session, kept));
  Trigger(ID_EDIT_UNDO);
  ASSERT_FALSE(Doc().IsModified());
  Trigger(ID_FILE_CLOSE);
  Settle();

  // Another program writes the file again, twice as long, in the same format.
  WavSpec spec;
  spec.channels = 2;
  spec.sampleRate = 44100;
  spec.bitsPerSample = 16;
  std::vector<int32_t> samples(4 * 4410, 0);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>(i % 1000) * 64;
  WriteWav(take, spec, samples);
  fs::copy_file(kept, session, fs::copy_options::overwrite_existing);

  ASSERT_EQ(m_app->OpenWaveFile(take), 0);
  Settle();
  EXPECT_EQ(Doc().GetView()->GetSourcePane()->GetLength(), Samples(take).size()) << "the file as it is on disk";
  EXPECT_FALSE(UpdatedAction(ID_EDIT_UNDO)->isEnabled()) << "nothing of the old session to undo";
  EXPECT_FALSE(TitleModified());
}

// FastEdit: Save Source writes the edits into the file and keeps them to undo, the file as it was
// set aside for the history to open on. Undoing every edit gives back the sound the file had when
// opened, with edits kept from an earlier opening restored; and once the saved session was closed
// and reopened, the "*" still tells the entry the file holds from the others.
TEST_F(UndoAfterSaveTest, FastEditUndoGoesBackThroughSaveSourceToTheSoundOpened) {
  struct Case {
    const char* name;
    bool reopenAfterSave;
    bool editAfterSave;  // an edit made after the save, kept unsaved with the session
  };
  const Case cases[] = {
      {"undone at once", false, false},
      {"undone after closing and reopening the saved session", true, false},
      {"an edit after the save kept unsaved, the session reopened", true, true},
  };
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 1;
  GetGlobals().AskSaveCutList = 1;  // a session closed unsaved is kept beside its file
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string take = MakeWave("take" + std::to_string(index++) + ".wav");
    const std::string original = Samples(take);
    OpenThroughFileMenu(take);
    Trigger(ID_EDIT_SELECTALL);
    Trigger(ID_EDIT_MUTE);
    m_boxes.Answer({platform::IDNO});  // not saved: the session keeps the mute
    Trigger(ID_FILE_CLOSE);
    Settle();
    ASSERT_TRUE(Samples(take) == original);

    OpenThroughFileMenu(take);
    ASSERT_TRUE(UpdatedAction(ID_EDIT_UNDO)->isEnabled()) << "the kept mute is restored";
    EXPECT_TRUE(TitleModified());
    Trigger(ID_FILE_SAVESOURCE);
    const std::string muted = Samples(take);
    ASSERT_EQ(muted.size(), original.size());
    ASSERT_TRUE(muted != original) << "the mute is saved in the file";
    EXPECT_FALSE(TitleModified());
    if (c.editAfterSave) {
      Trigger(ID_EDIT_SELECTALL);
      Trigger(ID_EDIT_CUT);
      ASSERT_TRUE(TitleModified());
      m_boxes.Answer({platform::IDNO});  // not saved: the session keeps the cut
    }
    if (c.reopenAfterSave) {
      Trigger(ID_FILE_CLOSE);
      Settle();
      OpenThroughFileMenu(take);
      EXPECT_EQ(TitleModified(), c.editAfterSave) << "reopened at the entry the file holds, or at a later one";
      if (c.editAfterSave) {
        Trigger(ID_EDIT_UNDO);
        EXPECT_FALSE(TitleModified()) << "back at the entry saved in the file";
      }
    }
    ASSERT_TRUE(UpdatedAction(ID_EDIT_UNDO)->isEnabled()) << "the saved mute can still be undone";
    for (int n = 0; n < 10 && UpdatedAction(ID_EDIT_UNDO)->isEnabled(); ++n) Trigger(ID_EDIT_UNDO);
    EXPECT_FALSE(UpdatedAction(ID_EDIT_UNDO)->isEnabled()) << "every edit undone";
    EXPECT_TRUE(TitleModified()) << "the document no longer holds what the file holds";
    Trigger(ID_FILE_SAVESOURCE);
    EXPECT_TRUE(Samples(take) == original) << "the sound the file had when opened";
    EXPECT_FALSE(TitleModified());
    Trigger(ID_FILE_CLOSE);
    Settle();
  }
}

}  // namespace
