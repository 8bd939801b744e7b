// Pictures of the test filter dialog in the three skins and with plain colours, for review. Runs
// only when VX_SCREENSHOT_DIR names a folder (tests/ui/screenshots.sh sets it under Xvfb).
#include <QStyleFactory>

#include "DialogTestSupport.h"

namespace vxtest {
namespace {

class Screenshots : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    const QByteArray dir = qgetenv("VX_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "VX_SCREENSHOT_DIR is not set";
    m_dir = QString::fromLocal8Bit(dir);
    if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
    WritePreset("Default", "12,4,0,0,0,0,0,0,0,0,0");
    WritePreset("Hum removal", "30,2,0,0,0,0,0,0,0,0,0");
    WritePreset("Tape hiss", "8,1,0,0,0,0,0,0,0,0,0");
  }
  QString m_dir;
};

TEST_F(Screenshots, FilterDialogSkins) {
  struct Case {
    const char* file;
    int plain;
    FilterSkin skin;
  } cases[] = {{"filterdlg-default.png", 0, FilterSkin::Default},
               {"filterdlg-effects.png", 0, FilterSkin::Effects},
               {"filterdlg-restoration.png", 0, FilterSkin::Restoration},
               {"filterdlg-plain.png", 1, FilterSkin::Default}};
  for (const Case& c : cases) {
    GetGlobals().DefaultColors = c.plain;
    auto* dialog = new CTestGainDialog;
    dialog->UseSkin(c.skin);
    ASSERT_TRUE(dialog->Create());
    dialog->resize(360, 330);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QTest::qWait(100);
    EXPECT_EQ(dialog->SkinApplied(), c.plain == 0) << c.file;
    ASSERT_TRUE(dialog->grab().save(m_dir + "/" + c.file)) << c.file;
    delete dialog;
  }
}

}  // namespace
}  // namespace vxtest
