// Classic Edit commands and Undo in the program as it starts: each edit lands where the user put
// it (a range that is selected, else the cursor a click placed), and Undo gives back the file byte
// for byte, its length included, the selection the user had and the unmodified title.
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "document/VexorDoc.h"
#include "document/gui/CrossfadeDialog.h"
#include "document/gui/EditDialogs.h"
#include "resources/ResourceIds.h"
#include "support/SoundServers.h"
#include "views/VexorView.h"
#include "wave/TransportInterface.h"

namespace {

using namespace vxtest;

constexpr int kRate = 22050;
constexpr uint32_t kFrame = 2;  // mono 16-bit
constexpr double kSeconds = 4.0;

uint32_t Bytes(double seconds) { return static_cast<uint32_t>(seconds * kRate) * kFrame; }

class EditUndoTest : public AudioAppTest {
 protected:
  // Four seconds of noise, so that every edit changes the bytes it reaches.
  std::string MakeTake(const std::string& name) { return NoiseTake(m_temp / name, kSeconds, kRate, 12345); }
  CVexorView* View() { return CVexorView::GetActiveWaveView(); }
  CWaveDisp& Pane() { return View()->SourcePane; }
  void Select(double from, double to) {
    Pane().SetSelectionStart(Bytes(from));
    Pane().SetSelectionEnd(Bytes(to));
  }
  // A plain click of the left button on the waveform at a time; returns where the cursor went.
  uint32_t ClickAt(double seconds) {
    CWaveDisp& pane = Pane();
    const QPoint at(pane.PositionToPixel(Bytes(seconds)), (pane.PaneRect.top + pane.PaneRect.bottom) / 2);
    const uint32_t before = pane.CursorPos;
    QTest::mouseClick(View(), Qt::LeftButton, {}, at);
    // The test library can lose the first press a process sends to a window.
    if (pane.CursorPos == before) QTest::mouseClick(View(), Qt::LeftButton, {}, at);
    Settle();
    return pane.CursorPos;
  }
  // A drag of the held left button over the waveform with Scrub Playback on: the scrub plays as
  // the button moves and stops as it comes up.
  void ScrubDrag(double from, double to) {
    CWaveDisp& pane = Pane();
    const int y = (pane.PaneRect.top + pane.PaneRect.bottom) / 2;
    const QPoint start(pane.PositionToPixel(Bytes(from)), y), end(pane.PositionToPixel(Bytes(to)), y);
    QTest::mousePress(View(), Qt::LeftButton, {}, start);
    QMouseEvent drag(QEvent::MouseMove, end, View()->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(View(), &drag);
    QTest::mouseRelease(View(), Qt::LeftButton, {}, end);
    Settle();
  }
  bool TitleModified() {
    Frame()->UpdateCommandUI();
    return Frame()->ActiveChild()->isWindowModified();
  }
  void CloseDocument() {
    Trigger(ID_FILE_CLOSE);
    Settle();
  }
};

// The first byte of the sample data where two files differ (the shorter length when one is the
// other's start).
size_t FirstDifference(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  return n;
}

struct EditCase {
  const char* name;
  std::function<void()> prepare;  // selection, clipboard, cursor
  unsigned command;
  double landsAt;  // seconds: where the file first changes
  // A wave file keeps its sound under another kind of name (one Extract Audio or a save dialog
  // gave it): it is edited and undone as a ".wav" is.
  const char* extension = ".wav";
};

TEST_F(EditUndoTest, EveryEditLandsWhereTheUserPutItAndUndoGivesBackTheFileByteForByte) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  GetGlobals().UseStatusProgress = 0;
  auto copy = [this](double from, double to) {
    Select(from, to);
    Trigger(ID_EDIT_COPY);
  };
  // Opening selects the whole file, as Select All does: a click then places the cursor.
  auto clickWithAllSelected = [this](double at) {
    Trigger(ID_EDIT_SELECTALL);
    ClickAt(at);
  };
  constexpr double kAtCursor = -1;
  const std::vector<EditCase> cases = {
      // A four-second clipboard crossfaded into 0.675 s at 1.327 s runs 1.327 s past the end.
      {"Paste Crossfade past the end",
       [&] {
         copy(0, kSeconds);
         Select(1.327, 2.002);
       },
       ID_EDIT_CROSSFADE, 1.327},
      {"Cut", [this] { Select(1, 2); }, ID_EDIT_CUT, 1},
      {"Paste Insert at the selection",
       [&] {
         copy(0, 0.5);
         Select(1, 2);
       },
       ID_EDIT_INSERT, 1},
      {"Paste at Start", [&] { copy(0.5, 1); }, ID_EDIT_PASTE_PASTEATSTART, 0},
      {"Paste at End", [&] { copy(0, 0.5); }, ID_EDIT_PASTE_PASTEATENDOFFILE, kSeconds},
      // Pastes at the cursor that run past the end make the file longer.
      {"Paste Over at the cursor",
       [&] {
         copy(0.2, 1.2);
         clickWithAllSelected(3.5);
       },
       ID_EDIT_PASTE, kAtCursor},
      {"Paste Mix at the cursor",
       [&] {
         copy(0.2, 1.2);
         clickWithAllSelected(3.5);
       },
       ID_EDIT_PASTEMIX, kAtCursor},
      {"Paste Insert at the cursor",
       [&] {
         copy(0, 0.5);
         clickWithAllSelected(2);
       },
       ID_EDIT_INSERT, kAtCursor},
      {"Silence at the cursor", [&] { clickWithAllSelected(2.5); }, ID_PASTESILENCE, kAtCursor},
      {"Silence in a wave file named .mp3", [&] { clickWithAllSelected(2.5); }, ID_PASTESILENCE, kAtCursor, ".mp3"},
      {"Paste Over past the end of a wave file named .mp3",
       [&] {
         copy(0.2, 1.2);
         clickWithAllSelected(3.5);
       },
       ID_EDIT_PASTE, kAtCursor, ".mp3"},
      {"Cut in a wave file named .bwf", [this] { Select(1, 2); }, ID_EDIT_CUT, 1, ".bwf"},
  };
  int index = 0;
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string take = MakeTake("take" + std::to_string(index++) + c.extension);
    ASSERT_EQ(m_app->OpenWaveFile(take), 0);
    Settle();
    c.prepare();
    const std::string before = ReadBytes(take);
    const uint32_t selStart = Pane().SelStart, selEnd = Pane().SelEnd;
    const uint32_t landsAt = c.landsAt == kAtCursor ? Pane().CursorPos : Bytes(c.landsAt);
    if (c.landsAt == kAtCursor) {
      ASSERT_GT(landsAt, 0u) << "the click placed the cursor";
    }
    ASSERT_FALSE(TitleModified());

    // The dialogs some commands show, answered as a user does.
    ModalAnswer mix(ModalAnswer::Of<docgui::CPasteMix>(),
                    [](QWidget* w) { qobject_cast<docgui::CPasteMix*>(w)->SendCommand(platform::IDOK); });
    ModalAnswer silence(ModalAnswer::Of<docgui::CInsertSilence>(), [](QWidget* w) {
      auto* dialog = qobject_cast<docgui::CInsertSilence*>(w);
      dialog->GetDlgItemAs<QAbstractButton>(1573)->click();  // at the selection's start
      dialog->SendCommand(platform::IDOK);
    });
    Trigger(c.command);
    if (docgui::CCrossfade* crossfade = docgui::CCrossfade::Instance()) {
      crossfade->SendCommand(platform::IDOK);
      Settle();
    }
    const std::string edited = ReadBytes(take);
    ASSERT_NE(edited.size(), before.size()) << "every edit of the table changes the length";
    const size_t landed = FirstDifference(WavDataChunk(before), WavDataChunk(edited));
    EXPECT_GE(landed, landsAt) << "the edit lands where the user put it";
    EXPECT_LE(landed, landsAt + Bytes(0.01)) << "the edit lands where the user put it";
    EXPECT_TRUE(TitleModified());

    // Ctrl+U, the key of Undo Last Edit.
    Frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
    Frame()->UpdateCommandUI();
    QTest::keyClick(Frame()->ActiveView(), Qt::Key_U, Qt::ControlModifier);
    Settle();
    const std::string undone = ReadBytes(take);
    EXPECT_EQ(undone.size(), before.size());
    EXPECT_TRUE(undone == before) << "Undo gives back the file byte for byte";
    EXPECT_EQ(Pane().GetLength(), WavDataChunk(before).size());
    EXPECT_EQ(Pane().SelStart, selStart) << "the selection is what it was before the edit";
    EXPECT_EQ(Pane().SelEnd, selEnd);
    EXPECT_FALSE(TitleModified()) << "back at the file as opened: no \"*\"";
    CloseDocument();
  }
}

// A Cut leaves the cursor at the join, and the status bar says so; Undo brings back the
// selection, with which the next command (Normalize) works at once.
TEST_F(EditUndoTest, ACutMovesTheCursorToTheJoinAndUndoSelectsTheCutRangeAgain) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  GetGlobals().UseStatusProgress = 0;
  const std::string take = MakeTake("take.wav");
  ASSERT_EQ(m_app->OpenWaveFile(take), 0);
  Settle();
  ClickAt(3.0);
  Select(1, 2);
  Frame()->UpdateIndicators();
  const QString before = Frame()->IndicatorPane(ID_INDICATOR_CURSOR)->text();
  Trigger(ID_EDIT_CUT);
  Frame()->UpdateIndicators();
  EXPECT_EQ(Pane().CursorPos, Bytes(1));
  EXPECT_NE(Frame()->IndicatorPane(ID_INDICATOR_CURSOR)->text(), before) << "not the old cursor time";
  EXPECT_EQ(Frame()->IndicatorPane(ID_INDICATOR_CURSOR)->text().toStdString(),
            Pane().FormatPosition(Bytes(1)));

  Trigger(ID_UNDO_LAST_EDIT);
  EXPECT_EQ(Pane().SelStart, Bytes(1));
  EXPECT_EQ(Pane().SelEnd, Bytes(2));
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_UNDO_LAST_EDIT)->isEnabled()) << "nothing left to undo";
  // Normalize works on the selection Undo gave back: a step to undo again.
  Trigger(ID_GAINNORMALIZE);
  Frame()->UpdateCommandUI();
  EXPECT_TRUE(Frame()->Action(ID_UNDO_LAST_EDIT)->isEnabled());
  EXPECT_TRUE(TitleModified());
}

// A scrub plays through the transport's own buffer, never the document's: closing the file after a
// scrub leaves the transport nothing of the closed document, so that switching Scrub off (which
// stops playback) never reaches it.
TEST_F(EditUndoTest, ScrubThenCloseThenScrubOffTouchesNothingOfTheClosedFile) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  ITransport* transport = TransportInstance();
  ASSERT_NE(transport, nullptr);
  ASSERT_EQ(m_app->OpenWaveFile(MakeTake("scrubbed.wav")), 0);
  Settle();
  Trigger(ID_SCRUB_PLAYBACK);
  ASSERT_TRUE(transport->GetScrubMode());
  const CWaveBuffer* source = &View()->GetVexorDoc()->m_SourceWave;
  const CWaveBuffer* destination = &View()->GetVexorDoc()->m_DestWave;
  ScrubDrag(1, 1.5);
  ASSERT_NE(transport->GetPlayBuffer(), nullptr) << "the drag scrubbed";
  EXPECT_NE(transport->GetPlayBuffer(), source);
  CloseDocument();
  EXPECT_NE(transport->GetPlayBuffer(), source);
  EXPECT_NE(transport->GetPlayBuffer(), destination);
  Trigger(ID_SCRUB_PLAYBACK);
  EXPECT_FALSE(transport->GetScrubMode());
  EXPECT_EQ(transport->GetState(), kTransportStopped);
}

// A scrub over a FastEdit document plays its edited sound and leaves the document as it was: the
// edit list stays whole (Rebuild Peak File reads it again), the title keeps its "*", and Undo still
// gives back the file. The unedited document keeps the file's sound too.
TEST_F(EditUndoTest, ScrubOverAFastEditDocumentKeepsItsEdits) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 1;
  ITransport* transport = TransportInstance();
  ASSERT_NE(transport, nullptr);
  ASSERT_EQ(m_app->OpenWaveFile(MakeTake("fast scrubbed.wav")), 0);
  Settle();
  ASSERT_TRUE(View()->GetVexorDoc()->m_bFastEdit);
  Trigger(ID_SCRUB_PLAYBACK);
  ASSERT_TRUE(transport->GetScrubMode());

  ScrubDrag(1, 1.5);
  Trigger(ID_VIEW_REBUILDPEAKFILE);
  Settle();
  EXPECT_EQ(Pane().GetLength(), Bytes(kSeconds)) << "the unedited document still holds the file's sound";
  EXPECT_FALSE(TitleModified());

  Select(1, 1.5);
  Trigger(ID_EDIT_CUT);
  Settle();
  ASSERT_EQ(Pane().GetLength(), Bytes(kSeconds - 0.5)) << "the cut found the document's sound after the scrub";
  ScrubDrag(0.5, 2);
  Trigger(ID_VIEW_REBUILDPEAKFILE);
  Settle();
  EXPECT_EQ(Pane().GetLength(), Bytes(kSeconds - 0.5)) << "the cut is still there";
  EXPECT_TRUE(TitleModified());
  Trigger(ID_SCRUB_PLAYBACK);
  Trigger(ID_UNDO_LAST_EDIT);
  Settle();
  EXPECT_EQ(Pane().GetLength(), Bytes(kSeconds));
  EXPECT_FALSE(TitleModified());
}

}  // namespace
