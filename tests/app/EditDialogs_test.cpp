// The edit dialogs in the running program: each command of the Edit and Marker menus opens its
// dialog through the program's own document host, the user's answer goes to the document, and the
// file (Classic Edit, with its undo) or the FastEdit queue (rendered by Save Source) shows the edit.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "AppTestSupport.h"
#include "document/CutList.h"
#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "document/gui/ChopFileDialog.h"
#include "document/gui/CrossfadeDialog.h"
#include "document/gui/EditDialogs.h"
#include "document/gui/FadeDialog.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "support/FrameworkTestUtil.h"
#include "ui/NumEdit.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kFrames = kRate;  // one second of stereo 16-bit
// Two channels of two bytes each. The pane takes its selection in bytes, so frame numbers are
// multiplied by this before they reach it.
constexpr uint32_t kFrameBytes = 4;

// The command under test does not return while its modal dialog is open, so the dialog can be
// reached only from a timer that fires inside its event loop. This looks for a modal widget of
// type D and hands it to `act`; a modal dialog of another type gives a null cast and is left
// alone.
template <class D>
void PollModal(std::shared_ptr<std::function<void(D&)>> act, int left) {
  if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) return (*act)(*dialog);
  // After the last try the polling just stops. The dialog then stays open, and no failure is
  // recorded here.
  if (left > 0) QTimer::singleShot(5, [act, left] { PollModal<D>(act, left - 1); });
}

// Runs `act` on the modal dialog of type D as soon as it is shown.
template <class D>
void WhenModal(std::function<void(D&)> act) {
  // The timers fire after this function has returned, so the callback has to be owned by the
  // lambdas that carry it from one try to the next.
  auto shared = std::make_shared<std::function<void(D&)>>(std::move(act));
  // Must be armed before the command that opens the dialog. 2000 tries at 5 ms give the dialog
  // about ten seconds to appear.
  QTimer::singleShot(0, [shared] { PollModal<D>(shared, 2000); });
}

// A failed ASSERT returns from this helper alone: a missing control is recorded as a failure, and
// the calling test goes on.
void Click(ui::CDialog& dialog, unsigned id) {
  auto* button = dialog.GetDlgItemAs<QAbstractButton>(id);
  ASSERT_NE(button, nullptr) << id;
  button->click();
}

// setText replaces the whole content at once and, unlike real typing, does not emit textEdited.
void Type(ui::CDialog& dialog, unsigned id, const char* text) {
  auto* edit = dialog.GetDlgItemAs<QLineEdit>(id);
  ASSERT_NE(edit, nullptr) << id;
  edit->setText(text);
}

// The tests run their steps twice on a freshly written file, first in Classic Edit and then in
// FastEdit, and close the document between the passes. The fixture keeps the path of the open file
// and the samples an undo has to bring back.
class EditDialogsTest : public AudioAppTest {
 protected:
  // A stereo file whose left channel is a sawtooth and right channel its negation (16-bit values).
  static int16_t Left(int frame) { return static_cast<int16_t>((frame % 1000) * 20 - 10000); }

  // Writes a new one-second file, opens it and records its samples. The mode is set before the
  // file is opened. The program is started on the first call, and the second pass of a test uses
  // the same running program.
  CVexorDoc& Open(bool fastEdit, const std::string& name = "take.wav") {
    if (!m_app) Start({});
    GetGlobals().SingleFileMode = fastEdit ? 1 : 0;
    GetGlobals().UseStatusProgress = 0;
    WavSpec spec;
    spec.channels = 2;
    spec.sampleRate = kRate;
    std::vector<int32_t> samples;
    for (int i = 0; i < kFrames; ++i) {
      // WriteWav is given 256 times the 16-bit value, and Samples16 divides by 256 again. Frame 0
      // has Left = -10000, so it is written as -2560000 on the left and 2560000 on the right.
      samples.push_back(Left(i) * 256);
      samples.push_back(-Left(i) * 256);
    }
    m_path = (m_temp / name).string();
    WriteWav(m_path, spec, samples);
    // EXPECT, not ASSERT: a failed ASSERT returns without a value, which does not compile in a
    // function that returns a reference.
    EXPECT_EQ(m_app->OpenWaveFile(m_path), 0);
    m_original = Samples16(m_path);
    return ActiveAudioDoc()->GetVexorDoc();
  }
  // Looked up anew on each call, because closing and reopening a file changes the active document
  // and with it the pane.
  IWavePane* Pane() { return ActiveAudioDoc()->GetVexorDoc().GetView()->GetSourcePane(); }
  // Frames in, bytes out: Select(1000, 11000) sets 4000 and 44000. The end frame itself lies
  // outside the selection, and equal arguments give an empty selection, which the marker test uses
  // as a position.
  void Select(uint32_t startFrame, uint32_t endFrame) {
    Pane()->SetSelectionStart(startFrame * kFrameBytes);
    Pane()->SetSelectionEnd(endFrame * kFrameBytes);
  }
  // The samples come back interleaved: frame f has its left value at index 2f and its right value
  // at 2f + 1.
  static std::vector<int> Samples16(const std::string& path) {
    std::vector<int> out;
    for (int32_t s : ReadWavSamples(path)) out.push_back(s / 256);
    return out;
  }
  // What the user hears: the file in Classic Edit, the queued edits once saved in FastEdit.
  std::vector<int> Result(CVexorDoc& doc, bool fastEdit) {
    // FastEdit leaves the file untouched until it is saved, so reading it without this step would
    // give the old samples.
    if (fastEdit) doc.OnFileSaveSource();
    return Samples16(m_path);
  }
  // The queued edits of a FastEdit session (its first entry is the file as opened).
  static int QueuedEdits(CVexorDoc& doc) {
    // A missing cut list, or one of another type, counts as no edits, the value the tests expect
    // in Classic Edit. The max keeps an empty list from giving -1.
    auto* cutList = dynamic_cast<CCutList*>(doc.m_SourceWave.GetCutList());
    return cutList ? std::max(0, cutList->GetEditCount() - 1) : 0;
  }
  // The modified flag is cleared first, so that the edits do not count as unsaved changes when the
  // file is closed. Settle lets the close finish before the next file is opened.
  void CloseDocument() {
    ActiveAudioDoc()->GetVexorDoc().SetModifiedFlag(false);
    Frame()->OnCommand(ID_FILE_CLOSE);
    Settle();
  }
  // Classic Edit: one undo step that puts the original samples back.
  void ExpectUndoRestores(CVexorDoc& doc) {
    // Expects exactly one edit since m_original was read. Call it after the edited samples have
    // been read, because the undo writes the old ones back to the same file.
    EXPECT_EQ(doc.m_Undo.GetCount(), 1);
    Frame()->OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(Samples16(m_path), m_original);
  }

  std::string m_path;
  // The reference for the undo check and for the parts an edit must leave alone. It is read from
  // the file, not computed.
  std::vector<int> m_original;
};

TEST_F(EditDialogsTest, FadeInRampsToFullLevelAndGainChangeOfSixDbDoublesInBothModes) {
  for (bool fastEdit : {false, true}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic");
    CVexorDoc& doc = Open(fastEdit);
    Select(1000, 11000);
    // The fade dialog is modeless: the command returns while it is open, so it is fetched through
    // Instance and needs no timer.
    Frame()->OnCommand(ID_EDIT_FADEIN);
    docgui::CFade* fade = docgui::CFade::Instance();
    ASSERT_NE(fade, nullptr);
    EXPECT_TRUE(fade->isVisible());
    EXPECT_EQ(fade->Kind(), docgui::kFadeIn);
    Click(*fade, 1192);  // Linear
    Click(*fade, platform::IDOK);
    // The dialog stays open for the next selection; closing it cancels nothing that follows.
    EXPECT_EQ(docgui::CFade::Instance(), fade);
    Click(*fade, platform::IDCANCEL);
    Settle();
    EXPECT_EQ(docgui::CFade::Instance(), nullptr);
    if (fastEdit) {
      EXPECT_EQ(QueuedEdits(doc), 1);
      // A queued edit must not change the file before it is saved.
      EXPECT_EQ(Samples16(m_path), m_original);
    }
    std::vector<int> out = Result(doc, fastEdit);
    ASSERT_EQ(out.size(), m_original.size());
    for (int frame : {1000, 3500, 6000, 8500, 10999}) {
      const double u = (frame - 1000) / 10000.0;
      // A straight line from 0.00001 to 1 over 10000 frames. At frame 6000 u is 0.5 and Left is
      // -10000, so about -5000 is expected. At frame 10999 u is 0.9999 and 9980 becomes about
      // 9979.
      const double gain = 1e-5 + u * (1 - 1e-5);
      EXPECT_NEAR(out[frame * 2], Left(frame) * gain, 1.5) << frame;
      EXPECT_NEAR(out[frame * 2 + 1], -Left(frame) * gain, 1.5) << frame;
    }
    // Outside the selection nothing changed.
    EXPECT_EQ(out[999 * 2], m_original[999 * 2]);
    // The end is exclusive: frame 10999 is the last one faded and 11000 the first one untouched.
    EXPECT_EQ(out[11000 * 2], m_original[11000 * 2]);
    if (!fastEdit) ExpectUndoRestores(doc);
    // After the save in FastEdit the file holds the fade, so the reference is read again. In
    // Classic Edit the undo has just put the old samples back.
    m_original = Samples16(m_path);

    // Gain Change switches the open dialog; +6.02 dB is a factor of two.
    Select(20000, 30000);
    Frame()->OnCommand(ID_EDIT_GAINCHANGE);
    fade = docgui::CFade::Instance();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->Kind(), docgui::kGainChange);
    // 10^(6.02 / 20) is about 1.9999, so -10000 becomes about -19999, within the tolerance around
    // -20000. The sawtooth stays within 10000, so doubling it does not reach the 16-bit limit.
    Type(*fade, 1198, "6.02");
    Type(*fade, 1197, "6.02");
    Click(*fade, platform::IDOK);
    // Saving does not empty the queue: the fade is still counted, which makes the gain change the
    // second edit.
    EXPECT_EQ(QueuedEdits(doc), fastEdit ? 2 : 0);
    out = Result(doc, fastEdit);
    for (int frame : {20000, 25000, 29999}) EXPECT_NEAR(out[frame * 2], 2 * Left(frame), 2.5) << frame;
    if (!fastEdit) ExpectUndoRestores(doc);
    Click(*fade, platform::IDCANCEL);
    Settle();
    EXPECT_EQ(docgui::CFade::Instance(), nullptr);
    CloseDocument();
  }
}

TEST_F(EditDialogsTest, NormalizeToMinusOneDbPutsThePeakThereAndKeepsTheLevelInTenths) {
  for (bool fastEdit : {false, true}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic");
    CVexorDoc& doc = Open(fastEdit);
    Frame()->OnCommand(ID_EDIT_SELECTALL);
    WhenModal<docgui::CNormalize>([](docgui::CNormalize& dialog) {
      Type(dialog, 1405, "-1.0");
      Click(dialog, platform::IDOK);
    });
    Frame()->OnCommand(ID_CDPREP_GAINNORMALIZESCALING);
    // -1.0 dB is kept as the integer -10. The default of 0 would show that nothing was stored.
    EXPECT_EQ(platform::GetProfileInt("GainNormalize", "LastGain", 0), -10);
    EXPECT_EQ(QueuedEdits(doc), fastEdit ? 1 : 0);
    const std::vector<int> out = Result(doc, fastEdit);
    int peak = 0;
    for (int s : out) peak = std::max(peak, std::abs(s));
    // 32767 x 10^(-1/20) is about 29204. The file starts with a peak of 10000, so the edit has to
    // raise the level by a factor of about 2.9.
    EXPECT_NEAR(peak, 32767 * std::pow(10.0, -1.0 / 20), 2);
    if (!fastEdit) ExpectUndoRestores(doc);
    CloseDocument();
  }
}

TEST_F(EditDialogsTest, InsertSilenceAddsTheTypedSecondsAtTheChosenPlace) {
  for (bool fastEdit : {false, true}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic");
    CVexorDoc& doc = Open(fastEdit);
    WhenModal<docgui::CInsertSilence>([](docgui::CInsertSilence& dialog) {
      Type(dialog, 1203, "0.5");
      Click(dialog, 1616);  // End of file
      Click(dialog, platform::IDOK);
    });
    Frame()->OnCommand(ID_PASTESILENCE);
    EXPECT_EQ(QueuedEdits(doc), fastEdit ? 1 : 0);
    const std::vector<int> out = Result(doc, fastEdit);
    // 22050 new frames make 44100 new samples, so the count goes from 88200 to 132300. The
    // comparison below reads `out` over the full old length and relies on this check having
    // passed.
    ASSERT_EQ(out.size(), m_original.size() + kRate);  // half a second of two channels
    EXPECT_TRUE(std::equal(m_original.begin(), m_original.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + m_original.size(), out.end(), [](int s) { return s == 0; }));
    if (!fastEdit) ExpectUndoRestores(doc);
    CloseDocument();
  }
}

TEST_F(EditDialogsTest, PasteMixAtMinusSixOnBothSidesGivesTheHalfSum) {
  for (bool fastEdit : {false, true}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic");
    CVexorDoc& doc = Open(fastEdit);
    Select(0, 5000);
    Frame()->OnCommand(ID_EDIT_COPY);
    // The sawtooth repeats every 1000 frames. Starting at 10300 puts the target 300 frames out of
    // step with the clipboard; at 10000 both would be equal and the half sum would look like an
    // unedited file.
    Select(10300, 15300);
    WhenModal<docgui::CPasteMix>([](docgui::CPasteMix& dialog) {
      Type(dialog, 1242, "-6.0");
      Type(dialog, 1243, "-6.0");
      Click(dialog, platform::IDOK);
      // -6 dB is a factor of 0.501, held as 50 percent.
      EXPECT_EQ(dialog.m_nClipboardLevel, 50);
      EXPECT_EQ(dialog.m_nFileLevel, 50);
    });
    Frame()->OnCommand(ID_EDIT_PASTEMIX);
    EXPECT_EQ(QueuedEdits(doc), fastEdit ? 1 : 0);
    const std::vector<int> out = Result(doc, fastEdit);
    for (int i : {0, 1234, 4999}) {
      const int frame = 10300 + i;
      // For i = 0 the file has Left(10300) = -4000 and the clipboard -10000, so -7000 is expected.
      EXPECT_NEAR(out[frame * 2], (Left(frame) + Left(i)) / 2.0, 1.0) << frame;
      EXPECT_NEAR(out[frame * 2 + 1], -(Left(frame) + Left(i)) / 2.0, 1.0) << frame;
    }
    if (!fastEdit) ExpectUndoRestores(doc);
    CloseDocument();
  }
}

TEST_F(EditDialogsTest, ChangeSampleRateWritesAFileSoxReadsAtTheNewRate) {
  for (bool fastEdit : {false, true}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic");
    // The file names differ between the passes, so an output left by the first cannot satisfy the
    // check in the second.
    Open(fastEdit, fastEdit ? "fast.wav" : "classic.wav");
    const std::string out = (m_temp / (fastEdit ? "fast48.wav" : "classic48.wav")).string();
    WhenModal<docgui::CSampleRateDlg>([out](docgui::CSampleRateDlg& dialog) {
      EXPECT_EQ(dialog.GetDlgItemText(1451), "44100");
      EXPECT_EQ(dialog.GetDlgItemText(1459), "16 Bits");
      dialog.GetDlgItemAs<QComboBox>(1451)->setCurrentText("48000");
      Type(dialog, 1728, out.c_str());
      dialog.CheckDlgButton(1727, false);
      Click(dialog, platform::IDOK);
    });
    Frame()->OnCommand(ID_EDIT_CHANGESAMPLERATE);
    ASSERT_TRUE(fs::exists(out));
    // Without sox on the machine the test checks just that the output file exists.
    if (HaveTool("sox")) {
      std::string rate;
      ASSERT_EQ(RunTool({"sox", "--i", "-r", out}, &rate), 0);
      EXPECT_EQ(std::stoi(rate), 48000);
      std::string length;
      ASSERT_EQ(RunTool({"sox", "--i", "-D", out}, &length), 0);
      // The duration must stay at one second. Changing the rate in the header without resampling
      // would give 44100 / 48000, about 0.92 s, and fail here.
      EXPECT_NEAR(std::stod(length), 1.0, 0.01);
    }
    CloseDocument();
  }
}

TEST_F(EditDialogsTest, LabelMarkerNamesTheMarkerAndChopWritesOnePiecePerMarkerRange) {
  for (bool fastEdit : {false, true}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic");
    Open(fastEdit, fastEdit ? "fast.wav" : "classic.wav");
    for (uint32_t frame : {11025u, 22050u}) {
      Select(frame, frame);
      Frame()->OnCommand(ID_MARKER_ADDMARKER);
    }
    ASSERT_EQ(Pane()->GetMarkerCount(), 2);
    // The highlighted marker is the one the dialog starts on, so the first label typed goes to
    // marker 0.
    Pane()->SetHighlightedMarker(0);
    WhenModal<docgui::CLabelMarker>([](docgui::CLabelMarker& dialog) {
      Type(dialog, 1302, "Intro");
      // Stepping on stores the label typed so far; the last one is stored by OK.
      dialog.findChild<QToolButton*>("up")->click();
      // The number shown counts from zero: "1" is the second marker.
      EXPECT_EQ(dialog.GetDlgItemText(1639), "1");
      Type(dialog, 1302, "Verse");
      Click(dialog, platform::IDOK);
    });
    Frame()->OnCommand(ID_MARKER_LABELMARKER);
    EXPECT_EQ(Pane()->GetMarkerLabel(0), "Intro");
    EXPECT_EQ(Pane()->GetMarkerLabel(1), "Verse");
    // The labels are kept with the file: they are there when it is opened again.
    CloseDocument();
    // Opened directly, not through Open, which would write the file afresh.
    ASSERT_EQ(m_app->OpenWaveFile(m_path), 0);
    ASSERT_EQ(Pane()->GetMarkerCount(), 2);
    EXPECT_EQ(Pane()->GetMarkerLabel(0), "Intro");
    EXPECT_EQ(Pane()->GetMarkerLabel(1), "Verse");

    const fs::path pieces = m_temp / (fastEdit ? "fast-pieces" : "classic-pieces");
    fs::create_directories(pieces);
    WhenModal<docgui::CChopFileDlg>([pieces](docgui::CChopFileDlg& dialog) {
      Type(dialog, 1647, pieces.c_str());
      Type(dialog, 1685, "Take");
      Click(dialog, 1833);
      EXPECT_FALSE(dialog.GetDlgItem(3621)->isEnabled());
      dialog.CheckDlgButton(1832, false);
      dialog.CheckDlgButton(1761, false);
      dialog.CheckDlgButton(1760, true);
      Click(dialog, platform::IDOK);
    });
    Frame()->OnCommand(ID_MARKER_CHOPFILEINTOPIECES);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(pieces))
      if (entry.path().extension() == ".wav") names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    // Two markers cut the file into three pieces: before the first, between them, and after the
    // second.
    EXPECT_EQ(names, (std::vector<std::string>{"Take01.wav", "Take02.wav", "Take03.wav"}));
    // EXPECT_EQ goes on after a mismatch, so the size is tested again before names[2] is read.
    if (names.size() == 3) {
      EXPECT_EQ(Samples16((pieces / names[0]).string()).size(), 11025u * 2);
      EXPECT_EQ(Samples16((pieces / names[2]).string()).size(), (kFrames - 22050u) * 2);
    }
    CloseDocument();
  }
}

TEST_F(EditDialogsTest, PasteCrossfadeFadesFromTheFileIntoTheClipboardAndClosesItsDialog) {
  for (bool fastEdit : {false, true}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic");
    CVexorDoc& doc = Open(fastEdit);
    Select(0, 4000);
    Frame()->OnCommand(ID_EDIT_COPY);
    // Again 300 frames out of step with the clipboard: the range starts at -4000 in the file
    // against -10000 in the clipboard, and ends at -4020 against 9980. The checks at both ends can
    // therefore tell the two sounds apart.
    Select(20300, 24300);
    Frame()->OnCommand(ID_EDIT_CROSSFADE);
    docgui::CCrossfade* dialog = docgui::CCrossfade::Instance();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->FileMode());
    EXPECT_EQ(dialog->GetDlgItemText(1150), "Windows Clipboard");
    EXPECT_EQ(dialog->GetDlgItemText(platform::IDOK), "Do Crossfade");
    Click(*dialog, platform::IDOK);
    Settle();
    // A paste crossfade closes its dialog once done.
    EXPECT_EQ(docgui::CCrossfade::Instance(), nullptr);
    EXPECT_EQ(QueuedEdits(doc), fastEdit ? 1 : 0);
    const std::vector<int> out = Result(doc, fastEdit);
    // The file's own sound at the start of the range, the clipboard's at its end.
    EXPECT_NEAR(out[20300 * 2], Left(20300), 2);
    EXPECT_NEAR(out[24299 * 2], Left(3999), 12);  // the last frame is one step short of the end
    if (!fastEdit) ExpectUndoRestores(doc);
    CloseDocument();
  }
}

}  // namespace
