// The CD ripper as a user drives it, offscreen, over a generated disc image: the track table, CDDB
// names from a loopback server, a rip into named files, Cancel and Close during a rip, the disc
// taken out and put back between polls, and what Close keeps.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>

#include "cd/CdReader.h"
#include "cd/CddbClient.h"
#include "cd/CddbSettings.h"
#include "cd/gui/CdIds.h"
#include "cd/gui/CdRip.h"
#include "cd/gui/CdWindows.h"
#include "cd/gui/FakeCdServices.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "support/Buttons.h"
#include "support/CdImage.h"
#include "support/Fixtures.h"
#include "support/LoopbackCddbServer.h"
#include "ui/ListControls.h"
#include "ui/UiTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace cdgui;
using vxtest::FakeCdServices;

void Pump() { QApplication::processEvents(); }

class CdRipTest : public vxtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    vxtest::CdImageSpec spec;
    spec.tracks = {vxtest::AudioTrack(150, 1), vxtest::AudioTrack(4500, 2), vxtest::DataTrack(100)};
    m_image = vxtest::WriteCdImage(m_temp / "disc.cue", spec);
    CdReader::ClearTestImages();
    CdReader::AddTestImage(m_image.cuePath.string());
    fs::create_directories(m_temp / "out");
    platform::WriteProfileString("CDRip", "Path", (m_temp / "out").string());
    m_saved = GetGlobals();
    GetGlobals().AutoCDDB = 0;
    GetGlobals().CreatePlaylist = 0;
    GetGlobals().UseSounds = 0;
    // The ripper waits for its worker pumping the program's events, as in the running program.
    m_pump = platform::SetPumpHandler([] { QApplication::processEvents(); });
  }
  void TearDown() override {
    if (!Closed()) m_rip->SendCommand(platform::IDCANCEL);
    Pump();
    vxtest::WaitUntil([this] { return Closed(); }, Pump);
    platform::SetPumpHandler(m_pump);
    CdReader::ClearTestImages();
    GetGlobals() = m_saved;
    UiTest::TearDown();
  }
  CCDRip* Open() {
    CCDRip* rip = MakeRipper(nullptr, &m_services);
    m_rip = rip;
    m_closed = false;
    QObject::connect(rip, &ui::CDialog::windowDestroyed, rip, [this] { m_closed = true; });
    rip->ReadDisc();
    return rip;
  }
  // The ripper was destroyed (closed), or never made.
  bool Closed() const { return m_closed || !m_rip; }
  static std::string Text(CCDRip* rip, unsigned id) { return rip->GetDlgItemText(id); }

  vxtest::CdImage m_image;
  CVxGlobals m_saved;
  FakeCdServices m_services;
  std::vector<bool>& m_access = m_services.access;
  platform::PumpHandler m_pump;
  QPointer<CCDRip> m_rip;
  bool m_closed = false;
};

TEST_F(CdRipTest, ListsTheDiscRipsTheChosenRowsIntoNamedFilesAndClosesOnce) {
  vxtest::MessageBoxRecorder boxes;
  CCDRip* rip = Open();
  EXPECT_EQ(m_access, std::vector<bool>{false});
  ui::CColoredListCtrl* list = rip->TrackList();
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->topLevelItem(0)->text(1), "0:02");
  EXPECT_EQ(list->topLevelItem(1)->text(1), "1:00");
  EXPECT_EQ(list->topLevelItem(2)->text(0), "Data track 03");
  EXPECT_EQ(Text(rip, IDC_RIP_TOTALTIME), "Total Time: 1:05");
  EXPECT_EQ(Text(rip, IDC_RIP_INFO), "Ready");

  // Nothing selected without Rip All Tracks: the message, no files.
  vxtest::ClickButton(rip, platform::IDOK);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.LastText(), platform::LoadString(IDS_CD_NO_TRACKS_SELECTED));

  // A typed name is cleaned into a file name; the row keeps its disc number.
  list->topLevelItem(0)->setText(0, "My: Song?");
  EXPECT_EQ(rip->Rows()[0].name, "My_ Song-");
  list->topLevelItem(0)->setSelected(true);
  vxtest::ClickButton(rip, platform::IDOK);
  EXPECT_FALSE(rip->IsBusy());
  EXPECT_EQ(Text(rip, IDC_RIP_INFO), "Done");
  const fs::path first = m_temp / "out" / "My_ Song-.wav";
  ASSERT_EQ(rip->RippedFiles(), std::vector<std::string>{first.string()});
  EXPECT_EQ(fs::file_size(first), 44u + m_image.tracks[0].bytes.size());

  // Close keeps the window's values and gives the drive back to the library.
  rip->CheckDlgButton(IDC_RIP_MP3, true);
  rip->CheckDlgButton(IDC_RIP_WAV, false);
  rip->CheckDlgButton(IDC_RIP_ALLTRACKS, true);
  vxtest::ClickButton(rip, platform::IDCANCEL);
  vxtest::WaitUntil([this] { return Closed(); }, Pump);
  EXPECT_EQ(m_access, (std::vector<bool>{false, true}));
  EXPECT_EQ(platform::GetProfileInt("CDRip", "RipToMP3", -1), 1);
  EXPECT_EQ(platform::GetProfileInt("CDRip", "RipAllTracks", -1), 1);
  EXPECT_EQ(platform::GetProfileString("CDRip", "Path", ""), (m_temp / "out").string());
}

TEST_F(CdRipTest, CancelAndCloseDuringARipStopAfterTheCurrentTrack) {
  CCDRip* rip = Open();
  rip->CheckDlgButton(IDC_RIP_ALLTRACKS, true);
  // Close while the rip runs: the rip is cancelled and the window closes only once it ended.
  QTimer closer;
  closer.setInterval(1);
  bool closedWhileBusy = false;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (!Closed() && m_rip->IsBusy()) {
      closer.stop();
      closedWhileBusy = true;
      vxtest::ClickButton(m_rip, platform::IDCANCEL);
      EXPECT_FALSE(Closed()) << "closed under its running rip";
    }
  });
  closer.start();
  vxtest::ClickButton(rip, platform::IDOK);
  vxtest::WaitUntil([this] { return Closed(); }, Pump);
  EXPECT_TRUE(closedWhileBusy);
  EXPECT_EQ(m_access, (std::vector<bool>{false, true}));
}

// "Create playlist after ripping" hands the finished files to the library, in order; with the
// option off, or with nothing ripped, the library is not asked.
TEST_F(CdRipTest, TheLibraryGetsTheRippedFilesOnlyWithCreatePlaylist) {
  std::vector<std::vector<std::string>> handed;
  m_services.addRip = [&](RipSession&, const RipSession::Result& result) { handed.push_back(result.files); };
  CCDRip* rip = Open();
  rip->CheckDlgButton(IDC_RIP_ALLTRACKS, true);
  GetGlobals().CreatePlaylist = 1;
  vxtest::ClickButton(rip, platform::IDOK);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0], rip->RippedFiles());
  EXPECT_EQ(handed[0].size(), 2u) << "the data track is not ripped";

  GetGlobals().CreatePlaylist = 0;
  GetGlobals().OverwriteFiles = 1;
  vxtest::ClickButton(rip, platform::IDOK);
  EXPECT_EQ(handed.size(), 1u);
}

TEST_F(CdRipTest, DiscTakenOutAndPutBackBetweenPolls) {
  CCDRip* rip = Open();
  ASSERT_TRUE(rip->DiscPresent());
  const fs::path away = m_temp / "away.cue";
  fs::rename(m_image.cuePath, away);
  rip->PollDisc();
  EXPECT_FALSE(rip->DiscPresent());
  EXPECT_EQ(Text(rip, IDC_RIP_INFO), platform::LoadString(IDS_CD_CANNOT_OPEN_DRIVE));
  fs::rename(away, m_image.cuePath);
  rip->PollDisc();
  EXPECT_TRUE(rip->DiscPresent());
  EXPECT_EQ(rip->TrackList()->topLevelItemCount(), 3);
}

TEST_F(CdRipTest, CddbNamesTheTracksAndAClosedPortSaysSo) {
  vxtest::MessageBoxRecorder boxes;
  vxtest::LoopbackCddbServer server;
  ASSERT_TRUE(server.Ok());
  CdToc toc;
  {
    CdReader reader;
    ASSERT_TRUE(reader.Open(m_image.cuePath.string(), false));
    ASSERT_TRUE(reader.ReadToc(toc));
  }
  const cd::CddbDiscToc disc = cd::CddbDiscToc::FromCdToc(toc);
  vxtest::XmcdDisc entry;
  entry.DiscId = cd::CddbClient::CalcDiscId(disc);
  entry.TrackOffsets = disc.TrackOffsets;
  entry.LengthSeconds = disc.LengthSeconds;
  entry.DTitle = "The Band / Live Disc";
  entry.TrackTitleLines = {{"Opening"}, {"Encore"}, {"Data"}};
  server.AddDisc(entry);
  cd::CddbSettings settings = cd::CddbSettings::Defaults(cd::CddbDefaults::Ripper);
  settings.Server = vxtest::LoopbackCddbServer::kHost;
  settings.ServerPort = server.Port();
  ASSERT_TRUE(settings.Save());
  GetGlobals().AutoCDDB = 1;

  CCDRip* rip = Open();
  EXPECT_EQ(Text(rip, IDC_RIP_ARTIST), "The Band");
  EXPECT_EQ(Text(rip, IDC_RIP_DISCTITLE), "Live Disc");
  EXPECT_EQ(rip->TrackList()->topLevelItem(0)->text(0), "01 Opening");
  EXPECT_EQ(rip->TrackList()->topLevelItem(1)->text(0), "02 Encore");
  rip->TrackList()->topLevelItem(1)->setText(0, "mine");
  vxtest::ClickButton(rip, IDC_RIP_RESETNAMES);
  EXPECT_EQ(rip->TrackList()->topLevelItem(1)->text(0), "02 Encore");
  EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText();

  settings.ServerPort = 1;  // nothing listens there
  ASSERT_TRUE(settings.Save());
  vxtest::ClickButton(rip, IDC_RIP_LOOKUP);
  EXPECT_EQ(boxes.Count(), 1u);
  EXPECT_FALSE(boxes.LastText().empty());
}

}  // namespace
