// The Batch Editor's Run button in the program as it starts: a conversion never replaces a file the
// user has without asking, a file that cannot be done is named with the cause, and the run's end
// says which files were done and which were not.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/AudioDoc.h"
#include "document/VexorDoc.h"
#include "filters/dialogs/SilenceDialogs.h"
#include "filters/framework/ProcessingDriver.h"
#include "filters/framework/gui/BatchEditDialog.h"
#include "platform/FileDialog.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "resources/ResourceIds.h"
#include "support/FrameworkTestUtil.h"
#include "support/SmallDisk.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

class BatchRunProgramTest : public AudioAppTest {
 protected:
  void SetUp() override {
    AudioAppTest::SetUp();
    fs::create_directories(m_temp / "in");
    fs::create_directories(m_temp / "out");
  }
  void TearDown() override {
    CBatchEditDlg::SetFilePicker(nullptr);
    if (CBatchEditDlg* batch = CBatchEditDlg::Instance()) batch->SendCommand(platform::IDCANCEL);
    Settle();
    AudioAppTest::TearDown();
  }

  // Half a second of mono at 8 kHz unless `seconds` says.
  std::string Source(const std::string& name, int seconds = 0) {
    const fs::path path = m_temp / "in" / name;
    WavSpec spec;
    spec.channels = 1;
    spec.sampleRate = 8000;
    std::vector<int32_t> samples(seconds > 0 ? static_cast<size_t>(seconds) * 8000 : 4000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>((i * 37 + name.size()) % 2000) * 256;
    WriteWav(path, spec, samples);
    return path.string();
  }
  std::string Garbage(const std::string& name) {
    std::mt19937 random(7);
    std::string bytes(3000, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    WriteBytes(m_temp / "in" / name, bytes);
    return (m_temp / "in" / name).string();
  }
  std::string Out(const std::string& name) const { return (m_temp / "out" / name).string(); }

  // Opens the Batch Editor from its command and fills it as a user does: Add Files, the operation
  // row, the destination folder, Overwrite off.
  CBatchEditDlg* OpenBatch(const std::vector<std::string>& files, int type) {
    Frame()->Action(IDD_BATCH_EDIT)->trigger();
    Settle();
    CBatchEditDlg* batch = CBatchEditDlg::Instance();
    EXPECT_NE(batch, nullptr);
    if (!batch) return nullptr;
    Click(batch, CBatchEditDlg::IDC_REMOVE_ALL);
    CBatchEditDlg::SetFilePicker([files](const std::string&, const std::string&) { return files; });
    Click(batch, CBatchEditDlg::IDC_ADD_FILES);
    for (int row = 0; row < batch->Operations()->count(); ++row)
      if (batch->Operations()->item(row)->data(Qt::UserRole).toInt() == type) batch->Operations()->setCurrentRow(row);
    SetCheck(batch, CBatchEditDlg::IDC_USE_DEST, true);
    qobject_cast<QLineEdit*>(batch->GetDlgItem(CBatchEditDlg::IDC_DEST_DIR))->setText(QString::fromStdString(Out("")));
    SetCheck(batch, CBatchEditDlg::IDC_OVERWRITE, false);
    return batch;
  }
  // Ticks or clears a check box by a click on its mark, as a user does (a check box takes clicks on
  // its mark and label only); a click the new window did not take is given again.
  static void SetCheck(CBatchEditDlg* batch, unsigned id, bool on) {
    auto* box = qobject_cast<QCheckBox*>(batch->GetDlgItem(id));
    ASSERT_NE(box, nullptr);
    for (int attempt = 0; attempt < 2 && box->isChecked() != on; ++attempt)
      QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(7, box->height() / 2));
    Settle();
    EXPECT_EQ(box->isChecked(), on) << id;
  }
  static void Click(CBatchEditDlg* batch, unsigned id) {
    ClickButton(qobject_cast<QAbstractButton*>(batch->GetDlgItem(id)));
    Settle();
  }
  // The boxes shown from `from` on.
  std::vector<platform::ShownMessageBox> BoxesFrom(size_t from) const {
    const auto all = m_boxes.Shown();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }
};

// Convert Wave->FLAC into a folder that already holds m1.flac, Overwrite off: m1.flac is replaced
// only after a Yes; No and a cancelled rename keep it. The third file is random bytes: the run
// stops there, naming it and the cause, and says which files were done and which were not.
TEST_F(BatchRunProgramTest, AConversionAsksBeforeReplacingAndNamesTheFileThatStoppedIt) {
  StartProgramAsUsersDo(m_app);
  const std::vector<std::string> files = {Source("m1.wav"), Source("m2.wav"), Garbage("bad.wav"), Source("m4.wav"),
                                          Source("m5.wav")};
  WriteBytes(Out("m1.flac"), "the user's own file");
  CBatchEditDlg* batch = OpenBatch(files, kBatchWaveToFlac);
  ASSERT_NE(batch, nullptr);

  size_t from = m_boxes.Count();
  m_boxes.Answer({platform::IDNO});  // keep m1.flac; the rename dialog that follows is cancelled
  Click(batch, CBatchEditDlg::IDC_RUN_BATCH);
  auto boxes = BoxesFrom(from);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find(Out("m1.flac")), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("already exists"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(ReadBytes(Out("m1.flac")), "the user's own file");
  EXPECT_TRUE(fs::exists(Out("m2.flac")));
  const std::string& stop = boxes[1].text;
  EXPECT_NE(stop.find(files[2]), std::string::npos) << stop;
  EXPECT_NE(stop.find("is not a wave file"), std::string::npos) << stop;
  EXPECT_EQ(stop.find("Cannot write to the specified wave file"), std::string::npos) << stop;
  EXPECT_NE(stop.find("Done: m2.wav\n"), std::string::npos) << stop;
  EXPECT_NE(stop.find("Not done: m1.wav (kept, not replaced), bad.wav, m4.wav, m5.wav"), std::string::npos) << stop;
  EXPECT_FALSE(fs::exists(Out("m4.flac")));
  EXPECT_FALSE(fs::exists(Out("m5.flac")));

  // Without the bad file, and Yes to the question: every file is converted, m1.flac replaced.
  batch = OpenBatch({files[0], files[1], files[3], files[4]}, kBatchWaveToFlac);
  from = m_boxes.Count();
  m_boxes.Answer({platform::IDYES, platform::IDYES});  // m1.flac, then m2.flac of the first run
  Click(batch, CBatchEditDlg::IDC_RUN_BATCH);
  boxes = BoxesFrom(from);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].text, "Batch processing is complete.\n");
  for (const char* name : {"m1", "m2", "m4", "m5"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(Out(std::string(name) + ".flac")));
    if (HaveTool("flac")) {
      const std::string decoded = (m_temp / (std::string(name) + "_ref.wav")).string();
      ASSERT_EQ(RunTool({"flac", "-d", "-s", "-f", "-o", decoded, Out(std::string(name) + ".flac")}), 0);
      EXPECT_EQ(ReadWavSamples(decoded), ReadWavSamples((m_temp / "in" / (std::string(name) + ".wav")).string()));
    }
  }
}

// Levelling and joining into a folder that already holds their outputs, Overwrite off: No (and the
// rename that follows cancelled) keeps the user's files; the levelling's end says which were kept.
TEST_F(BatchRunProgramTest, LevellingAndJoiningAskBeforeReplacing) {
  StartProgramAsUsersDo(m_app);
  const std::vector<std::string> files = {Source("a1.wav"), Source("a2.wav")};
  WriteBytes(Out("a1.wav"), "the user's own a1");
  CBatchEditDlg* batch = OpenBatch(files, kBatchAutoLevel);
  ASSERT_NE(batch, nullptr);
  size_t from = m_boxes.Count();
  m_boxes.Answer({platform::IDNO});
  Click(batch, CBatchEditDlg::IDC_RUN_BATCH);
  auto boxes = BoxesFrom(from);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find(Out("a1.wav")), std::string::npos) << boxes[0].text;
  EXPECT_EQ(ReadBytes(Out("a1.wav")), "the user's own a1");
  EXPECT_EQ(ReadWavSamples(Out("a2.wav")).size(), 4000u);
  EXPECT_NE(boxes[1].text.find("Done: a2.wav\nNot done: a1.wav (kept, not replaced)"), std::string::npos)
      << boxes[1].text;

  // Joining writes a1.wav of the folder too: kept on No.
  batch = OpenBatch(files, kBatchConcatenate);
  from = m_boxes.Count();
  m_boxes.Answer({platform::IDNO});
  Click(batch, CBatchEditDlg::IDC_RUN_BATCH);
  boxes = BoxesFrom(from);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("already exists"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(ReadBytes(Out("a1.wav")), "the user's own a1");
  // Yes replaces it with the two files joined.
  from = m_boxes.Count();
  m_boxes.Answer({platform::IDYES});
  Click(batch, CBatchEditDlg::IDC_RUN_BATCH);
  EXPECT_EQ(ReadWavSamples(Out("a1.wav")).size(), 8000u);
}

// The causes, each named with its file: a file gone since it was listed cannot be read, a name the
// output cannot take cannot be written. A failed FLAC decoding lets the run go on, and its end says
// which files were not done.
TEST_F(BatchRunProgramTest, EachFailureNamesItsFileAndCause) {
  StartProgramAsUsersDo(m_app);
  struct Case {
    const char* name;
    int type;
    std::vector<std::string> files;
    std::function<void()> prepare;
    std::string shown;        // the failure message holds this path and this cause
    std::string cause;
    std::string account;      // and the run's end says this
  };
  const std::string gone = Source("gone.wav");
  const std::string fine = Source("fine.wav");
  const std::string blocked = Source("blocked.wav");
  const std::string badFlac = (m_temp / "in" / "bad.flac").string();
  Case cases[] = {
      {"unreadable", kBatchWaveToFlac, {gone, fine}, [&] { fs::remove(gone); }, gone, "cannot be read",
       "Not done: gone.wav, fine.wav"},
      {"unwritable", kBatchWaveToFlac, {fine, blocked}, [&] { fs::create_directories(Out("blocked.flac")); },
       Out("blocked.flac"), "Cannot write the file", "Done: fine.wav\nNot done: blocked.wav"},
      // The FLAC file the case before made from fine.wav follows the bad one.
      {"flac goes on", kBatchFlacToWave, {badFlac, Out("fine.flac")},
       [&] { WriteBytes(badFlac, "fLaC but nothing else"); }, badFlac, "could not convert",
       "Batch processing is complete.\nDone: fine.flac\nNot done: bad.flac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    CBatchEditDlg* batch = OpenBatch(c.files, c.type);
    ASSERT_NE(batch, nullptr);
    const size_t from = m_boxes.Count();
    Click(batch, CBatchEditDlg::IDC_RUN_BATCH);
    std::string failure, account;
    for (const auto& box : BoxesFrom(from)) {
      if (box.text.find(c.shown) != std::string::npos && box.text.find(c.cause) != std::string::npos) failure = box.text;
      account = box.text;
    }
    EXPECT_FALSE(failure.empty());
    EXPECT_NE(account.find(c.account), std::string::npos) << account;
  }
  // The FLAC run went on to the next file.
  EXPECT_TRUE(fs::exists(Out("fine.wav")));
}

// Compressed files converted to wave files into a folder on a full or failing disk, whether the
// header or the sound meets the fault: the output is named with the system's cause, nothing is left
// in the folder (nor put elsewhere in its stead), the sources are as they were, and the run's end
// counts no file as done. A FLAC decoding goes on to the next file, an AIFF one stops the run.
TEST_F(BatchRunProgramTest, AConversionOnAFullDiskNamesTheFileAndTheCause) {
  StartProgramAsUsersDo(m_app);
  struct Kind {
    int encode, decode;
    const char* extension;
    bool goesOn;
  };
  for (const Kind& kind : {Kind{kBatchWaveToFlac, kBatchFlacToWave, "flac", true},
                           Kind{kBatchWaveToAiff, kBatchAiffToWave, "aif", false}}) {
    SCOPED_TRACE(kind.extension);
    CBatchEditDlg* batch = OpenBatch({Source("song1.wav"), Source("song2.wav")}, kind.encode);
    ASSERT_NE(batch, nullptr);
    Click(batch, CBatchEditDlg::IDC_RUN_BATCH);
    const std::vector<std::string> sources = {Out(std::string("song1.") + kind.extension),
                                              Out(std::string("song2.") + kind.extension)};
    for (const std::string& source : sources) ASSERT_TRUE(fs::exists(source)) << source;
    const std::string sourceBytes = ReadBytes(sources[0]) + ReadBytes(sources[1]);
    const std::string account = std::string("Not done: song1.") + kind.extension + ", song2." + kind.extension;
    const fs::path full = m_temp / "full";
    fs::create_directories(full);
    struct Case {
      int64_t room;
      int error;
    };
    // Room for nothing, for a header only, or for a little sound: each output is larger.
    for (const Case& c : {Case{0, ENOSPC}, Case{44, ENOSPC}, Case{4096, ENOSPC}, Case{0, EIO}, Case{4096, EIO}}) {
      const std::string reason = std::string("Reason: ") + std::strerror(c.error);
      SCOPED_TRACE(std::to_string(c.room) + " bytes free, " + reason);
      batch = OpenBatch(sources, kind.decode);
      ASSERT_NE(batch, nullptr);
      qobject_cast<QLineEdit*>(batch->GetDlgItem(CBatchEditDlg::IDC_DEST_DIR))
          ->setText(QString::fromStdString(full.string()));
      const size_t from = m_boxes.Count();
      std::set<std::string> failed;
      {
        SmallDisk disk(full, c.room, c.error);
        Click(batch, CBatchEditDlg::IDC_RUN_BATCH);
        failed = disk.Failed();
      }
      const auto boxes = BoxesFrom(from);
      ASSERT_FALSE(boxes.empty());
      const std::vector<std::string> outputs = kind.goesOn ? std::vector<std::string>{"song1.wav", "song2.wav"}
                                                           : std::vector<std::string>{"song1.wav"};
      for (const std::string& name : outputs) {
        const std::string output = (full / name).string();
        EXPECT_TRUE(failed.count(output)) << output;
        bool named = false;
        for (const auto& box : boxes) named = named || box.text.find("File: " + output + "\n" + reason) != std::string::npos;
        EXPECT_TRUE(named) << output << ": " << boxes.back().text;
      }
      const std::string& end = boxes.back().text;
      EXPECT_NE(end.find(account), std::string::npos) << end;
      EXPECT_EQ(end.find("Done: "), std::string::npos) << end;
      EXPECT_EQ(end.find("Batch processing stopped.") != std::string::npos, !kind.goesOn) << end;
      EXPECT_TRUE(fs::is_empty(full));
      EXPECT_EQ(ReadBytes(sources[0]) + ReadBytes(sources[1]), sourceBytes);
    }
  }
}

// A filter run over the last part of the files, with take.wav open after Find and Mark Silence: the
// empty destination the marks are listed against is too short for the run, which refuses it and
// says so. That destination, no sound and no result of the run, is left as it was and is not given
// the output's name; no second message follows; the run does not count take.wav as done, nor stops
// for it.
TEST_F(BatchRunProgramTest, ARunRefusedOverTheEmptyDestinationOfMarkSilenceIsSaidOnce) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  GetGlobals().UseStatusProgress = 0;
  const std::string take = Source("take.wav");
  ASSERT_EQ(m_app->OpenWaveFile(take), 0) << m_boxes.LastText();
  Settle();
  {
    ModalAnswer answer(ModalAnswer::Of<CMarkSilence>(),
                       [](QWidget* w) { qobject_cast<CMarkSilence*>(w)->SendCommand(platform::IDOK); });
    Trigger(ID_MARKSILENCE);
    ASSERT_TRUE(answer.Answered());
  }
  const std::string marked = Doc().m_strDestPath;
  ASSERT_FALSE(marked.empty());
  ASSERT_EQ(fs::file_size(marked), 0u);
  const int averaging = 2;
  CBatchEditDlg* batch = OpenBatch({Source("next.wav"), take}, averaging);
  ASSERT_NE(batch, nullptr);
  ClickButton(qobject_cast<QAbstractButton*>(batch->GetDlgItem(CBatchEditDlg::IDC_LAST)));
  batch->SetDlgItemText(CBatchEditDlg::IDC_LAST_SECONDS, "0.25");
  Settle();
  const size_t from = m_boxes.Count();
  m_boxes.Answer({platform::IDYES});  // next.wav: make its destination for the run over its end
  Click(batch, CBatchEditDlg::IDC_RUN_BATCH);
  const auto boxes = BoxesFrom(from);
  std::string shown;
  for (const auto& box : boxes) shown += "[" + box.text + "]\n";
  // next.wav's question, take.wav's refusal, the run's end.
  ASSERT_EQ(boxes.size(), 3u) << shown;
  EXPECT_EQ(boxes[1].text.rfind("You are attempting to perform selective filtering", 0), 0u) << boxes[1].text;
  EXPECT_EQ(boxes[1].flags & platform::MB_YESNO, 0u) << "said, not asked";
  EXPECT_EQ(shown.find(Out("take.wav")), std::string::npos) << shown;
  EXPECT_FALSE(fs::exists(Out("take.wav")));
  EXPECT_TRUE(fs::exists(marked));
  EXPECT_EQ(fs::file_size(marked), 0u);
  EXPECT_NE(boxes.back().text.find("Batch processing is complete.\nDone: next.wav\nNot done: take.wav"),
            std::string::npos)
      << boxes.back().text;
  EXPECT_EQ(ReadWavSamples(Out("next.wav")).size(), 4000u);
}

// A filter run over take.wav, open with an earlier result below it, that does not complete: the
// disk of the working files fills, the user saved that result under a name and says No to writing
// over it, or a file the user auditions in the Batch Editor still plays when Run is pressed (the
// run stops the playing, and the batch after take.wav). The earlier result is no result of this
// run: it keeps its file and its bytes, the output is not made, the one message is the run's own
// (stopping the playing says nothing), and the run's end counts take.wav as not done.
// Runs refused before any filtering starts end the same way: a Multi-Filter chain whose Run is
// pressed while another window's filter runs (it stops that run and says nothing), and a Channel
// Blender preset whose crossover its dialog's field does not take (the field says why).
TEST_F(BatchRunProgramTest, AFilterRunThatDoesNotCompleteGivesNoFileTheOutputsName) {
  enum class Ending {
    FullDisk,
    FailingDisk,
    NoToWritingOverTheSavedResult,
    AuditionPlaying,
    ChainWhileAnotherRunIsUnderWay,
    PresetAFieldDoesNotTake
  };
  PrivatePulseServer server;
  for (Ending ending :
       {Ending::FullDisk, Ending::FailingDisk, Ending::NoToWritingOverTheSavedResult, Ending::AuditionPlaying,
        Ending::ChainWhileAnotherRunIsUnderWay, Ending::PresetAFieldDoesNotTake}) {
    SCOPED_TRACE(static_cast<int>(ending));
    if (ending == Ending::AuditionPlaying) {
      // Auditioning plays on a sound server: a private PulseAudio one.
      if (!ServeFromPrivatePulse(server)) continue;
      platform::WriteProfileInt("VEXOR64", "DriverTechnology", kDriverPulse);
    }
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = 0;
    GetGlobals().UseStatusProgress = 0;
    const std::string take = Source("take.wav");
    const std::string takeBytes = ReadBytes(take);
    ASSERT_EQ(m_app->OpenWaveFile(take), 0) << m_boxes.LastText();
    Settle();
    RunEqualizerBandDown();
    if (ending == Ending::NoToWritingOverTheSavedResult) {
      ScriptDialogs().savePath = (m_temp / "result.wav").string();
      Trigger(ID_FILE_SAVE_AS);
    }
    CVexorDoc& takeDoc = Doc();
    const std::string earlier = takeDoc.m_strDestPath;
    ASSERT_FALSE(earlier.empty());
    const std::string earlierBytes = ReadBytes(earlier);
    ASSERT_EQ(ReadWavSamples(earlier).size(), 4000u);

    const int averaging = 2;
    const int blender = 29;
    const int operation = ending == Ending::ChainWhileAnotherRunIsUnderWay ? kTypeMultiFilter
                          : ending == Ending::PresetAFieldDoesNotTake      ? blender
                                                                           : averaging;
    if (ending == Ending::PresetAFieldDoesNotTake) {
      // The filter takes a crossover of 5 Hz; the dialog's field takes 10 to 10000.
      const fs::path folder = fs::path(GetGlobals().PresetPath) / "Blender";
      fs::create_directories(folder);
      WriteBytes(folder / "Low Crossover.pst", "[Blender]\r\nSet=50,50,1,5,0,0,0,0,0,0,0\r\n");
    }
    // The file auditioned plays long enough to be playing still when Run is pressed.
    const std::string heard = ending == Ending::AuditionPlaying ? Source("heard.wav", 30) : std::string();
    CBatchEditDlg* batch =
        OpenBatch(heard.empty() ? std::vector<std::string>{take} : std::vector<std::string>{take, heard}, operation);
    ASSERT_NE(batch, nullptr);
    if (ending == Ending::PresetAFieldDoesNotTake) {
      const int row = batch->PresetBox()->findText("Low Crossover");
      ASSERT_GE(row, 0);
      batch->PresetBox()->setCurrentIndex(row);
      Settle();
    }
    const size_t from = m_boxes.Count();
    std::string expected;
    if (ending == Ending::NoToWritingOverTheSavedResult) {
      m_boxes.Answer({platform::IDNO});
      Click(batch, CBatchEditDlg::IDC_RUN_BATCH);
      expected = "The destination file alreadys exists, do you want to overwrite " + earlier;
    } else if (ending == Ending::AuditionPlaying) {
      batch->Files()->setCurrentRow(1);
      Click(batch, CBatchEditDlg::IDC_AUDITION);
      ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportPlaying; }, Settle));
      Click(batch, CBatchEditDlg::IDC_RUN_BATCH);
    } else if (ending == Ending::ChainWhileAnotherRunIsUnderWay) {
      // The equalizer runs over a long file, letting the windows' events through between blocks
      // as the program on screen does; part-way, the user presses the Batch Editor's Run.
      struct Pumped {
        platform::PumpHandler previous =
            platform::SetPumpHandler([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
        ~Pumped() { platform::SetPumpHandler(previous); }
      } pumped;
      GetGlobals().UseStatusProgress = 1;
      ASSERT_EQ(m_app->OpenWaveFile(Source("long.wav", 60)), 0) << m_boxes.LastText();
      Settle();
      bool pressed = false;
      QTimer during;
      during.setInterval(0);
      QObject::connect(&during, &QTimer::timeout, [&] {
        if (pressed || !g_Busy || g_ProcessPos <= g_ProcessStart) return;
        pressed = true;
        ClickButton(qobject_cast<QAbstractButton*>(batch->GetDlgItem(CBatchEditDlg::IDC_RUN_BATCH)));
      });
      during.start();
      RunEqualizerBandDown();
      during.stop();
      ASSERT_TRUE(pressed);
    } else if (ending == Ending::PresetAFieldDoesNotTake) {
      Click(batch, CBatchEditDlg::IDC_RUN_BATCH);
      expected = "Please enter an integer between 10 and 10000.";
    } else {
      const int error = ending == Ending::FullDisk ? ENOSPC : EIO;
      {
        SmallDisk disk(fs::path(earlier).parent_path(), 4096, error);
        Click(batch, CBatchEditDlg::IDC_RUN_BATCH);
      }
      expected = "File: " + earlier + "\nReason: " + std::strerror(error);
    }
    const auto boxes = BoxesFrom(from);
    std::string shown;
    for (const auto& box : boxes) shown += "[" + box.text + "]\n";
    // Stopping what plays says nothing; it stops the batch too, before the file after take.wav.
    ASSERT_EQ(boxes.size(), expected.empty() ? 1u : 2u) << shown;
    if (!expected.empty()) {
      EXPECT_NE(boxes[0].text.find(expected), std::string::npos) << boxes[0].text;
    }
    const std::string& end = boxes.back().text;
    EXPECT_NE(end.find("Batch processing is complete.\nNot done: take.wav"), std::string::npos) << end;
    EXPECT_EQ(end.find("Done: "), std::string::npos) << end;
    EXPECT_FALSE(fs::exists(Out("take.wav")));
    EXPECT_TRUE(ReadBytes(take) == takeBytes);
    EXPECT_EQ(takeDoc.m_strDestPath, earlier);
    EXPECT_TRUE(ReadBytes(earlier) == earlierBytes);
    if (CBatchEditDlg* open = CBatchEditDlg::Instance()) open->SendCommand(platform::IDCANCEL);
    m_app.reset();
    Settle();
    fs::remove(take);
    fs::remove(Out("take.wav"));
  }
  unsetenv("PULSE_SERVER");
}

}  // namespace
