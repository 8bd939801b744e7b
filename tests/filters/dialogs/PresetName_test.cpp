// The Preset Name dialog as the Save button of a filter dialog shows it: names typed or pasted,
// refused with their messages while the dialog stays open, or saved.
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "DialogTestSupport.h"
#include "filters/framework/gui/PresetName.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace vxtest {
namespace {

// Drives the modal Preset Name dialog from inside a filter dialog's Save click. Each test first
// queues its user actions with WhenShown, then calls Save; the click opens the modal dialog, whose
// event loop runs the queued actions. Save returns once those actions have closed the dialog, so
// the checks after it see the final result. Results are read from the preset files in the "Notch"
// folder, the preset list and the message boxes recorded in m_boxes.
class PresetNameTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    InstallPresetNamePrompt();
  }
  // Runs `user` on the Preset Name dialog once it is shown; the user leaves it with OK or Cancel.
  void WhenShown(std::function<void(CPresetName*)> user) {
    // A zero timer fires only when an event loop runs, which here is the modal dialog's own, so
    // this must be called before Save. The lambda keeps its own copy of `user`, because the
    // parameter is gone by then.
    QTimer::singleShot(0, [user] {
      auto* dialog = dynamic_cast<CPresetName*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr) << "the Preset Name dialog is up";
      user(dialog);
    });
  }
  static QLineEdit* Edit(CPresetName* d) { return d->GetDlgItemAs<QLineEdit>(IDC_PRESET_NAME); }
  static void Click(CPresetName* d, unsigned id) { QTest::mouseClick(d->GetDlgItemAs<QPushButton>(id), Qt::LeftButton); }
  void Save(CTestGainDialog* dialog) {
    QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(IDC_FILTER_SAVE_PRESET), Qt::LeftButton);
  }
  // Gives the file names in the preset folder. A missing folder sets `ec` and yields an empty list
  // instead of an exception.
  std::vector<std::string> PresetFiles() {
    std::vector<std::string> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(Root() / "Notch", ec), end; !ec && it != end; it.increment(ec))
      files.push_back(it->path().filename().string());
    // Directory order is unspecified; sorting lets two listings be compared with ==.
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(PresetNameTest, ATypedNameIsSavedUnderThatName) {
  CTestGainDialog* dialog = Open();
  dialog->GainEdit()->setText("7");
  WhenShown([](CPresetName* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), "Preset Name");
    EXPECT_EQ(Edit(d)->text().toStdString(), "Default") << "the list's text is offered";
    // With the offered text selected, the first typed key replaces it; otherwise the name would be
    // added to "Default".
    Edit(d)->selectAll();
    QTest::keyClicks(Edit(d), "Warm tape");
    QTest::keyClick(Edit(d), Qt::Key_Return);
  });
  Save(dialog);
  EXPECT_NE(ReadBytes(Root() / "Notch" / "Warm tape.pst").find("Set=7,1,"), std::string::npos);
  EXPECT_EQ(dialog->PresetCombo()->currentText().toStdString(), "Warm tape");
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(PresetNameTest, RefusedNamesKeepTheDialogOpenWithTheirMessage) {
  const std::string invalid = platform::LoadString(IDS_PRESET_NAME_INVALID);
  std::string longUtf8;
  // 128 characters fit the edit's limit, yet the name is refused for its 256 bytes, while 128
  // one-byte letters are accepted in the next test.
  for (int i = 0; i < 128; ++i) longUtf8 += "\xC3\xA9";  // 128 characters, 256 bytes
  struct Case {
    std::string name;
    std::string message;
  } cases[] = {{"back\\slash", invalid},
               {"double\"quote", invalid},
               {"for/ward", invalid},
               {"co:lon", invalid},
               {"st*ar", invalid},
               {std::string("tab\there"), invalid},
               {std::string("bell\x07"), invalid},
               {"_@mf_Hidden", platform::LoadString(IDS_PRESET_NAME_RESERVED)},
               {longUtf8, platform::LoadString(IDS_PRESET_NAME_TOO_LONG)}};
  CTestGainDialog* dialog = Open();
  // Listed after Open, so a file written by the opening itself would be in both lists.
  const std::vector<std::string> before = PresetFiles();
  for (const Case& c : cases) {
    bool stayedOpen = false;
    WhenShown([&](CPresetName* d) {
      Edit(d)->setText(QString::fromStdString(c.name));
      Click(d, platform::IDOK);
      // Read between the two clicks: Cancel hides the dialog in either case.
      stayedOpen = d->isVisible();
      // A refused name leaves the modal loop running, so without this Cancel the Save below would
      // not return.
      Click(d, platform::IDCANCEL);
    });
    const size_t boxes = m_boxes.Count();
    Save(dialog);
    EXPECT_TRUE(stayedOpen) << c.name;
    // Exactly one new box per name; without it LastText could still be the previous case's
    // message.
    ASSERT_EQ(m_boxes.Count(), boxes + 1) << c.name;
    EXPECT_EQ(m_boxes.LastText(), c.message) << c.name;
  }
  EXPECT_EQ(PresetFiles(), before) << "nothing was saved";
  EXPECT_EQ(invalid.find("Semicolon  :"), invalid.find("Semicolon")) << "the text stands as it is";
}

TEST_F(PresetNameTest, EmptyLongAndExistingNames) {
  CTestGainDialog* dialog = Open();
  // An empty name closes the dialog; the store asks for a name.
  WhenShown([](CPresetName* d) {
    Edit(d)->clear();
    Click(d, platform::IDOK);
  });
  Save(dialog);
  EXPECT_EQ(m_boxes.LastText(), "Please enter a name to save these settings with.");

  // A pasted name longer than 128 characters is cut to 128.
  WhenShown([](CPresetName* d) {
    Edit(d)->clear();
    Edit(d)->insert(QString(200, 'a'));
    Click(d, platform::IDOK);
  });
  Save(dialog);
  EXPECT_TRUE(std::filesystem::exists(Root() / "Notch" / (std::string(128, 'a') + ".pst")));

  // "default" while "Default" exists: the overwrite question, and the list's spelling is kept.
  dialog->GainEdit()->setText("9");
  WhenShown([](CPresetName* d) {
    Edit(d)->setText("default");
    Click(d, platform::IDOK);
  });
  // Set before Save, because the question comes up while that click is still being handled.
  m_boxes.Answer({platform::IDYES});
  Save(dialog);
  // The question quotes the name as typed, with a space before the closing quote, although the
  // file keeps the spelling "Default".
  EXPECT_EQ(m_boxes.LastText(), "The preset \"default \" already exists. Do you want to overwrite it?");
  EXPECT_NE(ReadBytes(Root() / "Notch" / "Default.pst").find("Set=9,"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Root() / "Notch" / "default.pst"));

  // Cancel saves nothing.
  WhenShown([](CPresetName* d) {
    Edit(d)->setText("Never");
    Click(d, platform::IDCANCEL);
  });
  Save(dialog);
  EXPECT_FALSE(std::filesystem::exists(Root() / "Notch" / "Never.pst"));
}

}  // namespace
}  // namespace vxtest
