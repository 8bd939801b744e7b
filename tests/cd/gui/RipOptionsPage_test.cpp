// The rip options page: its values read and written back, the template rebuilt from the checked
// parts in the user's order with the chosen separator, and a hand-typed template kept.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "cd/gui/RipOptionsPage.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"
#include "ui/UiTestSupport.h"

namespace {

using cdgui::CCDRipOptions;

class RipOptionsPageTest : public vxtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    m_saved = GetGlobals();
  }
  void TearDown() override {
    GetGlobals() = m_saved;
    UiTest::TearDown();
  }
  CVxGlobals m_saved;
};

TEST_F(RipOptionsPageTest, TheTemplateFollowsThePartsOrderAndSeparator) {
  GetGlobals().LimitFactor = 0;
  GetGlobals().Format = "<Track> <Title>";
  CCDRipOptions page;
  EXPECT_EQ(page.m_factor->currentText(), "4X") << "a factor of 0 opens as 4X";
  EXPECT_FALSE(page.m_factor->isEnabled());
  EXPECT_EQ(page.m_template->text(), "<Track> <Title>");
  ASSERT_EQ(page.m_parts->count(), 4);

  // <Track> and <Artist> with Comma: "01,Artist".
  page.m_separators[2]->click();
  page.m_parts->item(0)->setCheckState(Qt::Checked);
  page.m_parts->item(2)->setCheckState(Qt::Checked);
  EXPECT_EQ(page.m_template->text(), "<Track>,<Artist>");
  EXPECT_EQ(page.m_example->text(), "01,Artist");

  // Move Up takes the selected part with its check mark; the first part goes nowhere.
  page.m_parts->setCurrentRow(2);
  page.m_moveUp->click();
  EXPECT_EQ(page.m_parts->item(1)->text(), "<Artist>");
  EXPECT_EQ(page.m_parts->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(page.m_parts->currentRow(), 1);
  EXPECT_EQ(page.m_template->text(), "<Track>,<Artist>");
  page.m_parts->setCurrentRow(0);
  page.m_moveUp->click();
  EXPECT_EQ(page.m_parts->item(0)->text(), "<Track>");

  // Nothing checked: empty template and example; a template typed afterwards is kept.
  page.m_parts->item(0)->setCheckState(Qt::Unchecked);
  page.m_parts->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(page.m_template->text(), "");
  EXPECT_EQ(page.m_example->text(), "");
  page.m_template->setText("<Album> - <Track>");
  page.m_limitSpeed->setChecked(true);
  EXPECT_TRUE(page.m_factor->isEnabled());
  page.m_factor->setCurrentIndex(7);
  page.m_openFiles->setChecked(true);
  page.Apply();

  EXPECT_EQ(GetGlobals().Format, "<Album> - <Track>");
  EXPECT_EQ(GetGlobals().LimitFactor, 8);
  EXPECT_EQ(GetGlobals().LimitSpeed, 1);
  EXPECT_EQ(GetGlobals().OpenFiles, 1);
  EXPECT_EQ(platform::GetProfileString("CDRip", "Format2", ""), "<Artist>");
  EXPECT_EQ(platform::GetProfileInt("CDRip", "Seperator", -1), 2);

  // A second opening shows what was stored.
  CCDRipOptions again;
  EXPECT_EQ(again.m_parts->item(1)->text(), "<Artist>");
  EXPECT_TRUE(again.m_separators[2]->isChecked());
  EXPECT_EQ(again.m_factor->currentText(), "8X");
  EXPECT_EQ(again.m_template->text(), "<Album> - <Track>");
}

}  // namespace
