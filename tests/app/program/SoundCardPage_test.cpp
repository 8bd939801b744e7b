// The Sound Card page in the program as it starts, over a private PulseAudio server with two sinks:
// an output chosen and confirmed with OK alone is stored as Apply then OK stores it, and the next
// start shows it by name in the page; gone by then, it is named as not available, and Play says so.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/Preferences.h"
#include "app/SoundCardPage.h"
#include "devices/PulseDevices.h"
#include "devices/SoundDrivers.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "wave/TransportInterface.h"

namespace {

using namespace vxtest;

constexpr const char* kSecondSink = "vx_second";
constexpr const char* kSecondText = "Second Output";

class SoundCardPageTest : public PumpedAudioAppTest {
 protected:
  // Edit > Preferences at the Sound Card page; `act` works on the page, then the sheet's own button
  // `press` (OK, Apply then OK, or Cancel) is clicked.
  void OnSoundCardPage(const std::function<void(app::CSoundCardPage*)>& act,
                       std::vector<QDialogButtonBox::StandardButton> press) {
    ModalAnswer sheet(ModalAnswer::Of<app::CPreferencesSheet>(), [&](QWidget* w) {
      auto* prefs = qobject_cast<app::CPreferencesSheet*>(w);
      prefs->Tabs()->setCurrentIndex(1);
      auto* page = qobject_cast<app::CSoundCardPage*>(prefs->Page(1));
      ASSERT_NE(page, nullptr);
      act(page);
      auto* box = prefs->findChild<QDialogButtonBox*>();
      for (QDialogButtonBox::StandardButton b : press) {
        ClickButton(box->button(b));
        QApplication::processEvents();
      }
      if (prefs->isVisible()) prefs->reject();
    });
    Trigger(ID_EDIT_PREFERENCES);
    ASSERT_TRUE(sheet.Answered());
    Settle();
  }
  // File > Exit, then what the program's main does once its event loop has ended.
  void ExitProgram() {
    Trigger(ID_APP_EXIT);
    m_app->ExitInstance();
    m_app.reset();
    Settle();
  }
  static void Choose(QComboBox* list, const std::string& text) {
    const int index = list->findText(QString::fromStdString(text));
    ASSERT_GE(index, 0) << text;
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
};

TEST_F(SoundCardPageTest, AnOutputConfirmedWithOkAloneIsStoredAsApplyThenOkStoresIt) {
  PrivatePulseServer server;
  if (!ServeFromPrivatePulse(server)) GTEST_SKIP() << "pulseaudio is not installed";
  std::string module;
  ASSERT_EQ(RunTool({"pactl", "load-module", "module-null-sink", std::string("sink_name=") + kSecondSink,
                     std::string("sink_properties='device.description=\"") + kSecondText + "\"'"},
                    &module),
            0);
  struct Stored {
    settings::Guid guid;
    std::string name, text, shownAtNextStart;
  };
  std::map<std::string, Stored> stored;
  const std::vector<std::pair<std::string, std::vector<QDialogButtonBox::StandardButton>>> ways = {
      {"Apply then OK", {QDialogButtonBox::Apply, QDialogButtonBox::Ok}}, {"OK alone", {QDialogButtonBox::Ok}}};
  for (const auto& [way, press] : ways) {
    SCOPED_TRACE(way);
    platform::WriteProfileInt(settings::kMainSection, "DriverTechnology", kDriverPulse);
    platform::WriteProfileBinary(settings::kMainSection, "GuidDevOut", std::vector<uint8_t>(16, 0));
    platform::WriteProfileString(settings::kMainSection, "PulsePlaySinkName", "");
    platform::WriteProfileString(settings::kMainSection, "PulsePlaySinkText", "");
    StartProgramAsUsersDo(m_app);
    ASSERT_EQ(GetGlobals().DriverTechnology, kDriverPulse);
    OnSoundCardPage([&](app::CSoundCardPage* page) { Choose(page->m_playList, kSecondText); }, press);
    EXPECT_EQ(GetGlobals().GuidDevOut, PulseNameGuid(kSecondSink));
    ExitProgram();
    Stored& s = stored[way];
    const std::vector<uint8_t> bytes =
        platform::GetProfileBinary(settings::kMainSection, "GuidDevOut").value_or(std::vector<uint8_t>{});
    std::copy_n(bytes.begin(), std::min(bytes.size(), s.guid.size()), s.guid.begin());
    s.name = platform::GetProfileString(settings::kMainSection, "PulsePlaySinkName");
    s.text = platform::GetProfileString(settings::kMainSection, "PulsePlaySinkText");
    EXPECT_EQ(s.guid, PulseNameGuid(kSecondSink));
    EXPECT_EQ(s.name, kSecondSink);
    EXPECT_EQ(s.text, kSecondText);

    // The next start shows the chosen output by its name.
    StartProgramAsUsersDo(m_app);
    OnSoundCardPage(
        [&](app::CSoundCardPage* page) { s.shownAtNextStart = page->m_playList->currentText().toStdString(); },
        {QDialogButtonBox::Cancel});
    EXPECT_EQ(s.shownAtNextStart, kSecondText);
    ExitProgram();
  }
  EXPECT_EQ(stored["OK alone"].guid, stored["Apply then OK"].guid);
  EXPECT_EQ(stored["OK alone"].name, stored["Apply then OK"].name);
  EXPECT_EQ(stored["OK alone"].text, stored["Apply then OK"].text);

  // The chosen output unplugged before the next start: the page names it as not available, and
  // Play says so instead of sounding through the server's default device.
  while (!module.empty() && (module.back() == '\n' || module.back() == ' ')) module.pop_back();
  ASSERT_EQ(RunTool({"pactl", "unload-module", module}), 0);
  StartProgramAsUsersDo(m_app);
  std::string shown;
  OnSoundCardPage([&](app::CSoundCardPage* page) { shown = page->m_playList->currentText().toStdString(); },
                  {QDialogButtonBox::Cancel});
  EXPECT_EQ(shown, std::string(kSecondText) + " (not available)");
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Settle();
  const size_t boxes = m_boxes.Count();
  Trigger(ID_PLAY_FILE);
  Settle();
  ASSERT_EQ(m_boxes.Count(), boxes + 1) << "Play names the missing output";
  EXPECT_EQ(m_boxes.LastText(), std::string("The output device \"") + kSecondText +
                                    "\" is not available. Connect it again, or choose another output device in the "
                                    "Sound Card preferences.");
  EXPECT_NE(TransportInstance()->GetState(), kTransportPlaying);
  m_app.reset();
  Settle();
}

}  // namespace
