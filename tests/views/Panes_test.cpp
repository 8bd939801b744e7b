// The panes and tool windows around the main view, fed the way the transport feeds them: from a
// thread of their own, through the meter hub, with the widgets touched on the GUI thread only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <unordered_map>

#include "ViewTestSupport.h"
#include "app/program/ProgramWindows.h"
#include "app/AppTestSupport.h"
#include "devices/MeterFeed.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "resources/TaskPane.h"
#include "ui/QtPlatform.h"
#include "ui/SmallControls.h"
#include "ui/WinMessages.h"
#include "views/CursorWindow.h"
#include "views/HistoryView.h"
#include "views/MeterFeedHub.h"
#include "views/Panes.h"
#include "views/PlayEditPane.h"
#include "views/TaskPane.h"
#include "views/VuMeterPane.h"
#include "views/XYDisplay.h"

namespace {

using namespace std::chrono_literals;

class PanesTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    viewtest::EnsureApp();
    vxtest::VxTest::SetUp();
    ui::InstallQtPlatform();
  }
  void TearDown() override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ui::UninstallQtPlatform();
    vxtest::VxTest::TearDown();
  }
  // Lets posted messages arrive until `done` (or a hang).
  template <class Done>
  bool SettleUntil(Done done) {
    return vxtest::WaitUntil(done, [] {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QCoreApplication::sendPostedEvents();
    });
  }
};

TEST_F(PanesTest, VuMeterTakesLevelsFromAnotherThreadInOrderAndLightsTheClipLamp) {
  views::CVuMeter pane;
  pane.resize(pane.PaneWidth(), 360);
  pane.show();
  const int32_t full = FullScaleLevel.load();
  std::atomic<bool> guiTouched{false};
  std::thread device([&] {
    // What the transport's meter update does on the device's thread.
    IMeterFeed* feed = &MeterFeedHub();
    ASSERT_TRUE(feed->HasVuMeter());
    for (int i = 1; i <= 30; ++i) feed->ShowLevels(i * 1000, 0, 44100);
    feed->ShowLevels(full, full / 10, 48000);
    if (QThread::currentThread() == qApp->thread()) guiTouched = true;
  });
  device.join();
  ASSERT_TRUE(SettleUntil([&] { return pane.Model().LevelLeft == full; }));
  EXPECT_FALSE(guiTouched);
  EXPECT_EQ(pane.Model().MaxLeft, full);
  EXPECT_EQ(pane.Model().LevelRight, full / 10);
  EXPECT_EQ(pane.ClipLed()->m_nState, 0);  // lit
  EXPECT_EQ(pane.ClipLed()->m_bFlashing, 1);

  // Reset through the hub (what the transport does when playback starts) clears the marks.
  MeterFeedHub().ResetMeters();
  ASSERT_TRUE(SettleUntil([&] { return pane.Model().MaxLeft == 0; }));
  EXPECT_EQ(pane.Model().HeldLeft, 0);
}

TEST_F(PanesTest, VuMeterKeepsItsWidthAndDrawsAnEmptyMeterForSilence) {
  views::CVuMeter pane(nullptr, false);
  pane.resize(300, 400);
  pane.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(pane.width(), pane.PaneWidth());
  EXPECT_EQ(pane.PaneWidth(), pane.RightMeterRect().right() + 1 + 15);
  // The meters end just above the Reset button at the bottom.
  auto* reset = pane.findChild<QPushButton*>("Control1824");
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset->geometry().bottom(), pane.height() - 1);
  EXPECT_EQ(pane.LeftMeterRect().bottom() + 1, reset->geometry().top() - 2);

  pane.SetDbScale(true);
  pane.ShowLevels(0, 0, 44100);
  QImage image = pane.grab().toImage();
  const QRect meter = pane.LeftMeterRect().adjusted(2, 2, -2, -2);
  const QColor bottom = image.pixelColor(meter.center().x(), meter.bottom() - 1);
  pane.ShowLevels(FullScaleLevel.load() / 2, 0, 44100);
  QImage lit = pane.grab().toImage();
  EXPECT_GT(lit.pixelColor(meter.center().x(), meter.bottom() - 1).green(), bottom.green() + 60);
  EXPECT_EQ(image.pixelColor(meter.center().x(), meter.top() + 5),
            lit.pixelColor(meter.center().x(), meter.top() + 5));  // -6 dB leaves the top dark
}

TEST_F(PanesTest, HubDropsEverythingOnceTheWindowsAreGone) {
  {
    views::CVuMeter pane;
    EXPECT_TRUE(MeterFeedHub().HasVuMeter());
  }
  EXPECT_FALSE(MeterFeedHub().HasVuMeter());
  MeterFeedHub().ShowLevels(1, 2, 44100);  // harmless
  EXPECT_FALSE(MeterFeedHub().XYDisplayRunning());
  EXPECT_EQ(MeterFeedHub().VisibleAnalyser(), nullptr);
}

// A 16-bit stereo block of a 1 kHz sine at 44.1 kHz, `left` and `right` scaling the channels.
MeterBlock StereoBlock(double left, double right, int frames = 4096) {
  MeterBlock block;
  block.format.wFormatTag = 1;
  block.format.nChannels = 2;
  block.format.nSamplesPerSec = 44100;
  block.format.wBitsPerSample = 16;
  block.format.nBlockAlign = 4;
  block.format.nAvgBytesPerSec = 44100 * 4;
  for (int i = 0; i < frames; ++i) {
    const double x = 16000.0 * std::sin(2 * 3.14159265358979 * 1000.0 * i / 44100.0);
    for (double gain : {left, right}) {
      const auto v = static_cast<int16_t>(gain * x);
      block.raw.push_back(static_cast<uint8_t>(v & 0xff));
      block.raw.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
    }
  }
  return block;
}

TEST_F(PanesTest, XYDisplayAveragesBlocksFromTheDeviceThreadAndNotItsRepaints) {
  platform::WriteProfileInt("XYDisplay", "AvgType", 2);
  auto* window = new views::CXYDisplay;
  window->Create();
  QPointer<views::CXYDisplay> guard = window;
  EXPECT_TRUE(MeterFeedHub().XYDisplayRunning());
  EXPECT_EQ(window->Model().GetAveraging(), CXYScopeModel::kLong);
  EXPECT_EQ(window->VerticalGain(), 1.0);

  std::thread device([] {
    for (int i = 0; i < 5; ++i) {
      MeterFeedHub().LoadXYDisplay(StereoBlock(1.0, 0.0));
      std::this_thread::sleep_for(20ms);
    }
  });
  ASSERT_TRUE(SettleUntil([&] { return window->Model().AverageCount() >= 1; }));
  device.join();
  for (int i = 0; i < 5; ++i) {  // every block the thread posted is queued by now
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
  }
  const int count = window->Model().AverageCount();
  EXPECT_GE(count, 1);
  EXPECT_LE(count, 5);  // a block that waited is replaced by the newest, never counted twice
  EXPECT_EQ(window->GetDlgItemText(views::CXYDisplay::kAngle), "90 deg");
  for (int i = 0; i < 5; ++i) window->repaint();
  EXPECT_EQ(window->Model().AverageCount(), count);

  // Right only at full gain draws a horizontal trace: green pixels on the horizontal axis only.
  window->ShowBlock(StereoBlock(0.0, 1.0));
  QWidget* scope = window->GetDlgItem(views::CXYDisplay::kScope);
  QImage image = scope->grab().toImage();
  const QRect square = window->ScopeSquare();
  const QPoint centre(square.left() + 2 + (square.width() - 4) / 2, square.top() + 2 + (square.height() - 4) / 2);
  auto isTrace = [&](int x, int y) { return image.pixelColor(x, y) == QColor(0, 255, 0); };
  EXPECT_TRUE(isTrace(centre.x() + square.width() / 8, centre.y()));
  EXPECT_FALSE(isTrace(centre.x(), centre.y() - square.height() / 8));

  // The transport stopped: the average starts again; the type change is stored.
  MeterFeedHub().ClearXYDisplay();
  ASSERT_TRUE(SettleUntil([&] { return window->Model().AverageCount() == 0; }));
  auto* averaging = window->GetDlgItemAs<QComboBox>(views::CXYDisplay::kAveraging);
  averaging->setCurrentIndex(1);
  window->SendCommand(views::CXYDisplay::kAveraging, ui::CBN_SELCHANGE);
  EXPECT_EQ(platform::GetProfileInt("XYDisplay", "AvgType", -1), 1);

  // The vertical slider's top is gain 2, the horizontal slider's right end gain 2.
  auto* vertical = window->GetDlgItemAs<QSlider>(views::CXYDisplay::kVerticalGain);
  vertical->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(window->VerticalGain(), 2.0);
  auto* horizontal = window->GetDlgItemAs<QSlider>(views::CXYDisplay::kHorizontalGain);
  horizontal->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(window->HorizontalGain(), 2.0);

  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
  EXPECT_FALSE(MeterFeedHub().XYDisplayRunning());
  MeterFeedHub().LoadXYDisplay(StereoBlock(1, 1));  // nothing to feed: harmless
}

TEST(CursorWindowPlace, StoredPlaceUnlessOffTheMainWindow) {
  const QRect main(100, 50, 1000, 800);
  const QSize window(200, 100);
  struct Case {
    int x, y;
    QPoint expected;
  } cases[] = {
      {300, 200, {300, 200}},
      {1100, 200, {100 + 1000 - 200 - 3 * 16, 200}},  // right edge is outside
      {99, 850, {100 + 1000 - 200 - 3 * 16, 850}},    // bottom edge is inside
      {300, 851, {300, 50 + 2 * 20 + 5}},
      {-3000, -3000, {852, 95}},  // another monitor that is gone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(views::CursorWindowPlace(main, window, c.x, c.y, 16, 20), c.expected);
  }
}

class PanesInFrameTest : public vxtest::AudioAppTest {
 protected:
  void SetUp() override {
    vxtest::AudioAppTest::SetUp();
    app::RegisterProgramWindows();
  }
  void TearDown() override {
    vxtest::AudioAppTest::TearDown();
    app::RegisterToolWindow(resources::ToolWindowKey::XYDisplay, nullptr);
    app::RegisterToolWindow(resources::ToolWindowKey::CursorPosition, nullptr);
  }
};

TEST_F(PanesInFrameTest, CursorWindowFollowsTheActiveViewAndReopensAtStartUp) {
  Start({});
  ASSERT_NE(Frame()->Pane(ID_VUMETER_PANE)->findChild<views::CVuMeter*>(), nullptr);
  Frame()->OnCommand(ID_WINDOW_TIMEDISPLAY);
  views::CDisplayInfo* window = views::CDisplayInfo::Instance();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->CursorText, "--:--:--:--");
  EXPECT_EQ(window->SpanText, "--:--:--:--");
  EXPECT_EQ(platform::GetProfileInt("DispWindow", "LastState", 0), 1);

  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Settle();
  Frame()->OnCommand(ID_EDIT_SELECTALL);
  Frame()->UpdateIndicators();
  EXPECT_EQ(window->StartText, "00:00.0000");
  EXPECT_EQ(window->StopText, "00:00.1000");
  EXPECT_EQ(window->SpanText, "00:00.1000");
  EXPECT_EQ(window->CursorText, "--:--:--:--");  // the play cursor is hidden

  // Fonts follow the height.
  window->resize(300, 200);
  EXPECT_EQ(window->CursorFont().pixelSize(), 80);
  EXPECT_EQ(window->LabelFont().pixelSize(), 40);

  // The frame's command closes it and leaves it to come back at the next start.
  Frame()->OnCommand(ID_WINDOW_TIMEDISPLAY);
  Settle();
  EXPECT_EQ(views::CDisplayInfo::Instance(), nullptr);
  EXPECT_EQ(platform::GetProfileInt("DispWindow", "LastState", 0), 1);
  m_app->ExitInstance();
  m_app.reset();
  Settle();
  Start({});
  Settle();
  EXPECT_NE(views::CDisplayInfo::Instance(), nullptr);
}

TEST_F(PanesInFrameTest, HistoryPaneShowsAndDropsEditsButNeverTheOpenRow) {
  Start({});
  GetGlobals().SingleFileMode = 1;
  auto* pane = Frame()->Pane(ID_HISTORY_PANE)->findChild<views::CHistoryView*>();
  ASSERT_NE(pane, nullptr);
  QListWidget* list = pane->List();
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), "History List");
  pane->OnDeleteRow(0);  // the placeholder with no document: the list is emptied, nothing asked
  EXPECT_EQ(m_boxes.Count(), 0u);

  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  auto* view = dynamic_cast<CVexorView*>(Frame()->ActiveView());
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 2; ++i) {
    view->SourcePane.SetSelectionStart(0);
    view->SourcePane.SetSelectionEnd(400);
    Frame()->OnCommand(ID_EDIT_CUT);
  }
  Settle();
  ASSERT_EQ(list->count(), 3);
  EXPECT_TRUE(list->item(0)->text().startsWith("Open: take.wav"));
  EXPECT_TRUE(list->item(1)->text().startsWith("Cut: Start ")) << list->item(1)->text().toStdString();
  EXPECT_EQ(pane->CurrentRow(), 2);
  // In a narrow pane a row wraps to as many lines as its text needs rather than being cut off.
  pane->resize(150, 400);
  list->doItemsLayout();
  for (int row = 0; row < list->count(); ++row) {
    const QRect shown = list->visualItemRect(list->item(row));
    EXPECT_LE(shown.right(), list->viewport()->width()) << row;
    const QRect needed = list->fontMetrics().boundingRect(QRect(0, 0, shown.width() - 6, 10000),
                                                          Qt::TextWordWrap, list->item(row)->text());
    EXPECT_GE(shown.height(), needed.height()) << list->item(row)->text().toStdString();
  }
  EXPECT_EQ(list->item(1)->toolTip(), list->item(1)->text());

  // Row 0 is never dropped and nothing is asked.
  pane->OnDeleteRow(0);
  EXPECT_EQ(m_boxes.Count(), 0u);
  EXPECT_EQ(list->count(), 3);
  // "No" keeps the edits; a double click with "Yes" drops that edit and the later ones.
  m_boxes.Answer({platform::IDNO});
  pane->OnDeleteRow(1);
  EXPECT_EQ(list->count(), 3);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_NE(m_boxes.LastText().find("up to an including this one: Cut: Start"), std::string::npos);
  m_boxes.Answer({platform::IDYES});
  list->show();
  Frame()->show();
  Settle();
  const QRect row1 = list->visualItemRect(list->item(1));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row1.center());
  Settle();
  EXPECT_EQ(m_boxes.Count(), 2u);
  ASSERT_EQ(list->count(), 1);
  EXPECT_TRUE(list->item(0)->text().startsWith("Open: take.wav"));
}

TEST_F(PanesInFrameTest, TaskLinksSendTheirCommandsAndGreyWhenTheCommandIs) {
  Start({});
  auto* pane = Frame()->Pane(ID_TASKS_PANE)->findChild<views::CTaskPane*>();
  ASSERT_NE(pane, nullptr);
  size_t links = 0;
  for (const auto& group : resources::TaskPaneGroups())
    for (const auto& task : group.tasks) links += task.command != 0;
  ASSERT_EQ(pane->Links().size(), links);
  EXPECT_EQ(pane->Links().front().first->text(), "Record Audio...");
  EXPECT_EQ(pane->Links().back().first->text(), "Vexmont User Forums");
  Frame()->UpdateCommandUI();
  QToolButton* phase = nullptr;
  for (const auto& [button, command] : pane->Links()) {
    if (command == 32896) phase = button;
  }
  ASSERT_NE(phase, nullptr);
  EXPECT_TRUE(phase->isEnabled());
  phase->click();
  EXPECT_EQ(Frame()->ToolWindow(resources::ToolWindowKey::XYDisplay), nullptr);  // posted: it runs after the click
  Settle();
  ASSERT_NE(Frame()->ToolWindow(resources::ToolWindowKey::XYDisplay), nullptr);
  Frame()->OnCommand(ID_VIEW_XYDISPLAY);
  Settle();
  EXPECT_EQ(Frame()->ToolWindow(resources::ToolWindowKey::XYDisplay), nullptr);
  // A tool nobody registered stays greyed.
  app::RegisterToolWindow(resources::ToolWindowKey::XYDisplay, nullptr);
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(phase->isEnabled());
}

TEST_F(PanesInFrameTest, AltSAndTheForensicsMenuShowAndHideTheSpectrogram) {
  Start({});
  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Settle();
  auto* view = dynamic_cast<CVexorView*>(Frame()->ActiveView());
  ASSERT_NE(view, nullptr);
  QAction* action = Frame()->Action(ID_FORENSICS_VIEWSPECTROGRAM);
  EXPECT_EQ(action->shortcut(), QKeySequence("Alt+S"));
  // The entry stands in the Forensics menu.
  bool inMenu = false;
  for (QAction* top : Frame()->menuBar()->actions())
    if (top->menu() && QString(top->text()).remove('&') == "Forensics") inMenu = top->menu()->actions().contains(action);
  EXPECT_TRUE(inMenu);
  // The key, as the user presses it on the main window.
  Frame()->show();
  Frame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
  QTest::keyClick(Frame(), Qt::Key_S, Qt::AltModifier);
  Settle();
  EXPECT_TRUE(view->GetAnalysisDisplay());
  EXPECT_FALSE(view->GetHistogram());
  Frame()->UpdateCommandUI();
  EXPECT_TRUE(action->isChecked());
  action->trigger();
  Settle();
  EXPECT_FALSE(view->GetAnalysisDisplay());
  // Esc closes it again, wherever the focus is in the window (here the Tasks Pane's).
  QTest::keyClick(Frame(), Qt::Key_S, Qt::AltModifier);
  Settle();
  ASSERT_TRUE(view->GetAnalysisDisplay());
  QWidget* tasks = Frame()->Pane(ID_TASKS_PANE)->widget();
  tasks->setFocus();
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : tasks, Qt::Key_Escape);
  Settle();
  EXPECT_FALSE(view->GetAnalysisDisplay());
}

// A voice: a 150 Hz harmonic series (harmonics falling 6 dB per octave) with a 5 Hz vibrato, its
// peak at `peak` of full scale, over white noise at `noise`; 1 s at 44.1 kHz, mono.
std::vector<int32_t> Voice(double peak, double noise) {
  constexpr int kRate = 44100, kFrames = 44100;
  std::vector<double> voice(kFrames, 0.0);
  double phase = 0.0, top = 0.0;
  for (int i = 0; i < kFrames; ++i) {
    phase += 2.0 * M_PI * 150.0 * (1.0 + 0.03 * std::sin(2.0 * M_PI * 5.0 * i / kRate)) / kRate;
    for (int k = 1; k <= 20; ++k) voice[static_cast<size_t>(i)] += std::sin(k * phase) / k;
    top = std::max(top, std::abs(voice[static_cast<size_t>(i)]));
  }
  std::vector<int32_t> samples = vxtest::Noise(noise, kFrames);
  for (int i = 0; i < kFrames; ++i)
    samples[static_cast<size_t>(i)] += static_cast<int32_t>(voice[static_cast<size_t>(i)] / top * peak * vxtest::kFullScale);
  return samples;
}

TEST_F(PanesInFrameTest, AltSColoursTheSpectrogramFromTheFilesOwnLevels) {
  Start({});
  GetGlobals().SingleFileMode = 1;
  Frame()->show();
  Frame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
  struct Level {
    const char* name;
    double peak, noise;
    double topDb = 0, floorDb = 0;
  } levels[] = {{"loud.wav", 0.9, 0.009}, {"quiet.wav", 0.003, 0.00003}};  // -1 and -50 dBFS, noise 40 dB down
  for (Level& level : levels) {
    SCOPED_TRACE(level.name);
    vxtest::WavSpec spec;
    spec.bitsPerSample = 24;
    vxtest::WriteWav(m_temp / level.name, spec, Voice(level.peak, level.noise));
    ASSERT_EQ(m_app->OpenWaveFile((m_temp / level.name).string()), 0);
    Settle();
    auto* view = dynamic_cast<CVexorView*>(Frame()->ActiveView());
    ASSERT_NE(view, nullptr);
    QTest::keyClick(Frame(), Qt::Key_S, Qt::AltModifier);
    CWaveDisp& pane = view->SourcePane;
    ASSERT_TRUE(vxtest::WaitUntil(
        [&] { return pane.AnalysisMode && !pane.LevelRangeFromFile && !pane.AnalysisImage.Empty() && !pane.NeedsRecolour(); },
        [] { Settle(); }));
    level.topDb = pane.TopDb;
    level.floorDb = pane.FloorDb;
    EXPECT_EQ(pane.Controls.GainSliderPos, pane.Gain);
    EXPECT_EQ(pane.Controls.OffsetSliderPos, pane.Offset);
    // The harmonics take the far end of the palette and the noise between them its near end,
    // whatever the file's level.
    std::unordered_map<uint32_t, int> index;
    for (size_t i = 0; i < pane.Palette.size(); ++i) index.emplace(static_cast<uint32_t>(pane.Palette[i]) & 0xFFFFFF, static_cast<int>(i));
    const CAnalysisImage& image = pane.AnalysisImage;
    std::vector<int> levelsSeen;
    for (int32_t row = 0; row < image.Height; ++row)
      for (int32_t column = 0; column < image.Width; ++column) {
        const uint8_t* px = image.Bits.data() + static_cast<size_t>(row) * image.Stride + static_cast<size_t>(column) * 3;
        const uint32_t colour = static_cast<uint32_t>(px[2]) | static_cast<uint32_t>(px[1]) << 8 | static_cast<uint32_t>(px[0]) << 16;
        const auto found = index.find(colour);
        levelsSeen.push_back(found == index.end() ? -1 : found->second);
      }
    ASSERT_FALSE(levelsSeen.empty());
    // The top eighth of the rows lies above every harmonic: noise only.
    std::vector<int> noise(levelsSeen.end() - static_cast<std::ptrdiff_t>(image.Width) * (image.Height / 8), levelsSeen.end());
    std::sort(noise.begin(), noise.end());
    std::sort(levelsSeen.begin(), levelsSeen.end());
    const double size = static_cast<double>(pane.Palette.size());
    EXPECT_LT(noise[noise.size() / 2], 0.25 * size);                       // the noise: pale
    EXPECT_GT(levelsSeen[levelsSeen.size() * 999 / 1000], 0.75 * size);  // the harmonics: deep
    QTest::keyClick(Frame(), Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(view->GetAnalysisDisplay());
  }
  // The range moved with the file: its top by about the 49.5 dB between the two voices.
  EXPECT_NEAR(levels[0].topDb - levels[1].topDb, 49.5, 4.0);
  for (const Level& level : levels) EXPECT_LT(level.floorDb, level.topDb - 20.0) << level.name;
}

// A selection is drawn as a band of the selection colour in a frame of a darker shade; Select All,
// from its key or its menu entry, fills and frames the whole view, zoomed in or not.
TEST_F(PanesInFrameTest, SelectAllFillsAndFramesTheWholeView) {
  Start({});
  Frame()->show();
  Frame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
  QAction* selectAll = Frame()->Action(ID_EDIT_SELECTALL);
  ASSERT_EQ(selectAll->shortcut(), QKeySequence("Ctrl+A"));
  struct Case {
    int fastEdit, channels;
    bool zoomed, key;
  } cases[] = {{1, 1, false, true}, {1, 2, true, false}, {0, 2, false, true}, {0, 1, true, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "FastEdit " << c.fastEdit << ", " << c.channels << " channels, zoomed "
                                    << c.zoomed << ", key " << c.key);
    GetGlobals().SingleFileMode = c.fastEdit;
    ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take" + std::to_string(++n) + ".wav", c.channels)), 0);
    Settle();
    auto* view = dynamic_cast<CVexorView*>(Frame()->ActiveView());
    ASSERT_NE(view, nullptr);
    CWaveDisp& pane = view->SourcePane;
    if (c.zoomed) {
      pane.SetVisibleRange(pane.Length / 4, pane.Length / 2);
      pane.Redraw();
    }
    // A short selection first, so that the command has something to change.
    const uint32_t frame = static_cast<uint32_t>(2 * c.channels);
    pane.SetSelectionStart(pane.ViewStart + 40 * frame);
    pane.SetSelectionEnd(pane.ViewStart + 80 * frame);
    pane.Redraw();
    Settle();
    auto plotShare = [&](const QColor& colour, bool topRowOnly) {
      const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const PaneRectangle r = pane.PaneRect;
      const int plotTop = r.top + 1, plotBottom = r.bottom - pane.TimeAxisHeight;
      int hits = 0, all = 0;
      for (int y = plotTop; y < (topRowOnly ? plotTop + 1 : plotBottom); ++y)
        for (int x = pane.PlotLeft() + 2; x < r.right - 2; ++x, ++all) hits += shown.pixel(x, y) == colour.rgb();
      return all ? static_cast<double>(hits) / all : 0.0;
    };
    const QColor selection = ToQColor(pane.SelColour);
    const QColor frameColour = SelectionFrameColour(selection);
    EXPECT_LT(plotShare(selection, false), 0.5);
    if (c.key)
      QTest::keyClick(Frame(), Qt::Key_A, Qt::ControlModifier);
    else
      selectAll->trigger();
    Settle();
    EXPECT_EQ(pane.SelStart, 0u);
    EXPECT_EQ(pane.SelEnd, pane.Length);
    EXPECT_GT(plotShare(selection, false), 0.8);
    EXPECT_GT(plotShare(frameColour, true), 0.95);
  }
}

TEST_F(PanesInFrameTest, PropertiesPaneShowsTheActiveViewsPositionsAndSharesThePlayButtons) {
  Start({});
  auto* pane = Frame()->Pane(ID_PROPERTIES_PANE)->findChild<views::CPlayEditWnd*>();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->ModeCombo()->count(), 2);
  EXPECT_EQ(pane->ModeCombo()->currentText(), "File Properties");
  EXPECT_EQ(pane->Edit(views::CPlayEditWnd::kStartEdit)->text(), "Start Pos");
  EXPECT_TRUE(pane->Edit(views::CPlayEditWnd::kCursorEdit)->isReadOnly());
  // The same actions as the frame's Play Controls: one state, one routing.
  EXPECT_TRUE(pane->PropToolBar()->actions().contains(Frame()->Action(ID_PLAY_FILE)));
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Settle();
  Frame()->OnCommand(ID_EDIT_SELECTALL);
  Frame()->UpdateIndicators();
  EXPECT_EQ(pane->Edit(views::CPlayEditWnd::kStartEdit)->text(), "00:00.0000");
  EXPECT_EQ(pane->Edit(views::CPlayEditWnd::kStopEdit)->text(), "00:00.1000");
  EXPECT_EQ(pane->Edit(views::CPlayEditWnd::kCursorEdit)->text(), "--:--:--:--");
  // Each box has its caption to its left, and a time past an hour fits in it at any font size.
  for (int pointSize : {9, 18}) {
    QFont font = pane->font();
    font.setPointSize(pointSize);
    pane->setFont(font);
    pane->resize(pane->minimumSizeHint().expandedTo(pane->minimumSize()));
    QApplication::processEvents();
    for (auto [id, text] : {std::pair{views::CPlayEditWnd::kStartEdit, "Start:"},
                            std::pair{views::CPlayEditWnd::kStopEdit, "Stop:"},
                            std::pair{views::CPlayEditWnd::kCursorEdit, "Cursor:"}}) {
      QLineEdit* edit = pane->Edit(id);
      QLabel* caption = pane->Caption(id);
      ASSERT_NE(caption, nullptr);
      EXPECT_EQ(caption->text(), text);
      EXPECT_EQ(caption->buddy(), edit);
      EXPECT_LE(caption->geometry().right(), edit->geometry().left()) << text;
      EXPECT_EQ(caption->geometry().center().y(), edit->geometry().center().y()) << text;
      EXPECT_GE(edit->contentsRect().width(), edit->fontMetrics().horizontalAdvance("-01:02:03.4567")) << pointSize;
    }
  }
}

}  // namespace
