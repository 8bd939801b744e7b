// Gain Normalize, Reverse, Change Sample Rate and Clone Source end to end on generated files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "VexorDocTestUtil.h"
#include "document/DriverServices.h"
#include "document/VexorDocCommon.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"

namespace fs = std::filesystem;
using doctest::DocBench;
using doctest::RandomBytes;
using doctest::SameBytes;
using doctest::WavData;
using doctest::WriteRawWav;
using vexordoc::DeleteWaveAndPeakFile;

namespace {

// 16-bit frames whose channels peak at exactly `left` and `right`.
std::string TwoPeaks(size_t frames, int16_t left, int16_t right) {
  std::string data(frames * 4, '\0');
  for (size_t f = 0; f < frames; ++f) {
    const double s = std::sin(f * 0.01);
    int16_t l = static_cast<int16_t>(left * s * 0.9), r = static_cast<int16_t>(right * s * 0.9);
    if (f == frames / 2) {
      l = left;
      r = static_cast<int16_t>(-right);
    }
    std::memcpy(&data[f * 4], &l, 2);
    std::memcpy(&data[f * 4 + 2], &r, 2);
  }
  return data;
}

// The largest magnitude of each channel of 16-bit stereo (or of the one channel of mono) data.
std::pair<int, int> Peaks(const std::string& data, int channels) {
  int peaks[2] = {0, 0};
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    int16_t v;
    std::memcpy(&v, &data[i], 2);
    int& p = peaks[channels == 2 ? (i / 2) % 2 : 0];
    p = std::max(p, std::abs(static_cast<int>(v)));
  }
  return {peaks[0], peaks[1]};
}

class VexorDocLevelTest : public DocBench {
 protected:
  IWavePane* Pane() { return m_view->GetSourcePane(); }
  bool Shown(unsigned id) {
    const std::string text = platform::LoadString(id);
    for (const auto& box : m_boxes.Shown())
      if (box.text == text) return true;
    return false;
  }
  void Close() {
    m_boxes.Answer({platform::IDNO});  // a fresh result or a session is not kept
    EXPECT_TRUE(m_doc->SaveModified());
    m_view.reset();
    m_doc.reset();
    platform::MessageBoxResponder::Instance().Clear();
  }
};

TEST_F(VexorDocLevelTest, NormalizeBringsTheLouderOrTheChosenChannelToFullScaleInBothModes) {
  const std::string data = TwoPeaks(2000, 8000, 16000);
  struct Case {
    const char* name;
    int leftOnly, rightOnly;
    int left, right;  // peaks after
  } cases[] = {
      {"louder channel", 0, 0, 16383, 32767},
      {"left only", 1, 0, 32767, 16000},
      {"right only", 0, 1, 8000, 32767},
  };
  for (bool fastEdit : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fastEdit ? " FastEdit" : " Classic"));
      // The last case's peak file may carry the same time as the rewritten file: it goes with it.
      DeleteWaveAndPeakFile(m_source);
      fs::remove(CWaveUtils::GetSessionFileName(m_source));
      WriteRawWav(m_source, m_format, data);
      CVexorDoc& doc = Open(fastEdit);
      Select(Pane(), 0, 8000);
      g_LeftOnly = c.leftOnly;
      g_RightOnly = c.rightOnly;
      m_boxes.Answer({platform::IDYES});
      EXPECT_TRUE(doc.OnCmdMsg(ID_GAINNORMALIZE));
      g_LeftOnly = g_RightOnly = 0;
      EXPECT_TRUE(Shown(IDS_NORMALIZE_SOURCE_QUESTION));
      if (fastEdit) doc.OnFileSaveSource();
      const auto [left, right] = Peaks(WavData(m_source), 2);
      EXPECT_NEAR(left, c.left, 1);
      EXPECT_NEAR(right, c.right, 1);
      if (!fastEdit) {
        EXPECT_EQ(doc.m_Undo.GetCount(), 1);
        doc.OnEditUndo();
        EXPECT_TRUE(SameBytes(WavData(m_source), data));
      }
      Close();
    }
  }
}

TEST_F(VexorDocLevelTest, NormalizeActsOnTheOneChannelOfAMonoFileWhateverTheChannelOption) {
  const WAVEFORMATEX mono = MakeWaveFormat(1, 1, 8000, 16);
  std::string data = TwoPeaks(1000, 8000, 8000);
  WriteRawWav(m_source, mono, data);
  CVexorDoc& doc = Open(false);
  Select(Pane(), 0, static_cast<uint32_t>(data.size()));
  for (int* flag : {&g_LeftOnly, &g_RightOnly}) {
    WriteRawWav(m_source, mono, data);
    *flag = 1;
    EXPECT_TRUE(doc.GainNormalize(false, true, 0.0));
    *flag = 0;
    EXPECT_NEAR(Peaks(WavData(m_source), 1).first, 32767, 1);
  }
  // The silent form asks nothing and keeps no undo step.
  EXPECT_EQ(m_boxes.Count(), 0u);
  EXPECT_EQ(doc.m_Undo.GetCount(), 0);
}

TEST_F(VexorDocLevelTest, TheBatchRunReachesTheSilentFormsThroughTheDriverAdapter) {
  const WAVEFORMATEX mono = MakeWaveFormat(1, 1, 8000, 16);
  WriteRawWav(m_source, mono, TwoPeaks(1000, 8000, 8000));
  CVexorDoc& doc = Open(false);
  Select(Pane(), 0, 4000);
  CDocumentDriverLink link(doc);
  IDriverDocument* batch = link.GetDriverDocument();
  EXPECT_TRUE(batch->GainNormalize(-6.0));
  EXPECT_NEAR(Peaks(WavData(m_source), 1).first, 16422, 2);  // 32767 x 10^(-6 / 20)
  EXPECT_EQ(m_boxes.Count(), 0u);
  EXPECT_EQ(doc.m_Undo.GetCount(), 0);
  const std::string out = (m_work / "batch.wav").string();
  EXPECT_TRUE(batch->ChangeSampleRate(16000, 16, 0, out));
  EXPECT_EQ(doctest::FormatOf(out).nSamplesPerSec, 16000u);
  EXPECT_TRUE(HeadlessHost().openPaths.empty());
}

TEST_F(VexorDocLevelTest, NormalizeTargetsTheProcessWideFullScaleValue) {
  const WAVEFORMATEX mono24 = MakeWaveFormat(1, 1, 8000, 24);
  std::string data(3000, '\0');
  const int32_t peak = 4194304;  // a multiple of 256: the peak file holds it exactly
  std::memcpy(&data[1500], &peak, 3);
  for (int32_t fullScale : {kStartupFullScaleMax, int32_t{8388607}}) {
    SCOPED_TRACE(fullScale);
    g_FullScaleMax = fullScale;
    WriteRawWav(m_source, mono24, data);
    CVexorDoc& doc = Open(false);
    Select(Pane(), 0, 3000);
    EXPECT_TRUE(doc.GainNormalize(false, true, 0.0));
    const std::string after = WavData(m_source);
    int32_t v = 0;
    std::memcpy(&v, &after[1500], 3);
    EXPECT_EQ(v, fullScale);
    Close();
  }
  g_FullScaleMax = kStartupFullScaleMax;
}

TEST_F(VexorDocLevelTest, NormalizeQuestionsForSmallGainsAndLargeUndoCopies) {
  const WAVEFORMATEX mono = MakeWaveFormat(1, 1, 8000, 16);
  const std::string data = TwoPeaks(1000, 16000, 16000);
  const double full = kStartupFullScaleMax / (16000.0 * 256);
  struct Case {
    double gain;
    bool asked;
  } cases[] = {{1.021, false}, {1.019, true}, {0.981, true}, {0.979, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    WriteRawWav(m_source, mono, data);
    CVexorDoc& doc = Open(false);
    Select(Pane(), 0, 4000);
    HeadlessHost().normalizeAnswers.push_back(20 * std::log10(c.gain / full));
    m_boxes.Answer({platform::IDNO});  // the 0.2 dB question, when it comes, is refused
    doc.OnCmdMsg(ID_CDPREP_GAINNORMALIZESCALING);
    EXPECT_EQ(Shown(IDS_NORMALIZE_SMALL_GAIN), c.asked);
    EXPECT_EQ(WavData(m_source) == data, c.asked);
    Close();
  }
  // A selection above 5,000,000 bytes asks whether to keep an undo copy; Cancel ends the command.
  const std::string silence(5000002, '\0');
  WriteRawWav(m_source, mono, silence);
  CVexorDoc& doc = Open(false);
  for (uint32_t bytes : {5000000u, 5000001u}) {
    SCOPED_TRACE(bytes);
    platform::MessageBoxResponder::Instance().Clear();
    Select(Pane(), 0, bytes);
    HeadlessHost().normalizeAnswers.push_back(0.0);
    m_boxes.Answer({platform::IDCANCEL});
    EXPECT_FALSE(doc.OnCmdMsg(ID_CDPREP_GAINNORMALIZESCALING) && doc.m_Undo.GetCount() > 0);
    EXPECT_EQ(Shown(IDS_NORMALIZE_UNDO_QUESTION), bytes == 5000001u);
  }
}

TEST_F(VexorDocLevelTest, NormalizeOnAnEmptyDestinationPaneChangesNothingAndACancelledRunRestoresTheFile) {
  CVexorDoc& doc = Open(false);
  m_view->SourceActive = false;
  EXPECT_FALSE(doc.GainNormalize(false, false, 0.0));
  EXPECT_TRUE(Shown(IDS_NORMALIZE_DEST_EMPTY));
  EXPECT_EQ(HeadlessHost().normalizeCount, 0);
  m_view->SourceActive = true;
  // Cancel while the gain is applied: the bytes already scaled go back.
  Select(Pane(), 0, 8000);
  auto previous = platform::SetPumpHandler([] { g_Abort = 1; });
  m_boxes.Answer({platform::IDYES});
  EXPECT_FALSE(doc.GainNormalize(false, false, 0.0));
  platform::SetPumpHandler(previous);
  g_Abort = 0;
  EXPECT_TRUE(SameBytes(WavData(m_source), m_data));
  EXPECT_EQ(doc.m_Undo.GetCount(), 0);
}

TEST_F(VexorDocLevelTest, ReverseWritesAFreshDestinationAndLeavesSourceAndOpenedFilesAsTheyWere) {
  auto reversedFrames = [](std::string data, size_t start, size_t end) {
    std::string part = data.substr(start, end - start);
    std::string out;
    for (size_t f = part.size(); f >= 4; f -= 4) out += part.substr(f - 4, 4);
    data.replace(start, end - start, out);
    return data;
  };
  // Classic, no destination: a working file becomes the unsaved destination.
  CVexorDoc& doc = Open(false);
  Select(Pane(), 1000, 3000);
  ASSERT_TRUE(doc.OnCmdMsg(ID_EFFECTS_REVERSE));
  EXPECT_TRUE(SameBytes(WavData(m_source), m_data));
  ASSERT_FALSE(doc.m_strDestPath.empty());
  EXPECT_EQ(fs::path(doc.m_strDestPath).parent_path(), m_tmp);
  EXPECT_EQ(doc.m_bDestUnsaved, 1);
  EXPECT_TRUE(SameBytes(WavData(doc.m_strDestPath), reversedFrames(m_data, 1000, 3000)));
  EXPECT_EQ(m_view->Dest.GetSelectionStart(), 0u);

  // A destination the user opened is never written: the result is a new working file. Opening it
  // asks about the unsaved result first; not kept, that result's working file goes.
  const std::string firstResult = doc.m_strDestPath;
  const std::string opened = (m_work / "opened.wav").string();
  const std::string openedData = RandomBytes(8000, 21);
  WriteRawWav(opened, m_format, openedData);
  vxtest::FileDialogRecorder dialogs;
  dialogs.Answer(opened);
  const size_t boxes = m_boxes.Count();
  m_boxes.Answer({platform::IDNO});
  doc.OnFileOpenDestination();
  EXPECT_EQ(m_boxes.Count(), boxes + 1);
  ASSERT_EQ(doc.m_strDestPath, opened);
  EXPECT_EQ(doc.m_bDestUnsaved, 0);
  EXPECT_FALSE(fs::exists(firstResult));
  Select(Pane(), 400, 800);
  doc.OnEffectsReverse();
  EXPECT_TRUE(SameBytes(WavData(opened), openedData));
  EXPECT_NE(doc.m_strDestPath, opened);
  std::string expected = openedData;
  expected.replace(400, 400, reversedFrames(m_data, 400, 800).substr(400, 400));
  EXPECT_TRUE(SameBytes(WavData(doc.m_strDestPath), expected));
  EXPECT_EQ(doc.m_bDestUnsaved, 1);
  Close();

  // FastEdit: the reversed selection is queued over the source.
  CVexorDoc& fast = Open(true);
  Select(Pane(), 1000, 3000);
  fast.OnEffectsReverse();
  fast.OnFileSaveSource();
  EXPECT_TRUE(SameBytes(WavData(m_source), reversedFrames(m_data, 1000, 3000)));
}

TEST_F(VexorDocLevelTest, ChangeSampleRateOntoTheSourceReplacesItOnlyWhenTheConversionCompleted) {
  const std::string data = RandomBytes(64000, 13);  // 2 s
  WriteRawWav(m_source, m_format, data);
  CVexorDoc& doc = Open(false);
  SampleRateChoice choice;
  choice.rate = 16000;
  choice.bits = 16;
  choice.destination = m_source;
  choice.openAfterConverting = true;
  // Cancelled part way: the source stays whole and nothing opens.
  HeadlessHost().sampleRateAnswers.push_back(choice);
  auto previous = platform::SetPumpHandler([] { g_Abort = 1; });
  doc.OnEditChangeSampleRate();
  platform::SetPumpHandler(previous);
  g_Abort = 0;
  EXPECT_TRUE(SameBytes(WavData(m_source), data));
  EXPECT_TRUE(HeadlessHost().openPaths.empty());
  ASSERT_EQ(HeadlessHost().sampleRateRequests.size(), 1u);
  EXPECT_EQ(HeadlessHost().sampleRateRequests[0].currentRate, 8000);
  EXPECT_EQ(HeadlessHost().sampleRateRequests[0].destination, MakeUniqueFileName(m_source, 1));

  HeadlessHost().sampleRateAnswers.push_back(choice);
  doc.OnEditChangeSampleRate();
  EXPECT_EQ(doctest::FormatOf(m_source).nSamplesPerSec, 16000u);
  EXPECT_NEAR(static_cast<double>(WavData(m_source).size()), 128000.0, 64.0);
  ASSERT_EQ(HeadlessHost().openPaths.size(), 1u);
  EXPECT_EQ(HeadlessHost().openPaths[0], m_source);
  // No working file is left in the temporary folder.
  for (const auto& e : fs::directory_iterator(m_tmp)) ADD_FAILURE() << e.path();

  // The batch form writes another path with "Master Quality" and opens nothing.
  const std::string out = (m_work / "out.wav").string();
  EXPECT_TRUE(doc.ChangeSampleRate(8000, 24, 0, out));
  EXPECT_EQ(doctest::FormatOf(out).nSamplesPerSec, 8000u);
  EXPECT_EQ(doctest::FormatOf(out).wBitsPerSample, 24);
  EXPECT_EQ(HeadlessHost().openPaths.size(), 1u);
}

TEST_F(VexorDocLevelTest, FastEditChangeSampleRateOntoTheSourceTakesTheEditsAndEndsTheSession) {
  CVexorDoc& doc = Open(true);
  Select(Pane(), 0, 4000);
  doc.OnEditCut();
  ASSERT_TRUE(doc.IsModified());
  SampleRateChoice choice;
  choice.rate = 16000;
  choice.bits = 16;
  choice.destination = m_source;
  choice.openAfterConverting = false;
  HeadlessHost().sampleRateAnswers.push_back(choice);
  doc.OnEditChangeSampleRate();
  EXPECT_EQ(doctest::FormatOf(m_source).nSamplesPerSec, 16000u);
  EXPECT_NEAR(static_cast<double>(WavData(m_source).size()), 8000.0, 64.0);  // the 4000 bytes left, doubled
  EXPECT_FALSE(doc.IsModified());
  EXPECT_NEAR(static_cast<double>(Pane()->GetLength()), 8000.0, 64.0);
  // Opened again, the file is what it holds: the old cut is not applied a second time.
  m_view.reset();
  m_doc.reset();
  Open(true);
  EXPECT_NEAR(static_cast<double>(Pane()->GetLength()), 8000.0, 64.0);
}

// A recovered take is a working file of the program ("vxtmp6.wav" in the working folder): its clone
// is the user's sound, so it goes where the user last worked under a name of its own. Beside the
// take it would be named as a working file in the working folder, where nothing tells it from one.
TEST_F(VexorDocLevelTest, CloneSourceOfARecoveredTakeGoesWhereTheUserLastWorked) {
  const std::filesystem::path take = m_tmp / "vxtmp6.wav";
  std::filesystem::copy_file(m_source, take);
  platform::WriteProfileString(settings::kMainSection, "LastPath", m_source);
  CVexorDoc& doc = Open(false, take.string());
  doc.AdoptRecoveredRecording();
  doc.OnFileCloneSource();
  const std::filesystem::path clone = doc.m_strDestPath;
  EXPECT_EQ(clone.parent_path(), m_work);
  EXPECT_NE(clone.filename().string().rfind("vxt", 0), 0u) << clone;
  EXPECT_TRUE(SameBytes(WavData(clone.string()), m_data));
  for (const auto& e : std::filesystem::directory_iterator(m_tmp))
    EXPECT_TRUE(e.path() == take || e.path().extension() == ".pkf") << e.path() << ": made beside the take";
}

TEST_F(VexorDocLevelTest, CloneSourceCopiesIntoANewDestinationAndIsRefusedWhenOneExists) {
  CVexorDoc& doc = Open(false);
  EXPECT_TRUE(doc.OnUpdateCmdUI(ID_FILE_CLONESOURCE)->enabled);
  doc.OnFileCloneSource();
  const std::string clone = (m_work / "rec1.wav").string();
  EXPECT_EQ(doc.m_strDestPath, clone);
  EXPECT_TRUE(SameBytes(WavData(clone), m_data));
  EXPECT_EQ(doc.m_bDestUnsaved, 0);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_FALSE(doc.OnUpdateCmdUI(ID_FILE_CLONESOURCE)->enabled);
  doc.OnFileCloneSource();
  EXPECT_TRUE(Shown(IDS_CLONE_HAS_DESTINATION));
  Close();

  // FastEdit renders the queued edits into the clone and opens it.
  CVexorDoc& fast = Open(true);
  Select(Pane(), 0, 1000);
  fast.OnEditCut();
  fast.OnFileCloneSource();
  const std::string second = (m_work / "rec2.wav").string();
  ASSERT_EQ(HeadlessHost().openPaths.size(), 1u);
  EXPECT_EQ(HeadlessHost().openPaths[0], second);
  EXPECT_TRUE(SameBytes(WavData(second), m_data.substr(1000)));
  EXPECT_TRUE(SameBytes(WavData(m_source), m_data));
}

}  // namespace
