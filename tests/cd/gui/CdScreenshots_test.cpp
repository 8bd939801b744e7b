// Pictures for review (tests/ui/screenshots.sh sets VX_SCREENSHOT_DIR): the audio burner with a
// track list over the image backend, its options, the data burner with a laid-out folder, its
// options, the new-folder dialog, the session list of a disc that holds data, and the CDDB and rip
// option pages of Preferences.
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cd/BurnTestSupport.h"
#include "cd/ImageBackend.h"
#include "cd/gui/CDBurnPref.h"
#include "cd/gui/CdBurner.h"
#include "cd/gui/CdIds.h"
#include "cd/gui/CdWindows.h"
#include "cd/gui/CddbPage.h"
#include "cd/gui/DataBurner.h"
#include "cd/gui/RipOptionsPage.h"
#include "cd/CdReader.h"
#include "cd/gui/CdRip.h"
#include "support/CdImage.h"
#include "settings/VxGlobals.h"
#include "ui/UiTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace cdgui;

// Each test builds a realistic window state and hands it to Save, which writes a picture and
// checks the window's size. Modal dialogs block the code that opens them, so SaveModal must be
// called before the command that opens one. Without the environment variable the tests skip
// themselves.
class CdScreenshots : public vxtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    m_backend = std::make_shared<cd::ImageBackend>(m_temp.path().string());
    m_backend->AddDrive("image0");
    m_previous = cd::SetBurnerBackendForTests(m_backend);
  }
  void TearDown() override {
    // Closes the dialogs still visible, such as after a failed check, while the image backend is
    // still in place.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<ui::CDialog*>(w); d && d->isVisible()) d->SendCommand(platform::IDCANCEL);
    QApplication::processEvents();
    cd::SetBurnerBackendForTests(m_previous);
    UiTest::TearDown();
  }
  void Save(QWidget* window, const QString& name) {
    window->show();
    window->raise();
    // Ten rounds of at least 50 ms give the window about half a second to lay out and paint before
    // it is grabbed.
    for (int i = 0; i < 10; ++i) {
      QApplication::processEvents();
      QTest::qWait(50);
    }
    EXPECT_TRUE(window->grab().save(m_dir + "/" + name)) << name.toStdString();
    // With its frame, a window must fit on a 1366 x 768 screen.
    EXPECT_LE(window->frameGeometry().width(), 1366) << name.toStdString();
    EXPECT_LE(window->frameGeometry().height(), 768) << name.toStdString();
  }
  // Saves the next modal dialog of that type and cancels it.
  template <class Dialog>
  void SaveModal(const QString& name) {
    // The timer polls every 20 ms until a modal dialog of the wanted type is active. It belongs to
    // the application, and the name is captured by value, because it fires after this function has
    // returned.
    auto* timer = new QTimer(QApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [this, timer, name] {
      if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
        // The timer stops before Save, which pumps events itself; a timer still running would
        // enter this code again for the same dialog.
        timer->stop();
        timer->deleteLater();
        Save(dialog, name);
        dialog->SendCommand(platform::IDCANCEL);
      }
    });
    timer->start(20);
  }
  template <class Window>
  void WaitForDrive(Window* window) {
    // The drive list may fill after the window opens, and a picture taken too early would show it
    // empty.
    vxtest::WaitUntil([window] { return window->template GetDlgItemAs<QComboBox>(IDC_BURN_RECORDERS)->count() > 0; },
                      [] { QApplication::processEvents(); });
  }

  QString m_dir;
  std::shared_ptr<cd::ImageBackend> m_backend;
  std::shared_ptr<cd::IBurnerBackend> m_previous;
};

TEST_F(CdScreenshots, BurnerWindows) {
  const char* dir = std::getenv("VX_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "VX_SCREENSHOT_DIR is not set";
  m_dir = QString::fromLocal8Bit(dir);

  CCdBurner* audio = OpenAudioBurner(nullptr, nullptr);
  WaitForDrive(audio);
  const char* titles[] = {"Interview one", "Interview two", "Scene noise", "Phone call"};
  for (int i = 0; i < 4; ++i) {
    const fs::path path = m_temp / (std::string(titles[i]) + ".wav");
    // The lengths run from 2 to 5 seconds, so the rows show different times.
    vxtest::WriteCdWav(path, vxtest::CdRamp(44100 * (i + 2), i));
    audio->AddTrackFile(path.string(), titles[i], "Examiner");
  }
  audio->TrackList()->topLevelItem(1)->setSelected(true);
  Save(audio, "cd-burner.png");
  SaveModal<CCDBurnPref>("cd-burner-options.png");
  audio->SendCommand(IDC_BURN_OPTIONS);
  audio->SendCommand(platform::IDCANCEL);

  const fs::path folder = m_temp / "Case 2031";
  for (const char* name : {"interview.wav", "notes/statement.txt", "notes/map.png", "photos/scene1.jpg"}) {
    // Some names include a subfolder, which must exist before the stream can create the file;
    // these give the tree more than one level.
    fs::create_directories((folder / name).parent_path());
    std::ofstream(folder / name) << std::string(300000, 'x');
  }
  // Answers the folder dialog with the prepared folder. The picker outlives the window, so it is
  // reset further down.
  CDataBurner::AddFolderPicker() = [folder](const std::string&) { return folder.string(); };
  CDataBurner* data = OpenDataBurner(nullptr, nullptr);
  WaitForDrive(data);
  data->SendCommand(IDC_DATA_ADDFOLDER);
  data->Tree()->expandAll();
  Save(data, "data-burner.png");
  SaveModal<CDataBurnOptions>("data-burner-options.png");
  data->SendCommand(IDC_DATA_OPTIONS);
  SaveModal<CNewFolderDlg>("data-burner-new-folder.png");
  data->SendCommand(IDC_DATA_NEWFOLDER);
  data->SendCommand(platform::IDCANCEL);
  CDataBurner::AddFolderPicker() = nullptr;

  // A disc that holds data offers its sessions when the burner opens.
  m_backend->Drive("image0").blank = false;
  // The disc must look used before the burner opens: 5000 sectors of 2048 bytes are 10,240,000
  // bytes.
  m_backend->Drive("image0").usedBytes = 5000 * 2048;
  // Set up before the window is opened, because the session list comes up on its own and not
  // through a command sent here.
  SaveModal<CImportSessionDlg>("import-session.png");
  data = OpenDataBurner(nullptr, nullptr);
  WaitForDrive(data);
  data->SendCommand(platform::IDCANCEL);

  // The two pages of Preferences as the sheet shows them.
  CCDDBPref cddb;
  cddb.resize(520, 360);
  Save(&cddb, "preferences-cddb.png");
  CCDRipOptions rip;
  rip.m_parts->item(0)->setCheckState(Qt::Checked);
  rip.m_parts->item(1)->setCheckState(Qt::Checked);
  rip.resize(520, 560);
  Save(&rip, "preferences-rip-options.png");
}

TEST_F(CdScreenshots, Ripper) {
  const char* dir = std::getenv("VX_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "VX_SCREENSHOT_DIR is not set";
  m_dir = QString::fromLocal8Bit(dir);
  vxtest::CdImageSpec spec;
  // At 75 sectors a second the tracks last 20, 27, 34, 41, 48 and 55 seconds.
  for (int i = 0; i < 6; ++i) spec.tracks.push_back(vxtest::AudioTrack(75 * (20 + 7 * i), i));
  spec.tracks.push_back(vxtest::DataTrack(900));
  const vxtest::CdImage image = vxtest::WriteCdImage(m_temp / "Evidence.cue", spec);
  // The test images are a shared list, so it is emptied first to leave this disc as its only
  // entry, and again at the end.
  CdReader::ClearTestImages();
  CdReader::AddTestImage(image.cuePath.string());
  // Unlike the burner tests' fixture, this one does not save the globals, so the test puts this
  // value back itself.
  const int autoLookup = GetGlobals().AutoCDDB;
  GetGlobals().AutoCDDB = 0;  // no CDDB server is asked from a picture
  CCDRip* rip = MakeRipper(nullptr, nullptr);
  // The disc is read here directly, so the track rows exist before one of them is selected.
  rip->ReadDisc();
  rip->TrackList()->topLevelItem(1)->setSelected(true);
  Save(rip, "cd-ripper.png");
  rip->SendCommand(platform::IDCANCEL);
  GetGlobals().AutoCDDB = autoLookup;
  CdReader::ClearTestImages();
}

}  // namespace
