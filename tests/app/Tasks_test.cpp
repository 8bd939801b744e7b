// The Tasks Pane's commands and the record-restoration wizard: the task table, the wizard's
// decision table with answers given to its questions, the shipped presets the tasks select by
// name, and the wizard's dialogs driven with real clicks and keys.
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "AppTestSupport.h"
#include "app/CommandTables.h"
#include "app/Framework.h"
#include "app/WizardDialogs.h"
#include "wave/TransportInterface.h"
#include "filters/dialogs/CurveDialogs.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/PresetCombo.h"
#include "filters/effects/RegisterEffectFilters.h"
#include "filters/framework/ChainPresets.h"
#include "filters/framework/FilterChain.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/SaveParms.h"
#include "filters/framework/VxFilter.h"
#include "filters/restoration/RegisterRestorationFilters.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

// The Multi-Filter as the tasks see it: a window that selects chain presets by name.
class FakeMultiFilter : public QWidget, public app::IChainPresetWindow {
 public:
  // Qt::Tool makes this a separate top-level window although it has a parent, and the parent still
  // deletes it.
  explicit FakeMultiFilter(QWidget* parent) : QWidget(parent, Qt::Tool) {}
  // Returns the same result whatever the name, so the tests judge a task by the name it asked for.
  int SelectPresetByName(const std::string& name) override {
    selected.push_back(name);
    return 1;
  }
  // Static because the window is made by the registered factory and the tests hold no pointer to
  // it. It outlives each window and so has to be cleared between tests.
  static inline std::vector<std::string> selected;
};

// Replaces the Multi-Filter window with the fake and lets a test answer the wizard's questions
// without dialogs. The question and list runners are global, so the fixture keeps the ones it
// found and puts them back.
class TasksTest : public AudioAppTest {
 protected:
  void SetUp() override {
    AudioAppTest::SetUp();
    FakeMultiFilter::selected.clear();
    app::RegisterToolWindow(resources::ToolWindowKey::MultiFilter,
                            [](QWidget* parent) { return new FakeMultiFilter(parent); });
  }
  // The runner set by Answer captures this fixture, so it must be replaced before the fixture is
  // destroyed. The factory is removed too, so that later tests do not get the fake window.
  void TearDown() override {
    app::RegisterToolWindow(resources::ToolWindowKey::MultiFilter, nullptr);
    app::WizardQuestions() = m_savedQuestions;
    app::WizardRecordTypeList() = m_savedList;
    AudioAppTest::TearDown();
  }
  // Answers the wizard's questions in order (recording each question's text).
  void Answer(std::vector<int> answers) {
    m_asked.clear();
    // The answers are captured by value because the runner is called long after Answer has
    // returned.
    app::WizardQuestions() = [this, answers](const app::WizardQuestion& q) {
      m_asked.push_back(q.question);
      const size_t i = m_asked.size() - 1;
      // A question beyond the list gets Cancel, so a wizard that asks too much stops. For the
      // answers {B, A}, the first question gets B, the second A and a third would get IDCANCEL,
      // while m_asked shows that three were asked.
      return i < answers.size() ? answers[i] : platform::IDCANCEL;
    };
  }
  // A value missing from the profile reads as -1, so it cannot pass for a stored 0.
  std::map<std::string, int> WizardValues() {
    std::map<std::string, int> values;
    for (const char* name : {"Vinyl", "Shellac", "American", "Electrical", "Stereo", "Riaa"})
      values[name] = platform::GetProfileInt("Wizard", name, -1);
    return values;
  }
  // Initialised when the fixture is constructed, before a test can install runners of its own.
  app::WizardQuestionRunner m_savedQuestions = app::WizardQuestions();
  app::WizardListRunner m_savedList = app::WizardRecordTypeList();
  std::vector<std::string> m_asked;
};

TEST_F(TasksTest, TaskTableNamesTypeAndPresetPerCommand) {
  struct Row {
    unsigned command;
    int type;
    const char* preset;
  } rows[] = {{ID_TASK_WIND_NOISE, 12, "Wind Noise Reducer"},
              {ID_TASK_PITCH, 35, "Default - Forensics"},
              {ID_TASK_DEMUFFLE, 36, "Auto EQ Forensic Normalize to Inverse Human Voice"},
              {ID_TASK_WARBLING, 30, "Warbling Tone Rejection Filter"},
              {ID_TASK_AMBIENCE, 23, "Ambience 2"},
              {ID_TASK_HARMONIC_ENHANCER, 24, "Harmonic Enhancer Sweet Spot"},
              {ID_TASK_FAT_BASS, 24, "Fat Bass - Balanced Harmonics"},
              {ID_TASK_COMPRESSION, 33, "Moderate Compression Balanced Spectrum"},
              {ID_TASK_SPATIALIZER, 29, "Spatializer 2"},
              {ID_TASK_STEREO_TO_MONO, 0, "Stereo to Monophonic"},
              {ID_TASK_STEREO_REVERSE, 0, "Stereo to Stereo-Reverse"},
              {ID_TASK_PHASE_INVERSION, 0, "Stereo Phase Inversion"}};
  for (const Row& r : rows) {
    const app::TaskCommand* task = app::FindTaskCommand(r.command);
    ASSERT_NE(task, nullptr) << r.command;
    EXPECT_EQ(task->action, app::TaskAction::FilterPreset) << r.command;
    EXPECT_EQ(task->type, r.type) << r.command;
    EXPECT_STREQ(task->preset, r.preset) << r.command;
  }
  std::set<unsigned> commands;
  for (const app::TaskCommand& task : app::TaskCommands()) commands.insert(task.command);
  // Walks the command ids as one unbroken range, so an id added between these two needs a row in
  // the task table or this fails.
  for (unsigned c = ID_TASK_OCTAVE_ANALYZER; c <= ID_TASK_WIZARD_STEP3; ++c) EXPECT_TRUE(commands.count(c)) << c;
  EXPECT_TRUE(commands.count(ID_TASK_PHONO_PREAMP_CHAIN));
  EXPECT_EQ(app::FindTaskCommand(ID_TASK_SPEECH_FILTER)->alias, ID_FORENSICS_SPEECHFILTER);
}

// Works in two passes: first each named preset must exist as a file, then each is loaded and,
// unless it is a chain, saved again and compared value by value with what was shipped.
TEST_F(TasksTest, EveryPresetTheTasksAndTheWizardNameIsShipped) {
  const fs::path shipped = VX_PRESETS_DIR;
  // Missing files are gathered into one string, so a single failure lists them all.
  std::string missing;
  for (const app::NamedPreset& p : app::TaskAndWizardPresets()) {
    if (!fs::exists(shipped / p.folder / (p.name + ".pst"))) missing += p.folder + "/" + p.name + "\n";
  }
  EXPECT_EQ(missing, "");
  // Each shipped preset loads through its filter (or, for chains, makes the chain) without a word
  // to the user.
  GetGlobals().PresetPath = (m_temp / "presets").string();
  // The presets are used from a copy in the temporary folder, because the round trip below saves a
  // preset and must not write into the shipped folder.
  app::InstallShippedPresets(shipped.string(), GetGlobals().PresetPath);
  RegisterRestorationFilters();
  RegisterEffectFilters();
  const size_t boxes = m_boxes.Count();
  for (const app::NamedPreset& p : app::TaskAndWizardPresets()) {
    // A chain preset holds a list of filters rather than one filter's parameters, so it is
    // expanded into a chain and needs at least one node. There is no single filter to save it back
    // from.
    if (p.folder == kMultifilterSection) {
      CSaveParms store;
      store.SetName(kMultifilterSection);
      int values[kMaxChainPresetFilters] = {};
      // Goes in as the capacity of the array and is then used as the number of values read.
      int count = kMaxChainPresetFilters;
      ASSERT_EQ(store.ReadPresetValues(p.name, values, &count), 0) << p.name;
      CFilterChain chain;
      LoadChainFromValues(chain, p.name, values, count, PaletteIndexOfType);
      EXPECT_GT(chain.FilterNodes().size(), 0u) << p.name;
      continue;
    }
    int type = -1;
    // Finds the filter type from the preset's folder by trying the numbers 0 to 85 and taking the
    // lowest whose short name matches. Numbers without a row are passed over, and -1 remains when
    // nothing matches.
    for (int t = 0; t <= 85 && type < 0; ++t) {
      const FilterTypeRow* row = FindFilterType(t);
      if (row && p.folder == row->shortName) type = t;
    }
    ASSERT_GE(type, 0) << p.folder;
    CVxFilter* filter = nullptr;
    // Recorded as a failure without leaving the test, so the remaining presets are still checked.
    if (!CreateFilterObject(type, &filter, false) || !filter) {
      ADD_FAILURE() << "no filter loads " << p.folder << "/" << p.name;
      continue;
    }
    EXPECT_EQ(filter->LoadPreset(p.name), 0) << p.folder << "/" << p.name;
    // Every value lies within its filter's ranges: saved again, the preset is what was shipped.
    filter->SavePreset("Round Trip");
    CSaveParms store;
    store.SetName(p.folder);
    int shippedValues[kPresetParamCount] = {}, savedValues[kPresetParamCount] = {};
    int shippedCount = kPresetParamCount, savedCount = kPresetParamCount;
    ASSERT_EQ(store.ReadPresetValues(p.name, shippedValues, &shippedCount), 0) << p.name;
    ASSERT_EQ(store.ReadPresetValues("Round Trip", savedValues, &savedCount), 0) << p.name;
    // The filter may save more values than the shipped file holds, so just the shipped ones are
    // compared. A value the filter had clamped to its range would differ here.
    ASSERT_GE(savedCount, shippedCount) << p.name;
    for (int i = 0; i < shippedCount; ++i)
      EXPECT_EQ(savedValues[i], shippedValues[i]) << p.folder << "/" << p.name << " value " << i;
    // The object belongs to this loop and is needed until the preset has been saved.
    delete filter;
  }
  EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
}

TEST_F(TasksTest, ShippedPresetsAreCopiedOnceAndNeverReplaceTheUsersFiles) {
  const fs::path to = m_temp / "presets";
  fs::create_directories(to / "HiPass");
  // A user's file with the same name as a shipped preset. Its content serves as a marker, so any
  // overwriting shows in the comparison below.
  WriteBytes(to / "HiPass" / "Wind Noise Reducer.pst", "[HiPass]\nSet=99\n");
  const int copied = app::InstallShippedPresets(VX_PRESETS_DIR, to.string());
  EXPECT_GT(copied, 0);
  EXPECT_EQ(ReadBytes(to / "HiPass" / "Wind Noise Reducer.pst"), "[HiPass]\nSet=99\n");
  // After the first run every target file exists, so a second run has nothing left to copy.
  EXPECT_EQ(app::InstallShippedPresets(VX_PRESETS_DIR, to.string()), 0) << "nothing twice";
}

TEST_F(TasksTest, WindNoiseTaskOpensTheHighPassWithItsPresetInPlaceOfAnOpenFirDialog) {
  Start({});
  GetGlobals().PresetPath = (m_temp / "presets").string();
  app::InstallShippedPresets(VX_PRESETS_DIR, GetGlobals().PresetPath);
  // The averaging dialog of the shared FIR family is open.
  OpenFilterDialogOfType(2);
  // The holder is the slot for the open dialog, shared by types 2 and 12. Keeping a pointer to the
  // slot lets the test see one dialog replace the other.
  CFilterDialogLink** holder = FilterDialogHolder(12);
  ASSERT_NE(*holder, nullptr);
  // Kept just to compare addresses; the dialog may be gone once the command has run.
  const CFilterDialogLink* averaging = *holder;
  const size_t boxes = m_boxes.Count();
  Frame()->OnCommand(ID_TASK_WIND_NOISE);
  Settle();
  ASSERT_NE(*holder, nullptr);
  EXPECT_NE(*holder, averaging) << "the averaging dialog was put away";
  auto* dialog = dynamic_cast<CFilterDialog*>(*holder);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetFilter()->m_nFilterType, 12);
  EXPECT_EQ(dialog->PresetCombo()->currentText(), "Wind Noise Reducer");
  EXPECT_EQ(dialog->GetFilter()->m_nParam[1], 150) << "the preset's corner reached the filter";
  ASSERT_EQ(m_boxes.Count(), boxes + 1);
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // message begins.
  EXPECT_EQ(m_boxes.LastText().rfind("Select the portion of the waveform that has wind noise", 0), 0u);
  dialog->SendCommand(platform::IDCANCEL);
  Settle();
}

// The first answer alone sets Riaa. A to question two means vinyl stereo, A to question three
// vinyl mono. A to question four means shellac, and question five then chooses American or
// European; B to question four means vertical cut, and question five then chooses electrical or
// acoustical. For example {A, B, B, A, B} gives a European shellac record with a RIAA preamp.
TEST_F(TasksTest, WizardStepOneDecisionTable) {
  const int A = app::kWizardFirstAnswer, B = app::kWizardSecondAnswer;
  struct Case {
    std::vector<int> answers;
    std::map<std::string, int> values;
    const char* preset;
  } cases[] = {
      {{A, B, B, B, B},
       {{"Vinyl", 0}, {"Shellac", 0}, {"American", 0}, {"Electrical", 0}, {"Stereo", 0}, {"Riaa", 1}},
       "Vertical Cut Acoustical Record De-clicker Starting Point - (RIAA Preamp)"},
      {{B, A},
       {{"Vinyl", 1}, {"Shellac", 0}, {"American", 0}, {"Electrical", 0}, {"Stereo", 1}, {"Riaa", 0}},
       "Vinyl LP or 45 rpm De-clicker Starting Point - (Flat Preamp) Stereo"},
      {{A, B, A},
       {{"Vinyl", 1}, {"Shellac", 0}, {"American", 0}, {"Electrical", 0}, {"Stereo", 0}, {"Riaa", 1}},
       "Vinyl LP or 45 rpm De-clicker Starting Point - (RIAA Preamp) Mono"},
      {{B, B, B, A, A},
       {{"Vinyl", 0}, {"Shellac", 1}, {"American", 1}, {"Electrical", 0}, {"Stereo", 0}, {"Riaa", 0}},
       "Shellac American 78 rpm De-clicker Starting Point - (Flat Preamp)"},
      {{A, B, B, A, B},
       {{"Vinyl", 0}, {"Shellac", 1}, {"American", 0}, {"Electrical", 0}, {"Stereo", 0}, {"Riaa", 1}},
       "Shellac European 78 rpm De-clicker Starting Point - (RIAA Preamp)"},
      {{B, B, B, B, A},
       {{"Vinyl", 0}, {"Shellac", 0}, {"American", 0}, {"Electrical", 1}, {"Stereo", 0}, {"Riaa", 0}},
       "Vertical Cut Electrical Record De-clicker Starting Point - (Flat Preamp)"},
  };
  Start({});
  for (const Case& c : cases) {
    Answer(c.answers);
    // The window stays open from case to case and its list keeps growing, so it is emptied to
    // leave just this run's selection.
    FakeMultiFilter::selected.clear();
    Frame()->OnCommand(ID_TASK_WIZARD_STEP1);
    // The wizard must stop as soon as the record is known: {B, A} settles it after two questions,
    // the shellac and vertical cut records need five.
    EXPECT_EQ(m_asked.size(), c.answers.size()) << c.preset;
    // All six values are compared because a run has to write its zeros too. The second case leaves
    // Stereo at 1, and the third must set it back to 0.
    EXPECT_EQ(WizardValues(), c.values) << c.preset;
    ASSERT_EQ(FakeMultiFilter::selected.size(), 1u) << c.preset;
    EXPECT_EQ(FakeMultiFilter::selected[0], c.preset);
    EXPECT_NE(Frame()->ToolWindow(resources::ToolWindowKey::MultiFilter), nullptr);
  }
}

TEST_F(TasksTest, ACancelledWizardQuestionWritesNothing) {
  Start({});
  for (size_t at = 0; at < 4; ++at) {
    // The second answer leads on to the next question, so that many of them followed by Cancel
    // stops the wizard at a chosen depth. With at = 2 the answers are B, B, Cancel and three
    // questions are asked.
    std::vector<int> answers(at, app::kWizardSecondAnswer);
    answers.push_back(platform::IDCANCEL);
    Answer(answers);
    Frame()->OnCommand(ID_TASK_WIZARD_STEP1);
    EXPECT_EQ(m_asked.size(), at + 1);
    // Riaa is settled by the first question, yet it must not be stored while a later question can
    // still be cancelled.
    EXPECT_FALSE(platform::HasProfileValue("Wizard", "Riaa"));
    EXPECT_TRUE(FakeMultiFilter::selected.empty());
  }
}

// The window comes from the factory registered in SetUp, so the chain name the task passes on ends
// up in the fake's list.
TEST_F(TasksTest, MultiFilterTaskSelectsTheVirtualPhonoPreamp) {
  Start({});
  Frame()->OnCommand(ID_TASK_PHONO_PREAMP_CHAIN);
  ASSERT_EQ(FakeMultiFilter::selected.size(), 1u);
  EXPECT_EQ(FakeMultiFilter::selected[0], "Live Virtual Phono Pre Amp (VPA)");
  // A second time the open window is raised and selects again.
  QWidget* window = Frame()->ToolWindow(resources::ToolWindowKey::MultiFilter);
  Frame()->OnCommand(ID_TASK_PHONO_PREAMP_CHAIN);
  EXPECT_EQ(Frame()->ToolWindow(resources::ToolWindowKey::MultiFilter), window);
  EXPECT_EQ(FakeMultiFilter::selected.size(), 2u);
}

TEST_F(TasksTest, StepTwoConvertsTheOpenFileIntoANewCdFormatFile) {
  Start({});
  // Without an open file the step only says so.
  Answer({app::kWizardFirstAnswer});
  Frame()->OnCommand(ID_TASK_WIZARD_STEP2);
  EXPECT_EQ(m_boxes.LastText(), "No file is open, please open a file to work on");

  // Differs from CD format in both rate and depth, so an unconverted copy would fail both header
  // checks below.
  const std::string source = MakeWave("take.wav", 2, 48000, 24);
  ASSERT_EQ(m_app->OpenWaveFile(source), 0);
  Settle();
  const size_t children = Frame()->Children().size();
  Answer({platform::IDCANCEL});
  Frame()->OnCommand(ID_TASK_WIZARD_STEP2);
  EXPECT_EQ(Frame()->Children().size(), children) << "Cancel converts nothing";

  Answer({app::kWizardFirstAnswer});
  Frame()->OnCommand(ID_TASK_WIZARD_STEP2);
  Settle();
  ASSERT_EQ(Frame()->Children().size(), children + 1);
  const std::string converted = Frame()->ActiveDocument()->GetPathName();
  EXPECT_NE(converted, source);
  // The new file is placed beside its source under another name.
  EXPECT_EQ(fs::path(converted).parent_path(), fs::path(source).parent_path());
  const std::string bytes = ReadBytes(converted);
  // A plain PCM wave header takes 44 bytes, so a larger file also holds samples, and the header
  // reads below stay within the data.
  ASSERT_GT(bytes.size(), 44u);
  uint32_t rate = 0;
  uint16_t bits = 0;
  // In that header the sample rate is four bytes at offset 24 and the bits per sample two bytes at
  // offset 34, both little-endian. Copying the bytes avoids a misaligned read; 44100 is stored as
  // 44 AC 00 00.
  std::memcpy(&rate, bytes.data() + 24, 4);
  std::memcpy(&bits, bytes.data() + 34, 2);
  EXPECT_EQ(rate, 44100u);
  EXPECT_EQ(bits, 16);
  EXPECT_GT(ReadBytes(source).size(), 0u) << "the original stays";
}

// No file is open, so both commands must return without a message and without setting the
// spectrogram's FFT size to 2048.
TEST_F(TasksTest, GunshotAndVoiceprintTasksNeedAnAudioView) {
  Start({});
  const size_t boxes = m_boxes.Count();
  Frame()->OnCommand(ID_TASK_GUNSHOT_MARKERS);
  Frame()->OnCommand(ID_TASK_VOICEPRINT);
  EXPECT_EQ(m_boxes.Count(), boxes) << "no view, no message";
  EXPECT_NE(GetGlobals().SpectroFFTSize, 2048);
}

TEST_F(TasksTest, StepThreeRowsChooseTheNoisePreset) {
  const char* expected[] = {"33 RPM LP Starting Point",
                            "45 RPM Starting Point",
                            "78 RPM Electrical Starting Point",
                            "78 RPM Acoustical Starting Point",
                            "80 RPM Vertical Cut Disc Starting Point",
                            "160 RPM Vertical Cut Cylinder Starting Point",
                            "General Purpose (Flatline Response) Starting Point"};
  for (int row = 0; row < 7; ++row) EXPECT_STREQ(app::WizardNoisePreset(row), expected[row]) << row;
  // The list dialog offers rows 0 to 5. Row 6 and -1, which means no row, both lead to the general
  // purpose preset.
  EXPECT_STREQ(app::WizardNoisePreset(-1), expected[6]);
  Start({});
  if (!HasFilterDialog(8)) {
    // Until the continuous-noise dialog is built the step opens nothing.
    app::WizardRecordTypeList() = [] { return 2; };
    Frame()->OnCommand(ID_TASK_WIZARD_STEP3);
    EXPECT_EQ(*FilterDialogHolder(8), nullptr);
    return;
  }
  // The presets have to be in place before the step runs, since it selects one of them by name in
  // the dialog.
  GetGlobals().PresetPath = (m_temp / "presets").string();
  app::InstallShippedPresets(VX_PRESETS_DIR, GetGlobals().PresetPath);
  // Takes the place of the list dialog and returns row 2. Rows count from 0, so this is the third
  // name, the electrical 78.
  app::WizardRecordTypeList() = [] { return 2; };
  Frame()->OnCommand(ID_TASK_WIZARD_STEP3);
  auto* dialog = dynamic_cast<CFilterDialog*>(*FilterDialogHolder(8));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->PresetCombo()->currentText(), "78 RPM Electrical Starting Point");
  dialog->SendCommand(platform::IDCANCEL);
  Settle();
}

// One command switches scrub mode both ways. The transport's own mode is checked along with the
// menu action's tick, and switching off must also leave the transport stopped.
TEST_F(TasksTest, ScrubPlaybackTogglesTheTransportAndStopsWhenSwitchedOff) {
  Start({});
  ITransport* transport = TransportInstance();
  ASSERT_NE(transport, nullptr);
  Frame()->UpdateCommandUI();
  EXPECT_TRUE(Frame()->Action(ID_SCRUB_PLAYBACK)->isEnabled());
  Frame()->OnCommand(ID_SCRUB_PLAYBACK);
  EXPECT_TRUE(transport->GetScrubMode());
  EXPECT_TRUE(Frame()->Action(ID_SCRUB_PLAYBACK)->isChecked());
  Frame()->OnCommand(ID_SCRUB_PLAYBACK);
  EXPECT_FALSE(transport->GetScrubMode());
  EXPECT_EQ(transport->GetState(), kTransportStopped);
}

TEST_F(TasksTest, AdaptiveFdFilterOpensTheContinuousNoiseDialogInItsAdaptiveFace) {
  Start({});
  Frame()->UpdateCommandUI();
  ASSERT_TRUE(Frame()->Action(ID_AFDF)->isEnabled());
  Frame()->OnCommand(ID_AFDF);
  // The adaptive filter has no dialog class of its own: it appears in the continuous-noise
  // dialog's slot, and IsAfdf tells the two faces apart.
  auto* dialog = dynamic_cast<CHissFilter*>(*FilterDialogHolder(CHissFilter::kFilterType));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->IsAfdf());
  dialog->SendCommand(platform::IDCANCEL);
  Settle();
}

// ---------------------------------------------------------------- the dialogs themselves

TEST_F(TasksTest, QuestionStepEndsWithTheAnswerPressed) {
  struct Case {
    std::string second;
    int press;  // 0 first, 1 second, 2 Escape
    int result;
  } cases[] = {{"Mono", 0, app::kWizardFirstAnswer},
               {"Mono", 1, app::kWizardSecondAnswer},
               {"Mono", 2, platform::IDCANCEL},
               {"", 0, app::kWizardFirstAnswer}};
  for (const Case& c : cases) {
    app::CStepOneDlg dlg;
    dlg.SetStep("Is this a stereo or a mono record?", "hint", "Stereo", c.second, 1369);
    dlg.m_caption = "Record Restoration Step 2";
    // DoModal does not return until the dialog closes, so the checks and the click are queued
    // first and run inside its event loop. The captured locals stay alive because DoModal returns
    // within the same pass.
    QTimer::singleShot(0, &dlg, [&dlg, &c] {
      EXPECT_EQ(dlg.windowTitle(), "Record Restoration Step 2");
      EXPECT_EQ(dlg.m_question->text(), "Is this a stereo or a mono record?");
      // True only for a widget really on screen, which is why it is checked while the dialog runs.
      // An empty second text must hide the second button.
      EXPECT_EQ(dlg.m_second->isVisible(), !c.second.empty());
      if (c.second.empty()) {
        // A lone answer stands in the middle of the dialog.
        const int centre = dlg.m_first->mapTo(&dlg, dlg.m_first->rect().center()).x();
        // Both positions are in the dialog's own coordinates; two pixels are allowed for rounding
        // in the layout.
        EXPECT_NEAR(centre, dlg.width() / 2, 2);
      }
      if (c.press == 0) QTest::mouseClick(dlg.m_first, Qt::LeftButton);
      if (c.press == 1) QTest::mouseClick(dlg.m_second, Qt::LeftButton);
      if (c.press == 2) QTest::keyClick(&dlg, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
  }
}

// The first dialog is destroyed before the second is made, so the choice can pass between them
// just through the stored Step3 value.
TEST_F(TasksTest, RecordTypeListRemembersTheLastChoiceAndCancelKeepsIt) {
  {
    app::CStep3Dlg dlg;
    QTimer::singleShot(0, &dlg, [&dlg] {
      EXPECT_EQ(dlg.m_list->count(), 6);
      // Nothing is stored yet, so the list starts at row 0. Two presses of Down reach row 2 and
      // Return accepts it.
      EXPECT_EQ(dlg.m_list->currentRow(), 0);
      QTest::keyClick(dlg.m_list, Qt::Key_Down);
      QTest::keyClick(dlg.m_list, Qt::Key_Down);
      QTest::keyClick(&dlg, Qt::Key_Return);
    });
    EXPECT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_EQ(dlg.m_selection, 2);
  }
  // Read with -1 as the fallback, so a choice that was not saved cannot be taken for a row.
  EXPECT_EQ(platform::GetProfileInt("Wizard", "Step3", -1), 2);
  app::CStep3Dlg dlg;
  QTimer::singleShot(0, &dlg, [&dlg] {
    EXPECT_EQ(dlg.m_list->currentItem()->text(), "78 RPM Electrical Record");
    // Moves from the remembered row 2 to row 3 before Escape, so that a dialog saving on Cancel
    // would store 3 and fail the last check.
    QTest::keyClick(dlg.m_list, Qt::Key_Down);
    QTest::keyClick(&dlg, Qt::Key_Escape);
  });
  EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
  EXPECT_EQ(platform::GetProfileInt("Wizard", "Step3", -1), 2);
}

}  // namespace
