// The General page: what it shows, what it stores in the profile on Apply (and what comes back at
// the next start), and a blank or missing temporary folder that keeps the sheet open with nothing
// of the page stored.
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>

#include "AppTestSupport.h"
#include "app/GeneralPage.h"
#include "app/Preferences.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "ui/DirDialog.h"
#include "ui/PathFileDialog.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

// Each test runs with the General page registered and with the temporary folder restored
// afterwards. Both are state shared by the whole process: Apply changes the temporary folder, and
// a folder left behind by one test would be the starting value of the next.
class GeneralPageTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    m_savedTemp = GetTempFolderString();
    // The sheet gets its pages from the registered factories, so this must come before a test
    // constructs a sheet.
    app::RegisterPreferencePage(resources::kGeneralPage, [](QWidget* parent) { return new app::CGeneralPage(parent); });
  }
  void TearDown() override {
    app::RegisterPreferencePage(resources::kGeneralPage, nullptr);
    SetTempFolderString(m_savedTemp);
    AppTest::TearDown();
  }
  // The cast is unchecked. It holds because General is tab 0 and SetUp registered a factory that
  // makes exactly this class.
  app::CGeneralPage* General(app::CPreferencesSheet& sheet) {
    return static_cast<app::CGeneralPage*>(sheet.Page(0));
  }
  std::string m_savedTemp;
};

TEST_F(GeneralPageTest, AppliedValuesReachTheProfileAndComeBackAtTheNextStart) {
  const fs::path temp = m_temp / "mytemp";
  // Apply refuses a temporary folder that does not exist, so it is created first. The preset path
  // set below is not created, and Apply still succeeds with it.
  fs::create_directories(temp);
  {
    app::CPreferencesSheet sheet(0, nullptr);
    app::CGeneralPage* page = General(sheet);
    // The value 321 set below must lie within 1 to 500, or the control would clamp it and the
    // later comparisons would fail.
    EXPECT_EQ(page->m_undoLevels->minimum(), 1);
    EXPECT_EQ(page->m_undoLevels->maximum(), 500);
    page->m_tempPath->setText(QString::fromStdString(temp.string()));
    page->m_presetPath->setText(QString::fromStdString((m_temp / "presets").string()));
    page->m_undoLevels->setValue(321);
    page->m_nudge->setValue(480);
    page->m_fastEdit->setChecked(false);
    page->m_playCursor->setChecked(true);
    page->m_vuLog->setChecked(true);
    page->m_tabs->setChecked(false);
    page->m_openLast->setChecked(true);
    EXPECT_FALSE(page->m_sourceFolderTemp->isEnabled());
    ASSERT_TRUE(sheet.Apply());
    EXPECT_EQ(GetTempFolderString(), temp.string());
  }
  // These two are read before SaveSettings runs, which shows that Apply itself wrote them. The
  // defaults 0 and -1 differ from the expected 321 and 0, so an absent value cannot pass.
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "MaxUndoLevs", 0), 321);
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "SingleFileMode", -1), 0);
  // A fresh record at the next start: the page shows what was stored (the record's own fields go
  // to the profile when the program ends).
  GetGlobals().SaveSettings();
  // The save has to come before this reset. In the opposite order the defaults would be written
  // over the applied values, and the load would have nothing of the page to bring back.
  GetGlobals() = CVxGlobals();
  GetGlobals().LoadSettings();
  app::CPreferencesSheet again(0, nullptr);
  app::CGeneralPage* page = General(again);
  EXPECT_EQ(page->m_tempPath->text().toStdString(), temp.string());
  EXPECT_EQ(page->m_undoLevels->value(), 321);
  EXPECT_EQ(page->m_nudge->value(), 480);
  EXPECT_FALSE(page->m_fastEdit->isChecked());
  EXPECT_TRUE(page->m_playCursor->isChecked());
  EXPECT_TRUE(page->m_vuLog->isChecked());
  EXPECT_FALSE(page->m_tabs->isChecked());
  EXPECT_TRUE(page->m_openLast->isChecked());
  EXPECT_EQ(page->m_presetPath->text().toStdString(), (m_temp / "presets").string());
}

// Names are bytes: the temporary folder chosen with "..." in a folder whose name is not UTF-8 is
// shown escaped, applied and stored as its bytes, and comes back as those bytes at the next start.
TEST_F(GeneralPageTest, ATemporaryFolderWhoseNameIsNotUtf8IsChosenStoredAndReloadedAsItsBytes) {
  // The byte 0xFF cannot occur in UTF-8, so a plain conversion to QString would lose it.
  const fs::path folder = m_temp / "case\xff";
  fs::create_directories(folder);
  // The folder picked in the dialog comes back with a closing slash, which is part of the stored
  // bytes.
  const std::string chosen = folder.string() + "/";
  {
    app::CPreferencesSheet sheet(0, nullptr);
    app::CGeneralPage* page = General(sheet);
    page->m_tempPath->setText(QString::fromStdString(m_temp.path().string()));
    QPushButton* browse = nullptr;
    // The first "..." button found is taken as the one for the temporary folder, so the order of
    // the page's child widgets matters here.
    for (QPushButton* button : page->findChildren<QPushButton*>())
      if (!browse && button->text() == "...") browse = button;
    ASSERT_NE(browse, nullptr);
    // The answer is set up before the click because the modal dialog holds the click until it
    // closes. If the folder is not listed, the lambda still presses Open, so the test fails with a
    // message instead of hanging.
    ModalAnswer answer(ModalAnswer::Of<ui::CDirDialog>(), [&](QWidget* w) {
      auto* picker = static_cast<ui::CDirDialog*>(w);
      auto* list = picker->GetDlgItemAs<QListWidget>(1121);
      // The list shows the byte as four characters: a backslash, x, F and F.
      const QList<QListWidgetItem*> found = list->findItems("case\\xFF", Qt::MatchExactly);
      if (found.size() == 1) {
        list->setCurrentItem(found.front());
        QTest::keyClick(list, Qt::Key_Return);
      }
      EXPECT_EQ(picker->CurrentFolder(), folder.string()) << "the folder listed was not entered";
      ClickButton(picker->GetDlgItemAs<QPushButton>(IDC_DIRDLG_OPEN));
    });
    ClickButton(browse);
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(page->m_tempPath->text().toStdString(), (m_temp / "case\\xFF/").string());
    ASSERT_TRUE(sheet.Apply()) << m_boxes.LastText();
    EXPECT_EQ(GetTempFolderString(), chosen);
  }
  GetGlobals().SaveSettings();
  GetGlobals() = CVxGlobals();
  GetGlobals().LoadSettings();
  EXPECT_EQ(GetGlobals().TempPath, chosen);
  EXPECT_EQ(GetTempFolderString(), chosen);
  app::CPreferencesSheet again(0, nullptr);
  EXPECT_EQ(General(again)->m_tempPath->text().toStdString(), (m_temp / "case\\xFF/").string());
  // The field now holds the escaped text, yet applying it must give the raw byte again and not a
  // folder literally named with a backslash.
  ASSERT_TRUE(again.Apply()) << m_boxes.LastText();
  EXPECT_EQ(GetTempFolderString(), chosen) << "applied again unchanged, the folder keeps its bytes";
}

TEST_F(GeneralPageTest, ABlankOrMissingTemporaryFolderStoresNothingAndKeepsTheSheetOpen) {
  const int nudge = GetGlobals().Nudge;
  // Two spaces count as blank, not just an empty field. The second message has the path joined
  // directly to its last word, with no separator.
  struct Case {
    std::string folder;
    std::string message;
  } cases[] = {{"  ", "The Temporary Path Name cannot be blank. Please enter a path"},
               {(m_temp / "nowhere").string(),
                "The Temp directory was not found. Please enter a valid path" + (m_temp / "nowhere").string()}};
  for (const Case& c : cases) {
    app::CPreferencesSheet sheet(0, nullptr);
    app::CGeneralPage* page = General(sheet);
    page->m_tempPath->setText(QString::fromStdString(c.folder));
    // A valid change on the same page shows whether Apply stored anything before it refused the
    // folder: the global must keep the old value and the profile must have no Nudge entry.
    page->m_nudge->setValue(nudge + 7);
    const size_t before = m_boxes.Count();
    EXPECT_FALSE(sheet.Apply());
    ASSERT_EQ(m_boxes.Count(), before + 1);
    EXPECT_EQ(m_boxes.LastText(), c.message);
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
    EXPECT_EQ(GetGlobals().Nudge, nudge);
    EXPECT_FALSE(platform::HasProfileValue("VEXOR64", "Nudge"));
  }
}

}  // namespace
