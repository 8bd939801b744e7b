// Make Waves' Preview in the program as it starts, on each kind of output device the program offers
// (ALSA's null device, which takes sound as fast as it is given; a PulseAudio null sink and a JACK
// server, which take it in real time; and a PulseAudio or JACK server that goes away while the
// preview plays): the preview plays until the user presses Preview again, then ends, and Close
// ends the dialog.
#include <QAction>
#include <QPushButton>

#include <cstdlib>
#include <string>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/CommandTables.h"
#include "devices/SoundIO.h"
#include "devices/Transport.h"
#include "filters/dialogs/MakeWavesDialog.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "resources/ResourceIds.h"
#include "support/SoundServers.h"

namespace {

using namespace vxtest;

constexpr unsigned kPreviewButton = 1219;

class MakeWavesPreviewTest : public PumpedAudioAppTest {
 protected:

  struct Outcome {
    bool played = false;   // the generator had made half a second
    bool stopped = false;  // the press of Preview ended the run
    bool closed = false;   // Close ended the dialog
  };
  // Opens Make Waves from its menu entry and presses Preview; once half a second has gone to the
  // device, `vanish` (when given) takes the device away; then Preview is pressed again, and Close.
  Outcome PreviewAndStop(const std::function<void()>& vanish = {}) {
    Outcome outcome;
    ModalAnswer answer(ModalAnswer::Of<CMkWaves>(), [&](QWidget* w) {
      auto* dialog = qobject_cast<CMkWaves*>(w);
      QTimer stopper;
      stopper.setInterval(20);
      bool gone = false;
      QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (dialog->Generator().ProducedSamples() < 22050) return;
        outcome.played = true;
        if (vanish && !gone) {
          gone = true;
          vanish();
          return;
        }
        stopper.stop();
        // A run that ended by itself (the device reported its loss) has nothing to stop: a press
        // would start a new preview.
        if (dialog->Running()) ClickButton(dialog->GetDlgItemAs<QPushButton>(kPreviewButton));
      });
      stopper.start();
      ClickButton(dialog->GetDlgItemAs<QPushButton>(kPreviewButton));
      stopper.stop();
      outcome.stopped = !dialog->Running();
      ClickButton(dialog->GetDlgItemAs<QPushButton>(platform::IDCANCEL));
      outcome.closed = dialog->result() == platform::IDCANCEL;
    });
    Trigger(ID_FILTER_MAKEWAVES);
    return outcome;
  }
  void Start() {
    UseTheProgramsOwnSoundDevices();
    StartProgramAsUsersDo(m_app);
    app::InstallShippedPresets(VX_PRESETS_DIR, GetGlobals().PresetPath);
  }
  void ExpectPreviewEnded(const Outcome& o) {
    EXPECT_TRUE(o.played) << m_boxes.LastText();
    EXPECT_TRUE(o.stopped);
    EXPECT_TRUE(o.closed);
    EXPECT_EQ(Transport()->GetState(), kTransportStopped);
    EXPECT_EQ(g_Busy.load(), 0);
  }
  bool ServeJack(PrivateJackServer& server) {
    std::string reason;
    if (!server.Start(44100, 1024, &reason)) {
      if (PrivateJackServer::Installed()) ADD_FAILURE() << reason;
      return false;
    }
    platform::WriteProfileInt("VEXOR64", "DriverTechnology", kDriverJack);
    platform::WriteProfileString("VEXOR64", "ASIOPlayDev", server.Name());
    return true;
  }

};

TEST_F(MakeWavesPreviewTest, EndsWhenStoppedOnAlsasNullDevice) {
  platform::WriteProfileInt("VEXOR64", "DriverTechnology", kDriverAlsa);
  platform::WriteProfileInt("VEXOR64", "MMEPlayDev", 1);
  platform::WriteProfileString("VEXOR64", "AlsaPlayDevName", "null");
  Start();
  ExpectPreviewEnded(PreviewAndStop());
}

TEST_F(MakeWavesPreviewTest, EndsWhenStoppedOnAPulseAudioSinkAndWhenTheServerGoes) {
  for (bool vanish : {false, true}) {
    SCOPED_TRACE(vanish ? "the server goes" : "the server stays");
    PrivatePulseServer server;
    if (!ServeFromPrivatePulse(server)) {
      if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
      return;
    }
    platform::WriteProfileInt("VEXOR64", "DriverTechnology", kDriverPulse);
    Start();
    ExpectPreviewEnded(vanish ? PreviewAndStop([&] { server.Stop(); }) : PreviewAndStop());
    m_app.reset();
    Settle();
  }
}

TEST_F(MakeWavesPreviewTest, EndsWhenStoppedOnAJackServerAndWhenTheServerGoes) {
  for (bool vanish : {false, true}) {
    SCOPED_TRACE(vanish ? "the server goes" : "the server stays");
    PrivateJackServer server;
    if (!ServeJack(server)) {
      if (!HasFailure()) GTEST_SKIP() << "jackd is not installed";
      return;
    }
    Start();
    ExpectPreviewEnded(vanish ? PreviewAndStop([&] { server.Stop(); }) : PreviewAndStop());
    m_app.reset();
    Settle();
  }
}

}  // namespace
