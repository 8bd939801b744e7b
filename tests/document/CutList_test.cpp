/*
 * Exercises CCutList, the edit list that presents a recording plus its queued edits as one byte
 * stream, through its public calls and the files it leaves on disk. The fixture gives each test a
 * work folder with a recording and a separate temp folder for clips. Tests add edits, read the
 * stream back and compare it with a plain string edited the same way, then close, reopen, commit
 * or discard the session. The session file, the moved-aside recording, the peak file and the clips
 * outlive a list object, so the order of close, destroy and reopen matters throughout.
 */
#include "document/CutList.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "document/DocTestUtil.h"
#include "platform/Archive.h"
#include "platform/Globals.h"
#include "platform/WorkingCopies.h"
#include "platform/WinTypes.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "wave/GlobalHelpers.h"
#include "wave/PeakFile.h"
#include "wave/WaveBuffer.h"

namespace fs = std::filesystem;
using doctest::RandomBytes;
using doctest::WavData;
using doctest::WriteRawWav;

namespace {

// Fixture state shared by the tests: m_work holds the recording with its session and peak files,
// m_tmp is the program's temp folder for clips. Keeping them apart lets a test list each folder
// and see exactly which files a call made or removed.
class CutListTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    // The temp folder is a global setting, so the old value is kept here and put back in TearDown;
    // otherwise later tests would point at this test's folder.
    m_savedTemp = GetTempFolderString();
    m_work = m_temp / "work";
    m_tmp = m_temp / "tmp";
    fs::create_directories(m_work);
    fs::create_directories(m_tmp);
    SetTempFolderString(m_tmp.string());
    GetGlobals().UseLocalTempDir = false;
    // 2 channels of 16 bits make a 4-byte frame, and 44100 frames a second make 176400 bytes a
    // second. The alignment and time arithmetic in the tests rests on these two numbers.
    m_format = MakeWaveFormat(1, 2, 44100, 16);
    m_wave = (m_work / "rec.wav").string();
    // 40000 bytes are 10000 whole frames. The fixed seed gives the same recording in each test.
    m_data = RandomBytes(40000, 1);
    WriteRawWav(m_wave, m_format, m_data);
  }
  void TearDown() override {
    SetTempFolderString(m_savedTemp);
    VxTest::TearDown();
  }

  // The bytes argument is the size of the wave data on disk, which differs from m_data.size() once
  // a commit has replaced the recording. A failed open is reported by EXPECT only, so the caller
  // still gets a list object.
  std::unique_ptr<CCutList> OpenList(const std::string& wave, uint32_t bytes) {
    auto list = std::make_unique<CCutList>();
    EXPECT_EQ(list->Open(wave, m_format, bytes, false), 0);
    return list;
  }
  std::unique_ptr<CCutList> OpenList() { return OpenList(m_wave, static_cast<uint32_t>(m_data.size())); }

  // Reads the stream as the current edit shows it, and moves the read position to do so. A short
  // read shortens the returned string and a negative result gives an empty one, so either shows up
  // as a mismatch in the caller's comparison.
  static std::string Stream(CCutList& list) {
    list.Seek(0, 0);
    std::string s(list.GetTotalBytes(), '\0');
    s.resize(static_cast<size_t>(std::max<int64_t>(0, list.Read(s.data(), static_cast<int64_t>(s.size())))));
    return s;
  }

  // A result file under the program's working name, as the edit commands make them.
  std::string Clip(const std::string& bytes) {
    const std::string path = MakeTempWaveName();
    WriteRawWav(path, m_format, bytes);
    return path;
  }

  std::string m_savedTemp;
  fs::path m_work, m_tmp;
  WAVEFORMATEX m_format;
  std::string m_wave;
  std::string m_data;
};

// Rounds a byte position down to a whole 4-byte frame: 7 gives 4, and 3 gives 0.
int64_t Aligned(uint32_t v) { return v / 4 * 4; }

// Model test: each random edit is applied both to the list and to a plain string. The two must
// agree after each step, after reopening from the session file and after a commit.
TEST_F(CutListTest, RandomEditsReadCommitAndReopenAsTheModelSays) {
  std::mt19937 rng(20261212);
  // states[k] is the stream with edit k as the current one, and states[0] is the untouched
  // recording. This holds only while each accepted edit pushes exactly one entry.
  std::vector<std::string> states{m_data};  // the stream after each edit of the history
  auto list = OpenList();
  ASSERT_EQ(list->GetEditCount(), 1);
  EXPECT_TRUE(fs::exists(m_work / "rec.ses"));
  for (int step = 0; step < 70; ++step) {
    std::string model = states.back();
    const int64_t total = static_cast<int64_t>(model.size());
    // The modulus is total + 1 so that the very end of the stream can also be drawn as a start.
    const int64_t s = Aligned(rng() % static_cast<uint32_t>(total + 1));
    // The range is at most 8000 bytes and stops at the end of the stream. With total 40000 and s
    // 39000, e is at most 40000; with s at the end, the modulus is 1 and the range is empty.
    const int64_t e = s + Aligned(rng() % static_cast<uint32_t>(std::min<int64_t>(total - s, 8000) + 1));
    const int op = static_cast<int>(rng() % 7);
    const std::string what = "step " + std::to_string(step) + " op " + std::to_string(op);
    if (op == 0) {
      // An empty cut is not tried, and nothing is pushed, so states and the edit count stay in
      // step.
      if (e == s) continue;
      ASSERT_EQ(list->AddCut(s, e), 0) << what;
      model.erase(static_cast<size_t>(s), static_cast<size_t>(e - s));
    } else if (op == 1) {
      // The clip is exactly as long as the range, so a paste over leaves the stream length
      // unchanged.
      const std::string clip = RandomBytes(static_cast<size_t>(e - s), rng());
      ASSERT_EQ(list->AddPasteOver(Clip(clip), s, e), 0) << what;
      model.replace(static_cast<size_t>(s), clip.size(), clip);
    } else if (op == 2) {
      // Adding 4 makes the clip at least one frame long; the longest is 5996 + 4 = 6000 bytes.
      const std::string clip = RandomBytes(static_cast<size_t>(Aligned(rng() % 6000) + 4), rng());
      ASSERT_EQ(list->AddPasteInsert(Clip(clip), s), 0) << what;
      model.insert(static_cast<size_t>(s), clip);
    } else if (op == 3) {
      // The first offset bytes of the file are random lead-in that must not reach the stream. The
      // model therefore takes the file from offset on, which leaves exactly e - s bytes.
      const int64_t offset = Aligned(rng() % 400);
      const std::string file = RandomBytes(static_cast<size_t>(offset + e - s), rng());
      ASSERT_EQ(list->AddInterpolate(Clip(file), s, e, "Interpolate", kInterpolateIconKey, offset), 0) << what;
      model.replace(static_cast<size_t>(s), static_cast<size_t>(e - s), file.substr(static_cast<size_t>(offset)));
    } else if (op == 4) {
      const int64_t offset = Aligned(rng() % 400);
      const std::string file = RandomBytes(static_cast<size_t>(offset + Aligned(rng() % 6000)), rng());
      // A filter result may be longer or shorter than the range it replaces, and newEnd is where
      // it ends in the new stream. With s 1000, e 3000, offset 200 and a 4200-byte file, newEnd is
      // 5000 and the stream grows by 2000 bytes.
      const int64_t newEnd = s + static_cast<int64_t>(file.size()) - offset;
      ASSERT_EQ(list->AddFilter(Clip(file), s, e, newEnd, "Hi Pass", nullptr, offset), 0) << what;
      model.replace(static_cast<size_t>(s), static_cast<size_t>(e - s), file.substr(static_cast<size_t>(offset)));
    } else if (op == 5) {
      const int k = static_cast<int>(rng() % states.size());
      list->SelectEdit(k);
      EXPECT_EQ(list->GetCurrentEdit(), k);
      EXPECT_EQ(Stream(*list), states[static_cast<size_t>(k)]) << what << " selecting " << k;
      // Back to the newest edit, because the next step takes states.back() as the stream it edits.
      list->SelectEdit(-1);
      continue;
    } else {
      if (states.size() < 2) continue;
      // k starts at 1, so the Open edit is not asked to go. Deleting from k leaves edits 0 to k -
      // 1, which is why states shrinks to k entries.
      const int k = 1 + static_cast<int>(rng() % (states.size() - 1));
      list->DeleteEditsFrom(k);
      states.resize(static_cast<size_t>(k));
      ASSERT_EQ(list->GetEditCount(), k);
      ASSERT_EQ(list->GetTotalBytes(), states.back().size()) << what;
      continue;
    }
    states.push_back(model);
    ASSERT_EQ(list->GetTotalBytes(), model.size()) << what;
    ASSERT_EQ(Stream(*list), model) << what;
    // A failed read is checked apart from the contents, since the list keeps its own flag for it.
    ASSERT_FALSE(list->ReadFailed()) << what;
  }
  const std::string expected = states.back();
  const int edits = list->GetEditCount();

  // Closed with "AskSaveCutList" 1 (kept) and opened again from the session file.
  list->CloseSegmentFiles();
  // The old list must be gone before OpenList runs. A plain assignment would build the new list
  // first, and two lists would share one session file for a moment.
  list.reset();
  list = OpenList();
  ASSERT_EQ(list->GetEditCount(), edits);
  EXPECT_EQ(Stream(*list), expected);

  // Committed into another file: sox reads the expected samples.
  const fs::path out = m_work / "out.wav";
  // A commit to another path leaves the recording alone, so the session goes on with the same
  // source file.
  ASSERT_TRUE(list->SaveEditedFile(nullptr, out.string()));
  EXPECT_EQ(WavData(out), expected);
  if (vxtest::HaveTool("sox")) {
    const fs::path raw = m_temp / "out.raw";
    ASSERT_EQ(vxtest::RunTool({"sox", out.string(), "-t", "raw", raw.string()}), 0);
    EXPECT_EQ(vxtest::ReadBytes(raw), expected);
  }
  // Removing a file that does not exist is no error for fs::remove, so this also holds when sox
  // was not there to make it.
  fs::remove(m_temp / "out.raw");

  // Committed over the recording itself: the original is moved aside and the session reads on.
  ASSERT_TRUE(list->SaveEditedFile(nullptr, m_wave));
  EXPECT_EQ(WavData(m_wave), expected);
  // The Open edit now has to name the moved-aside copy. The edits' positions refer to the original
  // samples, and rec.wav already holds the edited ones.
  EXPECT_EQ(list->GetEdit(0).wavePath, (m_work / "rec_sesTmp1.wav").string());
  EXPECT_EQ(WavData(m_work / "rec_sesTmp1.wav"), m_data);
  EXPECT_EQ(Stream(*list), expected);

  // Discarded ("AskSaveCutList" 0): exactly the session's own files go; another session's
  // working file stays.
  const fs::path bystander = m_tmp / "vxtmp9000.wav";
  vxtest::WriteBytes(bystander, "x");
  list->DiscardSession();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(m_work)) left.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  // rec.ses and rec_sesTmp1.wav are gone. The committed rec.wav, the exported out.wav and their
  // peak files are results for the user and stay.
  EXPECT_EQ(left, (std::vector<std::string>{"out.pkf", "out.wav", "rec.pkf", "rec.wav"}));
  std::vector<std::string> temps;
  for (const auto& entry : fs::directory_iterator(m_tmp)) temps.push_back(entry.path().filename().string());
  EXPECT_EQ(temps, std::vector<std::string>{"vxtmp9000.wav"});
}

// Pins the exact segment table for small edits, then the handling of out-of-range positions and of
// clips that do not fit.
TEST_F(CutListTest, SegmentEdgeCases) {
  const std::string data = RandomBytes(1000, 2);
  const std::string small = (m_work / "small.wav").string();
  WriteRawWav(small, m_format, data);
  using Seg = std::tuple<std::string, int64_t, int64_t, int64_t>;
  // Flattens each segment to path, start and end in the stream, and offset in the file, so that a
  // whole table can be compared at once.
  auto segments = [](const CCutList& l) {
    std::vector<Seg> out;
    for (const auto& s : l.GetSegments()) out.emplace_back(s.path, s.start, s.end, s.fileOffset);
    return out;
  };
  {
    auto list = OpenList(small, 1000);
    ASSERT_EQ(list->AddCut(100, 200), 0);
    // The second segment starts at stream position 100 but reads from file byte 200, as the 100
    // cut bytes are skipped and not removed from the file.
    EXPECT_EQ(segments(*list), (std::vector<Seg>{{small, 0, 100, 0}, {small, 100, 900, 200}}));
    EXPECT_EQ(list->GetTotalBytes(), 900u);

    // A paste over spanning both segments: the first is cut short, the second trimmed.
    const std::string clip = RandomBytes(548, 3);
    const std::string clipPath = Clip(clip);
    ASSERT_EQ(list->AddPasteOver(clipPath, 52, 600), 0);
    // Stream position 600 lay 500 bytes into the segment that began at file byte 200, so the
    // trimmed rest reads from 700. The length stays 900 because the clip covers 548 bytes and
    // replaces 548.
    EXPECT_EQ(segments(*list), (std::vector<Seg>{{small, 0, 52, 0}, {clipPath, 52, 600, 0}, {small, 600, 900, 700}}));

    // Selecting an earlier entry and editing brings the later entries back.
    list->SelectEdit(0);
    EXPECT_EQ(list->GetTotalBytes(), 1000u);
    // This cut applies to the stream with all edits in force, not to the selected Open state: 900
    // - 100 = 800 bytes, and it becomes edit 3 after Open, cut and paste.
    ASSERT_EQ(list->AddCut(0, 100), 0);
    EXPECT_EQ(list->GetEditCount(), 4);
    EXPECT_EQ(list->GetCurrentEdit(), 3);
    EXPECT_EQ(list->GetTotalBytes(), 800u);

    // Deleting from index 0 deletes from 1: the Open edit stays.
    list->DeleteEditsFrom(0);
    EXPECT_EQ(list->GetEditCount(), 1);
    EXPECT_EQ(Stream(*list), data);
    EXPECT_EQ(list->GetEdit(0).type, kEditOpen);
    list->DiscardSession();
  }
  {
    auto list = OpenList(small, 1000);
    const std::string tail = RandomBytes(64, 4);
    ASSERT_EQ(list->AddPasteInsert(Clip(tail), 5000), 0);  // beyond the end: at the end
    EXPECT_EQ(Stream(*list), data + tail);
    // A clip of another word length or rate is refused, never spliced in as noise.
    const std::string other = MakeTempWaveName();
    // One channel of 32 bits also makes 4-byte frames at the same rate, so frame size and rate
    // alone would not tell this clip from a fitting one.
    WriteRawWav(other, MakeWaveFormat(1, 1, 44100, 32), RandomBytes(64, 5));
    EXPECT_EQ(list->AddPasteInsert(other, 0), -1);
    EXPECT_EQ(list->AddPasteOver(other, 0, 16), -1);
    // A paste over needs the clip to cover the range.
    EXPECT_EQ(list->AddPasteOver(Clip(RandomBytes(8, 6)), 0, 16), -1);
    // The Open edit and the first insert: a refused clip leaves no entry in the history.
    EXPECT_EQ(list->GetEditCount(), 2);
    list->DiscardSession();
  }
}

// A commit over the recording first sets the original aside, so each way of failing has to bring
// back both the file and the path held in the Open edit.
TEST_F(CutListTest, CommitOverTheSourceMovesItBackWhenTheCommitFails) {
  auto list = OpenList();
  ASSERT_EQ(list->AddCut(0, 400), 0);
  const std::string edited = m_data.substr(400);
  // Cancel during the commit: a failure, never a truncated file reported as saved.
  g_Abort = 1;
  EXPECT_FALSE(list->SaveEditedFile(nullptr, m_wave));
  // g_Abort is global; left set, it would also cancel the commits further down, and they would
  // then fail for the wrong reason.
  g_Abort = 0;
  EXPECT_EQ(WavData(m_wave), m_data);
  // The moved-aside copy is back under the recording's name and edit 0 names that path again, so
  // the session can go on reading with its edit still in force.
  EXPECT_FALSE(fs::exists(m_work / "rec_sesTmp1.wav"));
  EXPECT_EQ(list->GetEdit(0).wavePath, m_wave);
  EXPECT_EQ(Stream(*list), edited);
  EXPECT_NE(m_boxes.LastText().find("Could not create the new file"), std::string::npos);

  // A segment file that vanished: the read falls short, the commit fails and the file it would
  // have replaced stays as it was.
  const fs::path out = m_work / "out.wav";
  vxtest::WriteBytes(out, "previous");
  const std::string clip = Clip(RandomBytes(400, 7));
  // The clip is deleted after the edit is accepted, so the loss can only come to light when the
  // commit reads the segment.
  ASSERT_EQ(list->AddPasteOver(clip, 0, 400), 0);
  fs::remove(clip);
  EXPECT_FALSE(list->SaveEditedFile(nullptr, out.string()));
  EXPECT_EQ(vxtest::ReadBytes(out), "previous");
  // The same missing clip with the recording as the target: here the rollback has to restore the
  // recording too. The loop below checks that no "_vxsave" file remains in the folder.
  EXPECT_FALSE(list->SaveEditedFile(nullptr, m_wave));
  EXPECT_EQ(WavData(m_wave), m_data);
  for (const auto& entry : fs::directory_iterator(m_work))
    EXPECT_EQ(entry.path().filename().string().find("_vxsave"), std::string::npos);
  list->DiscardSession();
}

// A commit over the recording killed part-way (as a crash or a power cut ends it) leaves the
// recording under its own name as it was; the session reads on, and the next start removes the
// half-written file.
TEST_F(CutListTest, ACommitOverTheRecordingKilledPartWayLeavesTheRecordingUnderItsName) {
  // Long enough that the commit is still writing when the kill lands.
  m_data = RandomBytes(16u << 20, 21);
  // m_data itself is replaced, not a local copy, because OpenList passes its size as the length of
  // the recording.
  WriteRawWav(m_wave, m_format, m_data);
  auto list = OpenList();
  ASSERT_EQ(list->AddCut(0, 400), 0);
  // Descriptors inherited through fork share one file position between parent and child, so the
  // segment files are closed first. The edit is already in the session file.
  list->CloseSegmentFiles();
  const std::string edited = m_data.substr(400);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit so that it runs neither the fixture's TearDown nor exit
  // handlers, which would remove files the parent still examines.
  if (child == 0) _exit(list->SaveEditedFile(nullptr, m_wave) ? 0 : 1);
  // The kill lands as soon as the commit has written its first blocks or set the recording aside.
  auto begun = [&] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_work, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.find("_sesTmp") != std::string::npos) return true;
      // A working copy counts only once it holds more than 65536 bytes, so the kill lands among
      // sample data and not before the writing has properly begun.
      if (name.find("_vxsave") != std::string::npos && entry.file_size(ec) > 65536) return true;
    }
    return false;
  };
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child is still running. Any other result ends the
  // loop, and for a finished child status then holds its exit code.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (begun()) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // The child may finish between the check and the signal, or before the first check. Nothing was
  // interrupted then, so the test is skipped and not passed.
  if (!WIFSIGNALED(status)) GTEST_SKIP() << "the commit ended before the kill";

  // (Compared as a whole: a 16 MB difference is no message to print.)
  EXPECT_TRUE(fs::exists(m_wave)) << "the recording is under its own name";
  EXPECT_TRUE(WavData(m_wave) == m_data) << "the recording is whole, as it was";
  platform::RemoveAbandonedWorkingCopies();
  for (const auto& entry : fs::directory_iterator(m_work))
    EXPECT_EQ(entry.path().filename().string().find("_vxsave"), std::string::npos) << entry.path();
  // Reopening from disk shows that the cut was in the session file before the commit began and
  // that the killed commit did not disturb it.
  list.reset();
  list = OpenList();
  EXPECT_TRUE(Stream(*list) == edited) << "the session's edit survives";
  list->DiscardSession();
}

// Spells out the session file byte by byte, so a change in field order, width or string prefix
// fails here even if the program could still read its own files.
TEST_F(CutListTest, SessionBytesFollowTheArchiveLayout) {
  const std::string data = RandomBytes(1000, 8);
  const std::string wave = (m_work / "s.wav").string();
  WriteRawWav(wave, m_format, data);
  // A one-byte length and then the text. This form holds only below 255 characters; the longer
  // prefix is covered at the end of the test.
  auto str = [](const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; };
  // The format fields go in alphabetical order of their names, not in struct order, and take 2 + 4
  // + 2 + 2 + 4 + 2 + 2 = 18 bytes without padding.
  auto fmt = [](const WAVEFORMATEX& f) {
    return vxtest::Le16(f.cbSize) + vxtest::Le32(f.nAvgBytesPerSec) + vxtest::Le16(f.nBlockAlign) +
           vxtest::Le16(f.nChannels) + vxtest::Le32(f.nSamplesPerSec) + vxtest::Le16(f.wBitsPerSample) +
           vxtest::Le16(f.wFormatTag);
  };
  // Tag, path, format and a 16-bit count, then the one edit. 0xFFFF announces a class not seen
  // before, followed by schema 0, name length 8 and the name. The edit then has its path, an empty
  // string, 44, start 0, end 1000, new end 1000, file offset 0, a zeroed format and type 5. The
  // explicit length 6 keeps the embedded zero bytes.
  const std::string openOnly = str(kSessionTag) + str(wave) + fmt(m_format) + vxtest::Le16(1) +
                               std::string("\xFF\xFF\x00\x00\x08\x00", 6) + "CQueEdit" + str(wave) +
                               std::string(1, '\0') + vxtest::Le32(44) + vxtest::Le32(0) + vxtest::Le32(1000) +
                               vxtest::Le32(1000) + vxtest::Le32(0) + std::string(18, '\0') + vxtest::Le32(5);
  // 0x26 is 38, so the tag and its length byte fill the first 39 bytes. The offsets of 39 below
  // count from that.
  ASSERT_EQ(static_cast<unsigned char>(openOnly[0]), 0x26);
  auto list = OpenList(wave, 1000);
  const fs::path ses = m_work / "s.ses";
  EXPECT_EQ(vxtest::ReadBytes(ses), openOnly);

  ASSERT_EQ(list->AddCut(8, 16), 0);
  const std::string two = vxtest::ReadBytes(ses);
  // The second edit refers back to the class as 0x8001, low byte first, in place of the name. It
  // starts at openOnly.size() because raising the count from 1 to 2 does not change its width.
  EXPECT_EQ(two.substr(openOnly.size() + 0, 2), std::string("\x01\x80", 2));
  EXPECT_EQ(two[39 + 1 + wave.size() + 18], '\x02');  // the 16-bit count after the format
  list->CloseSegmentFiles();
  list.reset();

  // The tag in other letter case is the same tag; the session round-trips byte for byte.
  std::string lower = two;
  // Byte 0 is the length prefix and is left alone; only the 38 characters of the tag are lowered.
  std::transform(lower.begin() + 1, lower.begin() + 39, lower.begin() + 1,
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  vxtest::WriteBytes(ses, lower);
  list = OpenList(wave, 1000);
  EXPECT_EQ(list->GetEditCount(), 2);
  EXPECT_EQ(list->GetTotalBytes(), 992u);
  ASSERT_TRUE(list->SaveSession());
  // The list accepted the lowered tag but writes its own spelling back, so the file equals the
  // first one again.
  EXPECT_EQ(vxtest::ReadBytes(ses), two);
  list->DiscardSession();
  EXPECT_FALSE(fs::exists(ses));

  // Paths of 254 and 255 characters: the one-byte prefix 0xFE, then 0xFF 0xFF 0x00.
  for (size_t length : {254u, 255u}) {
    const std::string folder = (m_work / "").string();
    // Makes sure the temp folder's path is short enough to leave room for a file name and ".wav"
    // within the wanted length.
    ASSERT_LT(folder.size() + 8, length);
    const std::string path = folder + std::string(length - folder.size() - 4, 'p') + ".wav";
    ASSERT_EQ(path.size(), length);
    WriteRawWav(path, m_format, data);
    auto l = OpenList(path, 1000);
    const std::string bytes = vxtest::ReadBytes(CCutList::GetSessionFileName(path));
    // 254 still fits the single byte. 255 would be 0xFF, which is the mark for a longer count, so
    // the mark is followed by the length as 16 bits, low byte first: 0xFF 0x00.
    const std::string expected = length == 254 ? std::string("\xFE", 1) : std::string("\xFF\xFF\x00", 3);
    EXPECT_EQ(bytes.substr(39, expected.size()), expected) << length;
    EXPECT_EQ(bytes.substr(39 + expected.size(), length), path) << length;
    l->DiscardSession();
  }
}

// Builds a session file with the program's own writer, values as the test gives them.
struct StoredEdit {
  std::string path;
  // Positions start, end and newEnd are in the stream, and fileOffset is in the named file. The
  // order matters because the tests fill the struct by position.
  uint32_t start, end, newEnd, fileOffset, type;
};
// Writes the values without checking them, which is what lets a test store a start after its end.
// className and schema can be changed to make an object header the list should not accept.
std::string MakeSession(const std::string& wave, const WAVEFORMATEX& f, const std::vector<StoredEdit>& edits,
                        const char* className = "CQueEdit", uint16_t schema = 0) {
  platform::ArchiveWriter w;
  auto format = [&w](const WAVEFORMATEX& x) {
    w.WriteU16(x.cbSize);
    w.WriteU32(x.nAvgBytesPerSec);
    w.WriteU16(x.nBlockAlign);
    w.WriteU16(x.nChannels);
    w.WriteU32(x.nSamplesPerSec);
    w.WriteU16(x.wBitsPerSample);
    w.WriteU16(x.wFormatTag);
  };
  w.WriteString(kSessionTag);
  w.WriteString(wave);
  format(f);
  // The count comes from the vector, so an empty one gives a well-formed session with zero edits.
  w.WriteCount(static_cast<uint32_t>(edits.size()));
  for (const auto& e : edits) {
    w.WriteObjectTag(className, schema);
    w.WriteString(e.path);
    w.WriteString("");
    w.WriteU32(44);
    w.WriteU32(e.start);
    w.WriteU32(e.end);
    w.WriteU32(e.newEnd);
    w.WriteU32(e.fileOffset);
    format(WAVEFORMATEX{0, 0, 0, 0, 0, 0, 0});
    w.WriteU32(e.type);
  }
  return w.Bytes();
}

// Opens a series of malformed or misdirected session files. Each must end in a fresh one-edit
// session on the recording, with the files around it untouched.
TEST_F(CutListTest, HostileSessionsOpenAFreshSessionAndTouchNothingElse) {
  const fs::path outside = m_temp / "outside";
  fs::create_directories(outside);
  const std::string secret = (outside / "secret.wav").string();
  WriteRawWav(secret, m_format, RandomBytes(4000, 9));
  // This has the name of a working file but lies in another folder, so a check of the file name
  // alone would take it for the program's own.
  WriteRawWav(outside / "vxtmp1.wav", m_format, RandomBytes(4000, 10));
  const std::string victim = (m_work / "victim.wav").string();
  WriteRawWav(victim, m_format, RandomBytes(4000, 11));
  vxtest::WriteBytes(m_work / "notes.txt", "evidence");
  const std::string own = (m_tmp / "vxtmp3.wav").string();
  WriteRawWav(own, m_format, RandomBytes(400, 12));
  // The links carry names the program itself would use but lead outside, so only a check of what
  // the path really is can tell them apart.
  fs::create_symlink(secret, m_tmp / "vxtmp7.wav");
  fs::create_symlink(outside, m_tmp / "linkdir");
  fs::create_symlink(secret, m_work / "rec_sesTmp1.wav");
  const uint32_t n = static_cast<uint32_t>(m_data.size());
  const StoredEdit open{m_wave, 0, n, n, 0, kEditOpen};
  auto over = [](const std::string& path) { return StoredEdit{path, 0, 400, 400, 0, kEditPasteOver}; };
  // The well-formed session: the Open edit and a paste from a real working file. Several cases are
  // cut from it, and it is opened unchanged at the end.
  const std::string good = MakeSession(m_wave, m_format, {open, over(own)});

  // The two huge lengths use the escape marks: after 0xFF 0xFF the bytes F0 FF FF 7F stand for
  // 0x7FFFFFF0. That many edits or characters must not be allocated or read on the word of the
  // file.
  struct Case {
    const char* name;
    // In the wrapping case, offset 0xFFFFFF00 plus 400 bytes is 144 in 32-bit arithmetic, which
    // would look as if it fitted a 400-byte file. In the filter case, 0xFFFFFFF0 new bytes on top
    // of the 40000 already there pass the 32-bit limit.
    std::string bytes;
  } cases[] = {
      {"wave path of another file", MakeSession(victim, m_format, {{victim, 0, 4000, 4000, 0, kEditOpen}})},
      {"edit naming a file outside", MakeSession(m_wave, m_format, {open, over(secret)})},
      {"edit naming a sibling recording", MakeSession(m_wave, m_format, {open, over(victim)})},
      {"edit naming the recording itself", MakeSession(m_wave, m_format, {open, over(m_wave)})},
      {"dot-dot out of the temp folder",
       MakeSession(m_wave, m_format, {open, over((m_tmp / ".." / "outside" / "vxtmp1.wav").string())})},
      {"link named like a working file", MakeSession(m_wave, m_format, {open, over((m_tmp / "vxtmp7.wav").string())})},
      {"linked folder", MakeSession(m_wave, m_format, {open, over((m_tmp / "linkdir" / "vxtmp1.wav").string())})},
      {"moved-aside copy that is a link",
       MakeSession(m_wave, m_format, {{(m_work / "rec_sesTmp1.wav").string(), 0, n, n, 0, kEditOpen}})},
      {"relative path", MakeSession(m_wave, m_format, {open, over("vxtmp3.wav")})},
      {"another sample format", MakeSession(m_wave, MakeWaveFormat(1, 1, 8000, 8), {open})},
      {"huge edit count", good.substr(0, 39 + 1 + m_wave.size() + 18) + "\xFF\xFF\xF0\xFF\xFF\x7F"},
      {"huge string length", good.substr(0, 39) + std::string("\xFF\xFF\xFF\xF0\xFF\xFF\x7F", 7)},
      {"truncated", good.substr(0, good.size() / 2 + 7)},
      {"wrong class name", MakeSession(m_wave, m_format, {open, over(own)}, "CQueEdiX")},
      {"schema 1", MakeSession(m_wave, m_format, {open, over(own)}, "CQueEdit", 1)},
      {"positions beyond the stream", MakeSession(m_wave, m_format, {{m_wave, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5}})},
      {"paste beyond its file", MakeSession(m_wave, m_format, {open, {own, 100, 900, 900, 0, kEditPasteOver}})},
      {"offset wrapping round", MakeSession(m_wave, m_format, {open, {own, 0, 400, 400, 0xFFFFFF00u, 1}})},
      {"filter growing the stream past 4 GB",
       MakeSession(m_wave, m_format, {open, {own, 0, 0, 0xFFFFFFF0u, 0, kEditFilter}})},
      {"start after end", MakeSession(m_wave, m_format, {open, {own, 400, 0, 0, 0, kEditPasteOver}})},
      {"unknown edit type", MakeSession(m_wave, m_format, {open, {own, 0, 400, 400, 0, 99}})},
      {"a second Open edit", MakeSession(m_wave, m_format, {open, open})},
      {"no Open edit first", MakeSession(m_wave, m_format, {over(own)})},
      {"zero edits", MakeSession(m_wave, m_format, {})},
  };
  // vxtmp3 is left out of the comparison because it is the program's own working file, which
  // recovery may release.
  auto outsideOwn = [&] {
    auto temps = doctest::Listing(m_tmp);
    temps.erase("vxtmp3.wav");
    temps.erase("vxtmp3.pkf");
    return temps;
  };
  // The session and peak files of rec.wav are left out, as opening and discarding may rewrite or
  // remove them.
  auto beside = [&] {
    auto files = doctest::Listing(m_work);
    files.erase("rec.ses");
    files.erase("rec.pkf");
    return files;
  };
  const auto outsideBefore = doctest::Listing(outside);
  const auto tempBefore = outsideOwn();
  const auto besideBefore = beside();
  for (const auto& c : cases) {
    // Both answers to the recovery question must give the same result. Where the Open edit is
    // sound, recovery has only that one edit to keep.
    for (int answer : {platform::IDYES, platform::IDNO}) {
      // Written anew in each round, since DiscardSession at the end of the previous one removes
      // the session file.
      vxtest::WriteBytes(m_work / "rec.ses", c.bytes);
      m_boxes.Answer({answer});
      CCutList list;
      ASSERT_EQ(list.Open(m_wave, m_format, n, false), 0) << c.name;
      EXPECT_EQ(list.GetEditCount(), 1) << c.name;
      EXPECT_EQ(list.GetEdit(0).wavePath, m_wave) << c.name;
      EXPECT_TRUE(Stream(list) == m_data) << c.name;
      list.DiscardSession();
      EXPECT_EQ(doctest::Listing(outside), outsideBefore) << c.name;
      EXPECT_EQ(outsideOwn(), tempBefore) << c.name;
      EXPECT_EQ(beside(), besideBefore) << c.name;
    }
  }
  // A session file that is a link is not followed; the new session replaces the link itself.
  const fs::path planted = outside / "planted.ses";
  vxtest::WriteBytes(planted, good);
  fs::remove(m_work / "rec.ses");
  fs::create_symlink(planted, m_work / "rec.ses");
  {
    CCutList linked;
    ASSERT_EQ(linked.Open(m_wave, m_format, n, false), 0);
    EXPECT_EQ(linked.GetEditCount(), 1);
    // The new session file is an ordinary file in place of the link; writing through the link
    // would have changed planted.ses.
    EXPECT_FALSE(fs::is_symlink(m_work / "rec.ses"));
    linked.DiscardSession();
  }
  EXPECT_EQ(vxtest::ReadBytes(planted), good);

  // The session of the program's own files is taken up again. (Recovering the sessions above
  // released the program's own working file they named.)
  WriteRawWav(own, m_format, RandomBytes(400, 12));
  vxtest::WriteBytes(m_work / "rec.ses", good);
  CCutList list;
  ASSERT_EQ(list.Open(m_wave, m_format, n, false), 0);
  // Shows that the refusals above come from what was wrong in each case: the same layout with a
  // genuine working file is accepted with both edits.
  EXPECT_EQ(list.GetEditCount(), 2);
  list.DiscardSession();
  EXPECT_FALSE(fs::exists(own));
}

// Deletes or shortens files that a kept session needs and checks what each answer to the recovery
// question keeps, drops and leaves on disk.
TEST_F(CutListTest, MissingFilesOfAKeptSessionOfferRecovery) {
  auto list = OpenList();
  const std::string a = Clip(RandomBytes(400, 13)), b = Clip(RandomBytes(400, 14)), c = Clip(RandomBytes(400, 15));
  ASSERT_EQ(list->AddPasteOver(a, 0, 400), 0);
  ASSERT_EQ(list->AddPasteOver(b, 400, 800), 0);
  ASSERT_EQ(list->AddPasteOver(c, 800, 1200), 0);
  list->CloseSegmentFiles();
  list.reset();
  // The middle clip is removed so that there is a sound edit before the gap and one after it.
  fs::remove(b);
  m_boxes.Answer({platform::IDYES});
  list = OpenList();
  EXPECT_NE(m_boxes.LastText().find("session file associated with the wave file is corrupt"), std::string::npos);
  // Recovery keeps the edits before the first bad one and releases the later ones' files.
  EXPECT_EQ(list->GetEditCount(), 2);
  EXPECT_FALSE(fs::exists(c));
  EXPECT_TRUE(fs::exists(a));
  list->CloseSegmentFiles();
  list.reset();
  fs::remove(a);
  m_boxes.Answer({platform::IDNO});
  // Answering no gives up the whole history and opens the recording as it stands on disk.
  list = OpenList();
  EXPECT_EQ(list->GetEditCount(), 1);
  EXPECT_EQ(Stream(*list), m_data);

  // After a commit over the recording the Open edit reads the moved-aside original. When that
  // copy is found short, recovery starts afresh but never deletes what is left of the original.
  ASSERT_EQ(list->AddCut(0, 400), 0);
  ASSERT_TRUE(list->SaveEditedFile(nullptr, m_wave));
  list->CloseSegmentFiles();
  list.reset();
  const fs::path original = m_work / "rec_sesTmp1.wav";
  // 2000 bytes are far fewer than the Open edit claims, so the session cannot be taken up as
  // stored.
  fs::resize_file(original, 2000);
  for (int answer : {platform::IDYES, platform::IDNO}) {
    m_boxes.Answer({answer});
    list = std::make_unique<CCutList>();
    // The commit wrote the stream without the 400 cut bytes, so the recording is now 39600 bytes
    // long.
    ASSERT_EQ(list->Open(m_wave, m_format, static_cast<uint32_t>(m_data.size() - 400), false), 0);
    EXPECT_EQ(list->GetEditCount(), 1);
    EXPECT_TRUE(fs::exists(original)) << answer;
    list->CloseSegmentFiles();
    list.reset();
  }
}

// Peaks are not recomputed for a cut: the list reads them from the peak file through the same
// segments as the samples.
TEST_F(CutListTest, PeaksFollowTheSegments) {
  auto list = OpenList();
  CPeakFile reader;
  const std::string pkf = vxtest::ReadBytes(m_work / "rec.pkf");
  ASSERT_GT(pkf.size(), kPeakHeaderSize);
  const std::string filePeaks = pkf.substr(kPeakHeaderSize);
  // Reads the peaks of the current stream from its start. A failed seek gives an empty string,
  // which the size check further down would catch.
  auto streamPeaks = [&list] {
    std::string out(1 << 16, '\0');
    if (!list->SeekPeaks(0)) return std::string();
    out.resize(static_cast<size_t>(list->ReadPeaks(out.data(), static_cast<int64_t>(out.size()))));
    return out;
  };
  EXPECT_EQ(streamPeaks(), filePeaks.substr(0, streamPeaks().size()));
  // The stream may come out one 4-byte peak entry shorter than the file.
  EXPECT_GE(streamPeaks().size() + 4, filePeaks.size());
  // A cut of whole peak blocks (204 frames of 4 bytes) removes their peaks.
  const int64_t block = 204 * 4;
  // Removes blocks 2, 3 and 4, stream bytes 1632 to 4080.
  ASSERT_EQ(list->AddCut(2 * block, 5 * block), 0);
  const std::string cut = streamPeaks();
  EXPECT_EQ(cut.substr(0, 8), filePeaks.substr(0, 8));
  // Entry 2 of the cut stream is entry 5 of the file. At 4 bytes an entry, stream peak byte 8
  // matches file peak byte 20.
  EXPECT_EQ(cut.substr(8, 16), filePeaks.substr(20, 16));
  int32_t right = 0;
  const int32_t left = list->GetPeakMax(0, 2 * block, &right);
  // The range covers blocks 0 and 1, whose left values are the 16-bit numbers at peak bytes 0 and
  // 4. The larger one, at least 0, is expected 8 bits up: 32767 would come back as 8388352.
  EXPECT_EQ(
      left,
      std::max<int32_t>(
          0, std::max(static_cast<int16_t>(wave::GetLe16(reinterpret_cast<const uint8_t*>(filePeaks.data()))),
                      static_cast<int16_t>(wave::GetLe16(reinterpret_cast<const uint8_t*>(filePeaks.data() + 4)))))
          << 8);
  EXPECT_GE(right, 0);
  list->DiscardSession();
}

TEST_F(CutListTest, APeakFileCutShortOrEmptyIsRebuiltAndTheRecordingOpens) {
  // What a save killed while writing the peaks leaves: a whole wave file and a peak file newer than
  // it that ends early (or holds nothing).
  auto first = OpenList();
  // Discarding removes the session but leaves the peak file, which serves as the reference copy.
  first->DiscardSession();
  const std::string pkf = (m_work / "rec.pkf").string();
  const std::string whole = vxtest::ReadBytes(pkf);
  ASSERT_GT(whole.size(), kPeakHeaderSize + 100);
  // One length ends among the peak entries, the other leaves not even a header.
  for (size_t keep : {size_t{kPeakHeaderSize} + 40, size_t{0}}) {
    SCOPED_TRACE(keep);
    vxtest::WriteBytes(pkf, whole.substr(0, keep));
    // A peak file newer than its wave file looks up to date, so only its size or contents can show
    // that it has to be rebuilt.
    fs::last_write_time(pkf, fs::last_write_time(m_wave) + std::chrono::seconds(2));
    const size_t boxes = m_boxes.Count();
    auto list = std::make_unique<CCutList>();
    ASSERT_EQ(list->Open(m_wave, m_format, static_cast<uint32_t>(m_data.size()), false), 0);
    // The rebuild happens without a message box, and the next check wants the result equal to the
    // first peak file byte for byte.
    EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
    EXPECT_TRUE(vxtest::ReadBytes(pkf) == whole);
    EXPECT_TRUE(Stream(*list) == m_data);
    list->DiscardSession();
  }
}

TEST_F(CutListTest, MarkersLiveInTheCurrentEdit) {
  auto list = OpenList();
  // The marker calls take a whole table, so the arrays have kMaxMarkers slots even though one
  // marker is used.
  MarkerSlot markers[kMaxMarkers] = {};
  markers[0].position = 400;
  std::strcpy(markers[0].label, "door");
  ASSERT_TRUE(list->SetMarkers(markers, 1));
  ASSERT_EQ(list->AddCut(0, 100), 0);
  MarkerSlot got[kMaxMarkers] = {};
  int count = 0;
  list->GetMarkers(got, &count);
  EXPECT_EQ(count, 1);  // a new edit starts with the markers current when it was made
  EXPECT_STREQ(got[0].label, "door");
  int headerCount = 0;
  MarkerSlot header[kMaxMarkers] = {};
  CPeakFile peaks;
  // The markers are in the peak file's header as well, where a reader without the session can find
  // them.
  ASSERT_TRUE(peaks.ReadPeakHeader(&headerCount, m_wave, header));
  EXPECT_EQ(headerCount, 1);
  EXPECT_EQ(header[0].position, 400u);
  list->DiscardSession();
}

// Stands in for both the history menu and the history pane, and records what the list sends so
// that the texts can be compared.
struct RecordingSink : ICutListHistorySink {
  void AppendHistoryItem(const std::string& text, int id, bool checked) override {
    items.push_back(text);
    ids.push_back(id);
    if (checked) checkedId = id;
  }
  bool HasHistoryPane() const override { return true; }
  void DeleteAllRows() override { rows.clear(); }
  void AddOpenRow(const std::string& text) override { rows.push_back(text); }
  void AddEditRow(const char*, const std::string& type, const std::string& start, const std::string& end) override {
    rows.push_back(type + ": Start " + start + "; Stop " + end);
  }
  void SelectRow(int index) override { selected = index; }
  std::vector<std::string> items, rows;
  std::vector<int> ids;
  // selected starts at -2, a value that is no row index and differs from the -1 used with
  // SelectEdit, so a missing SelectRow call shows.
  int checkedId = 0, selected = -2;
};

TEST_F(CutListTest, HistoryTextsMenuAndPane) {
  RecordingSink pane;
  // Installed before the list is opened so that the row for the Open edit arrives too. It points
  // at a local object and is cleared below before that object goes.
  HistoryPaneSink() = &pane;
  auto list = OpenList();
  // 22 cuts of one frame each and the Open edit make 23 entries, more than the menu has ids for.
  for (int i = 0; i < 22; ++i) ASSERT_EQ(list->AddCut(0, 4), 0);
  list->SelectEdit(3);
  RecordingSink menu;
  list->FillHistoryMenu(menu);
  // Only the items the document has command ids for.
  ASSERT_EQ(menu.items.size(), 20u);
  EXPECT_EQ(menu.ids.back(), static_cast<int>(ID_UNDO_RECORD_LAST));
  EXPECT_EQ(menu.checkedId, static_cast<int>(ID_UNDO_RECORD_FIRST) + 3);
  // 40000 / 176400 is 0.22675 seconds, and the expected text drops the further digits without
  // rounding up. One frame, 4 bytes, is 0.00002 seconds and so shows as zero in the next line.
  EXPECT_EQ(menu.items[0], "Open, 00:00.0000-00:00.2267");
  EXPECT_EQ(menu.items[1], "Cut, 00:00.0000-00:00.0000");
  EXPECT_EQ(pane.rows.size(), 23u);
  // 20000 is 40000 bytes at 2 bytes a sample, counting both channels.
  EXPECT_EQ(pane.rows[0], "Open: rec.wav, 20000");
  EXPECT_EQ(pane.selected, 3);
  HistoryPaneSink() = nullptr;
  list->DiscardSession();

  struct Case {
    int64_t seconds10k;  // position in ten-thousandths of a second
    // Hours appear from one hour on and run past 24. 615000 stands for 61.5 seconds, byte
    // 10848600, shown as 01:01.5000.
    const char* text;
  } cases[] = {{0, "00:00.0000"}, {615000, "01:01.5000"}, {36000000, "01:00:00.0000"}, {900000000, "25:00:00.0000"}};
  CCutList texts;
  // The last argument true opens a list without a session file, and such a list also declines to
  // save, as checked below.
  ASSERT_EQ(texts.Open(m_wave, m_format, 400, true), 0);  // no session: nothing written
  for (const auto& c : cases) EXPECT_EQ(texts.FormatPosition(c.seconds10k * 176400 / 10000), c.text) << c.text;
  EXPECT_FALSE(fs::exists(m_work / "rec.ses"));
  EXPECT_FALSE(texts.SaveEditedFile(nullptr, (m_work / "x.wav").string()));

  CQueEdit e;
  // Type 7 builds its text from the label, hence "Hum Filter" with the label set below; a number
  // with no text of its own gives "unknown".
  const std::pair<int, const char*> types[] = {{0, "Cut"},  {1, "Paste Over"}, {2, "Paste Mix"},  {3, "Paste Insert"},
                                               {5, "Open"}, {6, "Save"},       {7, "Hum Filter"}, {9, "unknown"}};
  e.label = "Hum";
  for (const auto& [type, text] : types) {
    e.type = type;
    EXPECT_EQ(GetEditTypeText(e), text);
  }
  e.type = kEditInterpolate;
  EXPECT_EQ(GetEditTypeText(e), "Hum Filter");
  e.label = "interpolate";
  // An interpolate edit with this label shows it alone; with another label it reads like a filter,
  // as in the check before.
  EXPECT_EQ(GetEditTypeText(e), "interpolate");
}

// Runs the list behind CWaveBuffer, which gets it from the installed factory when fast edit is on.
TEST_F(CutListTest, WaveBufferInFastEditModeWorksThroughTheList) {
  InstallCutListFactory();
  {
    CWaveBuffer buffer;
    // Set before Open, which is where the buffer has to choose between working on the file and
    // going through a list.
    buffer.m_bFastEdit = true;
    ASSERT_EQ(buffer.Open(m_wave, false), 0);
    EXPECT_EQ(buffer.GetDataSize(), m_data.size());
    std::string got(m_data.size(), '\0');
    ASSERT_EQ(buffer.ReadBytes(static_cast<int64_t>(got.size()), got.data()), static_cast<int64_t>(got.size()));
    EXPECT_EQ(got, m_data);
    EXPECT_TRUE(buffer.DeleteRange(5, 103));  // whole frames: [4, 100)
    // 5 is rounded down to 4 and 103 down to 100, so 96 bytes go, not 98.
    EXPECT_EQ(buffer.GetDataSize(), m_data.size() - 96);
    ASSERT_EQ(buffer.Seek(0, 0), 0);
    got.assign(m_data.size() - 96, '\0');
    ASSERT_EQ(buffer.ReadBytes(static_cast<int64_t>(got.size()), got.data()), static_cast<int64_t>(got.size()));
    EXPECT_EQ(got, m_data.substr(0, 4) + m_data.substr(100));
    const std::string clip = Clip(RandomBytes(64, 16));
    // Here false means accepted and true means refused, the opposite of DeleteRange above. The
    // clip has 64 bytes, enough for the first range but not for 128.
    EXPECT_FALSE(buffer.QueuePasteOver(clip, 0, 64));
    EXPECT_TRUE(buffer.QueuePasteOver(clip, 0, 128));  // refused: the clip is too short
    MarkerSlot markers[kMaxMarkers] = {};
    markers[0].position = 8;
    EXPECT_TRUE(buffer.WriteMarkers(markers, 1));
    int count = 0;
    MarkerSlot back[kMaxMarkers] = {};
    buffer.ReadMarkers(back, &count);
    EXPECT_EQ(count, 1);
    // Starts at -1 so that the check for 0 or more also proves that the call filled it in.
    int32_t right = -1;
    EXPECT_GE(buffer.GetPeakLevel(0, 20000, &right), 0);
    EXPECT_GE(right, 0);
    // With false the session is not kept: its file and the queued clip both go.
    EXPECT_TRUE(buffer.CloseCutList(false));
    EXPECT_FALSE(fs::exists(m_work / "rec.ses"));
    EXPECT_FALSE(fs::exists(clip));
  }
  // The factory is global, so it is cleared for the tests that run after this one.
  CutListFactory() = nullptr;
}

}  // namespace
