#pragma once
// CSpectrum: the modeless "Spectrum Analyzer" window (dialog 300). It hosts the analysis engine
// (views/model/SpectrumEngine.h) and its graph, offers the controls that configure them and the
// Options and Mem menus (analyser kind, display options, trace files), and takes the transport's
// blocks: the transport calls its feed part from a sound-device thread, which only stores the
// block in the engine's feed buffer and lets the transport post WM_USER+37; the pass runs here, on
// the main thread. At most one exists (SpectrumWindow()); the frame toggles it with ID_VIEW_SPECTRUM
// and the Tasks Pane's commands 4028 and 4029 start its octave or FFT analyser.
#include <QPointer>

#include <atomic>
#include <optional>

#include "ui/TaskWindows.h"
#include "devices/MeterFeed.h"
#include "ui/DialogPosition.h"
#include "ui/FancyDialog.h"
#include "filters/dialogs/GraphPlotView.h"
#include "views/model/ActiveViewFollowers.h"
#include "views/model/SpectrumEngine.h"
#include "views/model/SpectrumTrace.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace ui {
class CSliderCtrl;
class CScrollBarCtrl;
}  // namespace ui

namespace spectrum_ids {
inline constexpr unsigned kDialog = 300;
inline constexpr unsigned kHold = 1400, kGraph = 1401, kFftSize = 1402, kAmpRange = 1257, kOffset = 1408,
                          kWindowType = 1453, kFreqResolution = 1463, kStartSpin = 1506, kFreqScroll = 1594,
                          kStopEdit = 1669, kDisplayMode = 1754, kStatus = 1806, kClear = 1812, kThdBox = 3537,
                          kOffsetLabel = 3554, kSpectrumLabel = 3555, kOptions = 3692, kMem = 3693,
                          kStartEdit = 3707, kStopSpin = 3708;
// Options menu (991) and Mem menu (994) commands.
inline constexpr unsigned kShowPeak = 33016, kShowThd = 33017, kDualDisplay = 33018, kBarGraph = 33019,
                          kStandardFft = 33029, kHiPrecision = 33025, kPowerSpectrum = 59372, kOctave = 33026,
                          kThirdOctave = 33027, kSmooth = 33044;
inline constexpr unsigned kSaveTrace = 33020, kSaveLeftTrace = 33023, kSaveRightTrace = 33024, kLoadTrace = 33021,
                          kRemoveTrace = 33022;
}  // namespace spectrum_ids

class CSpectrum : public ui::CFancyDialog,
                  public ui::ISpectrumTaskWindow,
                  public IActiveViewFollower,
                  public IMeterFeed {
  Q_OBJECT
 public:
  explicit CSpectrum(QWidget* parent = nullptr);
  ~CSpectrum() override;

  // ---- the analyser as the frame and the Tasks Pane use it
  void StartOctaveAnalyzer() override;
  void StartStandardFft() override;
  void UpdateForActiveView() override { SampleActiveView(); }

  // ---- the transport's feed (any thread): never touches a widget
  platform::HWND VisibleAnalyser() const override;
  void LoadAnalyser(const MeterBlock& block) override;

  // ---- handlers (public for the tests that drive the window as a user would)
  void StartThirdOctaveAnalyzer();
  void OnSelchangeFftSize();
  void SampleActiveView();
  void ApplyAnalyzerMode();
  void SetStandardFftDefaults();
  void OnOptionsCommand(unsigned command);
  void OnMemCommand(unsigned command);
  void OnClear();
  void OnHoldButton();
  void DrawDisplay();
  platform::LRESULT OnNewBlock();

  CSpectrumEngine& Engine() { return m_engine; }
  CGraphPlotWidget* GraphWidget() const { return m_graph; }
  QMenu* OptionsMenu() const { return m_optionsMenu; }
  QMenu* MemMenu() const { return m_memMenu; }
  // Checks and greys the Options menu's items from the state (before it opens).
  void UpdateOptionsMenu();
  const std::optional<SpectrumReferenceTrace>& ReferenceTrace() const { return m_reference; }

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void OnDestroy() override;
  void PostNcDestroy() override;
  void OnVScroll(int code, int position, QWidget* control) override;
  void OnHScroll(int code, int position, QWidget* control) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildControls();
  void StartBandAnalyzer(bool thirdOctave);
  void ApplyResolution();
  void RefillResolution();
  void ApplyBarGraph();
  void ApplyShowThd();
  void ToggleShowPeak();
  void UpdateModeControls();
  void ApplyDisplayModeFromControls();
  void UpdateFrequencyControls();
  void UpdateScrollBar();
  void OnStartSpin(int delta);
  void OnStopSpin(int delta);
  void OnFrequencyEdited(bool start);
  void OnFrequencyEditFinished();
  void SaveTrace(bool left, bool right);
  void LoadTrace();
  void RemoveTrace();
  void SaveSettings();
  // Takes a new block's rate and channel count when they differ from the analyser's.
  void FollowBlockFormat(int sampleRate, int channels);

  CSpectrumEngine m_engine;
  SpectrumFeedBlock m_block;
  ui::CDialogPosition m_position;
  std::optional<SpectrumReferenceTrace> m_reference;

  CGraphPlotWidget* m_graph = nullptr;
  QComboBox* m_displayMode = nullptr;
  QComboBox* m_ampRange = nullptr;
  QComboBox* m_fftSize = nullptr;
  QComboBox* m_windowType = nullptr;
  QComboBox* m_freqResolution = nullptr;
  QLineEdit* m_startEdit = nullptr;
  QLineEdit* m_stopEdit = nullptr;
  ui::CSliderCtrl* m_offset = nullptr;
  ui::CScrollBarCtrl* m_scroll = nullptr;
  QPushButton* m_hold = nullptr;
  QLabel* m_thdBox = nullptr;
  QToolButton* m_optionsButton = nullptr;
  QToolButton* m_memButton = nullptr;
  QMenu* m_optionsMenu = nullptr;
  QMenu* m_memMenu = nullptr;

  int m_nAmpRangeIndex = 0;
  int m_nResolutionIndex = 0;
  bool m_bInitialised = false;

  // Read by the device thread.
  std::atomic<bool> m_bVisible{false};
  std::atomic<platform::HWND> m_hwnd{nullptr};
};

// The open analyser, or null.
CSpectrum* SpectrumWindow();
// The frame's "Spectrum" tool window: the open analyser, or a new one.
QWidget* MakeSpectrumAnalyser(QWidget* parent);
