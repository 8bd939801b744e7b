/*
 * Drives the batch edit dialog as a user would, with mouse clicks, keys and control texts, and
 * checks its lists, its message boxes and the files it writes. The fixture opens the dialog for
 * each test and replaces what lies outside it: the transport, the file picker and, where needed,
 * the playlist factory. These replacements are process-wide, so they are installed before use and
 * put back in TearDown. Saved batches are also read through CBatchEdit directly, so the dialog's
 * writing is checked apart from its own loading.
 */
#include "filters/framework/gui/BatchEditDialog.h"

#include <QListWidget>

#include <cstring>

#include "filters/dialogs/DialogTestSupport.h"
#include "filters/dialogs/PresetCombo.h"
#include "filters/framework/DriverFakes.h"
#include "filters/framework/PlaylistInterface.h"
#include "platform/Profile.h"
#include "support/TestWav.h"

namespace vxtest {
namespace {

// Operation rows of the table.
constexpr int kEqRow = 0, kAutoLevelRow = 4, kSampleRateRow = 12, kConcatenateRow = 14, kMp3ToWaveRow = 17,
              kWaveToMp3Row = 19, kWaveToOggRow = 20, kWaveToFlacRow = 22, kZederoradRow = 33, kNotchRow = 43;

// Plays nothing: it notes the file name and reports itself as playing, which is what the audition
// test needs to see the dialog change over. Start and end of 0 are what the dialog must pass for
// an audition, along with a window as owner.
class AuditionTransport : public FakeDriverTransport {
 public:
  int PlayWave(int, CWaveBuffer* buffer, uint32_t start, uint32_t end, platform::HWND owner) override {
    played.push_back(buffer->GetFileName());
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    EXPECT_NE(owner, nullptr);
    state = kTransportPlaying;
    return 0;
  }
  // A fixed text the test can wait for in the position field.
  std::string FormatPlayPosition(bool) override { return "0:01:25"; }
  std::vector<std::string> played;
};

// Judges by name alone: a path ending in good.xml or the name "Evening" succeeds, and the tune
// list is the same two files either way. The content of the file on disk does not matter.
class FakePlaylist : public IPlaylist {
 public:
  void SetLibraryFolder(const std::string&) override {}
  bool LoadFile(const std::string& path) override { return path.ends_with("good.xml"); }
  bool LoadPlaylist(const std::string& name) override { return name == "Evening"; }
  std::vector<std::string> GetTuneList() const override { return {"/music/a.wav", "/music/b.wav"}; }
};

class BatchEditTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The fixture's own transport replaces the global one, so the former pointer is kept for
    // TearDown. This comes before Open() so that the dialog never meets the real one.
    m_previousTransport = TransportInstance();
    TransportInstance() = &transport;
    // Notes the filter string of each request and answers with whatever AddFiles put in picked.
    // The lambda holds this, so it must be removed before the fixture goes away.
    CBatchEditDlg::SetFilePicker([this](const std::string&, const std::string& filter) {
      pickerFilters.push_back(filter);
      return picked;
    });
    dialog = CBatchEditDlg::Open();
    ASSERT_NE(dialog, nullptr);
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    // Asks Instance() instead of using the dialog member, because a test may have closed the
    // dialog itself and left that pointer stale.
    if (CBatchEditDlg::Instance()) CBatchEditDlg::Instance()->SendCommand(platform::IDCANCEL);
    Settle();
    CBatchEditDlg::SetFilePicker({});
    PlaylistFactory() = {};
    // Comes after the dialog is closed, while the fake is still alive; left in place, the global
    // would point to a destroyed member once the fixture ends.
    TransportInstance() = m_previousTransport;
    DialogTest::TearDown();
  }
  void ClickOperation(int row) {
    QListWidget* list = dialog->Operations();
    // A click needs a position inside the viewport, so the row is scrolled into view before its
    // rectangle is taken.
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }
  void Click(unsigned id) { QTest::mouseClick(dialog->GetDlgItemAs<QAbstractButton>(id), Qt::LeftButton); }
  // The paths are set before the click because the picker hands them over during it.
  void AddFiles(std::vector<std::string> paths) {
    picked = std::move(paths);
    Click(CBatchEditDlg::IDC_ADD_FILES);
  }
  std::vector<std::string> ListedFiles() const {
    std::vector<std::string> files;
    for (int i = 0; i < dialog->Files()->count(); ++i) files.push_back(dialog->Files()->item(i)->text().toStdString());
    return files;
  }
  std::string Text(unsigned id) const { return dialog->GetDlgItemText(id); }

  CBatchEditDlg* dialog = nullptr;
  AuditionTransport transport;
  std::vector<std::string> picked;
  std::vector<std::string> pickerFilters;
  FileDialogRecorder fileDialogs;

 private:
  ITransport* m_previousTransport = nullptr;
};

TEST_F(BatchEditTest, PresetBoxIsFilledPerOperationType) {
  ASSERT_EQ(dialog->Operations()->count(), kBatchOperationRows);
  EXPECT_EQ(dialog->Operations()->item(40)->text().toStdString(), "Median Filer") << "stored name kept";
  // What the preset box must hold once the row is clicked: the number of entries, the current
  // index and its text. An index of -1 means no entry is current, and the text is then not
  // compared.
  struct Case {
    int row;
    int count;
    int selected;
    const char* text;
  };
  // The rows differ in kind: full lists with a default in the middle (15 entries with index 9 for
  // Wave to MP3), a single line of advice, one entry with none selected, and an empty box.
  const Case cases[] = {
      {kWaveToMp3Row, 15, 9, "128kBps"},
      {kSampleRateRow, 30, 8, "16bits, 44kHz, No Dither"},
      {kWaveToOggRow, 10, 4, " 0.4 Default Compression (128k equivalent)"},
      {kWaveToFlacRow, 10, 5, "5 Default Compression"},
      {kMp3ToWaveRow, 1, 0, "No preset for this operation"},
      {kAutoLevelRow, 1, -1, ""},
      {kConcatenateRow, 0, -1, ""},
      {kZederoradRow, 1, 0, "Double Click ViZederorad Filter to select preset"},
  };
  for (const Case& c : cases) {
    ClickOperation(c.row);
    CPresetCombo* box = dialog->PresetBox();
    EXPECT_EQ(box->count(), c.count) << c.row;
    EXPECT_EQ(box->currentIndex(), c.selected) << c.row;
    if (c.selected >= 0) {
      EXPECT_EQ(box->currentText().toStdString(), c.text) << c.row;
    }
  }
  ClickOperation(kWaveToMp3Row);
  EXPECT_EQ(dialog->PresetBox()->itemText(0).toStdString(), "Use Default");
  EXPECT_EQ(dialog->PresetBox()->itemText(14).toStdString(), "320kBps");
  // The arrow key moves to the next operation as a click on it would.
  dialog->Operations()->setFocus();
  // Moves from row 19 to row 20, so the box must change from 15 entries to 10.
  QTest::keyClick(dialog->Operations(), Qt::Key_Down);
  EXPECT_EQ(dialog->PresetBox()->count(), 10) << "Wave->Ogg's list";
  ClickOperation(kSampleRateRow);
  EXPECT_EQ(dialog->PresetBox()->itemText(29).toStdString(), "24bits, 192kHz, No Dither");
}

TEST_F(BatchEditTest, ClickingTheSameOperationAgainKeepsATypedPreset) {
  // Written before the click, since selecting the operation is what fills the box with the preset
  // files found.
  WritePreset("Hum", "30,2,0,0,0,0,0,0,0,0,0");
  ClickOperation(kNotchRow);
  EXPECT_GE(dialog->PresetBox()->findText("Hum"), 0);
  dialog->PresetBox()->setEditText("My typed preset");
  // A second click on the current row must not refill the box, as that would wipe the typed text;
  // the click on another row below must.
  ClickOperation(kNotchRow);
  EXPECT_EQ(dialog->PresetBox()->currentText().toStdString(), "My typed preset");
  ClickOperation(kEqRow);
  EXPECT_NE(dialog->PresetBox()->currentText().toStdString(), "My typed preset");
}

TEST_F(BatchEditTest, FileListAddsMovesAndDeletes) {
  AddFiles({"/a.wav", "/b.wav", "/c.wav"});
  // rfind with position 0 matches only at the start, so this tests the beginning of the filter
  // string and leaves the rest open.
  EXPECT_EQ(pickerFilters.back().rfind("Wave File (*.wav)|*.wav|MP3 audio", 0), 0u);
  // Of the three files picked together, the first is the one remembered.
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "LastBatchPath", ""), "/a.wav");
  // Moving the first entry up and the last one down must both leave the order alone.
  dialog->Files()->setCurrentRow(0);
  Click(CBatchEditDlg::IDC_MOVE_UP);
  dialog->Files()->setCurrentRow(2);
  Click(CBatchEditDlg::IDC_MOVE_DOWN);
  EXPECT_EQ(ListedFiles(), (std::vector<std::string>{"/a.wav", "/b.wav", "/c.wav"}));
  // Row 2 is still selected, so "/c.wav" moves up to row 1 and the selection goes with it; the
  // next click brings both back.
  Click(CBatchEditDlg::IDC_MOVE_UP);
  EXPECT_EQ(ListedFiles(), (std::vector<std::string>{"/a.wav", "/c.wav", "/b.wav"}));
  EXPECT_EQ(dialog->Files()->currentRow(), 1);
  Click(CBatchEditDlg::IDC_MOVE_DOWN);
  EXPECT_EQ(ListedFiles(), (std::vector<std::string>{"/a.wav", "/b.wav", "/c.wav"}));
  EXPECT_EQ(dialog->Files()->currentRow(), 2) << "the moved entry stays selected";
  // Acts on the entry that was just moved, so "/c.wav" at row 2 is the one to go.
  Click(CBatchEditDlg::IDC_DELETE_FILE);
  EXPECT_EQ(ListedFiles(), (std::vector<std::string>{"/a.wav", "/b.wav"}));
  AddFiles({"/a.wav"});  // no duplicate test
  EXPECT_EQ(ListedFiles().size(), 3u);
  Click(CBatchEditDlg::IDC_REMOVE_ALL);
  EXPECT_TRUE(ListedFiles().empty());
  Click(CBatchEditDlg::IDC_DELETE_FILE);  // nothing selected: nothing happens
  EXPECT_TRUE(ListedFiles().empty());
}

TEST_F(BatchEditTest, RangeModesEnableTheirEditsAndTimesStayWithinRange) {
  // A range button and the edits that must be usable with it; the loop checks all four edits, so
  // the ones not named must be disabled.
  struct Case {
    unsigned radio;
    std::vector<unsigned> enabled;
  };
  const Case cases[] = {{CBatchEditDlg::IDC_LAST, {CBatchEditDlg::IDC_LAST_SECONDS}},
                        {CBatchEditDlg::IDC_FIRST, {CBatchEditDlg::IDC_FIRST_SECONDS}},
                        {CBatchEditDlg::IDC_RANGE, {CBatchEditDlg::IDC_RANGE_FROM, CBatchEditDlg::IDC_RANGE_TO}},
                        {CBatchEditDlg::IDC_ENTIRE, {}}};
  for (const Case& c : cases) {
    Click(c.radio);
    for (unsigned edit : {CBatchEditDlg::IDC_LAST_SECONDS, CBatchEditDlg::IDC_FIRST_SECONDS,
                          CBatchEditDlg::IDC_RANGE_FROM, CBatchEditDlg::IDC_RANGE_TO}) {
      const bool expected = std::find(c.enabled.begin(), c.enabled.end(), edit) != c.enabled.end();
      EXPECT_EQ(dialog->GetDlgItem(edit)->isEnabled(), expected) << c.radio << " " << edit;
    }
  }
  // One value just above the upper limit of 32000 and one below zero. Each must bring up exactly
  // one message box and stop the save before a file is asked for.
  for (const char* bad : {"32000.5", "-1"}) {
    Click(CBatchEditDlg::IDC_RANGE);
    dialog->SetDlgItemText(CBatchEditDlg::IDC_RANGE_TO, bad);
    const size_t boxes = m_boxes.Count();
    Click(CBatchEditDlg::IDC_SAVE_BATCH);
    EXPECT_EQ(m_boxes.Count(), boxes + 1) << bad;
    EXPECT_TRUE(fileDialogs.Shown().empty()) << "a refused time asks for no file: " << bad;
  }
  // The limit itself is accepted, so the save goes on to the file dialog.
  dialog->SetDlgItemText(CBatchEditDlg::IDC_RANGE_TO, "32000");
  Click(CBatchEditDlg::IDC_SAVE_BATCH);
  EXPECT_EQ(fileDialogs.Shown().size(), 1u);
}

TEST_F(BatchEditTest, BatchSavedAndLoadedBackGivesTheSameState) {
  const std::string path = (m_temp / "night.fbt").string();
  ClickOperation(kWaveToMp3Row);
  // The second path is 309 characters long; it has to come back whole, which a shorter fixed-size
  // field would not allow.
  AddFiles({"/rec/one.wav", "/rec/" + std::string(300, 'x') + ".wav"});
  Click(CBatchEditDlg::IDC_RANGE);
  dialog->SetDlgItemText(CBatchEditDlg::IDC_RANGE_FROM, "1.5");
  dialog->SetDlgItemText(CBatchEditDlg::IDC_RANGE_TO, "20");
  fileDialogs.Answer(path);
  Click(CBatchEditDlg::IDC_SAVE_BATCH);
  ASSERT_EQ(fileDialogs.Shown().size(), 1u);
  EXPECT_EQ(fileDialogs.Shown()[0].filter, "Filter Batch (*.fbt)|*.fbt||");
  EXPECT_EQ(fileDialogs.Shown()[0].initialName, "untitled.fbt");

  // The batch model reads back what the dialog wrote.
  CBatchEdit reader;
  ASSERT_TRUE(reader.LoadBatchFile(path));
  // The file stores the operation's type, 39, and not its table row, which is 19.
  EXPECT_EQ(reader.SelectedType(), 39);
  EXPECT_EQ(reader.m_nRangeMode, 3);
  EXPECT_EQ(reader.m_dRangeFrom, 1.5);
  EXPECT_EQ(reader.m_dRangeTo, 20.0);
  EXPECT_EQ(reader.m_strPresetName, "128kBps");
  EXPECT_EQ(reader.m_FileList, ListedFiles());

  // Changed, then loaded back.
  Click(CBatchEditDlg::IDC_REMOVE_ALL);
  Click(CBatchEditDlg::IDC_ENTIRE);
  ClickOperation(kEqRow);
  fileDialogs.Answer(path);
  Click(CBatchEditDlg::IDC_LOAD_BATCH);
  EXPECT_EQ(ListedFiles(), reader.m_FileList);
  EXPECT_EQ(dialog->Operations()->currentRow(), kWaveToMp3Row);
  EXPECT_TRUE(dialog->GetDlgItemAs<QRadioButton>(CBatchEditDlg::IDC_RANGE)->isChecked());
  EXPECT_TRUE(dialog->GetDlgItem(CBatchEditDlg::IDC_RANGE_TO)->isEnabled());
  // Compared as a number, because the dialog is free to write 1.5 with more decimals.
  EXPECT_EQ(std::stod(Text(CBatchEditDlg::IDC_RANGE_FROM)), 1.5);
  EXPECT_EQ(dialog->PresetBox()->currentText().toStdString(), "128kBps");

  // A batch saved with no operation selected loads with none selected.
  dialog->Operations()->setCurrentRow(-1);
  fileDialogs.Answer(path);
  Click(CBatchEditDlg::IDC_SAVE_BATCH);
  fileDialogs.Answer(path);
  Click(CBatchEditDlg::IDC_LOAD_BATCH);
  EXPECT_EQ(dialog->Operations()->currentRow(), -1);
}

TEST_F(BatchEditTest, ForeignFilesLeaveTheDialogAsItWasAndListsLoad) {
  AddFiles({"/keep.wav"});
  // The extension is right but the header is not one the dialog accepts, so the listed file must
  // stay.
  WriteBytes(m_temp / "other.fbt", std::string("\x20VEXOR32 BATCH FILE VER 9.99 2099") + std::string(60, '\0'));
  fileDialogs.Answer((m_temp / "other.fbt").string());
  Click(CBatchEditDlg::IDC_LOAD_BATCH);
  EXPECT_EQ(ListedFiles(), std::vector<std::string>{"/keep.wav"});

  // A wave list: the header, then three 524-byte records and a short tail.
  std::string list(kWaveListHeaderBytes, '\0');
  std::memcpy(list.data(), kWaveListHeader, std::strlen(kWaveListHeader));
  for (const char* name : {"/w/1.wav", "/w/2.wav", "/w/3.wav"}) {
    // Each record has a fixed size with the path at its start; the zero filling ends the string.
    std::string record(kWaveListRecordBytes, '\0');
    std::memcpy(record.data(), name, std::strlen(name));
    list += record;
  }
  // The tail of 100 bytes is too short for a record and must not become a fourth entry. The
  // upper-case extension must be recognised as well. The list read here replaces "/keep.wav" and
  // is not added to it.
  WriteBytes(m_temp / "songs.WLS", list + std::string(100, '\0'));
  fileDialogs.Answer((m_temp / "songs.WLS").string());
  Click(CBatchEditDlg::IDC_LOAD_BATCH);
  EXPECT_EQ(ListedFiles(), (std::vector<std::string>{"/w/1.wav", "/w/2.wav", "/w/3.wav"}));

  // Another header: string 152, nothing changes.
  WriteBytes(m_temp / "bad.wls", std::string(800, 'z'));
  fileDialogs.Answer((m_temp / "bad.wls").string());
  Click(CBatchEditDlg::IDC_LOAD_BATCH);
  EXPECT_EQ(m_boxes.LastText(), "ERROR: Cannot open the file. The file may be in use by another program, or is corrupted.");
  EXPECT_EQ(ListedFiles().size(), 3u);

  // Playlists: by file and by the library's name.
  PlaylistFactory() = [] { return std::make_unique<FakePlaylist>(); };
  WriteBytes(m_temp / "good.xml", "<playlist/>");
  fileDialogs.Answer((m_temp / "good.xml").string());
  Click(CBatchEditDlg::IDC_LOAD_BATCH);
  EXPECT_EQ(ListedFiles(), (std::vector<std::string>{"/music/a.wav", "/music/b.wav"}));
  Click(CBatchEditDlg::IDC_REMOVE_ALL);
  // An unknown name is answered with 1 and adds nothing; 0 means the tunes were taken over.
  EXPECT_EQ(dialog->LoadPlaylist("Unknown"), 1);
  EXPECT_TRUE(ListedFiles().empty());
  EXPECT_EQ(dialog->LoadPlaylist("Evening"), 0);
  EXPECT_EQ(ListedFiles().size(), 2u);
}

TEST_F(BatchEditTest, AuditionPlaysTheSelectedFileAndShowsItsPosition) {
  // Nothing is selected yet, so the click must end in a message and never reach the transport.
  Click(CBatchEditDlg::IDC_AUDITION);
  EXPECT_EQ(m_boxes.LastText(), "Select a file to audition");
  EXPECT_TRUE(transport.played.empty());

  const auto wav = m_temp / "take.wav";
  WriteWav(wav, WavSpec{}, std::vector<int32_t>(4000, 0));
  AddFiles({wav.string()});
  dialog->Files()->setCurrentRow(0);
  Click(CBatchEditDlg::IDC_AUDITION);
  ASSERT_EQ(transport.played.size(), 1u);
  EXPECT_EQ(Text(CBatchEditDlg::IDC_AUDITION), "Stop");
  EXPECT_TRUE(dialog->HasTimer(CBatchEditDlg::kAuditionTimer));
  // The position appears only once the dialog's timer has fired, so events are pumped while
  // waiting.
  ASSERT_TRUE(WaitUntil([&] { return Text(CBatchEditDlg::IDC_PLAY_POSITION) == "0:01:25"; },
                        [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }));
  // The transport's end-of-playback message.
  transport.state = kTransportStopped;
  // The transport already reports stopped when the message arrives, as it would at a real end of
  // playback. Button text and position field must then both go back.
  dialog->SendMessage(platform::WM_USER + 5);
  EXPECT_EQ(Text(CBatchEditDlg::IDC_AUDITION), "Audition");
  EXPECT_EQ(Text(CBatchEditDlg::IDC_PLAY_POSITION), "");

  // Audition while playing stops.
  Click(CBatchEditDlg::IDC_AUDITION);
  EXPECT_EQ(transport.state, kTransportPlaying);
  Click(CBatchEditDlg::IDC_AUDITION);
  // The count is 1 after this click, so the end of playback further up did not call for a stop of
  // its own.
  EXPECT_EQ(transport.stops, 1);
  EXPECT_EQ(Text(CBatchEditDlg::IDC_AUDITION), "Audition");
}

TEST_F(BatchEditTest, PreviewAndRunGoThroughTheModel) {
  // Counted from here because two boxes are expected: one from the double click on an operation
  // without settings, one from the run without an operation.
  const size_t boxes = m_boxes.Count();
  ClickOperation(kMp3ToWaveRow);
  QListWidget* list = dialog->Operations();
  const QPoint at = list->visualItemRect(list->item(kMp3ToWaveRow)).center();
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(m_boxes.LastText(), "There are no settings associated with this filter.");
  // Takes the selection away, which is the state the run has to refuse.
  list->setCurrentRow(-1);
  Click(CBatchEditDlg::IDC_RUN_BATCH);
  EXPECT_EQ(m_boxes.Count(), boxes + 2);
  EXPECT_NE(m_boxes.LastText().find("no filter has been selected"), std::string::npos);
  // Closing keeps the four settings.
  dialog->CheckDlgButton(CBatchEditDlg::IDC_OVERWRITE, true);
  dialog->SetDlgItemText(CBatchEditDlg::IDC_DEST_DIR, "/out");
  Click(platform::IDCANCEL);
  Settle();
  // The dialog is gone from here on, so the settings are read from the profile and the dialog
  // pointer must not be used any more.
  EXPECT_EQ(CBatchEditDlg::Instance(), nullptr);
  EXPECT_EQ(platform::GetProfileInt("BatchEdit", "Overwrite", 0), 1);
  EXPECT_EQ(platform::GetProfileString("BatchEdit", "DestDir", ""), "/out");
}

}  // namespace
}  // namespace vxtest
