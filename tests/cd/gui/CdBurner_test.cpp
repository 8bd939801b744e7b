// The audio CD burner as a user drives it, offscreen, over the image backend: tracks added through
// the file dialog, from playlists and by dragging, the total time, a burn read back from its image
// with the window locked while it runs, the library's CD access, and the burn options dialog.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "cd/BurnTestSupport.h"
#include "cd/CdBurnThread.h"
#include "cd/ImageBackend.h"
#include "cd/gui/CDBurnPref.h"
#include "cd/gui/CdBurner.h"
#include "cd/gui/CdIds.h"
#include "cd/gui/CdWindows.h"
#include "cd/gui/FakeCdServices.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "support/Buttons.h"
#include "ui/LibraryAccess.h"
#include "ui/ListControls.h"
#include "ui/UiTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace cdgui;
using vxtest::FakeCdServices;

// Runs one pass over the pending Qt events. Given to WaitUntil as its step, it lets queued work
// reach the window while a test waits on a condition.
void Pump() { QApplication::processEvents(); }

// The fixture replaces state shared by the whole program: the burner backend, the temp folder and
// the globals. SetUp keeps each old value and TearDown puts it back, so a test may change globals
// freely. The burner window is also a single instance, so TearDown closes one that a test left
// open; otherwise the next test would be handed it.
class CdBurnerTest : public vxtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    m_backend = std::make_shared<cd::ImageBackend>(m_temp.path().string());
    // The call returns the backend it replaces, which TearDown needs to undo the change.
    m_previous = cd::SetBurnerBackendForTests(m_backend);
    m_backend->AddDrive("image0");
    // The temp folder is a subfolder of its own, apart from the waves and the image, so the burn
    // test can require it to be empty afterwards.
    fs::create_directories(m_temp / "work");
    m_savedTemp = GetTempFolderString();
    SetTempFolderString((m_temp / "work").string());
    m_saved = GetGlobals();
  }
  void TearDown() override {
    if (CCdBurner* open = CCdBurner::Instance()) {
      // Cancel does nothing while a burn runs, so the burn must end before the window is told to
      // close.
      vxtest::WaitUntil([open] { return !open->IsBurning(); }, Pump);
      open->SendCommand(platform::IDCANCEL);
    }
    Pump();
    // The picker set by the first test captures that test's local variables by reference, so it
    // must not outlive the test.
    CCdBurner::AddTracksPicker() = nullptr;
    GetGlobals() = m_saved;
    SetTempFolderString(m_savedTemp);
    cd::SetBurnerBackendForTests(m_previous);
    UiTest::TearDown();
  }
  // A CD-audio wave of `frames` frames.
  std::string Wave(const std::string& name, int frames, int seed = 1) {
    // Returns the full path, which is what the list shows in column 3. 44100 frames make one
    // second.
    const fs::path path = m_temp / name;
    vxtest::WriteCdWav(path, vxtest::CdRamp(frames, seed));
    return path.string();
  }
  CCdBurner* OpenWithDrive() {
    CCdBurner* burner = OpenAudioBurner(nullptr, &m_services);
    // The drive list may fill after the window opens, so this pumps until the one drive added in
    // SetUp is listed. It is an EXPECT because a gtest ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(vxtest::WaitUntil(
        [burner] { return burner->GetDlgItemAs<QComboBox>(IDC_BURN_RECORDERS)->count() == 1; }, Pump));
    return burner;
  }
  // Reads one column from top to bottom as the list shows it. The tests use column 0 for the
  // title, 3 for the full path and 4 for the performer.
  static std::vector<std::string> Column(CCdBurner* burner, int column) {
    std::vector<std::string> texts;
    QTreeWidget* list = burner->TrackList();
    for (int i = 0; i < list->topLevelItemCount(); ++i) texts.push_back(list->topLevelItem(i)->text(column).toStdString());
    return texts;
  }

  std::shared_ptr<cd::ImageBackend> m_backend;
  std::shared_ptr<cd::IBurnerBackend> m_previous;
  std::string m_savedTemp;
  CVxGlobals m_saved;
  FakeCdServices m_services;
  // A view of the services' log of drive access: false when the library gives up the drive, true
  // when it gets it back. It is bound to m_services and so must be declared after it.
  std::vector<bool>& m_access = m_services.access;
};

TEST_F(CdBurnerTest, TracksComeFromTheFileDialogPlaylistsAndDragsWithTheirTotalTime) {
  // 44100 * 3 + 22050 frames are 3.5 s, which is 262.5 sectors at 75 a second, so the total time
  // below also covers rounding to whole sectors. The other two files are exactly 75 sectors each.
  const std::string a = Wave("a.wav", 44100 * 3 + 22050), b = Wave("b.wav", 44100), c = Wave("c.wav", 44100);
  CCdBurner* burner = OpenAudioBurner(nullptr, &m_services);
  EXPECT_EQ(OpenAudioBurner(nullptr, &m_services), burner) << "one burner";
  EXPECT_EQ(m_access, std::vector<bool>{false}) << "the library lets go of the drive once";

  std::string initial;
  // Stands in for the file dialog: it records the start path it is offered and answers with two
  // files.
  CCdBurner::AddTracksPicker() = [&](const std::string& start, const std::string&) {
    initial = start;
    return std::vector<std::string>{a, b};
  };
  cd::SetAddTracksPath("");
  vxtest::ClickButton(burner, IDC_BURN_ADDTRACKS);
  EXPECT_EQ(initial, "");
  // The first name the dialog returns goes last; titles are the file names.
  EXPECT_EQ(Column(burner, 0), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(Column(burner, 3), (std::vector<std::string>{b, a}));
  // 3.5 s + 1 s in whole sectors.
  EXPECT_EQ(burner->GetDlgItemText(IDC_BURN_TOTALTIME), cd::FormatSectorsTime(cd::TrackSectors(3.5) + 75));
  // The path kept for the next time is the first name returned, even though that file is the
  // second row.
  EXPECT_EQ(cd::GetAddTracksPath(), a);

  // An M3U list (relative names against its folder) and a CUE sheet whose titles follow the FILE.
  {
    // Each stream is a temporary that closes at the end of its statement, so the file is complete
    // before the burner reads it.
    std::ofstream(m_temp / "list.m3u") << "#EXTM3U\nc.wav\n\n# note\nmissing.wav\n";
    std::ofstream(m_temp / "sheet.cue") << "PERFORMER \"Band\"\nFILE \"a.wav\" WAVE\nTITLE \"Opening\"\n";
  }
  vxtest::FileDialogRecorder files;
  // The answer is set before the click because the dialog opens and returns within it.
  files.Answer((m_temp / "list.m3u").string());
  vxtest::ClickButton(burner, IDC_BURN_OPENPLAYLIST);
  EXPECT_EQ(Column(burner, 3).back(), c);
  ASSERT_EQ(files.Shown().size(), 1u);
  EXPECT_NE(files.Shown()[0].filter.find("Cuesheet (*.cue)"), std::string::npos);
  files.Answer((m_temp / "sheet.cue").string());
  vxtest::ClickButton(burner, IDC_BURN_OPENPLAYLIST);
  // Two rows from the picker, one from the M3U list and one from the sheet make four; the comment
  // lines, the blank line and missing.wav add none.
  ASSERT_EQ(burner->TrackList()->topLevelItemCount(), 4);
  EXPECT_EQ(burner->Job().DiscPerformer, "Band");
  // This changes the job behind the list, not the row itself; index 3 is the fourth row, the one
  // from the CUE sheet.
  burner->Job().RenameTrack(3, "Last One");
  burner->AddTrackFile(a, "", "");  // refresh through the window's own path
  EXPECT_FALSE(burner->GetDlgItem(IDC_BURN_REMOVETRACK)->isEnabled()) << "nothing selected: nothing to remove";
  ASSERT_EQ(burner->TrackList()->topLevelItemCount(), 5);
  burner->TrackList()->topLevelItem(4)->setSelected(true);
  vxtest::ClickButton(burner, IDC_BURN_REMOVETRACK);
  ASSERT_EQ(burner->TrackList()->topLevelItemCount(), 4);

  // The last row dragged onto the first goes first with its hidden performer.
  const std::string performer = Column(burner, 4).back();
  burner->MoveRow(3, 0);
  // The rows were b, a, c, a and are now a, b, a, c. Two rows share this path, so only the title
  // check below proves that the right one moved.
  EXPECT_EQ(Column(burner, 3).front(), a);
  EXPECT_EQ(Column(burner, 4).front(), performer);
  EXPECT_EQ(Column(burner, 0).front(), "Last One");

  // A row whose file has gone is still removed, and its time with it.
  const std::string gone = Wave("gone.wav", 44100 * 10);
  const std::string before = burner->GetDlgItemText(IDC_BURN_TOTALTIME);
  burner->AddTrackFile(gone, "", "");
  // With the file deleted, its ten seconds can only come off the total if the removal does not
  // need to read the file again.
  fs::remove(gone);
  // Removal works on the selection, so only the row of the deleted file may be selected.
  burner->TrackList()->clearSelection();
  burner->TrackList()->topLevelItem(4)->setSelected(true);
  burner->SendCommand(ID_FILELIST_REMOVE);
  EXPECT_EQ(burner->TrackList()->topLevelItemCount(), 4);
  EXPECT_EQ(burner->GetDlgItemText(IDC_BURN_TOTALTIME), before);

  // A full list refuses the 101st file.
  for (int i = 4; i < 100; ++i) burner->AddTrackFile(b, "", "");
  // The loop adds 96 files to the four rows already there.
  ASSERT_EQ(burner->TrackList()->topLevelItemCount(), 100);
  burner->AddTrackFile(c, "", "");
  EXPECT_EQ(burner->TrackList()->topLevelItemCount(), 100);
}

// Rows of the library dropped on the burner's track list come in order with their CD-Text; the
// disc's texts follow the last one.
TEST_F(CdBurnerTest, LibraryRowsDroppedOnTheTrackListAreAddedWithTheirTexts) {
  // The drop source is a plain widget that also implements the track source interface, so the drop
  // is tested without a library window.
  struct Library : QWidget, ui::ILibraryTrackSource {
    std::vector<ui::DroppedTrack> tracks;
    std::vector<ui::DroppedTrack> DraggedTracks() const override { return tracks; }
  } library;
  Wave("a.wav", 44100);
  Wave("b.wav", 44100, 2);
  const std::string folder = m_temp.path().string();
  // Each row holds folder, file name, title, performer and disc title, in that order.
  library.tracks = {{folder, "a.wav", "Opening", "Ann", "First"}, {folder, "b.wav", "Encore", "Bob", "Second"}};
  CCdBurner* burner = OpenAudioBurner(nullptr, &m_services);
  EXPECT_TRUE(burner->TrackList()->DropTracksFrom(&library));
  EXPECT_EQ(Column(burner, 0), (std::vector<std::string>{"Opening", "Encore"}));
  EXPECT_EQ(Column(burner, 3), (std::vector<std::string>{folder + "/a.wav", folder + "/b.wav"}));
  EXPECT_EQ(Column(burner, 4), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(burner->Job().DiscPerformer, "Bob");
  EXPECT_EQ(burner->Job().DiscTitle, "Second");
}

TEST_F(CdBurnerTest, ABurnIsReadBackAndLocksTheWindowUntilItEnds) {
  const std::string one = Wave("one.wav", 44100, 1), two = Wave("two.wav", 44100 / 2, 2);
  // Slows the image burn so that it is still running during the checks after the click.
  m_backend->Drive("image0").slowMillisPerSecond = 600;
  // Mode 0 with CD-Text on leads to the raw disc-at-once call counted below and puts the texts
  // into the image.
  GetGlobals().CDBurnMode = 0;
  GetGlobals().WriteCDText = 1;
  CCdBurner* burner = OpenWithDrive();
  EXPECT_FALSE(burner->GetDlgItemText(IDC_BURN_DISCINFO).empty());
  burner->AddTrackFile(one, "First", "P1");
  burner->AddTrackFile(two, "Second", "P2");
  burner->SetDiscTexts("Disc Artist", "Disc Title");
  vxtest::ClickButton(burner, platform::IDOK);
  ASSERT_TRUE(burner->IsBurning());
  // While it runs neither Burn CD nor Close does anything: both are greyed, a click on them is
  // lost, and the close box waits too.
  for (unsigned id : {platform::IDOK, platform::IDCANCEL}) {
    EXPECT_FALSE(burner->GetDlgItem(id)->isEnabled()) << id;
    // The click goes straight to the widget, and Qt drops mouse events for a disabled one.
    QTest::mouseClick(burner->GetDlgItem(id), Qt::LeftButton);
  }
  burner->close();
  // Gives a close that was wrongly accepted the chance to destroy the window before the checks.
  Pump();
  EXPECT_EQ(CCdBurner::Instance(), burner);
  EXPECT_TRUE(burner->isVisible());
  ASSERT_TRUE(vxtest::WaitUntil([burner] { return !burner->IsBurning(); }, Pump));
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_BURN_SUCCESS));
  EXPECT_EQ(m_backend->Count("DiscAtOnceRawPWFromFile"), 1)
      << "one burn for two presses";

  const vxtest::BurnedDisc disc = vxtest::ReadBurnedImage(m_backend->CuePath("image0"));
  ASSERT_EQ(disc.tracks.size(), 2u);
  EXPECT_EQ(disc.title, "Disc Title");
  EXPECT_EQ(disc.tracks[0].title, "First");
  EXPECT_EQ(disc.tracks[1].performer, "P2");
  // The burn has removed its working files by the time it reports success.
  EXPECT_TRUE(fs::is_empty(m_temp / "work"));

  EXPECT_TRUE(burner->GetDlgItem(platform::IDOK)->isEnabled());
  vxtest::ClickButton(burner, platform::IDCANCEL);
  Pump();
  EXPECT_EQ(CCdBurner::Instance(), nullptr);
  EXPECT_EQ(m_access, (std::vector<bool>{false, true})) << "the library has its drive back";
}

TEST_F(CdBurnerTest, BurnOptionsFollowTheDrivesModes) {
  cd::CDDVDINFO drive;
  drive.WriteSpeeds = {{1764, "10x"}, {3528, "20x"}, {7056, "40x"}};
  struct Case {
    bool dao, raw, sao;
    int storedMode;
    int wantMode;
    bool wantCdText;
  };
  // Stored mode 0 stays 0 when the drive has DAO, falls to 1 when it has only SAO, and to 2 when
  // it has neither. CD-Text is asked for in all four cases but stays on only in the last, where
  // raw DAO is present.
  for (const Case& c : {Case{true, false, true, 0, 0, false}, Case{false, false, true, 0, 1, false},
                        Case{false, false, false, 0, 2, false}, Case{true, true, true, 0, 0, true}}) {
    drive.CanDaoPQ = c.dao;
    drive.CanDaoRawPW = c.raw;
    drive.CanSao = c.sao;
    drive.CanTao = true;
    GetGlobals().CDBurnMode = c.storedMode;
    GetGlobals().WriteCDText = 1;
    CCDBurnPref dialog(drive);
    // DoModal blocks, so the click is queued first and runs inside the dialog's own event loop.
    QTimer::singleShot(0, &dialog, [&dialog] { vxtest::ClickButton(&dialog, platform::IDCANCEL); });
    dialog.DoModal();
    // The dialog was cancelled, so these are the values it chose on opening.
    EXPECT_EQ(dialog.m_nMode, c.wantMode) << c.dao << c.raw << c.sao;
    EXPECT_EQ(dialog.m_bWriteCDText != 0, c.wantCdText) << c.dao << c.raw << c.sao;
  }

  // A stored speed beyond the list selects the first; a gap above 20 s is refused, 2.5 s kept.
  drive.CanDaoPQ = drive.CanDaoRawPW = drive.CanSao = true;
  // Mode 2 is what enables the gap field and disables CD-Text here, although the drive itself
  // could write the texts.
  GetGlobals().CDBurnMode = 2;
  // The stored speed is an index: 5 is past the three entries, so entry 0 is selected, and OK
  // stores 0 below.
  GetGlobals().BurnSpeed = 5;
  CCDBurnPref dialog(drive);
  int result = -1;
  // Both presses of OK happen inside one DoModal: the first is refused and leaves the dialog open,
  // the second ends it. If 2.5 were refused too, DoModal would not return.
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_EQ(dialog.GetDlgItemAs<QComboBox>(IDC_PREF_SPEED)->currentIndex(), 0);
    EXPECT_TRUE(dialog.GetDlgItem(IDC_PREF_GAP)->isEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(IDC_PREF_CDTEXT)->isEnabled());
    dialog.SetDlgItemText(IDC_PREF_GAP, "25");
    vxtest::ClickButton(&dialog, platform::IDOK);
    EXPECT_TRUE(dialog.isVisible()) << "25 s refused";
    dialog.SetDlgItemText(IDC_PREF_GAP, "2.5");
    vxtest::ClickButton(&dialog, platform::IDOK);
  });
  result = dialog.DoModal();
  EXPECT_EQ(result, platform::IDOK);
  EXPECT_EQ(GetGlobals().BurnSpeed, 0);
  EXPECT_DOUBLE_EQ(GetGlobals().GapSec, 2.5);
  EXPECT_GE(m_boxes.Count(), 1u);
}

}  // namespace
