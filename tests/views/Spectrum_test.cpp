/*
 * Plays synthesised PCM through a transport into the spectrum analyser window and checks what its
 * engine and graph then hold. A block goes from UpdateMeters to the shared meter hub and on to the
 * analyser as a posted message, so nothing shows until the test processes events. The main fixture
 * saves the globals and the pump handler before a test and puts them back after the window is
 * gone. Tests steer the window by its menu commands and controls, and one of them feeds it from a
 * second thread. A derived fixture saves pictures when a folder is named.
 */
#include "views/Spectrum.h"
#include "app/program/ProgramWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "ViewTestSupport.h"
#include "app/MainFrame.h"
#include "devices/Transport.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "ui/SliderCtrl.h"
#include "resources/StringTable.h"
#include "support/Fixtures.h"
#include "views/MeterFeedHub.h"

namespace {

using namespace spectrum_ids;

// Qt's complaints about objects used from another thread, caught for the length of a test.
class QtWarnings {
 public:
  QtWarnings() {
    // The list is static and outlives each instance, so it is emptied before the handler goes in;
    // otherwise messages of an earlier test would count against this one.
    Messages().clear();
    // Qt takes a plain function pointer here, so the lambda can capture nothing and reaches the
    // list and the lock through static functions.
    m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtDebugMsg || text.contains("propagateSizeHints")) return;
      // Qt calls the handler on whichever thread logs, so appending needs the lock.
      std::lock_guard lock(Lock());
      Messages().push_back(text.toStdString());
    });
  }
  ~QtWarnings() { qInstallMessageHandler(m_previous); }
  static std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
  }
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }

 private:
  QtMessageHandler m_previous;
};

// 16-bit stereo PCM of a sum of cosines, left and right alike, from frame `start` on.
std::vector<uint8_t> Pcm16(int rate, size_t frames, const std::vector<std::pair<double, double>>& partials,
                           size_t start) {
  std::vector<uint8_t> raw;
  // Four bytes a frame: two channels of two bytes.
  raw.reserve(frames * 4);
  for (size_t f = 0; f < frames; ++f) {
    double v = 0;
    // The phase counts from the absolute frame start + f, so blocks played one after another join
    // without a jump that would smear the spectrum.
    for (auto [hz, amplitude] : partials) v += amplitude * std::cos(2 * std::numbers::pi * hz * double(start + f) / rate);
    // An amplitude of 0.5 peaks at 16384. The amplitudes must add up to no more than 1, or the
    // value no longer fits 16 bits.
    const auto s = static_cast<int16_t>(std::lround(v * 32767));
    for (int c = 0; c < 2; ++c) {
      // Low byte first, as 16-bit PCM is laid out in a wave file.
      raw.push_back(static_cast<uint8_t>(s & 0xFF));
      raw.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
  }
  return raw;
}

class SpectrumWindowTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    viewtest::EnsureApp();
    VxTest::SetUp();
    m_saved = GetGlobals();
    // An empty handler keeps the platform pump from running Qt events in the middle of a step;
    // they run where the test asks for them.
    m_previousPump = platform::SetPumpHandler([] {});
    // The transport the tests play through: its meter update reaches the analyser through the hub.
    m_transport.m_pMeterFeed = &MeterFeedHub();
    // Each reading of the clock is 100 later than the one before, so updates sent in a tight loop
    // look spaced out in time.
    m_transport.m_Tick = [this] { return m_tick += 100; };
    m_buffer.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16));
  }
  void TearDown() override {
    // Covers a window still open at the end of the test. One closed by command may only be waiting
    // for its deferred deletion, which the next line carries out. Both come before the globals are
    // restored, so changes made while closing do not reach the next test.
    if (CSpectrum* open = SpectrumWindow()) delete open;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    platform::SetPumpHandler(m_previousPump);
    GetGlobals() = m_saved;
    VxTest::TearDown();
  }
  // The window lives on the heap and is deleted by its close command or by TearDown, so the
  // returned reference must not be used after a close.
  CSpectrum& Open() {
    auto* window = new CSpectrum;
    window->Create();
    QApplication::processEvents();
    return *window;
  }
  // One meter update of the transport, then the posted message delivered.
  void Play(const std::vector<uint8_t>& raw) {
    m_transport.UpdateMeters(raw.data(), &m_buffer, static_cast<int64_t>(raw.size()));
    QApplication::processEvents();
  }
  void PlayTone(CSpectrum& w, const std::vector<std::pair<double, double>>& partials, int blocks) {
    // At least 4096 frames, and more if the transform is longer, so one block can fill a whole
    // transform: at 1024 points it holds four.
    const size_t frames = static_cast<size_t>(std::max(4096, w.Engine().m_nN));
    // The comma makes both expressions the loop body and orders them: the block is built from the
    // old m_frame, then m_frame moves on.
    for (int i = 0; i < blocks; ++i) Play(Pcm16(44100, frames, partials, m_frame)), m_frame += frames;
  }
  double PeakX(CSpectrum& w) {
    const CGraphPlot& plot = w.GraphWidget()->Plot();
    // Without a peak point the result is -1, which no expected frequency can match.
    return plot.m_nPeakPoint >= 0 ? plot.m_pX[static_cast<size_t>(plot.m_nPeakPoint)] : -1;
  }
  int TopBand(CSpectrum& w) {
    const CGraphPlot& plot = w.GraphWidget()->Plot();
    // Point 0 is left out of the search. On a tie the lower band stays, because only a strictly
    // greater value replaces it.
    int top = 1;
    for (int i = 1; i < plot.m_nPoints; ++i)
      if (plot.m_pY[static_cast<size_t>(i)] > plot.m_pY[static_cast<size_t>(top)]) top = i;
    return top;
  }

  CVxGlobals m_saved;
  platform::PumpHandler m_previousPump;
  CTransport m_transport;
  CWaveBuffer m_buffer;
  uint32_t m_tick = 0;
  size_t m_frame = 0;
};

TEST_F(SpectrumWindowTest, FirstStartWithoutStoredValues) {
  CSpectrum& w = Open();
  CSpectrumEngine& e = w.Engine();
  EXPECT_EQ(SpectrumWindow(), &w);
  EXPECT_EQ(e.m_nDisplayMode, 0);
  EXPECT_EQ(e.m_nAmpRange, -150);
  EXPECT_EQ(e.m_nN, 1024);
  EXPECT_EQ(e.m_nWindowType, 0) << "Bessel";
  EXPECT_EQ(e.m_nDecimation, 1);
  EXPECT_EQ(e.m_dStartFreq, 10);
  EXPECT_EQ(e.m_dStopFreq, 22050);
  EXPECT_FALSE(e.m_bHighPrecision);
  EXPECT_FALSE(e.m_bBandMode);
  EXPECT_EQ(w.GraphWidget()->Plot().m_nDrawMode, kGraphDrawLine);
  // Half the transform size: 1024 / 2 points.
  EXPECT_EQ(w.GraphWidget()->Plot().m_nPoints, 512);
  auto* resolution = w.GetDlgItemAs<QComboBox>(kFreqResolution);
  ASSERT_EQ(resolution->count(), 6);
  // 44100 / 1024 = 43.066 Hz, shown as 43.07.
  EXPECT_EQ(resolution->itemText(0).toStdString(), " 43.07Hz");
  EXPECT_EQ(MeterFeedHub().VisibleAnalyser(), w.GetSafeHwnd());
}

TEST_F(SpectrumWindowTest, ATonePlayedThroughTheTransportShowsInEveryAnalyser) {
  QtWarnings warnings;
  CSpectrum& w = Open();
  const std::vector<std::pair<double, double>> tone = {{1000, 0.5}, {3000, 0.05}};
  // The 3000 Hz partial is the third harmonic of 1000 Hz. Its share of the total RMS is 0.05 /
  // sqrt(0.2525), about 9.95 percent.
  const double thd = 100 * 0.05 / std::sqrt(0.5 * 0.5 + 0.05 * 0.05);
  w.OnOptionsCommand(kShowThd);
  EXPECT_TRUE(w.Engine().m_bShowPeak) << "Show THD brings Show Peak with it";
  for (unsigned analyser : {kStandardFft, kHiPrecision}) {
    w.OnOptionsCommand(analyser);
    // Choosing an analyser may leave THD off, so the command is sent only when it is needed.
    if (!w.Engine().m_bShowThd) w.OnOptionsCommand(kShowThd);
    PlayTone(w, tone, 2);
    EXPECT_NEAR(PeakX(w), 1000, 12) << analyser;
    // Guards the next line: substr(4) drops a four-character prefix, and std::stod throws if
    // nothing is left to read.
    ASSERT_GE(w.Engine().m_strThd.size(), 5u) << analyser;
    EXPECT_NEAR(std::stod(w.Engine().m_strThd.substr(4)), thd, 0.2) << w.Engine().m_strThd;
  }
  w.OnOptionsCommand(kOctave);
  PlayTone(w, tone, 3);
  // A band's x is its upper edge, half an octave above the 1000 Hz centre: about 1414.2 Hz. The
  // rounded 0.69315 must stay as it is, since the exact ln 2 would shift the result by about
  // 0.002, far beyond the tolerance of 1e-6.
  EXPECT_NEAR(w.GraphWidget()->Plot().m_pX[static_cast<size_t>(TopBand(w))], 1000 * std::exp(0.69315 * 0.5), 1e-6);
  w.OnOptionsCommand(kThirdOctave);
  PlayTone(w, tone, 3);
  // Here the edge lies a sixth of an octave above the centre, about 1122.5 Hz.
  EXPECT_NEAR(w.GraphWidget()->Plot().m_pX[static_cast<size_t>(TopBand(w))], 1000 * std::exp(0.3333333 * 0.69315 * 0.5),
              1e-6);
  // The streamed part is evaluated only on failure, so front() is never called on an empty list.
  EXPECT_TRUE(warnings.Messages().empty()) << warnings.Messages().front();
}

TEST_F(SpectrumWindowTest, ADeviceThreadFeedingForSecondsNeverTearsABlock) {
  QtWarnings warnings;
  CSpectrum& w = Open();
  w.GetDlgItemAs<QComboBox>(kWindowType)->setCurrentIndex(7);  // rectangular: a constant block is pure DC
  w.SendCommand(kWindowType, ui::CBN_SELCHANGE);
  CSpectrumEngine& e = w.Engine();
  // Every block holds one value throughout; a block mixed from two shows a step, which spreads
  // into every bin. Each pass checks that all but DC stay at the floor.
  int passes = 0, torn = 0;
  auto redraw = e.m_redraw;
  // Wraps the engine's redraw to inspect the plot before it is drawn, then calls the original.
  e.m_redraw = [&] {
    const CGraphPlot& plot = w.GraphWidget()->Plot();
    if (e.m_nCollected == 0 && plot.m_nPoints > 2) {
      ++passes;
      // Starts at 1 to skip DC. The break counts a torn pass once, however many bins rise above
      // the floor.
      for (int k = 1; k < plot.m_nPoints; ++k)
        if (plot.m_pY[static_cast<size_t>(k)] > -130) {
          ++torn;
          break;
        }
    }
    redraw();
  };
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> tick{0};
  // The thread has its own transport, clock and buffer, because the fixture's are not guarded; it
  // meets the window only through the hub.
  CTransport device;
  device.m_pMeterFeed = &MeterFeedHub();
  device.m_Tick = [&tick] { return tick += 100; };
  std::thread feeder([&] {
    CWaveBuffer buffer;
    buffer.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16));
    std::vector<uint8_t> raw(4096 * 4);
    // Neighbouring blocks always differ: 1, 998, 1995 and so on, dropping back after 30000. The
    // largest possible value is 29999 + 997 = 30996, which fits int16_t.
    for (int16_t value = 1; !stop.load(); value = static_cast<int16_t>(value % 30000 + 997)) {
      for (size_t i = 0; i < raw.size(); i += 2) {
        raw[i] = static_cast<uint8_t>(value & 0xFF);
        raw[i + 1] = static_cast<uint8_t>(value >> 8);
      }
      device.UpdateMeters(raw.data(), &buffer, static_cast<int64_t>(raw.size()));
      // Twenty times the transport's own rate, so that blocks keep arriving during passes.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 2000) QApplication::processEvents();
  stop = true;
  // The thread uses locals of this test by reference, so it must end before they go. The events
  // processed next deliver what it posted last.
  feeder.join();
  QApplication::processEvents();
  // Without enough passes a torn count of zero would prove nothing.
  EXPECT_GT(passes, 20);
  EXPECT_EQ(torn, 0);
  // The wrapper refers to locals of this test, while the window lives until TearDown, so the
  // original goes back first.
  e.m_redraw = redraw;
  EXPECT_TRUE(warnings.Messages().empty()) << warnings.Messages().front();
}

TEST_F(SpectrumWindowTest, TracesSaveLoadBackAsAReferenceAndRefuseAnEmptyRightTrace) {
  vxtest::FileDialogRecorder files;
  CSpectrum& w = Open();
  w.OnOptionsCommand(kStandardFft);
  PlayTone(w, {{1000, 0.5}}, 1);
  const std::string path = (m_temp.path() / "tone.spt").string();
  files.Answer(path);
  w.OnMemCommand(kSaveTrace);
  ASSERT_TRUE(std::filesystem::exists(path));
  ASSERT_EQ(files.Shown().size(), 1u);
  EXPECT_EQ(files.Shown()[0].filter, "VX Spectrum|*.spt||");
  EXPECT_EQ(files.Shown()[0].initialName, "Spectrum1.spt");

  // A right trace before the dual display ever ran is refused, not written as silence.
  w.OnMemCommand(kSaveRightTrace);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Shown()[0].text, platform::LoadString(IDS_SPECTRUM_NO_RIGHT_TRACE));
  // Still one: the refusal comes before any file dialog opens.
  EXPECT_EQ(files.Shown().size(), 1u);

  // Changes the transform size after saving, so the loaded trace can be told apart from the live
  // one.
  w.GetDlgItemAs<QComboBox>(kFftSize)->setCurrentIndex(2);
  w.SendCommand(kFftSize, ui::CBN_SELCHANGE);
  files.Answer(path);
  w.OnMemCommand(kLoadTrace);
  const CGraphPlot& plot = w.GraphWidget()->Plot();
  EXPECT_EQ(plot.m_nRefCount, 1024) << "the file's points, whatever the analyser's size now";
  ASSERT_TRUE(w.ReferenceTrace());
  // Bin 46 lies at 990.5 Hz, the nearest to the 1000 Hz tone at 2048 points. An amplitude of 0.5
  // is about -6 dB, well above the -20 checked next.
  EXPECT_NEAR(plot.m_pRefX[46], 46 * 44100.0 / 2048, 1e-3);
  EXPECT_GT(plot.m_pRefY[46], -20);
  w.OnMemCommand(kRemoveTrace);
  EXPECT_EQ(plot.m_nRefCount, 0);

  // The parent folder does not exist, so the file cannot be created and the save must report it.
  files.Answer((m_temp.path() / "missing" / "x.spt").string());
  w.OnMemCommand(kSaveLeftTrace);
  ASSERT_EQ(m_boxes.Count(), 2u);
  EXPECT_EQ(m_boxes.Shown()[1].text, platform::LoadString(IDS_SPECTRUM_SAVE_FAILED));
  EXPECT_EQ(m_boxes.Shown()[1].caption, "Save Spectrum");
}

TEST_F(SpectrumWindowTest, ControlsFollowTheirRules) {
  CSpectrum& w = Open();
  CSpectrumEngine& e = w.Engine();
  // Amp Range "20dB" with the offset at -40: -60 .. -40 dB.
  auto* offset = w.GetDlgItemAs<ui::CSliderCtrl>(kOffset);
  offset->SetPos(-40);
  emit offset->scrolled(ui::SB_THUMBPOSITION, -40);
  w.GetDlgItemAs<QComboBox>(kAmpRange)->setCurrentIndex(3);
  w.SendCommand(kAmpRange, ui::CBN_SELCHANGE);
  EXPECT_EQ(w.GraphWidget()->Plot().m_dYMin, -60);
  EXPECT_EQ(w.GraphWidget()->Plot().m_dYMax, -40);

  // The stop spin steps by 100 Hz above 10 kHz, 10 Hz above 1 kHz, 1 Hz below.
  struct Step {
    double from, after;
  } steps[] = {{15000, 15100}, {5000, 5010}, {800, 801}};
  for (const Step& s : steps) {
    // Set straight in the engine, so the click has to start from the engine's value and not from
    // an earlier one.
    e.m_dStopFreq = s.from;
    auto* spin = w.GetDlgItem(kStopSpin);
    auto arrows = spin->findChildren<QToolButton*>();
    ASSERT_EQ(arrows.size(), 2);
    arrows[0]->click();  // up
    EXPECT_EQ(e.m_dStopFreq, s.after) << s.from;
  }

  // Show Peak off takes Show THD with it.
  w.OnOptionsCommand(kShowThd);
  ASSERT_TRUE(e.m_bShowPeak && e.m_bShowThd);
  w.OnOptionsCommand(kShowPeak);
  EXPECT_FALSE(e.m_bShowThd);
  w.UpdateOptionsMenu();

  // Hold stops sampling until Run.
  w.GetDlgItemAs<QPushButton>(kHold)->click();
  EXPECT_TRUE(e.m_bHold);
  EXPECT_EQ(w.GetDlgItemText(kHold), "Run");
  PlayTone(w, {{1000, 0.5}}, 1);
  // Bin 23 at 1024 points is 990.5 Hz, where the tone would show. The range set above ends at -60,
  // so a value under -59 means that the block was not taken in.
  EXPECT_LT(w.GraphWidget()->Plot().m_pY[23], -59);
}

TEST_F(SpectrumWindowTest, ReopensAsItWasClosedAndServesTheTasks) {
  app::RegisterProgramWindows();
  EXPECT_TRUE(app::HasToolWindow(resources::ToolWindowKey::Spectrum));
  CSpectrum& w = Open();
  // Goes through QWidget so that the interface is found at run time, as a caller holding only a
  // widget would find it.
  auto* task = dynamic_cast<app::ISpectrumTaskWindow*>(static_cast<QWidget*>(&w));
  ASSERT_TRUE(task);
  w.StartThirdOctaveAnalyzer();
  EXPECT_EQ(w.GraphWidget()->Plot().m_nPoints, 31);
  // From the deferred deletion on the next line onwards, w refers to a destroyed window.
  w.SendCommand(platform::IDCANCEL);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(SpectrumWindow(), nullptr);
  EXPECT_EQ(MeterFeedHub().VisibleAnalyser(), nullptr);

  CSpectrum& again = Open();
  EXPECT_TRUE(again.Engine().m_bBandMode);
  // The new window took over the third-octave mode of the closed one: 30 bands, drawn with 31
  // points.
  EXPECT_EQ(again.Engine().m_nBandCount, 30);
  EXPECT_EQ(again.GraphWidget()->Plot().m_nPoints, 31);
  dynamic_cast<app::ISpectrumTaskWindow&>(again).StartStandardFft();
  EXPECT_FALSE(again.Engine().m_bBandMode);
  EXPECT_EQ(again.Engine().m_nN, 2048);
  EXPECT_EQ(again.GraphWidget()->Plot().m_nDrawMode, kGraphDrawBars);
  dynamic_cast<app::ISpectrumTaskWindow&>(again).StartOctaveAnalyzer();
  EXPECT_EQ(again.GraphWidget()->Plot().m_nPoints, 11);
}

// Pictures for review (tests/ui/screenshots.sh sets VX_SCREENSHOT_DIR under Xvfb).
class SpectrumScreenshots : public SpectrumWindowTest {
 protected:
  void SetUp() override {
    m_dir = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    if (m_dir.isEmpty()) GTEST_SKIP() << "VX_SCREENSHOT_DIR is not set";
    SpectrumWindowTest::SetUp();
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a skip in SetUp. The base set-up has not run then, so
    // restoring its saved globals and pump handler would overwrite the real ones with defaults.
    if (!m_dir.isEmpty()) SpectrumWindowTest::TearDown();
  }
  void Save(CSpectrum& w, const char* name) {
    // Several rounds, because handling one event can queue another, such as a repaint.
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_TRUE(w.grab().toImage().save(m_dir + "/" + name)) << name;
  }
  QString m_dir;
};

TEST_F(SpectrumScreenshots, AnalyserFftAndThirdOctave) {
  CSpectrum& w = Open();
  w.resize(960, 560);
  const std::vector<std::pair<double, double>> tone = {{1000, 0.5}, {3000, 0.05}, {5000, 0.01}};
  w.OnOptionsCommand(kStandardFft);
  w.OnOptionsCommand(kShowThd);
  PlayTone(w, tone, 2);
  Save(w, "analyser-fft.png");
  w.OnOptionsCommand(kThirdOctave);
  PlayTone(w, tone, 3);
  Save(w, "analyser-third-octave.png");
}

}  // namespace
