#pragma once
// The main frame's side of the processing driver (IDriverShell): the active wave view, the run's
// modeless progress dialog and opening result files. The music library's and the Multi-Filter
// dialog's wiring (both in this folder) fill the hooks below at start-up; a shell without them sees
// no library and no open Multi-Filter, as a test's frame does.
#include <functional>
#include <string>

#include "filters/framework/DriverHosts.h"

namespace ui {
class CProgressDlg;
}

namespace app {

class CMainFrame;

class CFrameDriverShell : public IDriverShell {
 public:
  explicit CFrameDriverShell(CMainFrame* frame);
  ~CFrameDriverShell() override;

  IDriverView* GetActiveWaveView() override;
  void OpenProgressDialog(CWaveBuffer* source, int64_t rangeBytes) override;
  void CloseProgressDialog() override;
  bool IsLibraryOpen() const override { return libraryOpen && libraryOpen(); }
  std::string GetSelectedTunePath() override { return selectedTunePath ? selectedTunePath() : std::string(); }
  void StartLibraryProgress() override {
    if (libraryProgress) libraryProgress(true);
  }
  void StopLibraryProgress() override {
    if (libraryProgress) libraryProgress(false);
  }
  CFilterChain* GetMultiFilterChain() override { return multiFilterChain ? multiFilterChain() : nullptr; }
  int GetMultiFilterBypass() override { return multiFilterBypass ? multiFilterBypass() : 0; }
  void EnableMultiFilterControls(bool enable) override {
    if (enableMultiFilterControls) enableMultiFilterControls(enable);
  }
  bool OpenDocumentFile(const std::string& path) override;

  // The run's progress dialog while it is open (it clears this pointer when it goes).
  ui::CProgressDlg* ProgressDialog() const { return m_progress; }

  // ---- what the music library and the Multi-Filter dialog install
  std::function<bool()> libraryOpen;
  std::function<std::string()> selectedTunePath;
  std::function<void(bool start)> libraryProgress;
  std::function<CFilterChain*()> multiFilterChain;
  std::function<int()> multiFilterBypass;
  std::function<void(bool)> enableMultiFilterControls;

 private:
  CMainFrame* m_frame;
  ui::CProgressDlg* m_progress = nullptr;
};

}  // namespace app
