/*
 * Checks folder selection on a real temporary directory tree, first through the free functions
 * that complete and check a typed name, then through the whole dialog by keys and clicks.
 * Completion only proposes text, while checking decides whether a folder is accepted and may
 * create it after a question. Message boxes are answered from a queue, so an answer has to be
 * supplied before the step that asks. Returned paths end in a slash, whereas the dialog's current
 * folder does not.
 */
#include "ui/DirDialog.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include "UiTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace ui;

// Gives each test its own tree. Two folders share the beginning "Pre", and a file shares "Rec"
// with a folder, so both ambiguity and the exclusion of files can be tested.
class DirDialogTest : public vxtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    root = m_temp.path().string();
    fs::create_directories(m_temp / "Recordings");
    fs::create_directories(m_temp / "Presets");
    fs::create_directories(m_temp / "Previews");
    fs::create_directories(m_temp / "MUSIC");
    vxtest::WriteBytes(m_temp / "notes.txt", "x");
    vxtest::WriteBytes(m_temp / "Record.wav", "x");  // files never complete a folder name
  }
  // The tree's path without a trailing slash; tests append "/name" to it.
  std::string root;
};

// A name is completed when exactly one folder begins with it, whatever the case typed. The result
// takes the folder's own spelling, so the part already typed may change too.
TEST_F(DirDialogTest, CompletesAFolderNameOnlyOneFolderBeginsWith) {
  struct Case {
    std::string typed;
    std::string text;  // "" when nothing is completed
  } cases[] = {
      {root + "/Rec", root + "/Recordings"},
      {root + "/rec", root + "/Recordings"},  // spelled as the folder is: names are case-sensitive
      {root + "/REC", root + "/Recordings"},
      {root + "/Pre", ""},  // two folders match
      {root + "/Prev", root + "/Previews"},
      {root + "/mu", root + "/MUSIC"},
      {root + "/Recordings", ""},  // nothing to add
      {root + "/xyz", ""},
      {"Rec", "Recordings"},  // relative to the current folder
  };
  for (const auto& c : cases) {
    const FolderCompletion r = CompleteFolderName(c.typed, root);
    EXPECT_EQ(r.completed, !c.text.empty()) << c.typed;
    // Without a completion the other fields carry nothing to compare.
    if (!r.completed) continue;
    EXPECT_EQ(r.text, c.text) << c.typed;
    // Only the added tail is selected, so the next key typed replaces it. For "Rec" the selection
    // starts at 3 and covers the 7 characters of "ordings".
    EXPECT_EQ(r.selectionStart, static_cast<int>(c.typed.size())) << c.typed;
    EXPECT_EQ(r.selectionLength, static_cast<int>(c.text.size() - c.typed.size())) << c.typed;
  }
}

TEST_F(DirDialogTest, ChecksTheTypedFolder) {
  std::string folder;
  // A slash already typed is kept and not doubled; one is added where it is missing. Empty text
  // stands for the current folder.
  EXPECT_EQ(CheckTypedFolder(root + "/Presets/", root, &folder), FolderCheck::Accept);
  EXPECT_EQ(folder, root + "/Presets/");
  EXPECT_EQ(CheckTypedFolder("", root, &folder), FolderCheck::Accept);
  EXPECT_EQ(folder, root + "/");
  EXPECT_EQ(m_boxes.Count(), 0u);

  EXPECT_EQ(CheckTypedFolder("//", root, &folder), FolderCheck::Stay);
  EXPECT_EQ(m_boxes.LastText(), "//\nThis is not a valid folder.");
  const std::string file = root + "/notes.txt";
  EXPECT_EQ(CheckTypedFolder(file, root, &folder), FolderCheck::Stay);
  EXPECT_EQ(m_boxes.LastText(), file + "\nThis is a file not a directory.");

  const std::string missing = root + "/new/take/one";
  // Saying no must leave the disk untouched and the dialog where it is; the same path is then
  // accepted after a yes.
  m_boxes.Answer({platform::IDNO});
  EXPECT_EQ(CheckTypedFolder(missing, root, &folder), FolderCheck::Stay);
  EXPECT_EQ(m_boxes.LastText(), missing + "\nThis folder does not exist.\n\nDo you want to create it?");
  EXPECT_FALSE(fs::exists(missing));
  m_boxes.Answer({platform::IDYES});
  EXPECT_EQ(CheckTypedFolder(missing, root, &folder), FolderCheck::Accept);
  EXPECT_TRUE(fs::is_directory(missing)) << "every missing level is created";
  EXPECT_EQ(folder, missing + "/");
}

TEST_F(DirDialogTest, CreationFailureIsReported) {
  // A file in the middle of the path makes creation fail whoever runs the test.
  const std::string blocked = root + "/notes.txt/sub";
  std::string folder;
  m_boxes.Answer({platform::IDYES});
  EXPECT_EQ(CheckTypedFolder(blocked, root, &folder), FolderCheck::Stay);
  EXPECT_EQ(m_boxes.LastText(), "You do not have permission\nto create this folder.");
  m_boxes.Answer({platform::IDYES});
  // The extra argument changes the wording of the failure message but not the outcome: the folder
  // is still refused.
  EXPECT_EQ(CheckTypedFolder(blocked, root, &folder, true), FolderCheck::Stay);
  EXPECT_EQ(m_boxes.LastText(), "You do not have permission or\notherwise cannot create this folder.");
}

// Runs the dialog modally from opening to acceptance. A refused file comes first, to show that
// Open can fail without ending the dialog and that a later try still works.
TEST_F(DirDialogTest, DialogOffersFoldersOnlyFirstAndEndsInTheCreatedFolder) {
  CDirDialog dlg(root + "/Presets/", "Wave Files (*.wav)|*.wav||");
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Select Folder");
  // The filter string alternates names and patterns between bars and ends with two. Only the names
  // are listed, after the built-in folder entry.
  EXPECT_EQ(dlg.FilterNames(), QStringList({"Show Folders Only", "Wave Files (*.wav)"}));
  EXPECT_EQ(dlg.GetPath(), root + "/Presets/");
  EXPECT_EQ(dlg.GetDlgItemText(1000), "Open");
  EXPECT_EQ(dlg.GetDlgItemText(1090), "Folder:");

  const std::string target = root + "/Archive/2026";
  // DoModal blocks, so the whole conversation is queued and runs in its event loop. The last key
  // press has to end the dialog, or the test would hang.
  QTimer::singleShot(0, &dlg, [&] {
    EXPECT_EQ(dlg.PathBox()->text().toStdString(), root + "/Presets/");
    dlg.PathBox()->setText(QString::fromStdString(root + "/notes.txt"));
    QTest::mouseClick(dlg.GetDlgItemAs<QPushButton>(1000), Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible()) << "a file keeps the dialog open";
    EXPECT_EQ(m_boxes.LastText(), root + "/notes.txt\nThis is a file not a directory.");
    // Neither level of the target exists yet, so Open will ask once before creating both.
    m_boxes.Answer({platform::IDYES});
    dlg.PathBox()->setText(QString::fromStdString(target));
    QTest::keyClick(dlg.GetDlgItem(1121), Qt::Key_Return);  // Enter outside the path box: Open
  });
  EXPECT_EQ(dlg.DoModal(), platform::IDOK);
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(dlg.GetPath(), target + "/");
}

TEST_F(DirDialogTest, PathBoxCompletesMovesWithEnterAndListsFolders) {
  CDirDialog dlg(root);
  ASSERT_TRUE(dlg.Create());
  auto* list = dlg.GetDlgItemAs<QListWidget>(1121);
  ASSERT_NE(list, nullptr);
  QStringList shown;
  // The expected list checks the order as well as the content; the two files in the tree are
  // absent.
  for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
  EXPECT_EQ(shown, QStringList({"MUSIC", "Presets", "Previews", "Recordings"})) << "folders only at first";

  QLineEdit* box = dlg.PathBox();
  box->setFocus();
  box->clear();
  // The name is completed while it is being typed, and each further character replaces the
  // selected tail. After "Reco" the remaining "rdings" is what stays selected.
  QTest::keyClicks(box, QString::fromStdString(root + "/Reco"));
  EXPECT_EQ(box->text().toStdString(), root + "/Recordings");
  EXPECT_EQ(box->selectedText().toStdString(), "rdings");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible()) << "Enter in the path box moves but does not end the dialog";
  EXPECT_EQ(dlg.CurrentFolder(), root + "/Recordings");
  EXPECT_EQ(box->text().toStdString(), root + "/Recordings/");

  // A missing folder typed with Enter is created after the question.
  m_boxes.Answer({platform::IDYES});
  // A bare name is taken relative to the folder the dialog is in, which by now is Recordings and
  // not the root.
  box->setText("takes");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_TRUE(fs::is_directory(m_temp / "Recordings" / "takes"));
  EXPECT_EQ(dlg.CurrentFolder(), root + "/Recordings/takes");

  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), platform::IDCANCEL);
}

// Enter on the folder the dialog already shows (as it opens, the path box names it) chooses it.
TEST_F(DirDialogTest, EnterOnTheFolderShownChoosesIt) {
  const std::string root = m_temp.path().string();
  CDirDialog dlg(root);
  ASSERT_TRUE(dlg.Create());
  QLineEdit* box = dlg.PathBox();
  box->setFocus();
  // The box opens with the path as given, without a slash. Enter must still see it as the folder
  // shown and accept it instead of moving into it again.
  EXPECT_EQ(box->text().toStdString(), root);
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), platform::IDOK);
  EXPECT_EQ(dlg.GetPath(), root + "/");
}

TEST_F(DirDialogTest, EnterOnASelectedFolderOpensItAsADoubleClickDoes) {
  CDirDialog dlg(root);
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  auto* list = dlg.GetDlgItemAs<QListWidget>(1121);
  const auto items = list->findItems("Presets", Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1);
  // Item views receive mouse input on their viewport, so the click goes there, in viewport
  // coordinates.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
  ASSERT_TRUE(items[0]->isSelected());
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible()) << "Enter on a folder opens it and does not end the dialog";
  EXPECT_EQ(dlg.CurrentFolder(), root + "/Presets");
  EXPECT_EQ(dlg.PathBox()->text().toStdString(), root + "/Presets/");
  // With nothing selected, Enter in the list is Open: the dialog ends in the folder it shows.
  ASSERT_EQ(list->currentItem(), nullptr);
  // This is the keypad's Enter, a different Qt key from Return, and it has to act the same way.
  // Opening the folder has left the list without a current item.
  QTest::keyClick(list, Qt::Key_Enter);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), platform::IDOK);
  EXPECT_EQ(dlg.GetPath(), root + "/Presets/");
}

TEST_F(DirDialogTest, TildeIsTheHomeFolder) {
  const std::string home = (m_temp / "home").string();
  fs::create_directories(home + "/Music");
  // Other tests share the process environment, so the destructor puts the variable back even when
  // an assertion leaves the test early.
  struct HomeFor {  // $HOME points into the test's folder until the test ends, however it ends
    explicit HomeFor(const std::string& folder) : had(std::getenv("HOME") != nullptr) {
      // The text is copied before setenv runs, because the pointer from getenv may become invalid
      // once the variable changes.
      if (had) saved = std::getenv("HOME");
      setenv("HOME", folder.c_str(), 1);
    }
    // A variable that was not set at all is removed again; setting it to an empty string would not
    // be the same state.
    ~HomeFor() { had ? setenv("HOME", saved.c_str(), 1) : unsetenv("HOME"); }
    bool had;
    std::string saved;
  } homeFor(home);
  std::string folder;
  EXPECT_EQ(CheckTypedFolder("~", root, &folder), FolderCheck::Accept);
  EXPECT_EQ(folder, home + "/");
  // Completion keeps the tilde as typed and looks in the home folder only to find the match.
  EXPECT_EQ(CompleteFolderName("~/Mu", root).text, "~/Music");

  // Typed into the path box: a missing "~/Takes/1987" is created in the home folder, not as a
  // folder named "~" in the folder shown.
  CDirDialog dlg(root);
  ASSERT_TRUE(dlg.Create());
  QLineEdit* box = dlg.PathBox();
  box->setFocus();
  box->clear();
  QTest::keyClicks(box, "~/Takes/1987");
  m_boxes.Answer({platform::IDYES});
  QTest::mouseClick(dlg.GetDlgItemAs<QPushButton>(1000), Qt::LeftButton);
  // The question shows the path as typed, while the folder created and returned is the expanded
  // one.
  EXPECT_EQ(m_boxes.LastText(), "~/Takes/1987\nThis folder does not exist.\n\nDo you want to create it?");
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.GetPath(), home + "/Takes/1987/");
  EXPECT_TRUE(fs::is_directory(home + "/Takes/1987"));
  EXPECT_FALSE(fs::exists(m_temp / "~"));
}

}  // namespace

namespace {

// Names are bytes: a folder whose name is not UTF-8 is listed escaped, completed escaped as it is
// typed, entered with Enter, and a new folder typed escaped is created under its bytes; the
// folder chosen is those bytes, and no name made of the escaped text appears.
TEST_F(DirDialogTest, AFolderWhoseNameIsNotUtf8IsListedCompletedEnteredAndCreatedAsItsBytes) {
  // The byte 0xFF cannot occur in UTF-8, so this name has no direct text form and is shown as a
  // backslash followed by xFF. The file system must accept such names.
  const fs::path folder = m_temp / "case\xff";
  fs::create_directories(folder);
  CDirDialog dlg(root);
  ASSERT_TRUE(dlg.Create());
  auto* list = dlg.GetDlgItemAs<QListWidget>(1121);
  EXPECT_EQ(list->findItems("case\\xFF", Qt::MatchExactly).size(), 1) << "the folder is listed escaped";

  QLineEdit* box = dlg.PathBox();
  box->setFocus();
  box->clear();
  QTest::keyClicks(box, QString::fromStdString(root + "/ca"));
  EXPECT_EQ(box->text().toStdString(), root + "/case\\xFF");
  EXPECT_EQ(box->selectedText().toStdString(), "se\\xFF");
  QTest::keyClick(box, Qt::Key_Return);
  // The escaped text is turned back into the real bytes on entry; the path box goes on showing the
  // escaped form.
  EXPECT_EQ(dlg.CurrentFolder(), folder.string());
  EXPECT_EQ(box->text().toStdString(), root + "/case\\xFF/");

  m_boxes.Answer({platform::IDYES});
  // Mixes an existing escaped folder with a new one, so the path must be decoded both when it is
  // looked up and when it is created.
  box->setText(QString::fromStdString(root + "/case\\xFF/new\\xFE"));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(m_boxes.LastText(), root + "/case\\xFF/new\\xFE\nThis folder does not exist.\n\nDo you want to create it?");
  EXPECT_TRUE(fs::is_directory(folder / "new\xfe")) << "the folder was not made under its bytes";
  EXPECT_EQ(dlg.CurrentFolder(), (folder / "new\xfe").string());
  // The first Enter created the folder and moved into it. This one finds the box naming the folder
  // shown and so chooses it.
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), platform::IDOK);
  EXPECT_EQ(dlg.GetPath(), (folder / "new\xfe").string() + "/");
  // Looks in both the parent and the new folder's parent for a name with a backslash, which would
  // mean that the escaped text itself had been used to create something.
  for (const fs::path& place : {m_temp.path(), folder})
    for (const auto& entry : fs::directory_iterator(place))
      EXPECT_EQ(entry.path().filename().string().find('\\'), std::string::npos) << "a name made of the shown text";
}

}  // namespace
