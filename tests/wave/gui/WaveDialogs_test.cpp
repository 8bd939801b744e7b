// The wave-file dialogs driven through their control ids, offscreen, on real files.
#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QTimeEdit>
#include <QTimer>

#include <functional>

#include "platform/Profile.h"
#include "support/Fixtures.h"
#include "support/TestWav.h"
#include "wave/BW32WaveIO.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveFileDialogValues.h"
#include "wave/gui/BWFInfoDialog.h"
#include "wave/gui/FileInfoDialog.h"
#include "wave/gui/SaveWaveDialog.h"
#include "wave/gui/WaveHeaderDialog.h"

namespace {

using namespace wavegui;

// Qt allows one application object per process, so an existing QApplication is reused. The new one
// is never deleted, and argc and argv are static because QApplication keeps referring to them for
// as long as it lives.
QApplication* EnsureApp() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
  static int argc = 1;
  static char name[] = "test_wave_gui";
  static char* argv[] = {name, nullptr};
  // The platform plugin is chosen while QApplication is constructed, so the variable has to be set
  // before that. A value already in the environment wins, which lets a developer watch the dialogs
  // on a real screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

// Runs `act` once the dialog's modal loop is running; returns what DoModal returned.
template <class D>
int RunModal(D& dialog, std::function<void(D&)> act) {
  // The zero timer is queued before DoModal and fires when the loop first handles events. The
  // callback has to end the dialog itself, by IDOK or IDCANCEL, or DoModal keeps waiting.
  // Capturing the dialog by reference works because this call outlasts the loop.
  QTimer::singleShot(0, &dialog, [&dialog, act] { act(dialog); });
  return dialog.DoModal();
}

// Gives repeatable samples in the signed 24-bit range: sample 0 is -32768 * 256 = -8388608 and
// sample 1 is (7919 - 32768) * 256 = -6361344. The low 8 bits are zero, so 16-bit files lose
// nothing. 7919 is odd, so no value recurs within 65536 samples, and the 64-bit product keeps a
// long ramp from overflowing.
std::vector<int32_t> Ramp(int n) {
  std::vector<int32_t> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<int32_t>((int64_t{i} * 7919) % 65536 - 32768) * 256;
  return s;
}

// The data chunk's bytes.
std::string DataBytes(const std::filesystem::path& path) {
  const std::string bytes = vxtest::ReadBytes(path);
  // Skips the 4-byte id and the 4-byte size, then takes all that follows to the end of the file.
  // The first match counts, so text in an earlier chunk, such as a bext description, must not
  // contain "data". A file without the word gives an empty string.
  const size_t at = bytes.find("data");
  return at == std::string::npos ? std::string() : bytes.substr(at + 8);
}

// Fixture for the dialog tests: it guarantees an application object and writes wave files into the
// base class's m_temp. The m_boxes member, also inherited, answers message boxes and records their
// text, so no test waits for a user.
class WaveDialogTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    // Widgets cannot be built without an application object, so it has to exist before the test
    // body creates a dialog.
    EnsureApp();
    VxTest::SetUp();
  }
  void TearDown() override {
    // Delivers events still queued by the closed dialogs before the base class tears down what the
    // test used.
    QApplication::processEvents();
    VxTest::TearDown();
  }
  // Writes interleaved ramp samples, so the count is frames times channels: 4410 stereo frames
  // need 8820 samples. With the default empty bext the result does not count as a Broadcast Wave
  // file in the file information dialog.
  std::filesystem::path MakeFile(const std::string& name, int channels, int bits, int rate, int frames,
                                 const std::string& bext = {}) {
    vxtest::WavSpec spec;
    spec.channels = channels;
    spec.bitsPerSample = bits;
    spec.sampleRate = rate;
    spec.bext = bext;
    const auto path = m_temp / name;
    vxtest::WriteWav(path, spec, Ramp(frames * channels));
    return path;
  }
  std::string Text(ui::CDialog& d, unsigned id) { return d.GetDlgItemText(id); }
};

// ---------------------------------------------------------------- Broadcast Wave information

TEST_F(WaveDialogTest, BroadcastWaveFieldsSavedIntoTheFileLeaveItsSamplesAlone) {
  // The times use colons here, while the dialog writes hyphens back, so the test covers reading
  // one form and saving the other. The coding history holds three lines, each ended by CR LF.
  const std::string body = vxtest::MakeBextBody("old description", "Old Originator", "REF1", "2001-02-03", "04:05:06",
                                                0, "A=PCM,F=44100\r\nA=PCM,F=48000\r\nT=third\r\n");
  const auto path = MakeFile("take.wav", 2, 16, 44100, 4410, body);
  const std::string samples = DataBytes(path);

  CBWFInfoDlg dialog;
  dialog.m_strPath = path.string();
  dialog.m_bSaveIntoFile = true;
  // The dialog type is spelled out because a lambda is not a std::function, and deduction from
  // that argument would fail. With D given, the lambda simply converts.
  ASSERT_EQ(RunModal<CBWFInfoDlg>(dialog,
                                  [&](CBWFInfoDlg& d) {
                                    // One row for each history line; the final CR LF must not add
                                    // an empty fourth row.
                                    EXPECT_EQ(d.GetDlgItemAs<QListWidget>(3782)->count(), 3);
                                    EXPECT_EQ(Text(d, 1), "n");
                                    EXPECT_EQ(Text(d, 3769), "old description");
                                    EXPECT_EQ(d.DatePicker()->date(), QDate(2001, 2, 3));
                                    EXPECT_EQ(d.TimePicker()->time(), QTime(4, 5, 6));
                                    // As the read-back below shows, 3769 is the description, 3770
                                    // the originator, 3775 the version and 3845 the time reference
                                    // in sample frames. The reference field is left alone on
                                    // purpose, so that its old value can be checked after the
                                    // save.
                                    d.SetDlgItemText(3769, "Interview 7");
                                    d.SetDlgItemText(3770, "Examiner");
                                    d.SetDlgItemText(3775, "1");
                                    d.SetDlgItemText(3845, "44100");
                                    // A stereo start of 44100 frames is one second, as in mono.
                                    EXPECT_EQ(d.TimeDisplay()->Text(),
                                              wavedlg::StartTimeText(44100, MakeWaveFormat(1, 1, 44100, 16)));
                                    d.DatePicker()->setDate(QDate(2024, 3, 5));
                                    d.TimePicker()->setTime(QTime(9, 7, 3));
                                    d.SendCommand(platform::IDOK);
                                  }),
            platform::IDOK);
  // A successful save is silent. If a box did appear, its text is printed with the failure.
  EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
  // The comparison starts at the sample data, so the bext chunk ahead of it may change while the
  // audio must stay identical.
  EXPECT_EQ(DataBytes(path), samples);
  CBW32WaveIO file;
  ASSERT_EQ(file.Open(path.string(), true), 0);
  std::string description, originator, reference, date, time, history;
  int version = 0;
  ASSERT_EQ(file.GetBext().GetFields(&description, &originator, &reference, &date, &time, &version, &history), 0);
  EXPECT_EQ(description, "Interview 7");
  EXPECT_EQ(originator, "Examiner");
  // REF1 was never typed, so it has to survive from the old chunk. The C string comparison stops
  // at the first NUL, so zero padding after the text would not matter.
  EXPECT_STREQ(reference.c_str(), "REF1");
  EXPECT_EQ(date, "2024-03-05");
  EXPECT_EQ(time, "09-07-03");
  EXPECT_EQ(version, 1);
  EXPECT_EQ(file.GetBext().GetTimeReference(), 44100u);
  file.Close();

  // A second opinion from an independent reader. The block is skipped on machines without ffprobe,
  // so the checks above have to stand on their own.
  if (vxtest::HaveTool("ffprobe")) {
    std::string out;
    ASSERT_EQ(vxtest::RunTool({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1",
                               path.string()},
                              &out),
              0);
    // FFmpeg names the bext fields as its own tags.
    EXPECT_NE(out.find("comment=Interview 7"), std::string::npos) << out;
    EXPECT_NE(out.find("encoded_by=Examiner"), std::string::npos) << out;
    EXPECT_NE(out.find("date=2024-03-05"), std::string::npos) << out;
    EXPECT_NE(out.find("creation_time=09-07-03"), std::string::npos) << out;
    EXPECT_NE(out.find("time_reference=44100"), std::string::npos) << out;
  }
}

// Covers the two ways of leaving the file alone. IDOK without m_bSaveIntoFile puts the typed
// values into m_Chunk only, and IDCANCEL does not even do that.
TEST_F(WaveDialogTest, BroadcastWaveSaveWithoutTheFileFlagOnlyEditsTheDialogsChunkAndCancelNothing) {
  const auto path = MakeFile("take.wav", 1, 16, 44100, 100, vxtest::MakeBextBody("d", "o", "r", "2020-01-01", "00:00:00", 7));
  const std::string before = vxtest::ReadBytes(path);
  CBWFInfoDlg dialog;
  dialog.m_strPath = path.string();
  ASSERT_EQ(RunModal<CBWFInfoDlg>(dialog,
                                  [](CBWFInfoDlg& d) {
                                    EXPECT_EQ(d.GetDlgItemText(1), "Save");
                                    // The last argument of MakeBextBody is the time reference, so
                                    // the 7 given above appears here.
                                    EXPECT_EQ(d.GetDlgItemText(3845), "7");
                                    d.SetDlgItemText(3769, "typed");
                                    d.SetDlgItemText(3775, "2");
                                    d.SetDlgItemText(3845, "88200");
                                    d.SendCommand(platform::IDOK);
                                  }),
            platform::IDOK);
  // Comparing the whole file, not just the samples, shows that no byte of the header or the bext
  // chunk was rewritten either.
  EXPECT_EQ(vxtest::ReadBytes(path), before);
  std::string description;
  int version = 0;
  ASSERT_EQ(dialog.m_Chunk.GetFields(&description, nullptr, nullptr, nullptr, nullptr, &version, nullptr), 0);
  EXPECT_EQ(description, "typed");
  EXPECT_EQ(version, 2);
  EXPECT_EQ(dialog.m_Chunk.GetTimeReference(), 88200u);

  // Cancel leaves a handed-over chunk as it was.
  CBWFInfoDlg cancelled;
  BextChunk given;
  given.SetDefaults();
  // This dialog gets no path, so the chunk handed over here is its only source of values.
  cancelled.m_Chunk.SetRaw(given.GetLength(), given.GetBuffer());
  ASSERT_EQ(RunModal<CBWFInfoDlg>(cancelled,
                                  [](CBWFInfoDlg& d) {
                                    d.SetDlgItemText(3769, "not kept");
                                    d.SendCommand(platform::IDCANCEL);
                                  }),
            platform::IDCANCEL);
  // The raw bytes are compared rather than the fields, so a change anywhere in the chunk would be
  // noticed, even in a part GetFields does not return.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cancelled.m_Chunk.GetBuffer()), cancelled.m_Chunk.GetLength()),
            std::string(reinterpret_cast<const char*>(given.GetBuffer()), given.GetLength()));
}

// ---------------------------------------------------------------- Save As

constexpr const char* kSaveAsFilter =
    "Wave File (*.wav)|*.wav|Broadcast Wave (*.wav)| *.wav|MP3 File (*.mp3)|*.mp3|WMA (*.wma)|*.wma|iTunes AAC "
    "(*.m4a)|*.m4a|Ogg Vorbis (*.ogg)|*.ogg|AIFF File (*.aif)|*.aif;*.aiff|FLAC File (*.flac)|*.flac|Microsoft "
    "Compressed Formats (*.mp3,*.wav)| *.mp3;*.wav|All files (*.*)|*.*||";

// Setting the index in code does not emit Qt's activated signals, which report user choices, so
// both are emitted by hand. The index counts the name and pattern pairs of the filter from zero: 0
// is Wave File, 1 Broadcast Wave, 8 Microsoft Compressed Formats and 9 All files.
void ChooseType(CSaveWaveDialog& d, int index) {
  auto* types = d.GetDlgItemAs<QComboBox>(1136);
  types->setCurrentIndex(index);
  emit types->activated(index);
  emit types->textActivated(types->itemText(index));
}

// Selects an entry and then sends the selection notice a user's choice would cause. The index has
// to be set first, since the handler reads the new selection.
void ChooseItem(CSaveWaveDialog& d, unsigned id, int index) {
  d.GetDlgItemAs<QComboBox>(id)->setCurrentIndex(index);
  d.SendCommand(id, ui::CBN_SELCHANGE);
}

TEST_F(WaveDialogTest, SaveAsOffersDitherOnlyWhenTheWordLengthShrinksAndReadsItAtSave) {
  // An empty codec list, declared before the dialog that receives its address so that it outlives
  // it.
  const std::vector<EncoderCodecEntry> none;
  CSaveWaveDialog dialog(kSaveAsFilter, (m_temp / "take.wav").string(), nullptr, &none);
  dialog.m_Format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000, 24);
  ASSERT_EQ(RunModal<CSaveWaveDialog>(dialog,
                                      [&](CSaveWaveDialog& d) {
                                        EXPECT_EQ(d.GetDlgItemAs<QComboBox>(1459)->currentText(), "24 bit");
                                        // The source is 24 bit and so is the preselected word
                                        // length, so there is nothing to dither. The other two
                                        // controls, the bext editor button and the codec list,
                                        // belong to types not chosen here.
                                        EXPECT_FALSE(d.GetDlgItem(1744)->isEnabled());
                                        EXPECT_FALSE(d.GetDlgItem(3771)->isEnabled());
                                        EXPECT_FALSE(d.GetDlgItem(1449)->isEnabled());
                                        // Entry 1 is 16 bit, as the format read after the dialog
                                        // confirms. That is shorter than the source's 24 bits, so
                                        // dither becomes available; entries 5 and 3 must take it
                                        // away again.
                                        ChooseItem(d, 1459, 1);
                                        EXPECT_TRUE(d.GetDlgItem(1744)->isEnabled());
                                        ChooseItem(d, 1459, 5);
                                        EXPECT_FALSE(d.GetDlgItem(1744)->isEnabled());
                                        ChooseItem(d, 1459, 3);
                                        EXPECT_FALSE(d.GetDlgItem(1744)->isEnabled());
                                        // Returns to 16 bit so that the dither controls are
                                        // enabled before one is clicked. The click sends no
                                        // command of its own to the test; its effect is checked
                                        // through m_nDither, which ends as 2.
                                        ChooseItem(d, 1459, 1);
                                        d.GetDlgItemAs<QAbstractButton>(1568)->click();
                                        // "All files" puts its ".*" on the name, a pattern no
                                        // file is saved under; the type's own extension comes
                                        // back with "Wave File".
                                        ChooseType(d, 9);
                                        EXPECT_EQ(d.GetDlgItemText(1152), "take.*");
                                        d.SendCommand(platform::IDOK);
                                        // A refused name must leave the dialog open, so the same
                                        // run can go on to correct it.
                                        EXPECT_TRUE(d.isVisible());
                                        EXPECT_NE(m_boxes.LastText().find("take.*\nThis is a pattern"),
                                                  std::string::npos)
                                            << m_boxes.LastText();
                                        ChooseType(d, 0);
                                        // The name is typed without an extension; the Wave File
                                        // type supplies it, giving out.wav.
                                        d.SetDlgItemText(1152, "out");
                                        d.SendCommand(platform::IDOK);
                                      }),
            platform::IDOK);
  EXPECT_EQ(dialog.GetPathName(), (m_temp / "out.wav").string());
  EXPECT_EQ(dialog.m_nFileTypeIndex, 0);
  EXPECT_EQ(dialog.GetWaveFormat().wBitsPerSample, 16);
  EXPECT_EQ(dialog.GetWaveFormat().wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(dialog.m_nDither, 2);
}

// A source with a bext chunk should be offered as Broadcast Wave from the start. The chunk travels
// from SetBextChunk to the editBext callback, and the copy the callback returns has to end up in
// m_Bext.
TEST_F(WaveDialogTest, SaveAsOfABroadcastWaveSourceKeepsItsEditedChunk) {
  const std::vector<EncoderCodecEntry> none;
  CSaveWaveDialog dialog(kSaveAsFilter, (m_temp / "take.wav").string(), nullptr, &none);
  BextChunk source;
  source.SetFields("source", "o", "r", "2020-01-01", "00-00-00");
  dialog.SetBextChunk(source);
  std::string askedFor;
  // Takes the place of the bext editor dialog. It records the path it was given, checks that it
  // received the source's chunk, and returns a changed copy, so "edited" can reach the result only
  // through the return value.
  dialog.editBext = [&](const std::string& path, const BextChunk& chunk) -> std::optional<BextChunk> {
    askedFor = path;
    std::string description;
    chunk.GetFields(&description, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(description, "source");
    BextChunk edited = chunk;
    edited.SetFields("edited", "o", "r", "2024-03-05", "09-07-03");
    return edited;
  };
  ASSERT_EQ(RunModal<CSaveWaveDialog>(dialog,
                                      [](CSaveWaveDialog& d) {
                                        EXPECT_EQ(d.GetDlgItemAs<QComboBox>(1136)->currentIndex(), 1);
                                        EXPECT_TRUE(d.GetDlgItem(3771)->isEnabled());
                                        // The editor is opened before the new name is typed, which
                                        // is why askedFor is still the take.wav path and not
                                        // copy.wav.
                                        d.SendCommand(3771);
                                        d.SetDlgItemText(1152, "copy.wav");
                                        d.SendCommand(platform::IDOK);
                                      }),
            platform::IDOK);
  EXPECT_EQ(askedFor, (m_temp / "take.wav").string());
  EXPECT_TRUE(dialog.m_bBroadcastWave);
  EXPECT_EQ(dialog.m_nFileTypeIndex, 1);
  std::string description;
  dialog.m_Bext.GetFields(&description, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(description, "edited");
}

// Type 8 needs two choices, a codec and one of its formats, and each has its own refusal message.
// The first dialog has no codecs and can only be cancelled; the second goes through both steps.
TEST_F(WaveDialogTest, SaveAsCompressedTypeWantsACodecAndAFormat) {
  // Without any codec the type cannot be confirmed.
  {
    const std::vector<EncoderCodecEntry> none;
    CSaveWaveDialog dialog(kSaveAsFilter, (m_temp / "take.wav").string(), nullptr, &none);
    ASSERT_EQ(RunModal<CSaveWaveDialog>(dialog,
                                        [&](CSaveWaveDialog& d) {
                                          ChooseType(d, 8);
                                          // A compressed type swaps the controls: the codec list
                                          // opens up and the word length list is closed.
                                          EXPECT_TRUE(d.GetDlgItem(1449)->isEnabled());
                                          EXPECT_FALSE(d.GetDlgItem(1459)->isEnabled());
                                          d.SendCommand(platform::IDOK);
                                          EXPECT_EQ(m_boxes.LastText(), "Please select a Codec (compression type) first");
                                          EXPECT_TRUE(d.isVisible());
                                          // The refused IDOK left the loop running, so the dialog
                                          // has to be cancelled for DoModal to return.
                                          d.SendCommand(platform::IDCANCEL);
                                        }),
              platform::IDCANCEL);
  }
  EncoderCodecEntry mp3{"LAME MP3", {}};
  WAVEFORMATEX cd = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16);
  // The format has no name of its own, so the dialog must build the text from its numbers: 44100 *
  // 2 channels * 16 bits = 1411200 bits per second, shown as 1411 kbps, with 44100 Hz cut to 44
  // kHz.
  mp3.formats.push_back({"", cd});
  const std::vector<EncoderCodecEntry> codecs = {{"IMA ADPCM", {}}, mp3};
  // The remembered codec index has to be stored before the dialog runs. It picks the second entry,
  // so a dialog that ignored it and took the first would fail the check.
  platform::WriteProfileInt("SaveAs", "LastCodecType", 1);
  CSaveWaveDialog dialog(kSaveAsFilter, (m_temp / "take.wav").string(), nullptr, &codecs);
  ASSERT_EQ(RunModal<CSaveWaveDialog>(dialog,
                                      [&](CSaveWaveDialog& d) {
                                        ChooseType(d, 8);
                                        EXPECT_EQ(d.GetDlgItemAs<QComboBox>(1449)->currentText(), "LAME MP3");
                                        auto* formats = d.GetDlgItemAs<QComboBox>(1755);
                                        ASSERT_EQ(formats->count(), 1);
                                        EXPECT_EQ(formats->itemText(0), "Stereo - 44 kHz - 1411 kbps");
                                        // The remembered codec is preselected but its format is
                                        // not, so confirming now must be refused.
                                        d.SendCommand(platform::IDOK);
                                        EXPECT_EQ(m_boxes.LastText(), "Please select a format for this Codec");
                                        ChooseItem(d, 1755, 0);
                                        d.SetDlgItemText(1152, "coded.mp3");
                                        d.SendCommand(platform::IDOK);
                                      }),
            platform::IDOK);
  EXPECT_EQ(dialog.m_nFileTypeIndex, 8);
  EXPECT_EQ(dialog.m_nCodecIndex, 1);
  EXPECT_EQ(dialog.m_nFormatIndex, 0);
  // The default of -1 cannot be mistaken for a codec index, so a missing entry would fail here.
  EXPECT_EQ(platform::GetProfileInt("SaveAs", "LastCodecType", -1), 1);
}

// ---------------------------------------------------------------- File information

TEST_F(WaveDialogTest, FileInformationShowsTheFileFromItselfOrFromItsBuffer) {
  const auto stereo = MakeFile("take.wav", 2, 16, 44100, 44100);
  const auto mono24 = MakeFile("mono24.wav", 1, 24, 48000, 48000);
  vxtest::WriteBytes(m_temp / "noise.wav", "not a wave file at all");
  // Expected texts follow from the files: 44100 stereo 16-bit frames take 44100 * 4 = 176400
  // bytes, and 48000 mono 24-bit frames take 48000 * 3 = 144000. Both last one second. The same
  // stereo file is shown once from its path and once from an open buffer, and the results must
  // agree.
  const struct {
    std::filesystem::path path;
    bool buffer;
    const char* length;
    const char* channels;
    const char* rate;
    const char* size;
  } cases[] = {{stereo, false, "00:01.000", "Stereo", "44100", "176400 bytes"},
               {stereo, true, "00:01.000", "Stereo", "44100", "176400 bytes"},
               {mono24, false, "00:01.000", "Mono", "48000", "144000 bytes"},
               {m_temp / "noise.wav", false, "Error Reading File", "", "", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string() + (c.buffer ? " (buffer)" : ""));
    // Declared before the dialog, because m_pWave is a plain pointer and the buffer must outlive
    // its user.
    CWaveBuffer wave(4096, 4096);
    CFileInfo dialog;
    dialog.m_strPath = c.path.string();
    if (c.buffer) {
      ASSERT_EQ(wave.Open(c.path.string(), true), 0);
      dialog.m_pWave = &wave;
    }
    std::string header;
    // Replaces the header editor, so pressing 3781 only records the path it would have been opened
    // with.
    dialog.openHeaderEditor = [&](const std::string& path) { header = path; };
    RunModal<CFileInfo>(dialog, [&](CFileInfo& d) {
      EXPECT_EQ(Text(d, 1203), c.length);
      EXPECT_EQ(Text(d, 1281), c.channels);
      EXPECT_EQ(Text(d, 1283), c.rate);
      EXPECT_EQ(Text(d, 1279), c.size);
      EXPECT_FALSE(d.GetDlgItem(3780)->isEnabled());  // no Broadcast Wave file here
      EXPECT_TRUE(d.GetDlgItem(3781)->isEnabled());
      // An empty expected rate marks the unreadable file, for which only the fields above have a
      // defined text.
      if (*c.rate) {
        EXPECT_EQ(Text(d, 1277), c.path.filename().string());
        EXPECT_EQ(Text(d, 1291), c.path.parent_path().string() + "/");
        EXPECT_EQ(Text(d, 1285), c.path == mono24 ? "24" : "16");
        EXPECT_FALSE(Text(d, 1287).empty());
      }
      d.SendCommand(3781);
      d.SendCommand(platform::IDCANCEL);
    });
    // Holds for the noise file too: the header editor can be reached even when the format could
    // not be read.
    EXPECT_EQ(header, c.path.string());
  }
  // A Broadcast Wave file leads on to its details.
  const auto bwf = MakeFile("bwf.wav", 1, 16, 44100, 10, vxtest::MakeBextBody("d", "o", "r", "2020-01-01", "00:00:00", 0));
  CFileInfo dialog;
  dialog.m_strPath = bwf.string();
  dialog.m_bSaveIntoFile = 1;
  // Starts false, so the check fails both if the callback never ran and if m_bSaveIntoFile was not
  // passed on.
  bool intoFile = false;
  dialog.openBextDialog = [&](const std::string&, bool saveIntoFile) { intoFile = saveIntoFile; };
  RunModal<CFileInfo>(dialog, [](CFileInfo& d) {
    EXPECT_TRUE(d.GetDlgItem(3780)->isEnabled());
    d.SendCommand(3780);
    d.SendCommand(platform::IDCANCEL);
  });
  EXPECT_TRUE(intoFile);
}

// ---------------------------------------------------------------- Wave header editor

TEST_F(WaveDialogTest, HeaderEditorRewritesOnlyAfterYesWithAConsistentBlockAlign) {
  const auto path = MakeFile("take.wav", 2, 16, 44100, 4410);
  const std::string before = vxtest::ReadBytes(path);
  // Runs one editing session on a fresh dialog, so no typed value carries over to the next. It
  // sends IDCANCEL after the action, so the actions themselves need not close the dialog.
  auto edit = [&](std::function<void(CWaveHdrEdit&)> act) {
    CWaveHdrEdit dialog;
    dialog.m_strPath = path.string();
    RunModal<CWaveHdrEdit>(dialog, [act](CWaveHdrEdit& d) {
      act(d);
      d.SendCommand(platform::IDCANCEL);
    });
  };
  // Shown as read; a new rate recomputes the byte rate; No leaves the file byte for byte.
  m_boxes.Answer({platform::IDNO});
  edit([](CWaveHdrEdit& d) {
    EXPECT_EQ(d.GetDlgItemText(1283), "44100");
    EXPECT_EQ(d.GetDlgItemText(1281), "2");
    EXPECT_EQ(d.GetDlgItemText(1047), "16");
    EXPECT_EQ(d.GetDlgItemText(1633), "176400");
    EXPECT_EQ(d.GetDlgItemText(1049), "4");
    EXPECT_EQ(d.GetDlgItemText(1051), "1: Linear PCM");
    // Byte rate is sample rate times block align: 44100 * 4 = 176400 as read, and the 88200
    // expected next means this entry stands for 22050 Hz.
    d.GetDlgItemAs<QComboBox>(1283)->setCurrentIndex(1);
    d.SendCommand(1283, ui::CBN_SELCHANGE);
    EXPECT_EQ(d.GetDlgItemText(1633), "88200");
    d.SendCommand(1065);
  });
  EXPECT_EQ(vxtest::ReadBytes(path), before);

  // Typed garbage and a zero rate are refused after Yes, the file untouched.
  for (const char* rate : {"abc", "0"}) {
    // Yes is answered on purpose, so it is the check of the typed rate, not the user, that stops
    // the write.
    m_boxes.Answer({platform::IDYES});
    edit([rate](CWaveHdrEdit& d) {
      d.SetDlgItemText(1283, rate);
      d.SendCommand(1065);
    });
    EXPECT_EQ(vxtest::ReadBytes(path), before) << rate;
    EXPECT_NE(m_boxes.LastText().find("was not written"), std::string::npos) << m_boxes.LastText();
  }

  // 24 bits at 48000 Hz, typed: the header says so with a block align of 6.
  m_boxes.Answer({platform::IDYES});
  edit([](CWaveHdrEdit& d) {
    d.SetDlgItemText(1283, "48000");
    d.SetDlgItemText(1047, "24");
    // Block align is 2 channels * 24 / 8 = 6 bytes. The derived fields must follow typed text as
    // well, without a selection notice.
    EXPECT_EQ(d.GetDlgItemText(1633), std::to_string(6 * 48000));
    EXPECT_EQ(d.GetDlgItemText(1049), "6");
    d.SendCommand(1065);
  });
  const std::string after = vxtest::ReadBytes(path);
  // The header is rewritten in place. It takes 44 bytes here: 12 for RIFF and WAVE, 24 for the fmt
  // chunk and 8 for the data chunk's id and size. The samples behind it are not converted; their
  // 17640 bytes are merely described anew, as 2940 frames of 6 bytes.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(44), before.substr(44));
  CBW32WaveIO file;
  ASSERT_EQ(file.Open(path.string(), true), 0);
  WAVEFORMATEX format;
  file.GetFormat(&format);
  EXPECT_EQ(format.nSamplesPerSec, 48000u);
  EXPECT_EQ(format.wBitsPerSample, 24);
  EXPECT_EQ(format.nBlockAlign, 6);
  EXPECT_EQ(format.nAvgBytesPerSec, 288000u);
  file.Close();
  if (vxtest::HaveTool("sox")) {
    std::string out;
    ASSERT_EQ(vxtest::RunTool({"sox", "--i", path.string()}, &out), 0) << out;
    EXPECT_NE(out.find("48000"), std::string::npos) << out;
    EXPECT_NE(out.find("Channels       : 2"), std::string::npos) << out;
    EXPECT_NE(out.find("24-bit"), std::string::npos) << out;
  }

  // A file that is no wave file shows nothing and cannot be written.
  vxtest::WriteBytes(m_temp / "noise.wav", "not a wave");
  CWaveHdrEdit noise;
  noise.m_strPath = (m_temp / "noise.wav").string();
  // With Yes queued, only the unreadable format can keep the file from being written.
  m_boxes.Answer({platform::IDYES});
  RunModal<CWaveHdrEdit>(noise, [](CWaveHdrEdit& d) {
    EXPECT_EQ(d.GetDlgItemText(1283), "");
    d.SendCommand(1065);
    d.SendCommand(platform::IDCANCEL);
  });
  EXPECT_EQ(m_boxes.LastText(), "That didn't work");
  EXPECT_EQ(vxtest::ReadBytes(m_temp / "noise.wav"), "not a wave");
}

}  // namespace
