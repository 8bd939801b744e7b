// The preset manager driven as a user drives it: focus, buttons, dragging between the trees, the
// overwrite confirmation with "Yes to All", and archives from strangers.
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <zip.h>

#include "DialogTestSupport.h"
#include "filters/framework/PresetArchive.h"
#include "filters/framework/gui/ManagePresets.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/SmallControls.h"

namespace vxtest {
namespace {

namespace fs = std::filesystem;

// Works a window with two trees, one for the preset files under Root() and one for an open zip
// archive, and compares what it shows with the files on disk, the message boxes and the remembered
// archive path. Buttons act on the tree that has the focus, so a test first clicks a row or sets
// the focus and then presses a button. Answers to file choosers and message boxes are queued
// before the click that raises them, because that click does not return until they are dealt with.
// Names and Item read the trees back by visible text.
class ManagePresetsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Each file has its own Set number, so its content later tells which preset, and which edition
    // of it, was copied.
    WriteInstalled("Notch", "Hum", "[Notch]\r\nSet=1\r\n");
    WriteInstalled("Notch", "Buzz", "[Notch]\r\nSet=2\r\n");
    WriteInstalled("Notch", "_@mf_Node", "[Notch]\r\nSet=3\r\n");
    WriteInstalled("Impulse", "Clicks", "[Impulse]\r\nSet=4\r\n");
    // The dialog reopens the archive remembered here, so a blank path makes every test start with
    // none open.
    platform::WriteProfileString("VEXOR64", "LastPresetArchPath", "");
  }
  // Also used to change a preset in the middle of a test: an existing folder is accepted and the
  // file's content is replaced.
  void WriteInstalled(const std::string& folder, const std::string& name, const std::string& text) {
    fs::create_directories(Root() / folder);
    WriteBytes(Root() / folder / (name + ".pst"), text);
  }
  // Flattens a tree into one list, each folder followed by its children as "Notch/Hum", so a
  // single comparison checks the order, the nesting and that nothing extra is listed.
  static QStringList Names(QTreeWidget* tree) {
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* folder = tree->topLevelItem(i);
      names << folder->text(0);
      for (int j = 0; j < folder->childCount(); ++j) names << folder->text(0) + "/" + folder->child(j)->text(0);
    }
    return names;
  }
  // Without a name it returns the folder row itself. It returns null when the folder or the preset
  // is not listed, which tests use to prove that a row has gone.
  static QTreeWidgetItem* Item(QTreeWidget* tree, const QString& folder, const QString& name = {}) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* f = tree->topLevelItem(i);
      if (f->text(0) != folder) continue;
      if (name.isEmpty()) return f;
      for (int j = 0; j < f->childCount(); ++j)
        if (f->child(j)->text(0) == name) return f->child(j);
    }
    return nullptr;
  }
  // Clicks an item with the mouse (the tree gets the focus and the item the selection).
  static void ClickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    // A row inside a collapsed folder has no visible rectangle, so its centre would not be a point
    // on the row.
    if (item->parent()) item->parent()->setExpanded(true);
    tree->scrollToItem(item);
    // Item views take their mouse events through the viewport, and visualItemRect is in viewport
    // coordinates too.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  }
  void Click(CManagePresets& dialog, unsigned id) {
    QTest::mouseClick(dialog.GetDlgItemAs<QPushButton>(id), Qt::LeftButton);
  }
  // Opens the dialog modeless for the test (it is modal in the program).
  void Show(CManagePresets& dialog) {
    dialog.Create();
    // Keyboard focus belongs to the active window, and the tests depend on which tree has it.
    QApplication::setActiveWindow(&dialog);
    Settle();
  }
  // A new archive through "New Archive" at `path`.
  void NewArchive(CManagePresets& dialog, const fs::path& path) {
    // This recorder lasts for the one click; the fixture's m_files answers the choosers of Open
    // Archive.
    FileDialogRecorder files;
    files.Answer(path.string());
    Click(dialog, IDC_PRESETS_NEW_ARCHIVE);
  }
  FileDialogRecorder m_files;
};

TEST_F(ManagePresetsTest, InstalledPresetsAreListedAndButtonsFollowTheFocus) {
  CManagePresets dialog;
  Show(dialog);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Manage Presets");
  // Notch was written before Impulse and Hum before Buzz, so this order comes from sorting. The
  // fourth file, _@mf_Node, must not appear.
  EXPECT_EQ(Names(dialog.InstalledTree()),
            (QStringList{"Impulse", "Impulse/Clicks", "Notch", "Notch/Buzz", "Notch/Hum"}))
      << "folders sorted, chain-node presets hidden";
  // The user data tells the kinds of row apart: 200 marks a folder and 100 a preset.
  EXPECT_EQ(Item(dialog.InstalledTree(), "Notch")->data(0, Qt::UserRole).toInt(), 200);
  EXPECT_EQ(Item(dialog.InstalledTree(), "Notch", "Hum")->data(0, Qt::UserRole).toInt(), 100);
  EXPECT_FALSE(Item(dialog.InstalledTree(), "Notch")->icon(0).isNull());
  EXPECT_EQ(dialog.FocusedTree(), dialog.InstalledTree());
  // The arrows point from the focused tree to the other one, so they turn round when the focus
  // moves below.
  EXPECT_EQ(dialog.GetDlgItemText(IDC_PRESETS_COPY), "<= Copy");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_PRESETS_COPY_ALL), "<=Copy All");
  EXPECT_TRUE(dialog.GetDlgItem(IDC_PRESETS_DELETE)->isEnabled());

  ClickItem(dialog.InstalledTree(), Item(dialog.InstalledTree(), "Notch", "Hum"));
  // No archive is open, so this lands on an empty tree and changes nothing but the focus.
  QTest::mouseClick(dialog.ArchiveTree()->viewport(), Qt::LeftButton);
  EXPECT_EQ(dialog.FocusedTree(), dialog.ArchiveTree());
  EXPECT_EQ(dialog.GetDlgItemText(IDC_PRESETS_COPY), "Copy =>");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_PRESETS_COPY_ALL), "Copy All=>");
  EXPECT_TRUE(dialog.InstalledTree()->selectedItems().isEmpty()) << "the other tree's selection is cleared";
}

TEST_F(ManagePresetsTest, CopyNeedsAnArchiveFirstAndASelection) {
  CManagePresets dialog;
  Show(dialog);
  Click(dialog, IDC_PRESETS_COPY);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_PRESETS_OPEN_ARCHIVE_FIRST));
  Click(dialog, IDC_PRESETS_COPY_ALL);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_PRESETS_OPEN_ARCHIVE_FIRST));
  NewArchive(dialog, m_temp / "new.zip");
  ASSERT_TRUE(dialog.IsArchiveOpen());
  // Pressing New Archive may have moved the focus. Copy must see the installed tree, with nothing
  // selected, to reach the second complaint.
  dialog.InstalledTree()->setFocus();
  dialog.InstalledTree()->clearSelection();
  Click(dialog, IDC_PRESETS_COPY);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_PRESETS_NONE_SELECTED));
}

TEST_F(ManagePresetsTest, NewArchiveOpensOnlyWhenItWasMade) {
  CManagePresets dialog;
  Show(dialog);
  // The parent folder does not exist, so the archive file cannot be created.
  NewArchive(dialog, m_temp / "no such folder" / "new.zip");
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_PRESETS_ARCHIVE_OPEN_ERROR));
  EXPECT_FALSE(dialog.IsArchiveOpen()) << "a failed New Archive leaves no archive open";

  NewArchive(dialog, m_temp / "new.zip");
  EXPECT_TRUE(dialog.IsArchiveOpen());
  EXPECT_EQ(dialog.GetDlgItemText(IDC_PRESETS_ARCHIVE_PATH), (m_temp / "new.zip").string());
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "LastPresetArchPath"), (m_temp / "new.zip").string());
  PresetArchiveListing listing;
  // Lists the file through a separate archive object, so the result comes from the disk and not
  // from the dialog's state.
  EXPECT_EQ(CPresetArchive(m_temp / "new.zip").List(listing), ArchiveResult::Ok);
  EXPECT_TRUE(listing.presets.empty()) << "the marker entry is not a preset";

  Click(dialog, IDC_PRESETS_CLOSE_ARCHIVE);
  EXPECT_FALSE(dialog.IsArchiveOpen());
  // The default "x" would come back if the entry were absent, so this shows that an empty path was
  // really stored.
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "LastPresetArchPath", "x"), "");
}

TEST_F(ManagePresetsTest, CopyingToTheArchiveAndDraggingBack) {
  {
    // The inner block destroys this dialog, so the one after it starts from the stored path as a
    // new session would.
    CManagePresets dialog;
    Show(dialog);
    NewArchive(dialog, m_temp / "shared.zip");
    ClickItem(dialog.InstalledTree(), Item(dialog.InstalledTree(), "Notch", "Hum"));
    Click(dialog, IDC_PRESETS_COPY);
    EXPECT_EQ(Names(dialog.ArchiveTree()), (QStringList{"Notch", "Notch/Hum"}));
    // The archive held no Hum yet, so there was nothing to ask about.
    EXPECT_EQ(m_boxes.Count(), 0u);
  }
  // The next session reopens the archive quietly; a preset dragged from it is installed.
  fs::remove(Root() / "Notch" / "Hum.pst");
  CManagePresets dialog;
  Show(dialog);
  ASSERT_TRUE(dialog.IsArchiveOpen());
  // Confirms that Hum is gone from the installed tree, so its return below can only be the work of
  // the drag.
  EXPECT_EQ(Names(dialog.InstalledTree()), (QStringList{"Impulse", "Impulse/Clicks", "Notch", "Notch/Buzz"}));
  QTreeWidget* from = dialog.ArchiveTree();
  QTreeWidgetItem* hum = Item(from, "Notch", "Hum");
  hum->parent()->setExpanded(true);
  const QPoint start = from->visualItemRect(hum).center();
  QTest::mousePress(from->viewport(), Qt::LeftButton, {}, start);
  // A first move of 30 pixels goes past the distance Qt asks for before a press counts as a drag.
  QTest::mouseMove(from->viewport(), start + QPoint(30, 0));
  // From the press on, the events go to the source viewport, as they do while a widget holds the
  // mouse. The centre of the other tree is therefore converted through screen coordinates into the
  // source's own.
  const QPoint drop = from->viewport()->mapFromGlobal(
      dialog.InstalledTree()->viewport()->mapToGlobal(dialog.InstalledTree()->viewport()->rect().center()));
  QTest::mouseMove(from->viewport(), drop);
  QTest::mouseRelease(from->viewport(), Qt::LeftButton, {}, drop);
  EXPECT_EQ(ReadBytes(Root() / "Notch" / "Hum.pst"), "[Notch]\r\nSet=1\r\n");
  EXPECT_NE(Item(dialog.InstalledTree(), "Notch", "Hum"), nullptr);
}

TEST_F(ManagePresetsTest, YesToAllLastsForTheDialog) {
  CManagePresets dialog;
  Show(dialog);
  NewArchive(dialog, m_temp / "all.zip");
  dialog.InstalledTree()->setFocus();
  Click(dialog, IDC_PRESETS_COPY_ALL);
  EXPECT_EQ(Names(dialog.ArchiveTree()), (QStringList{"Impulse", "Impulse/Clicks", "Notch", "Notch/Buzz", "Notch/Hum"}))
      << "chain-node presets are never copied";

  // The installed presets change; copying the Notch folder again asks once, and Yes to All holds.
  WriteInstalled("Notch", "Hum", "[Notch]\r\nSet=11\r\n");
  WriteInstalled("Notch", "Buzz", "[Notch]\r\nSet=12\r\n");
  int asked = 0;
  QTimer answerer;
  // The confirmation is modal and holds up the click that raised it, so a timer running inside its
  // event loop has to press the button. Ticks that find no such window do nothing.
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    if (auto* confirm = dynamic_cast<ui::CConfirmation*>(QApplication::activeModalWidget())) {
      ++asked;
      EXPECT_NE(confirm->m_strText.find("already exists"), std::string::npos);
      QTest::mouseClick(confirm->GetDlgItemAs<QPushButton>(IDC_CONFIRM_YES_TO_ALL), Qt::LeftButton);
    }
  });
  answerer.start(5);
  ClickItem(dialog.InstalledTree(), Item(dialog.InstalledTree(), "Notch"));
  Click(dialog, IDC_PRESETS_COPY);
  // Both Buzz and Hum already exist in the archive, so without Yes to All this copy would have
  // asked twice.
  EXPECT_EQ(asked, 1);
  // A different folder and a separate copy, to show that the answer outlasts the operation in
  // which it was given.
  WriteInstalled("Impulse", "Clicks", "[Impulse]\r\nSet=14\r\n");
  ClickItem(dialog.InstalledTree(), Item(dialog.InstalledTree(), "Impulse"));
  Click(dialog, IDC_PRESETS_COPY);
  EXPECT_EQ(asked, 1) << "Yes to All holds until the dialog closes";
  answerer.stop();

  // What the archive now holds is what was installed last.
  fs::remove_all(Root());
  // The installed files are wiped first, so what is read below can only have come out of the
  // archive.
  fs::create_directories(Root());
  CPresetArchive archive(m_temp / "all.zip");
  ASSERT_EQ(archive.Install({"Notch", "Buzz"}, Root()), ArchiveResult::Ok);
  ASSERT_EQ(archive.Install({"Impulse", "Clicks"}, Root()), ArchiveResult::Ok);
  // 12 and 14 are the changed editions; 2 and 4 would mean that the archive had kept its first
  // copies.
  EXPECT_EQ(ReadBytes(Root() / "Notch" / "Buzz.pst"), "[Notch]\r\nSet=12\r\n");
  EXPECT_EQ(ReadBytes(Root() / "Impulse" / "Clicks.pst"), "[Impulse]\r\nSet=14\r\n");
}

TEST_F(ManagePresetsTest, DeletingTheLastPresetRemovesItsFolder) {
  CManagePresets dialog;
  Show(dialog);
  ClickItem(dialog.InstalledTree(), Item(dialog.InstalledTree(), "Impulse", "Clicks"));
  // Queued before the click, since the question comes up while the button press is still being
  // handled.
  m_boxes.Answer({platform::IDYES});
  Click(dialog, IDC_PRESETS_DELETE);
  EXPECT_EQ(m_boxes.LastText(), "Are you sure you want to delete the preset: Clicks ?");
  EXPECT_FALSE(fs::exists(Root() / "Impulse" / "Clicks.pst"));
  // Clicks was the only preset in Impulse, so the folder row has to go with it.
  EXPECT_EQ(Item(dialog.InstalledTree(), "Impulse"), nullptr);

  // With a folder row selected the question covers the whole folder, and answering No must leave
  // its files in place.
  ClickItem(dialog.InstalledTree(), Item(dialog.InstalledTree(), "Notch"));
  m_boxes.Answer({platform::IDNO});
  Click(dialog, IDC_PRESETS_DELETE);
  EXPECT_EQ(m_boxes.LastText(), "Are you sure you want to delete ALL of the presets for the Notch filter? ");
  EXPECT_TRUE(fs::exists(Root() / "Notch" / "Hum.pst"));
}

TEST_F(ManagePresetsTest, AStrangersArchiveListsOnlySafePresetsAndAFailedCopyKeepsTheInstalledOne) {
  // A damaged copy of Notch\Hum (stored, one byte changed after the CRC was taken), a zip-slip name
  // and a three-part name.
  const fs::path path = m_temp / "stranger.zip";
  {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    // libzip does not copy these buffers and reads them only in zip_close, so both strings must
    // live until then.
    const std::string hum = "[Notch]\r\nSet=99\r\n", evil = "evil";
    for (auto [name, data] : {std::pair{"Notch\\Hum.pst", &hum}, {"..\\..\\evil.pst", &evil}, {"a\\b\\c.pst", &evil}}) {
      zip_int64_t index = zip_file_add(zip, name, zip_source_buffer(zip, data->data(), data->size(), 0), ZIP_FL_ENC_RAW);
      // Stored without compression, so the text stands unchanged in the file and can be found and
      // altered below.
      zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
    std::string bytes = ReadBytes(path);
    // Turns "Set=99" into "set=99". The length stays the same, so the archive's offsets still hold
    // and only the checksum disagrees.
    bytes[bytes.find("Set=99")] = 's';
    WriteBytes(path, bytes);
  }
  CManagePresets dialog;
  Show(dialog);
  m_files.Answer(path.string());
  Click(dialog, IDC_PRESETS_OPEN_ARCHIVE);
  ASSERT_TRUE(dialog.IsArchiveOpen());
  // The damaged Hum is still listed, because its content is not checked until it is copied.
  EXPECT_EQ(Names(dialog.ArchiveTree()), (QStringList{"Notch", "Notch/Hum"}));
  EXPECT_NE(m_boxes.LastText().find("\"..\\..\\evil.pst\""), std::string::npos) << m_boxes.LastText();

  ClickItem(dialog.ArchiveTree(), Item(dialog.ArchiveTree(), "Notch", "Hum"));
  m_boxes.Answer({platform::IDYES});  // overwrite the installed Hum
  Click(dialog, IDC_PRESETS_COPY);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_PRESETS_ARCHIVE_FIND_ERROR)) << "the user is told";
  EXPECT_EQ(ReadBytes(Root() / "Notch" / "Hum.pst"), "[Notch]\r\nSet=1\r\n") << "the installed preset is as it was";
  EXPECT_FALSE(fs::exists(m_temp / "evil.pst"));
  // No backup file may be left behind by the overwrite that failed.
  EXPECT_FALSE(fs::exists(Root() / "Notch" / "Hum.bak"));

  // Not an archive at all.
  WriteBytes(m_temp / "text.zip", "just text");
  m_files.Answer((m_temp / "text.zip").string());
  Click(dialog, IDC_PRESETS_OPEN_ARCHIVE);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_PRESETS_ARCHIVE_OPEN_ERROR));
  // stranger.zip was open until now; a failed open leaves no archive open rather than going back
  // to the earlier one.
  EXPECT_FALSE(dialog.IsArchiveOpen());
}

}  // namespace
}  // namespace vxtest
