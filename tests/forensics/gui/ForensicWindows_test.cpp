// The forensic tool windows in the running program: each opened by its command over a generated
// recording, run, read and closed; exports written through the file dialog and compared byte for
// byte; settings read back with their limits.
#include <QApplication>
#include <QMenu>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <sstream>

#include "AppTestSupport.h"
#include "app/HistogramPage.h"
#include "app/program/ProgramWindows.h"
#include "document/VexorDoc.h"
#include "filters/dialogs/GraphPlotView.h"
#include "forensics/ForensicReports.h"
#include "forensics/FrequencyTracker.h"
#include "forensics/Sha1.h"
#include "forensics/gui/AnalysisDialogs.h"
#include "forensics/gui/CompareHistoDlg.h"
#include "forensics/gui/ForensicWindowSupport.h"
#include "forensics/gui/FreqTrackerDlg.h"
#include "forensics/gui/SoundSearchDlg.h"
#include "forensics/gui/ViZederoradDlg.h"
#include "forensics/ViZederoradFilter.h"
#include <QMouseEvent>
#include "forensics/gui/VoiceIdWindow.h"
#include "filters/framework/SaveParms.h"
#include "platform/Globals.h"
#include <QTest>
#include <QTimer>
#include <fstream>
#include "filters/framework/VxFilter.h"
#include "platform/FileDialog.h"
#include "ui/NumEdit.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "resources/ResourceIds.h"
#include "support/DelimitedReader.h"
#include "support/FrameworkTestUtil.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "views/VexorView.h"

namespace {

using namespace vxtest;
using namespace forensic_gui;

// A 120 Hz pulse train through resonators at the given formants, at half full scale.
std::vector<int32_t> Vowel(int fs, int frames, const std::vector<double>& formants) {
  std::vector<double> pulses(frames, 0.0), x(frames, 0.0);
  for (int n = 0; n < frames; n += fs / 120) pulses[n] = 1.0;
  for (double f : formants) {
    const double r = std::exp(-M_PI * 80.0 / fs), theta = 2 * M_PI * f / fs;
    const double a1 = -2 * r * std::cos(theta), a2 = r * r;
    const double gain = std::abs(1.0 + a1 * std::polar(1.0, -theta) + a2 * std::polar(1.0, -2 * theta));
    double y1 = 0, y2 = 0;
    for (int n = 0; n < frames; ++n) {
      const double y = pulses[n] - a1 * y1 - a2 * y2;
      y2 = y1;
      y1 = y;
      x[n] += y * gain;
    }
  }
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::abs(v));
  std::vector<int32_t> s(frames);
  for (int n = 0; n < frames; ++n) s[n] = int32_t(std::lround(x[n] / peak * 0.5 * kFullScale));
  return s;
}

class ForensicWindowsTest : public AudioAppTest {
 protected:
  void SetUp() override {
    AudioAppTest::SetUp();
    platform::FileDialogResponder::Instance().Clear();
  }
  void TearDown() override {
    platform::FileDialogResponder::Instance().Clear();
    AudioAppTest::TearDown();
  }
  void StartTheProgram() {
    platform::WriteProfileInt("Tip", "StartUp", 1);
    m_app = std::make_unique<app::CVexorApp>(false);
    ASSERT_TRUE(app::StartProgram(*m_app, {}));
    QApplication::processEvents();
  }
  // The Frequency Tracker's click on the 1 kHz tone's row of the spectrogram, a tenth of a second in;
  // returns once the window lists the track.
  void ClickTheTone(CVexorView* view, CFreqTrackerDlg* window) {
    CWaveDisp& pane = AnalysisPane(*view);
    int row = 0;
    for (int y = pane.PaneRect.top + 1; y < pane.PaneRect.bottom - pane.TimeAxisHeight; ++y)
      if (std::abs(pane.RowToFrequency(y) - 1000) < std::abs(pane.RowToFrequency(row) - 1000)) row = y;
    const int column = std::max(pane.PlotLeft() + 2, pane.PositionToPixel(static_cast<uint32_t>(0.1 * 88200)));
    if (app::CSplashWnd* splash = app::CSplashWnd::Current()) QTest::mouseClick(splash, Qt::LeftButton);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(column, row));
    ASSERT_TRUE(WaitUntil([&] { return window->List()->topLevelItemCount() > 10; }, [] { Settle(); }));
  }
  std::string Write(const std::string& name, const std::vector<int32_t>& samples, int channels = 1) {
    WavSpec spec;
    spec.channels = channels;
    WriteWav(m_temp / name, spec, samples);
    return (m_temp / name).string();
  }
  CVexorView* Open(const std::string& path, bool fastEdit) {
    GetGlobals().SingleFileMode = fastEdit ? 1 : 0;
    EXPECT_EQ(m_app->OpenWaveFile(path), 0);
    Settle();
    return CVexorView::GetActiveWaveView();
  }
  static void Select(CWaveDisp& pane, double fromSeconds, double toSeconds) {
    const double bytesPerSecond = double(pane.SampleRate) * pane.BlockAlign;
    pane.SelStart = static_cast<uint32_t>(fromSeconds * bytesPerSecond) / pane.BlockAlign * pane.BlockAlign;
    pane.SelEnd = static_cast<uint32_t>(toSeconds * bytesPerSecond) / pane.BlockAlign * pane.BlockAlign;
  }
  void Trigger(unsigned id) {
    Frame()->UpdateCommandUI();
    ASSERT_TRUE(Frame()->Action(id)->isEnabled()) << id;
    Frame()->Action(id)->trigger();
    Settle();
  }
  // A click on a window's button, as the user makes it. The splash, still up in tests, takes the
  // first press and goes: a user clicks it away first.
  void Click(ui::CDialog* window, unsigned id) {
    if (app::CSplashWnd* splash = app::CSplashWnd::Current()) QTest::mouseClick(splash, Qt::LeftButton);
    QTest::mouseClick(window->GetDlgItem(id), Qt::LeftButton);
    Settle();
  }
  static int Shown(const QString& title) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == title) {
        ++n;
        EXPECT_LE(w->frameGeometry().width(), 1366) << title.toStdString();
        EXPECT_LE(w->frameGeometry().height(), 768) << title.toStdString();
      }
    return n;
  }
};

TEST_F(ForensicWindowsTest, EachCommandOpensItsWindowOnceAndBringsItBack) {
  StartTheProgram();
  Open(MakeWave("take.wav"), false);
  const std::pair<unsigned, const char*> windows[] = {
      {ID_FORENSICS_VOICEID, "Voice ID"},
      {ID_FORENSICS_COMPAREHISTOGRAM, "Comparitive Histograms"},
      {ID_AUTHENTHICATION_FREQUENCYTRACKING, "Spectral Frequency Tracker"},
      {ID_WFSTATS, "Waveform Statistics"},
      {ID_EDITDETECTION_DCOFFSETDETECTOR, "Vuviradu Vazarudu"},
  };
  for (const auto& [id, title] : windows) {
    SCOPED_TRACE(title);
    Trigger(id);
    EXPECT_EQ(Shown(title), 1);
    Trigger(id);
    EXPECT_EQ(Shown(title), 1);
  }
  // The tracker follows clicks on the spectrogram, so opening it shows one.
  EXPECT_TRUE(CVexorView::GetActiveWaveView()->GetAnalysisDisplay());
  // Closing clears the open-window pointers the panes look at.
  CVoiceID::Instance()->close();
  CFreqTrackerDlg::Instance()->close();
  Settle();
  EXPECT_EQ(VoiceIdWindow(), nullptr);
  EXPECT_EQ(FreqTrackerWindow(), nullptr);
  EXPECT_EQ(Shown("Voice ID"), 0);
  Trigger(ID_FORENSICS_VOICEID);
  EXPECT_EQ(Shown("Voice ID"), 1);
}

TEST_F(ForensicWindowsTest, VoiceIdListsTheVowelsFormantsAndExportsThem) {
  platform::WriteProfileInt(settings::kMainSection, "VoiceIDFmts", 30);
  StartTheProgram();
  CVexorView* view = Open(Write("vowel.wav", Vowel(44100, 22050, {700, 1200, 2500})), true);
  ASSERT_NE(view, nullptr);
  Trigger(ID_FORENSICS_VOICEID);
  CVoiceID* window = CVoiceID::Instance();
  ASSERT_NE(window, nullptr);
  // A stored count beyond the limit reads as 10.
  EXPECT_EQ(window->GetDlgItemAs<QSpinBox>(CVoiceID::kMaxFormants)->value(), 10);

  // Without a spectrogram the analysis asks for one and computes nothing.
  Click(window, CVoiceID::kFind);
  EXPECT_EQ(m_boxes.LastText().rfind("To use Voice ID", 0), 0u);
  EXPECT_EQ(window->List()->topLevelItemCount(), 0);

  view->ShowAnalysisDisplay(true, false);
  Settle();
  Select(view->SourcePane, 0.0, 0.5);
  Click(window, CVoiceID::kFind);
  const std::list<FormantTrack>& tracks = view->SourcePane.FormantTracks;
  ASSERT_FALSE(tracks.empty());
  ASSERT_EQ(window->List()->topLevelItemCount(), static_cast<int>(tracks.size()));
  // Rows as the list shows them: numbered from 1, "%8.1f" frequencies, dB against full scale
  // (a half-scale vowel never reaches 0 dB), the strongest track's delta 0.
  const QTreeWidgetItem* first = window->List()->topLevelItem(0);
  EXPECT_EQ(first->text(0), "1");
  bool anyZeroDelta = false;
  for (int i = 0; i < window->List()->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = window->List()->topLevelItem(i);
    EXPECT_LT(row->text(3).toDouble(), -6.0);
    anyZeroDelta = anyZeroDelta || row->text(4).trimmed() == "0.0";
  }
  EXPECT_TRUE(anyZeroDelta);

  // The export: a mixed-case ".CSV" writes commas, ".txt" tabs, both with CR LF and the file lines.
  FormantFileInfo info{view->SourcePane.WavePath, 44100, 16, 1};
  const std::pair<std::string, bool> exports[] = {{"tracks.CSV", true}, {"tracks.txt", false}};
  for (const auto& [name, comma] : exports) {
    platform::FileDialogResponder::Instance().QueueAnswer((m_temp / name).string());
    window->ExportFormants();
    EXPECT_EQ(ReadBytes(m_temp / name), BuildFormantExport(tracks, info, comma, false)) << name;
  }
  EXPECT_EQ(platform::GetProfileInt("VoiceID", "LastExportType", -1), 0);
  EXPECT_EQ(platform::GetProfileString("VoiceID", "LastExportPath"), (m_temp / "tracks.txt").string());
  // The clipboard gets the table with tabs and LF line ends, without the file lines.
  window->CopyFormants();
  const std::string copied = QApplication::clipboard()->text().toStdString();
  EXPECT_EQ(copied, FormatTrackTable(tracks, 44100.0 * 2, '\t', false, "\n"));
  // A file that cannot be created: message 782 and no file.
  const size_t before = m_boxes.Count();
  platform::FileDialogResponder::Instance().QueueAnswer((m_temp / "missing" / "tracks.csv").string());
  window->ExportFormants();
  EXPECT_EQ(m_boxes.Count(), before + 1);
  EXPECT_NE(m_boxes.LastText().find("ERROR: An error occurred creating"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(m_temp / "missing" / "tracks.csv"));

  // Closing writes the settings back: the count as shown.
  window->close();
  Settle();
  EXPECT_EQ(platform::GetProfileInt(settings::kMainSection, "VoiceIDFmts", -1), 10);
}

// Chooses an entry of the Voice ID window's File menu, as the user does: the button, then the
// entry and Return.
void ChooseFromFileMenu(ui::CDialog* window, const QString& entry) {
  std::function<void()> choose = [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) {
      QTimer::singleShot(5, choose);
      return;
    }
    for (QAction* action : menu->actions())
      if (action->text() == entry) menu->setActiveAction(action);
    QTest::keyClick(menu, Qt::Key_Return);
  };
  QTimer::singleShot(0, choose);
  if (app::CSplashWnd* splash = app::CSplashWnd::Current()) QTest::mouseClick(splash, Qt::LeftButton);
  QTest::mouseClick(window->GetDlgItem(CVoiceID::kFileMenu), Qt::LeftButton);
  QApplication::processEvents();
}

// The exports of a 1.5-s vowel from a file whose name holds a comma and quotes, chosen from the
// window's File menu as the user makes them and read back by python3's csv reader: the comma-
// separated and the text file and the clipboard copy each give one cell a field, a row a track as
// the window lists it, and a time above every value, each the start of that value's own frame.
TEST_F(ForensicWindowsTest, VoiceIdExportsReadBackByACsvReaderAsTheWindowListsThem) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 reads the exports back";
  StartTheProgram();
  const std::string name = "vowel, take \"2\".wav";
  CVexorView* view = Open(Write(name, Vowel(44100, 66150, {700, 1200, 2500})), true);
  ASSERT_NE(view, nullptr);
  Trigger(ID_FORENSICS_VOICEID);
  CVoiceID* window = CVoiceID::Instance();
  ASSERT_NE(window, nullptr);
  view->ShowAnalysisDisplay(true, false);
  Settle();
  Select(view->SourcePane, 0.0, 1.5);
  Click(window, CVoiceID::kFind);
  const std::list<FormantTrack>& tracks = view->SourcePane.FormantTracks;
  ASSERT_FALSE(tracks.empty()) << m_boxes.LastText();
  const QTreeWidget* list = window->List();
  ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(tracks.size()));

  platform::FileDialogResponder::Instance().QueueAnswer((m_temp / "formants.csv").string());
  ChooseFromFileMenu(window, "Export to a file...");
  const std::vector<platform::FileDialogRequest> asked = platform::FileDialogResponder::Instance().Shown();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].initialName, "FormantExport.csv");
  EXPECT_EQ(asked[0].filter.rfind("Comma Separated (*.csv)|*.csv|", 0), 0u)
      << "the comma-separated type is offered first for a .csv name: " << asked[0].filter;
  EXPECT_EQ(asked[0].defaultExtension, "csv");
  platform::FileDialogResponder::Instance().QueueAnswer((m_temp / "formants.txt").string());
  ChooseFromFileMenu(window, "Export to a file...");
  ChooseFromFileMenu(window, "Copy Formants to the Clipboard");
  WriteBytes(m_temp / "copied.txt", QApplication::clipboard()->text().toStdString());

  // 20-ms frames of 882 samples: 75 in the selection.
  constexpr double kFrameSeconds = 882.0 / 44100;
  constexpr double kBytesPerSecond = 44100.0 * 2;
  const std::tuple<const char*, char, bool> exports[] = {
      {"formants.csv", ',', true}, {"formants.txt", '\t', true}, {"copied.txt", '\t', false}};
  for (const auto& [file, separator, withFileLines] : exports) {
    SCOPED_TRACE(file);
    const auto rows = ReadDelimitedWithPython(m_temp / file, separator);
    ASSERT_TRUE(rows.has_value()) << ReadBytes(m_temp / file);
    const auto timeRow =
        std::find_if(rows->begin(), rows->end(), [](const auto& r) { return !r.empty() && r[0] == "Time (s)"; });
    ASSERT_NE(timeRow, rows->end());
    const std::vector<std::string>& times = *timeRow;
    // Every column is a frame of the selection, the first at its start, each a plain number.
    EXPECT_LE(times.size() - 1, 75u);
    EXPECT_EQ(times[1], "0.0000");
    auto track = tracks.begin();
    auto row = timeRow + 1;
    for (int i = 0; i < list->topLevelItemCount(); ++i, ++row, ++track) {
      ASSERT_NE(row, rows->end());
      const QTreeWidgetItem* shown = list->topLevelItem(i);
      // The row's label numbers the track as the list does; its first and last values are the
      // list's start and end frequencies.
      ASSERT_EQ((*row)[0], "F" + shown->text(0).toStdString() + " (Hz)");
      std::vector<double> values;
      for (size_t cell = 1; cell < row->size(); ++cell) {
        if ((*row)[cell].empty()) continue;
        ASSERT_LT(cell, times.size()) << (*row)[0] << ": a value without a time";
        const double value = std::stod((*row)[cell]);
        EXPECT_NEAR(std::stod(times[cell]), track->startPosition / kBytesPerSecond + values.size() * kFrameSeconds,
                    5e-5)
            << (*row)[0] << " cell " << cell;
        values.push_back(value);
      }
      ASSERT_EQ(values.size(), track->frequencies.size()) << (*row)[0];
      EXPECT_NEAR(values.front(), shown->text(1).toDouble(), 0.05) << (*row)[0];
      EXPECT_NEAR(values.back(), shown->text(2).toDouble(), 0.005) << (*row)[0];
      if (i == 0)
        std::printf("%s: list row [%s | %s | %s] read back as %s with %zu values %.2f .. %.2f\n", file,
                    shown->text(0).toUtf8().constData(), shown->text(1).toUtf8().constData(),
                    shown->text(2).toUtf8().constData(), (*row)[0].c_str(), values.size(), values.front(),
                    values.back());
    }
    if (withFileLines) {
      // The file lines, each one field however many commas or quotes they hold.
      ASSERT_GE(rows->end() - row, 3);
      EXPECT_EQ(*row++, std::vector<std::string>{"File Information"});
      EXPECT_EQ(*row++, std::vector<std::string>{"File Name: " + (m_temp / name).string()});
      EXPECT_EQ(*row++, std::vector<std::string>{"Sample Rate: 44100 Hz, 16 bits, 1 channel"});
      std::printf("%s: %zu rows; file lines read back as one cell each: [%s] [%s]\n", file, rows->size(),
                  (row - 2)->front().c_str(), (row - 1)->front().c_str());
    }
    EXPECT_EQ(row, rows->end());
  }
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A file opened by a name relative to the folder the program runs in is named in the export by its
// whole path; closing the window takes its formant labels off the spectrogram at once.
TEST_F(ForensicWindowsTest, VoiceIdExportNamesTheWholePathAndClosingTakesTheLabelsOff) {
  StartTheProgram();
  Write("vowel.wav", Vowel(44100, 22050, {700, 1200, 2500}));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(m_temp.path());
  CVexorView* view = Open("vowel.wav", false);
  std::filesystem::current_path(before);
  ASSERT_NE(view, nullptr);
  Trigger(ID_FORENSICS_VOICEID);
  CVoiceID* window = CVoiceID::Instance();
  ASSERT_NE(window, nullptr);
  view->ShowAnalysisDisplay(true, false);
  Settle();
  // In Classic Edit the spectrogram, and so the labels, are on the lower pane.
  CWaveDisp& shown = AnalysisPane(*view);
  Select(shown, 0.0, 0.5);
  Click(window, CVoiceID::kFind);
  ASSERT_FALSE(shown.FormantTracks.empty()) << m_boxes.LastText();

  platform::FileDialogResponder::Instance().QueueAnswer((m_temp / "tracks.csv").string());
  window->ExportFormants();
  EXPECT_NE(ReadBytes(m_temp / "tracks.csv").find("File Name: " + (m_temp / "vowel.wav").string() + "\r\n"),
            std::string::npos);

  PaintCounter counter;
  view->installEventFilter(&counter);
  Click(window, platform::IDCANCEL);
  view->removeEventFilter(&counter);
  EXPECT_EQ(CVoiceID::Instance(), nullptr);
  EXPECT_GT(counter.paints, 0) << "the view is drawn again, without the labels";
}

TEST_F(ForensicWindowsTest, VoiceIdSettingsRestoreTheDialogsDefaultsAndRefuseOutOfRange) {
  CVoiceIDSettingsDlg dialog;
  bool checked = false;
  QTimer::singleShot(0, [&] {
    dialog.SendCommand(CVoiceIDSettingsDlg::kRestoreDefaults);
    EXPECT_EQ(dialog.GetDlgItemInt(CVoiceIDSettingsDlg::kWindow), 30);
    EXPECT_EQ(dialog.GetDlgItemInt(CVoiceIDSettingsDlg::kSmoothing), 7);
    EXPECT_EQ(dialog.GetDlgItemInt(CVoiceIDSettingsDlg::kMaxF), 5000);
    EXPECT_EQ(dialog.GetDlgItemInt(CVoiceIDSettingsDlg::kMinF), 80);
    EXPECT_FALSE(dialog.IsDlgButtonChecked(CVoiceIDSettingsDlg::kPreEmphasis));
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CVoiceIDSettingsDlg::kStartAtF0));
    // 4 ms is below the window's range: OK is refused with the range message.
    dialog.SetDlgItemInt(CVoiceIDSettingsDlg::kWindow, 4);
    dialog.SendCommand(platform::IDOK);
    EXPECT_TRUE(dialog.isVisible());
    dialog.SetDlgItemInt(CVoiceIDSettingsDlg::kWindow, 5);
    dialog.SendCommand(platform::IDOK);
    checked = true;
  });
  ASSERT_EQ(dialog.DoModal(), platform::IDOK);
  EXPECT_TRUE(checked);
  EXPECT_EQ(dialog.m_windowMs, 5);
  EXPECT_EQ(dialog.m_numbering, 1);
}

TEST_F(ForensicWindowsTest, ComparativeHistogramsDrawTwoCapturesAndClear) {
  StartTheProgram();
  // One second loud, one second silent.
  std::vector<int32_t> samples = Tone(440, 0.8, 44100, 44100);
  samples.resize(88200, 0);
  CVexorView* view = Open(Write("two.wav", samples), false);
  ASSERT_NE(view, nullptr);
  Trigger(ID_FORENSICS_COMPAREHISTOGRAM);
  CCompareHistoDlg* window = CCompareHistoDlg::Instance();
  ASSERT_NE(window, nullptr);
  Select(view->SourcePane, 0.0, 1.0);
  window->Capture(0);
  Select(view->SourcePane, 1.0, 2.0);
  window->Capture(1);
  // The tone's RMS is 0.8 / sqrt 2; the silent capture's 0 with a crest factor of 0.
  EXPECT_EQ(window->GetDlgItemText(CCompareHistoDlg::kRms1), "RMS:   0.566");
  EXPECT_EQ(window->GetDlgItemText(CCompareHistoDlg::kRms2), "RMS:   0.000");
  EXPECT_EQ(window->GetDlgItemText(CCompareHistoDlg::kCrest2), "Crest Factor:   0.00");
  const CGraphPlot& plot = window->Graph()->Plot();
  ASSERT_EQ(plot.m_nTrace2Count, 4000);
  // Silence fills the middle bin; the main curve is still capture 1.
  EXPECT_DOUBLE_EQ(window->CaptureY(1)[2000], 100.0);
  EXPECT_EQ(plot.m_pY, window->CaptureY(0));
  window->SendCommand(CCompareHistoDlg::kClear);
  EXPECT_EQ(plot.m_nTrace2Count, 0);
  for (double y : plot.m_pY) ASSERT_EQ(y, 0.0);
  // The range slider narrows the x axis around 0: Home takes it to its narrowest, 1 %.
  QWidget* range = window->GetDlgItem(CCompareHistoDlg::kRange);
  range->setFocus();
  if (app::CSplashWnd* splash = app::CSplashWnd::Current()) QTest::mouseClick(splash, Qt::LeftButton);
  QTest::keyClick(range, Qt::Key_Home);
  Settle();
  EXPECT_NEAR(plot.m_dXMin, -83886.08, 1e-6);
  EXPECT_NEAR(plot.m_dXMax, 83886.07, 1e-6);
  window->close();
  Settle();
  EXPECT_EQ(platform::GetProfileInt("CompareHisto", "HistRange", -1), 10);
}

TEST_F(ForensicWindowsTest, FrequencyTrackerListsAtMost10001RowsAndExportsEveryPoint) {
  StartTheProgram();
  Open(MakeWave("take.wav"), false);
  Trigger(ID_AUTHENTHICATION_FREQUENCYTRACKING);
  CFreqTrackerDlg* window = CFreqTrackerDlg::Instance();
  ASSERT_NE(window, nullptr);
  EXPECT_DOUBLE_EQ(window->GetFreqTolerance(), 20.0);
  // A track of 12000 points: a floor with one peak at 1000 Hz (10 Hz per bin, 4410-point transform).
  FrequencyTracker track;
  track.Start(1000, 20, 0);
  std::vector<double> spectrum(2205);
  for (size_t k = 0; k < spectrum.size(); ++k)
    spectrum[k] = (3000 + 2e6 * std::exp(-std::pow((double(k) - 100.0) / 1.5, 2))) * 4410 * 0.42;
  for (uint32_t k = 0; k < 12000; ++k) track.TrackFrame(spectrum.data(), 4410, k * 2048, 44100);
  ASSERT_EQ(track.Points().size(), 12000u);
  window->FillTrackList(track, 44100, 2);
  EXPECT_EQ(window->List()->topLevelItemCount(), 10001);
  platform::FileDialogResponder::Instance().QueueAnswer((m_temp / "track.csv").string());
  window->SendCommand(CFreqTrackerDlg::kExport);
  const std::string bytes = ReadBytes(m_temp / "track.csv");
  EXPECT_EQ(bytes.rfind("Time (s),Frequency (Hz),Amplitude (dB)\r\n", 0), 0u);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 12001);
  // An empty track: nothing to export.
  FrequencyTracker empty;
  window->FillTrackList(empty, 44100, 2);
  window->SendCommand(CFreqTrackerDlg::kExport);
  EXPECT_EQ(m_boxes.LastText().rfind("Nothing to Export", 0), 0u);
  window->close();
  Settle();
}

// The figure after `name` in the report, or in sox's stats output.
double FigureAfter(const std::string& text, const std::string& name) {
  const size_t at = text.find(name);
  if (at == std::string::npos) return NAN;
  return std::strtod(text.c_str() + at + name.size(), nullptr);
}

// A time as the pane writes it ("00:24.0201", "1:02:03.5000") in seconds.
double SecondsOf(const std::string& text) {
  double seconds = 0;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ':');) seconds = seconds * 60 + std::stod(part);
  return seconds;
}

// A tone tracked from a click on the spectrogram, with the wave display's amplitudes in samples:
// the window lists its levels in dB under "Amp (dB)", and both exports, read back by python3's csv
// reader, hold under "Time (s)", "Frequency (Hz)" and "Amplitude (dB)" plain numbers in those units,
// row for row what the list shows.
TEST_F(ForensicWindowsTest, FrequencyTrackerExportsReadBackAsNumbersInTheirTitlesUnits) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 reads the exports back";
  StartTheProgram();
  GetGlobals().DispAmpFormat = 0;
  CVexorView* view = Open(Write("hum.wav", Tone(1000, 0.5, 44100, 3 * 44100)), true);
  ASSERT_NE(view, nullptr);
  Trigger(ID_AUTHENTHICATION_FREQUENCYTRACKING);
  CFreqTrackerDlg* window = CFreqTrackerDlg::Instance();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(view->GetAnalysisDisplay());
  Settle();
  ClickTheTone(view, window);
  if (HasFatalFailure()) return;
  const QTreeWidget* list = window->List();
  EXPECT_EQ(list->headerItem()->text(2), "Amp (dB)");

  const std::pair<const char*, char> exports[] = {{"track.csv", ','}, {"track.txt", '\t'}};
  for (const auto& [file, separator] : exports) {
    SCOPED_TRACE(file);
    platform::FileDialogResponder::Instance().QueueAnswer((m_temp / file).string());
    Click(window, CFreqTrackerDlg::kExport);
    const auto rows = ReadDelimitedWithPython(m_temp / file, separator);
    ASSERT_TRUE(rows.has_value()) << ReadBytes(m_temp / file);
    ASSERT_EQ(rows->size(), static_cast<size_t>(list->topLevelItemCount()) + 1);
    EXPECT_EQ((*rows)[0], (std::vector<std::string>{"Time (s)", "Frequency (Hz)", "Amplitude (dB)"}));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const std::vector<std::string>& cells = (*rows)[static_cast<size_t>(i) + 1];
      const QTreeWidgetItem* shown = list->topLevelItem(i);
      ASSERT_EQ(cells.size(), 3u) << i;
      // Each cell a whole number text, as a spreadsheet takes it.
      for (const std::string& cell : cells) ASSERT_TRUE(platform::ParseDouble(cell).has_value()) << i << ": " << cell;
      EXPECT_NEAR(*platform::ParseDouble(cells[0]), SecondsOf(shown->text(0).toStdString()), 1e-4)
          << shown->text(0).toStdString();
      EXPECT_EQ(*platform::ParseDouble(cells[1]), shown->text(1).toDouble()) << i;
      EXPECT_NEAR(*platform::ParseDouble(cells[2]), shown->text(2).toDouble(), 0.051) << shown->text(2).toStdString();
    }
    std::printf("%s: %d list rows; first [%s | %s | %s] read back as [%s | %s | %s]\n", file,
                list->topLevelItemCount(), list->topLevelItem(0)->text(0).toUtf8().constData(),
                list->topLevelItem(0)->text(1).toUtf8().constData(), list->topLevelItem(0)->text(2).toUtf8().constData(),
                (*rows)[1][0].c_str(), (*rows)[1][1].c_str(), (*rows)[1][2].c_str());
    // The tone's own figures: the track's last point at 1000 Hz (to a bin).
    EXPECT_NEAR(*platform::ParseDouble(rows->back()[1]), 1000, 11);
  }
  window->close();
  Settle();
}

// The window keeps the track it lists when the file it was tracked in closes: filtering the results
// again and exporting them still read that track (the pane that made it is gone).
TEST_F(ForensicWindowsTest, FrequencyTrackerKeepsItsTrackWhenTheTrackedFileCloses) {
  StartTheProgram();
  CVexorView* view = Open(Write("hum.wav", Tone(1000, 0.5, 44100, 3 * 44100)), true);
  ASSERT_NE(view, nullptr);
  Trigger(ID_AUTHENTHICATION_FREQUENCYTRACKING);
  CFreqTrackerDlg* window = CFreqTrackerDlg::Instance();
  ASSERT_NE(window, nullptr);
  Settle();
  ClickTheTone(view, window);
  if (HasFatalFailure()) return;
  Trigger(ID_FILE_CLOSE);
  Settle();
  ASSERT_EQ(CFreqTrackerDlg::Instance(), window);
  const int rows = window->List()->topLevelItemCount();
  Click(window, CFreqTrackerDlg::kFilter);
  Click(window, CFreqTrackerDlg::kFilter);
  EXPECT_EQ(window->List()->topLevelItemCount(), rows);
  platform::FileDialogResponder::Instance().QueueAnswer((m_temp / "track.csv").string());
  Click(window, CFreqTrackerDlg::kExport);
  const std::string bytes = ReadBytes(m_temp / "track.csv");
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), rows + 1);
  window->close();
  Settle();
}

// A 16-bit file whose peaks are +16033 and -16567: Waveform Statistics gives them exactly, in the
// file's own sample values (as sox reads them), and the comparative histogram's axis is labelled in
// those values, +-32768 at its ends, not in the 24-bit ones the figures are computed in.
TEST_F(ForensicWindowsTest, SixteenBitFiguresAreInTheFilesOwnSampleValues) {
  StartTheProgram();
  GetGlobals().DispAmpFormat = 0;
  std::vector<int32_t> samples = Tone(440, 0.3, 44100, 44100);
  samples[1000] = 16033 * 256;
  samples[30000] = -16567 * 256;
  const std::string path = Write("peaks.wav", samples);
  CVexorView* view = Open(path, false);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->SourcePane.BitsPerSample, 16);
  Select(view->SourcePane, 0.0, 1.0);

  Trigger(ID_WFSTATS);
  CWaveformStats* stats = CWaveformStats::Instance();
  ASSERT_NE(stats, nullptr);
  Click(stats, CWaveformStats::kBuildStatistics);
  const std::string report = stats->ReportText();
  EXPECT_NE(report.find("Max Pos Peak = \t16033 samples\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Max Neg Peak = \t-16567 samples\r\n"), std::string::npos) << report;
  EXPECT_NE(stats->Report().find("Max Neg Peak = \t-16567 samples"), std::string::npos) << "as the window shows it";
  std::printf("%s", report.substr(report.find("RMS ="), report.find("Crest") - report.find("RMS =")).c_str());
  if (HaveTool("sox")) {
    std::string sox;
    ASSERT_EQ(RunTool({"sox", path, "-n", "stats"}, &sox), 0);
    EXPECT_NEAR(FigureAfter(sox, "Max level") * 32768, FigureAfter(report, "Max Pos Peak = \t"), 0.05) << sox;
    EXPECT_NEAR(FigureAfter(sox, "Min level") * 32768, FigureAfter(report, "Max Neg Peak = \t"), 0.05) << sox;
    // The RMS in 16-bit values too (shown to a tenth of a thousand).
    EXPECT_NEAR(FigureAfter(report, "RMS =\t\t") * 1000, std::pow(10, FigureAfter(sox, "RMS lev dB") / 20) * 32768, 51)
        << report << sox;
  }

  Trigger(ID_FORENSICS_COMPAREHISTOGRAM);
  CCompareHistoDlg* histo = CCompareHistoDlg::Instance();
  ASSERT_NE(histo, nullptr);
  Click(histo, CCompareHistoDlg::kCapture1);
  const GraphAxesLayout axes = histo->Graph()->Plot().AxesLayout();
  ASSERT_GE(axes.xLabels.size(), 2u);
  EXPECT_EQ(axes.xLabels[0].text, " -32.8k");
  EXPECT_EQ(axes.xLabels[1].text, "  32.8k");
  std::string shown;
  for (const GraphLabel& label : axes.xLabels) shown += "[" + label.text + "]";
  std::printf("histogram x labels: %s\n", shown.c_str());
  for (const GraphLabel& label : axes.xLabels) {
    const double value = std::stod(label.text) * (label.text.ends_with("k") ? 1000 : 1);
    EXPECT_LE(std::abs(value), 32800) << label.text;
  }
  histo->close();
  stats->close();
  Settle();
}

TEST_F(ForensicWindowsTest, WaveformStatisticsReportTheAnalysedFileWithItsHash) {
  StartTheProgram();
  GetGlobals().DispAmpFormat = 1;  // levels in dB, as sox gives them
  std::vector<int32_t> samples = Tone(1000, 0.5, 44100, 44100);
  samples[20000] = static_cast<int32_t>(-0.7 * kFullScale);  // a negative peak above the tone's
  const std::string path = Write("sine.wav", samples);
  CVexorView* view = Open(path, false);
  ASSERT_NE(view, nullptr);
  Trigger(ID_WFSTATS);
  CWaveformStats* window = CWaveformStats::Instance();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Report(), "Press the Build Statistics Button to generate stats");
  Select(view->SourcePane, 0.0, 1.0);
  auto* build = window->GetDlgItemAs<QPushButton>(CWaveformStats::kBuildStatistics);
  ASSERT_NE(build, nullptr);
  EXPECT_EQ(build->text().toStdString(), "Build Statistics");
  build->click();
  const std::string report = window->ReportText();
  EXPECT_EQ(window->Report().find("Press the Build"), std::string::npos) << "the button shows the report";
  if (HaveTool("sox")) {
    std::string stats;
    ASSERT_EQ(RunTool({"sox", path, "-n", "stats"}, &stats), 0);
    EXPECT_NEAR(FigureAfter(report, "RMS =\t\t"), FigureAfter(stats, "RMS lev dB"), 0.051) << report << stats;
    EXPECT_NEAR(FigureAfter(report, "Max Neg Peak = \t"), 20 * std::log10(0.7), 0.051) << report;
    EXPECT_NEAR(FigureAfter(report, "Max Neg Peak = \t"), FigureAfter(stats, "Pk lev dB"), 0.051) << stats;
    EXPECT_NEAR(FigureAfter(report, "Max Pos Peak = \t"), 20 * std::log10(0.5), 0.051) << report;
    EXPECT_NEAR(FigureAfter(report, "Crest Factor = \t"), FigureAfter(stats, "Crest factor"), 0.011) << stats;
  }
  EXPECT_NE(report.find("Sample rate =\t44100Hz\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("SHA1 Hash of file= " + HashFileText(path) + "\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Zero Crossings =\t"), std::string::npos) << report;
  if (HaveTool("sha1sum")) {
    std::string out;
    ASSERT_EQ(RunTool({"sha1sum", path}, &out), 0);
    std::string hex = out.substr(0, 40);
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(report.find(hex), std::string::npos);
  }
  window->SendCommand(CWaveformStats::kCopy);
  EXPECT_NE(QApplication::clipboard()->text().toStdString().find("RMS ="), std::string::npos);
  window->close();
  Settle();
}

TEST_F(ForensicWindowsTest, EditDetectorRunsAFastEditFileInClassicEditAndRestoresTheSetting) {
  StartTheProgram();
  // A DC step half-way.
  std::vector<int32_t> samples = Tone(200, 0.2, 44100, 88200);
  for (size_t i = 44100; i < samples.size(); ++i) samples[i] += 800000;
  const std::string path = Write("step.wav", samples);
  CVexorView* view = Open(path, true);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->SingleFileMode);
  Trigger(ID_EDITDETECTION_DCOFFSETDETECTOR);
  CEditDetector* window = CEditDetector::Instance();
  ASSERT_NE(window, nullptr);
  // A threshold of -130 is refused: nothing runs.
  window->SetDlgItemInt(CEditDetector::kThreshold, -130);
  window->SendCommand(platform::IDOK);
  EXPECT_EQ(window->Report(), "");
  EXPECT_TRUE(CVexorView::GetActiveWaveView()->SingleFileMode);
  window->SetDlgItemInt(CEditDetector::kThreshold, -60);
  const size_t boxes = m_boxes.Count();
  window->SendCommand(platform::IDOK);
  // The reopen waits for the closed document to go.
  ASSERT_TRUE(WaitUntil([&] { return !CEditDetector::Running(); }, [] { Settle(); }));
  const std::string report = window->Report();
  EXPECT_EQ(m_boxes.Count(), boxes);
  EXPECT_EQ(report.rfind("Max DC Level = ", 0), 0u) << report;
  EXPECT_NE(report.find("Ratio = "), std::string::npos) << report;
  CVexorView* now = CVexorView::GetActiveWaveView();
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->SourcePane.WavePath, path);
  EXPECT_FALSE(now->SingleFileMode);
  EXPECT_EQ(GetGlobals().SingleFileMode, 1);
  EXPECT_FALSE(CEditDetector::Running());
  EXPECT_EQ(window->GetDlgItemText(platform::IDOK), "Run");
  window->SendCommand(platform::IDCANCEL);
  Settle();
  EXPECT_EQ(platform::GetProfileInt("EditDetector", "DCThresh", 0), -60);
}

TEST_F(ForensicWindowsTest, SoundSearchSamplesASelectionAndRefusesOneLongerThanFiveSeconds) {
  StartTheProgram();
  CVexorView* view = Open(Write("burst.wav", Tone(700, 0.5, 44100, 6 * 44100)), false);
  ASSERT_NE(view, nullptr);
  Trigger(ID_FORENSICS_SOUNDSEARCH);
  ASSERT_EQ(Shown("Sound Search"), 1);
  CSoundSearchDlg* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<CSoundSearchDlg*>(w); d && d->isVisible()) window = d;
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Threshold()->GetValue(), 750);
  Select(view->SourcePane, 0.0, 5.5);
  Click(window, CSoundSearchDlg::kSample);
  EXPECT_EQ(m_boxes.LastText(), "Error, Sample size too big. Max is 5 seconds");
  // Sampling, from the button, only analyses: in Classic Edit with a selection after the start it
  // neither asks about nor makes a destination (no copy of the file), and changes nothing.
  Select(view->SourcePane, 1.0, 1.2);
  const size_t boxes = m_boxes.Count();
  const auto files = [this] {
    size_t n = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_temp.path())) n += entry.is_regular_file();
    return n;
  };
  const size_t filesBefore = files();
  Click(window, CSoundSearchDlg::kSample);
  EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
  CVexorDoc& doc = ActiveAudioDoc()->GetVexorDoc();
  EXPECT_TRUE(doc.m_strDestPath.empty());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(files(), filesBefore);
  EXPECT_EQ(window->GetDlgItemText(CSoundSearchDlg::kLabel), "0.200 seconds, Mono, 44.1 kHz");
  const CGraphPlot& plot = window->Graph()->Plot();
  ASSERT_EQ(plot.m_nPoints, 8820);
  double peak = 0;
  for (double y : plot.m_pY) peak = std::max(peak, std::abs(y));
  EXPECT_NEAR(peak, 0.5, 0.01);
  window->close();
  Settle();
}

// A sound that occurs three times in a recording (the third time quieter, under the same noise):
// sampled once and searched for over the whole file, each occurrence is a row of "Matches Found"
// with its start and stop in the window's time format and its match in percent; every stretch of
// the match curve above the threshold lies in a row; the threshold takes rows out and back in.
TEST_F(ForensicWindowsTest, SoundSearchListsEachOccurrenceAboveTheThreshold) {
  StartTheProgram();
  constexpr int kRate = 44100, kLength = 11025;  // 0.25 s
  std::vector<int32_t> recording = Noise(0.02, 6 * kRate, 1, 7);
  const std::vector<int32_t> vowel = Vowel(kRate, kLength, {700, 1200, 2600});
  // The quiet one 1.55 times the noise's RMS: a match of about 84 %.
  const double quiet = 1.55 * Rms(Noise(0.02, 6 * kRate, 1, 7)) / Rms(vowel);
  const struct {
    int at;
    double gain;
  } placed[] = {{kRate, 1.0}, {5 * kRate / 2, 1.0}, {17 * kRate / 4, quiet}};
  for (const auto& p : placed)
    for (int k = 0; k < kLength; ++k) recording[p.at + k] += static_cast<int32_t>(std::lround(p.gain * vowel[k]));
  CVexorView* view = Open(Write("three.wav", recording), false);
  ASSERT_NE(view, nullptr);
  Trigger(ID_FORENSICS_SOUNDSEARCH);
  CSoundSearchDlg* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<CSoundSearchDlg*>(w); d && d->isVisible()) window = d;
  ASSERT_NE(window, nullptr);
  Select(view->SourcePane, 1.0, 1.25);
  Click(window, CSoundSearchDlg::kSample);
  ASSERT_EQ(window->GetDlgItemText(CSoundSearchDlg::kLabel), "0.250 seconds, Mono, 44.1 kHz");
  Select(view->SourcePane, 0.0, 6.0);
  Click(window, platform::IDOK);

  QTreeWidget* list = window->MatchList();
  auto rows = [list] {
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      std::vector<std::string> row;
      for (int c = 0; c < 4; ++c) row.push_back(list->topLevelItem(i)->text(c).toStdString());
      out.push_back(row);
    }
    return out;
  };
  EXPECT_EQ(window->Threshold()->GetValue(), 750);
  const auto all = rows();
  auto found = all;
  ASSERT_EQ(found.size(), 3u);
  const char* times[][2] = {{"00:01.0000", "00:01.2500"}, {"00:02.5000", "00:02.7500"}, {"00:04.2500", "00:04.5000"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found[i][0], std::to_string(i + 1));
    EXPECT_EQ(found[i][1], times[i][0]);
    EXPECT_EQ(found[i][2], times[i][1]);
    RecordProperty("match_" + std::to_string(i + 1), found[i][1] + " " + found[i][2] + " " + found[i][3]);
  }
  EXPECT_EQ(found[0][3], "100.0");
  const double second = std::stod(found[1][3]), third = std::stod(found[2][3]);
  EXPECT_GT(second, 95.0);
  EXPECT_GT(third, 75.0);
  EXPECT_LT(third, 90.0);

  // The curve in the result: each value above the threshold lies within a row's span.
  const std::vector<int32_t> curve = ReadWavSamples(ActiveAudioDoc()->GetVexorDoc().m_strDestPath);
  ASSERT_EQ(curve.size(), recording.size() - kLength);
  for (size_t j = 0; j < curve.size(); ++j) {
    if (curve[j] <= 0.75 * kFullScale) continue;
    const bool listed = std::any_of(std::begin(placed), std::end(placed),
                                    [&](const auto& p) { return std::abs(static_cast<int>(j) - p.at) < kLength; });
    ASSERT_TRUE(listed) << j;
  }

  // A threshold typed above the quiet occurrence's match takes its row out; the slider moved to
  // its lowest brings it back, numbered as before.
  ui::CNumEdit* threshold = window->Threshold();
  threshold->selectAll();
  QTest::keyClicks(threshold, "0.9");
  Settle();
  found = rows();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1][1], times[1][0]);
  QWidget* slider = window->GetDlgItem(CSoundSearchDlg::kThresholdSlider);
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_End);
  Settle();
  EXPECT_EQ(threshold->GetValue(), 250);
  EXPECT_EQ(rows(), all);
  window->close();
  Settle();
}

TEST_F(ForensicWindowsTest, ViZederoradWizardChoosesThePresetFamilyAndTheEqualiserStopsBelowNyquist) {
  StartTheProgram();
  CVexorView* view = Open(Write("talk.wav", Tone(300, 0.3, 44100, 44100)), false);
  ASSERT_NE(view, nullptr);
  // Two families of presets in the folder.
  const std::filesystem::path folder = std::filesystem::path(GetGlobals().PresetPath) / "ViZederorad";
  std::filesystem::create_directories(folder);
  for (const char* name : {"~B5_Crowd Buzz.pst", "~A1_Single Hiss.pst"}) {
    std::ofstream(folder / name) << "[ViZederorad]\r\nSet=1,-30,4096,1000,1000,50,0,0,0,0,0\r\n";
  }
  Trigger(ID_FORENSICS_VIZEDERORAD);
  CViZederorad* window = CViZederorad::Instance();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Prefix(), "~A1_");

  // The wizard: the binaural type finishes at once with problem 0; other answers go to page 2.
  {
    CViZWizard wizard("~A1_");
    wizard.Page1()->SetType(4);
    EXPECT_TRUE(wizard.Page1()->isFinalPage());
    wizard.Page2()->SetProblem(6);
    EXPECT_EQ(wizard.Prefix(), "~E0_");
    wizard.Page1()->SetType(1);
    EXPECT_FALSE(wizard.Page1()->isFinalPage());
    wizard.Page2()->SetProblem(5);
    EXPECT_EQ(wizard.Prefix(), "~B5_");
  }
  QTimer::singleShot(0, [] {
    auto* wizard = qobject_cast<CViZWizard*>(QApplication::activeModalWidget());
    ASSERT_NE(wizard, nullptr);
    wizard->Page1()->SetType(1);
    wizard->next();
    wizard->Page2()->SetProblem(5);
    wizard->accept();
  });
  window->SendCommand(CViZederorad::kFileType);
  EXPECT_EQ(window->Prefix(), "~B5_");
  EXPECT_EQ(window->GetDlgItemText(CViZederorad::kDescription), "Multiple Talkers Buzz");
  ASSERT_EQ(window->PresetCombo()->count(), 1);
  EXPECT_EQ(window->PresetCombo()->itemText(0), "Crowd Buzz");
  EXPECT_EQ(dynamic_cast<CViZederoradFilter*>(window->Filter())->StageChoice(), 1);
  EXPECT_EQ(platform::GetProfileString("ViZederorad", "LastFilter"), "~B5_");

  // Dragging the equaliser point to the right edge stops at 0.9 x half the sample rate.
  CGraphPlotWidget* graph = window->Graph();
  const CGraphPlot& plot = graph->Plot();
  const QPoint from(plot.XToPixel(plot.m_pX[0]), plot.YToPixel(plot.m_pY[0]));
  CGraphPlot& drag = graph->Plot();
  ASSERT_TRUE(drag.HitTest(kGraphLeftButton, from.x(), from.y()));
  ASSERT_TRUE(drag.DragPoint(kGraphLeftButton, graph->width() - 2, from.y()));
  emit graph->pointDragged(0);
  EXPECT_DOUBLE_EQ(window->EqualiserFrequency(), 0.9 * 22050);

  // Close during a run only raises the abort flag; the window stays.
  g_Busy = 1;
  g_Abort = 0;
  window->SendCommand(platform::IDCANCEL);
  EXPECT_EQ(g_Abort.load(), 1);
  EXPECT_TRUE(window->IsWindowAlive());
  g_Busy = 0;
  g_Abort = 0;
  window->SendCommand(platform::IDCANCEL);
  Settle();
  EXPECT_EQ(CViZederorad::Instance(), nullptr);
}

}  // namespace

namespace {

using namespace vxtest;

class HistogramPageTest : public AppTest {};

TEST_F(HistogramPageTest, PresetsPackElevenValuesAndGammaReadsBackAsTyped) {
  GetGlobals().PresetPath = (m_temp / "presets").string();
  app::CHistoPref page(nullptr);
  // Gammas whose hundredths a truncation would lose come back as typed.
  for (double gamma : {0.29, 0.57, 1.13, 2.01, 1.37}) {
    page.m_gamma->setValue(gamma);
    int values[11];
    page.ControlValues(values);
    EXPECT_EQ(values[4], static_cast<int>(std::lround(gamma * 100))) << gamma;
    ASSERT_TRUE(page.OnApply());
    EXPECT_DOUBLE_EQ(GetGlobals().Gama, gamma);
    EXPECT_EQ(platform::GetProfileInt("HistoGraph", "Gama", 0), static_cast<int>(std::lround(gamma * 1000)));
  }
  // The arrows step by 0.01 upwards and stop at the ends.
  page.m_gamma->setValue(1.00);
  page.m_gamma->stepBy(1);
  EXPECT_DOUBLE_EQ(page.m_gamma->value(), 1.01);
  page.m_gamma->setValue(3.00);
  page.m_gamma->stepBy(1);
  EXPECT_DOUBLE_EQ(page.m_gamma->value(), 3.00);
  page.m_gamma->setValue(0.01);
  page.m_gamma->stepBy(-1);
  EXPECT_DOUBLE_EQ(page.m_gamma->value(), 0.01);
  // Sizes outside the list's range are brought to its ends.
  page.m_size->setCurrentText("16");
  EXPECT_EQ(GetGlobals().Size, 32);
  page.m_size->setCurrentText("200000");
  EXPECT_EQ(GetGlobals().Size, 131072);
  // The Default preset written by Apply holds the eleven values in their order.
  page.m_size->setCurrentText("8192");
  page.m_range->setValue(250);
  page.m_invert->setChecked(true);
  page.m_palette->setCurrentIndex(5);
  page.m_gamma->setValue(1.37);
  page.m_default->setChecked(false);
  page.m_gammaOn->setChecked(true);
  ASSERT_TRUE(page.OnApply());
  CSaveParms store;
  store.SetName("Histograph");
  int values[11] = {};
  int count = 11;
  ASSERT_EQ(store.ReadPresetValues("Default", values, &count), 0);
  const int expected[11] = {8192, 250, 1, 5, 137, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(values[i], expected[i]) << i;
  // Loading puts them back into the controls and the record.
  app::CHistoPref other(nullptr);
  other.SetControlValues(expected);
  EXPECT_DOUBLE_EQ(other.m_gamma->value(), 1.37);
  EXPECT_EQ(GetGlobals().Palette, 5);
  EXPECT_EQ(GetGlobals().AmpLinear, 1);
}

}  // namespace
