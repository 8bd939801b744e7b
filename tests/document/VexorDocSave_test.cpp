// Save As, Save Source and Save Destination As of the audio document: what is written, what is
// refused, and that the source stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <sys/stat.h>

#include "VexorDocTestUtil.h"
#include "codecs/EncoderInterface.h"
#include "codecs/ExternalEncoders.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "resources/ResourceIds.h"

namespace fs = std::filesystem;
using doctest::DocBench;
using doctest::RandomBytes;
using doctest::WavData;
using doctest::WriteRawWav;

namespace {

// Runs the document's save commands against real files in a temporary work folder and judges them
// by the bytes, names and modes found afterwards. A test opens a document in Classic Edit or
// FastEdit, queues the dialog's answer with Choose, then calls a command or DoSaveAs; the answer
// has to be queued first because the headless host takes it during the call. DoSaveAs(false)
// writes a file and leaves the document where it was, while OnFileSaveSourceAs and, in FastEdit,
// OnFileSaveAs go on to make the document the new file. The encoder table and the host are shared
// globals, so what a test puts there must not outlive it.
class VexorDocSaveTest : public DocBench {
 protected:
  void TearDown() override {
    // The encoder stubs capture locals of the test body by reference, and those are gone by now.
    // An empty table keeps the next test from calling them.
    Encoders() = EncoderFunctions();
    DocBench::TearDown();
  }
  // Queues one answer for the save dialog, so each save needs its own call. Types used here: 0 is
  // a plain wave, 1 Broadcast Wave, 2 and up go to the encoders. The default of 16 bits is the
  // word length of the bench's source, so no conversion takes place unless bits is given.
  void Choose(const std::string& path, int type, int bits = 16, int dither = 0) {
    SaveWaveChoice c;
    c.path = path;
    c.typeIndex = type;
    c.bitsPerSample = static_cast<uint16_t>(bits);
    c.dither = dither;
    HeadlessHost().saveWaveAnswers.push_back(c);
  }
  std::string Path(const std::string& name) { return (m_work / name).string(); }
};

TEST_F(VexorDocSaveTest, ClassicSaveSourceAsCopiesReplacesALongerFileAndTheDocumentBecomesIt) {
  CVexorDoc& doc = Open(false);
  const std::string out = Path("copy.wav");
  // An existing longer file of the same format is replaced, not overwritten from the start.
  WriteRawWav(out, m_format, RandomBytes(20000, 5));
  Choose(out, 0);
  doc.OnFileSaveSourceAs();
  // A 44-byte header and 8000 data bytes make 8044. Writing over the old file without cutting it
  // would leave the tail of its 20000 bytes behind.
  EXPECT_EQ(vxtest::ReadBytes(out).size(), 44u + m_data.size());
  EXPECT_TRUE(doctest::SameBytes(WavData(out), m_data));
  // The document is the saved file now: no second window on it.
  EXPECT_EQ(doc.GetPathName(), out);
  EXPECT_TRUE(HeadlessHost().openPaths.empty());
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "LastPath"), out);
  // The dialog is offered the document's current path: the recording here, and the first copy at
  // the next save, since the document has moved on by then.
  EXPECT_EQ(HeadlessHost().saveWaveRequests.back().initialName, m_source);
  // Another word length: converted, the files saved before untouched.
  const std::string eight = Path("eight.wav");
  Choose(eight, 0, 8);
  doc.OnFileSaveSourceAs();
  EXPECT_EQ(HeadlessHost().saveWaveRequests.back().initialName, out);
  EXPECT_EQ(doctest::FormatOf(eight).wBitsPerSample, 8);
  // One byte per sample instead of two: 8000 data bytes become 4000.
  EXPECT_EQ(WavData(eight).size(), m_data.size() / 2);
  EXPECT_EQ(doc.GetPathName(), eight);
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), m_data));
  EXPECT_TRUE(doctest::SameBytes(WavData(out), m_data));
  // No working file is left beside the results.
  for (const auto& e : fs::directory_iterator(m_work)) EXPECT_NE(e.path().filename().string()[0], '.');
}

TEST_F(VexorDocSaveTest, RefusalsLeaveEveryFileAsItWas) {
  CVexorDoc& doc = Open(false);
  const std::string dest = MakeFreshDestination();
  const std::string other = Path("other.wav");
  // Makes the host report this path as open in another window, which is what the third row relies
  // on.
  HeadlessHost().openDocuments.push_back(other);
  WriteRawWav(other, m_format, "abcd");
  struct Row {
    std::string path;
    const char* message;
  } rows[] = {
      {m_source, "The file name you chose is the same as the source file"},
      {dest, "Cannot make the destination file name the same"},
      {other, "already open in another window"},
      {Path("no/such/folder/x.wav"), "Could not create the file "},
  };
  // The rows share one document, so a refusal must also leave it fit for the next attempt. Each
  // pass looks at the newest box only.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    Choose(r.path, 0);
    EXPECT_FALSE(doc.DoSaveAs(false));
    EXPECT_NE(m_boxes.LastText().find(r.message), std::string::npos) << m_boxes.LastText();
  }
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), m_data));
  EXPECT_EQ(WavData(other), "abcd");
  EXPECT_TRUE(Exists(dest));
}

TEST_F(VexorDocSaveTest, ASaveThatCannotCreateItsFileSaysWhyInOneBox) {
  // A file that never existed is not "overwritten": the one box names it and the system's reason.
  const std::string target = Path("no/such/folder/x.wav");
  for (bool fastEdit : {false, true}) {
    SCOPED_TRACE(fastEdit);
    CVexorDoc& doc = Open(fastEdit);
    // Counted after Open, so that only boxes raised by the save itself are measured.
    const size_t before = m_boxes.Count();
    Choose(target, 0);
    EXPECT_FALSE(doc.DoSaveAs(false));
    ASSERT_EQ(m_boxes.Count(), before + 1) << m_boxes.LastText();
    // The whole text is compared, not a part of it, so an extra sentence would fail too. The
    // reason is the system's own wording for a missing folder.
    EXPECT_EQ(m_boxes.LastText(), "ERROR: Could not create the file " + target +
                                      ".\nReason: No such file or directory");
  }
}

TEST_F(VexorDocSaveTest, BroadcastWaveAddsABextChunkAndLeavesThePlainSourcePlain) {
  CVexorDoc& doc = Open(false);
  const std::string out = Path("bwf.wav");
  Choose(out, 1);
  doc.OnFileSaveSourceAs();
  const std::string bytes = vxtest::ReadBytes(out);
  EXPECT_NE(bytes.find("bext"), std::string::npos);
  EXPECT_NE(bytes.find("VU10 Dazed Ezuduvareve Vurud"), std::string::npos);
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), m_data));
  // The source is searched as a whole file, because a chunk added after the data would not show in
  // the comparison of the wave data.
  EXPECT_EQ(vxtest::ReadBytes(m_source).find("bext"), std::string::npos);
  // The document is the Broadcast Wave file now; saved as a plain wave it writes no bext chunk.
  const std::string plain = Path("plain.wav");
  Choose(plain, 0);
  doc.OnFileSaveSourceAs();
  EXPECT_EQ(vxtest::ReadBytes(plain).find("bext"), std::string::npos);
}

TEST_F(VexorDocSaveTest, ABroadcastWaveSourceSavedAsPlainWaveKeepsItsChunkInMemory) {
  vxtest::WavSpec spec;
  // "Interview 7" is the marker looked for at the end: it can reach the last file only from this
  // source's own chunk.
  spec.bext = vxtest::MakeBextBody("Interview 7", "Examiner", "REF42", "2024-01-02", "10:11:12", 0);
  const std::string bwf = Path("bwf_source.wav");
  vxtest::WriteWav(bwf, spec, doctest::Ramp(2000, 1));
  for (bool fastEdit : {false, true}) {
    SCOPED_TRACE(fastEdit);
    CVexorDoc& doc = Open(fastEdit, bwf);
    // A name for each mode, so the second pass cannot find a file left by the first.
    const std::string plain = Path(fastEdit ? "plain_f.wav" : "plain_c.wav");
    Choose(plain, 0);
    EXPECT_TRUE(doc.DoSaveAs(false));
    EXPECT_EQ(vxtest::ReadBytes(plain).find("bext"), std::string::npos);
    // Writing without the chunk must not clear it in the open source buffer; the Broadcast Wave
    // save below takes its fields from there.
    ASSERT_TRUE(doc.m_SourceWave.IsBroadcastWave());
    // A later Broadcast Wave save still carries the source's own fields.
    const std::string again = Path(fastEdit ? "again_f.wav" : "again_c.wav");
    Choose(again, 1);
    EXPECT_TRUE(doc.DoSaveAs(false));
    EXPECT_NE(vxtest::ReadBytes(again).find("Interview 7"), std::string::npos);
    EXPECT_TRUE(doc.SaveModified());
    // The view goes first because it holds pointers to the document's wave buffers. Open replaces
    // the document before the view, so this is done by hand between passes.
    m_view.reset();
    m_doc.reset();
  }
}

TEST_F(VexorDocSaveTest, FastEditSaveCommitsOverTheSourceAndKeepsTheEditsForAnotherName) {
  CVexorDoc& doc = Open(true);
  // Selections are in bytes. With two 16-bit channels a frame is 4 bytes, so 0 to 1000 is 250
  // whole frames and the cut leaves 7000 of 8000 bytes.
  Select(m_view->GetSourcePane(), 0, 1000);
  doc.OnEditCut();
  const std::string expected = m_data.substr(1000);
  // Another name: written, the document stays modified.
  const std::string other = Path("other.wav");
  Choose(other, 0);
  EXPECT_TRUE(doc.DoSaveAs(false));
  EXPECT_TRUE(doctest::SameBytes(WavData(other), expected));
  EXPECT_TRUE(doc.IsModified());
  // A FastEdit cut lives in the session and not in the recording, so the source still has its full
  // 8000 bytes here.
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), m_data));
  // Over the source in another word length: the edited stream replaces the source only once it is
  // written; the session is then part of the file.
  Choose(m_source, 0, 8);
  EXPECT_TRUE(doc.DoSaveAs(false));
  EXPECT_EQ(doctest::FormatOf(m_source).wBitsPerSample, 8);
  // The 7000 bytes left by the cut become 3500 at 8 bits. A result of 4000 would mean that the cut
  // was lost in the conversion.
  EXPECT_EQ(WavData(m_source).size(), expected.size() / 2);
  EXPECT_FALSE(doc.IsModified());
  // The queued edits are gone: the session starts afresh on the new file.
  auto* cutList = dynamic_cast<CCutList*>(doc.m_SourceWave.GetCutList());
  ASSERT_NE(cutList, nullptr);
  // A session without cuts counts 1, not 0.
  EXPECT_EQ(cutList->GetEditCount(), 1);
  // The pane has to follow as well: its length is now 3500 bytes, measured in the new word length.
  EXPECT_EQ(m_view->Source.GetLength(), expected.size() / 2);
}

TEST_F(VexorDocSaveTest, FastEditSaveAsAnotherNameMakesTheDocumentThatFileUnmodified) {
  CVexorDoc& doc = Open(true);
  Select(m_view->GetSourcePane(), 0, 1000);
  doc.OnEditCut();
  ASSERT_TRUE(doc.IsModified());
  const std::string other = Path("edited.wav");
  Choose(other, 0);
  // In FastEdit this command saves the edited source. In Classic Edit the same command saves the
  // destination, as the last test here shows.
  doc.OnFileSaveAs();
  EXPECT_TRUE(doctest::SameBytes(WavData(other), m_data.substr(1000)));
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), m_data));
  EXPECT_EQ(doc.GetPathName(), other);
  EXPECT_FALSE(doc.IsModified());
  // The path of the document and the file behind its buffer are separate values, and both must
  // move to the new name.
  EXPECT_EQ(doc.m_SourceWave.GetFileName(), other);
  EXPECT_TRUE(HeadlessHost().openPaths.empty());
  // Closing asks nothing: the edit was just saved.
  const size_t boxes = m_boxes.Count();
  EXPECT_TRUE(doc.SaveModified());
  EXPECT_EQ(m_boxes.Count(), boxes);
}

// Undo after Save Source As acts on the file the document now is, or is greyed with the reason;
// it never marks the document changed without changing it.
TEST_F(VexorDocSaveTest, UndoAfterSaveAsRestoresTheSavedFileOrIsGreyedWithTheReason) {
  {
    SCOPED_TRACE("Classic Edit, same format: the step follows the file");
    // The three blocks build on each other's files: this one leaves classic.wav whole for the
    // second and the recording 1000 bytes shorter for the third. Their order matters.
    CVexorDoc& doc = Open(false);
    Select(m_view->GetSourcePane(), 0, 1000);
    // Classic Edit cuts in the file itself, so the recording is down to 7000 bytes before the
    // save, and the copy starts out with 7000 too.
    doc.OnEditCut();
    const std::string saved = Path("classic.wav");
    Choose(saved, 0);
    doc.OnFileSaveSourceAs();
    ASSERT_EQ(doc.GetPathName(), saved);
    ASSERT_TRUE(doc.OnUpdateCmdUI(ID_UNDO_LAST_EDIT)->enabled);
    EXPECT_TRUE(doc.OnCmdMsg(ID_UNDO_LAST_EDIT));
    // Undo puts the 1000 bytes back into the copy, which grows from 7000 to 8000, and not into the
    // recording where the cut was made.
    EXPECT_TRUE(doctest::SameBytes(WavData(saved), m_data)) << "the cut is back in the saved file";
    EXPECT_TRUE(doctest::SameBytes(WavData(m_source), m_data.substr(1000))) << "the old file is left alone";
  }
  {
    SCOPED_TRACE("Classic Edit, another word length: the steps cannot apply and go");
    CVexorDoc& doc = Open(false, Path("classic.wav"));
    Select(m_view->GetSourcePane(), 0, 1000);
    doc.OnEditCut();
    // The stored step belongs to a 16-bit file, while the document becomes an 8-bit one. Putting
    // those bytes back would not match the new format.
    Choose(Path("eight.wav"), 0, 8);
    doc.OnFileSaveSourceAs();
    ASSERT_EQ(doc.GetPathName(), Path("eight.wav"));
    const std::optional<CommandState> undo = doc.OnUpdateCmdUI(ID_UNDO_LAST_EDIT);
    EXPECT_FALSE(undo->enabled);
    EXPECT_EQ(undo->reason, "The edits are saved in eight.wav and can no longer be undone.");
  }
  {
    SCOPED_TRACE("FastEdit: the session ends in the saved file");
    const std::string before = WavData(m_source);  // the Classic cut above changed it in place
    CVexorDoc& doc = Open(true);
    Select(m_view->GetSourcePane(), 0, 1000);
    doc.OnEditCut();
    const std::string saved = Path("fast.wav");
    Choose(saved, 0);
    doc.OnFileSaveSourceAs();
    ASSERT_FALSE(doc.IsModified());
    for (unsigned id : {ID_UNDO_LAST_EDIT, ID_EDIT_UNDO}) {
      const std::optional<CommandState> undo = doc.OnUpdateCmdUI(id);
      EXPECT_FALSE(undo->enabled) << id;
      EXPECT_EQ(undo->reason, "The edits are saved in fast.wav and can no longer be undone.");
      // The result is ignored: what counts is that a command arriving past the greyed state leaves
      // the document unmodified.
      doc.OnCmdMsg(id);  // as a key would, were it not greyed
      EXPECT_FALSE(doc.IsModified()) << id;
    }
    // The recording had 7000 bytes when this block began, so 6000 are expected. Comparing with
    // m_data would be wrong here.
    EXPECT_TRUE(doctest::SameBytes(WavData(saved), before.substr(1000)));
  }
}

TEST_F(VexorDocSaveTest, SavedFilesTakeTheUmaskAndAReplacedFileKeepsItsMode) {
  // The umask belongs to the whole process and is put back at the end of the test. The checks in
  // between are EXPECTs because a failed ASSERT would return early and leave 027 set for later
  // tests.
  const mode_t old = ::umask(027);
  for (bool fastEdit : {false, true}) {
    SCOPED_TRACE(fastEdit);
    CVexorDoc& doc = Open(fastEdit);
    const std::string fresh = Path(fastEdit ? "fresh_f.wav" : "fresh_c.wav");
    Choose(fresh, 0);
    EXPECT_TRUE(doc.DoSaveAs(false));
    // A new file asks for 0666, and 0666 without the bits of 027 is 0640: owner read and write,
    // group read. A private working file renamed into place with mode 0600 would fail here.
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string shared = Path(fastEdit ? "shared_f.wav" : "shared_c.wav");
    WriteRawWav(shared, m_format, "abcd");
    // Set after the file is written, since the umask applies to creation but not to an explicit
    // change of mode. 0664 could not come from creation under 027, so finding it after the save
    // shows that the old mode was carried over.
    fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read);
    Choose(shared, 0);
    EXPECT_TRUE(doc.DoSaveAs(false));
    EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
                  fs::perms::others_read);
    EXPECT_TRUE(doc.SaveModified());
    m_view.reset();
    m_doc.reset();
  }
  ::umask(old);
}

TEST_F(VexorDocSaveTest, FastEditSaveOverTheSourceInItsOwnFormatClearsTheModifiedFlag) {
  CVexorDoc& doc = Open(true);
  Select(m_view->GetSourcePane(), 0, 1000);
  doc.OnEditCut();
  // The same save as over the source in 8 bits, but without a conversion: the format stays, and
  // the 7000 edited bytes must still reach the file.
  Choose(m_source, 0);
  EXPECT_TRUE(doc.DoSaveAs(false));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), m_data.substr(1000)));
}

TEST_F(VexorDocSaveTest, FastEditPeaksRebuiltByThePaneKeepTheSessionAndItsEdits) {
  CVexorDoc& doc = Open(true);
  Select(m_view->GetSourcePane(), 0, 1000);
  doc.OnEditCut();
  const auto peakFile = fs::path(m_source).replace_extension(".pkf");
  // Taken after the cut, so that only a write by the rebuild below can change it.
  const auto peakTime = fs::last_write_time(peakFile);
  EXPECT_EQ(m_view->Source.BuildPeakFile(0, 0), 0);
  // Shows that peaks really were computed in memory, as the unchanged file time alone would also
  // fit a rebuild that did nothing.
  EXPECT_GT(m_view->Source.PeakMax[0], 0);
  // The recording's own peak file is left to the session: it still describes the recording.
  EXPECT_EQ(fs::last_write_time(peakFile), peakTime);
  // The length still reflects the cut, 7000 and not 8000: rebuilding the peaks must not reopen the
  // plain recording and drop the session.
  EXPECT_EQ(m_view->Source.GetLength(), m_data.size() - 1000);
  Choose(m_source, 0);
  EXPECT_TRUE(doc.DoSaveAs(false));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), m_data.substr(1000)));
}

TEST_F(VexorDocSaveTest, EncodersAreRefusedForAnUnsavedSessionAndCalledWithTheSourceOtherwise) {
  std::vector<std::string> calls;
  EncoderFunctions& e = Encoders();
  // Each stub notes its call as one line of text and reports success with 0. No output file is
  // written, so the test sees only which encoder is called, with what and in which order.
  e.encodeMp3 = [&](const std::string& s, const std::string& o, const Mp3EncodeOptions&) {
    calls.push_back("mp3 " + s + " " + o);
    return 0;
  };
  e.writeMp3Tags = [&](const std::string& o, const Mp3EncodeOptions&) { calls.push_back("tags " + o); };
  e.encodeWma = [&](CWaveBuffer*, const std::string& s, const std::string& o) {
    calls.push_back("wma " + s + " " + o);
    return 0;
  };
  e.encodeAac = [&](int rate, const std::string& s, const std::string& o) {
    calls.push_back("aac " + std::to_string(rate) + " " + s + " " + o);
    return 0;
  };
  e.encodeOgg = [&](CWaveBuffer*, const std::string& s, const std::string& o, int, int, double q, bool ask,
                    const TuneRecord*) {
    // "quiet" is added only when ask is false. The expected lines lack it, so they also require
    // that ask was true.
    calls.push_back("ogg " + s + " " + o + " q" + std::to_string(static_cast<int>(q)) + (ask ? "" : " quiet"));
    return 0;
  };
  e.convertToAiff = [&](const std::string& o, CWaveBuffer*) {
    calls.push_back("aiff " + o);
    return 0;
  };
  e.encodeFlac = [&](const std::string& s, const std::string& o, int q, bool ask, const TuneRecord*) {
    calls.push_back("flac " + s + " " + o + " q" + std::to_string(q) + (ask ? "" : " quiet"));
    return 0;
  };
  e.encodeCompressedWave = [&](const std::string& s, const std::string& o, int codec, int format) {
    calls.push_back("acm " + s + " " + o + " " + std::to_string(codec) + "," + std::to_string(format));
    return 0;
  };
  // The extension fits none of the formats, so the encoder can be picked only by the type index.
  const std::string out = Path("out.x");
  CVexorDoc& doc = Open(true);
  Select(m_view->GetSourcePane(), 0, 1000);
  doc.OnEditCut();
  for (int type = 2; type <= 8; ++type) {
    SCOPED_TRACE(type);
    if (type == 2) {
      // Type 2 also needs an answer for its MP3 options. It is queued even where a refusal is
      // expected, so that a missing answer cannot be the cause of the failure.
      Mp3EncodeOptions options;
      options.writeTags = true;
      HeadlessHost().mp3Answers.push_back(options);
    }
    Choose(out, type);
    EXPECT_FALSE(doc.DoSaveAs(false));
    EXPECT_NE(m_boxes.LastText().find("You must do a \"Save Source\" command"), std::string::npos);
  }
  // The refusal has to come before an encoder is started, not after its output is thrown away.
  EXPECT_TRUE(calls.empty());
  // The encoders are handed the path of the source file, and unsaved cuts are not in that file.
  // Once the session is written into it, the same saves may go ahead.
  doc.OnFileSaveSource();
  ASSERT_FALSE(doc.IsModified());
  for (int type = 2; type <= 8; ++type) {
    if (type == 2) {
      Mp3EncodeOptions options;
      options.writeTags = true;
      HeadlessHost().mp3Answers.push_back(options);
    }
    // Filled by hand because Choose leaves codecIndex and formatIndex alone. The two values
    // differ, so swapping them would show: 3 and 1 must arrive as "3,1".
    SaveWaveChoice c;
    c.path = out;
    c.typeIndex = type;
    c.codecIndex = 3;
    c.formatIndex = 1;
    HeadlessHost().saveWaveAnswers.push_back(c);
    EXPECT_TRUE(doc.DoSaveAs(false));
  }
  // Seven saves give eight lines, since MP3 is encoded first and tagged afterwards. The comparison
  // covers order and number, so a second call to an encoder fails too.
  const std::vector<std::string> expected = {
      "mp3 " + m_source + " " + out,          "tags " + out,
      "wma " + m_source + " " + out,          "aac 128000 " + m_source + " " + out,
      "ogg " + m_source + " " + out + " q6",  "aiff " + out,
      "flac " + m_source + " " + out + " q5", "acm " + m_source + " " + out + " 3,1"};
  EXPECT_EQ(calls, expected);
  // Compressed saves neither open the result nor change "LastPath".
  EXPECT_TRUE(HeadlessHost().openPaths.empty());
}

TEST_F(VexorDocSaveTest, AMissingEncoderIsReportedNotPretended) {
  CVexorDoc& doc = Open(false);
  // With an empty encoder table, types 3, 4 and 7 (WMA, AAC and FLAC) find no function to call. 9
  // lies past the last type used above and must be refused the same way.
  for (int type : {3, 4, 7, 9}) {
    Choose(Path("x.out"), type);
    EXPECT_FALSE(doc.DoSaveAs(false));
    EXPECT_NE(m_boxes.LastText().find("encoder is not installed"), std::string::npos);
  }
  // Not even an empty file may remain under the chosen name.
  EXPECT_FALSE(Exists(Path("x.out")));
}

// The codecs' command-line encoder path, as the program installs it.
void InstallCommandLineEncoder() {
  // The arguments stay a list from the builder to the runner and are not joined into a command
  // line. TearDown removes both functions again.
  Encoders().externalEncoderArguments = BuildEncoderArguments;
  Encoders().runExternalEncoder = [](const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& output) {
    return RunEncoderProgram(program, arguments, output);
  };
}

TEST_F(VexorDocSaveTest, TheCommandLineMp3EncoderGetsItsArgumentsUnparsed) {
  InstallCommandLineEncoder();
  platform::WriteProfileInt("VEXOR64", "MP3EncoderType", 0);
  CVexorDoc& doc = Open(false);
  // The space and the semicolon are the point of this name: a shell would break it into several
  // words and a second command.
  const std::string marker = Path("it ran; touch pwned");
  Mp3EncodeOptions options;
  // touch creates a file for each argument it gets, so the files found afterwards show how the
  // argument arrived.
  options.program = "/usr/bin/touch";
  options.arguments = {marker};
  HeadlessHost().mp3Answers.push_back(options);
  Choose(Path("out.mp3"), 2);
  EXPECT_TRUE(doc.DoSaveAs(false));
  // One file with the whole argument as its name: no shell split it.
  EXPECT_TRUE(Exists(marker));
  EXPECT_FALSE(Exists(Path("pwned")));
}

TEST_F(VexorDocSaveTest, AFailingOrCancelledCommandLineEncoderLeavesTheExistingFile) {
  InstallCommandLineEncoder();
  std::vector<std::string> tagged;
  // Records the tagged files, to show that tags are written only after a successful run and to the
  // final name.
  Encoders().writeMp3Tags = [&](const std::string& o, const Mp3EncodeOptions&) { tagged.push_back(o); };
  // A stand-in encoder: records its arguments, writes a part of its last argument, then ends as
  // the file "mode" says (an exit code, or "hang" until it is stopped).
  const std::string args = (m_temp / "args.txt").string(), mode = (m_temp / "mode").string();
  const fs::path encoder = m_temp / "encoder";
  // The argument file is emptied at each start, so it describes the latest run only. The exec puts
  // sleep in the place of the shell, so stopping the encoder's process stops the sleep itself and
  // leaves no child behind.
  vxtest::WriteBytes(encoder, "#!/bin/sh\n: > '" + args + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + args +
                                  "'; done\nfor a; do last=$a; done\necho partial > \"$last\"\n"
                                  "m=$(cat '" +
                                  mode + "')\n[ \"$m\" = hang ] && exec sleep 30\nexit $m\n");
  fs::permissions(encoder, fs::perms::owner_all);
  platform::WriteProfileString("VEXOR64", "MP3EncoderPath", encoder.string());
  platform::WriteProfileInt("VEXOR64", "MP3EncoderType", 1);
  platform::WriteProfileInt("VEXOR64", "MP3UseDll", 0);
  CVexorDoc& doc = Open(false);
  const std::string target = Path("keep.mp3");
  vxtest::WriteBytes(target, "the user's file");
  // Collects names only. A working file left behind shows up as an extra name, and the content of
  // the target is checked separately.
  auto filesNow = [this] {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(m_work)) names.insert(e.path().filename().string());
    return names;
  };
  // The mode file must be written before the save, because the script reads it during the run.
  // Tags are requested each time, so that their absence after a failure means something.
  auto save = [&](const std::string& how) {
    vxtest::WriteBytes(mode, how);
    Mp3EncodeOptions options;
    options.writeTags = true;
    HeadlessHost().mp3Answers.push_back(options);
    Choose(target, 2);
    return doc.DoSaveAs(false);
  };
  const auto before = filesNow();
  for (const char* how : {"3", "hang"}) {
    SCOPED_TRACE(how);
    // The handler runs while the save waits for the encoder, which is the only chance to cancel
    // from this single thread. For "3" it does nothing and the script ends by itself.
    auto previous = platform::SetPumpHandler([&] {
      if (std::string(how) == "hang") g_Abort = 1;  // the progress's Cancel
    });
    EXPECT_FALSE(save(how));
    // The handler refers to variables of this loop, so it must be replaced before they go out of
    // scope.
    platform::SetPumpHandler(previous);
    EXPECT_EQ(vxtest::ReadBytes(target), "the user's file");
    EXPECT_EQ(filesNow(), before);
    // The encoder that ran to its end wrote beside the target under a name that keeps its
    // extension (the cancelled one may be stopped before it has written its arguments down).
    if (std::string(how) == "3") {
      // One argument to a line: the bit rate, the source, then the working name instead of
      // keep.mp3. That is why the partial output never touches the user's file.
      EXPECT_EQ(vxtest::ReadBytes(args), "-b128\n" + m_source + "\n" + Path("keep.vxpart1.mp3") + "\n");
    }
  }
  EXPECT_TRUE(tagged.empty());
  // A missing program: its message, the file kept.
  platform::WriteProfileString("VEXOR64", "MP3EncoderPath", (m_temp / "missing").string());
  EXPECT_FALSE(save("0"));
  EXPECT_NE(m_boxes.LastText().find("Could not run the MP3 decoder"), std::string::npos);
  EXPECT_EQ(vxtest::ReadBytes(target), "the user's file");
  // Success replaces it, then the tags are written into it.
  platform::WriteProfileString("VEXOR64", "MP3EncoderPath", encoder.string());
  EXPECT_TRUE(save("0"));
  // The same bytes that were thrown away after exit code 3: the exit code decides whether the
  // output is kept, not its content.
  EXPECT_EQ(vxtest::ReadBytes(target), "partial\n");
  // Exactly one entry, with the final name and not the working one, so tagging comes after the
  // result has been put in place.
  EXPECT_EQ(tagged, std::vector<std::string>{target});
  EXPECT_EQ(filesNow(), before);
}

TEST_F(VexorDocSaveTest, SaveDestinationAsMovesAFreshResultAndRefusesTheSourceName) {
  CVexorDoc& doc = Open(false);
  const std::string dest = MakeFreshDestination();
  // Read now, because the save moves the file and nothing is left under this name to compare with.
  const std::string destData = WavData(dest);
  Choose(m_source, 0);
  doc.OnFileSaveAs();
  EXPECT_NE(m_boxes.LastText().find("Cannot make the destination file name the same"), std::string::npos);
  EXPECT_TRUE(doctest::SameBytes(WavData(m_source), m_data));
  const std::string kept = Path("kept.wav");
  Choose(kept, 0);
  doc.OnFileSaveAs();
  EXPECT_EQ(WavData(kept), destData);
  EXPECT_FALSE(Exists(dest));
  EXPECT_EQ(doc.m_strDestPath, kept);
  // Cleared by the save. With it still set, closing would treat the kept file as a fresh result
  // and ask about it again.
  EXPECT_EQ(doc.m_bDestUnsaved, 0);
  EXPECT_FALSE(doc.IsModified());
  // To its own name: nothing copied, the file kept.
  Choose(kept, 0);
  doc.OnFileSaveAs();
  EXPECT_EQ(WavData(kept), destData);
  // Another word length with the dialog's dither; the saved destination stays.
  const std::string eight = Path("kept8.wav");
  // The last argument is the dither choice, which matters only now that 16 bits are reduced to 8.
  Choose(eight, 0, 8, 2);
  doc.OnFileSaveAs();
  EXPECT_EQ(doctest::FormatOf(eight).wBitsPerSample, 8);
  // A fresh result is moved and its old name disappears, but kept.wav was already saved under a
  // name the user chose, so it remains beside the converted copy.
  EXPECT_TRUE(Exists(kept));
  EXPECT_EQ(doc.m_strDestPath, eight);
}

}  // namespace
