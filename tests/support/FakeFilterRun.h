#pragma once
// A stand-in for CMainFrame::RunFilter that filter-dialog tests install: it runs the dialog's
// filter over a WAV file through the framework's headless harness with g_Busy set, the filter's
// externally-owned flag cleared and its live reports on (as the driver does for a single-filter
// run), and pumps `pump` between blocks, so that the dialog stays live during the run (Close,
// sliders, posted reports).
#include <filesystem>
#include <functional>
#include <vector>

#include "filters/dialogs/FilterDialogServices.h"
#include "filters/framework/FilterDialogLink.h"
#include "filters/framework/HeadlessRun.h"
#include "filters/framework/VxFilter.h"
#include "platform/Globals.h"
#include "platform/Pump.h"

namespace vxtest {

class FakeFilterRun {
 public:
  struct Call {
    int type;
    CFilterDialogLink* dialog;
    int preview;
    int channelMode;
    int result;  // a HeadlessRunResult, or -1 when there was no filter
  };

  FakeFilterRun(std::filesystem::path input, std::filesystem::path output, std::function<void()> pump = {},
                int blockSamples = 1024)
      : m_input(std::move(input)), m_output(std::move(output)), m_pump(std::move(pump)), m_block(blockSamples) {
    m_previous = SetFilterRunEntry([this](int type, CFilterDialogLink* dialog, int preview, int channelMode) {
      return Run(type, dialog, preview, channelMode);
    });
  }
  ~FakeFilterRun() { SetFilterRunEntry(m_previous); }
  FakeFilterRun(const FakeFilterRun&) = delete;
  FakeFilterRun& operator=(const FakeFilterRun&) = delete;

  const std::vector<Call>& Calls() const { return m_calls; }
  // Called once before the first block of each run (a test schedules its clicks here).
  std::function<void()> onStart;

 private:
  int Run(int type, CFilterDialogLink* dialog, int preview, int channelMode) {
    CVxFilter* filter = dialog ? dialog->GetFilter() : nullptr;
    if (!filter || g_Busy) {
      if (g_Busy) g_Abort = 1;  // a second run request stops the one under way
      m_calls.push_back({type, dialog, preview, channelMode, -1});
      return 0;
    }
    const bool owned = filter->m_bExternallyOwned;
    filter->m_bExternallyOwned = false;
    filter->m_bLiveDisplay = 1;
    g_Abort = 0;
    g_Busy = 1;
    platform::PumpHandler previousPump = m_pump ? platform::SetPumpHandler(m_pump) : platform::PumpHandler{};
    if (onStart) onStart();
    HeadlessRunOptions options;
    options.blockSamples = m_block;
    options.bypass = filter->m_bBypass;
    std::error_code ec;
    std::filesystem::remove(m_output, ec);
    const int result = RunFiltersOverWav({filter}, m_input, m_output, options);
    if (m_pump) platform::SetPumpHandler(previousPump);
    g_Busy = 0;
    filter->m_bExternallyOwned = owned;
    m_calls.push_back({type, dialog, preview, channelMode, result});
    return result == kRunDone ? 1 : 0;
  }

  std::filesystem::path m_input, m_output;
  std::function<void()> m_pump;
  int m_block;
  FilterRunEntry m_previous;
  std::vector<Call> m_calls;
};

}  // namespace vxtest
