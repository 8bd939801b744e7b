#pragma once
// The audio document's test bench: a document on a generated WAV with the real pane model as its
// view, the headless host, the clipboard and the settings reset for each test.
#include <filesystem>
#include <memory>
#include <string>

#include "DocTestUtil.h"
#include "DocumentTestUtil.h"
#include "document/ClipboardWave.h"
#include "document/CutList.h"
#include "document/DocumentHost.h"
#include "document/VexorDoc.h"
#include "document/WaveUtils.h"
#include "platform/Globals.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "views/model/VexorViewModel.h"

namespace doctest {

class DocBench : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    m_savedTemp = GetTempFolderString();
    m_savedGlobals = GetGlobals();
    m_work = m_temp / "work";
    m_tmp = m_temp / "tmp";
    std::filesystem::create_directories(m_work);
    std::filesystem::create_directories(m_tmp);
    SetTempFolderString(m_tmp.string());
    GetGlobals().UseLocalTempDir = false;
    GetGlobals().AskSaveCutList = 0;
    InstallCutListFactory();
    InstallWaveUtilsServices();
    HeadlessHost() = HeadlessDocumentHost();
    ReleaseClipboardWave();
    ClipboardService().Empty();
    g_LeftOnly = g_RightOnly = 0;
    m_format = MakeWaveFormat(1, 2, 8000, 16);
    m_source = (m_work / "rec.wav").string();
    m_data = RandomBytes(8000, 7);
    WriteRawWav(m_source, m_format, m_data);
  }
  void TearDown() override {
    m_view.reset();
    m_doc.reset();
    ReleaseClipboardWave();
    g_LeftOnly = g_RightOnly = 0;
    g_Busy = 0;
    GetGlobals() = m_savedGlobals;
    SetTempFolderString(m_savedTemp);
    VxTest::TearDown();
  }

  // Opens the document on the source in the given mode with the pane model as its view.
  CVexorDoc& Open(bool fastEdit, const std::string& path = {}) {
    GetGlobals().SingleFileMode = fastEdit ? 1 : 0;
    m_doc = std::make_unique<CVexorDoc>();
    EXPECT_TRUE(m_doc->OnOpenDocument(path.empty() ? m_source : path));
    m_view = std::make_unique<CVexorViewModel>();
    m_view->FastEdit = fastEdit;
    m_view->AttachSource(&m_doc->m_SourceWave, &m_doc->m_DestWave);
    m_doc->SetView(m_view.get());
    return *m_doc;
  }

  // A fresh filter result as the processing driver leaves it (the lower pane builds its peak file).
  std::string MakeFreshDestination(const std::string& name = "dest.wav") {
    const std::string dest = (m_work / name).string();
    WriteRawWav(dest, m_format, RandomBytes(4000, 9));
    m_doc->m_strDestPath = dest;
    m_view->SetDestinationPath(dest);
    m_doc->m_bDestUnsaved = 1;
    m_doc->SetModifiedFlag(true);
    return dest;
  }

  void Select(IWavePane* pane, uint32_t start, uint32_t end) {
    pane->SetSelectionStart(start);
    pane->SetSelectionEnd(end);
  }

  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

  std::string m_savedTemp;
  CVxGlobals m_savedGlobals;
  std::filesystem::path m_work, m_tmp;
  WAVEFORMATEX m_format;
  std::string m_source;
  std::string m_data;
  std::unique_ptr<CVexorViewModel> m_view;
  std::unique_ptr<CVexorDoc> m_doc;
};

}  // namespace doctest
