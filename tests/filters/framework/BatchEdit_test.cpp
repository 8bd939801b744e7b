// The Batch Editor's model and run: tables and preset boxes, batch files and wave lists (also
// hostile ones), output names, the run loop with fake hosts and the real driver, concatenation and
// automatic levelling over the document library's edit engine.
#include "filters/framework/BatchEdit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "FrameworkTestUtil.h"
#include "TestFilters.h"
#include "codecs/EncoderInterface.h"
#include "codecs/ExternalEncoders.h"
#include "document/DriverServices.h"
#include "filters/framework/DriverFakes.h"
#include "filters/framework/PlaylistInterface.h"
#include "filters/framework/ProcessingDriver.h"
#include "platform/Archive.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"
#include "support/OtherUser.h"
#include "support/Signals.h"
#include "support/TestWav.h"

using namespace vxtest;

namespace {

// Maps an operation type to its row in the table, because OnClickOperationList takes a row and the
// tests think in types. The first matching row wins, and a type without a row gives -1, the same
// value the model uses for no selection.
int RowOf(int type) {
  for (int row = 0; row < kBatchOperationRows; ++row)
    if (g_BatchOperations[row].type == type) return row;
  return -1;
}

// Builds a length-prefixed string as the batch file stores it. Up to 254 bytes the length is one
// byte. From 255 on, 0xFF marks a two-byte length, low byte first, so 300 (0x012C) becomes FF 2C
// 01. A length of exactly 255 needs the long form because its single byte would read as the
// marker. Two bytes hold lengths up to 65535, so callers must stay below that.
std::string LenString(const std::string& s) {
  std::string out;
  if (s.size() < 255) {
    out += static_cast<char>(s.size());
  } else {
    out += '\xFF';
    out += static_cast<char>(s.size() & 0xFF);
    out += static_cast<char>(s.size() >> 8);
  }
  return out + s;
}

// Copies the eight bytes of the double as they lie in memory, so the result follows the byte order
// of the machine, while Le32 fields are little-endian by construction.
std::string Double(double v) {
  std::string out(8, '\0');
  std::memcpy(out.data(), &v, 8);
  return out;
}

// A batch file built byte by byte from the layout.
std::string BatchBytes(int32_t type, int32_t mode, const std::string& preset, const std::vector<std::string>& files,
                       int32_t count = INT32_MIN) {
  // The fixed part has fixed offsets that other tests cut at: one length byte and 32 header bytes,
  // the type at 33, the mode at 37, the four doubles from 41 to 72, and the preset's length at 73.
  // Changing any field here moves those cuts.
  std::string out = LenString(kBatchFileHeader) + Le32(static_cast<uint32_t>(type)) + Le32(static_cast<uint32_t>(mode));
  out += Double(2.5) + Double(3.0) + Double(1.0) + Double(999.0);
  out += LenString(preset);
  // INT32_MIN stands for "count the files", which leaves other values, negative ones included,
  // free to be written as a false count that disagrees with the records that follow.
  out += Le32(static_cast<uint32_t>(count == INT32_MIN ? static_cast<int32_t>(files.size()) : count));
  for (const std::string& f : files) out += LenString(f);
  return out;
}

// Fixture for the batch model with the real edit engine behind a recorder. Globals that the base
// fixture does not know about are set in SetUp and put back in TearDown, so the derived fixture
// must call both, its own set-up after this one and its own clean-up before it.
class BatchTest : public PresetTest {
 protected:
  void SetUp() override {
    PresetTest::SetUp();
    SetTempFolderString(m_temp.path().string());
    GetGlobals().LoopPreview = 0;
    GetGlobals().UseStatusProgress = 0;
    GetGlobals().UseSounds = 0;
    // 2^23 - 1, the largest 24-bit sample. The gains expected by the levelling test are worked out
    // from this value, so they change with it.
    g_FullScaleMax = 8388607;
    // The previous engine is kept because the setting is global and `engine` dies with the
    // fixture. TearDown puts the old one back before that happens.
    previousEngine = SetEditEngine(&engine);
  }
  void TearDown() override {
    SetEditEngine(previousEngine);
    g_FullScaleMax = kStartupFullScaleMax;
    PresetTest::TearDown();
  }
  std::string MakeWav(const std::string& name, const std::vector<int32_t>& samples, WavSpec spec = {}) {
    const std::string path = (m_temp / name).string();
    // A rate of 44100 is taken to mean that the caller did not choose one, and becomes 8000 to
    // keep the files small. A test can therefore not get a 44100 Hz file from this helper, while
    // another rate such as 22050 passes through.
    if (spec.sampleRate == 44100) spec.sampleRate = 8000;
    WriteWav(path, spec, samples);
    return path;
  }

  // The real edit engine, noting what it was asked.
  class RecordingEngine : public CWaveUtilsEngine {
   public:
    // Notes the first gain and the pair of file names, then lets the real engine do the work, so a
    // test can check both the request and the samples that came out.
    bool ApplyGainCurve(CWaveBuffer& buffer, int64_t start, int64_t end, const std::string& output, int action,
                        double g0, double g1, double g2, double g3) override {
      gains.push_back(g0);
      readWritePairs.push_back({buffer.GetFileName(), output});
      return CWaveUtilsEngine::ApplyGainCurve(buffer, start, end, output, action, g0, g1, g2, g3);
    }
    bool CopyRangeToFile(const std::string& source, const std::string& output, int64_t start, int64_t end,
                         int64_t offset) override {
      readWritePairs.push_back({source, output});
      // Compared before the increment, so failCopyAt counts from zero: 1 fails the second copy.
      // The pair is already recorded, and the failed copy writes nothing. With -1 no copy fails.
      if (copies++ == failCopyAt) return false;
      // Compared after the increment, so abortAfterCopy counts from one: 2 raises the abort flag
      // during the second copy. That copy itself is still carried out, which leaves the caller to
      // notice the flag afterwards.
      if (abortAfterCopy == copies) g_Abort = 1;
      return CWaveUtilsEngine::CopyRangeToFile(source, output, start, end, offset);
    }
    std::vector<double> gains;
    // Source and output of each request in call order. Tests compare the two halves to prove that
    // the engine was never told to write onto the file it was reading, even when the batch
    // overwrites its sources.
    std::vector<std::pair<std::string, std::string>> readWritePairs;
    int copies = 0;
    int failCopyAt = -1;
    int abortAfterCopy = -1;
  };

  CBatchEdit batch;
  RecordingEngine engine;
  IEditEngine* previousEngine = nullptr;
};

TEST_F(BatchTest, OperationTableAndPresetBoxes) {
  // The row just past the counted ones carries type -1 and ends the table.
  EXPECT_EQ(g_BatchOperations[kBatchOperationRows].type, -1);
  EXPECT_STREQ(g_BatchOperations[40].name, "Median Filer");
  EXPECT_EQ(g_BatchOperations[40].type, 6);
  EXPECT_EQ(g_BatchOperations[14].type, kBatchConcatenate);
  // Row 8 is the one that the sample rate operation selects at first, shown in the box as "16bits,
  // 44kHz, No Dither", so the table row and the box text have to stay in step.
  EXPECT_EQ(g_BatchOutputFormats[8].bits, 16);
  EXPECT_EQ(g_BatchOutputFormats[8].sampleRate, 44100);
  EXPECT_EQ(g_BatchOutputFormats[29].bits, 24);

  struct Case {
    int type;
    int count;
    int selected;
    std::string text;
  };
  const Case cases[] = {
      {kBatchWaveToMp3, 15, 9, "128kBps"},
      {kBatchSampleRate, 30, 8, "16bits, 44kHz, No Dither"},
      {kBatchWaveToOgg, 10, 4, " 0.4 Default Compression (128k equivalent)"},
      {kBatchWaveToFlac, 10, 5, "5 Default Compression"},
      {kBatchMp3ToWave, 1, 0, "No preset for this operation"},
      {kBatchAutoLevel, 1, CB_ERR, ""},
      {kBatchConcatenate, 0, CB_ERR, ""},
  };
  // The cases run on one batch object, so each click must clear what the previous operation left
  // in the box. Concatenation, last in line, has to end with no items after boxes that held some.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    batch.OnClickOperationList(RowOf(c.type));
    // Count and selection are separate facts: automatic levelling has one item yet nothing
    // selected, so its text is empty, while Mp3 to Wave has one item that is selected.
    EXPECT_EQ(batch.m_pPresetBox->GetCount(), c.count);
    EXPECT_EQ(batch.m_pPresetBox->GetCurSel(), c.selected);
    EXPECT_EQ(batch.m_pPresetBox->GetWindowText(), c.text);
  }
  batch.OnClickOperationList(RowOf(kBatchWaveToMp3));
  EXPECT_EQ(batch.m_pPresetBox->GetItemText(0), "Use Default");
  // Clicking the same operation again leaves the box as the user left it.
  batch.m_pPresetBox->SetCurSel(3);
  batch.OnClickOperationList(RowOf(kBatchWaveToMp3));
  EXPECT_EQ(batch.m_pPresetBox->GetCurSel(), 3);
}

TEST_F(BatchTest, BatchFileLayoutAndRoundTrip) {
  const std::string p70(70, 'a');
  // Nine characters of folder and 291 of name make 300, long enough for the three-byte length,
  // whereas p70 keeps the one-byte form. One file thus covers both.
  const std::string p300 = "C:\\tapes\\" + std::string(291, 'b');
  const std::string bytes = BatchBytes(13, 2, "Half", {p70, p300});
  // The lengths as the layout gives them.
  EXPECT_EQ(bytes[0], 32);
  // The length byte stands directly before the text, so one step back from the text reaches it.
  // For the long form below it is three steps: the marker and two length bytes.
  const size_t at70 = bytes.find(p70) - 1;
  EXPECT_EQ(static_cast<uint8_t>(bytes[at70]), 70);
  const size_t at300 = bytes.find(p300) - 3;
  EXPECT_EQ(bytes.substr(at300, 3), std::string("\xFF\x2C\x01", 3));

  platform::ArchiveReader reader(bytes);
  ASSERT_TRUE(batch.Serialize(reader));
  EXPECT_EQ(batch.SelectedType(), 13);
  EXPECT_EQ(batch.m_nRangeMode, 2);
  EXPECT_EQ(batch.m_dFirstSeconds, 2.5);
  EXPECT_EQ(batch.m_dRangeTo, 999.0);
  EXPECT_EQ(batch.m_strPresetName, "Half");
  EXPECT_EQ(batch.m_FileList, (std::vector<std::string>{p70, p300}));

  // Writing the model that was just read must give the same bytes, which proves that no field is
  // lost, reordered or stored with another length form.
  platform::ArchiveWriter writer;
  batch.Serialize(writer);
  EXPECT_EQ(writer.Bytes(), bytes);

  // Saved to a file and loaded again, byte for byte; no operation selected stores -1.
  CBatchEdit none;
  none.m_nRangeMode = 0;
  none.m_FileList = {"x.wav"};
  const std::string path = (m_temp / "none.fbt").string();
  ASSERT_TRUE(none.SaveBatchFile(path));
  // The type follows the 33 bytes of the header string. With no row selected it is -1, stored as
  // four FF bytes, and loading turns that back into row -1 rather than refusing the file.
  EXPECT_EQ(ReadBytes(path).substr(33, 4), Le32(0xFFFFFFFFu));
  CBatchEdit loaded;
  ASSERT_TRUE(loaded.LoadBatchFile(path));
  EXPECT_EQ(loaded.m_nSelectedRow, -1);
  EXPECT_EQ(loaded.m_FileList, none.m_FileList);
}

TEST_F(BatchTest, HostileBatchFilesAreRefusedAndLeaveTheModelAlone) {
  batch.m_FileList = {"keep.wav"};
  batch.m_strPresetName = "keep";
  std::string utf16 = BatchBytes(13, 0, "", {});
  // With no files the last four bytes are the count of zero. They are cut off so that a count of
  // one and a hand-made record can take their place.
  utf16.resize(utf16.size() - 4);
  // FF FE FF announces UTF-16 text, and the next byte counts characters, not bytes: 2 stands for
  // the four bytes of "hi". The loaded name is expected as plain "hi".
  utf16 += Le32(1) + std::string("\xFF\xFE\xFF\x02", 4) + std::string("h\0i\0", 4);
  std::string wrongHeader = BatchBytes(13, 0, "p", {"a.wav"});
  // Index 0 is the length byte, so index 1 is the first letter of the header. The length stays
  // right and only the text differs.
  wrongHeader[1] = 'X';
  const std::string full = BatchBytes(13, 0, "p", {"a.wav", "b.wav"});
  const struct {
    const char* name;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"wrong header", wrongHeader, false},
      {"huge count", BatchBytes(13, 0, "p", {}, 0x7FFFFFFF), false},
      {"negative count", BatchBytes(13, 0, "p", {}, -5), false},
      {"count beyond the files", BatchBytes(13, 0, "p", {"a.wav"}, 1000), false},
      {"huge length", full.substr(0, 73) + std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7), false},
      {"truncated", full.substr(0, full.size() - 3), false},
      {"empty", "", false},
      {"utf-16 path", utf16, true},
  };
  // Each case loads into a fresh model that already holds a name. A refused file must leave that
  // name in place, also when the fault lies after records that could be read, as in the truncated
  // case, where the last record promises five bytes and has two.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (m_temp / "hostile.fbt").string();
    WriteBytes(path, c.bytes);
    CBatchEdit target;
    target.m_FileList = {"keep.wav"};
    EXPECT_EQ(target.LoadBatchFile(path), c.loads);
    const std::vector<std::string> expected{c.loads ? "hi" : "keep.wav"};
    EXPECT_EQ(target.m_FileList, expected);
  }
}

TEST_F(BatchTest, WaveLists) {
  // Builds a wave list: a header field padded with NULs to its fixed size, then one fixed-size
  // record per path. A longer path is cut to the record and then has no NUL at its end. The
  // `extra` bytes follow the last record.
  auto waveList = [](const std::vector<std::string>& paths, size_t extra) {
    std::string bytes(kWaveListHeaderBytes, '\0');
    std::memcpy(bytes.data(), kWaveListHeader, std::strlen(kWaveListHeader));
    for (const std::string& p : paths) {
      std::string record(kWaveListRecordBytes, '\0');
      std::memcpy(record.data(), p.data(), std::min(p.size(), record.size()));
      bytes += record;
    }
    return bytes + std::string(extra, 'z');
  };
  const std::string path = (m_temp / "list.WLS").string();  // any case of the extension
  WriteBytes(path, waveList({"a.wav", "C:\\b.wav", "c.wav"}, 0));
  ASSERT_TRUE(batch.LoadBatchFile(path));
  EXPECT_EQ(batch.m_FileList, (std::vector<std::string>{"a.wav", "C:\\b.wav", "c.wav"}));
  // The 100 trailing bytes are less than one record of 524, so they must not become a fourth name.
  WriteBytes(path, waveList({"a.wav", "b.wav", "c.wav"}, 100));
  ASSERT_TRUE(batch.LoadBatchFile(path));
  EXPECT_EQ(batch.m_FileList.size(), 3u);

  // A record without a NUL gives at most its own 524 bytes.
  WriteBytes(path, waveList({std::string(600, 'q')}, 0));
  ASSERT_TRUE(batch.LoadBatchFile(path));
  ASSERT_EQ(batch.m_FileList.size(), 1u);
  EXPECT_EQ(batch.m_FileList[0].size(), kWaveListRecordBytes);

  // Another header or a short file: message 152 and the list as it was.
  std::string bad = waveList({"x.wav"}, 0);
  bad[0] = 'W';
  // After the reload above the list holds one name, and it must still hold one after each refusal.
  // The first case has the full size but the wrong first letter, the second ends before the header
  // field does.
  for (const std::string& bytes : {bad, std::string("Vexor WaveList")}) {
    WriteBytes(path, bytes);
    EXPECT_FALSE(batch.LoadBatchFile(path));
    EXPECT_EQ(batch.m_FileList.size(), 1u);
    EXPECT_NE(m_boxes.LastText().find("Cannot open the file"), std::string::npos);
  }
}

TEST_F(BatchTest, OutputNames) {
  // The files made here decide the numbered names. For take.wav without overwriting, take1.wav is
  // taken and take2.wav is free. For take3.wav the number at the end is raised to 4 instead of a
  // digit being added.
  const std::string dir = m_temp.path().string();
  WriteBytes(dir + "/take.wav", "x");
  WriteBytes(dir + "/take3.wav", "x");
  WriteBytes(dir + "/take1.wav", "x");
  struct Case {
    std::string source, extension;
    bool useDestDir, overwrite;
    std::string expected;
  };
  const Case cases[] = {
      {dir + "/take.wav", "", false, false, dir + "/take2.wav"},
      {dir + "/take3.wav", "", false, false, dir + "/take4.wav"},
      {"/a.b/song.mp3", "wav", false, true, "/a.b/song.wav"},
      {"/a.b/song", "wav", false, true, "/a.b/song.wav"},
      {dir + "/take.wav", "", false, true, dir + "/take.wav"},
      {dir + "/take.wav", "flac", true, false, "/out/take.flac"},
      {"C:\\x\\take.wav", "", false, true, "/x/take.wav"},
      {"C:\\x\\take.wav", "mp3", true, true, "/out/take.mp3"},
  };
  // Written with a drive and backslashes, yet expected as /out in the results: the drive is
  // dropped and the separators are turned round. The same holds for a source such as
  // C:\x\take.wav, which gives /x/take.wav. The case "/a.b/song" shows that a dot in a folder name
  // does not count as the start of an extension.
  batch.m_strDestDir = "C:\\out\\";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " " + c.extension);
    batch.m_bUseDestDir = c.useDestDir;
    batch.m_bOverwrite = c.overwrite;
    EXPECT_EQ(batch.MakeOutputName(c.source, c.extension), c.expected);
  }
}

// A library playlist that answers from a table of names.
class TablePlaylist : public IPlaylist {
 public:
  void SetLibraryFolder(const std::string& folder) override { this->folder = folder; }
  bool LoadFile(const std::string& path) override { return Load(path); }
  bool LoadPlaylist(const std::string& name) override { return Load(name); }
  std::vector<std::string> GetTuneList() const override { return tunes; }
  // A key containing "missing" fails and leaves the earlier tunes; any other key gives two names
  // built from it. As the key is part of the names, a test can see which playlist or path was
  // asked for.
  bool Load(const std::string& key) {
    if (key.find("missing") != std::string::npos) return false;
    tunes = {key + "/1.wav", key + "/2.wav"};
    return true;
  }
  std::string folder;
  std::vector<std::string> tunes;
};

TEST_F(BatchTest, PlaylistsReplaceTheListOnlyWhenRead) {
  batch.m_FileList = {"keep.wav"};
  // LoadPlaylist returns 1 for failure and 0 for success, the reverse of LoadBatchFile, which
  // returns true when it has loaded.
  EXPECT_EQ(batch.LoadPlaylist("Tapes"), 1);  // no library installed
  PlaylistFactory() = [] { return std::make_unique<TablePlaylist>(); };
  EXPECT_EQ(batch.LoadPlaylist("missing"), 1);
  EXPECT_EQ(batch.m_FileList, std::vector<std::string>{"keep.wav"});
  EXPECT_EQ(batch.LoadPlaylist("Tapes"), 0);
  EXPECT_EQ(batch.m_FileList, (std::vector<std::string>{"Tapes/1.wav", "Tapes/2.wav"}));
  // The upper-case extension must still lead to the playlist. The names then start with the full
  // path, which shows that the path itself was handed over as the key.
  const std::string xml = (m_temp / "list.XML").string();
  WriteBytes(xml, "<playlist/>");
  EXPECT_TRUE(batch.LoadBatchFile(xml));
  EXPECT_EQ(batch.m_FileList.front(), xml + "/1.wav");
  // The factory is global, so it is emptied again for the tests that follow.
  PlaylistFactory() = nullptr;
}

TEST_F(BatchTest, FileListEditing) {
  batch.m_FileList = {"a", "b", "c"};
  // Moving up from the first place and down from the last changes nothing. A move that succeeds
  // takes the selection along: "a" goes from 0 to 1, and so does m_nSelectedFile.
  batch.m_nSelectedFile = 0;
  batch.OnMoveUp();
  EXPECT_EQ(batch.m_FileList, (std::vector<std::string>{"a", "b", "c"}));
  batch.OnMoveDown();
  EXPECT_EQ(batch.m_FileList, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(batch.m_nSelectedFile, 1);
  batch.m_nSelectedFile = 2;
  batch.OnMoveDown();
  EXPECT_EQ(batch.m_FileList, (std::vector<std::string>{"b", "a", "c"}));
  batch.OnDeleteFile();
  EXPECT_EQ(batch.m_FileList, (std::vector<std::string>{"b", "a"}));
  batch.OnDeleteFile();  // nothing selected now
  EXPECT_EQ(batch.m_FileList.size(), 2u);
  // The same name twice is kept twice, so two names become four. The second argument is what the
  // profile remembers as the last path.
  batch.AddFiles({"d", "d"}, "/last/d");
  EXPECT_EQ(batch.m_FileList.size(), 4u);
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "LastBatchPath"), "/last/d");
  batch.OnRemoveAll();
  EXPECT_TRUE(batch.m_FileList.empty());
}

TEST_F(BatchTest, ConcatenationOfOneOfDifferentRatesAbortedAndWhole) {
  // The sample values are multiples of 256, so their low eight bits are empty and nothing is lost
  // when 24-bit values are stored in 16 bits. Different values for a and b make the joins visible
  // later.
  const std::string a = MakeWav("a.wav", std::vector<int32_t>(1000, 256 * 5));
  const std::string b = MakeWav("b.wav", std::vector<int32_t>(500, 256 * 7));
  const std::string c = MakeWav("c.wav", std::vector<int32_t>(300, 256), WavSpec{.sampleRate = 22050});
  batch.m_bOverwrite = 1;  // the output is the first source itself
  // Lists the folder by name, sorted because directory iteration has no fixed order. Comparing the
  // list before and after shows whether a temporary file was left behind.
  auto files = [&] {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(m_temp.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = files();
  const std::string aBytes = ReadBytes(a);

  batch.m_FileList = {a};
  // A single file is nothing to join: no message appears, and the check on engine.copies further
  // down shows that no copy was made either.
  batch.ConcatenateFiles();
  EXPECT_EQ(m_boxes.Count(), 0u);

  batch.m_FileList = {a, c};
  // The rates are 8000 and 22050. The message has to name the second file, and the refusal has to
  // come before the first copy.
  batch.ConcatenateFiles();
  EXPECT_NE(m_boxes.LastText().find(c), std::string::npos);
  EXPECT_EQ(engine.copies, 0);

  // The first source is also the output and is read again as the third. The result must therefore
  // be built elsewhere and moved into place at the end, or the third part would read a file
  // already changed. Aborting after two copies must leave a's bytes and the folder as they were.
  batch.m_FileList = {a, b, a};
  engine.abortAfterCopy = 2;
  batch.ConcatenateFiles();
  EXPECT_NE(m_boxes.LastText().find("cancelled"), std::string::npos);
  EXPECT_EQ(ReadBytes(a), aBytes);
  EXPECT_EQ(files(), before);

  // The counter is set back because failCopyAt is compared with it; the runs before this one have
  // already moved it on.
  engine.copies = 0;
  engine.abortAfterCopy = -1;
  engine.failCopyAt = 1;
  batch.ConcatenateFiles();
  EXPECT_NE(m_boxes.LastText().find("could not be concatenated"), std::string::npos);
  EXPECT_EQ(ReadBytes(a), aBytes);

  engine.failCopyAt = -1;
  g_Abort = 0;
  batch.ConcatenateFiles();
  EXPECT_NE(m_boxes.LastText().find("The results were placed in the file " + a), std::string::npos);
  auto joined = ReadWavSamples(a);
  // 1000 + 500 + 1000 frames. Index 999 is the last of a, 1000 the first of b, and 1500 the first
  // of a again.
  ASSERT_EQ(joined.size(), 2500u);
  EXPECT_EQ(joined[999], 256 * 5);
  EXPECT_EQ(joined[1000], 256 * 7);
  EXPECT_EQ(joined[1500], 256 * 5);
  for (const auto& [source, output] : engine.readWritePairs) EXPECT_NE(source, output);
  EXPECT_EQ(files(), before);
  if (HaveTool("soxi")) {
    std::string text;
    ASSERT_EQ(RunTool({"soxi", "-s", a}, &text), 0);
    EXPECT_EQ(std::stoul(text), 2500u);
  }
}

TEST_F(BatchTest, AutomaticLevellingMatchesTheWorkedExampleInPlace) {
  WavSpec spec;
  spec.bitsPerSample = 24;
  // Whole peak blocks of 204 frames, so that the peak builder sees every sample.
  std::vector<int32_t> quiet(204 * 64, 0), loud(204 * 64, 0);
  // One sample in 16 at 4,000,000 gives a mean square of 16e12 / 16 = 1e12, so the RMS is
  // 1,000,000. In the loud file it is one in 64 at 8,000,000: 64e12 / 64 gives the same RMS with
  // twice the peak.
  for (size_t i = 3; i < quiet.size(); i += 16) quiet[i] = 4000000;  // peak 4,000,000, RMS 1,000,000
  for (size_t i = 9; i < loud.size(); i += 64) loud[i] = 8000000;    // peak 8,000,000, RMS 1,000,000
  const std::string a = MakeWav("quiet.wav", quiet, spec);
  const std::string b = MakeWav("loud.wav", loud, spec);
  batch.m_bOverwrite = 1;
  batch.m_FileList = {a, b};
  batch.AutoLevelFiles();
  ASSERT_EQ(engine.gains.size(), 2u);
  // 1048575.875 is 8388607 / 8, where 8 is the loud file's ratio of peak to RMS. It is the highest
  // common RMS that keeps that file within full scale. Both files have an RMS of 1,000,000, so
  // both get the gain 1.048575875, although the quiet one would have room for more.
  EXPECT_NEAR(engine.gains[0], 1048575.875 / 1e6, 1e-9);
  EXPECT_NEAR(engine.gains[1], 1048575.875 / 1e6, 1e-9);
  for (const auto& [source, output] : engine.readWritePairs) EXPECT_NE(source, output);
  // 4,000,000 x 1.048575875 is 4,194,303.5 and the fraction is cut off. The loud peak below comes
  // to 8,388,607, which is full scale exactly.
  EXPECT_EQ(ReadWavSamples(a)[3], static_cast<int32_t>(4000000 * 1.048575875));
  EXPECT_EQ(ReadWavSamples(b)[9], static_cast<int32_t>(8000000 * 1.048575875));
  EXPECT_EQ(ReadWavSamples(b).size(), loud.size());

  // All silent: said so, nothing written.
  const std::string s = MakeWav("silent.wav", std::vector<int32_t>(100, 0));
  // The recorder still holds the two gains from above. Without clearing it, the check that no gain
  // was applied would fail.
  engine.gains.clear();
  batch.m_FileList = {s};
  batch.AutoLevelFiles();
  EXPECT_TRUE(engine.gains.empty());
  EXPECT_NE(m_boxes.LastText().find("silent"), std::string::npos);
}

// The host of a headless batch: documents are fakes over real files, every filter dialog is a fake
// dialog of a gain filter, and Run goes to the real driver.
class FakeBatchHost : public IBatchHost {
 public:
  explicit FakeBatchHost(FakeDriverShell& s) : shell(s) {}
  // Whatever type is asked for, the filter is a gain filter; the type survives only in the
  // recorded title. The dialog belongs to this host, while the filter is a bare pointer that lives
  // until DeleteFilterAndDialog.
  CFilterDialogLink* OpenFilterDialog(int type, const std::string& title) override {
    dialogs.push_back(std::make_unique<FakeDialog>());
    auto* filter = new CGainFilter();
    filter->m_pDialog = dialogs.back().get();
    dialogs.back()->filter = filter;
    titles.push_back(title + "/" + std::to_string(type));
    return dialogs.back().get();
  }
  // Deletes the filter alone. The dialog stays in `dialogs` until the host goes, with a filter
  // pointer that must not be followed any more.
  void DeleteFilterAndDialog(CVxFilter* filter) override {
    ++deletedFilters;
    delete filter;
  }
  // Records the state of the Multi-Filter's controls at the moment of the run, counting them as
  // enabled if the shell was never told otherwise. The run chosen by abortOnRun, counted from one,
  // raises the abort flag and returns before the driver is reached, so no output is written.
  int RunDialogFilter(CFilterDialogLink* dialog) override {
    ++runs;
    multiFilterEnabledAtRun.push_back(shell.multiFilterControls.empty() || shell.multiFilterControls.back());
    if (abortOnRun == runs) {
      g_Abort = 1;
      return 0;
    }
    return IBatchHost::RunDialogFilter(dialog);
  }
  // The path is noted before anything can fail, so `opened` counts attempts. Documents and views
  // are added in pairs with the same index and are kept after the batch has closed them, so tests
  // can inspect them. The shell gets the new view only once the document is open.
  IDriverDocument* OpenDocument(const std::string& path) override {
    opened.push_back(path);
    if (failOpen) return nullptr;
    documents.push_back(std::make_unique<FakeDriverDocument>());
    views.push_back(std::make_unique<FakeDriverView>(documents.back().get()));
    if (documents.back()->Open(path) != 0) return nullptr;
    shell.view = views.back().get();
    return documents.back().get();
  }
  FakeDriverShell& shell;
  std::vector<std::unique_ptr<FakeDialog>> dialogs;
  std::vector<std::unique_ptr<FakeDriverDocument>> documents;
  std::vector<std::unique_ptr<FakeDriverView>> views;
  std::vector<std::string> opened, titles;
  std::vector<bool> multiFilterEnabledAtRun;
  int deletedFilters = 0;
  int runs = 0;
  int abortOnRun = -1;
  bool failOpen = false;
};

class BatchRunTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    previousShell = SetDriverShell(&shell);
    previousHost = SetBatchHost(&host);
    // The preset "Half" of the gain filter's folder.
    CGainFilter preset(1, 2);
    ASSERT_EQ(preset.SavePreset("Half"), 1);
    for (int i = 0; i < 3; ++i) {
      // Names takea.wav, takeb.wav and takec.wav, with 6000 samples each and tones of 300, 400 and
      // 500 Hz, so that a mix-up of files shows in the samples.
      sources.push_back(MakeWav("take" + std::string(1, static_cast<char>('a' + i)) + ".wav",
                                Tone(300.0 + 100 * i, 0.3, 8000, 6000)));
    }
    batch.m_FileList = sources;
    batch.m_nRangeMode = 0;
    batch.OnClickOperationList(RowOf(13));
    batch.m_strPresetName = "Half";
  }
  // The shell and host are members of this fixture, so the global pointers are put back before the
  // base class cleans up and the members are destroyed.
  void TearDown() override {
    SetDriverShell(previousShell);
    SetBatchHost(previousHost);
    BatchTest::TearDown();
  }
  // Declared before `host`, which keeps a reference to it: the shell is built first and destroyed
  // last.
  FakeDriverShell shell;
  FakeBatchHost host{shell};
  std::vector<std::string> sources;
  IDriverShell* previousShell = nullptr;
  IBatchHost* previousHost = nullptr;
};

TEST_F(BatchRunTest, AFilterWithANamedPresetRunsOverEveryFileUnderTheNamesGiven) {
  std::vector<std::string> expected;
  // The names are worked out before the run. With overwriting off, MakeOutputName looks for a free
  // name, so after the run it would skip the files just written and give other ones.
  for (const std::string& s : sources) expected.push_back(batch.MakeOutputName(s, ""));
  batch.OnRunBatch();
  EXPECT_NE(m_boxes.LastText().find("Batch processing is complete."), std::string::npos);
  ASSERT_EQ(host.opened, sources);
  EXPECT_EQ(host.runs, 3);
  for (size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    auto in = ReadWavSamples(sources[i]);
    auto out = ReadWavSamples(expected[i]);
    ASSERT_EQ(out.size(), in.size());
    // Half the input with the low eight bits dropped, as the output keeps 16 of the 24 bits. The
    // shift rounds down: 768 gives 384, then 1, then 256, while -768 gives -384, then -2, then
    // -512.
    EXPECT_EQ(out[1234], ((in[1234] / 2) >> 8) * 256);
    EXPECT_EQ(host.views[i]->selections, (std::vector<std::pair<double, double>>{{0, 0}}));
    EXPECT_EQ(host.documents[i]->GetDestPath(), expected[i]);
    if (HaveTool("soxi")) {
      EXPECT_EQ(RunTool({"soxi", expected[i]}), 0);
    }
  }
  EXPECT_EQ(GetGlobals().SingleFileMode, 1);  // FastEdit restored
  EXPECT_EQ(host.deletedFilters, 4);          // the run's first dialog, then a fresh one per file
  // The Multi-Filter's controls are off through every file's run and on again after.
  EXPECT_EQ(host.multiFilterEnabledAtRun, std::vector<bool>(3, false));
  EXPECT_EQ(shell.multiFilterControls, (std::vector<bool>{false, true}));
}

TEST_F(BatchRunTest, AbortEndsTheLoopAndACancelledRunStillStopsIt) {
  host.abortOnRun = 2;  // the second file's run is cancelled and leaves no destination
  batch.OnRunBatch();
  EXPECT_EQ(host.runs, 2);
  // The third file is not even opened. The closing message still appears, and the controls are
  // switched on again as after a full run.
  EXPECT_EQ(host.opened.size(), 2u);
  EXPECT_NE(m_boxes.LastText().find("Batch processing is complete."), std::string::npos);
  EXPECT_EQ(shell.multiFilterControls, (std::vector<bool>{false, true}));
}

TEST_F(BatchRunTest, RangeModesSelectInMilliseconds) {
  batch.m_nRangeMode = 2;
  batch.m_dFirstSeconds = 2.5;
  batch.m_FileList = {sources[0]};
  batch.OnRunBatch();
  ASSERT_EQ(host.views.size(), 1u);
  // Mode 2 takes the first seconds of the file: 2.5 becomes 0 to 2500. Mode 3 takes a range: 1 and
  // 999 become 1000 and 999000, passed on unclipped although the file lasts 6000 / 8000 = 0.75
  // seconds.
  EXPECT_EQ(host.views[0]->selections[0], (std::pair<double, double>{0, 2500}));
  batch.m_nRangeMode = 3;
  batch.m_dRangeFrom = 1.0;
  batch.m_dRangeTo = 999.0;
  batch.OnRunBatch();
  EXPECT_EQ(host.views[1]->selections[0], (std::pair<double, double>{1000, 999000}));
}

TEST_F(BatchRunTest, OverwriteWithoutFolderReplacesTheSourcesAfterClosingThem) {
  batch.m_bOverwrite = 1;
  std::vector<std::vector<int32_t>> before;
  // The sources are read into memory first because the run replaces the files themselves, and the
  // originals are needed to work out the expected samples.
  for (const std::string& s : sources) before.push_back(ReadWavSamples(s));
  m_boxes.Answer({platform::IDYES});  // the overwrite warning
  batch.OnRunBatch();
  for (size_t i = 0; i < sources.size(); ++i) {
    auto now = ReadWavSamples(sources[i]);
    ASSERT_EQ(now.size(), before[i].size());
    EXPECT_EQ(now[100], ((before[i][100] / 2) >> 8) * 256);
    // Each source is opened twice, first for the run and again after its replacement. Documents 0,
    // 2 and 4 are thus the originals, and 1, 3 and 5 the reopened ones.
    EXPECT_EQ(host.documents[2 * i]->saveAndClose, 1);  // closed before its file was replaced
  }
  EXPECT_EQ(host.opened.size(), 6u);  // each source reopened after the replacement
  // Declining the warning runs nothing.
  host.opened.clear();
  m_boxes.Answer({platform::IDNO});
  batch.OnRunBatch();
  EXPECT_TRUE(host.opened.empty());
}

TEST_F(BatchRunTest, ConversionFailures) {
  // No FLAC decoder installed: every file fails, the message shows per file and the run goes on.
  batch.OnClickOperationList(RowOf(kBatchFlacToWave));
  batch.OnRunBatch();
  int flacMessages = 0;
  // The comparison adds 1 for each box whose text mentions FLAC, which gives one per source.
  for (const auto& box : m_boxes.Shown()) flacMessages += box.text.find("FLAC") != std::string::npos;
  EXPECT_EQ(flacMessages, 3);
  EXPECT_NE(m_boxes.LastText().find("Batch processing is complete."), std::string::npos);

  // Another conversion stops at the first failure.
  const size_t shown = m_boxes.Count();
  batch.OnClickOperationList(RowOf(kBatchOggToWave));
  batch.OnRunBatch();
  // Exactly one more box than before: the error for the first source. Neither a message for the
  // other two nor the closing message may follow.
  ASSERT_EQ(m_boxes.Count(), shown + 1);
  EXPECT_NE(m_boxes.LastText().find("Convert Ogg->Wave could not convert the file " + sources[0]), std::string::npos)
      << m_boxes.LastText();
}

TEST_F(BatchRunTest, WaveToMp3PassesTheVbrChoiceToTheEncoderLibrary) {
  std::vector<Mp3EncodeOptions> calls;
  // Stands in for the encoder library and reports success with 0 without writing a file. It holds
  // a reference to the local `calls`.
  Encoders().encodeMp3 = [&](const std::string&, const std::string&, const Mp3EncodeOptions& o) {
    calls.push_back(o);
    return 0;
  };
  platform::WriteProfileInt("VEXOR64", "MP3useVBR", 1);
  platform::WriteProfileInt("VEXOR64", "MP3VBRQuality", 3);
  batch.m_FileList = {sources[0]};
  batch.OnClickOperationList(RowOf(kBatchWaveToMp3));
  // "Use Default" follows the preferences' VBR switch; a chosen bit rate is constant.
  for (int row : {0, 9}) {
    batch.m_pPresetBox->SetCurSel(row);
    batch.OnRunBatch();
  }
  // Reset before the ASSERT, which may leave the test early. Otherwise the global table would keep
  // a function that refers to the destroyed `calls`.
  Encoders() = EncoderFunctions();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0].vbr);
  EXPECT_EQ(calls[0].quality, 3);
  EXPECT_FALSE(calls[1].vbr);
  EXPECT_EQ(calls[1].bitRate, 128);
}

TEST_F(BatchRunTest, TheCommandLineEncoderRunsAsSaveAsRunsItAndKeepsAnOutputItFailedOn) {
  Encoders().externalEncoderArguments = BuildEncoderArguments;
  Encoders().runExternalEncoder = [](const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& output) {
    return RunEncoderProgram(program, arguments, output);
  };
  // A stand-in encoder that writes its arguments, one per line, writes its last argument and exits
  // with the code in the file "code".
  const auto bin = m_temp / "bin";
  std::filesystem::create_directories(bin);
  const std::string argsFile = (m_temp / "args.txt").string();
  const std::string codeFile = (m_temp / "code").string();
  // The script empties the arguments file, appends each argument on its own line, and writes
  // "encoded" to the last one before it exits. It therefore leaves output behind even when its
  // exit code reports failure.
  WriteBytes(bin / "lame", "#!/bin/sh\n: > '" + argsFile + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                               argsFile + "'; done\nfor a; do last=$a; done\necho encoded > \"$last\"\nexit $(cat '" +
                               codeFile + "')\n");
  std::filesystem::permissions(bin / "lame", std::filesystem::perms::owner_all);
  platform::WriteProfileString("VEXOR64", "MP3EncoderPath", (bin / "lame").string());
  platform::WriteProfileInt("VEXOR64", "MP3EncoderType", 1);
  platform::WriteProfileInt("VEXOR64", "MP3UseDll", 0);
  platform::WriteProfileInt("VEXOR64", "MP3useVBR", 1);
  // A name with a space, a semicolon, a command substitution and a quote. It has to reach the
  // encoder as one unchanged argument, which the comparison with the arguments file below
  // confirms.
  const std::string odd = MakeWav("a b;$(touch x)'q.wav", Tone(300.0, 0.3, 8000, 800));
  batch.m_FileList = {odd};
  batch.m_bOverwrite = 1;
  batch.OnClickOperationList(RowOf(kBatchWaveToMp3));
  const std::string output = batch.MakeOutputName(odd, "mp3");
  // Puts a file where the result will go, so that the failed run has something to lose.
  WriteBytes(output, "the user's file");

  WriteBytes(codeFile, "3");
  batch.OnRunBatch();
  // The encoder has written its output and then failed with 3. The old file survives because the
  // encoder was given a part name and not the final one.
  EXPECT_EQ(ReadBytes(output), "the user's file");
  int exitMessages = 0;
  for (const auto& box : m_boxes.Shown()) exitMessages += box.text.find("exit code of 3") != std::string::npos;
  EXPECT_EQ(exitMessages, 1);

  struct Case {
    int row;
    const char* options;
  };
  for (const Case& c : {Case{0, "-V4"}, Case{9, "-b128"}}) {
    batch.m_pPresetBox->SetCurSel(c.row);
    WriteBytes(codeFile, "0");
    batch.OnRunBatch();
    EXPECT_NE(m_boxes.LastText().find("Batch processing is complete."), std::string::npos);
    // The last argument is the part file beside the output, yet the output then holds the
    // encoder's text: a successful run moves the part file into place. The part name is the same
    // in both rounds, so the first leaves none behind.
    EXPECT_EQ(ReadBytes(argsFile),
              std::string(c.options) + "\n" + odd + "\n" + (m_temp / "a b;$(touch x)'q.vxpart1.mp3").string() + "\n");
    EXPECT_EQ(ReadBytes(output), "encoded\n");
  }
  Encoders() = EncoderFunctions();
  EXPECT_FALSE(std::filesystem::exists(m_temp / "x"));
}

TEST_F(BatchRunTest, ADestinationFolderIsMadeOnRequestAndTheSourcesStay) {
  batch.m_bUseDestDir = 1;
  batch.m_strDestDir = (m_temp / "missing" / "deeper").string();
  // The answer accepts the offer to make the folder, yet "deeper" lies in "missing", which does
  // not exist either. The run ends with the error before a source is opened.
  m_boxes.Answer({platform::IDYES});
  batch.OnRunBatch();  // only one level is made
  EXPECT_NE(m_boxes.LastText().find("Could not create the new directory"), std::string::npos);
  EXPECT_TRUE(host.opened.empty());

  batch.m_strDestDir = (m_temp / "out").string();
  std::vector<std::string> before;
  for (const std::string& s : sources) before.push_back(ReadBytes(s));
  m_boxes.Answer({platform::IDYES});
  batch.OnRunBatch();
  for (size_t i = 0; i < sources.size(); ++i) {
    EXPECT_EQ(ReadBytes(sources[i]), before[i]);
    // All 6000 samples arrive under the source's own file name, with no number added, since the
    // new folder holds nothing to collide with.
    EXPECT_EQ(ReadWavSamples(m_temp / "out" / std::filesystem::path(sources[i]).filename()).size(), 6000u);
  }
  EXPECT_EQ(platform::GetProfileString("BatchEdit", "DestDir"), batch.m_strDestDir);
}

// A destination folder that exists but that the user may not write is named as such: the run does
// not start and no one is offered to make it. Root writes anywhere, so as root the run is made by
// "nobody" over a folder of root's.
TEST_F(BatchRunTest, AFolderThatCannotBeWrittenIsSaidSoAndNotOfferedToBeMade) {
  const std::filesystem::path folder = m_temp / "ro";
  std::filesystem::create_directories(folder);
  batch.m_bUseDestDir = 1;
  batch.m_strDestDir = folder.string();
  // As root, the temporary folder is opened for reading and passing through, so that the other
  // user can reach `folder` but not write to it. Otherwise taking the write permission from the
  // folder itself is enough.
  if (vxtest::RunningAsRoot())
    std::filesystem::permissions(m_temp.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
  else
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // The checks return a number instead of using EXPECT, so the first one that fails comes back as
  // the answer and is explained by the text printed with it. Zero means that all of them held.
  const int answer = vxtest::RunAsUserWithoutWriteAccess([&] {
    m_boxes.Answer({platform::IDYES});
    const size_t before = m_boxes.Count();
    batch.OnRunBatch();
    // One message and no second: a question about making the folder, followed by an error, would
    // count as two.
    if (m_boxes.Count() != before + 1) return 1;
    const std::string text = m_boxes.LastText();
    if (text.find("The destination folder " + folder.string() + " cannot be written") == std::string::npos) return 2;
    if (text.find("create the directory") != std::string::npos) return 3;
    if (!host.opened.empty() || !host.dialogs.empty()) return 4;
    return 0;
  });
  // Write permission comes back before the last checks, so that the temporary folder can be
  // cleared away afterwards.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(answer, 0) << "1: not one message, 2: the folder not named as unwritable, 3: offered to be made, "
                          "4: the run started";
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(BatchRunTest, RefusalsBeforeTheRun) {
  // The refusals are met one at a time: first no operation with files present, then an operation
  // with an empty list, and last both in place but a document that does not open.
  batch.m_nSelectedRow = -1;
  batch.OnRunBatch();
  EXPECT_NE(m_boxes.LastText().find("no filter has been selected"), std::string::npos);
  batch.OnClickOperationList(RowOf(13));
  batch.m_FileList.clear();
  batch.OnRunBatch();
  EXPECT_NE(m_boxes.LastText().find("The filelist is empty"), std::string::npos);
  batch.m_FileList = sources;
  host.failOpen = true;
  batch.OnRunBatch();
  // The file that stopped the run is named, and which files were not done.
  const std::string stop = m_boxes.LastText();
  EXPECT_NE(stop.find("The file " + sources[0] + " could not be opened"), std::string::npos) << stop;
  EXPECT_NE(stop.find("Batch processing stopped.\nNot done: takea.wav, takeb.wav, takec.wav"), std::string::npos)
      << stop;
  // The attempt is recorded even though it failed, so one entry means that the batch stopped at
  // the first source. That source is itself part of the "Not done" list, which gives bare file
  // names.
  EXPECT_EQ(host.opened.size(), 1u);
}

}  // namespace
