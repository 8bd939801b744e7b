#pragma once
// How a filter reaches its dialog without knowing Qt. A filter's m_pDialog points to this
// interface; the filter dialogs implement it on Qt (a posted message becomes a queued event, the
// typed reports update their controls), and tests catch every report with a small fake. Every
// operation has a harmless default, so a dialog implements only the reports its filter makes.
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/Window.h"

class CVxFilter;

// Display messages a running filter posts to its dialog (wParam 0).
// Carries a FilterBandLevelsPayload (ten doubles: two rows of five band levels).
inline constexpr uint32_t WM_FILTER_BANDLEVELS = platform::WM_USER + 32;
// Carries a FilterLevelsPayload.
inline constexpr uint32_t WM_FILTER_LEVELS = platform::WM_USER + 33;
// A numeric edit of the dialog lost the focus: the dialog hands its controls to the filter.
inline constexpr uint32_t WM_FILTER_EDITDONE = platform::WM_USER + 34;
// lParam 0: redraw the live display from the filter's state.
inline constexpr uint32_t WM_FILTER_REFRESH = platform::WM_USER + 35;
// The progress-bar position message a filter sends to a meter control of its dialog.
inline constexpr uint32_t PBM_SETPOS = platform::WM_USER + 2;

// The levels of the last block and whether it clipped.
struct FilterLevelRecord {
  double level[2] = {0.0, 0.0};
  int32_t clipped = 0;
};

// What WM_FILTER_LEVELS and WM_FILTER_BANDLEVELS carry: a copy of the values, and the filter that
// posted them, compared by address only (never dereferenced), so that a dialog drops the report of
// a filter that is no longer its own.
struct FilterLevelsPayload {
  FilterLevelRecord record;
  const CVxFilter* filter = nullptr;
};
struct FilterBandLevelsPayload {
  double levels[10] = {};
  const CVxFilter* filter = nullptr;
};

class CFilterDialogLink {
 public:
  virtual ~CFilterDialogLink() = default;

  // --- the window ---
  // False once the dialog's window is gone (a filter then stops reporting to it).
  virtual bool IsWindowAlive() const { return true; }
  // Queues a message for the dialog (PostMessage); false when the window is gone.
  virtual bool PostMessage(uint32_t msg, platform::WPARAM wParam = 0, platform::LPARAM lParam = 0) {
    (void)msg, (void)wParam, (void)lParam;
    return false;
  }
  // Queues a message with data it owns (freed after delivery or when the window is gone); false
  // when the window is gone.
  virtual bool PostMessageWithPayload(uint32_t msg, platform::WPARAM wParam,
                                      std::unique_ptr<platform::MessagePayload> payload) {
    (void)msg, (void)wParam, (void)payload;
    return false;
  }
  // Sends a message to one of the dialog's controls (a meter's PBM_SETPOS).
  virtual platform::LRESULT SendDlgItemMessage(int controlId, uint32_t msg, platform::WPARAM wParam = 0,
                                               platform::LPARAM lParam = 0) {
    (void)controlId, (void)msg, (void)wParam, (void)lParam;
    return 0;
  }
  // Data exchange: false moves the dialog's members into its controls.
  virtual bool UpdateData(bool saveAndValidate) {
    (void)saveAndValidate;
    return true;
  }
  virtual void DestroyWindow() {}
  // A run that reports to the dialog is on the stack (true) or has returned (false). A run pumps
  // events, and what they do may close the dialog; the dialog object itself stays until every run
  // holding it has returned, so that the run and the handler that started it may still ask it
  // IsWindowAlive() afterwards.
  virtual void HoldForRun(bool hold) { (void)hold; }
  virtual void SetWindowTitle(std::string_view title) { (void)title; }
  virtual void BringToTop() {}

  // --- the filter it serves ---
  virtual void SetFilter(CVxFilter* filter) { (void)filter; }
  virtual CVxFilter* GetFilter() const { return nullptr; }

  // --- what the framework asks of every filter dialog ---
  // Enables or disables the dialog's edit controls (EnableDialogEditControls).
  virtual void EnableEditControls(bool enable) { (void)enable; }
  // Enables or disables the run controls while a chain runs.
  virtual int EnableControls(int enable) {
    (void)enable;
    return 0;
  }
  // A block clipped: dialogs with a clip indicator light it.
  virtual void ShowClipping() {}
  // The Bypass check box (control 1278).
  virtual bool IsBypassChecked() const { return false; }

  // --- typed reports that individual filters make, each on the dialog class named ---
  // CClickParms::UpdateClickCount
  virtual void UpdateClickCount(int clicksSinceLastReport, int total) { (void)clicksSinceLastReport, (void)total; }
  // CEzClickDlg::UpdateClickMeters
  virtual void UpdateClickMeters(int clickStage1, int crackle, int clickStage2) {
    (void)clickStage1, (void)crackle, (void)clickStage2;
  }
  // CDeClipper::ShowClipCount (percent below 0 leaves the level bar)
  virtual void ShowClipCount(int clipsFixed, int peakLevelPercent) { (void)clipsFixed, (void)peakLevelPercent; }
  // CCellPhoneNoiseDlg::UpdateFixedCount
  virtual void UpdateFixedCount() {}
  // CHissFilter::BuildThresholdCurves and CHissFilter::UpdateSpectrumDisplay
  virtual void BuildThresholdCurves() {}
  virtual void UpdateSpectrumDisplay() {}
  // CEq::UpdateClipLed, CParametric::UpdateClipLed
  virtual void UpdateClipLed() {}
  // CPhonoPreampDlg::UpdateLevelDisplay
  virtual void UpdateLevelDisplay(double level) { (void)level; }
  // CTubeSound::DrawOperatingRange
  virtual void DrawOperatingRange(int gatingFlag) { (void)gatingFlag; }
};

// The ten band levels of the last WM_FILTER_BANDLEVELS a dialog received (main thread).
extern double g_FilterBandLevels[10];

// EnableDialogEditControls: acts only while the dialog's window exists.
void EnableDialogEditControls(CFilterDialogLink* dialog, bool enable);
