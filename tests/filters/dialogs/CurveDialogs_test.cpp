// The continuous-noise dialog (and its AFDF face) and the spectral filter dialog, driven with real
// mouse and key events over generated files: mode tables, the noise print from a lead-in and the
// thresholds the filter receives, the run's SNR, the spectral modes shaping noise toward a
// sampled spectrum, the state rules of the spectral dialog, and the round trip of both dialogs'
// parameters and curves through presets.
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

#include <cmath>
#include <cstdio>

#include "DialogTestSupport.h"
#include "filters/dialogs/CurveDialogs.h"
#include "filters/dialogs/CurveViews.h"
#include "filters/framework/DriverFakes.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "filters/restoration/NoisePrint.h"
#include "filters/restoration/SpectralFilter.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "support/FakeFilterRun.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "ui/NumEdit.h"
#include "ui/SmallControls.h"
#include "views/model/ActiveViewFollowers.h"

namespace vxtest {
namespace {

constexpr int kRate = 44100;

void Click(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(7, widget->height() / 2));
}

void Choose(CFilterDialog* dialog, unsigned comboId, int index) {
  auto* combo = dialog->GetDlgItemAs<QComboBox>(comboId);
  ASSERT_NE(combo, nullptr);
  combo->setFocus();
  combo->setCurrentIndex(index);
  dialog->SendCommand(comboId, ui::CBN_SELCHANGE);
}

// A press, a few moves and a release, as a hand drags.
void Drag(QWidget* widget, QPoint from, QPoint to) {
  QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
  for (int i = 1; i <= 6; ++i) {
    const QPointF at = QPointF(from) + QPointF(to - from) * (i / 6.0);
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
  }
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

std::vector<int32_t> Section(const std::vector<int32_t>& x, size_t from, size_t to) {
  return std::vector<int32_t>(x.begin() + from, x.begin() + std::min(to, x.size()));
}

// Levels in dB of bands a third of an octave wide from 200 Hz to 12 kHz, from an averaged
// spectrum of 4096 bins (the same analysis the dialogs take their prints with).
std::vector<double> BandLevels(const std::vector<int32_t>& x) {
  CAverageFFT analysis;
  analysis.SetParams(4096, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  analysis.StartPass(1);
  analysis.Accumulate(x.data(), x.size(), 1);
  analysis.FinishPass();
  std::vector<double> left, right;
  analysis.CopySpectrum(left, right);
  std::vector<double> bands;
  for (double f = 200.0; f < 12000.0; f *= std::pow(2.0, 1.0 / 3.0)) {
    const int a = static_cast<int>(f * 4096 / (kRate / 2.0)), b = static_cast<int>(f * 1.26 * 4096 / (kRate / 2.0));
    double power = 0.0;
    for (int i = a; i < b; ++i) power += left[i] * left[i];
    bands.push_back(10.0 * std::log10(power / std::max(b - a, 1) + 1e-9));
  }
  return bands;
}

// The largest difference between two band-level lists once their mean difference is taken out.
double BandError(const std::vector<double>& a, const std::vector<double>& b) {
  double mean = 0.0;
  for (size_t i = 0; i < a.size(); ++i) mean += a[i] - b[i];
  mean /= a.size();
  double worst = 0.0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i] - mean));
  return worst;
}

// Noise coloured by a one-pole low-pass (falling about 6 dB per octave above 800 Hz).
std::vector<int32_t> ColouredNoise(int frames, uint32_t seed) {
  const auto white = Noise(0.3, frames, 1, seed);
  std::vector<int32_t> out(white.size());
  const double a = std::exp(-2.0 * M_PI * 800.0 / kRate);
  double y = 0.0;
  for (size_t i = 0; i < white.size(); ++i) {
    y = (1.0 - a) * white[i] + a * y;
    out[i] = static_cast<int32_t>(3.0 * y);
  }
  return out;
}

class CurveDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    RegisterFilterMaker(CHissFilter::kFilterType, MakeFilter<CContNoiseFilter>);
    RegisterFilterMaker(CSpectralDlg::kFilterType, MakeFilter<CSpectralFilter>);
    RegisterCurveFilterDialogs();
    WAVEFORMATEX format{};
    format.nChannels = 1;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = 2 * kRate;
    m_document.source.SetFormat(format);
    m_shell.view = &m_view;
    m_previousShell = SetDriverShell(&m_shell);
  }
  void TearDown() override {
    SetDriverShell(m_previousShell);
    for (int type : {CHissFilter::kFilterType, CSpectralDlg::kFilterType}) {
      if (CFilterDialogLink** holder = FilterDialogHolder(type); holder && *holder) delete *holder;
      // The descriptor dialogs' generic round trip knows nothing of these two.
      UnregisterFilterDialog(type);
    }
    Settle();
    DialogTest::TearDown();
  }
  template <class D>
  D* OpenType(int type) {
    EXPECT_EQ(OpenFilterDialogOfType(type), 1);
    auto* dialog = dynamic_cast<D*>(*FilterDialogHolder(type));
    if (dialog) dialog->resize(900, 640);
    Settle();
    return dialog;
  }
  // A preset of the continuous-noise filter with `count` points (Normal CNF, attack 20 ms,
  // release 200 ms, attenuation 40, 2048 bins).
  void WriteCnfPreset(const std::string& name, int count) {
    CContNoiseFilter f;
    f.SetParams(20, 200, 40, 2048, 50, count, 0, 0, 0, 0, 0);
    std::vector<CurvePoint> points;
    for (int i = 0; i < count; ++i) points.push_back({1 + i * 2000 / count, 1000.0, 1000.0});
    f.SetCurvePoints(count, points.data());
    ASSERT_EQ(f.SavePreset(name), 1);
  }

  FakeDriverDocument m_document;
  FakeDriverView m_view{&m_document};
  FakeDriverShell m_shell;
  IDriverShell* m_previousShell = nullptr;
};

TEST_F(CurveDialogTest, CnfModesShowTheirRecommendedRangesAndEnableTheirControls) {
  auto* d = OpenType<CHissFilter>(CHissFilter::kFilterType);
  ASSERT_NE(d, nullptr);
  struct Case {
    int mode;
    bool artifacts;
    bool attack, release, freeze, update, shift, artifactsEnabled, updateChecked;
    const char* releaseLabel;
    int attenuationLow, attenuationHigh;
  } cases[] = {
      {0, true, false, true, false, false, true, true, false, "Artifacts", 30, 65},
      {0, false, true, true, false, false, true, true, false, "Release", 3, 30},
      {1, true, false, true, false, false, true, true, false, "Artifacts", 3, 30},
      {1, false, false, false, false, false, true, true, false, "Release", 30, 65},
      {2, false, true, true, true, true, false, false, true, "Release", 10, 35},
      {3, true, false, true, true, true, false, true, true, "Artifacts", 45, 85},
      {3, false, true, true, true, true, false, true, true, "Release", 20, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.artifacts ? " with" : " without") + " Artifact Suppression");
    Choose(d, 1445, c.mode);
    if (d->IsDlgButtonChecked(1205) != c.artifacts && d->GetDlgItem(1205)->isEnabled()) Click(d->GetDlgItem(1205));
    EXPECT_EQ(d->Mode(), c.mode);
    EXPECT_EQ(d->GetDlgItem(1077)->isEnabled(), c.attack);
    EXPECT_EQ(d->GetDlgItem(1169)->isEnabled(), c.attack);
    EXPECT_EQ(d->GetDlgItem(1078)->isEnabled(), c.release);
    EXPECT_EQ(d->GetDlgItem(1580)->isEnabled(), c.freeze);
    EXPECT_EQ(d->GetDlgItem(1582)->isEnabled(), c.update);
    EXPECT_EQ(d->GetDlgItem(4112)->isEnabled(), c.shift);
    EXPECT_EQ(d->GetDlgItem(1226)->isEnabled(), c.shift);
    EXPECT_EQ(d->GetDlgItem(1205)->isEnabled(), c.artifactsEnabled);
    EXPECT_EQ(d->IsDlgButtonChecked(1582), c.updateChecked);
    EXPECT_EQ(d->GetDlgItem(1575)->isEnabled(), !d->IsDlgButtonChecked(1205));
    EXPECT_EQ(d->GetDlgItemText(1164), c.releaseLabel);
    // The attenuation slider (0..100, top = 100) marks the recommended band.
    EXPECT_EQ(d->Slider(1129)->SelectionStart(), 10000 - 100 * c.attenuationHigh);
    EXPECT_EQ(d->Slider(1129)->SelectionEnd(), 10000 - 100 * c.attenuationLow);
    EXPECT_EQ(d->Filter()->m_nParam[6], c.mode) << "the mode reaches the filter at once";
  }
  // Back to Normal CNF: Freeze and Update Spectrum Display are cleared.
  Choose(d, 1445, 0);
  EXPECT_FALSE(d->IsDlgButtonChecked(1580));
  EXPECT_FALSE(d->IsDlgButtonChecked(1582));
}

TEST_F(CurveDialogTest, WithoutANoisePrintRunRefusesAndThePointsOnlyMove) {
  TempDir files;
  WriteWav(files / "in.wav", WavSpec{}, Noise(0.01, 20000));
  FakeFilterRun run(files / "in.wav", files / "out.wav", [] { QCoreApplication::processEvents(); });
  auto* d = OpenType<CHissFilter>(CHissFilter::kFilterType);  // no preset to load
  ASSERT_NE(d, nullptr);
  ASSERT_FALSE(d->NoiseSampled());
  QTest::mouseClick(d->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_CNF_NO_NOISE_SAMPLE));
  EXPECT_TRUE(run.Calls().empty());

  // Reset places the points at level 1 and sends nothing; drags and double clicks do nothing.
  auto* filter = d->NoiseFilter();
  filter->SetCurvePoints(3, std::vector<CurvePoint>{{1, 5, 5}, {9, 5, 5}, {20, 5, 5}}.data());
  QTest::mouseClick(d->GetDlgItemAs<QPushButton>(1226), Qt::LeftButton);
  const HissCurveState& curve = d->Curve();
  ASSERT_EQ(curve.pointCount, 11);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(curve.points[i].left, 1.0) << i;
  EXPECT_EQ(filter->PointCount(), 3) << "nothing was sent";
  const NoisePrintGraph& g = d->Graph()->Graph();
  const QPoint at(g.axes.PointX(curve.points[5]), g.axes.PointY(curve.points[5]));
  const auto before = curve.points;
  Drag(d->Graph(), at, at + QPoint(15, -40));
  QTest::mouseDClick(d->Graph(), Qt::LeftButton, Qt::NoModifier, at + QPoint(-3, -30));
  ASSERT_EQ(curve.pointCount, 11);
  EXPECT_EQ(curve.points[5].bin, before[5].bin);
  EXPECT_EQ(curve.points[5].left, before[5].left);
}

TEST_F(CurveDialogTest, SampleNoiseIsRefusedWhileARunIsBusy) {
  auto* d = OpenType<CHissFilter>(CHissFilter::kFilterType);
  ASSERT_NE(d, nullptr);
  const auto before = d->Curve().points;
  g_Busy = 1;
  QTest::mouseClick(d->GetDlgItemAs<QPushButton>(1123), Qt::LeftButton);
  g_Busy = 0;
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_CANNOT_SAMPLE_WHILE_PLAYING));
  EXPECT_EQ(d->Curve().points.size(), before.size());
}

TEST_F(CurveDialogTest, SmallFftWithArtifactSuppressionAsksBeforeRunning) {
  TempDir files;
  WriteWav(files / "in.wav", WavSpec{}, Noise(0.01, 20000));
  FakeFilterRun run(files / "in.wav", files / "out.wav", [] { QCoreApplication::processEvents(); });
  WriteCnfPreset("Curve", 11);  // a loaded curve serves as the print
  auto* d = OpenType<CHissFilter>(CHissFilter::kFilterType);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->SelectPresetByName("Curve"), 1);
  Choose(d, 1413, 4);  // 512 bins
  EXPECT_EQ(d->Bins(), 512);
  EXPECT_EQ(d->Filter()->m_nParam[3], 512);
  if (!d->IsDlgButtonChecked(1205)) Click(d->GetDlgItem(1205));
  m_boxes.Answer({platform::IDNO});
  QTest::mouseClick(d->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_CNF_SMALL_FFT_ARTIFACTS));
  EXPECT_TRUE(run.Calls().empty());
  m_boxes.Answer({platform::IDYES});
  QTest::mouseClick(d->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
  ASSERT_EQ(run.Calls().size(), 1u);
  EXPECT_EQ(run.Calls()[0].type, CHissFilter::kFilterType);
}

// The whole road: a noise print from the lead-in, the points set from it, a point dragged, the
// thresholds the filter gets, and a run that lifts the SNR as the filter does on its own.
TEST_F(CurveDialogTest, NoisePrintFromTheLeadInDrivesTheRunThatImprovesTheSnr) {
  TempDir files;
  constexpr int kLead = kRate, kTotal = 3 * kRate;
  std::vector<int32_t> tone(kTotal, 0);
  const auto toneOnly = Tone(1000, 0.3, kRate, kTotal - kLead);
  std::copy(toneOnly.begin(), toneOnly.end(), tone.begin() + kLead);
  auto noisy = Noise(0.01, kTotal, 1, 7);
  for (int i = 0; i < kTotal; ++i) noisy[i] += tone[i];
  WavSpec spec;
  spec.bitsPerSample = 24;
  WriteWav(files / "lead.wav", spec, Section(noisy, 0, kLead));
  WriteWav(files / "all.wav", spec, noisy);
  WriteCnfPreset("Print24", 24);

  auto* d = OpenType<CHissFilter>(CHissFilter::kFilterType);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->SelectPresetByName("Print24"), 1);
  EXPECT_EQ(d->Curve().pointCount, 24);
  {
    FakeFilterRun lead(files / "lead.wav", files / "print.wav", [] { QCoreApplication::processEvents(); });
    QTest::mouseClick(d->GetDlgItemAs<QPushButton>(1123), Qt::LeftButton);
    ASSERT_EQ(lead.Calls().size(), 1u);
    EXPECT_EQ(lead.Calls()[0].type, 9) << "the averaged-FFT analysis runs in the filter's place";
  }
  EXPECT_NE(d->NoiseFilter(), nullptr) << "the dialog's filter is back";
  ASSERT_TRUE(d->NoiseSampled());
  const HissCurveState& curve = d->Curve();
  // The print of white noise at 0.01 of full scale lies near -60 dB of the 2^21 scale in every bin.
  const double printDb = CurveLevelToDb(curve.displayLeft[500], -120.0);
  EXPECT_GT(printDb, -85.0);
  EXPECT_LT(printDb, -55.0);
  ASSERT_EQ(curve.pointCount, 24);
  for (int i = 1; i < 24; ++i) EXPECT_GT(curve.points[i].bin, curve.points[i - 1].bin);
  // The points sit about 6 dB over the print.
  EXPECT_NEAR(CurveLevelToDb(curve.points[12].left, -120.0), printDb + 6.0, 3.0);

  // Drag point 12 down by 40 pixels: its level and the filter's thresholds around it follow.
  CNoisePrintView* graph = d->Graph();
  const NoisePrintGraph& g = graph->Graph();
  const CurvePoint p = curve.points[12];
  const QPoint at(g.axes.PointX(p), g.axes.PointY(p));
  const double thresholdBefore = d->NoiseFilter()->LeftThresholds()[p.bin];
  Drag(graph, at, at + QPoint(0, 40));
  EXPECT_NEAR(curve.points[12].bin, p.bin, 2) << "a vertical drag keeps the frequency to the pixel";
  EXPECT_LT(curve.points[12].left, p.left * 0.5);
  const double level = curve.points[12].left;
  const double thresholdAfter = d->NoiseFilter()->LeftThresholds()[curve.points[12].bin];
  EXPECT_LT(thresholdAfter, thresholdBefore * 0.25) << "thresholds are powers: the drag reached the filter";
  EXPECT_NEAR(thresholdAfter, level * level, level * level * 1e-9);
  // Put it back up with the mouse, then raise the curve six steps of the shift spin.
  Drag(graph, QPoint(g.axes.PointX(curve.points[12]), g.axes.PointY(curve.points[12])), at);
  auto* spin = dynamic_cast<CUpDownButtons*>(d->GetDlgItem(4112));
  ASSERT_NE(spin, nullptr);
  for (int i = 0; i < 6; ++i) QTest::mouseClick(spin->Up(), Qt::LeftButton);

  FakeFilterRun all(files / "all.wav", files / "out.wav", [] { QCoreApplication::processEvents(); });
  QTest::mouseClick(d->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
  ASSERT_EQ(all.Calls().size(), 1u);
  const auto out = ReadWavSamples(files / "out.wav");
  ASSERT_EQ(out.size(), noisy.size());
  const size_t from = kLead + kRate / 5, to = kTotal - kRate / 5;
  const double before = SnrDb(Section(tone, from, to), Section(noisy, from, to));
  const double after = SnrDb(Section(tone, from, to), Section(out, from, to));
  std::printf("Continuous noise dialog: SNR %.1f dB -> %.1f dB\n", before, after);
  EXPECT_GT(after - before, 13.0);
}

TEST_F(CurveDialogTest, AfdfFaceIsLockedToItsModeAndSharesOneHolder) {
  WriteCnfPreset("Normal", 11);
  {
    CContNoiseFilter f;
    f.SetParams(30, 300, 60, 1024, 50, 11, 3, 0, 0, 1, 0);
    std::vector<CurvePoint> points(11);
    for (int i = 0; i < 11; ++i) points[i] = {1 + 90 * i, 500.0, 500.0};
    f.SetCurvePoints(11, points.data());
    ASSERT_EQ(f.SavePreset("Forensic"), 1);
  }
  OpenAfdfDialog();
  CFilterDialogLink** holder = FilterDialogHolder(CHissFilter::kFilterType);
  auto* afdf = dynamic_cast<CHissFilter*>(*holder);
  ASSERT_NE(afdf, nullptr);
  EXPECT_TRUE(afdf->IsAfdf());
  EXPECT_EQ(afdf->windowTitle(), "Adaptive Frequency Domain Filter");
  EXPECT_EQ(afdf->Mode(), 3);
  EXPECT_FALSE(afdf->GetDlgItem(1123)->isVisibleTo(afdf));
  EXPECT_FALSE(afdf->GetDlgItem(1445)->isVisibleTo(afdf));
  // A preset of another mode goes to the filter but leaves the controls.
  const int attack = afdf->NumEdit(1077)->GetValue();
  ASSERT_EQ(afdf->SelectPresetByName("Normal"), 1);
  EXPECT_EQ(afdf->NumEdit(1077)->GetValue(), attack);
  ASSERT_EQ(afdf->SelectPresetByName("Forensic"), 1);
  EXPECT_EQ(afdf->NumEdit(1077)->GetValue(), 30);
  EXPECT_EQ(afdf->Bins(), 1024);
  // Opening the face again reuses it.
  OpenAfdfDialog();
  EXPECT_EQ(*holder, afdf);
  // With the plain dialog open, the AFDF command closes it and the holder names the new one.
  delete afdf;
  Settle();
  EXPECT_EQ(*holder, nullptr);
  auto* plain = OpenType<CHissFilter>(CHissFilter::kFilterType);
  ASSERT_NE(plain, nullptr);
  OpenAfdfDialog();
  Settle();
  auto* next = dynamic_cast<CHissFilter*>(*holder);
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next->IsAfdf());
  EXPECT_TRUE(next->IsWindowAlive());
}

TEST_F(CurveDialogTest, BothDialogsRoundTripTheirParametersAndCurvesThroughPresets) {
  // Continuous noise: a preset in each mode; the mode rules rewrite Update Spectrum Display,
  // Artifact Suppression and Smoothing as documented (and the filter's preset load clears Freeze),
  // the rest comes back as it went.
  struct CnfCase {
    std::array<int, 11> p;
    std::array<int, 11> expected;
  } cnf[] = {
      {{1, 1, 0, 32, 30, 3, 0, 0, 1, 0, 1}, {1, 1, 0, 32, 30, 3, 0, 0, 0, 0, 1}},
      {{300, 1000, 100, 16384, 50, 7, 1, 1, 0, 0, 1}, {300, 1000, 100, 16384, 50, 7, 1, 1, 0, 0, 0}},
      {{150, 500, 50, 4096, 40, 5, 2, 1, 1, 0, 0}, {150, 500, 50, 4096, 40, 5, 2, 0, 0, 1, 0}},
      {{2, 999, 99, 64, 31, 2, 3, 0, 1, 0, 1}, {2, 999, 99, 64, 31, 2, 3, 0, 0, 1, 1}},
  };
  std::vector<std::vector<CurvePoint>> cnfPoints;
  for (size_t k = 0; k < std::size(cnf); ++k) {
    const auto& p = cnf[k].p;
    CContNoiseFilter f;
    f.SetParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
    std::vector<CurvePoint> points;
    for (int i = 0; i < p[5]; ++i) points.push_back({i * (p[3] - 1) / p[5], 100.0 + 37 * i, 90.0 + 11 * i});
    f.SetCurvePoints(p[5], points.data());
    ASSERT_EQ(f.SavePreset("Cnf" + std::to_string(k)), 1);
    cnfPoints.push_back(points);
  }
  // Spectral filter: markers go through only in Spectral Difference.
  struct SpectralCase {
    std::array<int, 11> p;
    std::array<int, 11> expected;
  } spectral[] = {
      {{0, 0, -40, 0, 50, 4, 1, 0, 0, 0, 0}, {0, 0, -40, 0, 50, 4, 1, 0, 0, 0, 0}},
      {{1, 5, 40, 8, 50, 11, 1, 1, 0, 0, 0}, {1, 5, 40, 8, 50, 11, 1, 1, 0, 0, 0}},
      {{2, 3, 7, 4, 50, 6, 1, 0, 0, 0, 0}, {2, 3, 7, 4, 50, 6, 1, 0, 0, 0, 0}},
      {{3, 1, -3, 3, 50, 5, 1, 1, 150, 15000, 0}, {3, 1, -3, 3, 50, 5, 1, 1, 150, 15000, 0}},
  };
  std::vector<std::vector<CurvePoint>> spectralPoints;
  for (size_t k = 0; k < std::size(spectral); ++k) {
    const auto& p = spectral[k].p;
    CSpectralFilter f;
    f.SetParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
    const int bins = 1 << (p[3] + 8);
    std::vector<CurvePoint> points;
    for (int i = 0; i < p[5]; ++i) points.push_back({1 + i * (bins - 2) / p[5], 2097152.0 * (i + 1) / 4, 2097152.0});
    f.SetCurvePoints(points.data(), p[5], bins, kRate);
    ASSERT_EQ(f.SavePreset("Spectral" + std::to_string(k)), 1);
    spectralPoints.push_back(points);
  }

  auto* d = OpenType<CHissFilter>(CHissFilter::kFilterType);
  ASSERT_NE(d, nullptr);
  for (size_t k = 0; k < std::size(cnf); ++k) {
    SCOPED_TRACE("continuous noise preset " + std::to_string(k));
    const CnfCase& c = cnf[k];
    ASSERT_EQ(d->SelectPresetByName("Cnf" + std::to_string(k)), 1);
    d->Filter()->SetParams(-7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7);
    d->DialogToFilter();
    d->BuildThresholdCurves();
    EXPECT_EQ(std::to_array(d->Filter()->m_nParam), c.expected);
    std::vector<CurvePoint> back;
    int count = 0, bins = 0;
    d->NoiseFilter()->GetCurvePoints(back, &count, &bins);
    if (c.p[6] == 0) {  // only Normal CNF hands its points over
      ASSERT_EQ(count, c.p[5]);
      for (int i = 0; i < count; ++i) {
        EXPECT_EQ(back[i].bin, cnfPoints[k][i].bin) << i;
        EXPECT_NEAR(back[i].left, cnfPoints[k][i].left, 1e-3) << i;
        EXPECT_NEAR(back[i].right, cnfPoints[k][i].right, 1e-3) << i;
      }
    }
  }

  auto* s = OpenType<CSpectralDlg>(CSpectralDlg::kFilterType);
  ASSERT_NE(s, nullptr);
  for (size_t k = 0; k < std::size(spectral); ++k) {
    SCOPED_TRACE("spectral preset " + std::to_string(k));
    const SpectralCase& c = spectral[k];
    ASSERT_EQ(s->SelectPresetByName("Spectral" + std::to_string(k)), 1);
    EXPECT_EQ(s->Bins(), 1 << (c.p[3] + 8));
    s->Filter()->SetParams(-7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7);
    s->DialogToFilter();
    s->SendCurve();
    EXPECT_EQ(std::to_array(s->Filter()->m_nParam), c.expected);
    const auto& back = s->SpectralFilter()->Points();
    ASSERT_EQ(s->SpectralFilter()->PointCount(), c.p[5]);
    for (int i = 0; i < c.p[5]; ++i) {
      EXPECT_EQ(back[i].bin, spectralPoints[k][i].bin) << i;
      EXPECT_NEAR(back[i].left, spectralPoints[k][i].left, 1.0) << i;
    }
  }
}

TEST_F(CurveDialogTest, SpectralDialogStateRules) {
  auto* s = OpenType<CSpectralDlg>(CSpectralDlg::kFilterType);
  ASSERT_NE(s, nullptr);
  CDispMPCurve& c = s->Graph()->Curve();
  // Spectral Difference: markers at 20 Hz and 0.45 x rate, Sample Source shown.
  Choose(s, 1440, 3);
  EXPECT_DOUBLE_EQ(c.Marker1, 20.0);
  EXPECT_DOUBLE_EQ(c.Marker2, 19845.0);
  EXPECT_TRUE(s->GetDlgItem(3729)->isVisibleTo(s));
  EXPECT_EQ(s->Filter()->m_nParam[8], 20);
  EXPECT_EQ(s->Filter()->m_nParam[9], 19845);
  c.Spectrum3.assign(2048, 100.0);
  Choose(s, 1440, 1);
  EXPECT_FALSE(s->GetDlgItem(3729)->isVisibleTo(s));
  EXPECT_TRUE(c.Spectrum3.empty());
  EXPECT_EQ(c.Marker1, 0.0);
  // Run in Spectral Difference without a source capture: 365, no run.
  Choose(s, 1440, 3);
  QTest::mouseClick(s->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_SPECTRAL_NO_SOURCE));

  // A new FFT size: 11 points again and no overlays.
  c.Spectrum1.assign(2048, 1.0);
  c.Spectrum2.assign(2048, 1.0);
  ASSERT_TRUE(c.AddPointAt(true, (c.Axes().PointX(c.Points[5]) + c.Axes().PointX(c.Points[6])) / 2, 100));
  Choose(s, 1413, 5);
  EXPECT_EQ(s->Bins(), 8192);
  EXPECT_EQ(c.PointCount, 11);
  EXPECT_EQ(c.BinCount, 8192);
  EXPECT_TRUE(c.Spectrum1.empty() && c.Spectrum2.empty() && c.Spectrum3.empty());
  EXPECT_EQ(s->Filter()->m_nParam[3], 5);

  // Manual Adjust: the refresh timer leaves the overlays; the clip LED still flashes.
  Choose(s, 1440, 0);
  c.Spectrum1.assign(8192, 3.0);
  g_Clipped = 1;
  s->SetTimer(CSpectralDlg::kRefreshTimer, 5);
  EXPECT_TRUE(QTest::qWaitFor([] { return g_Clipped == 0; }, vxtest::kHangLimitMs));
  s->KillTimer(CSpectralDlg::kRefreshTimer);
  EXPECT_EQ(c.Spectrum1.size(), 8192u);
  EXPECT_EQ(c.Spectrum1[10], 3.0);
  EXPECT_EQ(g_Clipped, 0);
  EXPECT_EQ(s->ClipLed()->m_nState, 0) << "lit";

  // Sample Spectrum with no audio view does nothing.
  TempDir files;
  WriteWav(files / "in.wav", WavSpec{}, Noise(0.1, 9000));
  FakeFilterRun run(files / "in.wav", files / "out.wav");
  FakeDriverShell empty;
  SetDriverShell(&empty);
  QTest::mouseClick(s->GetDlgItemAs<QPushButton>(3696), Qt::LeftButton);
  EXPECT_TRUE(run.Calls().empty());
  SetDriverShell(&m_shell);

  // The window cannot shrink the editor below 150 x 60.
  s->resize(200, 150);
  Settle();
  EXPECT_GE(s->Graph()->width(), 150);
  EXPECT_GE(s->Graph()->height(), 60);
}

TEST_F(CurveDialogTest, SpectralDialogFollowsTheRateOfTheViewThatBecomesActive) {
  auto* s = OpenType<CSpectralDlg>(CSpectralDlg::kFilterType);
  ASSERT_NE(s, nullptr);
  EXPECT_DOUBLE_EQ(s->Graph()->Curve().FullFMax, kRate / 2.0);
  // Another view, holding a 22050 Hz file, becomes active: the main view calls the open followers.
  FakeDriverDocument other;
  WAVEFORMATEX format{};
  format.nChannels = 1;
  format.nSamplesPerSec = 22050;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = 2 * 22050;
  other.source.SetFormat(format);
  FakeDriverView otherView{&other};
  m_shell.view = &otherView;
  IActiveViewFollower* follower = ActiveViewFollower(FollowerWindow::SpectralFilter);
  ASSERT_NE(follower, nullptr);
  follower->UpdateForActiveView();
  EXPECT_DOUBLE_EQ(s->Graph()->Curve().FullFMax, 11025.0);
  m_shell.view = &m_view;
  delete *FilterDialogHolder(CSpectralDlg::kFilterType);
  Settle();
  EXPECT_EQ(ActiveViewFollower(FollowerWindow::SpectralFilter), nullptr);
}

TEST_F(CurveDialogTest, SpectralModesShapeNoiseTowardTheSampledSpectrum) {
  TempDir files;
  const int frames = 4 * kRate;
  const auto coloured = ColouredNoise(frames, 3);
  const auto white = Noise(0.05, frames, 1, 9);
  WriteWav(files / "coloured.wav", WavSpec{}, coloured);
  WriteWav(files / "white.wav", WavSpec{}, white);
  // The filter samples what it processes from each run's start (Copy and Inverse); within its
  // first two seconds the curve is the one made from the captured spectrum.
  const auto whiteShort = Section(white, 0, kRate * 3 / 2);
  WriteWav(files / "white-short.wav", WavSpec{}, whiteShort);
  const std::vector<double> target = BandLevels(coloured), flat = BandLevels(white);
  const double spread = BandError(target, flat);

  auto* s = OpenType<CSpectralDlg>(CSpectralDlg::kFilterType);
  ASSERT_NE(s, nullptr);
  Choose(s, 1413, 4);  // 4096 bins
  auto sample = [&](const char* file, unsigned button) {
    FakeFilterRun run(files / file, files / "print.wav", [] { QCoreApplication::processEvents(); });
    QTest::mouseClick(s->GetDlgItemAs<QPushButton>(button), Qt::LeftButton);
    ASSERT_EQ(run.Calls().size(), 1u);
  };
  auto process = [&](const char* file) {
    FakeFilterRun run(files / file, files / "out.wav", [] { QCoreApplication::processEvents(); });
    QTest::mouseClick(s->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
    EXPECT_EQ(run.Calls().size(), 1u);
    return ReadWavSamples(files / "out.wav");
  };
  auto body = [&](const std::vector<int32_t>& x) { return Section(x, kRate / 2, x.size() - kRate / 4); };

  // Copy: white noise takes the sampled colour.
  Choose(s, 1440, 1);
  sample("coloured.wav", 3696);
  ASSERT_TRUE(s->SpectrumSampled());
  const auto copied = process("white-short.wav");
  const double copyError = BandError(BandLevels(Section(copied, kRate / 4, copied.size())), target);
  // Inverse: the coloured noise itself comes out flat (its spectrum sampled again: the copy run
  // left what it sampled of the white noise in the filter's running sum).
  Choose(s, 1440, 2);
  sample("coloured.wav", 3696);
  const double inverseError = BandError(BandLevels(body(process("coloured.wav"))), flat);
  // Difference: white noise (sampled) toward the coloured source between the markers.
  Choose(s, 1440, 3);
  sample("white.wav", 3696);
  sample("coloured.wav", 3729);
  ASSERT_TRUE(s->SourceCaptured());
  const double differenceError = BandError(BandLevels(body(process("white.wav"))), target);
  std::printf(
      "Spectral filter band-level error (third octaves 200 Hz - 12 kHz, %.1f dB apart before): copy %.2f dB, "
      "inverse %.2f dB, difference %.2f dB\n",
      spread, copyError, inverseError, differenceError);
  EXPECT_GT(spread, 10.0);
  EXPECT_LT(copyError, 2.0);
  EXPECT_LT(inverseError, 2.0);
  EXPECT_LT(differenceError, 2.0);
}

}  // namespace
}  // namespace vxtest
