// The data disc burner as a user drives it, offscreen: a generated folder laid out with its totals,
// new folders, removals, the options dialog, a burn to a stdio: pseudo-drive read back file for
// file, a slow scripted burn cancelled and a failing one, both leaving the window usable, and the
// session list of a disc that holds data.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "cd/BurnTestSupport.h"
#include "cd/ImageBackend.h"
#include "cd/LibburnBackend.h"
#include "cd/gui/BurnProgress.h"
#include "cd/gui/CdIds.h"
#include "cd/gui/CdWindows.h"
#include "cd/gui/DataBurner.h"
#include "cd/gui/FakeCdServices.h"
#include "platform/Globals.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "support/Buttons.h"
#include "ui/DirDialog.h"
#include "ui/PathFileDialog.h"
#include "ui/UiTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace cdgui;
using vxtest::FakeCdServices;

void Pump() { QApplication::processEvents(); }

void WriteFile(const fs::path& path, size_t bytes, int seed) {
  fs::create_directories(path.parent_path());
  std::string data(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed) * 7) & 0xff);
  std::ofstream(path, std::ios::binary) << data;
}

// A folder of a few files at two depths: 3 files, 2 folders, 80,000 bytes.
fs::path MakeFolder(const fs::path& root) {
  WriteFile(root / "case" / "interview.wav", 70000, 1);
  WriteFile(root / "case" / "notes" / "note.txt", 6000, 2);
  WriteFile(root / "case" / "notes" / "photo.jpg", 4000, 3);
  return root / "case";
}

// libburn's stdio: pseudo-drive on one image file, as the drive scan sees it.
class StdioBackend final : public cd::IBurnerBackend {
 public:
  explicit StdioBackend(std::string file) : m_name("stdio:" + std::move(file)) {}
  std::vector<cd::FoundDevice> FindDevices() override { return {cd::FoundDevice{{}, m_name}}; }
  std::unique_ptr<cd::IBurnerDevice> Open(const cd::DriveLocator& drive, bool exclusive, cd::BurnProgressFn progress,
                                          cd::BurnError& error) override {
    return m_real.Open(drive, exclusive, std::move(progress), error);
  }

 private:
  std::string m_name;
  cd::LibburnBackend m_real;
};

class DataBurnerTest : public vxtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    m_images = std::make_shared<cd::ImageBackend>(m_temp.path().string());
    m_images->AddDrive("image0");
    m_previous = cd::SetBurnerBackendForTests(m_images);
    m_saved = GetGlobals();
    m_folder = MakeFolder(m_temp / "src");
    CDataBurner::AddFolderPicker() = [this](const std::string&) { return m_folder.string(); };
  }
  void TearDown() override {
    if (CDataBurner* open = CDataBurner::Instance()) {
      vxtest::WaitUntil([open] { return !open->IsBusy(); }, Pump);
      open->SendCommand(platform::IDCANCEL);
    }
    Pump();
    CDataBurner::AddFolderPicker() = nullptr;
    CDataBurner::AddFilesPicker() = nullptr;
    CDataBurner::ImportSessionPicker() = nullptr;
    GetGlobals() = m_saved;
    g_Abort = 0;
    cd::SetBurnerBackendForTests(m_previous);
    UiTest::TearDown();
  }
  CDataBurner* OpenWithDrive() {
    CDataBurner* burner = OpenDataBurner(nullptr, &m_services);
    EXPECT_TRUE(vxtest::WaitUntil(
        [burner] { return burner->GetDlgItemAs<QComboBox>(IDC_BURN_RECORDERS)->count() == 1; }, Pump));
    return burner;
  }
  static std::vector<std::string> Totals(CDataBurner* burner) {
    return {burner->GetDlgItemText(IDC_DATA_FILES), burner->GetDlgItemText(IDC_DATA_FOLDERS),
            burner->GetDlgItemText(IDC_DATA_SIZE)};
  }
  static QTreeWidgetItem* Find(CDataBurner* burner, const QString& text) {
    const auto items = burner->Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.front();
  }
  // Runs a modal dialog's answer once it is up (looking again until it is).
  template <class Dialog>
  void WhenModal(std::function<void(Dialog&)> answer) {
    auto* timer = new QTimer(QApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
      if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
        timer->stop();
        timer->deleteLater();
        answer(*dialog);
      }
    });
    timer->start(10);
  }

  std::shared_ptr<cd::ImageBackend> m_images;
  std::shared_ptr<cd::IBurnerBackend> m_previous;
  CVxGlobals m_saved;
  fs::path m_folder;
  FakeCdServices m_services;
  std::vector<bool>& m_access = m_services.access;
};

TEST_F(DataBurnerTest, AFolderIsLaidOutWithTotalsNewFoldersAndRemovals) {
  CDataBurner* burner = OpenWithDrive();
  EXPECT_EQ(OpenDataBurner(nullptr, &m_services), burner);
  EXPECT_EQ(m_access, std::vector<bool>{false});
  EXPECT_EQ(burner->Tree()->topLevelItem(0)->text(0), "/") << "the disc's root, named as roots are here";
  vxtest::ClickButton(burner, IDC_DATA_ADDFOLDER);
  EXPECT_EQ(Totals(burner), (std::vector<std::string>{"3", "2", "0.08 MB"}));
  ASSERT_NE(Find(burner, "note.txt"), nullptr);

  // The same folder again into the same place: refused, nothing changes.
  burner->Tree()->setCurrentItem(burner->Tree()->topLevelItem(0));
  vxtest::ClickButton(burner, IDC_DATA_ADDFOLDER);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_LAYOUT_FOLDER_EXISTS));
  EXPECT_EQ(Totals(burner)[0], "3");

  // A new folder under the folder of the selected file.
  burner->Tree()->setCurrentItem(Find(burner, "note.txt"));
  WhenModal<CNewFolderDlg>([](CNewFolderDlg& d) {
    d.SetDlgItemText(IDC_NEWFOLDER_NAME, "extra");
    vxtest::ClickButton(&d, platform::IDOK);
  });
  vxtest::ClickButton(burner, IDC_DATA_NEWFOLDER);
  QTreeWidgetItem* extra = Find(burner, "extra");
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->parent()->text(0), "notes");
  EXPECT_EQ(Totals(burner)[1], "3");

  // Removing a file asks by its name; No keeps it, Yes removes it and its bytes.
  burner->Tree()->clearSelection();
  Find(burner, "interview.wav")->setSelected(true);
  m_boxes.Answer({platform::IDNO});
  vxtest::ClickButton(burner, IDC_DATA_REMOVE);
  EXPECT_NE(m_boxes.LastText().find("interview.wav"), std::string::npos);
  EXPECT_EQ(Totals(burner)[0], "3");
  Find(burner, "interview.wav")->setSelected(true);
  m_boxes.Answer({platform::IDYES});
  vxtest::ClickButton(burner, IDC_DATA_REMOVE);
  EXPECT_EQ(Totals(burner), (std::vector<std::string>{"2", "3", "0.01 MB"}));

  m_boxes.Answer({platform::IDYES});
  vxtest::ClickButton(burner, IDC_DATA_REMOVEALL);
  EXPECT_EQ(Totals(burner), (std::vector<std::string>{"0", "0", "0.00 MB"}));
  EXPECT_EQ(burner->Tree()->topLevelItem(0)->childCount(), 0);

  vxtest::ClickButton(burner, platform::IDCANCEL);
  Pump();
  EXPECT_EQ(CDataBurner::Instance(), nullptr);
  EXPECT_EQ(m_access, (std::vector<bool>{false, true}));
}

// Names are bytes: a folder and a file whose names are not UTF-8 are chosen in the program's own
// pickers, shown escaped in the layout and read through their bytes; the folder last browsed is
// stored and the next window's picker starts in it.
TEST_F(DataBurnerTest, AFolderAndAFileWhoseNamesAreNotUtf8AreAddedAsTheirBytes) {
  const fs::path evidence = m_temp / "evidence\xff";
  WriteFile(evidence / "take.wav", 5000, 4);
  WriteFile(m_temp / "loose" / "notes\xfe.txt", 3000, 5);
  CDataBurner::AddFolderPicker() = nullptr;
  CDataBurner* burner = OpenWithDrive();
  WhenModal<ui::CDirDialog>([&](ui::CDirDialog& picker) {
    picker.Navigate(m_temp.path().string());
    auto* list = picker.GetDlgItemAs<QListWidget>(1121);
    const QList<QListWidgetItem*> found = list->findItems("evidence\\xFF", Qt::MatchExactly);
    if (found.size() != 1) {
      ADD_FAILURE() << "the folder is not listed escaped";
      picker.SendCommand(platform::IDCANCEL);
      return;
    }
    list->setCurrentItem(found.front());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(picker.CurrentFolder(), evidence.string());
    EXPECT_EQ(picker.PathBox()->text(), ui::ShownPath(evidence.string() + "/"));
    vxtest::ClickButton(&picker, IDC_DIRDLG_OPEN);
  });
  vxtest::ClickButton(burner, IDC_DATA_ADDFOLDER);
  ASSERT_NE(Find(burner, "evidence\\xFF"), nullptr);
  EXPECT_NE(Find(burner, "take.wav"), nullptr) << "the folder was not read through its bytes";
  EXPECT_EQ(Totals(burner)[0], "1");

  vxtest::ClickButton(burner, platform::IDCANCEL);
  Pump();

  // The folder is stored as the last one browsed: the next window's pickers start in it.
  EXPECT_EQ(cd::DataBurnerSettings::Load().lastBrowseFolder, evidence.string());
  burner = OpenWithDrive();
  std::string startedIn;
  WhenModal<ui::CDirDialog>([&](ui::CDirDialog& picker) {
    startedIn = picker.CurrentFolder();
    picker.SendCommand(platform::IDCANCEL);
  });
  vxtest::ClickButton(burner, IDC_DATA_ADDFOLDER);
  EXPECT_EQ(startedIn, evidence.string());

  // Add Files: the name typed escaped is the file's bytes.
  WhenModal<ui::CPathFileDialog>([&](ui::CPathFileDialog& dialog) {
    EXPECT_EQ(dialog.Folder(), evidence.string()) << "Add Files starts where the last folder was";
    dialog.findChild<QLineEdit*>("fileNameEdit")->setText(ui::ShownPath((m_temp / "loose" / "notes\xfe.txt").string()));
    dialog.accept();
  });
  vxtest::ClickButton(burner, IDC_DATA_ADDFILES);
  EXPECT_NE(Find(burner, "notes\\xFE.txt"), nullptr) << "the file was not added through its bytes";
  EXPECT_EQ(Totals(burner)[0], "1");
}

TEST_F(DataBurnerTest, OptionsAreShownAndStored) {
  CDataBurner* burner = OpenWithDrive();
  bool checked = false;
  WhenModal<CDataBurnOptions>([&](CDataBurnOptions& d) {
    checked = true;
    EXPECT_TRUE(d.IsDlgButtonChecked(IDC_OPT_JOLIET));
    EXPECT_TRUE(d.IsDlgButtonChecked(IDC_OPT_TAO));
    EXPECT_TRUE(d.GetDlgItem(IDC_OPT_KEEPOPEN)->isEnabled());
    // A radio button takes a click on its mark, not at the middle of its row.
    QWidget* dao = d.GetDlgItem(IDC_OPT_DAO);
    QTest::mouseClick(dao, Qt::LeftButton, {}, QPoint(6, dao->height() / 2));
    ASSERT_TRUE(d.IsDlgButtonChecked(IDC_OPT_DAO));
    EXPECT_FALSE(d.GetDlgItem(IDC_OPT_KEEPOPEN)->isEnabled()) << "a session stays open only track-at-once";
    d.CheckRadioButton(IDC_OPT_ISO9660, IDC_OPT_JOLIET, IDC_OPT_ISO9660);
    d.CheckDlgButton(IDC_OPT_SORT, true);
    d.CheckDlgButton(IDC_OPT_EXCLUSIVE, true);
    vxtest::ClickButton(&d, platform::IDOK);
  });
  vxtest::ClickButton(burner, IDC_DATA_OPTIONS);
  ASSERT_TRUE(checked);
  const cd::DataBurnerSettings stored = cd::DataBurnerSettings::Load();
  EXPECT_EQ(stored.writeMode, 2);
  EXPECT_FALSE(stored.joliet);
  EXPECT_TRUE(stored.sortTree);
  EXPECT_EQ(stored.interfaceKind, 3);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_DATA_BURN_INTERFACE_CHANGED));
}

TEST_F(DataBurnerTest, AFolderBurnsToAStdioDriveAndReadsBackFileForFile) {
  const fs::path iso = m_temp / "disc.iso";
  // A pseudo-drive takes no multisession write: the session is closed.
  cd::DataBurnerSettings settings = cd::DataBurnerSettings::Load();
  settings.keepSessionOpen = false;
  settings.SaveOptions();
  cd::SetBurnerBackendForTests(std::make_shared<StdioBackend>(iso.string()));
  CDataBurner* burner = OpenWithDrive();
  vxtest::ClickButton(burner, IDC_DATA_ADDFOLDER);
  burner->SetDlgItemText(IDC_DATA_LABEL, "EVIDENCE");
  vxtest::ClickButton(burner, platform::IDOK);
  ASSERT_TRUE(vxtest::WaitUntil([burner] { return !burner->IsBusy(); }, Pump));
  Pump();
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_DATA_BURN_SUCCESS))
      << (burner->Progress().Dialog() ? burner->Progress().Dialog()->GetDlgItemText(IDC_PROGRESS_MESSAGE) : "");
  const auto files = vxtest::ReadIsoSession(iso.string(), 0);
  int compared = 0;
  for (const fs::path& name : {fs::path("interview.wav"), fs::path("notes") / "note.txt", fs::path("notes") / "photo.jpg"}) {
    auto it = files.find("/case/" + name.generic_string());
    ASSERT_NE(it, files.end()) << name;
    EXPECT_EQ(it->second.bytes, vxtest::ReadBytes(m_folder / name)) << name;
    ++compared;
  }
  EXPECT_EQ(compared, 3);
}

TEST_F(DataBurnerTest, ACancelledOrFailedBurnLeavesTheWindowUsable) {
  m_images->Drive("image0").slowMillisPerSecond = 3000;
  WriteFile(m_folder / "big.bin", 176400 * 20, 9);  // a minute of scripted writing unless cancelled
  CDataBurner* burner = OpenWithDrive();
  vxtest::ClickButton(burner, IDC_DATA_ADDFOLDER);
  QTest::mouseClick(burner->GetDlgItem(platform::IDOK), Qt::LeftButton);
  ASSERT_TRUE(burner->IsBusy());
  // Neither a second burn nor Close while it runs: both are greyed, a click on them is lost, and
  // Escape and the close box wait too.
  for (unsigned id : {platform::IDOK, platform::IDCANCEL}) {
    EXPECT_FALSE(burner->GetDlgItem(id)->isEnabled()) << id;
    QTest::mouseClick(burner->GetDlgItem(id), Qt::LeftButton);
  }
  QTest::keyClick(burner, Qt::Key_Escape);
  burner->close();
  Pump();
  EXPECT_EQ(CDataBurner::Instance(), burner);
  ASSERT_TRUE(vxtest::WaitUntil([this] { return m_images->Count("WriteDataImage") > 0; }, Pump));
  EXPECT_EQ(m_images->Count("WriteDataImage"), 1) << "one burn for two presses";
  // Cancel in the progress dialog.
  ASSERT_TRUE(burner->Progress().Dialog());
  vxtest::ClickButton(burner->Progress().Dialog(), platform::IDCANCEL);
  ASSERT_TRUE(vxtest::WaitUntil([burner] { return !burner->IsBusy(); }, Pump));
  Pump();
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_DATA_BURN_CANCELLED));
  EXPECT_TRUE(burner->GetDlgItem(platform::IDCANCEL)->isEnabled());

  // A failing write: its text stays in the progress dialog, whose button closes it; the window is free.
  m_images->Drive("image0").slowMillisPerSecond = 0;
  m_images->Drive("image0").failures["WriteDataImage"] = cd::BurnError::Make(cd::kBurnFailed, "scripted");
  vxtest::ClickButton(burner, platform::IDOK);
  ASSERT_TRUE(vxtest::WaitUntil([burner] { return !burner->IsBusy(); }, Pump));
  Pump();
  ASSERT_TRUE(burner->Progress().Dialog());
  EXPECT_EQ(burner->Progress().Dialog()->GetDlgItemText(platform::IDCANCEL), "Close");
  EXPECT_EQ(burner->Progress().Dialog()->GetDlgItemText(IDC_PROGRESS_MESSAGE), platform::LoadString(IDS_BURN_ERROR));
  EXPECT_TRUE(burner->GetDlgItem(platform::IDOK)->isEnabled());
  vxtest::ClickButton(burner, platform::IDCANCEL);
  Pump();
  EXPECT_EQ(CDataBurner::Instance(), nullptr);
}

TEST_F(DataBurnerTest, ADiscWithDataOffersItsSessions) {
  cd::ImageDriveScript& drive = m_images->Drive("image0");
  drive.blank = false;
  drive.usedBytes = 300 * 2048;
  QStringList rows;
  int selected = -1;
  WhenModal<CImportSessionDlg>([&](CImportSessionDlg& d) {
    for (int i = 0; i < d.List()->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = d.List()->topLevelItem(i);
      rows << item->text(0) + "|" + item->text(1) + "|" + item->text(2) + "|" + item->text(3);
      if (item->isSelected()) selected = i;
    }
    vxtest::ClickButton(&d, platform::IDCANCEL);
  });
  OpenWithDrive();
  EXPECT_EQ(rows, (QStringList{"New session|||", "Track 0|1|Data|600"}));
  EXPECT_EQ(selected, 1) << "the last row is chosen";
}

}  // namespace
