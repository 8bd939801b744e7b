// The File menu of the program as it starts, over an open recording in each edit mode: every item
// has words of its own, and the save items say what they save.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <map>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "resources/ResourceIds.h"

namespace {

using namespace vxtest;

class FileMenuTest : public AudioAppTest {
 protected:
  QMenu* FileMenu() {
    for (QAction* top : Frame()->menuBar()->actions())
      if (top->menu() && top->text().remove('&') == "File") return top->menu();
    return nullptr;
  }
  // The File menu's items as the user sees them when it opens: plain words, without the key.
  std::vector<QString> OpenFileMenu() {
    QMenu* file = FileMenu();
    if (!file) return {};
    emit file->aboutToShow();
    std::vector<QString> texts;
    for (QAction* item : file->actions()) {
      if (item->isSeparator() || !item->isVisible()) continue;
      QString text = item->text().section('\t', 0, 0);
      text.remove('&');
      texts.push_back(text);
    }
    return texts;
  }
};

TEST_F(FileMenuTest, EachItemHasItsOwnWordsAndTheSaveItemsSayWhatTheySave) {
  struct Case {
    const char* mode;
    int singleFile;
    const char* ctrlS;  // ID_FILE_SAVE_AS, the item Ctrl+S runs
  };
  const Case cases[] = {{"FastEdit", 1, "Save Edited File As..."}, {"Classic Edit", 0, "Save Destination As..."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = c.singleFile;
    ASSERT_EQ(m_app->OpenWaveFile(MakeWave(std::string(c.mode) + ".wav")), 0);
    Settle();
    const std::vector<QString> texts = OpenFileMenu();
    ASSERT_FALSE(texts.empty());
    std::map<QString, int> seen;
    for (const QString& text : texts) EXPECT_EQ(++seen[text], 1) << "two items read \"" << text.toStdString() << "\"";
    EXPECT_EQ(seen.count("Save Source As..."), 1u);
    EXPECT_EQ(Frame()->Action(ID_FILE_SAVE_AS)->text().section('\t', 0, 0).remove('&'), c.ctrlS);
    EXPECT_EQ(seen.count(c.ctrlS), 1u);
    m_app.reset();
    Settle();
  }
}

// The recent list holds the sound files the user opened. The tune database, opened through its own
// command, is never listed; a list from an earlier version that still names it drops it at start.
// Choosing an entry opens that recording without a word.
TEST_F(FileMenuTest, TheRecentListHoldsTheSoundFilesOpenedAndNeverTheTuneDatabase) {
  const std::string wave = MakeWave("take.wav");
  platform::WriteProfileString("Recent File List", "File1", (m_temp / "library" / "ZoReroZe.xml").string());
  platform::WriteProfileString("Recent File List", "File2", wave);
  StartProgramAsUsersDo(m_app);
  EXPECT_EQ(m_app->RecentFileEntries(), std::vector<std::string>{wave});

  m_boxes.Answer({platform::IDNO});  // the welcome question of an empty library
  Trigger(ID_TOOLS_TUNELIBRARY);
  ASSERT_TRUE(WaitUntil([&] { return m_boxes.Count() == 1; }, [] { QApplication::processEvents(); }));
  ASSERT_NE(Frame()->FindTuneLibraryDoc(), nullptr);
  std::vector<QAction*> recent;
  for (const QString& text : OpenFileMenu()) EXPECT_FALSE(text.contains("ZoReroZe")) << text.toStdString();
  for (QAction* item : FileMenu()->actions())
    if (item->isVisible() && item->data().toUInt() >= ID_FILE_MRU_FIRST && item->data().toUInt() < ID_FILE_MRU_FIRST + app::CRecentFileList::kSize)
      recent.push_back(item);
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_TRUE(recent[0]->text().endsWith(QString::fromStdString(wave)));

  const size_t boxes = m_boxes.Count();
  recent[0]->trigger();
  Settle();
  EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
  ASSERT_NE(ActiveAudioDoc(), nullptr);
  EXPECT_EQ(ActiveAudioDoc()->GetPathName(), wave);
  EXPECT_EQ(platform::GetProfileString("Recent File List", "File1", ""), wave);
  EXPECT_EQ(platform::GetProfileString("Recent File List", "File2", ""), "");
}

}  // namespace
