// Step 1 for Record Restoration chosen while a filter runs, in the program as it starts. The step
// opens the Multi-Filter on a chain preset, and building that chain makes the node dialogs anew:
// while the Phono Preamp dialog of a chain the step built before runs its filter (the progress in
// the status bar, so that the menus stay in reach), that rebuild would delete the running filter
// and its dialog under the run. The step waits for the run: chosen during it, it is refused and
// asks nothing, and the run ends with its dialog and filter as they were.
#include <QAction>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <string>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/CommandTables.h"
#include "app/WizardDialogs.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/framework/VxFilter.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "resources/ResourceIds.h"
#include "support/FrameworkTestUtil.h"
#include "support/Signals.h"
#include "support/TestWav.h"

namespace {

using namespace vxtest;

constexpr int kPhonoPreampType = 57;

// A run lets the window's events through between blocks, as the program on screen does.
class ChainRebuiltDuringRunTest : public PumpedAudioAppTest {
 protected:
  // Answers the wizard's questions as they come up, by the text of the button the user presses;
  // m_wizardAsked counts the questions asked from now on.
  void AnswerWizard(std::deque<std::string> buttons) {
    delete m_poll;
    m_wizardAnswers = std::move(buttons);
    m_wizardAsked = 0;
    auto* poll = new QTimer(Frame());
    m_poll = poll;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [this] {
      auto* step = qobject_cast<app::CStepOneDlg*>(QApplication::activeModalWidget());
      if (!step || !step->isVisible()) return;
      ++m_wizardAsked;
      if (m_wizardAnswers.empty()) {
        step->SendCommand(platform::IDCANCEL);
        return;
      }
      const QString want = QString::fromStdString(m_wizardAnswers.front());
      m_wizardAnswers.pop_front();
      if (step->m_first->text() == want)
        ClickButton(step->m_first);
      else if (step->m_second->text() == want)
        ClickButton(step->m_second);
      else
        step->SendCommand(platform::IDCANCEL);
    });
    poll->start();
  }
  std::deque<std::string> m_wizardAnswers;
  int m_wizardAsked = 0;
  QPointer<QTimer> m_poll;
};

// The moments of a run at which the user chooses the step: while the filter works through the
// file (the driver holds it), and once it is done and the run closes its files (the chain holds it
// again).
struct Moment {
  const char* name;
  bool (*now)(const CVxFilter& running);
};
constexpr Moment kMoments[] = {
    {"part-way", [](const CVxFilter& f) { return !f.m_bExternallyOwned && g_ProcessPos > g_ProcessStart; }},
    {"as it finishes", [](const CVxFilter& f) { return f.m_bExternallyOwned && g_ProcessPos >= g_ProcessEnd; }},
};

TEST_F(ChainRebuiltDuringRunTest, StepOneChosenDuringANodeDialogsRunWaitsForTheRun) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  GetGlobals().UseStatusProgress = 1;
  app::InstallShippedPresets(VX_PRESETS_DIR, GetGlobals().PresetPath);
  // 20 s of stereo: many blocks, each of which lets the menus through.
  WavSpec spec;
  spec.channels = 2;
  WriteWav(m_temp / "record.wav", spec, Tone(440, 0.5, 44100, 20 * 44100, 2));
  ASSERT_EQ(m_app->OpenWaveFile((m_temp / "record.wav").string()), 0);
  Settle();

  for (const Moment& moment : kMoments) {
    SCOPED_TRACE(moment.name);
    // Step 1 for a mono vinyl record through an RIAA preamp: the Multi-Filter opens on its chain,
    // whose Phono Preamp node shows its dialog.
    AnswerWizard({"RIAA Preamp", "Mono", "Vinyl"});
    Trigger(ID_TASK_WIZARD_STEP1);
    ASSERT_EQ(m_wizardAsked, 3);
    auto* phono = dynamic_cast<CFilterDialog*>(*FilterDialogHolder(kPhonoPreampType));
    ASSERT_NE(phono, nullptr) << "the chain's Phono Preamp node opened its dialog";
    ASSERT_TRUE(phono->IsWindowAlive());
    CVxFilter* nodeFilter = phono->GetFilter();
    ASSERT_NE(nodeFilter, nullptr);

    // Run Filter in the Phono Preamp dialog; at the moment, the user chooses Step 1 again from
    // the menu.
    bool chosen = false;
    bool enabledDuringRun = true;
    QTimer during;
    during.setInterval(0);
    QObject::connect(&during, &QTimer::timeout, [&] {
      if (chosen || !g_Busy || !moment.now(*nodeFilter)) return;
      chosen = true;
      Frame()->UpdateCommandUI();
      QAction* step1 = Frame()->Action(ID_TASK_WIZARD_STEP1);
      enabledDuringRun = step1->isEnabled();
      AnswerWizard({"RIAA Preamp", "Mono", "Vinyl"});
      step1->trigger();
      // The deletions the choice queued run as the event loop turns on, before the run returns.
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    during.start();
    ClickButton(phono->GetDlgItemAs<QPushButton>(platform::IDOK));
    during.stop();
    Settle();

    ASSERT_TRUE(chosen) << "Step 1 was chosen while the run was under way";
    EXPECT_FALSE(enabledDuringRun) << "Step 1 is greyed while a filter runs";
    EXPECT_EQ(m_wizardAsked, 0) << "a refused Step 1 asks nothing";
    EXPECT_EQ(g_Busy, 0);
    ASSERT_EQ(*FilterDialogHolder(kPhonoPreampType), phono) << "the run's dialog is still the Phono Preamp's";
    EXPECT_TRUE(phono->IsWindowAlive());
    EXPECT_EQ(phono->GetFilter(), nodeFilter);
  }
}

}  // namespace
