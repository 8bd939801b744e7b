#pragma once
// The main audio view on a generated recording: a document opened on a WAV made in the test, the
// view made over it under the offscreen platform, a fake transport that records what it was asked
// to play, and the view's dialogs answered by the test.
#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "document/CutList.h"
#include "document/DocumentHost.h"
#include "document/VexorDoc.h"
#include "document/WaveUtils.h"
#include "platform/Globals.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "ui/QtPlatform.h"
#include "views/VexorView.h"
#include "wave/TransportInterface.h"

namespace viewtest {

inline QApplication* EnsureApp() {
  // One application per process, whichever test support made it first.
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
  static int argc = 1;
  static char name[] = "test_views";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return app;
}

// Plays nothing; keeps the ranges and speeds it was given and a state the test sets.
class FakeTransport : public ITransport {
 public:
  int GetState() const override { return state; }
  int GetLiveMode() const override { return 0; }
  bool IsLiveRecording() const override { return false; }
  bool IsVoxOn() const override { return false; }
  bool IsRecordGateOpen() const override { return false; }
  IFlashback* GetFlashback() const override { return nullptr; }
  int QueueStreamBlock(CWaveBuffer*) override { return 1; }
  std::string GetOutputFileName() const override { return {}; }
  int PlayFile(const std::string& path, uint32_t start, uint32_t end, platform::HWND owner, bool, int) override {
    played.push_back({path, start, end});
    if (owner) owner->SetTimer(1217, 60);
    state = kTransportPlaying;
    return 0;
  }
  int PlayWave(int, CWaveBuffer*, uint32_t start, uint32_t end, platform::HWND) override {
    played.push_back({"", start, end});
    state = kTransportPlaying;
    return 0;
  }
  int StopPlayback() override {
    ++stops;
    state = kTransportStopped;
    return 0;
  }
  uint32_t GetPlayPosition() override { return position; }
  void SetPlaySpeed(int permille, bool) override { speeds.push_back(permille); }
  bool GetScrubMode() const override { return scrub; }
  void SetScrubMode(bool on) override { scrub = on; }

  struct Played {
    std::string path;
    uint32_t start, end;
  };
  int state = kTransportStopped;
  std::vector<Played> played;
  std::vector<int> speeds;
  int stops = 0;
  uint32_t position = 0;
  bool scrub = false;
};

// The view's services as a test answers them: the go-to dialog and the printer's setup answer what
// the test put here (nothing: cancelled), the Preferences pages asked for are noted, the frame is
// never busy, and the context menu runs as Qt runs it.
class FakeViewServices : public IVexorViewServices {
 public:
  std::optional<GotoAnswer> GotoDialog(QWidget*, bool) override { return gotoAnswer; }
  void ShowPreferences(int page) override { preferencePages.push_back(page); }
  bool FilterDialogOpen() const override { return filterDialogOpen; }
  bool PrintSetup(QPrinter& printer, QWidget*) override { return printSetup && printSetup(printer); }

  std::optional<GotoAnswer> gotoAnswer;
  std::vector<int> preferencePages;
  bool filterDialogOpen = false;
  std::function<bool(QPrinter& printer)> printSetup;
};

class ViewBench : public vxtest::VxTest {
 protected:
  void SetUp() override {
    EnsureApp();
    VxTest::SetUp();
    ui::UninstallQtPlatform();
    m_saved = GetGlobals();
    m_savedTemp = GetTempFolderString();
    std::filesystem::create_directories(m_temp.path() / "tmp");
    SetTempFolderString((m_temp.path() / "tmp").string());
    CVxGlobals& g = GetGlobals();
    g.UseLocalTempDir = false;
    g.AskSaveCutList = 0;
    g.DontUsePeakFile = 0;
    g.MinMousePixels = 5;
    g.LockMarkers = false;
    g.MouseWheelZoom = 1;
    g.CleanDisp = 1;
    g.DispTimeAxis = 1;
    g.DispAmpLabels = 1;
    g_LeftOnly = g_RightOnly = 0;
    m_previousTransport = TransportInstance();
    TransportInstance() = &transport;
    HeadlessHost() = HeadlessDocumentHost();
    InstallCutListFactory();
    InstallWaveUtilsServices();
  }
  void TearDown() override {
    view.reset();
    doc.reset();
    TransportInstance() = m_previousTransport;
    GetGlobals() = m_saved;
    SetTempFolderString(m_savedTemp);
    QApplication::processEvents();
    VxTest::TearDown();
  }

  // A stereo 16-bit recording: a 440 Hz tone on the left, half as loud on the right.
  std::string MakeRecording(const std::string& name, double seconds = 2.0, int channels = 2, int rate = 44100,
                            int bits = 16) {
    vxtest::WavSpec spec;
    spec.channels = channels;
    spec.sampleRate = rate;
    spec.bitsPerSample = bits;
    const int frames = static_cast<int>(seconds * rate);
    std::vector<int32_t> samples;
    samples.reserve(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
      const double s = std::sin(2 * std::numbers::pi * 440.0 * i / rate);
      for (int c = 0; c < channels; ++c) samples.push_back(static_cast<int32_t>(s * (c == 0 ? 6000000 : 3000000)));
    }
    const std::filesystem::path path = m_temp.path() / name;
    vxtest::WriteWav(path, spec, samples);
    return path.string();
  }

  // The analysis displays' test recording: a stereo sweep from 200 Hz to 8 kHz over `seconds`,
  // with noise about 60 dB below full scale, and a clipped stretch (three times too loud) from 40 % to 60 % of it.
  std::string MakeSweepNoiseClip(const std::string& name, double seconds = 4.0) {
    vxtest::WavSpec spec;
    spec.channels = 2;
    const int rate = 44100, frames = static_cast<int>(seconds * rate);
    const std::vector<int32_t> noise = vxtest::Noise(0.001, frames);
    std::vector<int32_t> samples;
    samples.reserve(static_cast<size_t>(frames) * 2);
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
      const double f = 200.0 + (8000.0 - 200.0) * i / frames;
      phase += 2 * std::numbers::pi * f / rate;
      double s = std::sin(phase) * 4000000 + noise[static_cast<size_t>(i)];
      if (i >= frames * 2 / 5 && i < frames * 3 / 5) s = std::clamp(3 * s, -8388607.0, 8388607.0);
      samples.push_back(static_cast<int32_t>(s));
      samples.push_back(static_cast<int32_t>(s));
    }
    const std::filesystem::path path = m_temp.path() / name;
    vxtest::WriteWav(path, spec, samples);
    return path.string();
  }

  // Opens the recording in a view of the given size, shown offscreen.
  CVexorView& Open(const std::string& path, bool fastEdit, QSize size = {900, 560}) {
    GetGlobals().SingleFileMode = fastEdit ? 1 : 0;
    doc = std::make_unique<CVexorDoc>();
    EXPECT_TRUE(doc->OnOpenDocument(path));
    view = std::make_unique<CVexorView>(nullptr, doc.get(), services);
    view->resize(size);
    view->show();
    QApplication::processEvents();
    return *view;
  }

  // The image the view shows.
  QImage Shot() {
    QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const QByteArray dir = qgetenv("VX_VIEW_SHOTS"); !dir.isEmpty()) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      image.save(QString::fromUtf8(dir) + "/" + info->name() + ".png");
    }
    return image;
  }

  // Pixels of a colour inside a rectangle.
  static int Count(const QImage& image, const QRect& r, QColor colour) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
      for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
        if (image.pixelColor(x, y) == colour) ++n;
    return n;
  }

  static QRect ToQRect(const PaneRectangle& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

  FakeTransport transport;
  FakeViewServices services;
  std::unique_ptr<CVexorDoc> doc;
  std::unique_ptr<CVexorView> view;

 private:
  CVxGlobals m_saved;
  std::string m_savedTemp;
  ITransport* m_previousTransport = nullptr;
};

}  // namespace viewtest
