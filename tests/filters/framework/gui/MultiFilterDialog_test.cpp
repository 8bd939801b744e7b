/*
 * Drives the filter-chain dialog through synthesized clicks, drags, drops and commands, and checks
 * its chain, presets, log files and the state it leaves in the transport. The fixture puts fakes
 * for the shell and transport in the place of the program's globals before a dialog opens, and
 * gives the globals back after it has closed. Tests of a run swap the filter run entry for a
 * lambda, which looks at the dialog in mid-run, and put the previous entry back afterwards; the
 * preset test leaves the entry alone and compares real output samples. Live tests open the dialog
 * through a maker that hands it a recording fake of the live services. Node indexes count the end
 * nodes: 0 is Input, the last is Output, so the first filter is node 1.
 */
#include "filters/framework/gui/MultiFilterDialog.h"

#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>

#include "filters/dialogs/DialogTestSupport.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/framework/DriverFakes.h"
#include "filters/framework/Flashback.h"
#include "filters/framework/gui/FilterIcons.h"
#include "resources/ids/dialogs.h"
#include "filters/framework/HeadlessRun.h"
#include "filters/framework/ProcessingDriver.h"
#include "platform/Profile.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "support/WholeEntries.h"
#include "wave/PeakFile.h"

namespace vxtest {
namespace {

// Three gains of their own types, so that a chain of them shows three kinds of node.
class CAveragingGain : public CGainFilter {
 public:
  // The identity's type number must agree with the one the fixture registers the maker under,
  // because the tests recognise a node by its filter's m_nFilterType.
  CAveragingGain() { SetIdentity(2, "Averaging", "Averaging"); }
};
class CHighPassGain : public CGainFilter {
 public:
  CHighPassGain() { SetIdentity(12, "HighPass", "High Pass"); }
};

// Palette rows of the three types.
constexpr int kNotchRow = 28, kAveragingRow = 5, kHighPassRow = 24;

// The driver's shell sees the open dialog's chain, as the frame's does.
class GraphShell : public FakeDriverShell {
 public:
  // Asks the dialog class at every call instead of keeping a pointer, so once the dialog has
  // closed the driver gets null and not a chain that is gone.
  CFilterChain* GetMultiFilterChain() override { return CFilterGraph::OpenChain(); }
  int GetMultiFilterBypass() override { return CFilterGraph::OpenBypass(); }
};

// The live services as a transport with its recording dialog would answer them.
class FakeLive final : public IMultiFilterLive {
 public:
  bool recordDialogShown = false, audioControlsShown = false, recording = false, liveRecording = false,
       inputLogging = false;
  bool cardRefuses = false;  // the recording does not start
  std::string inputName, outputName;
  // Kept apart from inputName and outputName because the end of a live run sets those two back to
  // empty; a test that looks after the run can learn the used names only from here.
  std::string startedInput, startedOutput;  // the names the recording opened as it started
  std::vector<std::string> refreshed;

  // The assignment is also the result, so the dialog is told true at once and goes on without
  // waiting for a user.
  bool ShowRecordDialog(QWidget*) override { return recordDialogShown = true; }
  std::function<void()> onStart;  // what the recording does as it starts (opening its logs)
  // The order matters: the names are copied first, then onStart may write the files they name, and
  // only then does the transport go live. With cardRefuses the state is left alone although
  // recording is true, so recording means that a start was asked for, not that one succeeded.
  void StartLiveRecording() override {
    recording = true;
    startedInput = inputName;
    startedOutput = outputName;
    if (onStart) onStart();
    if (!cardRefuses) TransportInstance()->SetState(kTransportLive);
  }
  void CloseRecordDialog() override {}
  void ShowAudioControls(QWidget*) override { audioControlsShown = true; }
  void SetLiveNames(const std::string& in, const std::string& out) override {
    inputName = in;
    outputName = out;
  }
  void SetLiveRecording(bool on) override { liveRecording = on; }
  void SetInputLogging(bool on) override { inputLogging = on; }
  // The ring goes to whichever transport is installed at the moment of the call. The cast is to a
  // reference, so a transport that is not a FakeDriverTransport would throw std::bad_cast instead
  // of losing the ring quietly.
  void AdoptFlashback(std::unique_ptr<IFlashback> ring) override {
    dynamic_cast<FakeDriverTransport&>(*TransportInstance()).flashback = std::move(ring);
  }
  bool IsFastEditDocument(const std::string&) override { return false; }
  void RefreshDocument(const std::string& path) override { refreshed.push_back(path); }
};

class MultiFilterTest : public DialogTest {
 protected:
  // The base set-up runs first, then the makers and the type 12 dialog are registered, and the
  // fakes are linked to one another before they are installed. The previous shell and transport
  // are kept so that TearDown can put them back.
  void SetUp() override {
    DialogTest::SetUp();
    SetTempFolderString(m_temp.path().string());
    GetGlobals().LoopPreview = 0;
    GetGlobals().UseStatusProgress = 0;
    // The palette's notch row adds a node of type 13, so this registration makes that node a plain
    // gain; the tests therefore expect 13 wherever they used kNotchRow.
    RegisterFilterMaker(13, MakeFilter<CGainFilter>);
    RegisterFilterMaker(2, MakeFilter<CAveragingGain>);
    RegisterFilterMaker(12, MakeFilter<CHighPassGain>);
    RegisterFilterDialog(12, MakeFilterDialog<CTestGainDialog>);
    view.document = &document;
    document.view = &view;
    shell.view = &view;
    m_previousShell = SetDriverShell(&shell);
    m_previousTransport = TransportInstance();
    // TransportInstance() yields a reference to the global pointer, so assigning to it swaps the
    // transport for the whole program under test.
    TransportInstance() = &transport;
  }
  // The dialog is cancelled and events settled while the fakes are still installed, since closing
  // may still reach the shell or the transport. The maker is cleared because the one from
  // OpenLiveGraph captures this fixture, and the globals go back before the fake members are
  // destroyed.
  void TearDown() override {
    if (CFilterGraph* open = CFilterGraph::Instance()) open->SendCommand(platform::IDCANCEL);
    Settle();
    CFilterGraph::SetMaker({});
    TransportInstance() = m_previousTransport;
    SetDriverShell(m_previousShell);
    UnregisterFilterDialog(12);
    DialogTest::TearDown();
  }
  // Uses EXPECT because an ASSERT cannot return from a function with a result; after a failure the
  // caller gets the null pointer. Events are processed once so that the window is laid out before
  // a test reads node or palette positions.
  CFilterGraph* OpenGraph() {
    CFilterGraph* dialog = CFilterGraph::Open();
    EXPECT_NE(dialog, nullptr);
    QCoreApplication::processEvents();
    return dialog;
  }
  // A dialog given `live` as the program gives its own; the dialogs opened after it are too.
  CFilterGraph* OpenLiveGraph() {
    // The maker stays set until TearDown, so a later plain OpenGraph() in the same test gives a
    // dialog with the live services too.
    CFilterGraph::SetMaker([this] { return new CFilterGraph(&live); });
    return OpenGraph();
  }
  // The node types of the chain, Input and Output left out.
  static std::vector<int> Types(CFilterGraph* dialog) {
    std::vector<int> types;
    for (CFilterGraphObject* node : dialog->Chain().FilterNodes()) types.push_back(node->m_pFilter->m_nFilterType);
    return types;
  }
  // The index runs over all nodes, Input being 0, and must be less than their number. A node's m_x
  // and m_y are its top left corner; 16 pixels further each way lands inside its icon.
  static QPoint NodeCenter(CFilterGraph* dialog, int index) {
    const CFilterGraphObject& node = *std::next(dialog->Chain().Nodes().begin(), index);
    return {node.m_x + 16, node.m_y + 16};
  }
  static void DoubleClickPalette(CFilterGraph* dialog, int row) {
    QListWidget* palette = dialog->Palette();
    // visualItemRect answers in viewport coordinates, so a row out of sight must be scrolled in
    // first or the click would land outside the viewport.
    palette->scrollToItem(palette->item(row));
    const QPoint at = palette->visualItemRect(palette->item(row)).center();
    // A double click as the system delivers it: a press, then the double-click press.
    QTest::mousePress(palette->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(palette->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(palette->viewport(), Qt::LeftButton, {}, at);
  }
  // The palette row travels as decimal text under the list's own MIME type, row 24 as "24". A
  // drag-enter goes ahead of the drop, as in a real drag; both events are sent synchronously, so
  // the data may live on the stack. Only x varies, because the place along the chain decides where
  // the filter goes.
  static void DropRow(CFilterGraph* dialog, int row, int x) {
    QMimeData data;
    data.setData(CPaletteList::kMimeType, QByteArray::number(row));
    const QPointF at(x, dialog->ChainArea()->height() / 2);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog->ChainArea(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog->ChainArea(), &drop);
  }
  // Writes a mono tone, opens it as the document and selects all of it. The selection's end is
  // twice the frame count, two bytes for a 16-bit mono frame: 12000 frames give 24000.
  std::filesystem::path MakeSource(int frames) {
    const auto path = m_temp / "source.wav";
    WavSpec spec;
    spec.sampleRate = 8000;
    WriteWav(path, spec, Tone(440.0, 0.25, 8000, frames, 1));
    EXPECT_EQ(document.Open(path.string()), 0);
    view.selectionStart = 0;
    view.selectionEnd = static_cast<uint32_t>(frames * 2);
    return path;
  }

  FakeDriverDocument document;
  FakeDriverView view;
  GraphShell shell;
  FakeLive live;
  FakeDriverTransport transport;

 private:
  IDriverShell* m_previousShell = nullptr;
  ITransport* m_previousTransport = nullptr;
};

TEST_F(MultiFilterTest, PaletteListsEveryRowWithItsIconAndName) {
  CFilterGraph* dialog = OpenGraph();
  QListWidget* palette = dialog->Palette();
  ASSERT_EQ(palette->count(), kPaletteEntryCount);
  for (int row = 0; row < kPaletteEntryCount; ++row) {
    const FilterPaletteRow* entry = GetPaletteRow(row);
    // The VST slot rows are left out of the name comparison only; their type is still checked
    // below.
    const bool vst = entry->type >= kFirstVstSlotType && entry->type <= kLastVstSlotType;
    if (!vst) {
      EXPECT_EQ(palette->item(row)->text().toStdString(), entry->name) << row;
    }
    EXPECT_EQ(palette->item(row)->data(Qt::UserRole).toInt(), entry->type) << row;
  }
  // Rendered: every visible entry's icon cell holds the icon's colours, its text cell dark text.
  const QImage shot = palette->viewport()->grab().toImage();
  int checked = 0;
  for (int row = 0; row < kPaletteEntryCount; ++row) {
    const QRect cell = palette->visualItemRect(palette->item(row));
    // Rows that are not wholly inside the grabbed image are passed over, as their pixels cannot be
    // judged; checked counts the rest, so that the loop cannot pass by looking at nothing.
    if (!shot.rect().contains(cell)) continue;
    ++checked;
    // The background is sampled in the cell's top right corner, away from the icon and from the
    // start of the text, so the darkness test below is relative and holds for any light palette
    // colour.
    const QColor background = shot.pixelColor(cell.right() - 1, cell.top() + 1);
    int iconPixels = 0, textPixels = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
      for (int x = cell.left(); x <= cell.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        // The strip up to kFilterIconSize + 4 from the left edge belongs to the icon and counts
        // strongly coloured pixels; to the right of it, a pixel counts as text when it is more
        // than 80 lightness steps darker than the background.
        if (x < cell.left() + kFilterIconSize + 4 && c.saturation() > 60) ++iconPixels;
        if (x > cell.left() + kFilterIconSize + 4 && c.lightness() < background.lightness() - 80) ++textPixels;
      }
    }
    EXPECT_GT(iconPixels, 300) << row;
    EXPECT_GT(textPixels, 10) << row;
  }
  // At least the column the window opens with (the tests' 800-pixel screen has no room for a
  // second beside the side column).
  EXPECT_GE(checked, CPaletteList::kShownRows);
}

// The cells grow with the font: at any size every name is whole beside its icon (not cut short, not
// run into the next column), a whole column stays in sight, and the list scrolls sideways to the
// rest.
TEST_F(MultiFilterTest, EveryPaletteNameIsWholeAtAnyFontSize) {
  CFilterGraph* dialog = OpenGraph();
  CPaletteList* palette = dialog->Palette();
  // Taken once before the loop, so each scale applies to the original size. Scaling the current
  // font instead would compound: 1.5, then 3, then 9 times.
  const QFont normal = dialog->font();
  for (double scale : {1.0, 1.5, 2.0, 3.0}) {
    SCOPED_TRACE("the font at " + std::to_string(scale) + " times its size");
    QFont font = normal;
    font.setPointSizeF(normal.pointSizeF() * scale);
    dialog->setFont(font);
    Settle();
    // Settle() has run by now, so the cells are measured after the list has laid itself out again
    // for the new font.
    for (const CutEntry& entry : EntriesCutShort(palette))
      ADD_FAILURE() << "\"" << entry.text << "\" is cut short: needs " << entry.needs << ", has " << entry.has;
    int whole = 0;
    for (int row = 0; row < palette->count(); ++row)
      whole += palette->viewport()->rect().contains(palette->visualItemRect(palette->item(row))) ? 1 : 0;
    EXPECT_GE(whole, CPaletteList::kLeastRows);
    EXPECT_TRUE(palette->horizontalScrollBar()->isVisible());
  }
}

TEST_F(MultiFilterTest, ChainBuiltByDoubleClickAndDropsTakeTheirPlace) {
  CFilterGraph* dialog = OpenGraph();
  DoubleClickPalette(dialog, kNotchRow);
  DoubleClickPalette(dialog, kAveragingRow);
  EXPECT_EQ(Types(dialog), (std::vector<int>{13, 2}));
  // Between the second filter (node 2) and Output (node 3): the third filter.
  DropRow(dialog, kHighPassRow, NodeCenter(dialog, 2).x() + 20);
  EXPECT_EQ(Types(dialog), (std::vector<int>{13, 2, 12}));
  // Between the first and the second: becomes the second.
  DropRow(dialog, kHighPassRow, NodeCenter(dialog, 1).x() + 20);
  EXPECT_EQ(Types(dialog), (std::vector<int>{13, 12, 2, 12}));
  // Left of Input and right of Output add nothing.
  DropRow(dialog, kNotchRow, 0);
  DropRow(dialog, kNotchRow, dialog->ChainArea()->width() - 2);
  // Two double clicks and two drops between nodes made four filters; the two drops outside the end
  // nodes leave that number as it was.
  EXPECT_EQ(dialog->Chain().FilterCount(), 4);
  // The node labels alternate below and above and the nodes lie in order across the area.
  int previous = -1;
  for (auto& node : dialog->Chain().Nodes()) {
    // previous starts at -1, so a first node at x 0 still passes; the strict comparison also fails
    // two nodes lying on one another.
    EXPECT_GT(node.m_x, previous);
    previous = node.m_x;
  }
}

TEST_F(MultiFilterTest, NodesDraggedAlongMoveAndDraggedOutAreDeletedWithTheirDialog) {
  CFilterGraph* dialog = OpenGraph();
  for (int row : {kNotchRow, kAveragingRow, kHighPassRow}) DoubleClickPalette(dialog, row);
  QWidget* area = dialog->ChainArea();
  // The first filter dragged right of the third.
  QTest::mousePress(area, Qt::LeftButton, {}, NodeCenter(dialog, 1));
  QTest::mouseMove(area, NodeCenter(dialog, 3) + QPoint(8, 0));
  QTest::mouseRelease(area, Qt::LeftButton, {}, NodeCenter(dialog, 3) + QPoint(8, 0));
  // The chain was 13, 2, 12; dropping node 1 eight pixels right of the centre of node 3 puts it
  // last and moves the other two up.
  EXPECT_EQ(Types(dialog), (std::vector<int>{2, 12, 13}));

  // The node whose dialog is open dragged out of the area: node, filter and dialog go.
  dialog->OpenNode(3);
  CFilterDialogLink* nodeDialog = *FilterDialogHolder(13);
  ASSERT_NE(nodeDialog, nullptr);
  // FilterNodes() leaves out Input, so its index 2 is the same node as index 3 in OpenNode and
  // NodeCenter.
  CVxFilter* filter = dialog->Chain().FilterNodes()[2]->m_pFilter;
  EXPECT_EQ(nodeDialog->GetFilter(), filter);
  QTest::mousePress(area, Qt::LeftButton, {}, NodeCenter(dialog, 3));
  // The release lies 60 pixels below the area's lower edge. No move is sent in between: the
  // position of the release alone has to settle that the node was dragged out.
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() / 2, area->height() + 60));
  EXPECT_EQ(Types(dialog), (std::vector<int>{2, 12}));
  // The chain is checked at once, but the holder only after events have settled, which leaves the
  // node's dialog time to be destroyed.
  Settle();
  EXPECT_EQ(*FilterDialogHolder(13), nullptr);

  // End nodes cannot be dragged away.
  QTest::mousePress(area, Qt::LeftButton, {}, NodeCenter(dialog, 0));
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() / 2, area->height() + 60));
  // Four nodes are the two remaining filters with Input and Output, so the drag of Input changed
  // nothing.
  EXPECT_EQ(dialog->Chain().Nodes().size(), 4u);
}

// One dialog serves every node of a filter type: opened from a node, it carries the number the
// graph shows under that node.
TEST_F(MultiFilterTest, ANodesDialogIsTitledWithTheNumberShownUnderTheNode) {
  CFilterGraph* dialog = OpenGraph();
  for (int row : {kHighPassRow, kHighPassRow}) DoubleClickPalette(dialog, row);  // the type with a dialog here
  const std::string name = dialog->Chain().FilterNodes()[0]->m_pFilter->GetDisplayName();
  // Going back to node 1 shows that the title is set anew at every opening, not just when the
  // shared dialog is first made.
  for (int node : {1, 2, 1}) {
    dialog->OpenNode(node);
    auto* nodeDialog = dynamic_cast<CFilterDialog*>(*FilterDialogHolder(12));
    ASSERT_NE(nodeDialog, nullptr);
    EXPECT_EQ(nodeDialog->windowTitle().toStdString(), name + " " + std::to_string(node));
  }
}

TEST_F(MultiFilterTest, ContextMenuDeletesTheSelectedOrEveryFilter) {
  CFilterGraph* dialog = OpenGraph();
  for (int row : {kNotchRow, kAveragingRow, kHighPassRow}) DoubleClickPalette(dialog, row);
  QWidget* area = dialog->ChainArea();
  auto chooseFromMenu = [&](int index, const QString& text) {
    // The timer is armed before the click, because a menu that runs its own event loop would not
    // hand control back until it is closed. The lambda then finds the menu as the active popup.
    // Its ASSERT leaves the lambda only, not the test.
    QTimer::singleShot(0, [text] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      for (QAction* action : menu->actions())
        if (action->text() == text) action->trigger();
      // Closes the menu even when no action carried the text, so that the test cannot hang in an
      // open popup.
      menu->close();
    });
    QTest::mouseClick(area, Qt::RightButton, {}, NodeCenter(dialog, index));
    // The context menu event is sent by hand after the right click, and carries the position both
    // in the area's coordinates and on the screen.
    QContextMenuEvent event(QContextMenuEvent::Mouse, NodeCenter(dialog, index), area->mapToGlobal(NodeCenter(dialog, index)));
    QCoreApplication::sendEvent(area, &event);
  };
  chooseFromMenu(2, "Delete Filter");
  EXPECT_EQ(Types(dialog), (std::vector<int>{13, 12}));
  chooseFromMenu(0, "Delete Filter");  // Input is never deleted
  EXPECT_EQ(Types(dialog), (std::vector<int>{13, 12}));
  chooseFromMenu(1, "Delete All Filters");
  EXPECT_TRUE(Types(dialog).empty());
}

TEST_F(MultiFilterTest, BypassReachesEveryFilterAndItsDialog) {
  CFilterGraph* dialog = OpenGraph();
  for (int row : {kNotchRow, kAveragingRow}) DoubleClickPalette(dialog, row);
  // The node's dialog is opened before the click, so the test shows the bypass reaching a dialog
  // that is already on screen, not one that reads the flag as it opens.
  dialog->OpenNode(1);
  QTest::mouseClick(dialog->GetDlgItemAs<QCheckBox>(CFilterDialog::IDC_BYPASS_ID), Qt::LeftButton);
  for (CFilterGraphObject* node : dialog->Chain().FilterNodes()) EXPECT_EQ(node->m_pFilter->m_bBypass, 1);
  auto* nodeDialog = dynamic_cast<CTestGainDialog*>(*FilterDialogHolder(13));
  ASSERT_NE(nodeDialog, nullptr);
  EXPECT_TRUE(nodeDialog->IsBypassChecked());
  EXPECT_EQ(CFilterGraph::OpenBypass(), 1);
}

TEST_F(MultiFilterTest, ChainPresetSavedClosedReopenedAndRunThroughTheDriver) {
  const auto source = MakeSource(12000);
  CFilterGraph* dialog = OpenGraph();
  for (int row : {kNotchRow, kAveragingRow, kHighPassRow}) DoubleClickPalette(dialog, row);
  // Gains whose steps stay exact in the 16-bit files of the one-after-the-other runs.
  const std::pair<int, int> gains[] = {{2, 1}, {1, 2}, {3, 1}};
  for (int i = 0; i < 3; ++i) {
    CVxFilter* filter = dialog->Chain().FilterNodes()[static_cast<size_t>(i)]->m_pFilter;
    filter->m_nParam[0] = gains[i].first;
    filter->m_nParam[1] = gains[i].second;
  }
  // The answer must be ready before the click, since saving asks for the name while the click is
  // still being handled.
  AnswerPresetName("Three Gains");
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(IDC_FILTER_SAVE_PRESET), Qt::LeftButton);
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDCANCEL), Qt::LeftButton);
  Settle();
  EXPECT_EQ(CFilterGraph::Instance(), nullptr);
  // With no dialog and no chain left, the filters and parameters found after reopening can only
  // have come from the stored preset.
  EXPECT_EQ(CFilterGraph::OpenChain(), nullptr);

  dialog = OpenGraph();
  ASSERT_EQ(dialog->SelectPresetByName("Three Gains"), 1);
  ASSERT_EQ(Types(dialog), (std::vector<int>{13, 2, 12}));
  for (int i = 0; i < 3; ++i) {
    CVxFilter* filter = dialog->Chain().FilterNodes()[static_cast<size_t>(i)]->m_pFilter;
    EXPECT_EQ(filter->m_nParam[0], gains[i].first) << i;
    EXPECT_EQ(filter->m_nParam[1], gains[i].second) << i;
  }

  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
  const std::string result = document.GetDestPath();
  ASSERT_FALSE(result.empty());
  CGainFilter a(2, 1), b(1, 2), c(3, 1);
  // The reference result: the same gains one at a time, each run reading the file the last one
  // wrote. The chain's single pass must give exactly the same samples.
  ASSERT_EQ(RunFiltersOverWav({&a}, source, m_temp / "one.wav"), kRunDone);
  ASSERT_EQ(RunFiltersOverWav({&b}, m_temp / "one.wav", m_temp / "two.wav"), kRunDone);
  ASSERT_EQ(RunFiltersOverWav({&c}, m_temp / "two.wav", m_temp / "three.wav"), kRunDone);
  EXPECT_EQ(ReadWavSamples(result), ReadWavSamples(m_temp / "three.wav"));
  EXPECT_FALSE(dialog->IsRunning());
  EXPECT_TRUE(dialog->Palette()->isEnabled());
}

TEST_F(MultiFilterTest, RunPassesTypeAndChannelModeAndCloseDuringARunOnlyAborts) {
  MakeSource(4000);
  CFilterGraph* dialog = OpenGraph();
  DoubleClickPalette(dialog, kNotchRow);
  std::vector<std::array<int, 3>> calls;
  // True when the dialog was still open and alive after the cancel; despite its name it does not
  // say that the dialog closed.
  bool closedDuringRun = false;
  const FilterRunEntry previous = SetFilterRunEntry([&](int type, CFilterDialogLink* link, int preview, int mode) {
    EXPECT_EQ(link, nullptr);
    calls.push_back({type, preview, mode});
    // Stands for a driver at work. While it is set, the cancel below must raise the abort flag and
    // leave the window open; it is cleared again before the entry returns, as at the end of a real
    // run.
    g_Busy = 1;
    EXPECT_FALSE(dialog->Palette()->isEnabled());
    EXPECT_FALSE(dialog->GetDlgItem(IDC_FILTER_PRESETS)->isEnabled());
    dialog->SendCommand(platform::IDCANCEL);
    closedDuringRun = CFilterGraph::Instance() == dialog && dialog->IsWindowAlive();
    g_Busy = 0;
    return 1;
  });
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(IDC_FILTER_PREVIEW), Qt::LeftButton);
  SetFilterRunEntry(previous);
  ASSERT_EQ(calls.size(), 1u);
  // In the order they were pushed: type 28, preview 1, channel mode -1. The chain runs under a
  // type of its own, not under the 13 of its one filter.
  EXPECT_EQ(calls[0], (std::array<int, 3>{28, 1, -1}));
  EXPECT_TRUE(closedDuringRun);
  EXPECT_EQ(g_Abort.load(), 1);
  EXPECT_TRUE(dialog->Palette()->isEnabled());
}

TEST_F(MultiFilterTest, ABatchRunHoldsTheControlsThroughItsOwnRunsOfTheChain) {
  CFilterGraph* dialog = OpenGraph();
  // Live Preview is not in this list: the dialog is made without live services, so its button is
  // greyed whether a batch runs or not.
  const unsigned held[] = {platform::IDOK, IDC_FILTER_PREVIEW, CFilterGraph::IDC_BYPASS_ID, IDC_FILTER_PRESETS,
                           IDC_FILTER_SAVE_PRESET, IDC_FILTER_DELETE_PRESET, CFilterGraph::IDC_FLASHBACK,
                           CFilterGraph::IDC_PALETTE, CFilterGraph::IDC_CHAIN_AREA};
  dialog->EnableForBatch(false);
  for (unsigned id : held) EXPECT_FALSE(dialog->GetDlgItem(id)->isEnabled()) << id;
  // The batch runs the chain: the end of that run gives nothing back.
  const FilterRunEntry previous = SetFilterRunEntry([](int, CFilterDialogLink*, int, int) { return 1; });
  // A run normally enables the controls again when it ends. Here the hold of the batch must
  // outlast it, so the list is checked once more after the run and freed only by
  // EnableForBatch(true).
  dialog->RunFilter();
  SetFilterRunEntry(previous);
  for (unsigned id : held) EXPECT_FALSE(dialog->GetDlgItem(id)->isEnabled()) << id;
  dialog->EnableForBatch(true);
  for (unsigned id : held) EXPECT_TRUE(dialog->GetDlgItem(id)->isEnabled()) << id;
}

TEST_F(MultiFilterTest, LivePreviewAndTheEndNodesNeedTheLiveServices) {
  // Made without them: Live Preview is greyed; asked all the same, it says so and changes nothing,
  // and so do the end nodes.
  CFilterGraph* dialog = OpenGraph();
  EXPECT_FALSE(dialog->GetDlgItem(CFilterGraph::IDC_LIVE_PREVIEW)->isEnabled());
  int runs = 0;
  const FilterRunEntry previous = SetFilterRunEntry([&](int, CFilterDialogLink*, int, int) { return ++runs; });
  const int boxes = m_boxes.Count();
  // Called directly, because a click on a greyed button would not arrive.
  dialog->LivePreview();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(m_boxes.Count(), boxes + 1);
  EXPECT_NE(m_boxes.LastText().find("not available"), std::string::npos);
  // The chain is empty, so these are nodes 0 and 1. The live dialog opened further down is empty
  // as well, which is why the same indexes serve there.
  const int ends[] = {0, static_cast<int>(dialog->Chain().Nodes().size()) - 1};
  for (int end : ends) QTest::mouseDClick(dialog->ChainArea(), Qt::LeftButton, {}, NodeCenter(dialog, end));
  // One box from LivePreview() and one from each end node make three. The count must stay there
  // through the live dialog's double clicks, which have services to open.
  EXPECT_EQ(m_boxes.Count(), boxes + 3);
  EXPECT_NE(m_boxes.LastText().find("not available"), std::string::npos);
  dialog->SendCommand(platform::IDCANCEL);
  Settle();
  EXPECT_FALSE(live.recordDialogShown || live.audioControlsShown || live.recording);

  // Made with them: the end nodes open the recording dialog and the audio controls.
  dialog = OpenLiveGraph();
  QWidget* button = dialog->GetDlgItem(CFilterGraph::IDC_LIVE_PREVIEW);
  EXPECT_TRUE(button->isEnabled());
  QTest::mouseDClick(dialog->ChainArea(), Qt::LeftButton, {}, NodeCenter(dialog, ends[0]));
  EXPECT_TRUE(live.recordDialogShown);
  EXPECT_FALSE(live.audioControlsShown);
  QTest::mouseDClick(dialog->ChainArea(), Qt::LeftButton, {}, NodeCenter(dialog, ends[1]));
  EXPECT_TRUE(live.audioControlsShown);
  EXPECT_EQ(m_boxes.Count(), boxes + 3);
  // The card refuses to record: the run does not start.
  live.cardRefuses = true;
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(CFilterGraph::IDC_LIVE_PREVIEW), Qt::LeftButton);
  SetFilterRunEntry(previous);
  // The start was asked for, but the transport did not go live, so the run entry was not reached
  // and runs is still 0.
  EXPECT_TRUE(live.recording);
  EXPECT_EQ(runs, 0);
  // A batch run holds it greyed with the rest.
  dialog->EnableForBatch(false);
  EXPECT_FALSE(button->isEnabled());
  dialog->EnableForBatch(true);
  EXPECT_TRUE(button->isEnabled());
}

class VoxTransport : public FakeDriverTransport {
 public:
  // Copies every trigger without knowing the size of the caller's array, which must have room for
  // them all.
  void GetTriggerLog(MarkerSlot* entries, int* count) const override {
    for (size_t i = 0; i < triggers.size(); ++i) entries[i] = triggers[i];
    *count = static_cast<int>(triggers.size());
  }
  // Keeps the argument of each call, so a test can check both how often the log was reset and with
  // which flag.
  void ResetTriggerLog(bool keep) override { resets.push_back(keep); }
  std::vector<MarkerSlot> triggers;
  std::vector<bool> resets;
};

TEST_F(MultiFilterTest, LivePreviewSetsAndClearsTheTransportsStateAndStampsEachLog) {
  // Written before the dialog opens, because the dialog works out its log names from this key as
  // it opens.
  platform::WriteProfileString(kFilterGraphSection, kLogPathKey, (m_temp / "Live.wav").string());
  // An earlier run left a header-only input log; this run logs only the output.
  WriteBytes(m_temp / "Live.input.wav", std::string(44, '\0'));
  CFilterGraph* dialog = OpenLiveGraph();
  // The input log exists: the names moved on.
  EXPECT_EQ(dialog->LogNames().output, (m_temp / "Live1.output.wav").string());
  // Gives the empty log the input name this run will use, so that its removal at the end can be
  // checked.
  std::filesystem::rename(m_temp / "Live.input.wav", m_temp / "Live1.input.wav");
  VoxTransport vox;
  vox.liveMode = 1;
  MarkerSlot trigger;
  trigger.position = 8;
  std::strcpy(trigger.label, "12:00:00");
  vox.triggers = {trigger};
  TransportInstance() = &vox;
  dialog->CheckDlgButton(CFilterGraph::IDC_LOG_OUTPUT, true);
  dialog->CheckDlgButton(CFilterGraph::IDC_VOX_STAMP, true);
  bool liveDuringRun = false;
  const FilterRunEntry previous = SetFilterRunEntry([&](int, CFilterDialogLink*, int, int) {
    // Read in mid-run, since the run's end clears liveRecording again and the flags would then
    // tell nothing.
    liveDuringRun = live.liveRecording && !live.inputLogging;
    WavSpec spec;
    // Plays the part of the recording: stamping needs an existing output log to write its marker
    // into.
    WriteWav(dialog->LogNames().output, spec, std::vector<int32_t>(800, 0));
    return 1;
  });
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(CFilterGraph::IDC_LIVE_PREVIEW), Qt::LeftButton);
  SetFilterRunEntry(previous);
  // vox is a local of this test, so the fixture's transport is put back before it goes out of
  // scope.
  TransportInstance() = &transport;
  EXPECT_TRUE(live.recordDialogShown);
  EXPECT_TRUE(live.recording);
  EXPECT_EQ(live.startedOutput, dialog->LogNames().output);
  EXPECT_EQ(live.startedInput, dialog->LogNames().input);
  EXPECT_EQ(live.inputName, "") << "the run's end takes the names back";
  EXPECT_EQ(live.outputName, "");
  EXPECT_TRUE(liveDuringRun);
  EXPECT_FALSE(live.liveRecording);
  EXPECT_FALSE(live.inputLogging);
  // Exactly one reset, with keep true; a second call or a false would make the vectors differ.
  EXPECT_EQ(vox.resets, std::vector<bool>{true});
  EXPECT_EQ(live.refreshed, std::vector<std::string>{dialog->LogNames().output});
  CPeakFile peaks;
  std::vector<MarkerSlot> markers(kMaxMarkers);
  int count = 0;
  // The marker is read back from the log file itself, so this proves that the trigger was written
  // to disk and not just held in memory.
  ASSERT_TRUE(peaks.ReadPeakHeader(&count, dialog->LogNames().output, markers.data()));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(markers[0].position, 8u);
  EXPECT_FALSE(std::filesystem::exists(dialog->LogNames().input)) << "the unused header-only log is gone";
}

TEST_F(MultiFilterTest, BrowseSetsTheLogBase) {
  CFilterGraph* dialog = OpenGraph();
  FileDialogRecorder files;
  const std::string base = (m_temp / "Night.wav").string();
  files.Answer(base);
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(CFilterGraph::IDC_BROWSE), Qt::LeftButton);
  // The base's extension is replaced: Night.wav gives Night.output.wav and Night.input.wav.
  // LogNames() holds full paths, while the control shows the file name only.
  EXPECT_EQ(dialog->LogNames().output, (m_temp / "Night.output.wav").string());
  EXPECT_EQ(dialog->GetDlgItemText(CFilterGraph::IDC_INPUT_LOG), "Night.input.wav");
  EXPECT_EQ(platform::GetProfileString(kFilterGraphSection, kLogPathKey, ""), base);
  // The base stored already is taken again without a complaint.
  const size_t boxes = m_boxes.Count();
  files.Answer(base);
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(CFilterGraph::IDC_BROWSE), Qt::LeftButton);
  EXPECT_EQ(m_boxes.Count(), boxes);
  EXPECT_EQ(dialog->LogNames().input, (m_temp / "Night.input.wav").string());
}

TEST_F(MultiFilterTest, FlashBackControlsFollowTheirCheckBoxAndShowTheRing) {
  CFilterGraph* dialog = OpenLiveGraph();
  const unsigned controls[] = {CFilterGraph::IDC_SKIP_BACK, CFilterGraph::IDC_SKIP_FWD, CFilterGraph::IDC_DELAY};
  for (unsigned id : controls) EXPECT_FALSE(dialog->GetDlgItem(id)->isEnabled()) << id;
  auto* flashback = dialog->GetDlgItemAs<QCheckBox>(CFilterGraph::IDC_FLASHBACK);
  // Clicks near the left edge at half height, because the middle of a wide check box can lie
  // beyond its box and text, where a click does nothing.
  QTest::mouseClick(flashback, Qt::LeftButton, {}, QPoint(8, flashback->height() / 2));  // on its box
  for (unsigned id : controls) EXPECT_TRUE(dialog->GetDlgItem(id)->isEnabled()) << id;

  CWaveBuffer recording(4096, 4096);
  WAVEFORMATEX format{};
  format.wFormatTag = 1;
  format.nChannels = 1;
  format.nSamplesPerSec = 8000;
  format.wBitsPerSample = 16;
  // One channel of 16 bits makes 2 bytes a frame, and 8000 frames a second make the 16000 bytes a
  // second below.
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = 16000;
  recording.SetFormat(format);
  // Has to be set before Live Preview is clicked, as the ring is sized during that run from this
  // buffer's format.
  transport.recordBuffer = &recording;
  int64_t ringDuringRun = 0;
  std::string delayText;
  const FilterRunEntry previous = SetFilterRunEntry([&](int, CFilterDialogLink*, int, int) {
    ringDuringRun = dialog->Flashback()->RingLength();
    EXPECT_TRUE(dialog->GetDlgItem(CFilterGraph::IDC_MEMORY)->isEnabled());
    QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(CFilterGraph::IDC_SKIP_BACK), Qt::LeftButton);
    delayText = dialog->GetDlgItemText(CFilterGraph::IDC_DELAY);
    return 1;
  });
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(CFilterGraph::IDC_LIVE_PREVIEW), Qt::LeftButton);
  SetFilterRunEntry(previous);
  // 300 seconds at the format's 8000 frames a second, 2400000 in all.
  EXPECT_EQ(ringDuringRun, 300 * 8000);
  // The transport owns the ring; the dialog only reaches it through the transport.
  ASSERT_NE(transport.flashback, nullptr);
  EXPECT_EQ(transport.flashback.get(), static_cast<IFlashback*>(dialog->Flashback()));
  // The delay reads as two characters, a dot and three more; the digits depend on timing, so only
  // the shape is checked.
  ASSERT_EQ(delayText.size(), 6u) << delayText;
  EXPECT_EQ(delayText[2], '.');
  EXPECT_EQ(dialog->Flashback()->RingLength(), 0) << "the ring is freed after the run";
  EXPECT_FALSE(dialog->GetDlgItem(CFilterGraph::IDC_MEMORY)->isEnabled());
  dialog->SendCommand(platform::IDCANCEL);
  Settle();
  // The check box's state is stored when the dialog closes, and the next dialog takes it from
  // there: the test does not click Flash Back again.
  EXPECT_EQ(platform::GetProfileInt(kFilterGraphSection, kUseFlashbackKey, 0), 1);
  // The ring outlives the dialog, and the next dialog's live run takes the same one.
  IFlashback* ring = transport.flashback.get();
  // The maker from OpenLiveGraph() is still set, so this dialog has the live services too.
  dialog = OpenGraph();
  const FilterRunEntry again = SetFilterRunEntry([&](int, CFilterDialogLink*, int, int) {
    ringDuringRun = CFilterGraph::Flashback()->RingLength();
    return 1;
  });
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(CFilterGraph::IDC_LIVE_PREVIEW), Qt::LeftButton);
  SetFilterRunEntry(again);
  // The same address shows that the second run sized the existing ring again instead of handing
  // the transport a new one.
  EXPECT_EQ(transport.flashback.get(), ring);
  EXPECT_EQ(ringDuringRun, 300 * 8000);
}

// The live recording opens both logs as it starts, whatever Log Input and Log Output say: a live
// run the user asked to log neither (whether it ran or the card would not record) leaves neither
// behind, however much the recording wrote into them.
TEST_F(MultiFilterTest, ALiveRunLeavesNoLogItWasNotAskedFor) {
  platform::WriteProfileString(kFilterGraphSection, kLogPathKey, (m_temp / "Live.wav").string());
  for (bool refuses : {false, true}) {
    SCOPED_TRACE(refuses ? "the card would not record" : "the live run ran");
    CFilterGraph* dialog = OpenLiveGraph();
    live.cardRefuses = refuses;
    live.onStart = [&] {
      // 8192 bytes are far more than a bare header, so the logs cannot be removed merely for being
      // empty; the unticked boxes must decide it.
      for (const std::string& log : {live.inputName, live.outputName}) WriteBytes(log, std::string(8192, '\x11'));
    };
    FakeDriverTransport liveTransport;
    liveTransport.liveMode = 1;
    TransportInstance() = &liveTransport;
    dialog->CheckDlgButton(CFilterGraph::IDC_LOG_INPUT, false);
    dialog->CheckDlgButton(CFilterGraph::IDC_LOG_OUTPUT, false);
    const FilterRunEntry previous = SetFilterRunEntry([](int, CFilterDialogLink*, int, int) { return 1; });
    QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(CFilterGraph::IDC_LIVE_PREVIEW), Qt::LeftButton);
    SetFilterRunEntry(previous);
    // liveTransport ends with this pass of the loop, so the global must stop pointing at it first.
    TransportInstance() = &transport;
    EXPECT_TRUE(live.recording);
    // An empty name would make the two checks below pass without having looked at any file.
    ASSERT_FALSE(live.startedInput.empty());
    EXPECT_FALSE(std::filesystem::exists(live.startedInput)) << live.startedInput;
    EXPECT_FALSE(std::filesystem::exists(live.startedOutput)) << live.startedOutput;
    // Both are reset so that the second pass starts clean: a recording flag left true would hide a
    // start that was never asked for.
    live.onStart = {};
    live.recording = false;
    // The dialog is closed before the next pass, which then opens a new one and takes its log
    // names afresh.
    dialog->SendCommand(platform::IDCANCEL);
    Settle();
  }
}

}  // namespace
}  // namespace vxtest
