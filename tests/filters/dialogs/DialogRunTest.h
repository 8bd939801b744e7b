#pragma once
// The fixture of the tests that run a dialog's real filter: a fake driver that runs the filter
// over a generated file when a button is pressed, an optional audio view and transport, and the
// closing of every dialog of the listed types.
#include <QPushButton>

#include <functional>
#include <span>
#include <vector>

#include "DialogTestSupport.h"
#include "filters/framework/DriverFakes.h"
#include "support/FakeFilterRun.h"
#include "support/TestWav.h"

namespace vxtest {

class DialogRunTest : public DialogTest {
 protected:
  static constexpr int kRunRate = 44100;

  explicit DialogRunTest(std::span<const int> types) : m_types(types) {}
  void TearDown() override {
    TransportInstance() = m_previousTransport;
    if (m_shellSet) SetDriverShell(m_previousShell);
    for (int type : m_types)
      if (CFilterDialogLink** holder = FilterDialogHolder(type); holder && *holder) delete *holder;
    Settle();
    DialogTest::TearDown();
  }
  template <class D>
  D* OpenType(int type) {
    EXPECT_EQ(OpenFilterDialogOfType(type), 1);
    return dynamic_cast<D*>(*FilterDialogHolder(type));
  }
  // Presses `button` with a fake driver that runs the dialog's filter over `samples`; `watch` looks
  // at the dialog between blocks (every few milliseconds, so that the filters' throttled reports
  // and the dialogs' timers come during the run).
  void RunOver(CFilterDialog* dialog, const std::vector<int32_t>& samples, int channels,
               const std::function<void()>& watch = {}, unsigned button = platform::IDOK) {
    WriteWav(m_files / "in.wav", WavSpec{channels, kRunRate, 24}, samples);
    FakeFilterRun run(
        m_files / "in.wav", m_files / "out.wav",
        [&] {
          QTest::qWait(3);
          if (watch) watch();
        },
        1024);
    QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(button), Qt::LeftButton);
    ASSERT_EQ(run.Calls().size(), 1u);
    EXPECT_EQ(run.Calls()[0].result, kRunDone);
    m_output = ReadWavSamples(m_files / "out.wav");
  }
  // An audio view on `samples` (whatever needs the active view's file or selection).
  void ShowView(const std::vector<int32_t>& samples, int channels, int rate = kRunRate) {
    WriteWav(m_files / "view.wav", WavSpec{channels, rate, 16}, samples);
    m_view.document = &m_document;
    m_document.view = &m_view;
    m_shell.view = &m_view;
    m_previousShell = SetDriverShell(&m_shell);
    m_shellSet = true;
    ASSERT_EQ(m_document.Open((m_files / "view.wav").string()), 0);
  }
  void UseTransport() {
    m_previousTransport = TransportInstance();
    TransportInstance() = &m_transport;
  }

  TempDir m_files;
  std::vector<int32_t> m_output;
  FakeDriverTransport m_transport;
  FakeDriverDocument m_document;
  FakeDriverView m_view;
  FakeDriverShell m_shell;

 private:
  std::span<const int> m_types;
  ITransport* m_previousTransport = TransportInstance();
  IDriverShell* m_previousShell = nullptr;
  bool m_shellSet = false;
};

}  // namespace vxtest
