/*
 * Runs formant analysis on the selection of the active wave view and shows the outcome as a track
 * list and a graph. A find run reads the controls into the settings, picks a pane, checks the
 * length of its selection, reads the samples, analyses them, then stores the tracks in the pane,
 * from where the list and the export take them. The format and path of the last analysed pane stay
 * in the window for the export. Settings are loaded when the window opens and saved when it
 * closes; the choice between F0 and F1 numbering also lives in the program globals.
 */
#include "forensics/gui/VoiceIdWindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "filters/dialogs/GraphPlotView.h"
#include "forensics/ForensicReports.h"
#include "forensics/ForensicSettings.h"
#include "forensics/WaveStatsFilter.h"
#include "forensics/gui/ForensicWindowSupport.h"
#include "platform/MessageBox.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/TextFit.h"
#include "ui/WindowHolder.h"
#include "views/VexorView.h"

namespace forensic_gui {

namespace {
constexpr const char* kSection = "VoiceID";
constexpr double kMaxSeconds = 5.0;
}  // namespace

// ---------------------------------------------------------------- settings

CVoiceIDSettingsDlg::CVoiceIDSettingsDlg(QWidget* parent) : ui::CDialog(kTemplate, parent) {
  setWindowTitle("Voice ID Settings");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const std::pair<unsigned, const char*> rows[] = {{kWindow, "Window Length (ms)"},
                                                   {kSmoothing, "Spectral Smoothing"},
                                                   {kMaxF, "Maximum Formant Frequency (Hz)"},
                                                   {kMinF, "Minimum Formant Frequency (Hz)"}};
  int row = 0;
  for (const auto& [id, text] : rows) {
    grid->addWidget(AddStatic(ui::IDC_STATIC, text), row, 0);
    QLineEdit* edit = AddEdit(id);
    edit->setFixedWidth(ui::EditWidthFor(edit, "000000.0"));
    grid->addWidget(edit, row++, 1);
  }
  layout->addLayout(grid);
  layout->addWidget(AddCheckBox(kPreEmphasis, "Pre-emphasis"));
  QGroupBox* numbering = AddGroupBox(ui::IDC_STATIC, "Formant Numbering");
  auto* radios = new QHBoxLayout(numbering);
  // The true flag marks the first button of the group, so the exchanged number is 0 for F1 and 1
  // for F0. OnSettings relies on this order.
  radios->addWidget(AddRadioButton(kStartAtF1, "Start at F1", true));
  radios->addWidget(AddRadioButton(kStartAtF0, "Start at F0"));
  layout->addWidget(numbering);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AddButton(kRestoreDefaults, "Restore Defaults"));
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDOK, "OK"));
  buttons->addWidget(AddButton(platform::IDCANCEL, "Cancel"));
  layout->addLayout(buttons);
  OnCommandId(kRestoreDefaults, [this] { OnRestoreDefaults(); });
}

// Runs in both directions, filling the controls or reading them back. Each range check directly
// follows the exchange of its own field, so that a refusal concerns the field just read.
void CVoiceIDSettingsDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Text(pDX, kWindow, m_windowMs);
  ui::DDV_MinMaxInt(pDX, m_windowMs, 5, 100);
  ui::DDX_Text(pDX, kSmoothing, m_smoothing);
  ui::DDV_MinMaxInt(pDX, m_smoothing, 0, 25);
  ui::DDX_Text(pDX, kMaxF, m_maxF);
  ui::DDV_MinMaxInt(pDX, m_maxF, 1000, 10000);
  ui::DDX_Text(pDX, kMinF, m_minF);
  // The two frequency ranges meet at 1000 Hz, so accepted values can never put the minimum above
  // the maximum; at worst both are 1000.
  ui::DDV_MinMaxInt(pDX, m_minF, 50, 1000);
  ui::DDX_Check(pDX, kPreEmphasis, m_preEmphasis);
  ui::DDX_Radio(pDX, kStartAtF1, m_numbering);
}

// The dialog's own defaults, which differ from those of a fresh profile.
void CVoiceIDSettingsDlg::OnRestoreDefaults() {
  // Changes the controls and not the members. OnSettings copies values into the window's settings
  // only after OK, so Cancel also drops restored defaults.
  SetDlgItemInt(kWindow, 30);
  SetDlgItemInt(kSmoothing, 7);
  SetDlgItemInt(kMaxF, 5000);
  SetDlgItemInt(kMinF, 80);
  CheckDlgButton(kPreEmphasis, false);
  CheckRadioButton(kStartAtF1, kStartAtF0, kStartAtF0);
}

// ---------------------------------------------------------------- statistics

CVoiceStatsDlg::CVoiceStatsDlg(QWidget* parent) : ui::CFancyDialog(kTemplate) {
  // The base constructor is given no parent here. Passing the flags along with the parent keeps
  // this a separate dialog window; Qt's setParent without flags would turn it into a child widget
  // drawn inside the parent.
  setParent(parent, windowFlags() | Qt::Dialog);
  setWindowTitle("Voice Statistics");
  auto* layout = new QVBoxLayout(this);
  auto* span = new QHBoxLayout;
  span->addWidget(AddStatic(ui::IDC_STATIC, "Span"));
  QLineEdit* edit = AddEdit(kSpan);
  edit->setFixedWidth(ui::EditWidthFor(edit, "00000"));
  span->addWidget(edit);
  span->addWidget(AddStatic(ui::IDC_STATIC, "Seconds"));
  span->addStretch(1);
  layout->addLayout(span);
  layout->addWidget(AddStatic(ui::IDC_STATIC, "Statistics"));
  layout->addWidget(AddListBox(kList), 1);
  auto* ratio = new QHBoxLayout;
  ratio->addWidget(AddStatic(ui::IDC_STATIC, "Maximum Likelihood Ratio"));
  QLineEdit* ratioEdit = AddEdit(kRatio);
  ratioEdit->setReadOnly(true);
  ratio->addWidget(ratioEdit);
  layout->addLayout(ratio);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDOK, "Run Stats"));
  buttons->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(buttons);
  resize(320, 300);
}

void CVoiceStatsDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Text(pDX, kSpan, m_span);
  // Checked only when reading back, because the initial span of 0 lies below the lower limit of
  // 0.01.
  if (pDX->m_bSaveAndValidate) ui::DDV_MinMaxDouble(pDX, m_span, 0.01, 2);
}

// ---------------------------------------------------------------- the window

CVoiceID* CVoiceID::Instance() { return dynamic_cast<CVoiceID*>(VoiceIdWindow()); }

// Builds the controls and wires them up; stored values arrive later, in OnInitDialog. The parent
// is ignored, so no Qt parent owns the window, and PostNcDestroy has to free it.
CVoiceID::CVoiceID(QWidget* parent) : ui::CFancyDialog(kTemplate) {
  (void)parent;
  setWindowTitle("Voice ID");
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(AddStatic(ui::IDC_STATIC, "Formants Found"));
  m_list = new QTreeWidget(this);
  // The tree, the graph and the spin box are created directly instead of through an Add helper, so
  // each must be registered under its id by hand.
  RegisterControl(kList, m_list);
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setHeaderLabels({"Num", "Start Freq", "End Freq", "Amplitude", "Delta Amp"});
  m_list->setMinimumHeight(120);
  left->addWidget(m_list, 1);
  left->addWidget(AddStatic(3812, "Frequency Response"));
  m_graph = new CGraphPlotWidget(this);
  RegisterControl(kGraph, m_graph);
  m_graph->setMinimumSize(420, 200);
  left->addWidget(m_graph, 2);
  layout->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  right->addWidget(AddButton(kFind, "Find Formants"));
  auto* maxRow = new QHBoxLayout;
  maxRow->addWidget(AddStatic(ui::IDC_STATIC, "Max Formants"));
  m_maxFormants = new QSpinBox(this);
  m_maxFormants->setRange(1, 20);
  RegisterControl(kMaxFormants, m_maxFormants);
  maxRow->addWidget(m_maxFormants);
  right->addLayout(maxRow);
  QGroupBox* sort = AddGroupBox(ui::IDC_STATIC, "Sort");
  auto* sortLayout = new QVBoxLayout(sort);
  // Amplitude opens the radio group and so is sort order 0; Frequency is 1.
  sortLayout->addWidget(AddRadioButton(kSortAmplitude, "Amplitude", true));
  sortLayout->addWidget(AddRadioButton(kSortFrequency, "Frequency"));
  right->addWidget(sort);
  right->addWidget(AddCheckBox(kSpectrum, "Frequency Spectrum"));
  right->addWidget(AddCheckBox(kPowerCepstrum, "Power Cepstrum"));
  right->addWidget(AddCheckBox(kComplexCepstrum, "Complex Cepstrum"));
  right->addWidget(AddButton(kSettings, "Settings"));
  right->addWidget(AddButton(kStatistics, "Statistics"));
  right->addWidget(AddButton(kFileMenu, "File->"));
  right->addStretch(1);
  right->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(right);
  // kFind is 1, the standard OK id, so the button and the Enter key arrive at OnOK, which calls
  // OnFindFormants. That is why no handler is attached to kFind below.
  SetDefID(kFind);

  OnCommandId(kSettings, [this] { OnSettings(); });
  OnCommandId(kStatistics, [this] { OnStatistics(); });
  OnCommandId(kFileMenu, [this] { OnFileMenu(); });
  // A click copies the choice into the settings at once but redraws nothing; ShowCurves looks at
  // the cepstrum flags again on the next find run.
  for (unsigned id : {kSpectrum, kPowerCepstrum, kComplexCepstrum, kSortAmplitude, kSortFrequency})
    OnCommandId(id, [this] { UpdateData(true); });
  connect(m_graph, &CGraphPlotWidget::pointClicked, this, [this](int) { m_graph->update(); });
  // Places the window in the shared slot that Instance reads.
  ui::HoldInSlot<IVoiceIdWindow>(VoiceIdWindow(), this, this);
  // The views draw the formant labels only while this window is open: once it has gone (its slot
  // is cleared first) they are drawn again without them.
  connect(this, &ui::CDialog::windowDestroyed, this, [] { RepaintWaveViews(); });
}

CVoiceID::~CVoiceID() = default;

// The settings must be loaded before UpdateData(false), which copies them to the controls, and
// before the plot is created, which takes its frequency range from them.
bool CVoiceID::OnInitDialog() {
  ui::CFancyDialog::OnInitDialog();
  m_settings = LoadVoiceIdSettings();
  m_sortOrder = m_settings.sortOrder;
  m_spectrum = 1;
  m_power = m_settings.powerCepstrum;
  m_complex = m_settings.complexCepstrum;
  // An empty frame for the time before the first analysis, spanning the formant limits across and
  // 0 to 5 upwards. ShowCurves creates the plot again with the ranges of the result.
  m_graph->CreatePlot(22050, kGraph, kGraphDrawLine, false, false, m_settings.minFormant, m_settings.maxFormant, 0, 5);
  CGraphPlot& plot = m_graph->Plot();
  plot.m_crGrid = GraphRgb(192, 192, 192);
  plot.m_crFrame = GraphRgb(250, 250, 250);
  // The third curve must show on the white plot.
  plot.m_crRefTrace = GraphRgb(0, 160, 0);
  plot.m_nDecimals = 2;
  plot.m_strFontFace = "Arial";
  UpdateData(false);
  resize(760, 460);
  // Comes after the resize, so that the default size cannot overwrite a restored placement.
  m_position.Restore(this, kSection);
  return true;
}

// The spin box is exchanged by hand. When saving, the button states first reach the int members
// and are then turned into settings, so the last block must stay below the exchange calls.
void CVoiceID::DoDataExchange(ui::CDataExchange* pDX) {
  if (pDX->m_bSaveAndValidate) {
    m_settings.maxFormants = std::clamp(m_maxFormants->value(), 1, 20);
  } else {
    m_maxFormants->setValue(m_settings.maxFormants);
  }
  ui::DDX_Radio(pDX, kSortAmplitude, m_sortOrder);
  ui::DDX_Check(pDX, kSpectrum, m_spectrum);
  ui::DDX_Check(pDX, kPowerCepstrum, m_power);
  ui::DDX_Check(pDX, kComplexCepstrum, m_complex);
  if (pDX->m_bSaveAndValidate) {
    // Any value other than 0 becomes 1, so the stored order is one of the two valid ones.
    m_settings.sortOrder = m_sortOrder == 0 ? 0 : 1;
    m_settings.frequencySpectrum = m_spectrum != 0;
    m_settings.powerCepstrum = m_power != 0;
    m_settings.complexCepstrum = m_complex != 0;
  }
}

// Rebuilds the whole list. The numbering comes from the global flag at this moment, so a change
// made in the settings dialog appears at the next fill. The items belong to the tree, and clear()
// deletes them.
void CVoiceID::FillFormantList(const std::list<FormantTrack>& tracks) {
  m_list->clear();
  for (const FormantRow& row : FormatFormantRows(tracks, GetGlobals().VoiceIDStartAtF0 != 0, kForensicFullScale)) {
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, QString::fromStdString(row.number));
    item->setText(1, QString::fromStdString(row.startFrequency));
    item->setText(2, QString::fromStdString(row.endFrequency));
    item->setText(3, QString::fromStdString(row.amplitude));
    item->setText(4, QString::fromStdString(row.deltaAmplitude));
  }
}

void CVoiceID::OnFindFormants() {
  if (!UpdateData(true)) return;
  CVexorView* view = ActiveWaveView();
  if (!view) {
    m_list->clear();
    return;
  }
  const bool singleOn = view->SourcePane.AnalysisMode;
  // The destination pane counts only when the view is not in single file mode.
  const bool destOn = !view->SingleFileMode && view->DestPane.AnalysisMode;
  if (!singleOn && !destOn) {
    platform::AfxMessageBox(IDS_VOICEID_NEEDS_DISPLAY, platform::MB_ICONEXCLAMATION);
    return;
  }
  // A hint given at most once per window; the analysis carries on after it.
  if (!destOn && m_once) {
    platform::AfxMessageBox(IDS_VOICEID_VIEW_SPECTROGRAM, platform::MB_ICONEXCLAMATION);
    m_once = false;
  }
  m_list->clear();
  // At least one display is on by now, so this amounts to singleOn: the source pane wins when both
  // are on.
  const bool source = singleOn || !destOn;
  CWaveDisp& pane = source ? view->SourcePane : view->DestPane;
  const uint32_t align = static_cast<uint32_t>(std::max(1, view->SourcePane.BlockAlign));
  // Both ends are rounded down to a multiple of the block size, so the range starts and stops
  // between sample frames. With 4-byte blocks, offset 1003 becomes 1000.
  const uint32_t start = pane.GetSelectionStart() / align * align;
  const uint32_t end = pane.GetSelectionEnd() / align * align;
  // Kept for TrackTable, which may run long after this analysis.
  m_sampleRate = pane.SampleRate;
  m_channels = pane.Channels;
  m_bytesPerSample = pane.BytesPerSample;
  m_bits = pane.BitsPerSample;
  m_path = pane.WavePath;
  // Selection bytes divided by bytes per second. For 16-bit stereo at 44100 Hz the divisor is
  // 176400, so 882000 bytes make exactly 5 seconds and still pass. The lower bounds of 1 prevent a
  // division by zero.
  const double seconds = double(pane.SelEnd - pane.SelStart) /
                         (double(std::max(1, pane.Channels)) * std::max(1, pane.BytesPerSample) * std::max(1, pane.SampleRate));
  if (seconds > kMaxSeconds) {
    platform::AfxMessageBox(source ? IDS_VOICEID_TOO_LONG : IDS_VOICEID_TOO_LONG_DEST);
    return;
  }
  VoiceIdResult result;
  {
    // The inner block ends the busy state before the results are drawn and a message box may wait
    // for the user.
    BusyScope busy;
    const std::vector<int32_t> samples = ReadPaneRange(view->SourcePane, start, end);
    VoiceIdInput input;
    // The input only points into the vector, which must therefore live until AnalyseSelection
    // returns.
    input.samples = samples.data();
    input.channels = std::max(1, m_channels);
    // The vector holds the samples of all channels, so 1000 values in stereo are 500 frames.
    input.frames = static_cast<int64_t>(samples.size()) / input.channels;
    input.sampleRate = m_sampleRate;
    input.bytesPerSample = m_bytesPerSample;
    input.selectionStart = start;
    result = AnalyseSelection(input, m_settings, kForensicFullScale);
  }
  ShowCurves(result);
  // If nothing was tracked, the pane keeps its earlier tracks, and the list shows those.
  if (result.tracked) pane.FormantTracks = result.tracks;
  FillFormantList(pane.FormantTracks);
  view->Invalidate();
  if (!result.message.empty()) platform::AfxMessageBox(result.message);
}

// The plot's second trace is a pair of raw pointers into m_curve2, which is why that curve is a
// member and not a local. Whoever changes it must set the pointers again before the next paint, as
// the end of this method does.
void CVoiceID::ShowCurves(const VoiceIdResult& result) {
  CGraphPlot& plot = m_graph->Plot();
  // A curve is filled only if the analysis produced curves and its box is ticked; otherwise it
  // becomes empty, which removes the trace of the previous run.
  m_curve2 = result.curves && m_settings.powerCepstrum ? result.powerCepstrum : GraphCurve{};
  m_curve3 = result.curves && m_settings.complexCepstrum ? result.complexCepstrum : GraphCurve{};
  plot.m_strTitle = result.graphMessage;
  // Without curves the earlier spectrum points and axis ranges stay, and only the title and the
  // extra traces change.
  if (result.curves) {
    // Asks for at least one point even if the spectrum is empty.
    const int points = std::max<int>(1, static_cast<int>(result.spectrum.x.size()));
    m_graph->CreatePlot(points, kGraph, kGraphDrawLine, false, false, result.xMin, result.xMax, result.yMin,
                        result.yMax);
    for (size_t i = 0; i < result.spectrum.x.size(); ++i)
      plot.SetPoint(static_cast<int>(i), result.spectrum.x[i], result.spectrum.y[i]);
  }
  plot.m_pTrace2X = m_curve2.x.empty() ? nullptr : m_curve2.x.data();
  plot.m_pTrace2Y = m_curve2.y.empty() ? nullptr : m_curve2.y.data();
  plot.m_nTrace2Count = static_cast<int>(m_curve2.x.size());
  plot.SetReferenceTrace(static_cast<int>(m_curve3.x.size()), m_curve3.x.empty() ? nullptr : m_curve3.x.data(),
                         m_curve3.y.empty() ? nullptr : m_curve3.y.data());
  m_graph->update();
}

void CVoiceID::OnSettings() {
  CVoiceIDSettingsDlg dialog(this);
  // The small addition guards against rounding in the product: 28.999999999999996 would be cut to
  // 28, but with it gives 29.
  dialog.m_windowMs = static_cast<int>(std::trunc(m_settings.windowSeconds * 1000 + 1e-9));
  dialog.m_smoothing = m_settings.smoothing;
  dialog.m_maxF = static_cast<int>(m_settings.maxFormant);
  dialog.m_minF = static_cast<int>(m_settings.minFormant);
  dialog.m_preEmphasis = m_settings.preEmphasis ? 1 : 0;
  dialog.m_numbering = GetGlobals().VoiceIDStartAtF0 ? 1 : 0;
  if (dialog.DoModal() != platform::IDOK) return;
  // Reached only after OK. The new values serve the next find run, existing results are not
  // recomputed, and the profile is written when the window closes.
  m_settings.windowSeconds = dialog.m_windowMs / 1000.0;
  m_settings.smoothing = dialog.m_smoothing;
  m_settings.maxFormant = dialog.m_maxF;
  m_settings.minFormant = dialog.m_minF;
  m_settings.preEmphasis = dialog.m_preEmphasis != 0;
  m_settings.startAtF0 = dialog.m_numbering == 1;
  // The list and the export read the numbering from the global, so it has to be set together with
  // the setting.
  GetGlobals().VoiceIDStartAtF0 = m_settings.startAtF0 ? 1 : 0;
}

void CVoiceID::OnStatistics() {
  CVoiceStatsDlg dialog(this);
  dialog.DoModal();
}

void CVoiceID::OnFileMenu() {
  QMenu menu(this);
  QAction* copy = menu.addAction("Copy Formants to the Clipboard");
  QAction* save = menu.addAction("Export to a file...");
  QWidget* button = GetDlgItem(kFileMenu);
  // Opens the menu at the lower edge of the button. If it is dismissed, exec returns null and
  // neither action matches.
  QAction* chosen = menu.exec(button->mapToGlobal(QPoint(0, button->height())));
  if (chosen == copy) CopyFormants();
  if (chosen == save) ExportFormants();
}

// Null means that there is no view or that the chosen pane has no tracks. Otherwise the pointer
// leads to the pane's own list, so use it at once and do not keep it.
const std::list<FormantTrack>* CVoiceID::AnalysedTracks() const {
  CVexorView* view = ActiveWaveView();
  if (!view) return nullptr;
  const bool destOn = !view->SingleFileMode && view->DestPane.AnalysisMode;
  const CWaveDisp& pane = view->SingleFileMode || !destOn ? view->SourcePane : view->DestPane;
  return pane.FormantTracks.empty() ? nullptr : &pane.FormantTracks;
}

std::string CVoiceID::TrackTable(bool commaSeparated, const std::string& eol) const {
  const std::list<FormantTrack>* tracks = AnalysedTracks();
  if (!tracks) return {};
  const bool fromF0 = GetGlobals().VoiceIDStartAtF0 != 0;
  // The line ending also selects the format: "\n" gives the bare table for the clipboard, anything
  // else the export with the file details, where eol itself is not passed on.
  if (eol == "\n") {
    const double bytesPerSecond = double(m_sampleRate) * m_channels * m_bytesPerSample;
    return FormatTrackTable(*tracks, bytesPerSecond, commaSeparated ? ',' : '\t', fromF0, eol);
  }
  FormantFileInfo info;
  // The file by its whole path, whatever folder the program was started in.
  std::error_code ec;
  // The error code overload does not throw on failure. In that case the stored path is used as it
  // is, and an empty path stays empty.
  const std::filesystem::path absolute = std::filesystem::absolute(m_path, ec);
  info.path = ec || m_path.empty() ? m_path : absolute.lexically_normal().string();
  info.sampleRate = m_sampleRate;
  info.bitsPerSample = m_bits;
  info.channels = m_channels;
  return BuildFormantExport(*tracks, info, commaSeparated, fromF0);
}

void CVoiceID::CopyFormants() {
  // Tested first, so that an empty text never replaces what the clipboard holds.
  if (!AnalysedTracks()) {
    platform::AfxMessageBox(IDS_NOTHING_TO_EXPORT_FORMANTS);
    return;
  }
  CopyToClipboard(TrackTable(false, "\n"));
}

void CVoiceID::ExportFormants() {
  if (!AnalysedTracks()) {
    platform::AfxMessageBox(IDS_NOTHING_TO_EXPORT_FORMANTS);
    return;
  }
  // The save dialog calls back with the separator choice, so the text is built only then.
  ExportThroughSaveDialog(kSection, "FormantExport.csv", [this](bool comma) { return TrackTable(comma, "\r\n"); });
}

// Closing saves the state. The result of UpdateData is ignored, so a refused value cannot keep the
// window open, and the position is saved while the window still exists.
void CVoiceID::OnCancel() {
  UpdateData(true);
  SaveVoiceIdSettings(m_settings);
  m_position.Save(this);
  DestroyWindow();
}

void CVoiceID::PostNcDestroy() {
  // Deletion waits for the event loop, so handlers still running on this object can finish. The
  // window must therefore be created with new.
  deleteLater();
}

}  // namespace forensic_gui
