// The driver on a real headless document: CVexorDoc with the pane model as its view, seen through
// the document library's adapters. A restoration filter writes what the filter harness writes, and
// FastEdit queues the result on the document's real cut list.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "document/CutList.h"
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

class DriverDocumentTest : public VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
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
    AddClick(samples, 1, 3000, 0.9, 3);
    source = (m_temp / "rec.wav").string();
    WriteWav(source, WavSpec{.sampleRate = 8000}, samples);
  }
  void TearDown() override {
    link.reset();
    view.reset();
    document.reset();
    SetDriverShell(previousShell);
    SetEditEngine(nullptr);
    GetGlobals() = saved;
    VxTest::TearDown();
  }
  void Open(bool fastEdit) {
    GetGlobals().SingleFileMode = fastEdit ? 1 : 0;
    document = std::make_unique<CVexorDoc>();
    ASSERT_TRUE(document->OnOpenDocument(source));
    view = std::make_unique<CVexorViewModel>();
    view->FastEdit = fastEdit;
    view->AttachSource(&document->m_SourceWave, &document->m_DestWave);
    document->SetView(view.get());
    link = std::make_unique<CDocumentDriverLink>(*document);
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
  view->Source.SetSelectionEnd(view->Source.GetLength());
  CMedianFilter median;
  dialog.filter = &median;
  ASSERT_EQ(ProcessingDriver().RunFilter(6, &dialog, 0, kModeAutomatic), 1);
  const std::string dest = document->m_strDestPath;
  ASSERT_FALSE(dest.empty());
  EXPECT_EQ(document->m_bDestUnsaved, 1);
  EXPECT_TRUE(document->IsModified());
  EXPECT_EQ(view->Dest.GetLength(), 24000u);  // the lower pane shows the result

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
  view->Source.SetSelectionStart(4000);
  view->Source.SetSelectionEnd(8000);
  CGainFilter half(1, 2);
  dialog.filter = &half;
  ASSERT_EQ(ProcessingDriver().RunFilter(13, &dialog, 0, kModeAutomatic), 1);
  EXPECT_EQ(ReadBytes(source), before);  // the recording itself is untouched
  EXPECT_TRUE(document->m_strDestPath.empty());

  // The edited stream carries the filtered range between the untouched parts.
  ICutList* cuts = document->m_SourceWave.GetCutList();
  ASSERT_NE(cuts, nullptr);
  ASSERT_EQ(cuts->GetTotalBytes(), 24000u);
  std::vector<int16_t> stream(12000);
  cuts->Seek(0, 0);
  ASSERT_EQ(cuts->Read(stream.data(), 24000), 24000);
  auto q = [](int32_t s) { return static_cast<int16_t>(s >> 8); };
  EXPECT_EQ(stream[1999], q(samples[1999]));
  EXPECT_EQ(stream[2000], static_cast<int16_t>((q(samples[2000]) * 256 / 2) >> 8));
  EXPECT_EQ(stream[3999], static_cast<int16_t>((q(samples[3999]) * 256 / 2) >> 8));
  EXPECT_EQ(stream[4000], q(samples[4000]));
}

}  // namespace
