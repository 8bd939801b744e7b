// The driver on a real headless document: CVexorDoc with the pane model as its view, seen through
// the document library's adapters. A restoration filter writes what the filter harness writes, and
// FastEdit queues the result on the document's real cut list.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "document/CutList.h"
#include "filters/framework/BatchEdit.h"
#include "platform/Profile.h"
#include "document/DocumentHost.h"
#include "document/DriverServices.h"
#include "document/VexorDoc.h"
#include "document/WaveUtils.h"
#include "filters/framework/DriverFakes.h"
#include "filters/framework/HeadlessRun.h"
#include "filters/framework/ProcessingDriver.h"
#include "filters/restoration/MedianFilter.h"
#include "FrameworkTestUtil.h"
#include "platform/Globals.h"
#include "settings/VxGlobals.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "TestFilters.h"
#include "views/model/VexorViewModel.h"

using namespace vxtest;

namespace {

// Fixture for one mono 16-bit recording of 12000 samples at 8000 Hz, which is 24000 bytes of data.
// SetUp writes the file and installs the services; each test then calls Open to choose the editing
// mode.
class DriverDocumentTest : public VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    // The whole settings object is copied before the lines below change it, so that TearDown can
    // put everything back at once.
    saved = GetGlobals();
    SetTempFolderString(m_temp.path().string());
    GetGlobals().LoopPreview = 0;
    GetGlobals().UseStatusProgress = 0;
    GetGlobals().UseLocalTempDir = false;
    GetGlobals().AskSaveCutList = 0;
    InstallCutListFactory();
    InstallWaveUtilsServices();
    InstallDriverServices();
    previousShell = SetDriverShell(&shell);
    samples = Tone(440.0, 0.3, 8000, 12000);
    // The click gives the median filter something to remove; a clean tone might come out unchanged
    // and prove little.
    AddClick(samples, 1, 3000, 0.9, 3);
    source = (m_temp / "rec.wav").string();
    WriteWav(source, WavSpec{.sampleRate = 8000}, samples);
  }
  void TearDown() override {
    // The link was built on the document, so it goes before the document does.
    link.reset();
    view.reset();
    document.reset();
    // The registered shell is a member of this fixture, so the pointer to it must be withdrawn
    // before the fixture is destroyed.
    SetDriverShell(previousShell);
    SetEditEngine(nullptr);
    GetGlobals() = saved;
    VxTest::TearDown();
  }
  void Open(bool fastEdit) {
    // The mode is set before the document is created, so that it already applies when the file is
    // opened.
    GetGlobals().SingleFileMode = fastEdit ? 1 : 0;
    document = std::make_unique<CVexorDoc>();
    ASSERT_TRUE(document->OnOpenDocument(source));
    view = std::make_unique<CVexorViewModel>();
    view->FastEdit = fastEdit;
    view->AttachSource(&document->m_SourceWave, &document->m_DestWave);
    document->SetView(view.get());
    link = std::make_unique<CDocumentDriverLink>(*document);
    // The driver reaches the document through the shell's current view, so RunFilter needs this
    // step first.
    shell.view = link->GetDriverView();
  }

  CVxGlobals saved;
  FakeDriverShell shell;
  IDriverShell* previousShell = nullptr;
  std::vector<int32_t> samples;
  std::string source;
  std::unique_ptr<CVexorDoc> document;
  std::unique_ptr<CVexorViewModel> view;
  std::unique_ptr<CDocumentDriverLink> link;
  FakeDialog dialog;
};

TEST_F(DriverDocumentTest, RestorationFilterWritesWhatTheHarnessWrites) {
  Open(false);
  view->Source.SetSelectionStart(0);
  // Selections are counted in bytes: the whole recording runs from 0 to 24000, two bytes for each
  // of its 12000 samples.
  view->Source.SetSelectionEnd(view->Source.GetLength());
  CMedianFilter median;
  dialog.filter = &median;
  ASSERT_EQ(ProcessingDriver().RunFilter(6, &dialog, 0, kModeAutomatic), 1);
  const std::string dest = document->m_strDestPath;
  ASSERT_FALSE(dest.empty());
  EXPECT_EQ(document->m_bDestUnsaved, 1);
  EXPECT_TRUE(document->IsModified());
  EXPECT_EQ(view->Dest.GetLength(), 24000u);  // the lower pane shows the result

  // A second filter object is used so that no state left by the driver's run can influence the
  // reference.
  CMedianFilter reference;
  ASSERT_EQ(RunFiltersOverWav({&reference}, source, m_temp / "harness.wav"), kRunDone);
  const auto ours = ReadWavSamples(dest);
  EXPECT_EQ(ours, ReadWavSamples(m_temp / "harness.wav"));
  EXPECT_NE(ours, ReadWavSamples(source));  // the click was treated
  EXPECT_EQ(ReadWavSamples(source).size(), 12000u);
}

TEST_F(DriverDocumentTest, FastEditQueuesTheResultOnTheCutList) {
  Open(true);
  const std::string before = ReadBytes(source);
  // Bytes 4000 to 8000 are samples 2000 to 3999; the end is exclusive, which is why the checks
  // below look at 1999, 2000, 3999 and 4000.
  view->Source.SetSelectionStart(4000);
  view->Source.SetSelectionEnd(8000);
  CGainFilter half(1, 2);
  dialog.filter = &half;
  ASSERT_EQ(ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic), 1);
  EXPECT_EQ(ReadBytes(source), before);  // the recording itself is untouched
  // The result lives in the cut list here, so no destination file is named.
  EXPECT_TRUE(document->m_strDestPath.empty());

  // The edited stream carries the filtered range between the untouched parts.
  ICutList* cuts = document->m_SourceWave.GetCutList();
  ASSERT_NE(cuts, nullptr);
  ASSERT_EQ(cuts->GetTotalBytes(), 24000u);
  std::vector<int16_t> stream(12000);
  cuts->Seek(0, 0);
  ASSERT_EQ(cuts->Read(stream.data(), 24000), 24000);
  // The test samples are on a 24-bit scale and the file holds 16 bits: a value of 25600 is stored
  // as 100.
  auto q = [](int32_t s) { return static_cast<int16_t>(s >> 8); };
  EXPECT_EQ(stream[1999], q(samples[1999]));
  // Follows the filter's arithmetic: the 16-bit value is raised to 24 bits, halved and shifted
  // back. 101 becomes 25856, then 12928, then 50. The shift rounds down, so -101 gives -51, which
  // a plain division by 2 would not.
  EXPECT_EQ(stream[2000], static_cast<int16_t>((q(samples[2000]) * 256 / 2) >> 8));
  EXPECT_EQ(stream[3999], static_cast<int16_t>((q(samples[3999]) * 256 / 2) >> 8));
  EXPECT_EQ(stream[4000], q(samples[4000]));
}

TEST_F(DriverDocumentTest, FastEditLengthChangeQueuesAFilterEditAndMovesTheSelectionEnd) {
  Open(true);
  view->Source.SetSelectionStart(4000);
  view->Source.SetSelectionEnd(6000);
  CTripleFilter triple;  // writes each sample three times, as a speed change lengthens
  dialog.filter = &triple;
  ASSERT_EQ(ProcessingDriver().RunFilter(21, &dialog, 0, kModeAutomatic), 1);
  ICutList* cuts = document->m_SourceWave.GetCutList();
  ASSERT_NE(cuts, nullptr);
  // The selected 2000 bytes become 6000, so the stream grows by 4000 to 28000.
  EXPECT_EQ(cuts->GetTotalBytes(), 24000u + 2 * 2000u);
  // The end moves with the longer result, to 10000, so the selection still covers just the
  // filtered part.
  EXPECT_EQ(view->Source.GetSelectionEnd(), 4000u + 6000u);
}

// A batch host over real documents: each file opens as a CVexorDoc with the pane model as its view;
// every filter dialog is a fake one of a gain filter, whose Run goes to the real driver.
class DocumentBatchHost : public IBatchHost {
 public:
  explicit DocumentBatchHost(FakeDriverShell& s) : shell(s) {}
  // Type and name are ignored: each call makes a new dialog and gain filter that point at each
  // other, and the host keeps the dialog because the caller gets a bare pointer.
  CFilterDialogLink* OpenFilterDialog(int, const std::string&) override {
    dialogs.push_back(std::make_unique<FakeDialog>());
    auto* filter = new CGainFilter();
    filter->m_pDialog = dialogs.back().get();
    dialogs.back()->filter = filter;
    return dialogs.back().get();
  }
  IDriverDocument* OpenDocument(const std::string& path) override {
    auto document = std::make_unique<CVexorDoc>();
    // A failed open returns before anything is stored, so the shell keeps its earlier view.
    if (!document->OnOpenDocument(path)) return nullptr;
    auto view = std::make_unique<CVexorViewModel>();
    view->AttachSource(&document->m_SourceWave, &document->m_DestWave);
    document->SetView(view.get());
    links.push_back(std::make_unique<CDocumentDriverLink>(*document));
    // The shell's view follows the file opened last, so the driver works on that one.
    shell.view = links.back()->GetDriverView();
    // Moving the unique_ptr does not move the document itself, so the pointers already given to
    // the link and the view stay valid.
    documents.push_back(std::move(document));
    views.push_back(std::move(view));
    return links.back()->GetDriverDocument();
  }
  FakeDriverShell& shell;
  std::vector<std::unique_ptr<FakeDialog>> dialogs;
  std::vector<std::unique_ptr<CVexorDoc>> documents;
  std::vector<std::unique_ptr<CVexorViewModel>> views;
  // Members are destroyed in reverse order, so the links go before the documents they were built
  // on.
  std::vector<std::unique_ptr<CDocumentDriverLink>> links;
};

TEST_F(DriverDocumentTest, BatchOfThreeFilesThroughAPresetNormaliseAndASampleRateChange) {
  GetGlobals().PresetPath = (m_temp / "Presets").string();
  GetGlobals().UseSounds = 0;
  CGainFilter preset(1, 2);
  // The batch's filters are created with default values; the factor 1/2 reaches them through this
  // saved preset, looked up by name.
  ASSERT_EQ(preset.SavePreset("Half"), 1);
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    files.push_back((m_temp / ("take" + std::string(1, static_cast<char>('a' + i)) + ".wav")).string());
    WriteWav(files.back(), WavSpec{.sampleRate = 8000}, Tone(300.0 + 50 * i, 0.2, 8000, 8000));
  }
  DocumentBatchHost host(shell);
  IBatchHost* previousHost = SetBatchHost(&host);
  CBatchEdit batch;
  batch.m_nRangeMode = 0;
  batch.m_FileList = files;
  // Finds the row by type, so the test does not depend on the order of the operation table; -1
  // means no such row.
  auto rowOf = [](int type) {
    for (int row = 0; row < kBatchOperationRows; ++row)
      if (g_BatchOperations[row].type == type) return row;
    return -1;
  };
  // Gives an empty string when the tool is absent or fails; callers test HaveTool first, so a
  // machine without it skips these checks.
  auto soxi = [](const std::string& option, const std::string& path) {
    std::string text;
    return HaveTool("soxi") && RunTool({"soxi", option, path}, &text) == 0 ? text : std::string();
  };

  // A filter with a named preset.
  batch.OnClickOperationList(rowOf(13));
  batch.m_strPresetName = "Half";
  std::vector<std::string> filtered;
  // The names are taken once the operation and preset are set, and before the run that writes
  // them.
  for (const std::string& f : files) filtered.push_back(batch.MakeOutputName(f, ""));
  batch.OnRunBatch();
  for (size_t i = 0; i < files.size(); ++i) {
    auto in = ReadWavSamples(files[i]);
    auto out = ReadWavSamples(filtered[i]);
    ASSERT_EQ(out.size(), in.size()) << filtered[i];
    // The output is 16-bit, so the low 8 bits are lost after halving: 25856 becomes 12928, then
    // 50, and reads back as 12800.
    EXPECT_EQ(out[777], ((in[777] / 2) >> 8) * 256);
    if (HaveTool("soxi")) {
      EXPECT_EQ(soxi("-s", filtered[i]), "8000\n");
    }
  }

  // Normalise to -6 dB, in place.
  platform::WriteProfileInt("GainNormalize", "LastGain", -60);
  batch.OnClickOperationList(rowOf(kBatchNormalize));
  batch.OnRunBatch();
  for (const std::string& f : files) {
    int32_t peak = 0;
    for (int32_t s : ReadWavSamples(f)) peak = std::max(peak, std::abs(s));
    // 8388608 is full scale for 24-bit samples, which turns the peak into a fraction to compare
    // with 0.501.
    EXPECT_NEAR(peak / 8388608.0, 0.501, 0.01) << f;
  }

  // 16 bits at 22050 Hz into new files beside the sources.
  batch.OnClickOperationList(rowOf(kBatchSampleRate));
  batch.m_pPresetBox->SetCurSel(7);  // 16 bits, 22050 Hz, no dither
  std::vector<std::string> converted;
  for (const std::string& f : files) converted.push_back(batch.MakeOutputName(f, "wav"));
  batch.OnRunBatch();
  for (const std::string& c : converted) {
    ASSERT_TRUE(std::filesystem::exists(c)) << c;
    if (HaveTool("soxi")) {
      EXPECT_EQ(soxi("-r", c), "22050\n");
    }
  }
  EXPECT_NE(m_boxes.LastText().find("Batch processing is complete."), std::string::npos);
  // The host is a local object, so the earlier one is put back before it goes out of scope.
  SetBatchHost(previousHost);
}

}  // namespace
