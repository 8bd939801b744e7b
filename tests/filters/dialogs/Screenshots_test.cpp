// Pictures of the test filter dialog in the three skins and with plain colours, for review. Runs
// only when VX_SCREENSHOT_DIR names a folder (tests/ui/screenshots.sh sets it under Xvfb).
#include <QStyleFactory>
#include <QTreeWidget>

#include "DialogTestSupport.h"
#include "filters/dialogs/CurveDialogs.h"
#include "filters/dialogs/CurveViews.h"
#include "filters/dialogs/DescriptorDialogs.h"
#include "filters/dialogs/RestorationDialogs.h"
#include "filters/restoration/RegisterRestorationFilters.h"
#include "RestorationSignals.h"
#include "filters/framework/DriverFakes.h"
#include "filters/framework/PresetArchive.h"
#include "filters/framework/gui/ManagePresets.h"
#include "filters/framework/gui/PresetName.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "filters/restoration/SpectralFilter.h"
#include "platform/Profile.h"
#include "support/FakeFilterRun.h"
#include "support/Signals.h"
#include "support/SpyFilter.h"
#include "support/TestWav.h"

namespace vxtest {
namespace {

// Fixture for tests that save PNG files into the folder held in m_dir. SetUp fixes the widget
// style and writes three presets. Each test then creates its dialogs, waits until they are
// exposed, grabs them and saves the picture. The checks mostly guard that a dialog reached the
// state worth picturing; no image is compared with a stored one.
class Screenshots : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    const QByteArray dir = qgetenv("VX_SCREENSHOT_DIR");
    // The skip comes after the base SetUp because GoogleTest still calls TearDown for a skipped
    // test. The rest of this method and the test body don't run, so m_dir is never used empty.
    if (dir.isEmpty()) GTEST_SKIP() << "VX_SCREENSHOT_DIR is not set";
    m_dir = QString::fromLocal8Bit(dir);
    // A fixed style keeps the pictures independent of the desktop's own. create returns null for a
    // style Qt doesn't have, and then the current one stays. QApplication takes ownership of the
    // style.
    if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
    WritePreset("Default", "12,4,0,0,0,0,0,0,0,0,0");
    WritePreset("Hum removal", "30,2,0,0,0,0,0,0,0,0,0");
    WritePreset("Tape hiss", "8,1,0,0,0,0,0,0,0,0,0");
  }
  QString m_dir;
};

TEST_F(Screenshots, FilterDialogSkins) {
  struct Case {
    const char* file;
    // Goes into the global DefaultColors; 1 asks for plain colours, and the dialog must then
    // report that no skin was applied.
    int plain;
    FilterSkin skin;
  } cases[] = {{"filterdlg-default.png", 0, FilterSkin::Default},
               {"filterdlg-effects.png", 0, FilterSkin::Effects},
               {"filterdlg-restoration.png", 0, FilterSkin::Restoration},
               {"filterdlg-plain.png", 1, FilterSkin::Default}};
  for (const Case& c : cases) {
    // Every test here sets this global itself, since the last case leaves it at 1.
    GetGlobals().DefaultColors = c.plain;
    auto* dialog = new CTestGainDialog;
    dialog->UseSkin(c.skin);
    ASSERT_TRUE(dialog->Create());
    dialog->resize(360, 330);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Exposure only means that the window is on screen; the extra 100 ms of event handling lets
    // late layout and paint events finish before the grab.
    QTest::qWait(100);
    // An EXPECT, so the picture is still saved when the skin state is wrong and can show what
    // happened.
    EXPECT_EQ(dialog->SkinApplied(), c.plain == 0) << c.file;
    // Qt picks the image format from the .png suffix. save returns false when the folder doesn't
    // exist, and nothing here creates it.
    ASSERT_TRUE(dialog->grab().save(m_dir + "/" + c.file)) << c.file;
    delete dialog;
  }
}

TEST_F(Screenshots, PilotDialogsInTheirSkins) {
  GetGlobals().DefaultColors = 0;
  // Spy filters take the place of the real ones: no filter is run in this test, only the look of
  // the dialogs counts.
  RegisterFilterMaker(37, MakeFilter<CSpyFilter<37>>);
  RegisterFilterMaker(19, MakeFilter<CSpyFilter<19>>);
  RegisterFilterMaker(13, MakeFilter<CSpyFilter<13>>);
  RegisterFilterMaker(44, MakeFilter<CSpyFilter<44>>);
  RegisterFilterMaker(29, MakeFilter<CSpyFilter<29>>);
  RegisterDescriptorFilterDialogs();
  struct Case {
    int type;
    const char* file;
  } cases[] = {
      {37, "declipper.png"}, {19, "fir-lowpass.png"}, {13, "fir-notch.png"}, {44, "sweeper.png"}, {29, "blender.png"}};
  for (const Case& c : cases) {
    ASSERT_EQ(OpenFilterDialogOfType(c.type), 1);
    auto* dialog = dynamic_cast<CFilterDialog*>(*FilterDialogHolder(c.type));
    ASSERT_NE(dialog, nullptr);
    // With no run to count clips, the declipper is handed figures to show; the cast leaves the
    // other dialogs alone.
    if (auto* declipper = dynamic_cast<CDeClipper*>(dialog)) declipper->ShowClipCount(1234, 63);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QTest::qWait(100);
    ASSERT_TRUE(dialog->grab().save(m_dir + "/" + c.file)) << c.file;
    delete dialog;
    Settle();
  }
}

// Each restoration dialog with its real filter, pictured near the end of a run on a recording
// with its defect, so that its meters show what the run found.
TEST_F(Screenshots, RestorationDialogsDuringARun) {
  GetGlobals().DefaultColors = 0;
  RegisterRestorationFilters();
  RegisterDescriptorFilterDialogs();
  // Two seconds, 88200 frames. At this length ClickedTone places 50 clicks with its defaults
  // (frames 882, 2646 and so on), and HissWithBursts places two bursts, as a third would end at
  // frame 121275.
  const int frames = 2 * kRate;
  struct Case {
    int type;
    const char* file;
    // Interleaved when channels is 2, so the stereo cases hold 176400 values for the same 88200
    // frames.
    std::vector<int32_t> samples;
    int channels;
  };
  const Case cases[] = {
      {15, "expert-impulse.png", ClickedTone(frames), 1},
      {59, "big-click.png", ClickedTone(frames, 150, 0.9, kRate / 5), 1},
      {54, "narrow-crackle.png", CrackledTone(frames), 1},
      {68, "cellphone-noise.png", PhonePulses(frames), 1},
      {43, "ez-impulse.png", Mixed(ClickedTone(frames), CrackledTone(frames)), 1},
      {49, "vorarad.png", Mixed(Mixed(ClickedTone(frames), Noise(0.02, frames)), Tone(50, 0.1, kRate, frames)), 1},
      {18, "dynamic-noise.png", HissWithBursts(frames), 1},
      {69, "rizu-vuver.png", Mixed(Tone(220, 0.5, kRate, frames), Noise(0.3, frames)), 1},
      {82, "wind-noise.png", WindyTone(frames), 1},
      {30, "adaptive.png", ToneWithNoiseReference(frames), 2},
      {47, "dss.png", ToneWithNoiseReference(frames), 2},
      {22, "harmonic-reject.png", Mixed(Tone(60, 0.2, kRate, frames), Tone(1000, 0.1, kRate, frames)), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(OpenFilterDialogOfType(c.type), 1);
    auto* dialog = dynamic_cast<CDescriptorDialog*>(*FilterDialogHolder(c.type));
    ASSERT_NE(dialog, nullptr);
    CVxFilter* filter = dialog->Filter();
    if (c.type == 69) filter->m_nParam[2] = 200;  // +20 dB: the output overloads
    if (c.type == 30) filter->m_nParam[2] = 0;    // the right channel is the reference
    if (c.type == 47) filter->m_nParam[2] = 2;
    if (c.type == 49) filter->m_nParam[3] = 2;  // 50 Hz hum
    if (c.type == 22) filter->m_nParam[0] = 600;
    // The parameters were changed directly on the filter, so they are first shown in the controls
    // and then read back, leaving dialog and filter in agreement before OK is clicked.
    dialog->FilterToDialog();
    dialog->DialogToFilter();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    WriteWav(m_temp / "in.wav", WavSpec{c.channels, kRate, 24}, c.samples);
    // shot and pumps are declared before the run because its callback holds references to them and
    // they must outlive it.
    QImage shot;
    int pumps = 0;
    // The callback handles events so the meters can repaint, and grabs the dialog on every eighth
    // call. Each grab replaces the one before: with 20 calls, those at 8 and 16 are taken and the
    // one at 16 is kept.
    FakeFilterRun run(
        m_temp / "in.wav", m_temp / "out.wav",
        [&] {
          QTest::qWait(3);
          if (++pumps % 8 == 0) shot = dialog->grab().toImage();
        },
        1024);
    // The run takes place inside this click, so the last grab is ready when it returns.
    QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
    // Null if the callback was called fewer than eight times.
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(m_dir + "/" + c.file));
    delete dialog;
    Settle();
  }
}

TEST_F(Screenshots, PresetNameAndManagePresets) {
  GetGlobals().DefaultColors = 0;
  CPresetName name;
  name.m_strName = "Warm tape";
  ASSERT_TRUE(name.Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&name));
  QTest::qWait(100);
  ASSERT_TRUE(name.grab().save(m_dir + "/presetname.png"));

  WritePreset("Bright", "1,1,0,0,0,0,0,0,0,0,0");
  std::filesystem::create_directories(Root() / "Impulse");
  WriteBytes(Root() / "Impulse" / "Vinyl clicks.pst", "[Impulse]\r\nSet=1\r\n");
  const std::filesystem::path zip = m_temp / "Shared presets.zip";
  CPresetArchive archive(zip);
  ASSERT_EQ(archive.Create(), ArchiveResult::Ok);
  ASSERT_EQ(archive.Add({"Notch", "Hum removal"}, Root() / "Notch" / "Hum removal.pst"), ArchiveResult::Ok);
  ASSERT_EQ(archive.Add({"Impulse", "Vinyl clicks"}, Root() / "Impulse" / "Vinyl clicks.pst"), ArchiveResult::Ok);
  // The manager gets no path from this test directly, so the archive's path is stored in the
  // profile before the manager is constructed.
  platform::WriteProfileString("VEXOR64", "LastPresetArchPath", zip.string());
  CManagePresets manager;
  ASSERT_TRUE(manager.Create());
  manager.InstalledTree()->expandAll();
  manager.ArchiveTree()->expandAll();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager));
  QTest::qWait(100);
  ASSERT_TRUE(manager.grab().save(m_dir + "/managepresets.png"));
}

// The continuous-noise dialog with a noise print of hum-laden hiss and its points, and the
// spectral editor in Spectral Difference with its three overlays and markers.
TEST_F(Screenshots, CurveDialogsWithPrintAndOverlays) {
  GetGlobals().DefaultColors = 0;
  RegisterFilterMaker(CHissFilter::kFilterType, MakeFilter<CContNoiseFilter>);
  RegisterFilterMaker(CSpectralDlg::kFilterType, MakeFilter<CSpectralFilter>);
  RegisterCurveFilterDialogs();
  FakeDriverDocument document;
  FakeDriverView view(&document);
  FakeDriverShell shell;
  shell.view = &view;
  // The shell and view are locals, so the previous shell is kept and put back before they go out
  // of scope.
  IDriverShell* previousShell = SetDriverShell(&shell);
  // Hiss falling with frequency plus a 50 Hz hum: a print with some shape.
  const int frames = 2 * 44100;
  auto noise = Noise(0.02, frames, 1, 5);
  double y = 0.0;
  for (int i = 0; i < frames; ++i) {
    // One-pole low-pass, fed before noise[i] is overwritten. Slow changes pass at full gain and
    // come out at 0.2 + 2.0 = 2.2 times; at the top of the band y keeps about 0.05, giving roughly
    // 0.3 times.
    y = 0.9 * y + 0.1 * noise[i];
    noise[i] = static_cast<int32_t>(noise[i] * 0.2 + y * 2.0 + 300000.0 * std::sin(2.0 * M_PI * 50.0 * i / 44100));
  }
  WriteWav(m_temp / "print.wav", WavSpec{}, noise);
  const auto white = Noise(0.1, frames, 1, 8);
  WriteWav(m_temp / "white.wav", WavSpec{}, white);

  ASSERT_EQ(OpenFilterDialogOfType(CHissFilter::kFilterType), 1);
  auto* hiss = dynamic_cast<CHissFilter*>(*FilterDialogHolder(CHissFilter::kFilterType));
  ASSERT_NE(hiss, nullptr);
  hiss->resize(980, 600);
  {
    // The block ends the fake run as soon as the command has taken its noise print, before the
    // dialog is pictured.
    FakeFilterRun run(m_temp / "print.wav", m_temp / "out.wav");
    hiss->SendCommand(1123);
  }
  ASSERT_TRUE(hiss->NoiseSampled());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(hiss));
  QTest::qWait(100);
  ASSERT_TRUE(hiss->grab().save(m_dir + "/cnf-noiseprint.png"));
  delete hiss;
  Settle();

  ASSERT_EQ(OpenFilterDialogOfType(CSpectralDlg::kFilterType), 1);
  auto* spectral = dynamic_cast<CSpectralDlg*>(*FilterDialogHolder(CSpectralDlg::kFilterType));
  ASSERT_NE(spectral, nullptr);
  spectral->resize(900, 560);
  auto* mode = spectral->GetDlgItemAs<QComboBox>(1440);
  mode->setCurrentIndex(3);
  // Follows the index change with the selection command, so that the dialog handles the new mode
  // as a user's choice.
  spectral->SendCommand(1440, ui::CBN_SELCHANGE);
  {
    // The two commands read different recordings, flat noise and then the shaped print, so their
    // curves can be told apart.
    FakeFilterRun run(m_temp / "white.wav", m_temp / "out.wav");
    spectral->SendCommand(3696);
  }
  {
    FakeFilterRun run(m_temp / "print.wav", m_temp / "out.wav");
    spectral->SendCommand(3729);
  }
  ASSERT_TRUE(QTest::qWaitForWindowExposed(spectral));
  QTest::qWait(100);
  ASSERT_TRUE(spectral->grab().save(m_dir + "/spectral-overlays.png"));
  delete spectral;
  Settle();
  SetDriverShell(previousShell);
  // Takes the two dialog types out of the registry once both dialogs are deleted, so later tests
  // don't find them.
  for (int type : {CHissFilter::kFilterType, CSpectralDlg::kFilterType}) UnregisterFilterDialog(type);
}

}  // namespace
}  // namespace vxtest
