// The filter-dialog base through a test dialog of a few lines: the factory and its holders,
// presets, Run, Preview, Close during a run, window memory, live reports and the edit controls,
// driven with real mouse, key and wheel events.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>

#include <thread>

#include "DialogTestSupport.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/framework/DriverFakes.h"
#include "filters/framework/ProcessingDriver.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "support/FakeFilterRun.h"
#include "support/TestWav.h"

namespace vxtest {
namespace {

using FilterDialogTest = DialogTest;

TEST_F(FilterDialogTest, OpeningTwiceRaisesTheSameDialogAndAPresetNameRetitlesIt) {
  CTestGainDialog* first = Open();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  // The command id is kept from the moment the dialog was set up, so the shared dialog knows which
  // menu command it serves.
  EXPECT_EQ(first->setupCommand, 32816u) << "the shared FIR dialog is set up for the notch command";
  ASSERT_NE(first->Filter(), nullptr) << "a new dialog makes its own filter";
  // The filter keeps its dialog as a CFilterDialogLink, so the pointer is converted to that base
  // before the two are compared.
  EXPECT_EQ(first->Filter()->m_pDialog, static_cast<CFilterDialogLink*>(first));
  CTestGainDialog* second = Open("Hum Set");
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->windowTitle().toStdString(), "Hum Set");

  // Types 2, 6, 7, 11, 12, 13 and 19 share one holder: the open dialog is raised, not a second made.
  for (int type : {2, 6, 7, 11, 12, 19}) EXPECT_EQ(FilterDialogHolder(type), FilterDialogHolder(13)) << type;
  EXPECT_NE(FilterDialogHolder(15), FilterDialogHolder(13));
  EXPECT_NE(FilterDialogHolder(75), FilterDialogHolder(76)) << "one VST window per plug-in slot";
  // Type 2 resolves to the same holder as type 13, so this call finds the open dialog and gives it
  // the new title. The result 1 means the type was accepted, and no message box is raised on the
  // way.
  EXPECT_EQ(OpenFilterDialogOfType(2, "Averaging"), 1);
  EXPECT_EQ(*FilterDialogHolder(2), static_cast<CFilterDialogLink*>(first));
  EXPECT_EQ(first->windowTitle().toStdString(), "Averaging");
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(FilterDialogTest, RefusedTypesShowMessage13AndOpenNothing) {
  struct Case {
    int type;
    // 1 is an accepted type and 0 a refused one. Type 32 is accepted yet leaves no dialog behind,
    // so an accepted result alone does not prove that a window exists.
    int result;
  } cases[] = {{1, 0}, {3, 0}, {9, 0}, {50, 0}, {85, 0}, {86, 0}, {-1, 0}, {32, 1}};
  for (const Case& c : cases) {
    const size_t before = m_boxes.Count();
    EXPECT_EQ(OpenFilterDialogOfType(c.type), c.result) << c.type;
    // A refusal adds exactly one box: with 2 boxes before the call, type 3 must leave 3, while
    // type 32 must leave 2.
    EXPECT_EQ(m_boxes.Count(), before + (c.result ? 0 : 1)) << c.type;
    if (!c.result) {
      EXPECT_EQ(m_boxes.LastText(), "Error: No filter is selected to run. Try Again") << c.type;
    }
    // Some types may have no holder at all, so the holder address is tested before it is read.
    // Where there is one, it must still be empty after the call.
    if (CFilterDialogLink** holder = FilterDialogHolder(c.type)) {
      EXPECT_EQ(*holder, nullptr) << c.type;
    }
  }
}

TEST_F(FilterDialogTest, TypesWithoutARegisteredDialogAreListed) {
  const std::vector<int> missing = TypesWithoutFilterDialog();
  std::string list;
  for (int type : missing) {
    list += std::to_string(type) + " ";
    // A type belongs in this list only if its table entry calls for a dialog; types that have none
    // by design must not turn up here as a gap.
    EXPECT_EQ(FindFilterType(type)->dialog, FilterDialogKind::Dialog) << type;
  }
  // The gap stays visible in the test log until every dialog has landed.
  RecordProperty("TypesWithoutDialog", list);
  std::cout << "filter types whose dialog is not registered yet: " << list << "\n";
  // Type 13 is the one the other tests open, so its dialog has to be registered.
  EXPECT_EQ(std::count(missing.begin(), missing.end(), 13), 0);
  // An unregistered type opens nothing, quietly: the menu command simply has no window yet.
  if (!missing.empty()) {
    EXPECT_EQ(OpenFilterDialogOfType(missing.front()), 1);
    EXPECT_EQ(*FilterDialogHolder(missing.front()), nullptr);
  }
  EXPECT_FALSE(RegisterFilterDialog(9, MakeFilterDialog<CTestGainDialog>)) << "type 9 has no dialog";
}

TEST_F(FilterDialogTest, RecallLastPresetSelectsTheLastPresetOrDefault) {
  // The first number of a preset string becomes m_nParam[0], the value shown in the gain edit. Hum
  // therefore gives 30 and Default gives 1.
  WritePreset("Default", "1,1,0,0,0,0,0,0,0,0,0");
  WritePreset("Hum", "30,2,0,0,0,0,0,0,0,0,0");
  platform::WriteProfileString("Notch", "LastPreset", "Hum");
  for (int recall : {1, 0}) {
    // The setting has to be in place before Open, because the starting preset is chosen while the
    // dialog opens. With 1 the stored name Hum wins; with 0 that name is still in the profile but
    // Default is loaded.
    GetGlobals().RecallLastPreset = recall;
    CTestGainDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    const std::string expected = recall ? "Hum" : "Default";
    EXPECT_EQ(dialog->PresetCombo()->currentText().toStdString(), expected) << recall;
    EXPECT_EQ(dialog->Filter()->m_nParam[0], recall ? 30 : 1) << recall;
    EXPECT_EQ(dialog->GainEdit()->text().toStdString(), recall ? "30" : "1") << "the controls show the preset";
    // Closing must not write the current values over Default here. After the first pass the filter
    // holds 30, and if that were saved the second pass would read 30 where it expects 1.
    GetGlobals().AutoSaveDefaultPreset = 0;
    QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDCANCEL), Qt::LeftButton);
    // The dialog goes away through queued events, so the holder is checked after they have run. An
    // empty holder is also what makes the next pass create a new dialog and not raise the old one.
    Settle();
    EXPECT_EQ(*FilterDialogHolder(13), nullptr) << "the holder is cleared when the window goes";
  }
}

TEST_F(FilterDialogTest, SelectingAPresetByItsBeginningLoadsIt) {
  WritePreset("Default", "4,1,0,0,0,0,0,0,0,0,0");
  WritePreset("Hiss", "7,3,0,0,0,0,0,0,0,0,0");
  CTestGainDialog* dialog = Open();
  dialog->PresetCombo()->SetCurSel(dialog->PresetCombo()->FindStringExact(-1, "Hiss"));
  // Starting from Hiss, with 7 in the filter, means the search for "Def" has to change the list,
  // the filter and the edit; with Default still selected the checks below would pass without any
  // load.
  dialog->SelectPresetByName("Hiss");
  EXPECT_EQ(dialog->SelectPresetByName("Def"), 1);
  EXPECT_EQ(dialog->PresetCombo()->currentText().toStdString(), "Default");
  EXPECT_EQ(dialog->Filter()->m_nParam[0], 4);
  EXPECT_EQ(dialog->GainEdit()->text().toStdString(), "4");
  EXPECT_EQ(dialog->SelectPresetByName("hi"), 1) << "the search ignores case";
  EXPECT_EQ(dialog->Filter()->m_nParam[0], 7);
  // A failed search returns 0 and must leave the earlier selection in place, so the combo still
  // shows the preset whose values are in the filter.
  EXPECT_EQ(dialog->SelectPresetByName("Zzz"), 0);
  EXPECT_EQ(dialog->PresetCombo()->currentText().toStdString(), "Hiss") << "no match changes nothing";
}

TEST_F(FilterDialogTest, ChoosingAPresetWithTheMouseAndKeysLoadsIt) {
  WritePreset("Default", "4,1,0,0,0,0,0,0,0,0,0");
  WritePreset("Loud", "50,1,0,0,0,0,0,0,0,0,0");
  CTestGainDialog* dialog = Open();
  QComboBox* combo = dialog->PresetCombo();
  combo->setFocus();
  // One step down goes from Default to Loud. The test makes no call to SelectPresetByName, so the
  // load has to come from the combo's own change notification.
  QTest::keyClick(combo, Qt::Key_Down);
  Settle();
  EXPECT_EQ(combo->currentText().toStdString(), "Loud");
  EXPECT_EQ(dialog->Filter()->m_nParam[0], 50);
  EXPECT_EQ(dialog->GainEdit()->text().toStdString(), "50");
}

TEST_F(FilterDialogTest, DeleteRefusesDefaultAndDeletesAfterTheQuestion) {
  WritePreset("Default", "4,1,0,0,0,0,0,0,0,0,0");
  WritePreset("Old", "9,1,0,0,0,0,0,0,0,0,0");
  CTestGainDialog* dialog = Open();
  auto* deleteButton = dialog->GetDlgItemAs<QPushButton>(IDC_FILTER_DELETE_PRESET);
  // The dialog opened with Default selected, so this click meets the refusal and no question is
  // asked.
  QTest::mouseClick(deleteButton, Qt::LeftButton);
  EXPECT_EQ(m_boxes.LastText(), "The Default Settings cannot be deleted.");

  dialog->SelectPresetByName("Old");
  // The reply is queued before the click, since the question is asked and answered while the click
  // is being handled.
  m_boxes.Answer({platform::IDNO});
  QTest::mouseClick(deleteButton, Qt::LeftButton);
  EXPECT_TRUE(std::filesystem::exists(Root() / "Notch" / "Old.pst")) << "No keeps the preset";

  dialog->SelectPresetByName("Old");
  m_boxes.Answer({platform::IDYES});
  QTest::mouseClick(deleteButton, Qt::LeftButton);
  EXPECT_EQ(m_boxes.LastText(), "Are you sure you want to delete the preset: Old ?");
  EXPECT_FALSE(std::filesystem::exists(Root() / "Notch" / "Old.pst"));
  // Two presets were written and one is deleted, so one remains. The filter must move from the 9
  // of Old to the 4 of Default along with the list, or the controls and the selected name would
  // disagree.
  EXPECT_EQ(dialog->PresetCombo()->count(), 1);
  EXPECT_EQ(dialog->PresetCombo()->currentText().toStdString(), "Default");
  EXPECT_EQ(dialog->Filter()->m_nParam[0], 4) << "the preset now selected is loaded";
}

TEST_F(FilterDialogTest, SaveWritesTheControlsAndAFailedSaveIsShown) {
  CTestGainDialog* dialog = Open();
  dialog->GainEdit()->setText("12");
  // The name prompt runs inside the click on Save, so its answer has to be prepared first.
  AnswerPresetName("Bright");
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(IDC_FILTER_SAVE_PRESET), Qt::LeftButton);
  // Setting the text from code does not move the focus, so the 12 can only be in the file if Save
  // collects the controls itself before writing.
  EXPECT_NE(ReadBytes(Root() / "Notch" / "Bright.pst").find("Set=12,1,"), std::string::npos);
  EXPECT_EQ(dialog->PresetCombo()->currentText().toStdString(), "Bright");

  // The preset folder cannot take files: the user is told, and nothing claims the save worked.
  std::filesystem::rename(Root() / "Notch", Root() / "Notch.away");
  // A plain file now bears the folder's name, so no path below it can be created and writing the
  // preset must fail.
  WriteBytes(Root() / "Notch", "not a folder");
  AnswerPresetName("Dark");
  const size_t before = m_boxes.Count();
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(IDC_FILTER_SAVE_PRESET), Qt::LeftButton);
  ASSERT_EQ(m_boxes.Count(), before + 1);
  EXPECT_NE(m_boxes.LastText().find("\"Dark\" could not be saved"), std::string::npos) << m_boxes.LastText();
  // The name joins the list only after a successful write; otherwise the user could pick a preset
  // that has no file.
  EXPECT_EQ(dialog->PresetCombo()->FindStringExact(-1, "Dark"), CB_ERR);
}

TEST_F(FilterDialogTest, CloseDuringARunOnlyAbortsAndASecondCloseCloses) {
  TempDir files;
  std::vector<int32_t> samples(200000, 1000);
  WriteWav(files / "in.wav", WavSpec{}, samples);
  // The callback below captures these by reference, so they are declared ahead of it and filled in
  // after the run object exists. Both must be set before Run is clicked, because the callback uses
  // them during the run.
  CTestGainDialog* dialog = nullptr;
  QPushButton* close = nullptr;
  int clicks = 0;
  // The user presses Close once the first level report of the run has arrived.
  FakeFilterRun run(
      files / "in.wav", files / "out.wav",
      [&] {
        // Level reports are posted to the dialog, so events must be processed during the run
        // before any can appear in levels.
        QCoreApplication::processEvents();
        // The counter is touched only once a report has arrived, and the test against 0 before the
        // increment lets just the first such pass press Close. Later passes leave the dialog
        // alone, so one Close is what ends the run.
        if (!dialog->levels.empty() && clicks++ == 0) QTest::mouseClick(close, Qt::LeftButton);
      },
      512);
  GetGlobals().RecallLastPreset = 1;
  WritePreset("Default", "2,1,0,0,0,0,0,0,0,0,0");
  WritePreset("Half", "1,2,0,0,0,0,0,0,0,0,0");
  dialog = Open();
  dialog->SelectPresetByName("Half");
  close = dialog->GetDlgItemAs<QPushButton>(platform::IDCANCEL);
  // The run takes place inside this click, with the callback called from within it. When the click
  // returns the run is over and its record can be read without waiting.
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);

  ASSERT_EQ(run.Calls().size(), 1u);
  EXPECT_EQ(run.Calls()[0].result, kRunAborted) << "Close during the run stops it";
  EXPECT_EQ(run.Calls()[0].preview, 0);
  EXPECT_EQ(run.Calls()[0].type, 13);
  EXPECT_TRUE(dialog->IsWindowAlive()) << "the dialog stays open";
  EXPECT_FALSE(dialog->levels.empty()) << "the filter's level reports reached the dialog during the run";
  EXPECT_EQ(*FilterDialogHolder(13), static_cast<CFilterDialogLink*>(dialog));

  dialog->GainEdit()->setText("3");
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(IDC_FILTER_SAVE_PRESET), Qt::LeftButton);  // cancelled
  // The text 3 was set from code and the edit was not left, so the value is moved into the filter
  // explicitly before the dialog closes.
  dialog->DialogToFilter();
  // No run is active now, so the same button that aborted before closes the window and stores the
  // preset name and the parameters.
  QTest::mouseClick(close, Qt::LeftButton);
  Settle();
  EXPECT_EQ(*FilterDialogHolder(13), nullptr);
  EXPECT_EQ(platform::GetProfileString("Notch", "LastPreset"), "Half");
  // The 3 comes from the edit and the 2 from the second value of Half. Default was written as 2,1,
  // so both numbers show that the file was replaced.
  EXPECT_NE(ReadBytes(Root() / "Notch" / "Default.pst").find("Set=3,2,"), std::string::npos)
      << "the current parameters became the Default preset";
}

TEST_F(FilterDialogTest, RunAndPreviewGoThroughTheFrameWithTheDialogsValues) {
  TempDir files;
  WriteWav(files / "in.wav", WavSpec{}, std::vector<int32_t>(4000, 1000));
  FakeFilterRun run(files / "in.wav", files / "out.wav", [] { QCoreApplication::processEvents(); });
  CTestGainDialog* dialog = Open();
  dialog->GainEdit()->setText("3");
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
  ASSERT_EQ(run.Calls().size(), 1u);
  EXPECT_EQ(run.Calls()[0].result, kRunDone);
  EXPECT_EQ(run.Calls()[0].dialog, static_cast<CFilterDialogLink*>(dialog));
  EXPECT_EQ(run.Calls()[0].channelMode, -1);
  const std::vector<int32_t> out = ReadWavSamples(files / "out.wav");
  ASSERT_EQ(out.size(), 4000u);
  // The filter sees samples without their low eight bits: 1000 >> 8 is 3 and 3 << 8 is 768, so a
  // gain of 3 gives 2304 and not 3000.
  EXPECT_EQ(out[100], 3 * (1000 >> 8 << 8));

  // Space is Preview, wherever the focus is; Bypass reaches the filter with the run.
  QTest::mouseClick(dialog->GetDlgItem(CFilterDialog::IDC_BYPASS_ID), Qt::LeftButton);
  EXPECT_EQ(dialog->Filter()->m_bBypass, 1);
  // With the focus in the edit a space would normally be typed as text, so this shows that the
  // dialog takes the key before the control does.
  dialog->GainEdit()->setFocus();
  QTest::keyClick(dialog->GainEdit(), Qt::Key_Space);
  ASSERT_EQ(run.Calls().size(), 2u);
  EXPECT_EQ(run.Calls()[1].preview, 1);
  EXPECT_FALSE(dialog->IsPreviewing()) << "the flag lasts only for the run";
  // The gain edit still holds 3, so an output of 768 and not 2304 shows that the bypass was in
  // force during the preview.
  EXPECT_EQ(ReadWavSamples(files / "out.wav")[100], 1000 >> 8 << 8) << "bypassed";
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(IDC_FILTER_PREVIEW), Qt::LeftButton);
  ASSERT_EQ(run.Calls().size(), 3u);
  EXPECT_EQ(run.Calls()[2].preview, 1);
}

TEST_F(FilterDialogTest, ATypedValueReachesTheFilterWhenTheEditLosesTheFocus) {
  CTestGainDialog* dialog = Open();
  // Qt delivers focus changes to the widgets of the active window, so without this the edit might
  // never see the focus leave it.
  QApplication::setActiveWindow(dialog);
  dialog->GainEdit()->setFocus();
  // Selecting the old text makes the typed digits replace it; otherwise 42 would be added to what
  // is already there.
  dialog->GainEdit()->selectAll();
  QTest::keyClicks(dialog->GainEdit(), "42");
  EXPECT_NE(dialog->Filter()->m_nParam[0], 42) << "not before the edit is left";
  // Tab moves the focus on, and leaving the edit is what hands its value to the filter.
  QTest::keyClick(dialog->GainEdit(), Qt::Key_Tab);
  Settle();
  EXPECT_EQ(dialog->Filter()->m_nParam[0], 42);
}

TEST_F(FilterDialogTest, TheWheelOnASliderChangesTheFilterAtOnce) {
  CTestGainDialog* dialog = Open();
  const int before = dialog->Filter()->m_nParam[0];
  ui::CSliderCtrl* slider = dialog->GainSlider();
  const QPoint centre = slider->rect().center();
  // An angle of 120 is one notch of an ordinary mouse wheel. The test asks only that the value
  // changes, not by how much.
  QWheelEvent wheel(centre, slider->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(slider, &wheel);
  Settle();
  EXPECT_NE(dialog->Filter()->m_nParam[0], before);
  // The slider and the edit show the same parameter, so the edit must follow when the wheel
  // changes it.
  EXPECT_EQ(dialog->GainEdit()->text().toStdString(), std::to_string(dialog->Filter()->m_nParam[0]));
}

TEST_F(FilterDialogTest, TheWindowReopensWhereItWasClosed) {
  CTestGainDialog* dialog = Open();
  // The offset takes the window away from its opening position, so a new dialog that ignored the
  // stored place would not match by chance.
  dialog->move(dialog->pos() + QPoint(37, 23));
  const QPoint where = dialog->pos();
  QTest::keyClick(dialog, Qt::Key_Escape);
  Settle();
  // The holder must be empty here, or the next Open would raise the same window and the position
  // would prove nothing.
  ASSERT_EQ(*FilterDialogHolder(13), nullptr) << "Escape closes";
  dialog = Open();
  EXPECT_EQ(dialog->pos(), where);
}

TEST_F(FilterDialogTest, AnExternallyOwnedDialogClosesAtOnceAndLeavesTheHolderAlone) {
  CTestGainDialog* own = Open();
  CReportingGainFilter external;
  external.m_bExternallyOwned = true;
  auto* batch = new CTestGainDialog;
  // The filter is attached before Create, because Create on a dialog without a filter makes one
  // for it.
  external.AttachDialog(batch);
  batch->Create();
  EXPECT_EQ(batch->Filter(), &external) << "a dialog given a filter makes none of its own";

  // The busy flag is set by hand to imitate a run. Both Close clicks are made under it, so the
  // different outcomes come from who owns the filter.
  g_Busy = 1;
  QTest::mouseClick(batch->GetDlgItemAs<QPushButton>(platform::IDCANCEL), Qt::LeftButton);
  EXPECT_FALSE(batch->IsWindowAlive()) << "not the running filter: closes at once";
  EXPECT_EQ(g_Abort.load(), 0);
  QTest::mouseClick(own->GetDlgItemAs<QPushButton>(platform::IDCANCEL), Qt::LeftButton);
  EXPECT_TRUE(own->IsWindowAlive()) << "a run is busy: Close only aborts";
  EXPECT_EQ(g_Abort.load(), 1);
  // The flag is cleared before the queued events run, so that they are handled as if the run had
  // ended.
  g_Busy = 0;
  Settle();
  EXPECT_EQ(*FilterDialogHolder(13), static_cast<CFilterDialogLink*>(own));
  // The filter lives on the stack and outlasts the dialog, which is deleted while the events are
  // processed. Its link has to be cut by then, or it would point at freed memory.
  EXPECT_EQ(external.m_pDialog, nullptr) << "the deleted dialog let go of the filter it did not own";
}

TEST_F(FilterDialogTest, DeletingAnExternallyOwnedFilterClosesItsDialog) {
  auto* external = new CReportingGainFilter;
  external->m_bExternallyOwned = true;
  auto* dialog = new CTestGainDialog;
  external->AttachDialog(dialog);
  dialog->Create();
  // QPointer turns null when the object is destroyed, so the deletion can be checked without
  // touching the dialog itself.
  QPointer<CTestGainDialog> watch(dialog);
  delete external;
  // The window is gone at once but the object is deleted later, from the event queue. The raw
  // pointer may therefore be read here, but not after Settle.
  EXPECT_FALSE(dialog->IsWindowAlive());
  EXPECT_EQ(dialog->Filter(), nullptr);
  Settle();
  EXPECT_TRUE(watch.isNull()) << "the dialog deleted itself after the window went";
}

TEST_F(FilterDialogTest, EnableDialogEditControlsTouchesOnlyEditBoxes) {
  CTestGainDialog* dialog = Open();
  QLineEdit* plain = dialog->AddEdit(2100);
  // This id is on the exempt list, so the box must stay enabled although it is the same kind of
  // control as the plain edit above.
  QLineEdit* exempt = dialog->AddEdit(1586);
  QComboBox* editableCombo = dialog->AddComboBox(2200, true);
  QComboBox* listCombo = dialog->AddComboBox(2201, false);
  QPushButton* button = dialog->AddButton(2300, "Other");
  struct Case {
    const char* name;
    QWidget* widget;
    // True means the enabled state tracks the flag; false means the widget stays enabled in both
    // passes.
    bool follows;
  } cases[] = {{"numeric edit", dialog->GainEdit(), true},
               {"plain edit", plain, true},
               {"exempt id 1586", exempt, false},
               {"an editable combo's own edit", editableCombo->lineEdit(), true},
               {"drop-down list", listCombo, false},
               {"button", button, false},
               {"slider", dialog->GainSlider(), false},
               {"Run", dialog->GetDlgItem(platform::IDOK), false}};
  // Disabling comes first, so the second pass shows that the edits which were switched off are
  // switched on again. The plain edit goes from disabled to enabled while the button stays enabled
  // throughout.
  for (bool enable : {false, true}) {
    EnableDialogEditControls(dialog, enable);
    for (const Case& c : cases) EXPECT_EQ(c.widget->isEnabled(), c.follows ? enable : true) << c.name << enable;
  }
  for (unsigned id : {1586u, 1499u, 1198u, 1197u, 1202u, 1388u, 1379u, 1591u, 1305u}) EXPECT_TRUE(IsEditControlExempt(id));
  EXPECT_FALSE(IsEditControlExempt(1300));
}

TEST_F(FilterDialogTest, AReportPostedFromAnotherThreadArrives) {
  CTestGainDialog* dialog = Open();
  CVxFilter* filter = dialog->Filter();
  std::thread poster([&] {
    // Each payload names the filter that sent it, and the dialog accepts a report only when that
    // is its own filter.
    FilterLevelsPayload mine{{{0.5, 0.25}, 1}, filter};
    EXPECT_TRUE(dialog->PostMessageWithPayload(WM_FILTER_LEVELS, 0, platform::MakePayload(mine)));
    // This filter is destroyed when the thread function ends, before the main thread handles the
    // report. The dialog may therefore compare the sender's address but must not read through it.
    CReportingGainFilter stranger;
    FilterLevelsPayload foreign{{{0.9, 0.9}, 0}, &stranger};
    dialog->PostMessageWithPayload(WM_FILTER_LEVELS, 0, platform::MakePayload(foreign));
    FilterBandLevelsPayload band{{0.125, 1, 2, 3, 4, 5, 6, 7, 8, 9}, filter};
    dialog->PostMessageWithPayload(WM_FILTER_BANDLEVELS, 0, platform::MakePayload(band));
  });
  // Joining first means all the posts are in the queue before Settle handles them.
  poster.join();
  dialog->PostMessage(WM_FILTER_LEVELS, 0, 12345);  // no payload: nothing to read
  Settle();
  // Three level messages were posted: one from the dialog's filter, one from the stranger and one
  // without a payload. Only the first may be recorded.
  ASSERT_EQ(dialog->levels.size(), 1u) << "the foreign filter's report and the empty one are dropped";
  EXPECT_EQ(dialog->levels[0].level[0], 0.5);
  EXPECT_EQ(dialog->levels[0].clipped, 1);
  ASSERT_EQ(dialog->bandLevels.size(), 1u);
  EXPECT_EQ(g_FilterBandLevels[0], 0.125) << "the main thread keeps the last band levels";
}

TEST_F(FilterDialogTest, AReportToADialogThatWentIsDroppedSafely) {
  CTestGainDialog* dialog = Open();
  auto* filter = static_cast<CReportingGainFilter*>(dialog->Filter());
  // Live display is switched on before posting, so that PostLevels has a reason to send its report
  // to the dialog.
  filter->m_bLiveDisplay = 1;
  EXPECT_TRUE(filter->PostLevels(0.5, 0.5));
  // The handle is fetched while the window exists and used after it has gone. What it points to
  // must outlive the window, since the post below is made through it.
  platform::HWND handle = dialog->GetSafeHwnd();
  delete dialog;  // with the report still queued
  Settle();
  // A thread holding the stale handle posts into nothing; the payload is freed (sanitizer build).
  std::thread late([&] {
    // A failed post returns false and must still release the payload, because no receiver will
    // ever take it over.
    EXPECT_FALSE(handle->PostWithPayload(WM_FILTER_LEVELS, 0, platform::MakePayload(FilterLevelsPayload{})));
  });
  late.join();
  Settle();
  // Deleting the dialog directly, without Close, must empty the holder too; otherwise the next
  // open would raise a destroyed window.
  EXPECT_EQ(*FilterDialogHolder(13), nullptr);
}

TEST_F(FilterDialogTest, ActivationMakesTheDialogTheActiveFilterDialog) {
  CTestGainDialog* dialog = Open();
  dialog->activateWindow();
  QApplication::setActiveWindow(dialog);
  Settle();
  EXPECT_EQ(ActiveFilterDialog(), dialog);
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDCANCEL), Qt::LeftButton);
  // No events are processed between the click and this check, so the active dialog must be cleared
  // by the close itself and not by the later deletion.
  EXPECT_EQ(ActiveFilterDialog(), nullptr);
}

class CountingViewHook : public IFilterDialogViewHook {
 public:
  void CloseActiveAnalysisDisplay() override { ++calls; }
  int calls = 0;
};

TEST_F(FilterDialogTest, TheAnalysisDisplayCommandGoesToTheViewHook) {
  CTestGainDialog* dialog = Open();
  dialog->SendCommand(ID_CLOSE_ANALYSIS_DISPLAY);  // no hook: nothing happens
  CountingViewHook hook;
  // Setting a hook returns the one before it. That one is put back before the local hook goes out
  // of scope, so that the dialog code is not left with a pointer to it.
  IFilterDialogViewHook* previous = SetFilterDialogViewHook(&hook);
  dialog->SendCommand(ID_CLOSE_ANALYSIS_DISPLAY);
  SetFilterDialogViewHook(previous);
  // The command was sent twice, but the hook was set only for the second, so one call is expected.
  EXPECT_EQ(hook.calls, 1);
}

TEST_F(FilterDialogTest, PresetOperationsWithoutAFilterSayNoFilter) {
  auto* dialog = new CTestGainDialog;
  dialog->Create();
  CVxFilter* filter = dialog->Filter();
  // The links are cut on both sides before the filter is deleted: a filter that is deleted while
  // attached closes its dialog, and the dialog must not keep a pointer to it.
  filter->AttachDialog(nullptr);
  dialog->SetFilter(nullptr);
  delete filter;
  // The command is sent directly with the selection-change code, so the check is reached even
  // though the list was not touched.
  dialog->SendCommand(IDC_FILTER_PRESETS, ui::CBN_SELCHANGE);
  EXPECT_EQ(m_boxes.LastText(), "NO FILTER");
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(IDC_FILTER_DELETE_PRESET), Qt::LeftButton);
  // The selection change raised the first box and the Delete click the second, so neither
  // operation passes silently without a filter.
  EXPECT_EQ(m_boxes.Count(), 2u);
  // The dialog was made with new and is not closed in this test, so it is deleted here.
  delete dialog;
}

}  // namespace
}  // namespace vxtest

namespace vxtest {
namespace {

// Without a fake, Run goes through the process's processing driver: the document's destination
// gets the filtered samples.
TEST_F(FilterDialogTest, RunGoesThroughTheProcessingDriver) {
  SetTempFolderString(m_temp.path().string());
  GetGlobals().UseStatusProgress = 0;
  FakeDriverDocument document;
  FakeDriverView view;
  FakeDriverShell shell;
  FakeDriverTransport transport;
  FakeEditEngine engine;
  // Document and view refer to each other, and the shell leads to the view, so the driver can get
  // from any of them to the source and its selection.
  view.document = &document;
  document.view = &view;
  shell.view = &view;
  IDriverShell* previousShell = SetDriverShell(&shell);
  IEditEngine* previousEngine = SetEditEngine(&engine);
  ITransport* previousTransport = TransportInstance();
  // TransportInstance hands out a reference, so the old pointer is copied first and then
  // overwritten in place.
  TransportInstance() = &transport;

  WriteWav(m_temp / "source.wav", WavSpec{}, std::vector<int32_t>(3000, 4096));
  ASSERT_EQ(document.Open((m_temp / "source.wav").string()), 0);
  view.selectionStart = 0;
  view.selectionEnd = 6000;
  CTestGainDialog* dialog = Open();
  dialog->GainEdit()->setText("2");
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);

  // The destination path is asked for after the run.
  const std::vector<int32_t> out = ReadWavSamples(document.GetDestPath());
  ASSERT_EQ(out.size(), 3000u);
  // 4096 is a multiple of 256, so clearing the low eight bits costs nothing and a gain of 2 gives
  // exactly 8192.
  EXPECT_EQ(out[10], 8192);
  EXPECT_EQ(g_Busy.load(), 0);

  // The fakes are local to this test, so the earlier shell, engine and transport are put back
  // before they go out of scope.
  SetDriverShell(previousShell);
  SetEditEngine(previousEngine);
  TransportInstance() = previousTransport;
}

}  // namespace
}  // namespace vxtest
