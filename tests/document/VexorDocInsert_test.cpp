// Paste Mix, Paste Insert, Paste as New File, Silence, Bleep and Interpolate end to end on
// generated files: Classic Edit through the bytes after the command and after Undo, FastEdit
// through the committed file.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>

#include "VexorDocTestUtil.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "support/SmallDisk.h"

namespace fs = std::filesystem;
using doctest::DocBench;
using doctest::RandomBytes;
using doctest::SameBytes;
using doctest::WavData;
using doctest::WriteRawWav;

namespace {

int16_t Sample16(const std::string& data, size_t index) {
  int16_t v;
  std::memcpy(&v, data.data() + index * 2, 2);
  return v;
}

class VexorDocInsertTest : public DocBench {
 protected:
  IWavePane* Pane() { return m_view->GetSourcePane(); }
  // Copies [start, end) of the open document's source to the clipboard.
  void CopyToClipboard(uint32_t start, uint32_t end) {
    Select(Pane(), start, end);
    m_doc->OnEditCopy();
    ASSERT_TRUE(ClipboardService().IsWaveOffered());
  }
  // FastEdit: commits the queued edits into the source file.
  void Commit() {
    m_doc->OnFileSaveSource();
    EXPECT_FALSE(m_doc->IsModified());
  }
  bool Shown(unsigned id) {
    const std::string text = platform::LoadString(id);
    for (const auto& box : m_boxes.Shown())
      if (box.text == text) return true;
    return false;
  }
};

TEST_F(VexorDocInsertTest, PasteInsertAtSelectionStartAndEndInBothModesMovesMarkersAndUndoesExactly) {
  const std::string clip = m_data.substr(400, 800);
  struct Case {
    const char* name;
    unsigned command;
    uint32_t position;  // where the clip lands
  } cases[] = {
      {"selection", ID_EDIT_INSERT, 2000},
      {"start", ID_EDIT_PASTE_PASTEATSTART, 0},
      {"end", ID_EDIT_PASTE_PASTEATENDOFFILE, 8000},
  };
  for (bool fastEdit : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fastEdit ? " FastEdit" : " Classic"));
      WriteRawWav(m_source, m_format, m_data);
      CVexorDoc& doc = Open(fastEdit);
      CopyToClipboard(400, 1200);
      Pane()->AddMarker(3000);
      Select(Pane(), 2000, 2100);
      ASSERT_TRUE(doc.OnCmdMsg(c.command));
      std::string expected = m_data;
      expected.insert(c.position, clip);
      EXPECT_EQ(Pane()->GetLength(), 8800u);
      // A marker after the insert point moves with its audio.
      EXPECT_EQ(Pane()->GetMarkerTable()[0].position, c.position <= 3000 ? 3800u : 3000u);
      if (fastEdit) {
        Commit();
        EXPECT_TRUE(SameBytes(WavData(m_source), expected));
      } else {
        EXPECT_TRUE(SameBytes(WavData(m_source), expected));
        doc.OnEditUndo();
        EXPECT_TRUE(SameBytes(WavData(m_source), m_data));
      }
      EXPECT_TRUE(doc.SaveModified());
      m_view.reset();
      m_doc.reset();
    }
  }
}

TEST_F(VexorDocInsertTest, PasteInsertRefusesAResultOfTwoGigabytesAndMore) {
  CVexorDoc& doc = Open(false);
  CopyToClipboard(0, 400);
  struct Case {
    uint32_t paneLength;
    bool accepted;
  } cases[] = {{2147000000u - 400u, true}, {2147000001u - 400u, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paneLength);
    WriteRawWav(m_source, m_format, m_data);
    m_view->Source.Length = c.paneLength;  // as if the file were that long
    Select(Pane(), 0, 0);
    EXPECT_EQ(doc.InsertClipboardAt(-1), c.accepted);
    EXPECT_EQ(Shown(IDS_INSERT_TOO_LARGE), !c.accepted);
    EXPECT_EQ(WavData(m_source).size(), c.accepted ? 8400u : 8000u);
  }
}

TEST_F(VexorDocInsertTest, AFailedClassicInsertKeepsTheFileAndLeavesNoStepThatWouldCutAudio) {
  CVexorDoc& doc = Open(false);
  CopyToClipboard(0, 400);
  Select(Pane(), 1000, 1000);
  std::set<std::string> failed;
  {
    // The disk fills as the engine writes the clip: it says why, alone (the general "Insert failed"
    // would blame the clipboard's format), and the step taken goes again.
    vxtest::SmallDisk disk(m_work, 0, ENOSPC);
    const size_t boxes = m_boxes.Count();
    EXPECT_TRUE(doc.OnCmdMsg(ID_EDIT_INSERT));
    failed = disk.Failed();
    ASSERT_EQ(m_boxes.Count(), boxes + 1) << m_boxes.LastText();
  }
  // What failed is the hidden copy the insert is built in; the user is told of the file edited.
  ASSERT_FALSE(failed.empty());
  EXPECT_NE(fs::path(*failed.begin()).filename(), fs::path(m_source).filename());
  EXPECT_EQ(m_boxes.LastText(), platform::LoadFormatString1(IDS_WAVE_ERR_WRITE_FILE, m_source) + "\nFile: " + m_source +
                                    "\nReason: " + std::strerror(ENOSPC));
  EXPECT_EQ(Pane()->GetLength(), 8000u);
  EXPECT_EQ(doc.m_Undo.GetCount(), 0);
  EXPECT_TRUE(SameBytes(WavData(m_source), m_data));

  // A clip of another rate is refused before any step is taken, with the message that says so alone.
  WriteRawWav(ClipboardFilePath(), MakeWaveFormat(1, 2, 11025, 16), RandomBytes(400, 3));
  const size_t boxes = m_boxes.Count();
  EXPECT_FALSE(doc.InsertClipboardAt(-1));
  ASSERT_EQ(m_boxes.Count(), boxes + 1);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_EDIT_FORMATS_DIFFER));
  EXPECT_EQ(doc.m_Undo.GetCount(), 0);
  EXPECT_TRUE(SameBytes(WavData(m_source), m_data));
}

// FastEdit copies the clipboard for its queued insert; a copy the system refuses (here a file size
// limit, which holds for root too) is told by the copy's own message, naming the file and the cause,
// and nothing is queued.
TEST_F(VexorDocInsertTest, AFastEditInsertWhoseClipboardCannotBeCopiedSaysWhyOnce) {
  CVexorDoc& doc = Open(true);
  CopyToClipboard(0, 400);
  Select(Pane(), 1000, 1000);
  const size_t boxes = m_boxes.Count();
  {
    struct rlimit was;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_TRUE(doc.OnCmdMsg(ID_EDIT_INSERT));
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, oldSignal);
  }
  const auto shown = m_boxes.Shown();
  ASSERT_EQ(shown.size(), boxes + 1) << m_boxes.LastText();
  EXPECT_NE(shown.back().text.find(std::strerror(EFBIG)), std::string::npos) << shown.back().text;
  EXPECT_EQ(shown.back().caption, "File Error");
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(Pane()->GetLength(), 8000u);
}

TEST_F(VexorDocInsertTest, PasteSilenceInsertsWholeFramesMovesMarkersAndUndoRemovesExactlyThem) {
  const WAVEFORMATEX cd = MakeWaveFormat(1, 2, 44100, 16);
  const std::string data = RandomBytes(17640, 5);  // 0.1 s
  struct Case {
    double seconds;
    int where;
    uint32_t position;
    uint32_t bytes;
  } cases[] = {
      {1.5, 1, 17640, 264600},  // end of file: 1.5 x 44100 x 4
      {0.003, 0, 0, 528},       // 132.3 frames: 133 written, whole frames
      {0.01, 2, 4000, 1764},    // start of the selection
  };
  for (bool fastEdit : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.seconds) + (fastEdit ? " FastEdit" : " Classic"));
      WriteRawWav(m_source, cd, data);
      CVexorDoc& doc = Open(fastEdit);
      Pane()->AddMarker(8000);
      Select(Pane(), 4000, 6000);
      HeadlessHost().insertSilenceAnswers.push_back(InsertSilenceValues{c.seconds, c.where});
      doc.OnPasteSilence();
      const uint32_t written =
          c.seconds == 0.003 ? 133u * 4 : c.bytes;  // the silence file's own length, whole frames
      std::string expected = data;
      expected.insert(c.position, std::string(written, '\0'));
      EXPECT_EQ(Pane()->GetMarkerTable()[0].position, c.position <= 8000 && c.where != 1 ? 8000u + written : 8000u);
      if (fastEdit) {
        Commit();
      } else {
        EXPECT_TRUE(SameBytes(WavData(m_source), expected));
        doc.OnEditUndo();
        expected = data;
      }
      EXPECT_TRUE(SameBytes(WavData(m_source), expected));
      EXPECT_TRUE(doc.SaveModified());
      m_view.reset();
      m_doc.reset();
    }
  }
  // The last choice is remembered, the length as "%g".
  EXPECT_EQ(platform::GetProfileString("Vexor", "SilenceLength"), "0.01");
  EXPECT_EQ(platform::GetProfileInt("Vexor", "SilencePaste", -1), 2);
  // The dialog opens with the values used before it.
  EXPECT_EQ(HeadlessHost().insertSilenceRequests.back().seconds, 0.003);
  EXPECT_EQ(HeadlessHost().insertSilenceRequests.back().position, 0);
}

TEST_F(VexorDocInsertTest, PasteSilenceIsRefusedOverTheAnalysisDisplayAndCancelChangesNothing) {
  CVexorDoc& doc = Open(false);
  m_view->AnalysisDisplay = true;
  doc.OnPasteSilence();
  EXPECT_TRUE(Shown(IDS_NOT_IN_SPECTROGRAM));
  EXPECT_TRUE(HeadlessHost().insertSilenceRequests.empty());
  m_view->AnalysisDisplay = false;
  doc.OnPasteSilence();  // no answer queued: the dialog is cancelled
  EXPECT_EQ(HeadlessHost().insertSilenceRequests.size(), 1u);
  EXPECT_TRUE(SameBytes(WavData(m_source), m_data));
  EXPECT_EQ(doc.m_Undo.GetCount(), 0);
}

TEST_F(VexorDocInsertTest, PasteMixMixesAtTheDialogLevelsAndFastEditMixesOnlyTheClipLength) {
  for (bool fastEdit : {false, true}) {
    SCOPED_TRACE(fastEdit);
    WriteRawWav(m_source, m_format, m_data);
    CVexorDoc& doc = Open(fastEdit);
    CopyToClipboard(0, 400);
    Select(Pane(), 4000, 5000);  // longer than the clip
    HeadlessHost().pasteMixAnswers.push_back(PasteMixLevels{50, 100});
    doc.OnEditPasteMix();
    if (fastEdit) Commit();
    const std::string after = WavData(m_source);
    ASSERT_EQ(after.size(), m_data.size());
    for (size_t i = 0; i < 200; ++i) {
      const int32_t file = Sample16(m_data, 2000 + i), clip = Sample16(m_data, i);
      const int32_t mixed = std::clamp((file * 256 * 100 + clip * 256 * 50) / 100, -8388608, 8388607) >> 8;
      ASSERT_NEAR(Sample16(after, 2000 + i), mixed, 1) << i;
    }
    // Beyond the clip's length the file is as it was.
    EXPECT_EQ(after.substr(4400), m_data.substr(4400));
    if (!fastEdit) {
      doc.OnEditUndo();
      EXPECT_TRUE(SameBytes(WavData(m_source), m_data));
    }
    EXPECT_TRUE(doc.SaveModified());
    m_view.reset();
    m_doc.reset();
  }
}

TEST_F(VexorDocInsertTest, PasteAsNewFileCopiesTheClipboardAndLeavesTheDocumentsFreshResultAlone) {
  CVexorDoc& doc = Open(false);
  CopyToClipboard(1000, 2000);
  const std::string dest = MakeFreshDestination();
  const std::string clip = ClipboardFilePath();
  const std::string chosen = (m_work / "new.wav").string();
  vxtest::FileDialogRecorder dialogs;
  dialogs.Answer(chosen);
  doc.OnEditPasteAsNewFile();
  EXPECT_EQ(WavData(chosen), m_data.substr(1000, 1000));
  ASSERT_EQ(HeadlessHost().openPaths.size(), 1u);
  EXPECT_EQ(HeadlessHost().openPaths[0], chosen);
  // The clipboard and the unsaved filter result are still there and still offered for saving.
  EXPECT_TRUE(Exists(clip));
  EXPECT_TRUE(Exists(dest));
  EXPECT_EQ(doc.m_bDestUnsaved, 1);
  EXPECT_TRUE(doc.IsModified());
  // Onto the clipboard's own path: nothing to copy, and still no flag changes.
  dialogs.Answer(clip);
  doc.OnEditPasteAsNewFile();
  EXPECT_EQ(doc.m_bDestUnsaved, 1);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(Exists(clip));
  // Saving the fresh destination itself under a new name moves it and clears the flag.
  const std::string kept = (m_work / "kept.wav").string();
  EXPECT_EQ(doc.SaveFileAs(dest, kept), 1);
  EXPECT_FALSE(Exists(dest));
  EXPECT_EQ(doc.m_bDestUnsaved, 0);
}

TEST_F(VexorDocInsertTest, BleepReplacesTheSelectionByATenDecibelToneAndLeftOnlyKeepsTheRightChannel) {
  for (bool fastEdit : {false, true}) {
    for (bool leftOnly : {false, true}) {
      SCOPED_TRACE(std::string(fastEdit ? "FastEdit" : "Classic") + (leftOnly ? " left only" : ""));
      WriteRawWav(m_source, m_format, m_data);
      CVexorDoc& doc = Open(fastEdit);
      g_LeftOnly = leftOnly ? 1 : 0;
      Select(Pane(), 1002, 5003);  // aligned down to [1000, 5000)
      ASSERT_TRUE(doc.OnCmdMsg(ID_EDIT_PASTE_BLEEP));
      g_LeftOnly = 0;
      if (fastEdit) Commit();
      const std::string after = WavData(m_source);
      ASSERT_EQ(after.size(), m_data.size());
      EXPECT_EQ(after.substr(0, 1000), m_data.substr(0, 1000));
      EXPECT_EQ(after.substr(5000), m_data.substr(5000));
      int peak = 0;
      for (size_t frame = 250; frame < 1250; ++frame) {
        peak = std::max(peak, std::abs(static_cast<int>(Sample16(after, frame * 2))));
        const int right = Sample16(after, frame * 2 + 1);
        if (leftOnly) {
          ASSERT_EQ(right, Sample16(m_data, frame * 2 + 1)) << frame;
        }
      }
      // -10 dB of full scale: 0.316 x 32767.
      EXPECT_NEAR(peak, 10362, 40);
      if (!fastEdit) {
        doc.OnEditUndo();
        EXPECT_TRUE(SameBytes(WavData(m_source), m_data));
      }
      EXPECT_TRUE(doc.SaveModified());
      m_view.reset();
      m_doc.reset();
    }
  }
}

TEST_F(VexorDocInsertTest, InterpolationLimitsFollowMethodAndRate) {
  const WAVEFORMATEX cd = MakeWaveFormat(1, 2, 44100, 16);
  std::string data(200000, '\0');
  for (size_t f = 0; f < data.size() / 4; ++f) {
    const int16_t v = static_cast<int16_t>(8000 * std::sin(f * 0.05));
    std::memcpy(&data[f * 4], &v, 2);
    std::memcpy(&data[f * 4 + 2], &v, 2);
  }
  struct Case {
    const char* name;
    unsigned command;
    uint32_t bytes;
    bool accepted;
  } cases[] = {
      {"O 10240", ID_INTERPOLATE_PREDICTION, 10240, true},
      {"O 10244", ID_INTERPOLATE_PREDICTION, 10244, false},
      {"I 249 frames runs prediction", ID_EDIT_PASTE_INTERPOLATE, 996, true},
      {"I 250 frames", ID_EDIT_PASTE_INTERPOLATE, 1000, true},
      {"I beyond a second", ID_EDIT_PASTE_INTERPOLATE, 88204, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRawWav(m_source, cd, data);
    CVexorDoc& doc = Open(false);
    Select(Pane(), 40000, 40000 + c.bytes);
    ASSERT_TRUE(doc.OnCmdMsg(c.command));
    EXPECT_EQ(Shown(IDS_INTERPOLATE_TOO_LARGE), !c.accepted);
    EXPECT_EQ(doc.m_Undo.GetCount(), c.accepted ? 1 : 0);
    if (!c.accepted) {
      EXPECT_TRUE(SameBytes(WavData(m_source), data));
    }
    m_view.reset();
    m_doc.reset();
    platform::MessageBoxResponder::Instance().Clear();
  }
}

TEST_F(VexorDocInsertTest, InterpolateRepairsTheSameBytesInBothModesAndShortSinusoidalGapsUsePrediction) {
  const WAVEFORMATEX cd = MakeWaveFormat(1, 2, 44100, 16);
  std::string data(80000, '\0');
  for (size_t f = 0; f < data.size() / 4; ++f) {
    const int16_t v = static_cast<int16_t>(8000 * std::sin(f * 0.05));
    std::memcpy(&data[f * 4], &v, 2);
    std::memcpy(&data[f * 4 + 2], &v, 2);
  }
  // A click in the middle.
  for (size_t i = 20000; i < 20400; ++i) data[i] = static_cast<char>(0x7F);
  auto run = [&](bool fastEdit, unsigned command) {
    WriteRawWav(m_source, cd, data);
    CVexorDoc& doc = Open(fastEdit);
    Select(Pane(), 20000, 20400);  // 100 frames: below the 250 of sinusoidal resynthesis
    EXPECT_TRUE(doc.OnCmdMsg(command));
    if (fastEdit) Commit();
    std::string result = WavData(m_source);
    EXPECT_TRUE(doc.SaveModified());
    m_view.reset();
    m_doc.reset();
    return result;
  };
  const std::string classic = run(false, ID_INTERPOLATE_PREDICTION);
  EXPECT_NE(classic.substr(20000, 400), data.substr(20000, 400));
  EXPECT_EQ(classic.substr(0, 20000), data.substr(0, 20000));
  EXPECT_EQ(classic.substr(20400), data.substr(20400));
  EXPECT_TRUE(SameBytes(run(true, ID_INTERPOLATE_PREDICTION), classic));
  EXPECT_TRUE(SameBytes(run(false, ID_EDIT_PASTE_INTERPOLATE), classic));
}

TEST_F(VexorDocInsertTest, PasteCommandsAreEnabledByTheClipboardAndSilenceByAStoppedTransport) {
  CVexorDoc& doc = Open(false);
  for (unsigned id : {ID_EDIT_PASTEMIX, ID_EDIT_INSERT, ID_EDIT_PASTE_PASTEATENDOFFILE, ID_EDIT_PASTE_PASTEATSTART,
                      ID_EDIT_PASTE_ASNEWFILE, ID_EDIT_CROSSFADE})
    EXPECT_FALSE(doc.OnUpdateCmdUI(id)->enabled) << id;
  CopyToClipboard(0, 100);
  for (unsigned id : {ID_EDIT_PASTEMIX, ID_EDIT_INSERT, ID_EDIT_PASTE_PASTEATENDOFFILE, ID_EDIT_PASTE_PASTEATSTART,
                      ID_EDIT_PASTE_ASNEWFILE, ID_EDIT_CROSSFADE})
    EXPECT_TRUE(doc.OnUpdateCmdUI(id)->enabled) << id;
  EXPECT_TRUE(doc.OnUpdateCmdUI(ID_PASTESILENCE)->enabled);
  doctest::FakeTransport transport;
  doctest::TransportScope scope(&transport);
  transport.m_state = kTransportPlaying;
  EXPECT_FALSE(doc.OnUpdateCmdUI(ID_PASTESILENCE)->enabled);
}

}  // namespace
