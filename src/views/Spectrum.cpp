/*
 * Shows the spectrum of the playing or active audio in a dialog, with FFT and octave band modes, a
 * THD box and traces kept in files. The device thread puts converted samples into the engine's
 * feed buffer; a window message then makes the dialog take them out, follow their format and have
 * the engine analyse them. Controls write engine fields and mostly end in OnSelchangeFftSize,
 * which reconfigures the engine, or SampleActiveView, which fits the frequency range to the sample
 * rate and redraws. The engine has to be allocated first, and the hub learns of the window last at
 * start-up and lets go of it before it is destroyed.
 */
#include "views/Spectrum.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "devices/Transport.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/DialogPosition.h"
#include "ui/SliderCtrl.h"
#include "ui/TextFit.h"
#include "ui/WindowHolder.h"
#include "ui/WinMessages.h"
#include "views/MeterFeedHub.h"
#include "views/VexorView.h"
#include "wave/TransportInterface.h"
#include "resources/ResourceIds.h"

using namespace spectrum_ids;

namespace {

// OnInitDialog reads its keys from this section and SaveSettings writes them back, so a key
// renamed in one place has to be renamed in the other.
constexpr const char* kSection = "Spectrum";
constexpr const char* kMainSection = "VEXOR64";
constexpr const char* kTraceFilterSave = "VX Spectrum|*.spt||";
constexpr const char* kTraceFilterLoad = "VX Spectrum|*.spt|All Files|*.*||";
constexpr GraphColour kBarColour = GraphRgb(0, 255, 0);
constexpr unsigned kNoMemoryString = IDS_DSS_NO_MEMORY;

// The pass of WM_USER+37 and the message pumping after it: a block that arrives meanwhile is skipped.
bool g_bAnalysing = false;

GraphColour ToGraphColour(COLORREF c) { return static_cast<GraphColour>(c); }

std::string FrequencyText(double hz) {
  // Whole hertz when whole, else up to two decimals, in the C locale.
  if (hz == std::floor(hz)) return platform::FormatDouble(hz, 0);
  // Rounding can make a fraction whole again: 99.999 becomes "100.00", loses its zeros as far as
  // the point, then the point, and ends as "100". The loop stops at the point, so zeros before it
  // stay.
  std::string text = platform::FormatDouble(hz, 2);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// A spin control: the up arrow reports a delta of -1 and the down arrow +1, as an up-down control
// with its default range does, so that "value - delta" rises with the up arrow.
QWidget* MakeSpin(QWidget* parent, const std::function<void(int)>& onDelta) {
  auto* spin = new QWidget(parent);
  auto* layout = new QVBoxLayout(spin);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int delta : {-1, 1}) {
    auto* arrow = new QToolButton(spin);
    arrow->setArrowType(delta < 0 ? Qt::UpArrow : Qt::DownArrow);
    arrow->setAutoRepeat(true);
    arrow->setFixedSize(16, 11);
    // The callback is captured by value because onDelta is a reference to the caller's temporary,
    // which is gone long before the first click.
    QObject::connect(arrow, &QToolButton::clicked, spin, [onDelta, delta] { onDelta(delta); });
    layout->addWidget(arrow);
  }
  return spin;
}

}  // namespace

namespace {
// A static inside the function is built at the first call, so the holder does not depend on the
// order in which global objects are set up.
ui::WindowHolder<CSpectrum>& SpectrumHolder() {
  static ui::WindowHolder<CSpectrum> holder;
  return holder;
}
}  // namespace

CSpectrum* SpectrumWindow() { return SpectrumHolder().Get(); }

// Registers the window in the holder and builds the widgets. Saved settings are not read here but
// in OnInitDialog, which also fills the amplitude and FFT size lists left empty by BuildControls.
CSpectrum::CSpectrum(QWidget* parent) : ui::CFancyDialog(kDialog) {
  if (parent) setParent(parent, windowFlags() | Qt::Dialog);
  setWindowTitle("Spectrum Analyzer");
  setSizeGripEnabled(true);
  SpectrumHolder().Hold(this);
  BuildControls();
  resize(760, 460);
}

// The destructor's body runs before the members are destroyed, so the hub drops its pointer while
// m_engine still exists. OnDestroy has normally done the same already; this covers a window
// deleted without it.
CSpectrum::~CSpectrum() {
  // The device thread may no longer reach the engine once the hub has let go of it.
  MeterFeedHub().SetAnalyser(nullptr);
}

void CSpectrum::BuildControls() {
  auto* top = new QHBoxLayout;
  auto addCombo = [&](unsigned id, const char* label, std::initializer_list<const char*> items) {
    top->addWidget(AddStatic(ui::IDC_STATIC, label));
    QComboBox* combo = AddComboBox(id);
    for (const char* item : items) combo->addItem(item);
    top->addWidget(combo);
    return combo;
  };
  m_displayMode = addCombo(kDisplayMode, "Display Mode", {"Fast", "Slow", "Averaging"});
  m_ampRange = addCombo(kAmpRange, "Amp Range", {});
  m_fftSize = addCombo(kFftSize, "FFT Size", {});
  m_windowType = addCombo(kWindowType, "Window Type",
                          {"Bessel", "Blackman", "Hanning", "Hamming", "Kaiser 10", "Kaiser 20", "Kaiser-Bessel",
                           "Rectangular", "Triangular", "Welsh"});
  // These texts are placeholders: RefillResolution clears them and puts in entries made from the
  // current sample rate and FFT size.
  m_freqResolution = addCombo(kFreqResolution, "Freq Resolution",
                              {"Full Range", "Half", "Quarter", "Eighth", "Sixteen", "32", "64"});
  top->addStretch();

  m_graph = new CGraphPlotWidget(this);
  RegisterControl(kGraph, m_graph);
  m_graph->setMinimumSize(320, 160);
  m_offset = AddSlider(kOffset, Qt::Vertical);
  m_scroll = AddScrollBar(kFreqScroll, Qt::Horizontal);
  QLabel* spectrumLabel = AddStatic(kSpectrumLabel, "Frequency Spectrum");
  spectrumLabel->setAlignment(Qt::AlignHCenter);
  QLabel* offsetLabel = AddStatic(kOffsetLabel, "Offset");
  offsetLabel->setAlignment(Qt::AlignHCenter);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(AddStatic(ui::IDC_STATIC, "Start Freq"));
  m_startEdit = AddEdit(kStartEdit);
  // A frequency up to "22050.0" in the edit's font.
  m_startEdit->setMaximumWidth(ui::EditWidthFor(m_startEdit, "000000.0"));
  bottom->addWidget(m_startEdit);
  QWidget* startSpin = MakeSpin(this, [this](int delta) { OnStartSpin(delta); });
  RegisterControl(kStartSpin, startSpin);
  bottom->addWidget(startSpin);
  bottom->addWidget(AddStatic(ui::IDC_STATIC, "Stop Freq"));
  m_stopEdit = AddEdit(kStopEdit);
  m_stopEdit->setMaximumWidth(ui::EditWidthFor(m_stopEdit, "000000.0"));
  bottom->addWidget(m_stopEdit);
  QWidget* stopSpin = MakeSpin(this, [this](int delta) { OnStopSpin(delta); });
  RegisterControl(kStopSpin, stopSpin);
  bottom->addWidget(stopSpin);
  m_thdBox = AddStatic(kThdBox, "");
  m_thdBox->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_thdBox->setAutoFillBackground(true);
  QPalette white = m_thdBox->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  m_thdBox->setPalette(white);
  // The box holds one line of the dialog's font: its height and width follow that font.
  const QFontMetrics boxMetrics = fontMetrics();
  m_thdBox->setMinimumWidth(boxMetrics.horizontalAdvance("THD+N: -100.00 dB  "));
  m_thdBox->setFixedHeight(boxMetrics.height() + 8);
  // Arial of (box height x 400 / vertical dots per inch) tenths of a point.
  QFont thdFont("Arial");
  // A box 24 pixels high at 96 dots per inch gives 24 * 40 / 96 = 10 points. The size does not
  // fall below 6 points, and the inner max keeps a zero dpi out of the division.
  thdFont.setPointSizeF(std::max(6.0, m_thdBox->height() * 40.0 / std::max(1, logicalDpiY())));
  m_thdBox->setFont(thdFont);
  bottom->addWidget(m_thdBox);
  bottom->addStretch();
  // Counts the items placed so far, which is the index of the Hold button. RowOrTwoRows gets it
  // below as the place where the bottom row may be broken, as the top row may be before item 6,
  // the Window Type caption.
  const int buttonsFrom = bottom->count();
  AddStatic(kStatus, "")->hide();
  m_hold = AddButton(kHold, "Hold");
  m_hold->setCheckable(true);
  bottom->addWidget(m_hold);
  bottom->addWidget(AddButton(kClear, "Clear"));

  m_optionsMenu = new QMenu("Options", this);
  for (auto [command, text] : std::initializer_list<std::pair<unsigned, const char*>>{
           {kShowPeak, "Show Peak"}, {kShowThd, "Show THD"}, {kDualDisplay, "Dual Waveform Display"},
           {kBarGraph, "Bar Graph"}, {0, nullptr}, {kStandardFft, "Standard FFT"}, {kHiPrecision, "Hi Precision FFT"},
           {kPowerSpectrum, "Show Power Spectrum"}, {kOctave, "10 Band Octave Analyzer"},
           {kThirdOctave, "30 Band 1/3 Octave Analyzer"}, {kSmooth, "Smooth Spectrum"}}) {
    // An entry without text stands for a separator, and its command 0 is not used.
    if (!text) {
      m_optionsMenu->addSeparator();
      continue;
    }
    QAction* action = m_optionsMenu->addAction(text);
    action->setCheckable(true);
    // The command number travels with the action, because UpdateOptionsMenu finds out from it
    // which engine flag the entry shows.
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command] { OnOptionsCommand(command); });
  }
  // Qt flips a checkable action by itself when it is triggered, and other paths such as
  // SetStandardFftDefaults change the flags too. Reading the marks from the engine whenever the
  // menu opens keeps them true.
  connect(m_optionsMenu, &QMenu::aboutToShow, this, [this] { UpdateOptionsMenu(); });
  m_memMenu = new QMenu("Mem Opt", this);
  for (auto [command, text] : std::initializer_list<std::pair<unsigned, const char*>>{
           {kSaveTrace, "Save Trace"}, {kSaveLeftTrace, "Save Left Trace"}, {kSaveRightTrace, "Save Right Trace"},
           {0, nullptr}, {kLoadTrace, "Load Trace"}, {kRemoveTrace, "Remove Trace"}}) {
    if (!text) {
      m_memMenu->addSeparator();
      continue;
    }
    QAction* action = m_memMenu->addAction(text);
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command] { OnMemCommand(command); });
  }
  auto menuButton = [&](unsigned id, const char* text, QMenu* menu) {
    auto* button = new QToolButton(this);
    button->setText(text);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    RegisterControl(id, button);
    bottom->addWidget(button);
    return button;
  };
  m_optionsButton = menuButton(kOptions, "Options", m_optionsMenu);
  m_memButton = menuButton(kMem, "Mem", m_memMenu);
  bottom->addWidget(AddButton(platform::IDCANCEL, "Close"));

  // At a large font the rows of controls take two rows each rather than run off the screen.
  QBoxLayout* topRows = ui::RowOrTwoRows(top, this, 6);
  QBoxLayout* bottomRows = ui::RowOrTwoRows(bottom, this, buttonsFrom);
  auto* grid = new QGridLayout(this);
  grid->addLayout(topRows, 0, 0, 1, 2);
  grid->addWidget(spectrumLabel, 1, 0);
  grid->addWidget(offsetLabel, 1, 1);
  grid->addWidget(m_graph, 2, 0);
  grid->addWidget(m_offset, 2, 1);
  grid->addWidget(m_scroll, 3, 0);
  grid->addLayout(bottomRows, 4, 0, 1, 2);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(0, 1);

  OnCommandId(kHold, [this] { OnHoldButton(); });
  OnCommandId(kClear, [this] { OnClear(); });
  OnCommandId(kFftSize, [this] { OnSelchangeFftSize(); }, ui::CBN_SELCHANGE);
  // An empty selection has index -1 and is taken as mode 0. The mode is stored before
  // ApplyDisplayMode, and the new analysis comes last.
  OnCommandId(kDisplayMode, [this] {
    m_engine.m_nDisplayMode = std::max(0, m_displayMode->currentIndex());
    m_engine.ApplyDisplayMode();
    m_engine.Analyze(false);
  }, ui::CBN_SELCHANGE);
  OnCommandId(kAmpRange, [this] {
    m_nAmpRangeIndex = std::max(0, m_ampRange->currentIndex());
    m_engine.m_nAmpRange = AmpRangeDb(m_nAmpRangeIndex);
    SampleActiveView();
    m_engine.Analyze(true);
  }, ui::CBN_SELCHANGE);
  OnCommandId(kFreqResolution, [this] {
    ApplyResolution();
    OnSelchangeFftSize();
  }, ui::CBN_SELCHANGE);
  OnCommandId(kWindowType, [this] {
    m_engine.m_nWindowType = m_windowType->currentIndex();
    std::lock_guard lock(m_engine.Lock());
    m_engine.BuildWindow();
  }, ui::CBN_SELCHANGE);
  // textEdited is sent for the user's typing but not for setText, so the texts written by
  // UpdateFrequencyControls do not come back here as input.
  connect(m_startEdit, &QLineEdit::textEdited, this, [this] { OnFrequencyEdited(true); });
  connect(m_stopEdit, &QLineEdit::textEdited, this, [this] { OnFrequencyEdited(false); });
  connect(m_startEdit, &QLineEdit::editingFinished, this, [this] { OnFrequencyEditFinished(); });
  connect(m_stopEdit, &QLineEdit::editingFinished, this, [this] { OnFrequencyEditFinished(); });
  // A negative index means that no point was hit: selection and marker are switched off, and the
  // marker position returns to the first point, or to 0 when the plot has no points. Otherwise the
  // marker takes the frequency of the point clicked.
  connect(m_graph, &CGraphPlotWidget::pointClicked, this, [this](int index) {
    CGraphPlot& plot = m_graph->Plot();
    if (index >= 0) {
      plot.m_bMarker = true;
      plot.m_dMarkerX = plot.m_pX[static_cast<size_t>(index)];
    } else {
      plot.m_nSelPoint = -1;
      plot.m_bMarker = false;
      plot.m_dMarkerX = plot.m_nPoints > 0 ? plot.m_pX[0] : 0;
    }
    DrawDisplay();
  });
  OnMessageId(WM_ANALYSER_NEWDATA, [this](platform::WPARAM, platform::LPARAM) { return OnNewBlock(); });
}

// Works in a fixed order: saved settings go into the engine and the controls, the plot is made and
// given to the engine, the arrays are allocated, the mode is applied, and at the end the window is
// offered to the feed. The steps after Allocate depend on its success.
bool CSpectrum::OnInitDialog() {
  CVxGlobals& g = GetGlobals();
  ui::CFancyDialog::OnInitDialog();
  if (g.DefaultButtons) ui::EnableWindowsTheming(true);

  m_engine.m_strThd.clear();
  m_engine.m_nOffset = 0;
  m_offset->SetRange(-80, 40);
  m_offset->SetTicFreq(10);
  m_offset->SetPos(0);

  m_engine.m_nN = 1024;
  m_engine.m_bHighPrecision = platform::GetProfileInt(kSection, "useChirp", 0) != 0;
  m_nResolutionIndex = std::clamp(platform::GetProfileInt(kSection, "FreqRange", 0), 0, 5);
  m_engine.m_bDualDisplay = platform::GetProfileInt(kSection, "DualWf", 0) != 0;
  m_engine.m_nWindowType = std::clamp(platform::GetProfileInt(kSection, "Window", 0), 0, 9);
  m_windowType->setCurrentIndex(m_engine.m_nWindowType);
  m_engine.m_bBarGraph = platform::GetProfileInt(kSection, "Shape", 0) != 0;
  m_engine.m_bHold = false;
  m_engine.m_nDisplayMode = std::clamp(platform::GetProfileInt(kSection, "Response", 0), 0, 2);
  m_displayMode->setCurrentIndex(m_engine.m_nDisplayMode);
  m_engine.m_bShowPeak = platform::GetProfileInt(kSection, "ShowPeak", 0) != 0;
  m_engine.m_bBandMode = platform::GetProfileInt(kSection, "doIIR", 0) != 0;
  // A stored value other than 30 counts as 10, since the band analyser has just these two forms.
  m_engine.m_nBandCount = platform::GetProfileInt(kSection, "nIIRBands", 10) == 30 ? 30 : 10;
  m_nAmpRangeIndex = std::clamp(platform::GetProfileInt(kSection, "Range", 0), 0, 3);
  m_ampRange->clear();
  for (const char* range : {"150dB", "100dB", "50dB", "20dB"}) m_ampRange->addItem(range);
  m_ampRange->setCurrentIndex(m_nAmpRangeIndex);
  m_engine.m_nAmpRange = AmpRangeDb(m_nAmpRangeIndex);
  m_fftSize->clear();
  for (int size : kSpectrumFftSizes) m_fftSize->addItem(QString::number(size));
  // Despite its key this is an index into the FFT size list, not a number of bands. A value
  // outside 0 to 11 falls back to entry 4 instead of being pulled to the nearest end.
  int sizeIndex = platform::GetProfileInt(kSection, "NumBands", 4);
  if (sizeIndex < 0 || sizeIndex >= 12) sizeIndex = 4;
  m_fftSize->setCurrentIndex(sizeIndex);
  m_engine.m_bShowThd = platform::GetProfileInt(kSection, "ShowTHD", 0) != 0;
  m_engine.m_nAverageCount = 1;
  m_engine.m_nCollected = 0;
  // Showing THD implies showing the peak. ApplyShowThd keeps the same rule later, and
  // ToggleShowPeak keeps its reverse by switching THD off together with the peak.
  if (m_engine.m_bShowThd) m_engine.m_bShowPeak = true;
  m_engine.m_dStartFreq = platform::GetProfileInt(kSection, "StartFreq", 10);
  m_engine.m_dStopFreq = platform::GetProfileInt(kSection, "StopFreq", 22000);
  RefillResolution();

  CGraphPlot& plot = m_graph->Plot();
  m_engine.SetGraph(&plot);
  // The engine calls this to bring a finished drawing to the screen. Capturing this is sound for
  // the engine's lifetime, because the engine is a member of the window.
  m_engine.m_redraw = [this] {
    m_thdBox->setText(QString::fromStdString(m_engine.m_strThd));
    m_graph->update();
  };
  m_graph->CreatePlot(m_engine.m_nN / 2, kGraph, m_engine.m_bBarGraph ? kGraphDrawBars : kGraphDrawLine, false, false,
                      m_engine.m_dStartFreq, m_engine.m_dStopFreq, -100, 0);
  plot.m_crCurve = m_engine.m_bBarGraph ? kBarColour : ToGraphColour(g.SpecAnalWfColor);
  plot.m_crBack = ToGraphColour(g.SpecAnalBkColor);
  plot.m_crGrid = GraphRgb(192, 192, 192);
  plot.m_nDecimals = 0;
  plot.m_crRefTrace = GraphRgb(250, 250, 250);
  plot.m_strFontFace = "Arial";
  plot.m_nFontSize = std::max(20, g.DispFontSize);
  // With default colours off the frame takes the skin's background; otherwise it takes the button
  // colour of the palette, so the plot blends into the dialog.
  if (g.DefaultColors == 0) {
    plot.m_crFrame = ToGraphColour(SkinBackColor);
  } else {
    const QColor face = palette().color(QPalette::Button);
    plot.m_crFrame = GraphRgb(face.red(), face.green(), face.blue());
  }
  plot.Attach(kGraph, m_graph->ControlRect());

  if (!m_engine.Allocate()) {
    // The window stays open without its arrays; the engine runs no pass.
    platform::AfxMessageBox(kNoMemoryString, platform::MB_ICONERROR);
    // Leaving here also skips the hub registration further down, so this window is not offered any
    // blocks. The handlers that test IsAllocated return at once.
    return true;
  }
  OnSelchangeFftSize();
  ApplyAnalyzerMode();
  // The two calls above may have narrowed the range to the current sample rate and resolution, so
  // the saved limits are read once more. SampleActiveView below then caps the stop at half the
  // sample rate.
  m_engine.m_dStartFreq = platform::GetProfileInt(kSection, "StartFreq", static_cast<int>(m_engine.m_dStartFreq));
  m_engine.m_dStopFreq = platform::GetProfileInt(kSection, "StopFreq", static_cast<int>(m_engine.m_dStopFreq));
  m_engine.BuildBandFilters(m_engine.m_nSampleRate, m_engine.m_bBandMode && m_engine.m_nBandCount == 30);
  // Band mode is drawn as bars whatever shape was saved. The engine is configured again now that
  // the band filters exist.
  if (m_engine.m_bBandMode) {
    m_engine.m_bBarGraph = true;
    OnSelchangeFftSize();
  }
  UpdateModeControls();
  ApplyShowThd();
  m_bInitialised = true;
  SampleActiveView();
  m_position.m_bSizable = true;
  m_position.Restore(this, kSection);

  // The handle is stored before the hub hears of the window, because VisibleAnalyser may be called
  // from the device thread as soon as SetAnalyser has run and would otherwise still return the old
  // handle.
  m_hwnd.store(GetSafeHwnd());
  ui::HoldInSlot<IActiveViewFollower>(ActiveViewFollower(FollowerWindow::Spectrum), this, this);
  MeterFeedHub().SetAnalyser(this);
  return true;
}

// Sets the flag that lets VisibleAnalyser hand out the window handle. It is atomic because the
// device thread reads it while this thread writes it, and hideEvent clears it before the base
// class handles the hiding.
void CSpectrum::showEvent(QShowEvent* event) {
  ui::CFancyDialog::showEvent(event);
  m_bVisible.store(true);
}

void CSpectrum::hideEvent(QHideEvent* event) {
  m_bVisible.store(false);
  ui::CFancyDialog::hideEvent(event);
}

// ---------------------------------------------------------------- the feed (device thread)

platform::HWND CSpectrum::VisibleAnalyser() const { return m_bVisible.load() ? m_hwnd.load() : nullptr; }

// Runs on the device thread and touches no widget: it turns the raw bytes into 32-bit integers and
// stores them in the engine's feed, where OnNewBlock picks them up.
void CSpectrum::LoadAnalyser(const MeterBlock& block) {
  const WAVEFORMATEX& f = block.format;
  // Bits are rounded up to whole bytes, so 24 bits give 3 and 12 bits give 2. Float samples count
  // as 4 bytes whatever the format says, and the lower limit of 1 keeps a zero bit depth out of
  // the division below.
  const int bytesPerSample = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? 4 : std::max(1, (f.wBitsPerSample + 7) / 8);
  // Integer division drops an incomplete last sample: 1000 bytes of 24-bit audio make 333 samples,
  // and one byte is left over.
  const size_t count = block.raw.size() / static_cast<size_t>(bytesPerSample);
  if (count == 0 || f.nChannels == 0) return;
  // The buffer belongs to the calling thread and keeps its memory between blocks, so a steady
  // stream does not allocate again for blocks of the same size. Samples beyond the feed's capacity
  // are cut off.
  thread_local std::vector<int32_t> samples;
  samples.resize(std::min(count, CSpectrumFeedBuffer::kCapacitySamples));
  UnpackRawSamples(block.raw.data(), samples.data(), static_cast<int64_t>(samples.size()) * bytesPerSample,
                   f.wBitsPerSample, f.wFormatTag);
  m_engine.Feed().Store(samples.data(), samples.size(), f.nChannels, static_cast<int>(f.nSamplesPerSec));
}

// Handles one waiting block. The flag is needed because PumpMessages below can deliver the next
// such message while this call is still running, and that nested call has to return without
// analysing.
platform::LRESULT CSpectrum::OnNewBlock() {
  if (g_bAnalysing) return 0;
  g_bAnalysing = true;
  // The tests run from left to right, so during a hold Take is not called and the block stays in
  // the feed. The format is followed before the analysis, which therefore works with the block's
  // own sample rate.
  if (m_engine.IsAllocated() && !m_engine.m_bHold && m_engine.Feed().Take(m_block)) {
    FollowBlockFormat(m_block.sampleRate, m_block.channels);
    m_engine.AnalyzeBlock(m_block);
  }
  // Pumping keeps the dialog responsive under a quick run of blocks. A pumped message may also
  // close the window, and after this line no member is used, just the file's own flag.
  platform::PumpMessages();
  g_bAnalysing = false;
  return 0;
}

void CSpectrum::FollowBlockFormat(int sampleRate, int channels) {
  // Without an audio view (live input, a stream) the blocks say what is playing.
  if (CVexorView::GetActiveWaveView() || sampleRate <= 0) return;
  // An unchanged format ends here, so the costly reconfiguration happens when the stream changes
  // and not for every block.
  if (sampleRate == m_engine.m_nSampleRate && (channels >= 2) == m_engine.m_bStereo) return;
  m_engine.m_nSampleRate = sampleRate;
  m_engine.m_bStereo = channels >= 2;
  OnSelchangeFftSize();
}

// ---------------------------------------------------------------- configuration

void CSpectrum::ApplyResolution() {
  m_nResolutionIndex = std::max(0, m_freqResolution->currentIndex());
  // The index is a power of two: entry 0 gives 1 and entry 3 gives 8. At 44100 Hz a decimation of
  // 8 leaves 44100 / 16 = 2756.25 Hz as the highest frequency in ApplyAnalyzerMode.
  m_engine.m_nDecimation = 1 << m_nResolutionIndex;
}

void CSpectrum::RefillResolution() {
  // The chosen entry survives the refill by its index; without a choice the stored index is used.
  // The texts change with sample rate and FFT size, but their order keeps its meaning.
  const int keep = m_freqResolution->currentIndex() >= 0 ? m_freqResolution->currentIndex() : m_nResolutionIndex;
  // Clearing and refilling move the current index. Without the blocker that could report a
  // selection change and lead back into OnSelchangeFftSize, which itself calls this method.
  const QSignalBlocker quiet(m_freqResolution);
  m_freqResolution->clear();
  for (const std::string& entry : ResolutionEntries(m_engine.m_nSampleRate, m_engine.m_nN))
    m_freqResolution->addItem(QString::fromStdString(entry));
  m_freqResolution->setCurrentIndex(std::clamp(keep, 0, 5));
}

// The common way to reconfigure the engine, used by the list, the mode changes and
// FollowBlockFormat. It takes the format of the active view if there is one, sets size and
// resolution, and lets the engine rebuild. Before Allocate has succeeded it does nothing.
void CSpectrum::OnSelchangeFftSize() {
  if (!m_engine.IsAllocated()) return;
  {
    // The lock covers the change of format, size and arrays as one step. The block ends before
    // SampleActiveView and Analyze, so they start with the lock released here.
    std::lock_guard lock(m_engine.Lock());
    if (CVexorView* view = CVexorView::GetActiveWaveView()) {
      const WAVEFORMATEX f = view->GetSourcePane()->GetPaneFormat();
      if (f.nSamplesPerSec > 0) {
        m_engine.m_nSampleRate = static_cast<int>(f.nSamplesPerSec);
        m_engine.m_bStereo = f.nChannels == 2;
      }
    }
    const int index = m_fftSize->currentIndex();
    // In band mode the FFT size and resolution stay as they were, and Reconfigure still receives
    // the list index. In FFT mode an index outside the table leaves without reconfiguring or
    // analysing.
    if (!m_engine.m_bBandMode) {
      if (index < 0 || index >= 12) return;
      m_engine.m_nN = kSpectrumFftSizes[index];
      RefillResolution();
      ApplyResolution();
    }
    m_engine.Reconfigure(index);
  }
  SampleActiveView();
  m_engine.Analyze(false);
}

// Brings range, scroll bar, edits and plot into line with the current sample rate and redraws. It
// starts no analysis itself; callers that need one call Analyze afterwards.
void CSpectrum::SampleActiveView() {
  if (!m_engine.IsAllocated()) return;
  if (CVexorView* view = CVexorView::GetActiveWaveView()) {
    const WAVEFORMATEX f = view->GetSourcePane()->GetPaneFormat();
    if (f.nSamplesPerSec > 0) {
      const int rate = static_cast<int>(f.nSamplesPerSec);
      if (rate != m_engine.m_nSampleRate) {
        m_engine.m_nSampleRate = rate;
        RefillResolution();
      }
      m_engine.m_bStereo = f.nChannels == 2;
    }
  }
  const double nyquist = m_engine.m_nSampleRate / 2.0;
  m_engine.m_dStopFreq = std::min(m_engine.m_dStopFreq, nyquist);
  // If the cap has pushed the stop below the start, the start moves to half the stop. For 5000 to
  // 22000 Hz on audio of 8000 Hz, the stop becomes 4000 and the start 2000.
  if (m_engine.m_dStopFreq < m_engine.m_dStartFreq) m_engine.m_dStartFreq = m_engine.m_dStopFreq / 2;
  ApplyResolution();
  m_engine.ApplyRanges();
  UpdateScrollBar();
  CGraphPlot& plot = m_graph->Plot();
  // Both values are indexes of plot points, which stand for other frequencies once the range has
  // changed, so they are set back to -1, meaning none.
  plot.m_nSelPoint = -1;
  plot.m_nPeakPoint = -1;
  if (m_engine.m_bBandMode) m_engine.BuildBandFilters(m_engine.m_nSampleRate, m_engine.m_nBandCount == 30);
  UpdateFrequencyControls();
  DrawDisplay();
}

// The bar works in thousandths of a decade, 1000 * log10(Hz). At 44100 Hz the scale runs from 1000
// (10 Hz) to 4343 (22050 Hz). A range of 100 to 1000 Hz gives a page of 1000, positions 1000 to
// 3343 and the thumb at 2000.
void CSpectrum::UpdateScrollBar() {
  const double start = std::max(1.0, m_engine.m_dStartFreq), stop = std::max(start, m_engine.m_dStopFreq);
  const QSignalBlocker quiet(m_scroll);
  const int low = static_cast<int>(1000 * std::log10(10.0));
  const int high = static_cast<int>(1000 * std::log10(std::max(20.0, m_engine.m_nSampleRate / 2.0)));
  const int page = static_cast<int>(1000 * std::log10(stop) - 1000 * std::log10(start));
  m_scroll->setPageStep(std::max(1, page));
  // The highest position is one page below the end of the scale, since the position marks the
  // start of the range and the stop lies a page further on. The max keeps the bounds in order when
  // the page fills the scale.
  m_scroll->SetScrollRange(low, std::max(low, high - page));
  m_scroll->SetScrollPos(static_cast<int>(1000 * std::log10(start)));
}

void CSpectrum::UpdateFrequencyControls() {
  // An edit with the focus is left alone. Typing reaches this method through OnFrequencyEdited,
  // and rewriting the text would disturb the user in the middle of a number.
  if (!m_startEdit->hasFocus()) m_startEdit->setText(QString::fromStdString(FrequencyText(m_engine.m_dStartFreq)));
  if (!m_stopEdit->hasFocus()) m_stopEdit->setText(QString::fromStdString(FrequencyText(m_engine.m_dStopFreq)));
}

void CSpectrum::ApplyAnalyzerMode() {
  // Both limits are noted first because OnSelchangeFftSize may narrow them for the configuration
  // it sets up.
  const double start = m_engine.m_dStartFreq, stop = m_engine.m_dStopFreq;
  if (m_engine.m_bHighPrecision) {
    // High precision works at full range: the list goes to entry 0, which makes the decimation 1,
    // and stays disabled until another mode is chosen.
    m_freqResolution->setEnabled(false);
    {
      const QSignalBlocker quiet(m_freqResolution);
      m_freqResolution->setCurrentIndex(0);
    }
    ApplyResolution();
    OnSelchangeFftSize();
    m_engine.m_nCollected = 0;
  } else {
    m_freqResolution->setEnabled(!m_engine.m_bBandMode);
    ApplyResolution();
    OnSelchangeFftSize();
  }
  // The user's range stays, inside what the new configuration can show.
  const double top = m_engine.m_nSampleRate / (2.0 * m_engine.m_nDecimation);
  // At 44100 Hz with a decimation of 4 the top is 5512.5 Hz, so a range of 10 to 22000 becomes 10
  // to 5512.5. Holding the stop at 2 or more keeps stop - 1 from falling below 1, which std::clamp
  // needs for its bounds in the next line.
  m_engine.m_dStopFreq = std::clamp(stop, 2.0, top);
  m_engine.m_dStartFreq = std::clamp(start, 1.0, m_engine.m_dStopFreq - 1);
  m_engine.ApplyRanges();
  UpdateFrequencyControls();
  UpdateScrollBar();
  m_engine.Analyze(false);
}

// Puts controls and engine fields back to a fixed starting state. The lists are changed with their
// signals blocked, so no handler runs on half-set values, and the single OnSelchangeFftSize at the
// end applies the whole set.
void CSpectrum::SetStandardFftDefaults() {
  m_engine.m_bHighPrecision = false;
  {
    const QSignalBlocker quiet(m_freqResolution);
    m_freqResolution->setCurrentIndex(0);
  }
  m_engine.m_bDualDisplay = false;
  ApplyResolution();
  {
    const QSignalBlocker quiet(m_windowType);
    m_windowType->setCurrentIndex(1);
  }
  m_engine.m_nWindowType = 1;
  m_engine.m_bBarGraph = true;
  ApplyBarGraph();
  m_engine.SetHold(false);
  // The button's check mark and caption are set by hand to match SetHold, as OnHoldButton is not
  // called here.
  m_hold->setChecked(false);
  m_hold->setText("Hold");
  {
    const QSignalBlocker quiet(m_displayMode);
    m_displayMode->setCurrentIndex(0);
  }
  m_engine.m_nDisplayMode = 0;
  m_engine.m_bShowPeak = true;
  m_engine.m_bBandMode = false;
  {
    const QSignalBlocker quiet(m_ampRange);
    m_ampRange->setCurrentIndex(0);
  }
  m_nAmpRangeIndex = 0;
  m_engine.m_nAmpRange = AmpRangeDb(0);
  m_engine.ApplyDisplayMode();
  {
    const QSignalBlocker quiet(m_fftSize);
    m_fftSize->setCurrentIndex(5);
  }
  OnSelchangeFftSize();
}

// The flags and filters come before OnSelchangeFftSize, which looks at m_bBandMode to decide
// whether to leave the FFT size alone. UpdateModeControls then carries the bar shape to the plot
// and disables the lists that belong to the FFT.
void CSpectrum::StartBandAnalyzer(bool thirdOctave) {
  m_engine.m_bBarGraph = true;
  m_engine.m_bHighPrecision = false;
  m_engine.m_bBandMode = true;
  m_engine.BuildBandFilters(m_engine.m_nSampleRate, thirdOctave);
  OnSelchangeFftSize();
  UpdateModeControls();
  ApplyShowThd();
}

void CSpectrum::StartOctaveAnalyzer() { StartBandAnalyzer(false); }

void CSpectrum::StartThirdOctaveAnalyzer() { StartBandAnalyzer(true); }

void CSpectrum::StartStandardFft() { OnOptionsCommand(kStandardFft); }

void CSpectrum::UpdateModeControls() {
  ApplyBarGraph();
  const bool band = m_engine.m_bBandMode;
  m_fftSize->setEnabled(!band);
  m_freqResolution->setEnabled(!band && !m_engine.m_bHighPrecision);
  m_windowType->setEnabled(!band);
}

// Carries the shape flag over to the plot. Bars have the fixed green, while the line has the
// user's waveform colour, so both values have to change together.
void CSpectrum::ApplyBarGraph() {
  CGraphPlot& plot = m_graph->Plot();
  plot.m_nDrawMode = m_engine.m_bBarGraph ? kGraphDrawBars : kGraphDrawLine;
  plot.m_crCurve = m_engine.m_bBarGraph ? kBarColour : ToGraphColour(GetGlobals().SpecAnalWfColor);
  m_graph->update();
}

void CSpectrum::ApplyShowThd() {
  if (m_engine.m_bShowThd) m_engine.m_bShowPeak = true;
  // Band mode hides the box without clearing m_bShowThd, so the box comes back with the FFT modes.
  m_thdBox->setVisible(m_engine.m_bShowThd && !m_engine.m_bBandMode);
  update();
}

void CSpectrum::ToggleShowPeak() {
  m_engine.m_bShowPeak = !m_engine.m_bShowPeak;
  if (!m_engine.m_bShowPeak) {
    // The old peak index and THD text are removed with the option, otherwise they would remain on
    // display without being updated.
    m_graph->Plot().m_nPeakPoint = -1;
    m_engine.m_bShowThd = false;
    m_engine.m_strThd.clear();
    ApplyShowThd();
  }
}

void CSpectrum::UpdateOptionsMenu() {
  const bool band = m_engine.m_bBandMode;
  for (QAction* action : m_optionsMenu->actions()) {
    switch (action->data().toUInt()) {
      case kShowPeak:
        action->setChecked(m_engine.m_bShowPeak);
        action->setEnabled(!band);
        break;
      case kShowThd:
        action->setChecked(m_engine.m_bShowThd);
        action->setEnabled(!band);
        break;
      case kDualDisplay: action->setChecked(m_engine.m_bDualDisplay); break;
      case kBarGraph: action->setChecked(m_engine.m_bBarGraph); break;
      // In band mode neither FFT entry is marked, even if the precision flag is still set; one of
      // the two band entries is marked instead.
      case kHiPrecision: action->setChecked(m_engine.m_bHighPrecision && !band); break;
      case kStandardFft: action->setChecked(!m_engine.m_bHighPrecision && !band); break;
      case kSmooth: action->setChecked(m_engine.m_bSmooth); break;
      case kPowerSpectrum: action->setChecked(m_engine.m_bPowerSpectrum); break;
      case kOctave: action->setChecked(band && m_engine.m_nBandCount == 10); break;
      case kThirdOctave: action->setChecked(band && m_engine.m_nBandCount == 30); break;
      default: break;
    }
  }
}

void CSpectrum::OnOptionsCommand(unsigned command) {
  if (!m_engine.IsAllocated()) return;
  switch (command) {
    case kShowPeak: ToggleShowPeak(); break;
    case kShowThd:
      m_engine.m_bShowThd = !m_engine.m_bShowThd;
      ApplyShowThd();
      break;
    case kDualDisplay: m_engine.m_bDualDisplay = !m_engine.m_bDualDisplay; break;
    case kBarGraph:
      m_engine.m_bBarGraph = !m_engine.m_bBarGraph;
      ApplyBarGraph();
      break;
    case kHiPrecision:
    case kStandardFft:
      // The bars were forced on by band mode, so leaving it goes back to the line. For Standard
      // FFT, SetStandardFftDefaults turns the bars on again a few lines below.
      if (m_engine.m_bBandMode) m_engine.m_bBarGraph = false;
      m_engine.m_bHighPrecision = command == kHiPrecision;
      m_engine.m_bBandMode = false;
      UpdateModeControls();
      if (command == kStandardFft) SetStandardFftDefaults();
      // Comes after the defaults, because it reads the precision flag and the resolution they set
      // and then fits the range to them.
      ApplyAnalyzerMode();
      ApplyShowThd();
      break;
    case kOctave: StartOctaveAnalyzer(); break;
    case kThirdOctave: StartThirdOctaveAnalyzer(); break;
    case kSmooth: m_engine.m_bSmooth = !m_engine.m_bSmooth; break;
    case kPowerSpectrum: m_engine.m_bPowerSpectrum = !m_engine.m_bPowerSpectrum; break;
    default: return;
  }
  m_engine.Analyze(false);
}

void CSpectrum::OnHoldButton() {
  // The click has already changed the check state, so it is the new state that is read. The
  // caption names what the next click will do: "Run" during a hold.
  const bool hold = m_hold->isChecked();
  m_engine.SetHold(hold);
  m_hold->setText(hold ? "Run" : "Hold");
}

void CSpectrum::OnClear() { m_engine.Clear(); }

void CSpectrum::DrawDisplay() { m_engine.DrawDisplay(); }

// ---------------------------------------------------------------- frequency range

void CSpectrum::OnVScroll(int code, int position, QWidget* control) {
  if (control != m_offset) return ui::CFancyDialog::OnVScroll(code, position, control);
  m_engine.m_nOffset = m_offset->GetPos();
  ApplyResolution();
  m_engine.ApplyRanges();
  m_engine.Analyze(false);
}

// Shifts the range along the logarithmic axis and keeps its width in decades, so the ratio of stop
// to start stays the same. At 44100 Hz a line step is a tenth of 3.343 decades: 100 to 1000 Hz
// moves to 215.94 to 2159.4 Hz.
void CSpectrum::OnHScroll(int code, int position, QWidget* control) {
  if (control != m_scroll) return ui::CFancyDialog::OnHScroll(code, position, control);
  const double start = std::max(1.0, m_engine.m_dStartFreq), stop = std::max(start, m_engine.m_dStopFreq);
  double p = 1000 * std::log10(start);
  const double width = std::log10(stop) - std::log10(start);
  const double nyquist = m_engine.m_nSampleRate / 2.0;
  const double span = std::log10(nyquist) - std::log10(10.0);
  switch (code) {
    case ui::SB_LINEUP: p -= 1000 * span / 10; break;
    case ui::SB_LINEDOWN: p += 1000 * span / 10; break;
    case ui::SB_PAGEUP: p -= 1000 * span / 2; break;
    case ui::SB_PAGEDOWN: p += 1000 * span / 2; break;
    // The thumb position already has the unit of p, as UpdateScrollBar sets up the scale.
    case ui::SB_THUMBTRACK: p = position; break;
    default: return;
  }
  const double newStart = std::pow(10.0, p / 1000), newStop = std::pow(10.0, p / 1000 + width);
  // A step that would leave 10 Hz to half the sample rate is refused as a whole, not shortened,
  // and the thumb is put back to the range still in use.
  if (newStart < 10 || newStop > nyquist) {
    UpdateScrollBar();
    return;
  }
  // Cutting digits off rounds down, so the stop cannot pass half the sample rate through rounding.
  // A start of 10 or more also stays at 10 or more.
  m_engine.m_dStopFreq = std::trunc(newStop * 10) / 10;
  m_engine.m_dStartFreq = std::trunc(newStart * 100) / 100;
  m_engine.ApplyRanges();
  UpdateScrollBar();
  UpdateFrequencyControls();
  m_engine.Analyze(false);
}

void CSpectrum::OnStartSpin(int delta) {
  // The up arrow reports -1, so subtracting it raises the start by 1 Hz. A result below 1 or above
  // the stop is dropped.
  const double start = m_engine.m_dStartFreq - delta;
  if (start < 1 || start > m_engine.m_dStopFreq) return;
  m_engine.m_dStartFreq = start;
  UpdateFrequencyControls();
  SampleActiveView();
}

void CSpectrum::OnStopSpin(int delta) {
  // The step grows with the value: 1 Hz up to 1000, 10 Hz up to 10000 and 100 Hz above. Going up
  // from 10000 gives 10010, then 10110. The stop stays at least 1 Hz above the start.
  double step = delta;
  if (m_engine.m_dStopFreq > 10000)
    step *= 100;
  else if (m_engine.m_dStopFreq > 1000)
    step *= 10;
  const double stop = m_engine.m_dStopFreq - step;
  if (stop < m_engine.m_dStartFreq + 1 || stop > m_engine.m_nSampleRate / 2.0) return;
  m_engine.m_dStopFreq = stop;
  UpdateFrequencyControls();
  SampleActiveView();
}

// Runs at each keystroke and takes over a value as soon as it fits. With a start of 100, typing
// 2500 as the stop passes "2" and "25" by, then applies 250 and finally 2500. Text that is no
// number is ignored.
void CSpectrum::OnFrequencyEdited(bool start) {
  const std::optional<double> value = platform::ParseDouble((start ? m_startEdit : m_stopEdit)->text().toStdString());
  if (!value) return;
  if (start) {
    if (*value < 1 || *value > m_engine.m_dStopFreq) return;
    m_engine.m_dStartFreq = *value;
  } else {
    if (*value < m_engine.m_dStartFreq + 1 || *value > m_engine.m_nSampleRate / 2.0) return;
    m_engine.m_dStopFreq = *value;
  }
  SampleActiveView();
}

void CSpectrum::OnFrequencyEditFinished() {
  // Out-of-range entries were ignored: the edits show the range in use again.
  m_startEdit->clearFocus();
  m_stopEdit->clearFocus();
  // Has to follow the two clearFocus calls, because this method leaves a focused edit untouched
  // and a refused entry would stay visible.
  UpdateFrequencyControls();
  SampleActiveView();
}

// ---------------------------------------------------------------- trace files

void CSpectrum::OnMemCommand(unsigned command) {
  switch (command) {
    // The plain and the left command save the same data, the curve held by the plot; the right
    // command takes the engine's second trace.
    case kSaveTrace:
    case kSaveLeftTrace: SaveTrace(true, false); break;
    case kSaveRightTrace: SaveTrace(false, true); break;
    case kLoadTrace: LoadTrace(); break;
    case kRemoveTrace: RemoveTrace(); break;
    default: break;
  }
}

void CSpectrum::SaveTrace(bool /*left*/, bool right) {
  if (!m_engine.IsAllocated()) return;
  // A result other than 0 is the number of the message that explains why the trace cannot be
  // saved, for example when the right trace is asked for.
  if (const unsigned refusal = SpectrumTraceSaveRefusal(right, m_engine.m_bSecondTraceFilled)) {
    platform::MessageBox(platform::LoadString(refusal), platform::LoadString(IDS_SPECTRUM_SAVE_CAPTION),
                         platform::MB_ICONINFORMATION);
    return;
  }
  platform::FileDialogRequest request;
  request.save = true;
  request.defaultExtension = "spt";
  request.initialName = platform::GetProfileString(kMainSection, "LastSptTrace", "Spectrum1.spt");
  request.filter = kTraceFilterSave;
  request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_PATHMUSTEXIST;
  const std::optional<std::string> path = platform::RequestFileName(request);
  if (!path) return;
  // Taken after the file dialog has closed, so the user's choice of a name does not hold up the
  // engine. It keeps the points still while they are written.
  std::lock_guard lock(m_engine.Lock());
  const CGraphPlot& plot = m_graph->Plot();
  SpectrumTraceSettings settings;
  settings.fftSize = m_engine.m_nN;
  settings.decimation = m_engine.m_nDecimation;
  settings.sampleRate = m_engine.m_nSampleRate;
  // Both channels share the plot's frequencies and differ in their amplitudes.
  const double* amp = right ? m_engine.Trace2Y().data() : plot.m_pY.data();
  if (!SaveSpectrumTrace(*path, settings, plot.m_pX.data(), amp, plot.m_nPoints))
    platform::MessageBox(platform::LoadString(IDS_SPECTRUM_SAVE_FAILED), platform::LoadString(IDS_SPECTRUM_SAVE_CAPTION),
                         platform::MB_ICONERROR);
}

void CSpectrum::LoadTrace() {
  platform::FileDialogRequest request;
  request.save = false;
  request.defaultExtension = "spt";
  request.initialName = platform::GetProfileString(kMainSection, "LastSptTrace", "Spectrum1.spt");
  request.filter = kTraceFilterLoad;
  request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_ENABLESIZING;
  const std::optional<std::string> path = platform::RequestFileName(request);
  if (!path) return;
  std::optional<SpectrumReferenceTrace> trace = LoadSpectrumTrace(*path);
  // When nothing could be loaded the method ends quietly, and a reference trace already on display
  // stays.
  if (!trace) return;
  std::lock_guard lock(m_engine.Lock());
  CGraphPlot& plot = m_graph->Plot();
  // The plot is handed raw pointers into m_reference. It is detached before the assignment below
  // replaces those vectors, so it is not left holding addresses of freed memory.
  plot.SetReferenceTrace(0, nullptr, nullptr);
  m_reference = std::move(trace);
  if (!m_reference->freq.empty())
    plot.SetReferenceTrace(static_cast<int>(m_reference->freq.size()), m_reference->freq.data(),
                           m_reference->amp.data());
  DrawDisplay();
}

void CSpectrum::RemoveTrace() {
  std::lock_guard lock(m_engine.Lock());
  // Detached before the reset for the same reason as in LoadTrace: the reset frees the arrays
  // whose addresses the plot was given.
  m_graph->Plot().SetReferenceTrace(0, nullptr, nullptr);
  m_reference.reset();
  DrawDisplay();
}

// ---------------------------------------------------------------- closing

void CSpectrum::SaveSettings() {
  platform::WriteProfileInt(kSection, "NumBands", std::max(0, m_fftSize->currentIndex()));
  platform::WriteProfileInt(kSection, "Range", m_nAmpRangeIndex);
  // Both limits are stored as whole hertz, so a start of 99.5 comes back as 99 at the next
  // opening.
  platform::WriteProfileInt(kSection, "StartFreq", static_cast<int>(m_engine.m_dStartFreq));
  platform::WriteProfileInt(kSection, "StopFreq", static_cast<int>(m_engine.m_dStopFreq));
  platform::WriteProfileInt(kSection, "ShowPeak", m_engine.m_bShowPeak ? 1 : 0);
  platform::WriteProfileInt(kSection, "ShowTHD", m_engine.m_bShowThd ? 1 : 0);
  platform::WriteProfileInt(kSection, "Window", std::max(0, m_windowType->currentIndex()));
  platform::WriteProfileInt(kSection, "Shape", m_engine.m_bBarGraph ? 1 : 0);
  platform::WriteProfileInt(kSection, "DualWf", m_engine.m_bDualDisplay ? 1 : 0);
  platform::WriteProfileInt(kSection, "Response", m_engine.m_nDisplayMode);
  platform::WriteProfileInt(kSection, "doIIR", m_engine.m_bBandMode ? 1 : 0);
  platform::WriteProfileInt(kSection, "nIIRBands", m_engine.m_nBandCount);
  platform::WriteProfileInt(kSection, "useChirp", m_engine.m_bHighPrecision ? 1 : 0);
  // The resolution is read at start-up, so it is kept for the next one as well.
  platform::WriteProfileInt(kSection, "FreqRange", m_nResolutionIndex);
}

// Settings and position are saved while the widgets still exist, because SaveSettings reads two of
// the lists directly.
void CSpectrum::OnCancel() {
  SaveSettings();
  m_position.Save(this);
  DestroyWindow();
}

void CSpectrum::OnDestroy() {
  // Comes first, so that the hub no longer has the window while the rest of it is taken down.
  MeterFeedHub().SetAnalyser(nullptr);
  m_bVisible.store(false);
  ui::CFancyDialog::OnDestroy();
}

void CSpectrum::PostNcDestroy() {
  // Deletion waits for the event loop, since handlers of this window may still be on the call
  // stack when it is destroyed.
  deleteLater();
}

QWidget* MakeSpectrumAnalyser(QWidget* parent) {
  // Keeps to one analyser window: if one is open it is returned as it is, and the parent passed in
  // is not used.
  if (CSpectrum* open = SpectrumWindow()) return open;
  auto* window = new CSpectrum(parent);
  window->Create(parent);
  return window;
}
