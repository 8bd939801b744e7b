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
  // The File menu's items as the user sees them when it opens: plain words, without the key.
  std::vector<QString> OpenFileMenu() {
    QMenu* file = nullptr;
    for (QAction* top : Frame()->menuBar()->actions())
      if (top->menu() && top->text().remove('&') == "File") file = top->menu();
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

}  // namespace
