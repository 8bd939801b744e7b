// The equaliser and tone dialogs: the 10-band slider laws, throttle and clip LED, the 20/30-band
// edits, the parametric graph and response (against the filter's measured response), the phono
// preamp's enabling rules, level bar and Preview, the Dyna-Bass bar and ranges, the polynomial
// plot and spline fit, and the round trip of all of them through their filters.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <complex>
#include <numbers>

#include "DialogTestSupport.h"
#include "filters/dialogs/EqualizerDialogs.h"
#include "filters/effects/Eq20Filter.h"
#include "filters/framework/DriverFakes.h"
#include "filters/effects/Eq30Filter.h"
#include "filters/effects/EqFilter.h"
#include "filters/effects/MaxBassFilter.h"
#include "filters/effects/ParametricFilter.h"
#include "filters/effects/PolyFilter.h"
#include "filters/effects/RiaaFilter.h"
#include "resources/ResourceIds.h"
#include "support/FakeFilterRun.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "ui/EnvelopeCurve.h"
#include "ui/NumEdit.h"
#include "ui/SliderCtrl.h"
#include "ui/SmallControls.h"
#include "ui/WinMessages.h"
#include "filters/dialogs/GraphPlotView.h"

namespace vxtest {
namespace {

// MeasuredGainDb turns hertz into radians per sample with this rate, and kRate samples count as
// one second, so the test files must really be at this rate for the measured frequencies to be
// right.
constexpr int kRate = 44100;

// Fixture for the tests that need a real dialog with its filter. SetUp registers a maker for each
// filter type number and then the dialogs; a test opens one by that number and reaches it through
// its holder; TearDown deletes what is still open and unregisters the dialogs.
class EqualizerDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The numbers are the filter type ids that the tests pass to OpenType and FilterDialogHolder,
    // so a maker registered under another number would leave that dialog without its filter.
    RegisterFilterMaker(20, MakeFilter<CEqFilter>);
    RegisterFilterMaker(46, MakeFilter<CEq20Filter>);
    RegisterFilterMaker(51, MakeFilter<CEq30Filter>);
    RegisterFilterMaker(26, MakeFilter<CParametricFilter>);
    RegisterFilterMaker(57, MakeFilter<CRiaaFilter>);
    RegisterFilterMaker(83, MakeFilter<CMaxBassFilter>);
    RegisterFilterMaker(34, MakeFilter<CPolyFilter>);
    RegisterEqualizerFilterDialogs();
  }
  // g_Clipped is global, so a test that raised it would otherwise hand the clip on to the next
  // one.
  void TearDown() override {
    g_Clipped = 0;
    for (int type : kEqualizerDialogTypes) {
      // A test may already have deleted its dialog through the same holder. The check of *holder
      // relies on the holder reading null after that, otherwise the dialog would be deleted twice.
      if (CFilterDialogLink** holder = FilterDialogHolder(type); holder && *holder) delete *holder;
      // The descriptor dialogs' generic round trip knows nothing of these.
      UnregisterFilterDialog(type);
    }
    Settle();
    DialogTest::TearDown();
  }
  template <class D>
  D* OpenType(int type) {
    // The expectation does not stop the test. If the dialog is not a D, the cast gives null, which
    // is why many callers follow up with ASSERT_NE before using it.
    EXPECT_EQ(OpenFilterDialogOfType(type), 1);
    auto* dialog = dynamic_cast<D*>(*FilterDialogHolder(type));
    Settle();
    return dialog;
  }
  // A white-noise file of two seconds (24-bit, mono) and the output path of a run.
  std::filesystem::path NoiseFile() {
    const auto path = m_temp / "noise.wav";
    WavSpec spec;
    spec.bitsPerSample = 24;
    // 2 * kRate mono samples make the two seconds. Noise holds energy at all the frequencies
    // measured later, so one file serves every band.
    WriteWav(path, spec, Noise(0.05, 2 * kRate));
    return path;
  }
};

// The gain of a run at `f` (dB): the ratio of the output's and the input's correlation with
// e^(-i w n), over the whole record (long beside the filters' responses).
double MeasuredGainDb(const std::vector<int32_t>& in, const std::vector<int32_t>& out, double f) {
  // a collects the input's spectrum at one frequency and b the output's. Only their magnitudes are
  // compared, so a delay or phase shift in the filter does not count as an error.
  std::complex<double> a, b;
  const double w = 2 * std::numbers::pi * f / kRate;
  const size_t n = std::min(in.size(), out.size());
  // The first tenth settles the filter; the bin is averaged over +-2 neighbouring frequencies.
  double ratio = 0;
  for (int d = -2; d <= 2; ++d) {
    a = b = {};
    // One step of d is one bin of an n-point transform. With the two-second file n is 88200, so
    // the five frequencies lie 0.5 Hz apart and reach 1 Hz to either side of f.
    const double wd = w + d * 2 * std::numbers::pi / static_cast<double>(n);
    for (size_t k = n / 10; k < n; ++k) {
      const std::complex<double> e = std::polar(1.0, -wd * static_cast<double>(k));
      a += static_cast<double>(in[k]) * e;
      b += static_cast<double>(out[k]) * e;
    }
    // The division needs some input energy at this frequency, so the function suits noise but not
    // a file that is silent there.
    ratio += std::abs(b) / std::abs(a);
  }
  // The 5 is the number of bins summed above (d from -2 to 2) and must change with that range. The
  // factors are averaged first and turned into decibels afterwards.
  return 20 * std::log10(ratio / 5);
}

// ---------------------------------------------------------------- 10 band

TEST(EqualizerLaws, PositionsGainsAndTheirInverses) {
  // A band gain is what is added to 1, and the slider runs downwards. Above the centre a step is
  // worth 1/25, so 37 gives 13 / 25 = 0.52; below it a step is worth 0.016, so 63 gives -13 *
  // 0.016 = -0.208. The master is a factor: 50 steps up give 10^0.5. A master of 0 marks a case
  // where only the band law is checked.
  struct Case {
    int position;
    double gain;
    double master;
  } cases[] = {{50, 0.0, 1.0}, {0, 2.0, std::pow(10.0, 0.5)}, {100, -0.8, std::pow(10.0, -0.5)}, {37, 0.52, 0}, {63, -0.208, 0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(eqlaw::BandGainOfPosition(c.position), c.gain, 1e-12) << c.position;
    EXPECT_EQ(eqlaw::PositionOfBandGain(c.gain), c.position);
    if (c.master > 0) {
      EXPECT_NEAR(eqlaw::MasterOfPosition(c.position), c.master, 1e-12) << c.position;
    }
  }
  // Every position survives the trip through its factor (no drift by one from rounding noise).
  for (int p = 0; p <= 100; ++p) {
    // Positions are integers but gains are doubles. An inverse that merely cut off the fraction
    // could turn 36.9999 into 36, and the slider would creep each time the dialog is refreshed.
    EXPECT_EQ(eqlaw::PositionOfBandGain(eqlaw::BandGainOfPosition(p)), p);
    EXPECT_EQ(eqlaw::PositionOfMaster(eqlaw::MasterOfPosition(p)), p);
  }
}

// Times are in milliseconds. The track message at 1050 comes 50 ms after an accepted one and is
// dropped, while the thumb position at 1060 and the end of the scroll at 1061 pass although they
// are just as quick. The line step at 1161 passes again, exactly 100 ms after 1061.
TEST(EqualizerLaws, ThrottleDropsQuickMessagesButNeverTheLastOfADrag) {
  SliderThrottle t;
  EXPECT_TRUE(t.Accept(ui::SB_THUMBTRACK, 1000));
  EXPECT_FALSE(t.Accept(ui::SB_THUMBTRACK, 1050));
  EXPECT_TRUE(t.Accept(ui::SB_THUMBPOSITION, 1060));
  EXPECT_TRUE(t.Accept(ui::SB_ENDSCROLL, 1061));
  EXPECT_FALSE(t.Accept(ui::SB_LINEDOWN, 1100));
  EXPECT_TRUE(t.Accept(ui::SB_LINEDOWN, 1161));
}

// In a preview a clip flashes the LED for 2000 ms and nothing is latched. In a run a clip latches
// it, and an earlier clip (seen) keeps it latched when no new one has come. The clip flag is to be
// cleared only when it was set.
TEST(EqualizerLaws, ClipLedFlashesInAPreviewAndLatchesInARun) {
  struct Case {
    bool preview, clipped, seen;
    int flash;
    bool latch, clear;
  } cases[] = {
      {true, true, false, 2000, false, true},  {true, false, false, 0, false, false},
      {false, true, false, 0, true, true},     {false, false, true, 0, true, false},
      {false, false, false, 0, false, false},
  };
  for (const Case& c : cases) {
    const ClipLedAction a = ClipLedPolicy(c.preview, c.clipped, c.seen);
    EXPECT_EQ(a.flashMs, c.flash);
    EXPECT_EQ(a.latch, c.latch);
    EXPECT_EQ(a.clearFlag, c.clear);
  }
}

// The throttle reads this time instead of the real clock, so the test decides how many
// milliseconds pass between two messages. FakeClock is a plain function without captures, hence
// the global.
uint32_t g_now = 0;
uint32_t FakeClock() { return g_now; }

// Drives one slider through a drag by emitting the scroll messages by hand, then follows the final
// position into the filter, into a saved preset and back from a filter to the sliders.
TEST_F(EqualizerDialogTest, TenBandDragKeepsItsFinalPositionInFilterAndSavedPreset) {
  auto* dialog = OpenType<CEq>(20);
  ASSERT_NE(dialog, nullptr);
  dialog->SetClock(FakeClock);
  ui::CSliderCtrl* band3 = dialog->BandSlider(3);
  g_now = 5000;
  band3->SetPos(40);
  emit band3->scrolled(ui::SB_THUMBTRACK, 40);
  g_now += 20;
  band3->SetPos(20);
  emit band3->scrolled(ui::SB_THUMBTRACK, 20);  // within 100 ms: dropped
  // The slider already stands on 20, but the dropped message left the gain at the value for 40.
  // Without the closing messages of the drag, slider and filter would stay apart.
  EXPECT_NEAR(dialog->Gains()[3], eqlaw::BandGainOfPosition(40), 1e-12);
  g_now += 5;
  // This comes only 25 ms after the accepted message and must pass all the same, since it carries
  // the place where the drag ended.
  emit band3->scrolled(ui::SB_THUMBPOSITION, 20);
  // The end of the scroll arrives with position 0, which must not be taken for the band's
  // position: the gain checked next is still the one for 20.
  emit band3->scrolled(ui::SB_ENDSCROLL, 0);
  EXPECT_NEAR(dialog->Gains()[3], eqlaw::BandGainOfPosition(20), 1e-12);
  auto* filter = static_cast<CEqFilter*>(dialog->Filter());
  // For this filter parameters 0 to 9 hold the slider positions of the bands and parameter 10 that
  // of the master. Position 20 is 30 steps above the centre, so the weight is 30 / 25 = 1.2.
  EXPECT_EQ(filter->m_nParam[3], 20);
  EXPECT_NEAR(filter->BandWeight(3), 1.2, 1e-12);

  // The answer has to be lined up before the command, because saving asks for the name while
  // SendCommand is still running.
  AnswerPresetName("Dragged");
  dialog->SendCommand(IDC_FILTER_SAVE_PRESET);
  // A fresh filter reads the preset back, so the check sees what was saved and not what the
  // dialog's own filter still holds.
  CEqFilter loaded;
  ASSERT_EQ(loaded.LoadPreset("Dragged"), 0);
  EXPECT_EQ(loaded.m_nParam[3], 20);

  // A filter holding 0.52 and -0.208 shows 37 and 63; Reset Levels puts every slider on 50 and
  // sends a flat curve.
  double curve[11] = {0.52, -0.208, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // Eleven values: ten band gains, then the master as a factor, where 1 means unchanged. SetCurve
  // changes the filter alone; the sliders move only with FilterToDialog.
  filter->SetCurve(curve, nullptr, nullptr, nullptr, 11);
  dialog->FilterToDialog();
  EXPECT_EQ(dialog->BandSlider(0)->GetPos(), 37);
  EXPECT_EQ(dialog->BandSlider(1)->GetPos(), 63);
  dialog->SendCommand(CEq::kResetId);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(dialog->BandSlider(i)->GetPos(), 50);
    EXPECT_EQ(filter->BandWeight(i), 0.0);
  }
  EXPECT_EQ(dialog->MasterSlider()->GetPos(), 50);
  EXPECT_DOUBLE_EQ(filter->MasterGain(), 1.0);
}

// A state of 0 is the lit LED and 1 the dark one. The same start handler serves the preview and
// the run, and tells them apart by IsPreviewing.
TEST_F(EqualizerDialogTest, TenBandClipLedBlinksInAPreviewAndStaysLitInARunWithoutKeepingTheFlag) {
  auto* dialog = OpenType<CEq>(20);
  ASSERT_NE(dialog, nullptr);
  const auto noise = NoiseFile();
  FakeFilterRun run(noise, m_temp / "out.wav");
  // Clips reported during the run itself.
  run.onStart = [&] {
    // Stands in for the filter reporting a clip. UpdateClipLed takes the report and clears the
    // flag, so that one clip is not counted again at the next update.
    g_Clipped = 1;
    dialog->UpdateClipLed();
    EXPECT_EQ(dialog->Led()->m_nState, 0);
    EXPECT_EQ(dialog->Led()->m_bFlashing, dialog->IsPreviewing() ? 1 : 0);
    EXPECT_EQ(g_Clipped.load(), 0);
    g_Clipped = 0;
    // This second update finds no new clip. A run must stay lit because it has latched the first
    // one, and in a preview the flash has only just begun.
    dialog->UpdateClipLed();
    EXPECT_EQ(dialog->Led()->m_nState, 0) << "a run keeps the LED lit";
  };
  dialog->SendCommand(IDC_FILTER_PREVIEW);
  dialog->SendCommand(platform::IDOK);
  // Both commands must have reached the fake run. Otherwise the expectations inside onStart would
  // never have been evaluated and the test would pass without checking anything.
  ASSERT_EQ(run.Calls().size(), 2u);
  EXPECT_EQ(dialog->Led()->m_nState, 0);
  // The new handler reports no clip, so the LED can only be lit here if the latch of the previous
  // run was carried over.
  run.onStart = [&] { EXPECT_EQ(dialog->Led()->m_nState, 1) << "the next run starts dark"; };
  dialog->SendCommand(platform::IDOK);
}

// atof stops at the first character that is no part of a number, so a trailing K is ignored by it
// and then supplies the factor: "2K" gives 2 * 1000 = 2000.
double CentreOf(const char* label) {
  return std::atof(label) * (std::string(label).find('K') != std::string::npos ? 1000 : 1);
}

// One band moved at a time, alternately up and down, from its dialog control; the level at the
// band's centre against the level the control shows.
TEST_F(EqualizerDialogTest, EachGraphicEqualiserFollowsItsSlidersOnWhiteNoise) {
  const auto noise = NoiseFile();
  const std::vector<int32_t> in = ReadWavSamples(noise);
  const auto outPath = m_temp / "out.wav";
  FakeFilterRun run(noise, outPath);
  for (int type : {20, 46, 51}) {
    // Opened through the common base class. The casts that follow decide which kind it is: eq10 is
    // null for types 46 and 51, and eqN is null for type 20.
    CFilterDialog* dialog = OpenType<CFilterDialog>(type);
    auto* eq10 = dynamic_cast<CEq*>(dialog);
    auto* eqN = dynamic_cast<CBandEqDlg*>(dialog);
    const int n = eq10 ? 10 : eqN->Bands();
    std::string errors;
    double worst = 0;
    for (int i = 0; i < n; ++i) {
      const bool up = i % 2 == 0;
      double want = 0;
      if (eq10) {
        // Puts the band of the previous pass back to flat, so each measurement sees a single band
        // and not the skirts of its neighbours.
        eq10->ResetLevels();
        eq10->BandSlider(i)->SetPos(up ? 20 : 80);
        // SetPos only moves the slider. This call passes the position on as a scroll message
        // would, but without the throttle getting in the way.
        eq10->SetBandFromSlider(i);
        // The gain is added to 1 before taking the logarithm: position 20 gives 1 + 1.2 = 2.2,
        // about +6.8 dB, and position 80 gives 1 - 0.48 = 0.52, about -5.7 dB.
        want = 20 * std::log10(1 + eqlaw::BandGainOfPosition(up ? 20 : 80));
      } else {
        eqN->OnResetLevels();
        // The edits count in tenths of a decibel, so 90 is the 9.0 dB expected below.
        eqN->BandEdit(i)->SetValue(up ? 90 : -90);
        eqN->DialogToFilter();
        want = up ? 9.0 : -9.0;
      }
      // The ten bands are octaves from 31.25 Hz up to 31.25 * 2^9 = 16000 Hz. The other two
      // dialogs give their centres only through the labels of their band ids.
      const double centre = eq10 ? 31.25 * std::pow(2.0, i)
                                 : CentreOf(type == 46 ? CEq20Dlg::kBandIds[i].label : CEq30Dlg::kBandIds[i].label);
      // 0.45 of the rate is 19845 Hz, so a band at 20 kHz is not measured: it lies too close to
      // half the rate for its centre to be compared with the level shown.
      if (centre > 0.45 * kRate) continue;
      // OK runs the filter over the noise file synchronously, so the output file is complete when
      // it is read next. Each pass overwrites the one before.
      dialog->SendCommand(platform::IDOK);
      const double error = MeasuredGainDb(in, ReadWavSamples(outPath), centre) - want;
      worst = std::max(worst, std::abs(error));
      char text[16];
      std::snprintf(text, sizeof text, " %+.2f", error);
      errors += text;
    }
    std::printf("%d bands, error per band (dB):%s; worst %.2f dB\n", n, errors.c_str(), worst);
    // The 20- and 30-band labels are rounded centres ("42", "88", "640"), measured off the peak.
    EXPECT_LT(worst, eq10 ? 1.0 : 2.5) << n << " bands";
    delete *FilterDialogHolder(type);
    Settle();
  }
}

// Each dialog names the bands the file's rate cannot hold (they are left flat) and says nothing
// when every band acts: 44.1 kHz (no file open) and the active view's 8 kHz.
TEST_F(EqualizerDialogTest, EachEqualiserNamesTheBandsTheRateCannotHold) {
  struct Case {
    int type, rate;
    const char* note;  // "" when hidden
  } cases[] = {
      {20, 44100, ""},
      {46, 44100, ""},
      {51, 44100, ""},
      {20, 8000, "At 8000 Hz the rate cannot hold the bands at 4000, 8000, 16000 Hz: left flat."},
      {46, 8000, "At 8000 Hz the rate cannot hold the bands at 4000, 5656.5, 8000, 11313, 16000 Hz: left flat."},
      {51, 8000,
       "At 8000 Hz the rate cannot hold the bands at 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000 Hz: left "
       "flat."},
  };
  FakeDriverDocument document;
  FakeDriverView view{&document};
  FakeDriverShell shell;
  shell.view = &view;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " at " << c.rate);
    IDriverShell* previous = nullptr;
    // At 44100 no shell is installed, so these cases check the fallback used when no file is open.
    const bool withView = c.rate != 44100;
    if (withView) {
      WAVEFORMATEX format{};
      format.nChannels = 1;
      format.nSamplesPerSec = static_cast<uint32_t>(c.rate);
      format.wBitsPerSample = 16;
      // One channel of 16 bits makes blocks of 2 bytes, and the bytes per second below follow as 2
      // * rate. The fields have to agree with each other.
      format.nBlockAlign = 2;
      format.nAvgBytesPerSec = 2 * static_cast<uint32_t>(c.rate);
      document.source.SetFormat(format);
      // Installed before the dialog is opened, so that it finds the view's rate from the start.
      // The previous shell is kept and put back at the end of the pass.
      previous = SetDriverShell(&shell);
    }
    auto* dialog = OpenType<CGraphicEqDialog>(c.type);
    ASSERT_NE(dialog, nullptr);
    // isVisible is false for a child of a hidden window, so without show the check of a visible
    // note would fail whatever the dialog had decided.
    dialog->show();
    Settle();
    EXPECT_EQ(dialog->RateNote()->text().toStdString(), c.note);
    EXPECT_EQ(dialog->RateNote()->isVisible(), *c.note != 0);
    delete *FilterDialogHolder(c.type);
    Settle();
    // Restored only after the dialog is gone. The fakes live on this function's stack and must not
    // stay installed once it returns.
    if (withView) SetDriverShell(previous);
  }

  // The parametric names a peaking point placed above 0.49 of the rate.
  auto* parametric = OpenType<CParametric>(26);
  ASSERT_NE(parametric, nullptr);
  parametric->show();
  Settle();
  EXPECT_FALSE(parametric->RateNote()->isVisible());
  // The start frequency is cut to whole hertz because it is typed back later as text; it only has
  // to be low enough for the band to act again.
  const std::string before = std::to_string(static_cast<int>(parametric->F(0)));
  parametric->SetDlgItemText(CParametric::kFreqEditId, "22000");
  // The band keeps the typed 22000 Hz although it is left flat. The limit is 0.49 * 44100 = 21609
  // Hz, and crossing it only brings up the note.
  EXPECT_EQ(parametric->F(0), 22000);
  EXPECT_TRUE(parametric->RateNote()->isVisible());
  EXPECT_EQ(parametric->RateNote()->text().toStdString(), "At 44100 Hz the rate cannot hold the band at 22000 Hz: left flat.");
  parametric->SetDlgItemText(CParametric::kFreqEditId, before.c_str());
  EXPECT_FALSE(parametric->RateNote()->isVisible());
  parametric->SendCommand(CParametric::kResetId);
}

// ---------------------------------------------------------------- 20 / 30 band

TEST_F(EqualizerDialogTest, TwentyAndThirtyBandsClampTypedValuesResetAndLeaveBypassToItsClick) {
  for (int type : {46, 51}) {
    SCOPED_TRACE(type);
    auto* dialog = OpenType<CBandEqDlg>(type);
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    ui::CNumEdit* edit = dialog->BandEdit(4);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "15");
    // Taking the focus away is what ends the typing: only then is 15 brought down to the limit of
    // 12.0.
    dialog->MasterEdit()->setFocus();
    Settle();
    EXPECT_EQ(edit->text().trimmed().toStdString(), "12.0");
    dialog->DialogToFilter();
    // Room for thirty bands and the master, which is enough for the smaller dialog too. GetCurve
    // gets no size, so the buffer must hold whatever the filter writes.
    std::vector<double> curve(31);
    dialog->Filter()->GetCurve(curve.data(), nullptr, nullptr, nullptr, nullptr);
    // The curve counts in tenths of a decibel, so 12.0 dB reads as 120.
    EXPECT_EQ(curve[4], 120);

    dialog->SendCommand(CBandEqDlg::kResetId);
    for (int i = 0; i < dialog->Bands(); ++i) EXPECT_EQ(dialog->BandEdit(i)->text().trimmed().toStdString(), "0.0");
    EXPECT_EQ(dialog->MasterEdit()->text().trimmed().toStdString(), "0.0");

    // Run reads no check box: a box ticked by code (no click) does not reach the filter.
    FakeFilterRun run(NoiseFile(), m_temp / "out.wav");
    dialog->CheckDlgButton(CFilterDialog::IDC_BYPASS_ID, true);
    dialog->SendCommand(platform::IDOK);
    EXPECT_EQ(dialog->Filter()->m_bBypass, 0);
    // Cleared first so that the real click after it turns the box on, and not off again.
    dialog->CheckDlgButton(CFilterDialog::IDC_BYPASS_ID, false);
    QTest::mouseClick(dialog->GetDlgItem(CFilterDialog::IDC_BYPASS_ID), Qt::LeftButton, Qt::NoModifier, QPoint(7, 7));
    EXPECT_EQ(dialog->Filter()->m_bBypass, 1);

    dialog->ShowClipping();
    EXPECT_EQ(dialog->Led()->m_bFlashing, 1);
    EXPECT_EQ(dialog->Led()->m_nState, 0);
    delete *FilterDialogHolder(type);
    Settle();
  }
}

// Gains beyond the sliders' usual travel (the noise-colour presets reach +-54 dB) widen it while
// they are shown; they are shown and handed back exactly, and a typed value or Reset is as before.
TEST_F(EqualizerDialogTest, TwentyAndThirtyBandsShowGainsBeyondTwelveDecibelsAndKeepThem) {
  for (int type : {46, 51}) {
    SCOPED_TRACE(type);
    auto* dialog = OpenType<CBandEqDlg>(type);
    ASSERT_NE(dialog, nullptr);
    const int n = dialog->Bands();
    // The bands come first and the master last, so its index is n: 20 or 30 depending on the
    // dialog.
    std::vector<double> curve(n + 1, 0.0);
    curve[0] = 536.3;   // +53.6 dB
    curve[1] = -271.9;  // -27.2 dB
    curve[2] = 37.5;
    curve[n] = -228.4;  // master -22.8 dB
    dialog->Filter()->SetCurve(curve.data(), nullptr, nullptr, nullptr, n + 1);
    dialog->FilterToDialog();
    // The largest magnitude decides, rounded up to a coarser step: 536.3 widens the bands to 540.
    // The master has its own span, where 228.4 gives 240.
    EXPECT_EQ(dialog->BandSpan(), 540);
    EXPECT_EQ(dialog->MasterSpan(), 240);
    EXPECT_EQ(dialog->BandEdit(0)->text().trimmed().toStdString(), "53.6");
    // The display cuts towards zero to whole tenths, so -271.9 shows as -27.1. The exact value
    // must therefore be kept beside the edit for it to survive.
    EXPECT_EQ(dialog->BandEdit(1)->text().trimmed().toStdString(), "-27.1");
    EXPECT_EQ(dialog->MasterEdit()->text().trimmed().toStdString(), "-22.8");
    // Untouched, every value goes back with its fraction; a changed one as it is shown.
    dialog->BandEdit(2)->SetValue(-45);
    dialog->DialogToFilter();
    std::vector<double> back(n + 1, 0.0);
    dialog->Filter()->GetCurve(back.data(), nullptr, nullptr, nullptr, nullptr);
    curve[2] = -45;
    // The tolerance is far below a tenth, so a band read back from its shown value (-271 for
    // -271.9) would fail. Band 2 was changed and is expected as -45, without its old fraction.
    for (int i = 0; i <= n; ++i) EXPECT_NEAR(back[i], curve[i], 1e-9) << i;

    dialog->SendCommand(CBandEqDlg::kResetId);
    // Reset has to bring the travel back as well as the values; otherwise the sliders would stay
    // coarse after an extreme preset.
    EXPECT_EQ(dialog->BandSpan(), CBandEqDlg::kBandSpan);
    EXPECT_EQ(dialog->MasterSpan(), CBandEqDlg::kMasterSpan);
    delete *FilterDialogHolder(type);
    Settle();
  }
}

// ---------------------------------------------------------------- parametric

std::array<double, 512> Response(const double* A, const double* F, const double* W, int N, bool shelf) {
  std::array<double, 512> f{}, m{};
  // Returns the magnitudes in decibels at 512 frequencies; the frequencies themselves are computed
  // and dropped here.
  parametric::ComputeResponse(A, F, W, N, shelf, kRate, f.data(), m.data());
  return m;
}

// Checks the display formula by itself, without a dialog. The ends of the curve are enough for the
// shelves, as each is flat at one end and at its full gain at the other.
TEST(ParametricResponse, FlatAtUnityAndEachBandKindAtItsEnds) {
  double A[11], F[11], W[11];
  for (int i = 0; i < 10; ++i) A[i] = 1, W[i] = 1, F[i] = parametric::DefaultFrequency(i);
  for (double m : Response(A, F, W, 10, false)) EXPECT_NEAR(m, 0.0, 1e-3);
  for (double m : Response(A, F, W, 10, true)) EXPECT_NEAR(m, 0.0, 1e-3);

  // One band is the high shelf, as the filter runs it; with two the first is the low shelf
  // (squared, as the filter) when it is asked for.
  A[0] = 2;
  F[0] = 1000;
  // A factor of 2 gives 6.02 dB at the top end and leaves the bottom untouched.
  const auto high = Response(A, F, W, 1, false);
  EXPECT_NEAR(high.front(), 0.0, 0.01);
  EXPECT_NEAR(high.back(), 20 * std::log10(2.0), 0.05);
  // Squaring doubles the decibels, so the same factor 2 gives 12.04 dB at the bottom. The second
  // band has a factor of 1 and adds nothing at the top.
  const auto low = Response(A, F, W, 2, true);
  EXPECT_NEAR(low.front(), 40 * std::log10(2.0), 0.05);
  EXPECT_NEAR(low.back(), 0.0, 0.1);

  // A peaking band reaches its gain at its centre; one centred above 0.49 of the rate is flat.
  double A2[3] = {4, 1, 1}, F2[3] = {0, 30, 20000}, W2[3] = {1, 1, 1};
  std::array<double, 512> f{}, m{};
  // The points are evenly spaced in log frequency from 10 Hz towards half the rate, so index 300
  // is about 910 Hz. With the centre exactly on a point, the peak can be compared tightly instead
  // of falling between two points.
  F2[0] = std::pow(10.0, 1 + 300 * (std::log10(kRate / 2.0) - 1) / 512);  // on a response frequency
  parametric::ComputeResponse(A2, F2, W2, 3, false, kRate, f.data(), m.data());
  EXPECT_NEAR(m[300], 20 * std::log10(4.0), 0.01);
  // 0.495 of the rate is 21829.5 Hz, above the limit of 21609. The gain is still 4, so a flat
  // curve shows that the band was left out.
  F2[0] = 0.495 * kRate;
  parametric::ComputeResponse(A2, F2, W2, 3, false, kRate, f.data(), m.data());
  for (int k = 0; k < 400; ++k) EXPECT_NEAR(m[k], 0.0, 1e-3);
}

TEST_F(EqualizerDialogTest, ParametricOpensOnTheSpreadBandsAndItsEditsAndSpinsMoveTheSelectedBand) {
  auto* dialog = OpenType<CParametric>(26);
  ASSERT_NE(dialog, nullptr);
  dialog->show();
  Settle();
  // The points of the filter's own defaults at 0 dB (graph, band arrays and filter agree).
  auto* filter = static_cast<CParametricFilter*>(dialog->Filter());
  // A reference into the dialog, so the later checks see each change without fetching the graph
  // again.
  CGraphPlot& g = dialog->Graph();
  ASSERT_EQ(g.m_nPoints, 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_NEAR(g.m_pX[i], filter->Frequency(i), 1e-9) << i;
    EXPECT_DOUBLE_EQ(dialog->F(i), filter->Frequency(i));
    EXPECT_NEAR(g.m_pY[i], 0.0, 1e-9);
  }
  for (int k = 0; k < 512; ++k) EXPECT_NEAR(dialog->ResponseMagnitudes()[k], 0.0, 1e-3);

  // Typed 6 then 0 dB: both reach the band (0 is the flat level, not an invalid text).
  dialog->SetDlgItemText(CParametric::kAmpEditId, "6");
  // The edit shows decibels while the band array holds factors, so 6 dB is stored as about 1.995.
  EXPECT_NEAR(dialog->A(0), std::pow(10.0, 6 / 20.0), 1e-9);
  dialog->SetDlgItemText(CParametric::kAmpEditId, "0");
  EXPECT_DOUBLE_EQ(dialog->A(0), 1.0);
  dialog->SetDlgItemText(CParametric::kAmpEditId, "abc");
  EXPECT_DOUBLE_EQ(dialog->A(0), 1.0);

  // The Amp spin's up arrow (delta -1) raises by 0.01 dB; Amp stops at +-20; Freq at 10 and 22000.
  dialog->OnAmpSpin(-1);
  EXPECT_NEAR(dialog->Amp(), 0.01, 1e-12);
  // Two steps down from 0.01 cross zero to -0.01, so the spin must accept negative levels and
  // multiples of a step.
  dialog->OnAmpSpin(+2);
  EXPECT_NEAR(dialog->Amp(), -0.01, 1e-12);
  // 2100 steps of 0.01 are 21 dB, more than the way from -0.01 to 20, so the last ones must stop
  // at the limit.
  for (int i = 0; i < 2100; ++i) dialog->OnAmpSpin(-1);
  EXPECT_DOUBLE_EQ(dialog->Amp(), 20.0);
  dialog->SetDlgItemText(CParametric::kFreqEditId, "21999");
  // Here a positive delta raises the value, the opposite of the Amp spin. The first step reaches
  // 22000 and the second must stay there.
  dialog->OnFreqSpin(+1);
  dialog->OnFreqSpin(+1);
  EXPECT_EQ(dialog->Freq(), 22000);
  dialog->SetDlgItemText(CParametric::kFreqEditId, "11");
  // A step of -5 from 11 would give 6. The result is held at the lower limit and not refused, so
  // the edit shows 10.
  dialog->OnFreqSpin(-5);
  EXPECT_EQ(dialog->Freq(), 10);

  // Reset Levels with three bands in use: ten bands again on graph, edit and N alike.
  dialog->SetDlgItemText(CParametric::kCountEditId, "3");
  EXPECT_EQ(dialog->Count(), 3);
  EXPECT_EQ(g.m_nPoints, 3);
  dialog->SendCommand(CParametric::kResetId);
  EXPECT_EQ(dialog->Count(), 10);
  EXPECT_EQ(g.m_nPoints, 10);
  EXPECT_EQ(dialog->GetDlgItemText(CParametric::kCountEditId), "10");
  // Reset spreads the bands evenly on a log scale from 20 Hz to 20 kHz.
  const double spread[10] = {20, 39.9, 79.6, 158.9, 317.0, 632.5, 1262, 2518, 5024, 10024};
  // Each band is 1000^(1/10), about 1.995, times the one before. The tenth is therefore 10024 Hz:
  // 20 kHz would be the eleventh place on the scale. The tolerance of 0.1 percent allows for the
  // rounded table.
  for (int i = 0; i < 10; ++i) {
    EXPECT_NEAR(g.m_pX[i], spread[i], spread[i] * 0.001) << i;
    EXPECT_NEAR(filter->Frequency(i), spread[i], spread[i] * 0.001) << i;
  }
  EXPECT_EQ(dialog->MasterEdit()->GetValue(), 0);
}

TEST_F(EqualizerDialogTest, ParametricDragStopsAt20kHzAndALowShelfPresetSelectsBandOne) {
  auto* dialog = OpenType<CParametric>(26);
  dialog->resize(900, 560);
  dialog->show();
  Settle();
  CGraphPlot& g = dialog->Graph();
  CGraphPlotWidget* w = dialog->GraphWidget();
  const QPoint from(g.XToPixel(g.m_pX[8]), g.YToPixel(g.m_pY[8]));
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
  // The move is built by hand because it must carry the pressed left button, which
  // QTest::mouseMove offers no way to give. Without it the widget would see a plain hover and not
  // a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(g.m_rcPlot.right - 1, from.y()),
                   w->mapToGlobal(QPointF(g.m_rcPlot.right - 1, from.y())), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(w, &move);
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(g.m_rcPlot.right - 1, from.y()));
  // The pointer was taken to the right edge of the plot, yet the band stops at exactly 20000. That
  // is the limit of dragging; typing goes up to 22000, as the spin test shows.
  EXPECT_EQ(dialog->F(8), 20000);
  EXPECT_EQ(dialog->Freq(), 20000);
  EXPECT_EQ(dialog->Filter()->m_nParam[3], 10);

  auto* filter = static_cast<CParametricFilter*>(dialog->Filter());
  // Parameter 0 is the master in tenths of a decibel, 1 the low shelf switch and 3 the number of
  // bands in use.
  filter->SetParams(30, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0);
  double W[11] = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1}, A[11] = {2, 0.5, 1, 3, 1, 1, 1, 1, 1, 1, 1.5},
         F[11] = {100, 400, 1600, 6400, 1, 1, 1, 1, 1, 1, 1};
  filter->SetCurve(W, A, F, nullptr, 4);
  dialog->FilterToDialog();
  // With the low shelf on, index 0 is the shelf, so the selection goes to index 1, the first
  // peaking band, and the Freq edit shows its 400 Hz.
  EXPECT_EQ(g.m_nSelPoint, 1);
  EXPECT_EQ(dialog->Freq(), 400);
  EXPECT_EQ(g.m_nPoints, 4);
}

TEST_F(EqualizerDialogTest, ParametricDrawnResponseAgreesWithTheFiltersMeasuredResponse) {
  auto* dialog = OpenType<CParametric>(26);
  auto* filter = static_cast<CParametricFilter*>(dialog->Filter());
  struct Case {
    const char* name;
    int n;
    bool shelf;
    double A[4], F[4], W[4];
    double tolerance;  // dB, what the display's formula may differ from the sound
  } cases[] = {
      {"peaking and high shelf", 3, false, {2, 0.5, 1.5}, {200, 2000, 8000}, {1, 1.5, 1}, 3.0},
      {"low shelf", 2, true, {1.5, 1}, {300, 15000}, {1, 1}, 3.0},
  };
  const auto noise = NoiseFile();
  const std::vector<int32_t> in = ReadWavSamples(noise);
  FakeFilterRun run(noise, m_temp / "out.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double W[11], A[11], F[11];
    // Entries beyond the bands in use get neutral values, so nothing undefined is handed to the
    // filter and nothing is left over from the previous case.
    for (int i = 0; i < 11; ++i) W[i] = 1, A[i] = 1, F[i] = 1000;
    for (int i = 0; i < c.n; ++i) W[i] = c.W[i], A[i] = c.A[i], F[i] = c.F[i];
    filter->SetParams(0, c.shelf, 0, c.n, 0, 0, 0, 0, 0, 0, 0);
    filter->SetCurve(W, A, F, nullptr, c.n);
    // Recomputes the drawn response from the filter's values. The run after it uses the same
    // values, so the drawing and the sound describe one setting.
    dialog->FilterToDialog();
    dialog->SendCommand(platform::IDOK);
    const std::vector<int32_t> out = ReadWavSamples(m_temp / "out.wav");
    double worst = 0;
    // 22 points from about 18 Hz to 10 kHz. The ends are left out, where the formula and the
    // sampled filter are hardest to compare.
    for (int k = 40; k < 480; k += 20) {
      const double f = dialog->ResponseFrequencies()[k];
      worst = std::max(worst, std::abs(MeasuredGainDb(in, out, f) - dialog->ResponseMagnitudes()[k]));
    }
    std::printf("parametric (%s): drawn vs measured, worst %.2f dB\n", c.name, worst);
    EXPECT_LT(worst, c.tolerance);
  }
}

// ---------------------------------------------------------------- phono preamp

TEST(LevelBars, PhonoAndDynaBassGeometry) {
  // Inner rectangle 0..200: centre 100.
  struct Phono {
    double level;
    int from, to;
  } phono[] = {{0.5, 101, 150}, {-0.25, 75, 100}, {1, 101, 200}, {-1, 0, 100}, {3, 101, 200}};
  // The level is a fraction of half the width, so 0.5 ends at 100 + 50 = 150. A positive bar
  // starts one pixel past the centre and a negative one ends on it; a level of 3 is held at the
  // edge.
  for (const Phono& c : phono) {
    const BarSpan s = PhonoBarSpan(0, 200, c.level);
    EXPECT_EQ(s.from, c.from) << c.level;
    EXPECT_EQ(s.to, c.to) << c.level;
  }
  EXPECT_TRUE(PhonoBarSpan(0, 200, 0).Empty());
  struct Dyna {
    double level;
    bool compander;
    int from, to;
  } dyna[] = {{4, false, 0, 100}, {8, false, 0, 200}, {2, true, 100, 120}, {0.5, true, 50, 100}, {10, true, 100, 200}};
  // Without the compander the bar grows from the left, 25 pixels per unit, full at 8. With it the
  // centre stands for 1: below that a level of 0.5 fills from 50 to the centre, above it each unit
  // counts 10 pixels, so 2 reaches 120 and 10 the right edge.
  for (const Dyna& c : dyna) {
    const BarSpan s = DynaBassBarSpan(0, 200, c.level, c.compander);
    EXPECT_EQ(s.from, c.from) << c.level;
    EXPECT_EQ(s.to, c.to) << c.level;
  }
  EXPECT_TRUE(DynaBassBarSpan(0, 200, 0, false).Empty());
  std::vector<std::string> texts;
  for (const auto& [t, x] : DynaBassScale(0, 200, false)) texts.push_back(t);
  EXPECT_EQ(texts, (std::vector<std::string>{"40", "14", " 8", " 4", " 2", " 0"}));
  EXPECT_EQ(DynaBassScale(0, 200, true)[1], (std::pair<std::string, int>{"0.0", 100}));
}

TEST_F(EqualizerDialogTest, PhonoPreampEnablingRulesBalanceAndOverload) {
  auto* dialog = OpenType<CPhonoPreampDlg>(57);
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(dialog->metaObject()->className(), "CPhonoPreampDlg");
  dialog->show();
  Settle();
  auto click = [&](unsigned id) {
    QWidget* w = dialog->GetDlgItem(id);
    // The click lands 7 pixels from the left at half height, on the button's mark. A click in the
    // middle could miss a control that is wider than its text.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(7, w->height() / 2));
  };
  click(3650);  // European 78s
  click(3657);  // Line Input/Tapes
  for (unsigned id : CPhonoPreampDlg::kRecordTypeIds) EXPECT_FALSE(dialog->GetDlgItem(id)->isEnabled());
  // Parameter 0 holds the input choice and parameter 1 the record type. Greying a group only
  // blocks the user; its last choice is still sent.
  EXPECT_EQ(dialog->Filter()->m_nParam[0], 2);
  EXPECT_EQ(dialog->Filter()->m_nParam[1], 3) << "the record type still goes to the filter";
  click(3655);
  for (unsigned id : CPhonoPreampDlg::kRecordTypeIds) EXPECT_TRUE(dialog->GetDlgItem(id)->isEnabled());
  EXPECT_TRUE(dialog->IsDlgButtonChecked(3650));

  EXPECT_FALSE(dialog->GetDlgItem(CPhonoPreampDlg::kVerticalsId)->isEnabled());
  click(CPhonoPreampDlg::kMonoId);
  EXPECT_TRUE(dialog->GetDlgItem(CPhonoPreampDlg::kVerticalsId)->isEnabled());

  // Tone off greys the tone edits but not their sliders, which still reach the filter.
  ASSERT_TRUE(dialog->IsDlgButtonChecked(CPhonoPreampDlg::kToneId));
  click(CPhonoPreampDlg::kToneId);
  for (unsigned id : CPhonoPreampDlg::kToneEditIds) EXPECT_FALSE(dialog->GetDlgItem(id)->isEnabled());
  ui::CSliderCtrl* bass = dialog->Slider(1092);
  EXPECT_TRUE(bass->isEnabled());
  bass->setFocus();
  // The thinning state is shared by all the number edits, so it has to be reset before a key press
  // that must not be dropped as too quick.
  ui::NumEditModel::ResetScrollThrottle();
  QTest::keyClick(bass, Qt::Key_Home);
  EXPECT_EQ(dialog->Filter()->m_nParam[4], 150);
  // Parameter 9 is the tone switch. The bass value above reached the filter while the switch is
  // off, so the setting is not lost when tone is turned on again.
  EXPECT_EQ(dialog->Filter()->m_nParam[9], 0);

  ui::CSliderCtrl* balance = dialog->Slider(1613);
  balance->setFocus();
  // Each gesture is a new one for the edits' scroll thinning.
  ui::NumEditModel::ResetScrollThrottle();
  QTest::keyClick(balance, Qt::Key_Home);
  EXPECT_EQ(dialog->NumEdit(3647)->text().trimmed().toStdString(), "1.00");
  ui::NumEditModel::ResetScrollThrottle();
  QTest::keyClick(balance, Qt::Key_End);
  EXPECT_EQ(dialog->NumEdit(3647)->text().trimmed().toStdString(), "-1.00");

  // The level bar from the filter's report; a clip flashes the LED once and clears the counter.
  auto* riaa = static_cast<CRiaaFilter*>(dialog->Filter());
  // Sets the mark the filter leaves after clipping. The display update is expected to consume it,
  // so the same clip does not flash the LED again.
  riaa->m_bClipSeen = 1;
  dialog->UpdateLevelDisplay(0.5);
  const QRect inner = dialog->Bar()->Inner();
  // The bar's width depends on the layout, so the expected ends are worked out from the real
  // rectangle with the integer divisions in the same order: half the width, then half of that for
  // the level 0.5.
  const int centre = inner.left() + inner.width() / 2;
  EXPECT_EQ(dialog->Bar()->Span().from, centre + 1);
  EXPECT_EQ(dialog->Bar()->Span().to, centre + inner.width() / 2 / 2);
  EXPECT_EQ(riaa->m_bClipSeen, 0);
  EXPECT_EQ(dialog->Led()->m_bFlashing, 1);
}

TEST_F(EqualizerDialogTest, PhonoPreviewReturnsWhenPlaybackEndsAndASecondPreviewStopsIt) {
  auto* dialog = OpenType<CPhonoPreampDlg>(57);
  const auto noise = NoiseFile();
  int blocks = 0;
  bool secondAsked = false;
  // The callback is invoked from inside the running preview, which makes the second Preview a
  // nested call on the same stack. The secondAsked flag keeps it from being asked more than once.
  FakeFilterRun run(noise, m_temp / "out.wav", [&] {
    // The second Preview comes from the library's next track while the first still plays.
    if (++blocks == 5 && !secondAsked) {
      secondAsked = true;
      dialog->Preview();
    }
  });
  dialog->Preview();
  // The nested request finishes first and so stands at index 0; the outer preview, which it
  // stopped, is recorded after it.
  ASSERT_EQ(run.Calls().size(), 2u);
  EXPECT_EQ(run.Calls()[0].result, -1) << "the second request found the first playing";
  EXPECT_EQ(run.Calls()[1].preview, 1);
  EXPECT_NE(run.Calls()[1].result, kRunDone) << "the first playback was stopped";
  EXPECT_EQ(g_Busy, 0) << "Preview returned only after the playback ended";
  // Clears the stop request left by the second preview, so the next one can play to its end.
  // Setting blocks to 100 also keeps the callback from counting up to 5 again.
  g_Abort = 0;
  blocks = 100;
  dialog->Preview();
  EXPECT_EQ(run.Calls().back().result, kRunDone);
}

// ---------------------------------------------------------------- Dyna-Bass

TEST_F(EqualizerDialogTest, DynaBassSendsItsFixedParametersAndFollowsCompanderMode) {
  auto* dialog = OpenType<CMaxBass>(83);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetTemplateId(), 274u);
  dialog->show();
  Settle();
  CVxFilter* f = dialog->Filter();
  // Two values are outside what the dialog keeps: 0 in parameter 1 and 20 in parameter 10. They
  // come back as 5000 and 50, while values within range, such as 500 and 250 in the round trip
  // test, are returned unchanged.
  f->SetParams(-200, 0, 150, 500, 0, 0, 0, 0, 100, 1, 20);
  dialog->FilterToDialog();
  EXPECT_EQ(dialog->NumEdit(1361)->GetValue(), 50);
  dialog->DialogToFilter();
  EXPECT_EQ(std::to_array(f->m_nParam), (std::array<int, 11>{-200, 5000, 150, 500, 0, 0, 0, 0, 100, 1, 50}));

  EXPECT_EQ(dialog->ScaleTexts(), (std::vector<std::string>{"40", "14", " 8", " 4", " 2", " 0"}));
  QWidget* box = dialog->GetDlgItem(CMaxBass::kCompanderId);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(7, box->height() / 2));
  // Parameter 5 is the compander switch; the click reaches the filter at once, and the scale texts
  // change with it.
  EXPECT_EQ(f->m_nParam[5], 1);
  EXPECT_EQ(dialog->ScaleTexts(), (std::vector<std::string>{"-20.0", "0.0", "+20.0"}));
  const ui::NumEditModel& depth = dialog->NumEdit(1355)->Model();
  const ui::NumEditModel& threshold = dialog->NumEdit(1360)->Model();
  (void)depth, (void)threshold;
  ui::CSliderCtrl* depthSlider = dialog->Slider(1353);
  ui::CSliderCtrl* thresholdSlider = dialog->Slider(1352);
  // Taken while the compander is on. The click after it turns the mode off again, and the
  // highlighted range must then start elsewhere.
  const int depthBand[2] = {depthSlider->SelectionStart(), depthSlider->SelectionEnd()};
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(7, box->height() / 2));
  EXPECT_NE(depthSlider->SelectionStart(), depthBand[0]) << "the highlighted Depth range follows the mode";
  EXPECT_NE(thresholdSlider->SelectionStart(), -1);

  // Reports: the bar of the mode shown, and a clip flashes the LED.
  dialog->DrawLevelBar(1, 0.5, 4);
  const QRect inner = dialog->Bar()->Inner();
  // With the compander off the last argument is the level: 4 of 8 fills half the width. The call
  // below passes 0 there and gets an empty bar although its middle argument is unchanged.
  EXPECT_EQ(dialog->Bar()->Span().to - dialog->Bar()->Span().from, inner.width() / 2);
  EXPECT_EQ(dialog->Led()->m_bFlashing, 1);
  dialog->DrawLevelBar(0, 0.5, 0);
  EXPECT_TRUE(dialog->Bar()->Span().Empty());
}

// ---------------------------------------------------------------- polynomial

TEST(PolynomialCurve, PlotAndTheFitOfTheDiagonal) {
  const double parabola[6] = {0, 0, 1, 0, 0, 0};
  const auto points = polynomial::Plot(parabola);
  // 100 points in steps of 20 thousandths run from -1000 to 980, so index 50 is x = 0 and the
  // right end at 1000 is not itself a point. At x = -1 the parabola gives 1, drawn as 1000.
  ASSERT_EQ(points.size(), 100u);
  EXPECT_EQ(points[0], (std::pair<int, int>{-1000, 1000}));
  EXPECT_EQ(points[50].first, 0);
  EXPECT_LE(std::abs(points[50].second), 1);
  EXPECT_EQ(points[99].first, 980);
  const double steep[6] = {0, 0, 3, 0, 0, 0};
  EXPECT_EQ(polynomial::Plot(steep)[0].second, 1000) << "values above 1 are drawn at the top edge";

  // Filled with 9 so that a coefficient the fit fails to write cannot pass for a result.
  double c[6] = {9, 9, 9, 9, 9, 9};
  // The points all lie on the diagonal y = x, so the fitted polynomial must be x alone:
  // coefficient 1 is 1 and the others vanish.
  ASSERT_TRUE(polynomial::FitBezier(-1000, -500, -500, 500, 500, 1000, c));
  EXPECT_NEAR(c[1], 1.0, 1e-3);
  for (int i : {0, 2, 3, 4, 5}) EXPECT_NEAR(c[i], 0.0, 1e-3) << i;
}

TEST_F(EqualizerDialogTest, PolynomialSplineModeFitsGreysAndRefusesToSaveAndTheFilterThenPassesASine) {
  auto* dialog = OpenType<CPolynomial>(34);
  ASSERT_NE(dialog, nullptr);
  dialog->show();
  Settle();
  EXPECT_EQ(dialog->Mode(), 0);
  EXPECT_DOUBLE_EQ(dialog->Coefficients()[1], 1.0);
  // A typed A2 plots a parabola.
  dialog->SetDlgItemText(CPolynomial::kCoefficientIds[1], "0");
  dialog->SetDlgItemText(CPolynomial::kCoefficientIds[2], "1");
  // With A1 at 0 and A2 at 1 the curve is x squared, so the left end, x = -1, lies at the top.
  EXPECT_EQ(dialog->CurveWidget()->Curve().Point(0), QPoint(-1000, 1000));

  QWidget* spline = dialog->GetDlgItem(CPolynomial::kSplineModeId);
  QTest::mouseClick(spline, Qt::LeftButton, Qt::NoModifier, QPoint(7, spline->height() / 2));
  EXPECT_EQ(dialog->Mode(), 1);
  // The switch replaces the typed parabola by a fit of the spline, which starts as the diagonal.
  // The fit is numerical, hence the tolerance.
  EXPECT_NEAR(dialog->Coefficients()[1], 1.0, 1e-3);
  for (int i : {0, 2, 3, 4, 5}) EXPECT_NEAR(dialog->Coefficients()[i], 0.0, 1e-3);
  for (unsigned id : CPolynomial::kCoefficientIds) EXPECT_FALSE(dialog->GetDlgItem(id)->isEnabled());

  AnswerPresetName("Spline");
  dialog->SendCommand(IDC_FILTER_SAVE_PRESET);
  // The refusal must be the only message, and no file may be left behind even though a name was
  // ready to be given.
  ASSERT_EQ(m_boxes.Shown().size(), 1u);
  EXPECT_NE(m_boxes.Shown()[0].text.find("Cannot save filters in Spline mode"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Root() / "Polynomial" / "Spline.pst"));

  // The fitted diagonal passes a sine through the filter (full wet mix) nearly unchanged.
  dialog->NumEdit(1329)->SetValue(100);
  dialog->DialogToFilter();
  // Parameter 3 carries the mode, 1 for the spline.
  EXPECT_EQ(dialog->Filter()->m_nParam[3], 1);
  const auto path = m_temp / "sine.wav";
  WavSpec spec;
  spec.bitsPerSample = 24;
  const std::vector<int32_t> in = Tone(441, 0.5, kRate, kRate);
  WriteWav(path, spec, in);
  FakeFilterRun run(path, m_temp / "out.wav");
  dialog->SendCommand(platform::IDOK);
  const std::vector<int32_t> out = ReadWavSamples(m_temp / "out.wav");
  // The two records are compared sample by sample below, so a different length would make the
  // result meaningless.
  ASSERT_EQ(out.size(), in.size());
  const std::vector<int32_t> inTail(in.begin() + kRate / 10, in.end()), outTail(out.begin() + kRate / 10, out.end());
  // What differs is mostly the phase of the filter's 10 Hz high-pass (1.3 degrees at 441 Hz).
  const double snr = SnrDb(inTail, outTail);
  const double levelDb = 20 * std::log10(Rms(outTail) / Rms(inTail));
  std::printf("polynomial: diagonal spline passes a sine at %.1f dB SNR, level %+.3f dB\n", snr, levelDb);
  // A phase shift of 1.3 degrees is 0.0227 radians, which by itself limits the ratio to about 33
  // dB, so 30 leaves only a little room for the fit. The level check after it does not depend on
  // phase and can be much tighter.
  EXPECT_GT(snr, 30.0);
  EXPECT_NEAR(levelDb, 0.0, 0.05);
}

// ---------------------------------------------------------------- round trip

TEST_F(EqualizerDialogTest, EveryDialogRoundTripsItsFiltersParametersAndCurves) {
  auto params = [](CVxFilter* f) { return std::to_array(f->m_nParam); };
  // Overwrites the parameters with values that differ from the expected ones, so a parameter the
  // dialog fails to send back shows up in the comparison.
  auto scramble = [](CVxFilter* f) { f->SetParams(7, 1, 7, 7, 7, 1, 1, 7, 7, 7, 99); };
  {
    auto* d = OpenType<CEq>(20);
    double curve[11] = {2.0, -0.8, 0.52, -0.208, 0, 1.2, -0.4, 0.04, -0.016, 0.8, std::pow(10.0, 0.3)};
    d->Filter()->SetCurve(curve, nullptr, nullptr, nullptr, 11);
    d->FilterToDialog();
    scramble(d->Filter());
    d->DialogToFilter();
    double back[11];
    d->Filter()->GetCurve(back, nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(back[i], curve[i], 1e-12) << i;
    EXPECT_NEAR(back[10], curve[10], 1e-12);
    // The positions follow from the gains: 1.2 is 30 steps above the centre, so 20, and -0.4 is 25
    // below it, so 75. The master 10^0.3 also gives 50 - 30 = 20.
    EXPECT_EQ(params(d->Filter()), (std::array<int, 11>{0, 100, 37, 63, 50, 20, 75, 49, 51, 30, 20}));
  }
  for (int type : {46, 51}) {
    auto* d = OpenType<CBandEqDlg>(type);
    const int n = d->Bands();
    std::vector<double> curve(n + 1);
    // Spreads whole tenths over -120 to 120. 241 is prime, so no two bands get the same value and
    // swapped bands would be noticed.
    for (int i = 0; i < n; ++i) curve[i] = (i * 37) % 241 - 120;
    curve[n] = -200;
    d->Filter()->SetCurve(curve.data(), nullptr, nullptr, nullptr, n + 1);
    d->FilterToDialog();
    std::vector<double> zero(n + 1, 0.0);
    // Clears the filter in between; what is read back can then only have come from the dialog.
    d->Filter()->SetCurve(zero.data(), nullptr, nullptr, nullptr, n + 1);
    d->DialogToFilter();
    std::vector<double> back(n + 1);
    d->Filter()->GetCurve(back.data(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(back, curve) << type;
  }
  {
    auto* d = OpenType<CParametric>(26);
    CVxFilter* f = d->Filter();
    f->SetParams(-35, 1, 0, 6, 0, 0, 0, 0, 0, 0, 0);
    double W[11] = {0.5, 1.25, 2, 3, 0.75, 1, 1, 1, 1, 1, 1}, A[11] = {2, 0.5, 1.5, 3, 0.25, 1.2, 1, 1, 1, 1, 0},
           F[11] = {50, 200, 800, 2000, 5000, 12000, 1, 1, 1, 1, 1};
    // Matches the master parameter of -35 tenths, which is -3.5 dB: -35 / 10 / 20 is the exponent
    // -35 / 200.
    A[10] = std::pow(10.0, -35 / 200.0);
    f->SetCurve(W, A, F, nullptr, 6);
    d->FilterToDialog();
    // The count is changed to 10, so the 6 expected below must come from the dialog.
    f->SetParams(0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0);
    d->DialogToFilter();
    double W2[11], A2[11], F2[11];
    int n = 0;
    f->GetCurve(W2, A2, F2, nullptr, &n);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(f->m_nParam[0], -35);
    EXPECT_EQ(f->m_nParam[1], 1);
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(W2[i], W[i], 1e-9) << i;
      EXPECT_NEAR(A2[i], A[i], 1e-9) << i;
      EXPECT_NEAR(F2[i], F[i], 1e-9) << i;
    }
  }
  // The phono preamp, Dyna-Bass and polynomial: presets at their bounds and inside them.
  struct Case {
    int type;
    std::array<int, 11> p;
  } cases[] = {
      {57, {0, 4, -200, -100, -150, 150, 0, 1, 1, 0, 1}},
      {57, {2, 1, 200, 100, 150, -150, 73, 0, 0, 1, 0}},
      {83, {-600, 500, 10, 50, -300, 1, 1, 0, 100, 1, 250}},
      {83, {0, 10000, 400, 1000, 60, 0, 0, 0, 100, 1, 50}},
      {34, {-100, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
      {34, {100, 2000, 100, 0, 5000, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Each type appears twice. The second case reuses the dialog left open by the first, which
    // also shows that old values do not shine through.
    auto* d = dynamic_cast<CDescriptorDialog*>(*FilterDialogHolder(c.type));
    if (!d) d = OpenType<CDescriptorDialog>(c.type);
    ASSERT_NE(d, nullptr);
    CVxFilter* f = d->Filter();
    f->SetParams(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], c.p[6], c.p[7], c.p[8], c.p[9], c.p[10]);
    d->FilterToDialog();
    scramble(f);
    d->DialogToFilter();
    // The whole array is compared, so parameters without a control of their own must be restored
    // after the scrambling too.
    EXPECT_EQ(params(f), c.p);
  }
  auto* poly = dynamic_cast<CPolynomial*>(*FilterDialogHolder(34));
  double coefficients[7] = {0.1, 0.9, -0.2, 0.3, -0.4, 0.05, 0}, spline[6] = {-0.4, 0.3, -0.9, -0.2, 0.6, 0.8};
  // The last case of the loop left this dialog open with parameter 3 at 0, the polynomial mode, so
  // the coefficients stand on their own and are not replaced by a fit of the spline.
  poly->Filter()->SetCurve(coefficients, spline, nullptr, nullptr, 6);
  poly->FilterToDialog();
  double zero[7] = {}, zero6[6] = {};
  poly->Filter()->SetCurve(zero, zero6, nullptr, nullptr, 6);
  // Sends the curves alone. The zeros written just before make sure the values read back are the
  // dialog's own.
  poly->SendCurveToFilter();
  double back[7], backSpline[6];
  poly->Filter()->GetCurve(back, backSpline, nullptr, nullptr, nullptr);
  for (int i = 0; i < 6; ++i) {
    // Compared as doubles, so the coefficients must not pass through rounded text on the way; the
    // spline points may pick up a tiny error from conversion.
    EXPECT_DOUBLE_EQ(back[i], coefficients[i]) << i;
    EXPECT_NEAR(backSpline[i], spline[i], 1e-9) << i;
  }
}

}  // namespace
}  // namespace vxtest
