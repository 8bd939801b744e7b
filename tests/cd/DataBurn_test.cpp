// The data disc layout and the data burn: names and collision renames, totals and the space
// question, a generated tree burned to a stdio: pseudo-drive and read back file for file, a second
// session grown and imported, every failure and a cancel ending with exactly one 0x504.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "BurnTestSupport.h"
#include "cd/BurningProcessFromTree.h"
#include "cd/DataDiscLayout.h"
#include "cd/DriveScanner.h"
#include "cd/ImageBackend.h"
#include "cd/LibburnBackend.h"
#include "support/Fixtures.h"

namespace {

using namespace cd;
namespace fs = std::filesystem;

// The byte at position i is (i * 131 + seed * 17) % 251, so seed 1 starts 17, 148, 28. The pattern
// repeats after 251 bytes, which does not divide a 2048-byte sector, so data read back from a
// wrong sector does not match. Different seeds shift the pattern, which tells swapped files apart.
// Missing parent folders are created, and a size of 0 leaves an empty file.
void WriteFile(const fs::path& path, size_t bytes, int seed) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  for (size_t i = 0; i < bytes; ++i) out.put(static_cast<char>((i * 131 + seed * 17) % 251));
}

// nested folders, a long name, a 0-byte file and two names that differ only after 64 characters
fs::path MakeTree(const fs::path& root) {
  // Both stems have 66 characters and agree in the first 64, so cutting them to 64 makes them
  // collide. The cut also drops ".txt". The whole tree holds six files, three folders counting
  // "evidence" itself, and 78030 bytes; the totals test depends on these numbers.
  const std::string longA(66, 'x'), longB = std::string(64, 'x') + "yy";
  WriteFile(root / "evidence" / "interview one.wav", 70000, 1);
  WriteFile(root / "evidence" / "deep" / "deeper" / "note.txt", 3000, 2);
  WriteFile(root / "evidence" / "empty.dat", 0, 3);
  WriteFile(root / "evidence" / "A Rather Long File Name For Joliet.txt", 5000, 4);
  WriteFile(root / "evidence" / (longA + ".txt"), 10, 5);
  WriteFile(root / "evidence" / (longB + ".txt"), 20, 6);
  return root / "evidence";
}

// Shared ground for the burn tests: a fixed time zone, a fresh rename counter, and helpers that
// run one burn and hand back its messages. A drive record is a snapshot, so a test asks for a new
// one after a burn has changed the image.
class DataBurnTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    // Rename texts contain a formatted time. Without a fixed zone the expected "06_20_00" would
    // depend on the machine, and tzset makes the C library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    // The counter lives as long as the process, so an earlier test's renames would otherwise shift
    // the digits expected here.
    ResetCollisionCounterForTests();
  }
  // A refreshed record of a stdio: pseudo-drive on `file`.
  CDDVDINFO StdioDrive(const fs::path& file) {
    CDDVDINFO d;
    d.InterfaceKind = 2;
    d.DeviceName = d.DeviceNameW = "stdio:" + file.string();
    // EXPECT rather than ASSERT, since a gtest ASSERT returns without a value and does not compile
    // in a function that returns one.
    EXPECT_TRUE(m_scanner.RefreshRecord(d));
    return d;
  }
  // Runs a burn to its end and returns every message it sent.
  std::deque<platform::MessageQueueWindow::Message> Burn(const DataDiscLayout& layout, DataBurnJob job) {
    // The window is declared before the process that keeps a pointer to it, so it is destroyed
    // after it.
    platform::MessageQueueWindow window;
    CBurningProcessFromTree process(&window);
    EXPECT_TRUE(process.Start(layout, std::move(job)));
    EXPECT_TRUE(vxtest::WaitForMessage(window, kMsgBurnFinished, 60));
    // Join comes before Take so that the worker can post nothing more. Only then can callers rely
    // on back() being the last message of the burn and on the count of finished messages.
    process.Join();
    EXPECT_FALSE(process.IsRunning());
    return window.Take();
  }
  static int Count(const std::deque<platform::MessageQueueWindow::Message>& m, uint32_t msg) {
    return static_cast<int>(std::count_if(m.begin(), m.end(), [&](const auto& x) { return x.msg == msg; }));
  }
  // The closing text is the status message with wParam 2; other status messages are progress
  // notes. If there were several the last would win, and with none the result is empty.
  static std::string FinalText(const std::deque<platform::MessageQueueWindow::Message>& m) {
    std::string text;
    for (const auto& x : m)
      if (x.msg == kMsgBurnStatus && x.wParam == 2) text = vxtest::PayloadText(x);
    return text;
  }
  DriveScanner m_scanner;
};

TEST_F(DataBurnTest, CollisionRenamesFollowTheProcessCounterAndTheInjectedClock) {
  // The three calls share one counter, so their order matters: they get 1, 2 and 3. The long stem
  // is cut to seven characters to make room for the digit within eight, and the extension and ";1"
  // stay. A short name is filled up to three characters: "AB" gives "AB2", "A" gives "A03".
  EXPECT_EQ(RenameIsoCollision("LONGFILENAME.TXT;1"), "LONGFIL1.TXT;1");
  EXPECT_EQ(RenameIsoCollision("AB"), "AB2");
  EXPECT_EQ(RenameIsoCollision("A"), "A03");
  const std::time_t when = 1797142800;  // 2026-12-13 06:20:00 UTC
  // The time goes between stem and extension, with the spaces and colons of "Sun Dec 13 06:20:00
  // 2026" turned into underscores.
  EXPECT_EQ(RenameJolietCollision("report.txt", when), "report_Sun_Dec_13_06_20_00_2026.txt");

  DataDiscLayout layout;
  // Clock and callback have to be set before AddPath, because the names are settled while the tree
  // is being added.
  layout.SetClock([] { return std::time_t{1797142800}; });
  std::vector<std::string> renames;
  layout.SetTreeCallback([&](int reason, const std::string& name) {
    if (reason == kTreeCollision) renames.push_back(name);
  });
  MakeTree(m_temp / "src");
  ASSERT_EQ(layout.AddPath(layout.Root(), (m_temp / "src" / "evidence").string()), DataDiscLayout::AddResult::Added);
  const DataDiscNode& folder = *layout.Root().children[0];
  std::vector<std::string> names;
  for (const auto& c : folder.children) names.push_back(c->name);
  const std::string cut(64, 'x');
  // The two long names meet at 64 characters: the later one gets the clock's text.
  EXPECT_NE(std::find(names.begin(), names.end(), cut), names.end());
  // No ".txt" follows the time here: the extension was already lost in the cut to 64 characters,
  // so the text is simply appended.
  EXPECT_NE(std::find(names.begin(), names.end(), cut + "_Sun_Dec_13_06_20_00_2026"), names.end());
  EXPECT_EQ(renames.size(), 2u);  // the Joliet name, then the ISO name it shares
}

TEST_F(DataBurnTest, TotalsFollowAddsRemovesAndTheSpaceQuestion) {
  DataDiscLayout layout;
  layout.CreateLayout(0);
  MakeTree(m_temp / "src");
  const std::string tree = (m_temp / "src" / "evidence").string();
  ASSERT_EQ(layout.AddPath(layout.Root(), tree), DataDiscLayout::AddResult::Added);
  // The root is not counted as a folder: the three are "evidence", "deep" and "deeper".
  EXPECT_EQ(layout.Files(), 6);
  EXPECT_EQ(layout.Folders(), 3);
  EXPECT_EQ(layout.LayoutBytes(), 70000 + 3000 + 0 + 5000 + 10 + 20);
  // The revision stands for the state of the layout. A refused duplicate must leave it alone,
  // while the removal further down must raise it.
  const uint64_t revision = layout.Revision();
  EXPECT_EQ(layout.AddPath(layout.Root(), tree), DataDiscLayout::AddResult::NameExists);
  EXPECT_EQ(layout.Revision(), revision);
  EXPECT_EQ(layout.AddPath(layout.Root(), (m_temp / "missing").string()), DataDiscLayout::AddResult::Refused);

  DataDiscNode& folder = *layout.Root().children[0];
  DataDiscNode* deep = nullptr;
  for (auto& c : folder.children)
    if (c->name == "deep") deep = c.get();
  ASSERT_TRUE(deep);
  // Asked about a file, GetTargetFolder answers with the folder that holds it: "note.txt" leads to
  // "deeper".
  EXPECT_EQ(GetTargetFolder(deep->children[0]->children[0].get(), &layout.Root()), deep->children[0].get());
  // Removing a folder takes its whole subtree out of the totals: the 3000 bytes of "note.txt" go,
  // 78030 becomes 75030, and "deep" and "deeper" leave one folder of three.
  EXPECT_TRUE(layout.Remove(*deep));
  EXPECT_EQ(layout.LayoutBytes(), 70000 + 5000 + 30);
  EXPECT_EQ(layout.Folders(), 1);
  EXPECT_GT(layout.Revision(), revision);

  layout.Sort(layout.Root());
  // With "deep" gone this is the only folder among the files, and its name would come late in the
  // alphabet. Finding a folder first after Sort therefore shows that folders go before files
  // whatever their names.
  EXPECT_EQ(layout.NewFolder(folder, "zz new"), DataDiscLayout::AddResult::Added);
  layout.Sort(folder);
  EXPECT_TRUE(folder.children[0]->folder);

  // A layout that fits exactly raises no question; it takes more than the free space to get one.
  EXPECT_FALSE(SpaceQuestion(700LL << 20, 700LL << 20, 0, 80 * 60).has_value());
  const auto question = SpaceQuestion(800LL << 20, 700LL << 20, 0, 80 * 60);
  ASSERT_TRUE(question.has_value());
  EXPECT_NE(question->find("Space Available 700MB + 146 MB of Overburn Capacity,  Space Required 800MB"),
            std::string::npos)
      << *question;
  // The last argument decides the overburn allowance: 80 * 60 gave 146 MB above, and 0 gives 0 MB.
  EXPECT_NE(SpaceQuestion(800LL << 20, 700LL << 20, 0, 0)->find("+ 0 MB"), std::string::npos);
}

TEST_F(DataBurnTest, TreeBurnsToAStdioDriveAndReadsBackFileForFile) {
  SetBurnerBackendForTests(nullptr);
  const fs::path source = MakeTree(m_temp / "src");
  DataDiscLayout layout;
  layout.CreateLayout(0);
  ASSERT_EQ(layout.AddPath(layout.Root(), source.string()), DataDiscLayout::AddResult::Added);
  const fs::path iso = m_temp / "disc.iso";
  DataBurnJob job;
  // Nothing has written the image yet, so this record describes an empty pseudo-drive.
  job.drive = StdioDrive(iso);
  job.keepSessionOpen = false;
  job.identity = {"EVIDENCE", "Examiner", kImageApplicationText};
  const auto messages = Burn(layout, job);
  ASSERT_EQ(Count(messages, kMsgBurnFinished), 1);
  EXPECT_EQ(messages.back().msg, kMsgBurnFinished);
  EXPECT_EQ(messages.back().wParam, 0u) << FinalText(messages);

  // The second argument is the block where the session starts; 0 reads the first one.
  const auto files = vxtest::ReadIsoSession(iso.string(), 0);
  size_t compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = "/evidence/" + fs::relative(entry.path(), source).string();
    const std::string name = JolietNameFor(entry.path().filename().string());
    // The expected path keeps the source folders and swaps the file name for its Joliet form,
    // since that is the name found on the disc.
    std::string shown = fs::path(rel).parent_path().string() + "/" + name;
    auto it = files.find(shown);
    if (it == files.end()) it = files.find(shown + "_Sun_Dec_13_06_20_00_2026");  // the renamed twin
    if (entry.path().filename().string().size() > 64 && it == files.end()) continue;
    ASSERT_NE(it, files.end()) << shown;
    EXPECT_EQ(it->second.size, static_cast<int64_t>(entry.file_size())) << shown;
    EXPECT_EQ(it->second.bytes, vxtest::ReadBytes(entry.path())) << shown;
    ++compared;
  }
  // Guards against a loop that passes because it compared nothing. Four files have names short
  // enough to need no rename: the wave, the note, the empty file and the 38-character one.
  EXPECT_GE(compared, 4u);
  EXPECT_TRUE(files.count("/evidence/A Rather Long File Name For Joliet.txt"));
  EXPECT_TRUE(files.at("/evidence/deep").folder);
  // A second reader where one is installed: xorriso lists the same Joliet names.
  if (vxtest::HaveTool("xorriso")) {
    std::string listing;
    ASSERT_EQ(vxtest::RunTool({"xorriso", "-indev", "stdio:" + iso.string(), "-find", "/", "-type", "f"}, &listing), 0);
    EXPECT_NE(listing.find("/evidence/A Rather Long File Name For Joliet.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("/evidence/deep/deeper/note.txt"), std::string::npos) << listing;
  }

  // The volume label and the session list of the written disc.
  CDDVDINFO again = StdioDrive(iso);
  EXPECT_EQ(again.VolumeLabel, "EVIDENCE");
  EXPECT_FALSE(again.IsBlank);
  EXPECT_GT(again.TrackInfoValue, 0u);
}

TEST_F(DataBurnTest, SecondSessionIsGrownOnTheImageAndImported) {
  SetBurnerBackendForTests(nullptr);
  WriteFile(m_temp / "one" / "first.txt", 4000, 7);
  WriteFile(m_temp / "two" / "second.txt", 9000, 8);
  const fs::path iso = m_temp / "multi.iso";
  DataDiscLayout layout;
  layout.CreateLayout(0);
  ASSERT_EQ(layout.AddPath(layout.Root(), (m_temp / "one" / "first.txt").string()), DataDiscLayout::AddResult::Added);
  DataBurnJob job;
  job.keepSessionOpen = false;
  job.identity = {"SESSION1", "", kImageApplicationText};
  job.drive = StdioDrive(iso);
  ASSERT_EQ(Burn(layout, job).back().wParam, 0u);

  // The import dialog lists the session; the layout continues it.
  CDDVDINFO drive = StdioDrive(iso);
  BurnError error;
  auto device = GetBurnerBackend().Open(drive.Locator(), false, nullptr, error);
  ASSERT_TRUE(device);
  CImportSession dialog;
  dialog.Fill(drive, *device);
  ASSERT_EQ(dialog.Rows().size(), 2u);
  EXPECT_EQ(dialog.Rows()[0].name, "New session");
  EXPECT_EQ(dialog.Rows()[1].name, "Track 0");
  EXPECT_EQ(dialog.Rows()[1].type, "Data");
  // Nothing was selected by hand, so Fill itself must leave a session chosen.
  ASSERT_TRUE(dialog.Chosen());
  ASSERT_FALSE(layout.ImportSession(*device, dialog.Chosen()->startBlock, drive.UsedBytes).Failed());
  // The device is let go before the next burn, which opens the drive itself.
  device.reset();
  // The import takes the place of the "first.txt" added earlier: one child remains, and it is
  // marked as imported.
  ASSERT_EQ(layout.Root().children.size(), 1u);
  EXPECT_TRUE(layout.Root().children[0]->imported);
  // The size after the import is the base for the rest of the test: new files add to it, and
  // RemoveAll returns to it instead of to zero.
  const int64_t session = layout.LayoutBytes();
  ASSERT_EQ(layout.AddPath(layout.Root(), (m_temp / "two" / "second.txt").string()), DataDiscLayout::AddResult::Added);
  EXPECT_EQ(layout.LayoutBytes(), session + 9000);

  // The old record still describes the empty image; burning with it would not continue the
  // session.
  job.drive = drive;
  job.identity.volumeLabel = "SESSION2";
  ASSERT_EQ(Burn(layout, job).back().wParam, 0u);
  // The new session starts at the block the drive record named before the burn. Its tree must list
  // both files, although only "second.txt" was added after the import.
  const auto files = vxtest::ReadIsoSession(iso.string(), drive.TrackInfoValue);
  ASSERT_TRUE(files.count("/first.txt"));
  ASSERT_TRUE(files.count("/second.txt"));
  EXPECT_EQ(files.at("/first.txt").bytes, vxtest::ReadBytes(m_temp / "one" / "first.txt"));
  EXPECT_EQ(files.at("/second.txt").bytes, vxtest::ReadBytes(m_temp / "two" / "second.txt"));

  // Removing an imported file leaves the size alone; Remove All goes back to the session's size.
  layout.Remove(*layout.Root().children[0]);
  EXPECT_EQ(layout.LayoutBytes(), session + 9000);
  layout.RemoveAll();
  EXPECT_EQ(layout.LayoutBytes(), session);
}

// One record is changed step by step, so each check also depends on the fields left by the ones
// before. CheckDisc answers 0 to go on, 1 for a disc with a session to continue, and -1 after
// telling the user why not.
TEST_F(DataBurnTest, DiscChecksBeforeABurn) {
  CDDVDINFO d;
  d.DiscType = 13;  // DVD+R
  d.MediaFormats[media::kWriteDvdPlusR] = 1;
  d.IsWritable = true;
  d.IsBlank = true;
  EXPECT_EQ(CheckDisc(d), 0);
  d.IsBlank = false;
  d.UsedBytes = 1 << 20;
  EXPECT_EQ(CheckDisc(d), 1);  // a session to continue
  d.IsWritable = false;
  EXPECT_EQ(CheckDisc(d), -1);
  EXPECT_EQ(m_boxes.LastText(), "ERROR: The disc media is closed and cannot be written to. Please insert a blank disc");
  // The record offers only DVD+R writing, so this type is unsupported. IsWritable is still false
  // from the step before, yet the user is left with the message about support, not the one about a
  // closed disc.
  d.DiscType = 19;
  EXPECT_EQ(CheckDisc(d), -1);
  EXPECT_EQ(m_boxes.LastText(), "The Selected device & disc does not support burning");
  d.DiscType = 4;  // DVD-ROM: nothing to check
  EXPECT_EQ(CheckDisc(d), 0);

  CDDVDINFO drive;
  EXPECT_FALSE(CheckDataBurnStart(0, drive, 0));  // no disc: 855
  drive.DiscType = 9;
  drive.FreeBytes = 700LL << 20;
  drive.CanTao = true;
  EXPECT_TRUE(CheckDataBurnStart(600LL << 20, drive, 0));
  // Mode 2 needs a disc-at-once ability, and this record has only CanTao; the same size passes in
  // mode 0.
  EXPECT_FALSE(CheckDataBurnStart(600LL << 20, drive, 2));  // no disc-at-once: 939
  EXPECT_EQ(m_boxes.LastText().rfind("ERROR: Cannot Burn the disc with Disc-At-Once Mode", 0), 0u);
  // Counting from here shows that each of the two oversized burns asks exactly once. An answer has
  // to be queued before the call that shows the box.
  const size_t shown = m_boxes.Count();
  m_boxes.Answer({platform::IDNO});
  EXPECT_FALSE(CheckDataBurnStart(800LL << 20, drive, 0));  // 385 answered No
  m_boxes.Answer({platform::IDYES});
  EXPECT_TRUE(CheckDataBurnStart(800LL << 20, drive, 0));
  EXPECT_EQ(m_boxes.Count(), shown + 2);
}

// Replaces the real burner with a scripted one, so that a test can make a chosen call fail, set
// speeds or slow the writing down. The backend is global, so the earlier one is kept and put back
// afterwards.
class DataBurnScriptedTest : public DataBurnTest {
 protected:
  void SetUp() override {
    DataBurnTest::SetUp();
    m_backend = std::make_shared<ImageBackend>(m_temp.path().string());
    m_previous = SetBurnerBackendForTests(m_backend);
    m_backend->AddDrive("image0");
    WriteFile(m_temp / "data" / "file.bin", 300000, 9);
    m_layout.CreateLayout(0);
    ASSERT_EQ(m_layout.AddPath(m_layout.Root(), (m_temp / "data").string()), DataDiscLayout::AddResult::Added);
    // The record is filled in by hand instead of being refreshed. Its name must equal the one
    // given to AddDrive, or the backend cannot match the drive.
    m_job.drive.InterfaceKind = 2;
    m_job.drive.DeviceName = m_job.drive.DeviceNameW = "image0";
    m_job.drive.IsCD = true;
  }
  void TearDown() override {
    // Put back before the base class cleans up, so that no later test runs on this backend.
    SetBurnerBackendForTests(m_previous);
    DataBurnTest::TearDown();
  }
  std::shared_ptr<ImageBackend> m_backend;
  std::shared_ptr<IBurnerBackend> m_previous;
  DataDiscLayout m_layout;
  DataBurnJob m_job;
};

TEST_F(DataBurnScriptedTest, EveryFailureEndsWithItsTextAndOneFinishedMessage) {
  // Each row names the backend call that fails and the closing text it must give. Texts are
  // compared exactly, including trailing spaces.
  const std::pair<const char*, const char*> table[] = {
      {"Open", "Error Creating Burner"},
      {"TestUnitReady", "The disc drive is not ready!   "},
      {"GetBUP", "Could not getting BUP info!"},
      {"SetBUP", "Setting BUP error!"},
      {"SetSpeeds", "Setting speed error!"},
      {"GetSpeeds", "Getting speed error!"},
      {"WriteDataImage", "Burning error!"},
  };
  for (auto [call, text] : table) {
    // Assigning the list drops the failure of the previous round, so each burn meets exactly one.
    m_backend->Drive("image0").failures = {{call, BurnError::Make(kBurnFailed, "scripted")}};
    const auto messages = Burn(m_layout, m_job);
    EXPECT_EQ(Count(messages, kMsgBurnFinished), 1) << call;
    EXPECT_EQ(messages.back().msg, kMsgBurnFinished) << call;
    // wParam 1 marks a failed burn; success and cancel both send 0.
    EXPECT_EQ(messages.back().wParam, 1u) << call;
    EXPECT_EQ(FinalText(messages), text) << call;
  }
}

TEST_F(DataBurnScriptedTest, SuccessReportsTheSpeedSurvivesAFailedCalibrationAndClosesTheSession) {
  // 705 KB/s is four times the CD base speed of about 176 KB/s, hence "4x".
  m_backend->Drive("image0").maxWrite = 705;
  // A failed calibration is only reported: the burn goes on, closes the session and ends with 0,
  // unlike the failures in the table above.
  m_backend->Drive("image0").failures = {{"SendOPC", BurnError::Make(kBurnFailed, "scripted")}};
  m_job.sendOPC = true;
  const auto messages = Burn(m_layout, m_job);
  std::vector<std::string> texts;
  for (const auto& m : messages)
    if (m.msg == kMsgBurnStatus) texts.push_back(vxtest::PayloadText(m));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Device reported speed: 4x or 705 KB/s"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Sending OPC failed"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Closing session"), texts.end());
  EXPECT_EQ(Count(messages, kMsgBurnFinished), 1);
  EXPECT_EQ(messages.back().wParam, 0u);
  EXPECT_EQ(m_backend->Count("CloseSession"), 1);
  EXPECT_EQ(m_backend->Count("Eject"), 1);
  EXPECT_EQ(ReportedSpeedText(CDDVDINFO{}, 705), "4x or 705 KB/s");
}

TEST_F(DataBurnScriptedTest, CancelStopsASlowBurnCooperativelyWithOneFinishedMessage) {
  m_backend->Drive("image0").slowMillisPerSecond = 4000;  // ~7 s for the image
  platform::MessageQueueWindow window;
  CBurningProcessFromTree process(&window);
  ASSERT_TRUE(process.Start(m_layout, m_job));
  EXPECT_FALSE(process.Start(m_layout, m_job));  // one burn at a time
  // Waiting for progress makes sure the cancel falls into the writing and not before it.
  ASSERT_TRUE(vxtest::WaitForMessage(window, kMsgDataBurnProgress));
  // Cancel returns only once the worker has ended, so the messages taken next are complete without
  // a Join.
  process.Cancel();
  EXPECT_FALSE(process.IsRunning());
  const auto messages = window.Take();
  EXPECT_EQ(Count(messages, kMsgBurnFinished), 1);
  EXPECT_EQ(messages.back().msg, kMsgBurnFinished);
  // The finished message does not tell a cancel from a success, as both carry 0. WasCancelled and
  // IsDone do.
  EXPECT_EQ(messages.back().wParam, 0u);
  EXPECT_TRUE(process.WasCancelled());
  EXPECT_FALSE(process.IsDone());
  std::vector<std::string> texts;
  for (const auto& m : messages)
    if (m.msg == kMsgBurnStatus) texts.push_back(vxtest::PayloadText(m));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Cancelling..."), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Burning cancelled!"), texts.end());
  // The image is cut short: shorter than the volume its descriptor announces.
  std::vector<uint8_t> pvd(2048);
  std::ifstream in(m_backend->IsoPath("image0"), std::ios::binary);
  // In ISO 9660 the primary volume descriptor sits in sector 16, and bytes 80 to 83 give the
  // volume's size in blocks, low byte first. It is written near the start, so it is already there
  // when the burn is cut off.
  in.seekg(16 * 2048);
  in.read(reinterpret_cast<char*>(pvd.data()), 2048);
  // The top byte is widened before the shift so that a value of 128 or more cannot run into the
  // sign bit of an int.
  const int64_t declared = pvd[80] | (pvd[81] << 8) | (pvd[82] << 16) | (static_cast<int64_t>(pvd[83]) << 24);
  EXPECT_LT(static_cast<int64_t>(fs::file_size(m_backend->IsoPath("image0"))), declared * 2048);
}

}  // namespace
