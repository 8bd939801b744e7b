// The audio document in the MDI area: template 131 makes the real document in a child frame, its
// commands come through the frame's routing, it closes through the host after its command, the
// clipboard wave lives on the system clipboard, the view maker can be replaced, a wave file
// without an extension opens, and a due timed recording reaches the frame.
#include <QClipboard>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>

#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>

#include "AppTestSupport.h"
#include "app/AudioDoc.h"
#include "app/ChildFrame.h"
#include "app/DocumentServices.h"
#include "app/FrameDriverHost.h"
#include "devices/TimerRecord.h"
#include "filters/framework/FrameworkTestUtil.h"
#include "filters/framework/ProcessingDriver.h"
#include "filters/framework/TestFilters.h"
#include "platform/Globals.h"
#include "support/TestWav.h"
#include "document/ClipboardWave.h"
#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "resources/ResourceIds.h"
#include "views/model/VexorViewModel.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

using AudioDocumentTest = AudioAppTest;

TEST_F(AudioDocumentTest, TheRealDocumentOpensInAChildFrameAndTakesItsCommandsThroughTheFrame) {
  Start({});
  GetGlobals().SingleFileMode = 0;
  const std::string wave = MakeWave("take.wav");
  ASSERT_EQ(m_app->OpenWaveFile(wave), 0);
  app::CAudioDoc* doc = ActiveAudioDoc();
  ASSERT_NE(doc, nullptr);
  CVexorDoc& vexor = doc->GetVexorDoc();
  EXPECT_EQ(vexor.GetPathName(), wave);
  // The stand-in view is the document's view until the main view registers.
  ASSERT_NE(dynamic_cast<app::CAudioInfoView*>(Frame()->ActiveView()), nullptr);
  EXPECT_NE(vexor.GetView(), nullptr);
  EXPECT_EQ(Frame()->IndicatorPane(ID_INDICATOR_CHANNELS)->text(), "Stereo");

  // Select All, then Cut: the document's table answers through the menus' routing, and the undo
  // drop-down shows the cut.
  Frame()->OnCommand(ID_EDIT_SELECTALL);
  IWavePane* pane = vexor.GetView()->GetSourcePane();
  EXPECT_EQ(pane->GetSelectionEnd() - pane->GetSelectionStart(), pane->GetLength());
  Frame()->UpdateCommandUI();
  EXPECT_TRUE(Frame()->Action(ID_EDIT_COPY)->isEnabled());
  Frame()->OnCommand(ID_EDIT_CUT);
  EXPECT_TRUE(vexor.IsModified());
  QMenu* undo = Frame()->DropDownMenu(1951);
  ASSERT_NE(undo, nullptr);
  Frame()->FillUndoMenu(undo);
  ASSERT_GE(undo->actions().size(), 2);
  EXPECT_EQ(undo->actions()[1]->text().left(17), "Undo Source: Cut ");
}

TEST_F(AudioDocumentTest, FileCloseAsksOnceAndTheWindowGoesAfterTheCommandReturned) {
  Start({});
  // FastEdit: a queued edit makes the document ask whether to save.
  GetGlobals().SingleFileMode = 1;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Frame()->OnCommand(ID_EDIT_SELECTALL);
  Frame()->OnCommand(ID_EDIT_CUT);
  ASSERT_TRUE(ActiveAudioDoc()->GetVexorDoc().IsModified());
  const size_t before = m_boxes.Count();
  m_boxes.Answer({platform::IDNO});
  Frame()->OnCommand(ID_FILE_CLOSE);
  // Still there while the command runs; gone once the queue ran, with one question asked.
  EXPECT_EQ(Frame()->Children().size(), 1u);
  Settle();
  EXPECT_TRUE(Frame()->Children().empty());
  EXPECT_EQ(m_boxes.Count(), before + 1);

  // Closing the window itself asks too, and Cancel keeps it.
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("second.wav")), 0);
  Frame()->OnCommand(ID_EDIT_SELECTALL);
  Frame()->OnCommand(ID_EDIT_CUT);
  m_boxes.Answer({platform::IDCANCEL});
  EXPECT_FALSE(Frame()->ActiveChild()->close());
  Settle();
  EXPECT_EQ(Frame()->Children().size(), 1u);
  EXPECT_EQ(m_boxes.Count(), before + 2);
}

TEST_F(AudioDocumentTest, TabAndTitleShowTheModifiedStateAndFollowSaveSourceAsToTheNewFile) {
  Start({});
  GetGlobals().SingleFileMode = 1;
  Frame()->SetUseTabs(true);
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  QTabBar* tabs = Frame()->MdiArea()->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  auto shown = [&] {
    Frame()->UpdateCommandUI();
    QApplication::processEvents();
    return std::make_pair(tabs->tabText(tabs->currentIndex()).toStdString(), Frame()->isWindowModified());
  };
  EXPECT_EQ(shown(), std::make_pair(std::string("take.wav"), false));
  Frame()->OnCommand(ID_EDIT_SELECTALL);
  Frame()->OnCommand(ID_EDIT_CUT);
  EXPECT_EQ(shown(), std::make_pair(std::string("take.wav*"), true));

  const std::string saved = (m_temp / "take edited.wav").string();
  ScriptDialogs().savePath = saved;
  Frame()->OnCommand(ID_FILE_SAVESOURCEAS);
  EXPECT_EQ(shown(), std::make_pair(std::string("take edited.wav"), false));
  EXPECT_EQ(Frame()->windowTitle().toStdString().rfind("take edited.wav[*] - ", 0), 0u);
  EXPECT_EQ(Frame()->Children().size(), 1u);
  EXPECT_EQ(ActiveAudioDoc()->GetVexorDoc().GetPathName(), saved);
  // Closing asks nothing: the edit is saved in the file the window now shows.
  const size_t before = m_boxes.Count();
  Frame()->OnCommand(ID_FILE_CLOSE);
  Settle();
  EXPECT_TRUE(Frame()->Children().empty());
  EXPECT_EQ(m_boxes.Count(), before);
}

TEST_F(AudioDocumentTest, TheClipboardWaveIsAnnouncedOnTheSystemClipboardAndEndsWithItsWindow) {
  Start({});
  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Frame()->OnCommand(ID_EDIT_SELECTALL);
  Frame()->OnCommand(ID_EDIT_COPY);
  const std::string clip = ClipboardFilePath();
  ASSERT_FALSE(clip.empty());
  EXPECT_TRUE(fs::exists(clip));
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat(app::CQtClipboardService::kMimeType));
  EXPECT_TRUE(ClipboardService().IsWaveOffered());
  Frame()->UpdateCommandUI();

  // Another program's copy takes the offer away, and emptying leaves its content alone.
  QApplication::clipboard()->setText("someone else's text");
  EXPECT_FALSE(ClipboardService().IsWaveOffered());
  ClipboardService().Empty();
  EXPECT_EQ(QApplication::clipboard()->text(), "someone else's text");

  // Copy again, close the window: the clipboard file and the announcement go with it.
  Frame()->OnCommand(ID_EDIT_COPY);
  const std::string second = ClipboardFilePath();
  ASSERT_TRUE(fs::exists(second));
  ASSERT_TRUE(ClipboardService().IsWaveOffered());
  ASSERT_TRUE(Frame()->ActiveChild()->close());
  Settle();
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(ClipboardFilePath().empty());
  data = QApplication::clipboard()->mimeData();
  EXPECT_FALSE(data && data->hasFormat(app::CQtClipboardService::kMimeType));
}

TEST_F(AudioDocumentTest, TheHostFindsOtherDocumentsOpensResultsAndTheRegisteredViewMakerIsUsed) {
  Start({});
  const std::string a = MakeWave("a.wav");
  const std::string b = MakeWave("b.wav");
  ASSERT_EQ(m_app->OpenWaveFile(a), 0);
  CVexorDoc* first = &ActiveAudioDoc()->GetVexorDoc();
  // The document's own request to open a file makes a second window and hands its document back.
  CVexorDoc* second = DocumentHost().OpenDocumentFile(b);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetPathName(), b);
  EXPECT_TRUE(DocumentHost().IsDocumentOpen(a, second));
  EXPECT_FALSE(DocumentHost().IsDocumentOpen(a, first));
  EXPECT_FALSE(DocumentHost().IsDocumentOpen((m_temp / "A.wav").string(), nullptr));

  // The main view's maker, once registered, makes the view of the next document.
  int made = 0;
  app::SetAudioViewMaker([&](app::CAudioDoc* doc) -> app::CView* {
    ++made;
    return new app::CView(doc);
  });
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("c.wav")), 0);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(dynamic_cast<app::CAudioInfoView*>(Frame()->ActiveView()), nullptr);
}

// A view that notes the activation calls it gets: (activate, activated, deactivated).
class ActivationRecordingView : public app::CView {
 public:
  struct Call {
    bool activate;
    app::CView* activated;
    app::CView* deactivated;
  };
  ActivationRecordingView(app::CDocument* doc, std::vector<std::pair<app::CView*, Call>>* log)
      : app::CView(doc), m_log(log) {}
  void OnActivateView(bool activate, app::CView* activated, app::CView* deactivated) override {
    m_log->push_back({this, {activate, activated, deactivated}});
  }

 private:
  std::vector<std::pair<app::CView*, Call>>* m_log;
};

TEST_F(AudioDocumentTest, ViewsAreToldWhenAnotherAudioWindowBecomesActive) {
  Start({});
  std::vector<std::pair<app::CView*, ActivationRecordingView::Call>> log;
  app::SetAudioViewMaker([&](app::CAudioDoc* doc) -> app::CView* { return new ActivationRecordingView(doc, &log); });
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("a.wav")), 0);
  app::CChildFrame* first = Frame()->ActiveChild();
  app::CView* a = Frame()->ActiveView();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, a);
  EXPECT_TRUE(log[0].second.activate);
  EXPECT_EQ(log[0].second.deactivated, nullptr);

  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("b.wav")), 0);
  app::CView* b = Frame()->ActiveView();
  ASSERT_NE(a, b);
  // The view losing the activation hears first, then the one gaining it; both name both.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].first, a);
  EXPECT_FALSE(log[1].second.activate);
  EXPECT_EQ(log[1].second.activated, b);
  EXPECT_EQ(log[2].first, b);
  EXPECT_TRUE(log[2].second.activate);
  EXPECT_EQ(log[2].second.deactivated, a);

  Frame()->MdiArea()->setActiveSubWindow(first);
  Settle();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[4].first, a);
  EXPECT_EQ(log[4].second.deactivated, b);

  // Closing the active window hands the activation to the other one while the closing view lives.
  ASSERT_TRUE(first->close());
  Settle();
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[5].first, a);
  EXPECT_FALSE(log[5].second.activate);
  EXPECT_EQ(log[6].first, b);
  EXPECT_TRUE(log[6].second.activate);
  EXPECT_EQ(log[6].second.deactivated, a);
  // A window opened after that starts a new exchange with the view that is active.
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("c.wav")), 0);
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[7].first, b);
  EXPECT_EQ(log[8].second.deactivated, b);
}

TEST_F(AudioDocumentTest, AWaveFileWithoutExtensionOpensAndOtherFilesWithoutOneAreRefusedWithTheWaveError) {
  Start({});
  const std::string wave = MakeWave("take.wav");
  const std::string bare = (m_temp / "take").string();
  fs::rename(wave, bare);
  ASSERT_EQ(m_app->OpenWaveFile(bare), 0);
  EXPECT_EQ(Frame()->IndicatorPane(ID_INDICATOR_CHANNELS)->text(), "Stereo");
  EXPECT_EQ(ActiveAudioDoc()->GetVexorDoc().GetPathName(), bare);
  EXPECT_EQ(m_boxes.Count(), 0u);

  WriteBytes(m_temp / "notes", "just some text, no RIFF here");
  EXPECT_EQ(m_app->OpenWaveFile((m_temp / "notes").string()), 1);
  EXPECT_EQ(Frame()->Children().size(), 1u);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.LastText().rfind((m_temp / "notes").string() + "\nThis file has no extension", 0), 0u)
      << m_boxes.LastText();
}

TEST_F(AudioDocumentTest, ADueTimedRecordingStartsThroughTheFramesOwnCopyOfThePath) {
  RecordingStartSpy spy;
  m_frameWindows = &spy;
  Start({});
  CTimerRecordThread& timer = TimerRecordThread();
  std::atomic<int> waits{0};
  // The start comes due at once; the stop never does (the wait is cancelled).
  timer.waiter = [&](std::time_t, const std::atomic<bool>&) { return waits++ == 0; };
  CVXEvent event;
  event.file = (m_temp / "timed.wav").string();
  ASSERT_TRUE(timer.Start(event));
  ASSERT_TRUE(vxtest::WaitUntil([&] { return waits >= 2; }));
  timer.Cancel();
  timer.waiter = nullptr;
  Settle();
  EXPECT_EQ(spy.started, std::vector<std::string>{event.file});
}

TEST_F(AudioDocumentTest, AFilterRunFromTheFrameWritesTheDestinationAndShowsItInTheLowerPane) {
  Start({});
  GetGlobals().SingleFileMode = 0;
  GetGlobals().UseStatusProgress = 0;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Frame()->OnCommand(ID_EDIT_SELECTALL);
  CVexorDoc& doc = ActiveAudioDoc()->GetVexorDoc();
  // The driver finds the active view through the frame.
  ASSERT_NE(m_app->DriverShellHost()->GetActiveWaveView(), nullptr);

  vxtest::CGainFilter filter(1, 2);
  vxtest::FakeDialog dialog;
  dialog.filter = &filter;
  ASSERT_EQ(Frame()->RunFilter(13, &dialog, 0, kModeAutomatic), 1);
  Settle();
  const std::string dest = doc.m_strDestPath;
  ASSERT_FALSE(dest.empty());
  EXPECT_TRUE(fs::exists(dest));
  EXPECT_EQ(doc.m_bDestUnsaved, 1);
  EXPECT_EQ(static_cast<app::CAudioInfoView*>(Frame()->ActiveView())->Model().DestinationPath, dest);
  // Half the level of the source, sample for sample.
  const auto in = ReadWavSamples(doc.GetPathName());
  const auto out = ReadWavSamples(dest);
  ASSERT_EQ(in.size(), out.size());
  EXPECT_EQ(out[100], (in[100] / 2) / 256 * 256);
  // The run's progress dialog has gone and the frame is no longer busy.
  EXPECT_EQ(m_app->DriverShellHost()->ProgressDialog(), nullptr);
  EXPECT_EQ(g_Busy.load(), 0);
}

}  // namespace

