// The crossfade run in paste mode (both editing modes) and file mode: the ramps, the undo step,
// Cancel through a second "Do Crossfade", and the running flag cleared on every way out.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "VexorDocTestUtil.h"
#include "document/Crossfade.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "resources/ResourceIds.h"

using doctest::DocBench;
using doctest::SameBytes;
using doctest::WavData;
using doctest::WriteRawWav;

namespace {

// Mono 16-bit data of one constant value.
std::string Constant(size_t samples, int16_t value) {
  std::string data(samples * 2, '\0');
  for (size_t i = 0; i < samples; ++i) std::memcpy(&data[i * 2], &value, 2);
  return data;
}

int16_t At(const std::string& data, size_t sample) {
  int16_t v;
  std::memcpy(&v, &data[sample * 2], 2);
  return v;
}

struct RecordingObserver : ICrossfadeRunObserver {
  void OnCrossfadeRunning(bool running) override { states.push_back(running); }
  std::vector<bool> states;
};

class VexorDocCrossfadeTest : public DocBench {
 protected:
  void SetUp() override {
    DocBench::SetUp();
    m_format = MakeWaveFormat(1, 1, 8000, 16);
    m_data = Constant(4000, 1000);
    WriteRawWav(m_source, m_format, m_data);
  }
  IWavePane* Pane() { return m_view->GetSourcePane(); }
  // A clipboard wave of `samples` samples of `value`.
  void SetClipboard(size_t samples, int16_t value) {
    Select(Pane(), 0, 100);
    m_doc->OnEditCopy();
    WriteRawWav(ClipboardFilePath(), m_format, Constant(samples, value));
  }
  // Fades the file (1000) out and the clipboard (20000) in over the selection, linearly.
  static CrossfadeValues FadeInClip() {
    CrossfadeValues v;
    v.file1Start = -1000;  // the clipboard from silence ...
    v.file1Stop = 0;       // ... to full level
    v.file2Start = 0;      // the file from full level ...
    v.file2Stop = -1000;   // ... to silence
    v.slope = 0;
    return v;
  }
};

TEST_F(VexorDocCrossfadeTest, PasteCrossfadeRampsFromTheFileToTheClipInBothModesAndUndoes) {
  std::string results[2];
  for (bool fastEdit : {false, true}) {
    SCOPED_TRACE(fastEdit);
    WriteRawWav(m_source, m_format, m_data);
    CVexorDoc& doc = Open(fastEdit);
    SetClipboard(1000, 20000);
    Select(Pane(), 2000, 4000);  // 1000 samples, as long as the clip
    RecordingObserver observer;
    EXPECT_EQ(doc.RunCrossfade(false, FadeInClip(), false, &observer), kCrossfadeDone);
    EXPECT_EQ(observer.states, (std::vector<bool>{true, false}));
    EXPECT_EQ(g_CrossfadeRunning, 0);
    EXPECT_EQ(platform::GetProfileInt("CrossFade", "Slope", -1), 0);
    if (fastEdit) doc.OnFileSaveSource();
    const std::string after = WavData(m_source);
    ASSERT_EQ(after.size(), m_data.size());
    EXPECT_NEAR(At(after, 1000), 1000, 30);    // the first sample is the file's
    EXPECT_NEAR(At(after, 1500), 10500, 60);   // half way: half of each
    EXPECT_NEAR(At(after, 1999), 20000, 60);   // the last is the clip's
    EXPECT_EQ(after.substr(0, 2000), m_data.substr(0, 2000));
    EXPECT_EQ(after.substr(4000), m_data.substr(4000));
    results[fastEdit ? 1 : 0] = after;
    if (!fastEdit) {
      EXPECT_EQ(doc.m_Undo.GetCount(), 1);
      doc.OnEditUndo();
      EXPECT_TRUE(SameBytes(WavData(m_source), m_data));
    }
    m_boxes.Answer({platform::IDNO});
    EXPECT_TRUE(doc.SaveModified());
    m_view.reset();
    m_doc.reset();
  }
  EXPECT_TRUE(SameBytes(results[1], results[0]));
}

TEST_F(VexorDocCrossfadeTest, AClipLongerThanTheSelectionOverwritesTheSameBytesInBothModes) {
  std::string results[2];
  for (bool fastEdit : {false, true}) {
    SCOPED_TRACE(fastEdit);
    WriteRawWav(m_source, m_format, m_data);
    CVexorDoc& doc = Open(fastEdit);
    SetClipboard(1500, 20000);
    Select(Pane(), 2000, 4000);
    EXPECT_EQ(doc.RunCrossfade(false, FadeInClip(), false, nullptr), kCrossfadeDone);
    if (fastEdit) doc.OnFileSaveSource();
    results[fastEdit ? 1 : 0] = WavData(m_source);
    // The length stays: the clip's tail after the ramp lies over the file, it is not inserted.
    EXPECT_EQ(results[fastEdit ? 1 : 0].size(), m_data.size());
    m_boxes.Answer({platform::IDNO});
    EXPECT_TRUE(doc.SaveModified());
    m_view.reset();
    m_doc.reset();
  }
  EXPECT_TRUE(SameBytes(results[1], results[0]));
  EXPECT_EQ(At(results[0], 2200), 20000);
}

TEST_F(VexorDocCrossfadeTest, FileCrossfadeKeepsAnUndoStepForTheDestination) {
  CVexorDoc& doc = Open(false);
  EXPECT_FALSE(doc.OnUpdateCmdUI(ID_FILE_CROSSFADE)->enabled);
  EXPECT_EQ(doc.RunCrossfade(true, FadeInClip(), false, nullptr), kCrossfadeNotStarted);
  const std::string dest = (m_work / "dest.wav").string();
  const std::string destData = Constant(4000, -3000);
  WriteRawWav(dest, m_format, destData);
  doc.m_strDestPath = dest;
  m_view->SetDestinationPath(dest);
  EXPECT_TRUE(doc.OnUpdateCmdUI(ID_FILE_CROSSFADE)->enabled);
  Select(Pane(), 0, 2000);
  Select(m_view->GetDestPane(), 4000, 6000);
  // The source pane is active: the step is still the destination's.
  EXPECT_EQ(doc.RunCrossfade(true, FadeInClip(), false, nullptr), kCrossfadeDone);
  const std::string after = WavData(dest);
  EXPECT_NEAR(At(after, 2000), -3000, 30);
  EXPECT_NEAR(At(after, 2999), 1000, 30);
  EXPECT_TRUE(SameBytes(WavData(m_source), m_data));
  ASSERT_EQ(doc.m_Undo.GetCount(), 1);
  EXPECT_EQ(doc.m_Undo.GetStep(0)->filePath, dest);
  EXPECT_EQ(doc.m_Undo.GetStep(0)->inSourcePane, 0);
  doc.OnEditUndo();
  EXPECT_TRUE(SameBytes(WavData(dest), destData));
  EXPECT_TRUE(SameBytes(WavData(m_source), m_data));
}

TEST_F(VexorDocCrossfadeTest, FilePreviewPlaysTheMixAndWritesNothing) {
  CVexorDoc& doc = Open(false);
  const std::string dest = (m_work / "dest.wav").string();
  const std::string destData = Constant(4000, -3000);
  WriteRawWav(dest, m_format, destData);
  doc.m_strDestPath = dest;
  m_view->SetDestinationPath(dest);
  Select(Pane(), 0, 2000);
  Select(m_view->GetDestPane(), 4000, 6000);
  doctest::FakeTransport transport;
  doctest::TransportScope scope(&transport);
  EXPECT_EQ(doc.RunCrossfade(true, FadeInClip(), true, nullptr), kCrossfadeDone);
  EXPECT_EQ(transport.starts, 1);
  ASSERT_EQ(transport.played.size(), 1000u);
  EXPECT_NEAR(transport.played.front() / 256, -3000, 30);
  EXPECT_NEAR(transport.played.back() / 256, 1000, 30);
  EXPECT_TRUE(SameBytes(WavData(dest), destData));
  EXPECT_EQ(doc.m_Undo.GetCount(), 0);
  EXPECT_EQ(g_CrossfadeRunning, 0);
}

TEST_F(VexorDocCrossfadeTest, DoCrossfadeDuringARunCancelsItAndTheFileIsPutBack) {
  CVexorDoc& doc = Open(false);
  SetClipboard(3000, 20000);
  Select(Pane(), 0, 6000);
  RecordingObserver observer;
  int secondAnswer = -99;
  // The user presses the button again while the run pumps its messages.
  auto previous = platform::SetPumpHandler([&] {
    if (secondAnswer == -99) secondAnswer = doc.RunCrossfade(false, FadeInClip(), false, nullptr);
  });
  EXPECT_EQ(doc.RunCrossfade(false, FadeInClip(), false, &observer), kCrossfadeFailed);
  platform::SetPumpHandler(previous);
  EXPECT_EQ(secondAnswer, kCrossfadeCancelRequested);
  EXPECT_EQ(g_CrossfadeRunning, 0);
  EXPECT_EQ(observer.states, (std::vector<bool>{true, false}));
  EXPECT_TRUE(SameBytes(WavData(m_source), m_data));
  EXPECT_EQ(doc.m_Undo.GetCount(), 0);
  // Without a clipboard wave nothing starts, and the dialog stays usable for a later run.
  ReleaseClipboardWave();
  EXPECT_EQ(doc.RunCrossfade(false, FadeInClip(), false, &observer), kCrossfadeNotStarted);
  EXPECT_EQ(g_CrossfadeRunning, 0);
  g_Abort = 0;
  SetClipboard(100, 20000);
  EXPECT_EQ(doc.RunCrossfade(true, FadeInClip(), true, nullptr), kCrossfadeNotStarted);  // no destination
  EXPECT_EQ(doc.RunCrossfade(false, FadeInClip(), true, nullptr), kCrossfadeNotStarted);  // paste mode: no preview
  EXPECT_TRUE(SameBytes(WavData(m_source), m_data));
  EXPECT_EQ(doc.RunCrossfade(false, FadeInClip(), false, nullptr), kCrossfadeDone);
}

TEST_F(VexorDocCrossfadeTest, TheOpenersAskTheHostForTheDialogInItsMode) {
  CVexorDoc& doc = Open(false);
  doc.OnEditCrossfade();
  doc.OnFileCrossfade();
  EXPECT_EQ(HeadlessHost().crossfadeDialogs, (std::vector<bool>{false, true}));
  EXPECT_EQ(LevelTenthsToPercent(0), 100);
  EXPECT_EQ(LevelTenthsToPercent(-60), 50);
  EXPECT_EQ(LevelTenthsToPercent(120), 398);
}

}  // namespace
