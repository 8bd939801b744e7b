// The Make Waves dialog driven through its controls: OK writes the file the controls describe (sox
// agrees on its format and length) and ends the dialog; Preview plays the signal on the transport
// until it is pressed again, and Close during a preview stops it and ends the dialog.
#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include "DialogTestSupport.h"
#include "filters/dialogs/MakeWavesDialog.h"
#include "filters/effects/RegisterEffectFilters.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "support/FakeStreamTransport.h"
#include "support/Fixtures.h"
#include "ui/ProgressDlg.h"

namespace vxtest {
namespace {

namespace fs = std::filesystem;

std::string LastLine(const std::string& text) {
  const size_t end = text.find_last_not_of("\r\n");
  if (end == std::string::npos) return {};
  const size_t start = text.find_last_of('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

class MakeWavesDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    RegisterEffectFilters();
    m_savedWaves = GetGlobals().WaveFilesFolder;
    GetGlobals().WaveFilesFolder = (m_files.path() / "Waves").string();
    fs::create_directories(m_files.path() / "Waves");
    fs::copy(fs::path(VX_PRESETS_DIR) / "Multifilter", Root() / "Multifilter",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    platform::SetPumpHandler({});
    TransportInstance() = m_previousTransport;
    GetGlobals().WaveFilesFolder = m_savedWaves;
    DialogTest::TearDown();
  }
  static void Type(CMkWaves& dialog, unsigned id, const char* text) { dialog.GetDlgItemAs<QLineEdit>(id)->setText(text); }
  static void Press(CMkWaves& dialog, unsigned id) { QTest::mouseClick(dialog.GetDlgItemAs<QPushButton>(id), Qt::LeftButton); }

  TempDir m_files;
  ITransport* m_previousTransport = TransportInstance();

 private:
  std::string m_savedWaves;
};

TEST_F(MakeWavesDialogTest, OkWritesTheFileItsControlsDescribe) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
  struct Case {
    const char* frequency;
    const char* length;
    unsigned shape;
    unsigned channels;
    int rateIndex, resolutionIndex;
    const char* rate;
    const char* bits;
    const char* channelCount;
    double seconds;
  } cases[] = {
      {"1000", "0.5", 1200, 1546, 3, 1, "44100", "16", "2", 0.5},
      {"440", "0.25", 1693, 1545, 4, 3, "48000", "24", "1", 0.25},
      {"1000", "0.2", 1316, 1546, 4, 4, "48000", "32", "2", 0.2},  // white noise, float
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency + std::string(" ") + c.rate);
    CMkWaves dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    Type(dialog, 1202, c.frequency);
    Type(dialog, 1203, c.length);
    Type(dialog, 1204, "-10");
    dialog.CheckRadioButton(1200, 1316, c.shape);
    dialog.CheckRadioButton(1545, 1546, c.channels);
    dialog.GetDlgItemAs<QComboBox>(1461)->setCurrentIndex(c.rateIndex);
    dialog.GetDlgItemAs<QComboBox>(1452)->setCurrentIndex(c.resolutionIndex);
    Press(dialog, platform::IDOK);
    EXPECT_EQ(dialog.result(), platform::IDOK);
    const std::string out = dialog.OutputPath();
    ASSERT_TRUE(fs::exists(out)) << out;
    std::string rate, bits, channels, seconds;
    ASSERT_EQ(RunTool({"sox", "--i", "-r", out}, &rate), 0);
    ASSERT_EQ(RunTool({"sox", "--i", "-b", out}, &bits), 0);
    ASSERT_EQ(RunTool({"sox", "--i", "-c", out}, &channels), 0);
    ASSERT_EQ(RunTool({"sox", "--i", "-D", out}, &seconds), 0);
    // sox may warn first (a float file's short fmt chunk); the answer is the last line.
    for (std::string* answer : {&rate, &bits, &channels, &seconds}) *answer = LastLine(*answer);
    EXPECT_EQ(std::stoi(rate), std::stoi(c.rate));
    EXPECT_EQ(std::stoi(bits), std::stoi(c.bits));
    EXPECT_EQ(std::stoi(channels), std::stoi(c.channelCount));
    EXPECT_NEAR(std::stod(seconds), c.seconds, 1.0 / std::stoi(c.rate));
    fs::remove(out);
  }
  // OK saved the last values as "Default": the next dialog opens with them.
  CMkWaves again;
  ASSERT_TRUE(again.Create(nullptr));
  EXPECT_EQ(again.GetDlgItemAs<QComboBox>(1461)->currentIndex(), 4);
  EXPECT_TRUE(again.IsDlgButtonChecked(1316));
}

TEST_F(MakeWavesDialogTest, PreviewPlaysUntilPressedAgainAndCloseEndsIt) {
  FakeStreamTransport transport;
  TransportInstance() = &transport;
  CMkWaves dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  Type(dialog, 1203, "0.1");
  dialog.CheckRadioButton(1200, 1316, 1200);
  dialog.GetDlgItemAs<QComboBox>(1461)->setCurrentIndex(3);
  // The second press comes through the message pump, inside the preview, which meanwhile is the
  // program's running operation (the busy flag stands, as for every run).
  int pumps = 0;
  bool busyWhilePlaying = false;
  platform::SetPumpHandler([&] {
    if (++pumps != 300) return;
    busyWhilePlaying = g_Busy != 0;
    Press(dialog, 1219);
  });
  Press(dialog, 1219);
  platform::SetPumpHandler({});
  EXPECT_FALSE(dialog.Running());
  EXPECT_TRUE(busyWhilePlaying);
  EXPECT_EQ(g_Busy, 0) << "the flag goes down with the preview";
  ASSERT_EQ(transport.starts.size(), 1u);
  // A preview goes on past the set length (0.1 s) until stopped.
  EXPECT_GT(transport.samples.size(), 2u * 4410);
  EXPECT_TRUE(dialog.GetDlgItem(1202)->isEnabled()) << "the controls come back";
  EXPECT_TRUE(dialog.OutputPath().empty() || !fs::exists(dialog.OutputPath())) << "a preview writes no file";

  // Close during a preview stops it and ends the dialog with Cancel.
  pumps = 0;
  platform::SetPumpHandler([&] {
    if (++pumps == 100) Press(dialog, platform::IDCANCEL);
  });
  Press(dialog, 1219);
  platform::SetPumpHandler({});
  EXPECT_EQ(dialog.result(), platform::IDCANCEL);
  EXPECT_FALSE(dialog.Generator().GeneratorActive());
}

// The "Please Wait" box of a long run opens whole on the screen and beside the dialog, even when
// the dialog stands at the screen's right edge; OK pressed again inside the run stops it.
TEST_F(MakeWavesDialogTest, ItsProgressBoxOpensBesideItWholeOnTheScreen) {
  CMkWaves dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  Type(dialog, 1203, "600");
  dialog.GetDlgItemAs<QComboBox>(1461)->setCurrentIndex(4);
  const QRect area = dialog.screen()->availableGeometry();
  dialog.move(area.right() - dialog.frameGeometry().width() + 1, area.top() + area.height() / 3);
  QApplication::processEvents();
  QRect box;
  platform::SetPumpHandler([&] {
    if (!box.isNull()) return;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<ui::CProgress2Dlg*>(w) && w->isVisible()) box = w->frameGeometry();
    if (!box.isNull()) Press(dialog, platform::IDOK);
  });
  Press(dialog, platform::IDOK);
  platform::SetPumpHandler({});
  ASSERT_FALSE(box.isNull()) << "no progress box was shown";
  EXPECT_TRUE(area.contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
  EXPECT_FALSE(box.contains(dialog.frameGeometry().center())) << "the box hides the dialog";
  EXPECT_FALSE(dialog.Running());
  if (!dialog.OutputPath().empty()) fs::remove(dialog.OutputPath());
}

}  // namespace
}  // namespace vxtest
