// The Sound Card, Display and Spectrogram pages of the Preferences sheet and the CNF Preferences
// dialog, driven through their widgets: what each shows, what Apply stores (and what comes back at
// the next start), what is refused, and what Cancel puts back.
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>

#include <filesystem>

#include "AppTestSupport.h"
#include "app/DisplayPage.h"
#include "app/Preferences.h"
#include "app/SoundCardPage.h"
#include "app/SpectrogramPage.h"
#include "devices/PulseDevices.h"
#include "devices/SoundDrivers.h"
#include "filters/dialogs/PresetCombo.h"
#include "filters/framework/DriverFakes.h"
#include "platform/Profile.h"
#include "ui/CnfPreferences.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

// Fixed lists in place of the machine's own devices, so that names and positions are the same
// wherever the test runs. Playback has one device more than capture for ALSA and PulseAudio, while
// the remaining type gives the same single name for both directions. The page puts its default
// entry in front, so the first device here stands at position 1.
std::vector<SoundDeviceEntry> FakeDevices(int technology, SoundDirection direction) {
  const bool capture = direction == SoundDirection::Capture;
  switch (technology) {
    case kDriverAlsa:
      return capture
                 ? std::vector<SoundDeviceEntry>{{"hw:CARD=A,DEV=0", "Card A mic"}}
                 : std::vector<SoundDeviceEntry>{{"hw:CARD=A,DEV=0", "Card A out"}, {"hw:CARD=B,DEV=0", "Card B out"}};
    case kDriverPulse:
      return capture
                 ? std::vector<SoundDeviceEntry>{{"alsa_input.mic", "Microphone"}}
                 : std::vector<SoundDeviceEntry>{{"alsa_output.speakers", "Speakers"}, {"alsa_output.hdmi", "HDMI"}};
    default: return {{"studio", "studio"}};
  }
}

// A click where a check box or radio button reacts: on its indicator.
void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2)); }

// The entries in the order shown, with the default entry and any marked as not available.
QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

// Replaces the device listing and the device start with fakes and registers the real pages, so a
// test can build a Preferences sheet, change its widgets and look at the record and the profile.
// The hooks are shared by the whole process, so TearDown has to put them back.
class PreferencePagesTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app::SoundDeviceListSource() = FakeDevices;
    // Records the driver type and opens nothing, so a test can tell whether Apply remade the
    // device and for which type.
    app::SoundDeviceLayer().start = [this](int technology, const CVxGlobals&) { m_starts.push_back(technology); };
    for (auto page : {resources::kSoundCardPage, resources::kDisplayPage, resources::kSpectrogramPage})
      app::RegisterPreferencePage(page, nullptr);
    app::RegisterPreferencePage(resources::kSoundCardPage, [](QWidget* p) { return new app::CSoundCardPage(p); });
    app::RegisterPreferencePage(resources::kDisplayPage, [](QWidget* p) { return new app::CDisplayPage(p); });
    app::RegisterPreferencePage(resources::kSpectrogramPage, [](QWidget* p) { return new app::CSpectrogramPage(p); });
    GetGlobals().PresetPath = (m_temp / "presets").string();
    // Written to the profile as well as to the record, because Restart builds a new record and
    // reads its values from the profile.
    platform::WriteProfileString("VEXOR64", "PresetPath", GetGlobals().PresetPath);
  }
  // Several hooks may still refer to locals of the test that has just ended, so they are replaced
  // here before the next test can call them.
  void TearDown() override {
    for (auto page : {resources::kSoundCardPage, resources::kDisplayPage, resources::kSpectrogramPage})
      app::RegisterPreferencePage(page, nullptr);
    // Puts the real device listing back.
    app::SoundDeviceListSource() = [](int t, SoundDirection d) { return EnumerateSoundDevices(t, d); };
    app::SpectrogramPreviewView() = nullptr;
    TransportInstance() = nullptr;
    AppTest::TearDown();
  }
  template <class Page>
  Page* PageOf(app::CPreferencesSheet& sheet, int index) {
    // The cast is unchecked: the index must belong to the page type asked for. Here 1 is Sound
    // Card, 2 is Display and 3 is Spectrogram.
    return static_cast<Page*>(sheet.Page(index));
  }
  // The record as the next start reads it.
  static void Restart() {
    // Starting from a default record makes sure that a value found afterwards came from the
    // profile and was not simply left in memory.
    GetGlobals() = CVxGlobals();
    GetGlobals().LoadSettings();
  }
  // The driver types passed to the start hook, in order. Empty means that no device was remade.
  std::vector<int> m_starts;
};

// ---------------------------------------------------------------- Sound Card

TEST_F(PreferencePagesTest, SoundCardListsFollowTheDriverTypeAndApplyRemakesTheDevice) {
  GetGlobals().DriverTechnology = 0;
  // Positions count the default entry as 0, so 2 is "Card B out".
  GetGlobals().MMEPlayDev = 2;
  app::CPreferencesSheet sheet(1, nullptr);
  auto* page = PageOf<app::CSoundCardPage>(sheet, 1);
  EXPECT_EQ(Items(page->m_playList), (QStringList{"Default ALSA Device", "Card A out", "Card B out"}));
  EXPECT_EQ(Items(page->m_recordList), (QStringList{"Default ALSA Device", "Card A mic"}));
  EXPECT_EQ(page->m_playList->currentIndex(), 2);
  // A profile from before names were stored: the device at the position is stored by name from now on.
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "AlsaPlayDevName"), "hw:CARD=B,DEV=0");
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "AlsaPlayDevText"), "Card B out");
  // Neither button applies to the ALSA driver; the PulseAudio test below expects the re-initialise
  // box to be enabled.
  EXPECT_FALSE(page->m_reInit->isEnabled());
  EXPECT_FALSE(page->m_controlPanel->isEnabled());

  // A click on the JACK button refills both lists with the same server names.
  sheet.show();
  Click(page->m_jack);
  EXPECT_EQ(Items(page->m_playList), (QStringList{"default", "studio"}));
  EXPECT_EQ(Items(page->m_recordList), Items(page->m_playList));
  // The playback choice alone is moved to "studio". Recording stays at "default", which shows
  // below that the two directions are stored separately.
  page->m_playList->setCurrentIndex(1);
  page->m_previewBuffers->setValue(12);
  ASSERT_TRUE(sheet.Apply());
  EXPECT_EQ(GetGlobals().DriverTechnology, 2);
  EXPECT_EQ(GetGlobals().ASIOPlayDev, "studio");
  EXPECT_EQ(GetGlobals().ASIORecDev, "default");
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "ASIOPlayDev"), "studio");
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "PreRollBuffs", 0), 12);
  // One start, with the new driver type: switching the type and the device together must not
  // remake the device twice.
  EXPECT_EQ(m_starts, (std::vector<int>{2}));
  // The device choices reach the profile at exit and come back at the next start.
  app::CVexorApp(false).SaveDeviceSettings();
  // From here on the values can come only from the profile, and the second sheet is filled from
  // them.
  Restart();
  EXPECT_EQ(GetGlobals().DriverTechnology, 2);
  EXPECT_EQ(GetGlobals().ASIOPlayDev, "studio");
  EXPECT_EQ(GetGlobals().PreRollBuffs, 12);
  app::CPreferencesSheet again(1, nullptr);
  auto* second = PageOf<app::CSoundCardPage>(again, 1);
  EXPECT_TRUE(second->m_jack->isChecked());
  EXPECT_EQ(second->m_playList->currentText(), "studio");
}

// Each ALSA device goes by its name: one that has gone is shown marked and kept by Apply; a listed
// one chosen is stored by name beside its position.
TEST_F(PreferencePagesTest, AlsaDevicesAreStoredByNameAndAGoneOneStaysShown) {
  // The pointers to members let one sequence of steps run for recording and for playback, each
  // with its own list, record field and profile keys.
  struct Case {
    const char* direction;
    QComboBox* app::CSoundCardPage::*list;
    int CVxGlobals::*position;
    const char* positionKey;
    const char* nameKey;
    const char* textKey;
    QStringList shown;  // the entries with the stored device gone
    int chosen;         // the listed entry then chosen
    const char* chosenName;
  };
  const Case cases[] = {
      {.direction = "capture",
       .list = &app::CSoundCardPage::m_recordList,
       .position = &CVxGlobals::MMERecDev,
       .positionKey = "MMERecDev",
       .nameKey = "AlsaRecDevName",
       .textKey = "AlsaRecDevText",
       .shown = {"Default ALSA Device", "Card A mic", "USB device (not available)"},
       .chosen = 1,
       .chosenName = "hw:CARD=A,DEV=0"},
      {.direction = "playback",
       .list = &app::CSoundCardPage::m_playList,
       .position = &CVxGlobals::MMEPlayDev,
       .positionKey = "MMEPlayDev",
       .nameKey = "AlsaPlayDevName",
       .textKey = "AlsaPlayDevText",
       .shown = {"Default ALSA Device", "Card A out", "Card B out", "USB device (not available)"},
       .chosen = 2,
       .chosenName = "hw:CARD=B,DEV=0"},
  };
  CVxGlobals& g = GetGlobals();
  g.DriverTechnology = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    // Position 1 is a listed card, while the stored name belongs to a device that is not listed.
    // The name has to win; going by position would silently move the user to another card.
    g.*c.position = 1;
    platform::WriteProfileString("VEXOR64", c.nameKey, "hw:CARD=USB,DEV=0");
    platform::WriteProfileString("VEXOR64", c.textKey, "USB device");
    {
      app::CPreferencesSheet sheet(1, nullptr);
      QComboBox* list = PageOf<app::CSoundCardPage>(sheet, 1)->*c.list;
      EXPECT_EQ(Items(list), c.shown);
      // The absent device is added as the last entry and is the current one.
      EXPECT_EQ(list->currentIndex(), c.shown.size() - 1);
      ASSERT_TRUE(sheet.Apply());
      EXPECT_EQ(platform::GetProfileString("VEXOR64", c.nameKey), "hw:CARD=USB,DEV=0");
      // Apply without a change leaves both the name and the old position as they were, so the
      // device is found again once it is back.
      EXPECT_EQ(g.*c.position, 1);
    }
    app::CPreferencesSheet sheet(1, nullptr);
    QComboBox* list = PageOf<app::CSoundCardPage>(sheet, 1)->*c.list;
    list->setCurrentIndex(c.chosen);
    ASSERT_TRUE(sheet.Apply());
    EXPECT_EQ(platform::GetProfileString("VEXOR64", c.nameKey), c.chosenName);
    EXPECT_EQ(platform::GetProfileString("VEXOR64", c.textKey), list->itemText(c.chosen).toStdString());
    // The index in the list is also the stored position, since both count the default entry as 0.
    EXPECT_EQ(g.*c.position, c.chosen);
    EXPECT_EQ(platform::GetProfileInt("VEXOR64", c.positionKey, -1), c.chosen);
    // The default device clears the name.
    list->setCurrentIndex(0);
    ASSERT_TRUE(sheet.Apply());
    EXPECT_EQ(platform::GetProfileString("VEXOR64", c.nameKey), "");
    EXPECT_EQ(g.*c.position, 0);
  }
}

// A PulseAudio device goes by its GUID: one that was there once and is absent now is shown marked
// under the name it had, and stays the choice through Apply and the next start; a listed one chosen
// is stored.
TEST_F(PreferencePagesTest, PulseDevicesAreFoundByTheirGuidAndAnAbsentOneStaysShownAndKept) {
  // As in the ALSA test, one sequence of steps serves both directions. What is stored here is a
  // GUID made from the device name, not the name itself.
  struct Case {
    const char* direction;
    QComboBox* app::CSoundCardPage::*list;
    settings::Guid CVxGlobals::*stored;
    SoundDeviceEntry usb;
    QStringList shownWithout;  // the entries once the USB device is absent
    int chosen;                // the listed entry then chosen
    const char* chosenName;
  };
  const Case cases[] = {
      {.direction = "playback",
       .list = &app::CSoundCardPage::m_playList,
       .stored = &CVxGlobals::GuidDevOut,
       .usb = {"alsa_output.usb", "USB Headset"},
       .shownWithout = {"Default PulseAudio Device", "Speakers", "HDMI", "USB Headset (not available)"},
       .chosen = 2,
       .chosenName = "alsa_output.hdmi"},
      {.direction = "capture",
       .list = &app::CSoundCardPage::m_recordList,
       .stored = &CVxGlobals::GuidDevIn,
       .usb = {"alsa_input.usb", "USB Mic"},
       .shownWithout = {"Default PulseAudio Device", "Microphone", "USB Mic (not available)"},
       .chosen = 1,
       .chosenName = "alsa_input.mic"},
  };
  CVxGlobals& g = GetGlobals();
  g.DriverTechnology = 1;
  bool usbPresent = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    // Captures by reference, so a later change of usbPresent takes effect at the next listing.
    app::SoundDeviceListSource() = [&](int technology, SoundDirection direction) {
      std::vector<SoundDeviceEntry> devices = FakeDevices(technology, direction);
      // Both sides of the comparison are true for playback and false for capture, so the USB
      // device is added just in the direction this case is about.
      if (usbPresent && (direction == SoundDirection::Playback) == (c.list == &app::CSoundCardPage::m_playList))
        devices.push_back(c.usb);
      return devices;
    };
    g.*c.stored = PulseNameGuid(c.usb.name);
    usbPresent = true;
    {
      // Opening the sheet while the device is listed is a needed step: this is where the program
      // learns the description it shows once the device is gone.
      app::CPreferencesSheet sheet(1, nullptr);
      EXPECT_EQ((PageOf<app::CSoundCardPage>(sheet, 1)->*c.list)->currentText().toStdString(), c.usb.description);
    }
    // Unplugged before the next start.
    usbPresent = false;
    {
      app::CPreferencesSheet sheet(1, nullptr);
      QComboBox* list = PageOf<app::CSoundCardPage>(sheet, 1)->*c.list;
      EXPECT_EQ(Items(list), c.shownWithout);
      EXPECT_EQ(list->currentIndex(), c.shownWithout.size() - 1);
      ASSERT_TRUE(sheet.Apply());
      // Applying the page with the absent device selected must keep its GUID and not fall back to
      // the default device.
      EXPECT_EQ(g.*c.stored, PulseNameGuid(c.usb.name));
    }
    app::CVexorApp(false).SaveDeviceSettings();
    Restart();
    // The record was rebuilt by Restart, so the GUID has come back from the profile.
    EXPECT_EQ(g.*c.stored, PulseNameGuid(c.usb.name));
    g.DriverTechnology = 1;

    // Another device chosen is stored; the default entry stores the all-zero GUID.
    app::CPreferencesSheet sheet(1, nullptr);
    QComboBox* list = PageOf<app::CSoundCardPage>(sheet, 1)->*c.list;
    list->setCurrentIndex(c.chosen);
    ASSERT_TRUE(sheet.Apply());
    EXPECT_EQ(g.*c.stored, PulseNameGuid(c.chosenName));
    app::CPreferencesSheet again(1, nullptr);
    QComboBox* second = PageOf<app::CSoundCardPage>(again, 1)->*c.list;
    // Same entries as before without the last one: an absent device is listed just as long as it
    // is the stored choice.
    EXPECT_EQ(Items(second), c.shownWithout.mid(0, c.shownWithout.size() - 1)) << "no absent entry once another is chosen";
    EXPECT_EQ(second->currentIndex(), c.chosen);
    second->setCurrentIndex(0);
    ASSERT_TRUE(again.Apply());
    EXPECT_EQ(g.*c.stored, settings::Guid{});
  }
}

// A device the program never saw listed is named by its GUID.
TEST_F(PreferencePagesTest, AnAbsentPulseDeviceNeverSeenIsNamedByItsGuid) {
  GetGlobals().DriverTechnology = 1;
  GetGlobals().GuidDevOut = PulseNameGuid("alsa_output.gone");
  app::CPreferencesSheet sheet(1, nullptr);
  auto* page = PageOf<app::CSoundCardPage>(sheet, 1);
  // The default entry, two listed devices and the absent one.
  EXPECT_EQ(page->m_playList->count(), 4);
  EXPECT_TRUE(page->m_playList->currentText().endsWith(" (not available)")) << page->m_playList->currentText().toStdString();
  // A GUID in text form has 32 hex digits and 4 hyphens, 36 characters, and " (not available)"
  // adds 16.
  EXPECT_EQ(page->m_playList->currentText().size(), 36 + 16);
  EXPECT_TRUE(page->m_reInit->isEnabled());
  page->m_reInit->setChecked(true);
  ASSERT_TRUE(sheet.Apply());
  EXPECT_EQ(GetGlobals().GuidDevOut, PulseNameGuid("alsa_output.gone"));
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "ReInitDSPlay", 0), 1);
}

// Changing the device under a running transport has to be refused as a whole: a message is shown,
// Apply returns false, the record keeps its value and no device is started.
TEST_F(PreferencePagesTest, SoundCardApplyDuringPlaybackOrRecordingIsRefused) {
  FakeDriverTransport transport;
  TransportInstance() = &transport;
  GetGlobals().DriverTechnology = 0;
  GetGlobals().MMEPlayDev = 1;
  for (int state : {kTransportRecording, kTransportPlaying}) {
    transport.state = state;
    // A new sheet in each round starts from the stored position 1, so the change to 2 is a real
    // one each time.
    app::CPreferencesSheet sheet(1, nullptr);
    auto* page = PageOf<app::CSoundCardPage>(sheet, 1);
    page->m_playList->setCurrentIndex(2);
    EXPECT_FALSE(sheet.Apply());
    EXPECT_EQ(m_boxes.LastText(), "Cannot change setting while playback or recording is in progress. ");
    EXPECT_EQ(GetGlobals().MMEPlayDev, 1);
    EXPECT_TRUE(m_starts.empty());
  }
  // The same change goes through once the transport has stopped, which shows that the state alone
  // caused the refusal.
  transport.state = kTransportStopped;
  app::CPreferencesSheet sheet(1, nullptr);
  PageOf<app::CSoundCardPage>(sheet, 1)->m_playList->setCurrentIndex(2);
  EXPECT_TRUE(sheet.Apply());
  EXPECT_EQ(GetGlobals().MMEPlayDev, 2);
}

// ---------------------------------------------------------------- Display

TEST_F(PreferencePagesTest, DisplayValuesReachProfileAndRecordAndComeBackAtTheNextStart) {
  std::vector<COLORREF> offered;
  // Takes the place of the colour dialog: it notes the colour it was opened with and answers with
  // a fixed one at once, so no modal window opens.
  app::ColourPickerSource() = [&](COLORREF current, QWidget*) -> std::optional<COLORREF> {
    offered.push_back(current);
    return settings::Rgb(10, 20, 30);
  };
  {
    app::CPreferencesSheet sheet(2, nullptr);
    sheet.show();
    auto* page = PageOf<app::CDisplayPage>(sheet, 2);
    // The limit can be edited only when peak files are turned off.
    EXPECT_FALSE(page->m_displayLimit->isEnabled());
    Click(page->m_noPeakFiles);
    EXPECT_TRUE(page->m_displayLimit->isEnabled());
    page->m_displayLimit->setValue(12);
    page->m_fontSize->setValue(9.5);
    page->m_mousePixels->setValue(7);
    page->m_timeSamples->setChecked(true);
    page->m_ampDb->setChecked(true);
    page->m_mouseWheelZoom->setChecked(false);
    QTest::mouseClick(page->m_background, Qt::LeftButton);
    ASSERT_EQ(offered.size(), 1u);
    // The dialog has to open on the colour in use, here the default background.
    EXPECT_EQ(offered[0], settings::Rgb(96, 96, 96));
    EXPECT_EQ(page->m_bkColor, settings::Rgb(10, 20, 30));
    // Below the smallest font the edit does not go.
    page->m_fontSize->setValue(1.9);
    // 1.9 is raised to the minimum of 2.0. The value is then set back to 9.5, the one Apply is to
    // store.
    EXPECT_DOUBLE_EQ(page->m_fontSize->value(), 2.0);
    page->m_fontSize->setValue(9.5);
    ASSERT_TRUE(sheet.Apply());
  }
  CVxGlobals& g = GetGlobals();
  // The page and the profile hold millions, the record the full number: 12 becomes 12000000.
  EXPECT_EQ(g.DispLimit, 12000000);
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "DispLimit", 0), 12);
  // The font size is kept in tenths, so 9.5 becomes 95 and the record needs no fraction.
  EXPECT_EQ(g.DispFontSize, 95);
  // The colour is stored by component, as text; this is the 20 of Rgb(10, 20, 30).
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "BkColorG"), "20");
  g.SaveSettings();
  // The values below are read into a default record, so they show that saving and loading agree on
  // units and keys.
  Restart();
  EXPECT_EQ(g.BkColor, settings::Rgb(10, 20, 30));
  EXPECT_EQ(g.DispLimit, 12000000);
  EXPECT_EQ(g.DispFontSize, 95);
  EXPECT_EQ(g.DontUsePeakFile, 1);
  EXPECT_EQ(g.MinMousePixels, 7);
  EXPECT_EQ(g.TimeFormat, 1);
  EXPECT_EQ(g.DispAmpFormat, 1);
  EXPECT_EQ(g.MouseWheelZoom, 0);
  // The picker refers to the local `offered`, and TearDown does not reset this hook, so it is
  // cleared here.
  app::ColourPickerSource() = nullptr;
}

TEST_F(PreferencePagesTest, ACancelledColourDialogKeepsTheColourAndCancelStoresNothing) {
  // An empty optional is the answer of a dialog the user has cancelled.
  app::ColourPickerSource() = [](COLORREF, QWidget*) -> std::optional<COLORREF> { return std::nullopt; };
  app::CPreferencesSheet sheet(2, nullptr);
  sheet.show();
  auto* page = PageOf<app::CDisplayPage>(sheet, 2);
  QTest::mouseClick(page->m_waveform, Qt::LeftButton);
  // Still the default waveform colour.
  EXPECT_EQ(page->m_wfmColor, settings::Rgb(0, 0, 128));
  page->m_fontSize->setValue(20);
  sheet.reject();
  // 90 is the default of 9.0 in tenths; the 20 set on the page was dropped by reject.
  EXPECT_EQ(GetGlobals().DispFontSize, 90);
  // Checks that the key is absent, not merely unchanged: Cancel must not write even the old value.
  EXPECT_FALSE(platform::HasProfileValue("VEXOR64", "DispFontSize"));
  app::ColourPickerSource() = nullptr;
}

// ---------------------------------------------------------------- Spectrogram

class FakeAudioView : public app::CView {
 public:
  // A view for the preview hook that draws nothing and keeps a record of the calls, so a test can
  // see when a preview was asked for and with what.
  FakeAudioView() : app::CView(nullptr) {}
  app::IndicatorSource GetIndicatorSource() const override {
    // Reports itself as an audio view.
    app::IndicatorSource s;
    s.kind = app::ViewKind::Audio;
    return s;
  }
  void PreviewSpectrogramColours(int palette) override {
    palettes.push_back(palette);
    // The gamma is not passed as an argument. Reading it from the global record at the moment of
    // the call shows that the record had been updated before the view was told.
    gammas.push_back(GetGlobals().SpectroGamma);
  }
  std::vector<int> palettes;
  std::vector<double> gammas;
};

// The slider counts powers of two. Negative values decimate, so -3 gives 2^3 = 8; positive values
// pad with zeros, so 2 gives x4 and 6 gives x64. Zero changes nothing.
TEST_F(PreferencePagesTest, ResolutionTextForTheSliderValues) {
  EXPECT_EQ(app::SpectrogramResolutionText(0), "No change");
  EXPECT_EQ(app::SpectrogramResolutionText(-3), "Increase Frequency Resolution\nDecimation x8");
  EXPECT_EQ(app::SpectrogramResolutionText(2), "Increase Time Resolution\nZero Pad x4");
  EXPECT_EQ(app::SpectrogramResolutionText(6), "Increase Time Resolution\nZero Pad x64");
}

TEST_F(PreferencePagesTest, GammaArrowsAndWheelStayWithinTheStepRange) {
  app::CPreferencesSheet sheet(3, nullptr);
  sheet.show();
  auto* page = PageOf<app::CSpectrogramPage>(sheet, 3);
  page->m_gamma->setValue(3.0);
  page->m_gamma->setFocus();
  QTest::keyClick(page->m_gamma, Qt::Key_Up);
  // 3.0 is the top of the step range, so the Up key must leave it there; 0.01 is the bottom for
  // the Down key.
  EXPECT_DOUBLE_EQ(page->m_gamma->value(), 3.0);
  page->m_gamma->setValue(0.01);
  QTest::keyClick(page->m_gamma, Qt::Key_Down);
  EXPECT_DOUBLE_EQ(page->m_gamma->value(), 0.01);
  page->m_gamma->setValue(0.30);
  QTest::keyClick(page->m_gamma, Qt::Key_Up);
  EXPECT_NEAR(page->m_gamma->value(), 0.31, 1e-9);
  const QPoint centre = page->m_gamma->rect().center();
  // A delta of 120 is one notch of an ordinary wheel and should move the value by one step of
  // 0.01.
  QWheelEvent wheel(centre, page->m_gamma->mapToGlobal(centre), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(page->m_gamma, &wheel);
  EXPECT_NEAR(page->m_gamma->value(), 0.32, 1e-9);
  // A typed value above the step range is still a valid gamma.
  page->m_gamma->setValue(7.5);
  EXPECT_DOUBLE_EQ(page->m_gamma->value(), 7.5);
}

// The page writes its changes into the record while the sheet is still open, so that the view can
// show them. Cancel must therefore restore the old values and also tell the view to draw with them
// again.
TEST_F(PreferencePagesTest, LivePreviewChangesTheRecordAndCancelPutsItBack) {
  FakeAudioView view;
  app::SpectrogramPreviewView() = [&view] { return &view; };
  CVxGlobals& g = GetGlobals();
  // Known starting values that differ from those set on the page below, so both the change and its
  // reversal can be seen.
  g.SpectroGamma = 0.30;
  g.SpectroInvert = 0;
  g.SpectroLogAmp = 1;
  g.SpectroPalette = 2;
  app::CPreferencesSheet sheet(3, nullptr);
  sheet.show();
  auto* page = PageOf<app::CSpectrogramPage>(sheet, 3);
  EXPECT_TRUE(view.palettes.empty()) << "filling the page previews nothing";
  page->m_gamma->setValue(1.25);
  // The record has changed although Apply was not called.
  EXPECT_DOUBLE_EQ(g.SpectroGamma, 1.25);
  Click(page->m_invert);
  EXPECT_EQ(g.SpectroInvert, 1);
  page->m_palette->setCurrentIndex(7);
  EXPECT_EQ(view.palettes.back(), 7);
  page->m_ampLinear->setChecked(true);
  EXPECT_EQ(g.SpectroLogAmp, 0);
  // Escape on the sheet is the way a user cancels, so the restore is tested through the normal key
  // handling.
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_DOUBLE_EQ(g.SpectroGamma, 0.30);
  EXPECT_EQ(g.SpectroInvert, 0);
  EXPECT_EQ(g.SpectroLogAmp, 1);
  EXPECT_EQ(view.palettes.back(), 2) << "the view shows the record's palette again";
  // The last preview has to run after the gamma was put back; in the opposite order it would have
  // recorded 1.25.
  EXPECT_DOUBLE_EQ(view.gammas.back(), 0.30);
  // The preview goes as far as the record in memory and must leave the profile alone.
  EXPECT_FALSE(platform::HasProfileValue("VEXOR64", "SpectroGamma"));
}

TEST_F(PreferencePagesTest, SpectrogramRangeCheckAndApplyOrder) {
  app::CPreferencesSheet sheet(3, nullptr);
  auto* page = PageOf<app::CSpectrogramPage>(sheet, 3);
  page->m_defaultRange->setChecked(false);
  EXPECT_TRUE(page->m_minFreq->isEnabled());
  page->m_minFreq->setValue(100);
  // Equal limits are the edge case: the maximum must be strictly greater, so 100 and 100 are
  // refused.
  page->m_maxFreq->setValue(100);
  EXPECT_FALSE(sheet.Apply());
  EXPECT_EQ(m_boxes.LastText(), "The maximum frequency must be greater than the minimum frequency.");
  // The range is checked before anything is stored, so a refused Apply leaves no half-written
  // settings.
  EXPECT_FALSE(platform::HasProfileValue("VEXOR64", "SpectroScale"));
  page->m_defaultRange->setChecked(true);
  EXPECT_FALSE(page->m_minFreq->isEnabled());
  // Both fields still hold 100, but with the default range ticked they are not used and Apply
  // succeeds.
  ASSERT_TRUE(sheet.Apply());

  page->m_defaultRange->setChecked(false);
  page->m_minFreq->setValue(50.5);
  page->m_maxFreq->setValue(12000);
  page->m_fftSize->setCurrentIndex(page->m_fftSize->findText("4096"));
  // A value chosen for its rounding: 0.29 x 100 is slightly below 29 in floating point, so cutting
  // off the fraction would store 28.
  page->m_gamma->setValue(0.29);
  page->m_resolution->setValue(-2);
  page->m_window->setCurrentIndex(3);
  page->m_freqMel->setChecked(true);
  ASSERT_TRUE(sheet.Apply());
  // The frequencies are stored as text so that the fraction survives; a whole number is written
  // without decimals, as in the next check.
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "SpectroFMinFp"), "50.5");
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "SpectroFMaxFp"), "12000");
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "SpectroFFTSize", 0), 4096);
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "SpectroGamma", 0), 29);
  Restart();
  const CVxGlobals& g = GetGlobals();
  EXPECT_EQ(g.SpectroFFTSize, 4096);
  EXPECT_DOUBLE_EQ(g.SpectroFMinFp, 50.5);
  // Zero because the default range was unticked before the second Apply.
  EXPECT_EQ(g.SpectroFDef, 0);
  // The slider value is stored with its sign, so -2 stands for decimation by 4.
  EXPECT_EQ(g.SpectroDecimation, -2);
  EXPECT_EQ(g.SpectroWindow, 3);
  EXPECT_EQ(g.SpectroLinear, 2);
  EXPECT_NEAR(g.SpectroGamma, 0.29, 1e-9);
  // Apply saved the controls as the preset "Default".
  CSaveParms store;
  store.SetName("Spectrogram");
  int values[11] = {};
  // Goes in as the room in the array and comes back as the number of values read.
  int count = 11;
  ASSERT_EQ(store.ReadPresetValues("Default", values, &count), 0);
  EXPECT_EQ(count, 11);
  // Presets hold the position in the list of sizes, not the size itself as the profile does.
  EXPECT_EQ(values[3], 7);     // 4096 = 2^(7 + 5)
  // 50.5 x 100, which lets an array of integers carry the fraction.
  EXPECT_EQ(values[5], 5050);  // minimum x 100
  EXPECT_EQ(values[9], -2);
}

TEST_F(PreferencePagesTest, SpectrogramPresetsSaveLoadAndDelete) {
  // Answers the question for a preset name without a window; returning true stands for OK.
  SetPresetNamePrompt([](std::string& name) {
    name = "Voice";
    return true;
  });
  app::CPreferencesSheet sheet(3, nullptr);
  auto* page = PageOf<app::CSpectrogramPage>(sheet, 3);
  EXPECT_EQ(page->m_presets->currentText(), "Default");
  page->m_defaultRange->setChecked(false);
  page->m_minFreq->setValue(80);
  page->m_maxFreq->setValue(8000);
  page->m_resolution->setValue(3);
  page->SavePreset();
  ASSERT_GE(page->m_presets->findText("Voice"), 0);
  // The controls are moved away from the saved values, so that finding those values again can come
  // only from loading the preset.
  page->m_minFreq->setValue(1);
  page->m_resolution->setValue(0);
  page->m_defaultRange->setChecked(true);
  page->m_presets->setCurrentIndex(page->m_presets->findText("Voice"));
  // Called directly after the entry has been selected, as the test does not rely on the selection
  // itself to load the preset.
  page->LoadSelectedPreset();
  EXPECT_DOUBLE_EQ(page->m_minFreq->value(), 80.0);
  EXPECT_FALSE(page->m_defaultRange->isChecked());
  // Loading must also bring the dependent widgets up to date: the frequency fields are enabled
  // again and the resolution text follows the slider.
  EXPECT_TRUE(page->m_minFreq->isEnabled());
  EXPECT_EQ(page->m_resolutionText->text(), "Increase Time Resolution\nZero Pad x8");
  // The answer has to be queued before DeletePreset, which asks for confirmation.
  m_boxes.Answer({platform::IDYES});
  page->DeletePreset();
  // findText gives -1 when there is no such entry.
  EXPECT_LT(page->m_presets->findText("Voice"), 0);
  // The prompt is shared by the whole process and TearDown does not reset it.
  SetPresetNamePrompt(nullptr);
}

// ---------------------------------------------------------------- CNF Preferences

TEST_F(PreferencePagesTest, CnfPreferencesWritesOnOkOnly) {
  // The first two cases are confirmed, once with the box unticked and once with it ticked. The
  // third changes the frequency and is cancelled.
  struct Case {
    bool check;
    int frequency;
    bool ok;
  } cases[] = {{false, 9000, true}, {true, 12000, true}, {true, 500, false}};
  for (const Case& c : cases) {
    // Written again in each round, since a confirmed round replaces both values. The dialog is
    // created after this and has to show them.
    platform::WriteProfileInt("CNF", "UseCuttofFreq", 1);
    platform::WriteProfileInt("CNF", "CuttofFreq", 7000);
    ui::CCNFPreferences dlg;
    // Runs inside the event loop of DoModal, which does not return before the key press at the end
    // closes the dialog.
    QTimer::singleShot(0, &dlg, [&dlg, &c] {
      EXPECT_TRUE(dlg.m_check->isChecked());
      EXPECT_EQ(dlg.m_edit->value(), 7000);
      // The box starts out ticked, so it is clicked only in the case that wants it unticked.
      if (dlg.m_check->isChecked() != c.check) Click(dlg.m_check);
      EXPECT_EQ(dlg.m_edit->isEnabled(), c.check);
      // setValue works on a disabled field too, so the first case still gets its 9000.
      dlg.m_edit->setValue(c.frequency);
      QTest::keyClick(&dlg, c.ok ? Qt::Key_Return : Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.DoModal(), c.ok ? platform::IDOK : platform::IDCANCEL);
    // After OK the box decides; after Escape the 1 written at the start of the round must still be
    // there.
    EXPECT_EQ(platform::GetProfileInt("CNF", "UseCuttofFreq", -1), c.ok ? (c.check ? 1 : 0) : 1);
    // The frequency is stored even when the box is unticked: the first case expects 9000 with the
    // box off.
    EXPECT_EQ(platform::GetProfileInt("CNF", "CuttofFreq", -1), c.ok ? c.frequency : 7000);
  }
  ui::CCNFPreferences dlg;
  // The frequencies used above, 500 to 12000, lie within these limits, so none of them is changed
  // by the field.
  EXPECT_EQ(dlg.m_edit->maximum(), 22000);
  EXPECT_EQ(dlg.m_edit->minimum(), 100);
}

}  // namespace
