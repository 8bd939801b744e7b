/*
 * Tests the LED, the audio progress bar, the confirmation and go-to dialogs, the open-wave dialog
 * with its text formats, and the side bar places of a file dialog. DoModal blocks, so the modal
 * tests first queue a zero-delay timer; it fires inside the dialog's own event loop, plays the
 * user, and the test then checks the result and the stored fields. The file details come from a
 * process-wide provider, which a test replaces with its own function or has installed with the Qt
 * services, and removes again afterwards.
 */
#include "ui/SmallControls.h"

#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

#include "UiTestSupport.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "support/TestWav.h"
#include "ui/QtPlatform.h"
#include "ui/SkinArt.h"

namespace {

using namespace ui;

class SmallControlsTest : public vxtest::UiTest {};

TEST_F(SmallControlsTest, LedDrawsItsCellWithMagentaTransparent) {
  CLed led;
  led.resize(30, 30);
  led.m_nColor = kLedRed;
  led.m_nState = 0;
  QImage img(30, 30, QImage::Format_RGB32);
  // Blue stands out from both the magenta key colour and the red LED, so an undrawn pixel can be
  // told from a drawn one.
  img.fill(Qt::blue);
  {
    // The inner block ends the painter before the image is read.
    QPainter p(&img);
    led.DrawLed(p, led.m_nColor, led.m_nState, led.m_nShape);
  }
  EXPECT_EQ(img.pixel(5, 5), QColor(Qt::blue).rgb()) << "magenta corner of the cell is transparent";
  const QColor centre = img.pixelColor(15, 15);
  // An untouched blue background has red 0 and blue 255, so both checks fail if nothing was drawn.
  EXPECT_GT(centre.red(), 150);
  EXPECT_LT(centre.blue(), 150);
  // A row beyond the bitmap draws nothing rather than reading outside it.
  img.fill(Qt::blue);
  {
    QPainter p(&img);
    led.DrawLed(p, 1000, 0, 0);
  }
  EXPECT_EQ(img.pixel(15, 15), QColor(Qt::blue).rgb());
}

TEST_F(SmallControlsTest, FlashingTwiceRestartsTheTimeAndDarkensOnce) {
  CLed led;
  // State 0 is lit and state 1 dark; a flash goes from 0 to 1 when its time is up.
  led.Flash(300);
  EXPECT_EQ(led.m_nState, 0);
  EXPECT_EQ(led.m_bFlashing, 1);
  // The second flash is long: had the first one's time gone on, the LED would be dark after 400 ms.
  led.Flash(60000);
  QTest::qWait(400);
  EXPECT_EQ(led.m_nState, 0) << "the second flash restarted the time";
  // A short flash also replaces the long one: without the restart the LED would stay lit for the
  // rest of the 60 seconds.
  led.Flash(50);
  EXPECT_TRUE(QTest::qWaitFor([&] { return led.m_nState == 1; }, vxtest::kHangLimitMs));
  EXPECT_EQ(led.m_bFlashing, 0);
}

TEST_F(SmallControlsTest, ProgressBarPassesClicksToItsDialog) {
  CDialog dlg(1);
  auto* layout = new QVBoxLayout(&dlg);
  auto* bar = new CAudioProgressCtl;
  dlg.RegisterControl(1500, bar);
  layout->addWidget(bar);
  std::vector<std::pair<platform::WPARAM, platform::LPARAM>> seen;
  // Records what the dialog receives, so the test sees the click as the parent does and not as the
  // bar does.
  dlg.OnMessageId(WM_LBUTTONDOWN, [&](platform::WPARAM w, platform::LPARAM l) {
    seen.emplace_back(w, l);
    return 0;
  });
  dlg.Create();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QTest::mouseClick(bar, Qt::LeftButton, Qt::ShiftModifier, QPoint(7, 3));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, MK_LBUTTON | MK_SHIFT);
  // The position is packed as in Windows, x in the low word and y in the high word. It stays in
  // the bar's own coordinates: 7 and 3, without the layout's margins added.
  EXPECT_EQ(LoWordSigned(seen[0].second), 7);
  EXPECT_EQ(HiWordSigned(seen[0].second), 3);
}

TEST_F(SmallControlsTest, ConfirmationButtonsGiveTheirResults) {
  // The results 6, 7 and 2 are the Windows values for Yes, No and Cancel; 1025 and 1026 are the
  // two answers that apply to all. The OK button therefore means Yes.
  struct Case {
    unsigned button;
    int result;
  } cases[] = {{IDOK_BUTTON, 6},
               {IDC_CONFIRM_YES_TO_ALL, 1025},
               {IDC_CONFIRM_NO, 7},
               {IDC_CONFIRM_NO_TO_ALL, 1026},
               {IDCANCEL_BUTTON, 2}};
  for (const auto& c : cases) {
    CConfirmation dlg;
    dlg.m_strText = "Delete preset \"Default\"?";
    // Passing the dialog as context drops the timer if the dialog is destroyed first. The captured
    // references stay valid because DoModal returns within the same loop pass.
    QTimer::singleShot(0, &dlg, [&dlg, &c] {
      EXPECT_EQ(dlg.GetDlgItemText(IDC_CONFIRM_TEXT), "Delete preset \"Default\"?");
      QTest::mouseClick(dlg.GetDlgItemAs<QPushButton>(c.button), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.DoModal(), c.result) << c.button;
  }
  CConfirmation dlg;
  QTimer::singleShot(0, &dlg, [&dlg] { QTest::keyClick(&dlg, Qt::Key_Return); });
  EXPECT_EQ(dlg.DoModal(), platform::IDYES) << "Enter means Yes";
}

TEST_F(SmallControlsTest, GoToLocationReadsTimeAndStoresItsValues) {
  {
    CGotoLocationDlg dlg;
    QTimer::singleShot(0, &dlg, [&dlg] {
      EXPECT_EQ(dlg.GetDlgItemText(IDC_GOTO_TIME), "00:00:00.000");
      EXPECT_TRUE(dlg.GetDlgItem(IDC_GOTO_TIME)->isEnabled());
      EXPECT_FALSE(dlg.GetDlgItem(IDC_GOTO_SAMPLES)->isEnabled());
      EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_GOTO_ADD_MARKER)) << "add marker defaults to on";
      auto* time = dlg.GetDlgItemAs<QLineEdit>(IDC_GOTO_TIME);
      time->setFocus();
      time->setCursorPosition(0);
      // Only the digits are typed; the field keeps its own separators, giving 01:02:03.500, which
      // is 3600 + 120 + 3.5 = 3723.5 seconds.
      QTest::keyClicks(time, "010203500");
      QTest::mouseClick(dlg.GetDlgItemAs<QPushButton>(IDOK_BUTTON), Qt::LeftButton);
    });
    ASSERT_EQ(dlg.DoModal(), platform::IDOK);
    EXPECT_DOUBLE_EQ(dlg.m_dResultSeconds, 3723.5);
    EXPECT_EQ(dlg.m_nResultSamples, 0);
  }
  EXPECT_EQ(platform::GetProfileString("Workspace", "GotoTime"), "01:02:03.500");
  // A default of -1 tells a stored 0 from a value that was never written.
  EXPECT_EQ(platform::GetProfileInt("Workspace", "GotoSamples", -1), 0);
  EXPECT_EQ(platform::GetProfileInt("Workspace", "GotoLocationType", -1), 0);

  // Samples: the edit is enabled, the result is the sample position.
  CGotoLocationDlg dlg;
  QTimer::singleShot(0, &dlg, [&dlg] {
    // The first dialog stored the time type, so samples must be chosen by a click before their
    // edit accepts text.
    QTest::mouseClick(dlg.GetDlgItemAs<QRadioButton>(IDC_GOTO_SAMPLES_RADIO), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_TRUE(dlg.GetDlgItem(IDC_GOTO_SAMPLES)->isEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_GOTO_TIME)->isEnabled());
    dlg.SetDlgItemText(IDC_GOTO_SAMPLES, "44100");
    QTest::keyClick(&dlg, Qt::Key_Return);
  });
  ASSERT_EQ(dlg.DoModal(), platform::IDOK);
  EXPECT_EQ(dlg.m_nResultSamples, 44100);
  // The result of the kind not chosen stays zero.
  EXPECT_EQ(dlg.m_dResultSeconds, 0.0);
}

TEST_F(SmallControlsTest, GoToLocationAsksForAStartTime) {
  CGotoLocationDlg dlg;
  // The mode is set before Create, and the title, prompt and hidden controls are checked as soon
  // as it returns.
  dlg.m_bStartTimeMode = true;
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Enter Start Time");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_GOTO_PROMPT), "Enter a start time for this file");
  // isHidden tells whether the control itself was hidden, and so works even if the dialog is not
  // on screen.
  for (unsigned id : {IDC_GOTO_SAMPLES, IDC_GOTO_ADD_MARKER, IDC_GOTO_TIME_RADIO, IDC_GOTO_SAMPLES_RADIO})
    EXPECT_TRUE(dlg.GetDlgItem(id)->isHidden()) << id;
  EXPECT_TRUE(dlg.GetDlgItem(IDC_GOTO_TIME)->isEnabled());
}

TEST(OpenWaveTexts, DetailFormats) {
  // Whole minutes come first, then the remaining seconds with three decimals. There is no hour
  // part, so 6000.5 seconds reads as 100 minutes and 0.5 seconds.
  EXPECT_EQ(FormatLengthText(180.0), "03:0.000");  // no leading zero on the seconds
  EXPECT_EQ(FormatLengthText(75.25), "01:15.250");
  EXPECT_EQ(FormatLengthText(0.0), "00:0.000");
  EXPECT_EQ(FormatLengthText(6000.5), "100:0.500");
  // The unit changes at 1500 bytes and at 1500000, and units are decimal. 1499999 is still shown
  // in kbytes, where 1499.999 rounds to 1500.0. The number is padded to 6 places for kbytes and 8
  // for Mbytes.
  EXPECT_EQ(FormatFileSizeText(1499), "1499 bytes");
  EXPECT_EQ(FormatFileSizeText(1500), "   1.5 kbytes");
  EXPECT_EQ(FormatFileSizeText(1499999), "1500.0 kbytes");
  EXPECT_EQ(FormatFileSizeText(1500000), "     1.5 Mbytes");
  EXPECT_EQ(FormatChannelsText(1), "Mono");
  EXPECT_EQ(FormatChannelsText(2), "Stereo");
  EXPECT_EQ(FormatRateText(44100), "44100Hz");
  EXPECT_EQ(FormatBitsText(16, "PCM"), "16 Bits PCM");
  // A Windows filter alternates description and pattern, separated by bars. Each pair becomes one
  // Qt entry.
  EXPECT_EQ(FiltersFromWindowsFilter("Wave Files (*.wav)|*.wav|All Files (*.*)|*.*||"),
            QStringList({"Wave Files (*.wav)", "All Files (*.*)"}));
  // A single closing bar is accepted too, and a pattern missing from the description is added in
  // parentheses.
  EXPECT_EQ(FiltersFromWindowsFilter("Show Folders Only|.|"), QStringList({"Show Folders Only (.)"}));
  // The parentheses name the patterns Qt filters by.
  EXPECT_EQ(FiltersFromWindowsFilter("Broadcast Wave (*.wav)| *.wav|AIFF File (*.aif)|*.aif;*.aiff||"),
            QStringList({"Broadcast Wave (*.wav)", "AIFF File (*.aif *.aiff)"}));
}

TEST_F(SmallControlsTest, OpenWaveDialogShowsTheDetailsOfTheSelectedFile) {
  const auto wav = m_temp / "take.wav";
  // Four bytes are enough, as the provider below invents the details and does not open the file.
  vxtest::WriteBytes(wav, "RIFF");
  // The provider returns 0 when it has filled the details and non-zero when it cannot.
  SetWaveFileInfoProvider([](const std::string& path, WaveFileInfo& info) {
    if (path.find("take.wav") == std::string::npos) return 1;
    info = {44100, 2, 16, 180.0, 31752000, "PCM"};
    return 0;
  });
  COpenWaveDialog dlg("wav", (m_temp / "take.wav").string(), 0, "Wave Files (*.wav)|*.wav||");
  dlg.OnFileNameChange(QString::fromStdString(wav.string()));
  EXPECT_EQ(dlg.DetailText(IDC_OPENWAVE_TITLE), "take.wav");
  EXPECT_EQ(dlg.DetailText(IDC_OPENWAVE_CHANNELS), "Stereo");
  EXPECT_EQ(dlg.DetailText(IDC_OPENWAVE_RATE), "44100Hz");
  EXPECT_EQ(dlg.DetailText(IDC_OPENWAVE_BITS), "16 Bits PCM");
  EXPECT_EQ(dlg.DetailText(IDC_OPENWAVE_LENGTH), "03:0.000");
  // 31752000 bytes are 180 seconds of 44100 frames at 4 bytes each; 31.752 rounds to 31.8.
  EXPECT_EQ(dlg.DetailText(IDC_OPENWAVE_SIZE), "    31.8 Mbytes");
  // The provider refuses this name: the title still follows the selection, but the previous file's
  // details must go.
  dlg.OnFileNameChange(QString::fromStdString((m_temp / "other.wav").string()));
  EXPECT_EQ(dlg.DetailText(IDC_OPENWAVE_RATE), "");
  EXPECT_EQ(dlg.DetailText(IDC_OPENWAVE_TITLE), "other.wav");
  // The provider outlives the dialog, so it is removed before other tests run.
  SetWaveFileInfoProvider(nullptr);

  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  dlg.resize(640, 420);
  QApplication::processEvents();
  // The size is saved on resize, under keys spelled exactly like this; another spelling would lose
  // sizes already stored.
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "OpeWaveSizeX", 0), 640);
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "OpeWaveSizeY", 0), 420);
  dlg.hide();
}

// Places given to a file dialog are listed in its side bar after its own, each once, and a click on
// one goes there.
TEST_F(SmallControlsTest, SidebarPlacesAreListedOnceAndAClickGoesThere) {
  const std::filesystem::path a = m_temp / "plugins_a", b = m_temp / "plugins_b";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  QFileDialog dlg;
  const QList<QUrl> own = dlg.sidebarUrls();
  // The first folder is given twice and must appear once, after the dialog's own places and in the
  // order given.
  AddSidebarPlaces(dlg, {a.string(), b.string(), a.string()});
  EXPECT_EQ(dlg.sidebarUrls(), own + QList<QUrl>({QUrl::fromLocalFile(QString::fromStdString(a.string())),
                                                  QUrl::fromLocalFile(QString::fromStdString(b.string()))}));
  // Starting in the first folder makes the later move to the second one visible.
  dlg.setDirectory(QString::fromStdString(a.string()));
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  // "sidebar" is the object name inside Qt's own file dialog; a native system dialog has no such
  // child.
  auto* sidebar = dlg.findChild<QListView*>("sidebar");
  ASSERT_NE(sidebar, nullptr);
  EXPECT_TRUE(sidebar->isVisible());
  QModelIndex place;
  // The row is searched by its text because the number of the dialog's own places varies.
  for (int row = 0; row < sidebar->model()->rowCount(); ++row)
    if (sidebar->model()->index(row, 0).data().toString() == "plugins_b") place = sidebar->model()->index(row, 0);
  ASSERT_TRUE(place.isValid()) << "no plugins_b in the side bar";
  // The view may not have laid out the row yet, and a click needs its rectangle.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar->visualRect(place).isValid(); }, vxtest::kHangLimitMs));
  QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualRect(place).center());
  EXPECT_EQ(dlg.directory().absolutePath().toStdString(), b.string());
  dlg.hide();
}

// The program's Qt services give the details panel the wave layer's reading of the file the user
// clicks in the list.
TEST_F(SmallControlsTest, InstalledServicesFillTheDetailsFromTheWaveLayer) {
  vxtest::WavSpec spec;
  spec.channels = 2;
  spec.sampleRate = 44100;
  vxtest::WriteWav(m_temp / "take.wav", spec, std::vector<int32_t>(2 * 22050));  // 0.5 s
  vxtest::WriteBytes(m_temp / "notes.wav", "not a sound file");
  // The destructor uninstalls the services even when a failed ASSERT returns from the test early.
  struct Installed {
    Installed() { InstallQtPlatform(); }
    ~Installed() { UninstallQtPlatform(); }
  } installed;

  // The trailing slash makes the path a folder to open in, with no file preselected.
  COpenWaveDialog dlg("wav", m_temp.path().string() + "/", 0, "Wave Files (*.wav)|*.wav||");
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  auto* view = dlg.findChild<QListView*>("listView");
  ASSERT_NE(view, nullptr);
  auto* model = qobject_cast<QFileSystemModel*>(view->model());
  ASSERT_NE(model, nullptr);
  // Waits for the row to be laid out before clicking, since QFileSystemModel reads folders in the
  // background.
  auto click = [&](const std::string& name) {
    const QModelIndex index = model->index(QString::fromStdString((m_temp / name).string()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return index.isValid() && view->visualRect(index).isValid(); }, vxtest::kHangLimitMs)) << name;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
  };
  click("take.wav");
  EXPECT_EQ(dlg.DetailText(IDC_OPENWAVE_TITLE), "take.wav");
  EXPECT_EQ(dlg.DetailText(IDC_OPENWAVE_CHANNELS), "Stereo");
  EXPECT_EQ(dlg.DetailText(IDC_OPENWAVE_RATE), "44100Hz");
  // Only the start is compared, which leaves the format name after the bit count open.
  EXPECT_EQ(dlg.DetailText(IDC_OPENWAVE_BITS).rfind("16 Bits ", 0), 0u) << dlg.DetailText(IDC_OPENWAVE_BITS);
  EXPECT_EQ(dlg.DetailText(IDC_OPENWAVE_LENGTH), "00:0.500");
  // 22050 frames of 4 bytes are 88200 bytes, the sample data without the file header.
  EXPECT_EQ(dlg.DetailText(IDC_OPENWAVE_SIZE), "  88.2 kbytes");
  // Clicked after a readable file, so details left over from take.wav would be noticed.
  click("notes.wav");
  EXPECT_EQ(dlg.DetailText(IDC_OPENWAVE_TITLE), "notes.wav");
  EXPECT_EQ(dlg.DetailText(IDC_OPENWAVE_RATE), "") << "a file the wave layer cannot read shows no details";
  dlg.hide();
}

}  // namespace
