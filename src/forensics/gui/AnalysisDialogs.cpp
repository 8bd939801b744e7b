/*
 * Measures the selected wave with an analysis filter and turns the filter's figures into report
 * text, once for level statistics and once for DC shifts. In each dialog a button leads to
 * RunFilterThroughFrame, and the results are then read from m_pFilter and shown only if the run
 * returned nonzero. The statistics run is one straight call. The edit detector works in stages:
 * RunFilter may have to close the document and come back through timer calls in ReopenAndRun
 * before RunDetector measures and EndRun restores the state. g_detectorRunning spans those stages,
 * and clearing it calls off a run that is still waiting.
 */
#include "forensics/gui/AnalysisDialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "document/DocumentHost.h"
#include "document/VexorDoc.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/effects/DCOffsetFilter.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/VxFilter.h"
#include "forensics/ForensicReports.h"
#include "forensics/ForensicSettings.h"
#include "forensics/Sha1.h"
#include "forensics/WaveStatsFilter.h"
#include "forensics/gui/ForensicWindowSupport.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/WindowHolder.h"
#include "views/VexorView.h"

namespace forensic_gui {

namespace {
// The constructors register their dialog here through Hold, and Instance reads it back.
ui::WindowHolder<CWaveformStats> g_stats;
ui::WindowHolder<CEditDetector> g_detector;
// True from the start of RunFilter until the run ends, also while control is back in the event
// loop between timer calls. A path that gives up must clear it, or the next press of the run
// button is taken as a cancel.
bool g_detectorRunning = false;

// A missing string gives an empty text, because a std::string must not be built from a null
// pointer.
std::string Str(unsigned id) {
  const char* text = resources::FindString(id);
  return text ? text : "";
}

// The edit is a child of the dialog, so Qt deletes it with the dialog. The caller still has to put
// it in a layout.
QPlainTextEdit* AddReport(ui::CDialog* dialog, unsigned id) {
  auto* edit = new QPlainTextEdit(dialog);
  edit->setReadOnly(true);
  dialog->RegisterControl(id, edit);
  return edit;
}
}  // namespace

// ---------------------------------------------------------------- waveform statistics

CWaveformStats* CWaveformStats::Instance() { return g_stats.Get(); }

CWaveformStats::CWaveformStats(QWidget*) : CFilterDialog(kTemplate) {
  m_nFilterType = CWaveStatsFilter::kFilterType;
  UseSkin(FilterSkin::Restoration);
  setWindowTitle("Waveform Statistics");
  auto* layout = new QVBoxLayout(this);
  QGroupBox* group = AddGroupBox(ui::IDC_STATIC, "Statistics for selected area");
  auto* inner = new QVBoxLayout(group);
  m_report = AddReport(this, kReport);
  m_report->setMinimumSize(420, 300);
  inner->addWidget(m_report);
  layout->addWidget(group, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AddButton(kCopy, "Copy To Clipboard"));
  buttons->addStretch(1);
  buttons->addWidget(AddButton(kBuildStatistics, "Build Statistics"));
  OnCommandId(kBuildStatistics, [this] { OnBuildStatistics(); });
  buttons->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(buttons);
  OnCommandId(kCopy, [this] { OnCopyToClipboard(); });
  g_stats.Hold(this);
}

CWaveformStats::~CWaveformStats() = default;

bool CWaveformStats::OnInitDialog() {
  CFilterDialog::OnInitDialog();
  SetDefID(kBuildStatistics);
  m_report->setPlainText("Press the Build Statistics Button to generate stats");
  return true;
}

// The dialog has no parameter controls, so the filter gets fixed values.
void CWaveformStats::DialogToFilter() { SetFilterParams(100, 0, 1, 1, 5, -50, 0, 0, 0, 0, 0); }

// Keeps the result of the run in m_lastRun, which OnBuildStatistics checks before it reads any
// figures.
void CWaveformStats::RunFilter() {
  UpdateData(true);
  DialogToFilter();
  if (m_pFilter) m_pFilter->SetBypass(0);
  m_lastRun = RunFilterThroughFrame(m_nFilterType, this, 0, -1);
}

// The figures, the times and the hash all belong to the file the filter analysed: the source pane's.
void CWaveformStats::OnBuildStatistics() {
  // The view is looked up before the run to have something to analyse, and again after it, because
  // the active view may have changed meanwhile. The cast gives null when there is no filter or it
  // is of another class, and the old report then stays on screen.
  CVexorView* view = ActiveWaveView();
  if (!view) return;
  RunFilter();
  auto* filter = dynamic_cast<CWaveStatsFilter*>(m_pFilter);
  view = ActiveWaveView();
  if (!m_lastRun || !filter || !view) return;
  const CWaveDisp& pane = view->SourcePane;
  WaveStatsSource source;
  pane.FormatSelection(&source.startText, &source.stopText, &source.spanText);
  source.channels = pane.Channels;
  source.sampleRate = pane.SampleRate;
  source.bitsPerSample = pane.BitsPerSample;
  source.floatSamples = pane.GetPaneFormat().wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  source.bitsText = pane.FormatBitsText();
  // An empty or reversed selection counts as 0 bytes; the plain unsigned subtraction would wrap to
  // a huge length.
  const uint32_t bytes = pane.SelEnd > pane.SelStart ? pane.SelEnd - pane.SelStart : 0;
  const int frameBytes = std::max(1, pane.BytesPerSample * pane.Channels);
  // For 16-bit stereo at 44100 Hz a frame is 4 bytes, so 1764000 bytes give 1764000 / (4 * 44100)
  // = 10 seconds and 441000 selected samples. The samples are counted per frame, not per channel,
  // and the integer division drops an incomplete last frame. The lower limits of 1 prevent a
  // division by zero.
  source.durationSeconds = double(bytes) / (double(frameBytes) * std::max(1, pane.SampleRate));
  source.selectedSamples = bytes / frameBytes;
  std::string hash;
  {
    BusyScope busy;
    hash = HashFileText(pane.WavePath);
  }
  // The built text is kept besides the control's copy, since the text edit does not hand back the
  // CR LF line ends.
  m_text = BuildReport(filter->Results(), source, hash, GetGlobals().DispAmpFormat);
  m_report->setPlainText(QString::fromStdString(m_text));
}

// The copy works on the selection, so the whole text is selected first and the selection is
// removed afterwards. Whatever the user had selected is lost.
void CWaveformStats::OnCopyToClipboard() {
  m_report->selectAll();
  m_report->copy();
  QTextCursor cursor = m_report->textCursor();
  cursor.clearSelection();
  m_report->setTextCursor(cursor);
  m_report->ensureCursorVisible();
}

void CWaveformStats::PostNcDestroy() { CFilterDialog::PostNcDestroy(); }

// ---------------------------------------------------------------- edit detector

CEditDetector* CEditDetector::Instance() { return g_detector.Get(); }
bool CEditDetector::Running() { return g_detectorRunning; }

// The run button is the dialog's OK, so no command handler is connected for it here. The same
// button cancels a run: RunDetector changes its label and EndRun changes it back.
CEditDetector::CEditDetector(QWidget*) : CFilterDialog(kTemplate) {
  m_nFilterType = CDCOffsetFilter::kFilterType;
  UseSkin(FilterSkin::Restoration);
  setWindowTitle("Vuviradu Vazarudu");
  auto* layout = new QVBoxLayout(this);
  QLabel* intro =
      AddStatic(ui::IDC_STATIC, "Search the file for subsonic events such as analog tape start and stop artifacts");
  intro->setWordWrap(true);
  layout->addWidget(intro);
  layout->addWidget(AddStatic(ui::IDC_STATIC, "DC Levels in file"));
  m_report = AddReport(this, kReport);
  m_report->setMinimumSize(380, 110);
  layout->addWidget(m_report, 1);
  layout->addWidget(AddCheckBox(kAutoClassic, "Automatically switch to Classic edit mode"));
  layout->addWidget(AddStatic(ui::IDC_STATIC, "This filter runs only in Classic Edit mode"));
  layout->addWidget(AddCheckBox(kEnhanceGain, "Enhance Gain"));
  // The threshold and length rows and the event list are there but hidden: nothing fills them.
  auto* threshold = new QHBoxLayout;
  QLabel* thresholdLabel = AddStatic(ui::IDC_STATIC, "Threshold (db)");
  // Though hidden, this edit is still in use: DoDataExchange fills, reads and range-checks it, so
  // it has to exist.
  QLineEdit* thresholdEdit = AddEdit(kThreshold);
  threshold->addWidget(thresholdLabel);
  threshold->addWidget(thresholdEdit);
  QLabel* lengthLabel = AddStatic(ui::IDC_STATIC, "Length (ms)");
  QLineEdit* length = AddEdit(kLength);
  threshold->addWidget(lengthLabel);
  threshold->addWidget(length);
  layout->addLayout(threshold);
  for (QWidget* hidden : {static_cast<QWidget*>(thresholdLabel), static_cast<QWidget*>(thresholdEdit),
                          static_cast<QWidget*>(lengthLabel), static_cast<QWidget*>(length)})
    hidden->hide();
  auto* events = new QTreeWidget(this);
  events->setHeaderLabels({"Num", "Time", "Event"});
  events->setRootIsDecorated(false);
  RegisterControl(kEvents, events);
  layout->addWidget(events);
  events->hide();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton* run = AddButton(platform::IDOK, Str(IDS_RUN));
  run->setToolTip(QString::fromStdString(Str(IDS_EDIT_DETECTOR_RUN_TIP)));
  buttons->addWidget(run);
  buttons->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(buttons);
  g_detector.Hold(this);
}

CEditDetector::~CEditDetector() = default;

// The settings go into the members first, and UpdateData(false) then copies them to the controls.
// The three column widths belong to the three header labels set in the constructor.
bool CEditDetector::OnInitDialog() {
  CFilterDialog::OnInitDialog();
  SetDefID(platform::IDOK);
  const EditDetectorSettings settings = LoadEditDetectorSettings();
  m_threshold = settings.thresholdDb;
  m_autoClassic = settings.autoClassicEditMode;
  m_enhanceGain = settings.enhanceGain;
  auto* events = GetDlgItemAs<QTreeWidget>(kEvents);
  for (int c = 0; c < 3; ++c) events->setColumnWidth(c, settings.columnWidths[c]);
  UpdateData(false);
  return true;
}

// A threshold outside -120 to 0 dB makes UpdateData(true) fail, and RunFilter then does not start.
void CEditDetector::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Text(pDX, kThreshold, m_threshold);
  ui::DDV_MinMaxInt(pDX, m_threshold, -120, 0);
  ui::DDX_Check(pDX, kAutoClassic, m_autoClassic);
  ui::DDX_Check(pDX, kEnhanceGain, m_enhanceGain);
}

// Only the threshold and the gain option reach the filter; the other fields of the settings keep
// their defaults here. The array holds 11 values, one for each argument of SetFilterParams.
void CEditDetector::DialogToFilter() {
  EditDetectorSettings settings;
  settings.thresholdDb = m_threshold;
  settings.enhanceGain = m_enhanceGain != 0;
  int p[11];
  EditDetectorFilterParams(settings, p);
  SetFilterParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
}

void CEditDetector::RunFilter() {
  if (!UpdateData(true)) return;
  CVexorView* view = ActiveWaveView();
  if (!view) return;
  // The second press of the button lands here. g_Abort asks the running filter to stop, and the
  // cleared flag makes a ReopenAndRun that is still waiting return without opening anything.
  if (g_detectorRunning) {
    g_Abort = 1;
    SetDlgItemText(platform::IDOK, Str(IDS_RUN));
    platform::PumpMessages();
    g_detectorRunning = false;
    return;
  }
  g_detectorRunning = true;
  GetGlobals().SyncHScroll = 1;
  if (view->SingleFileMode) {
    // With the automatic switch on, the question is skipped; otherwise any answer but Yes ends the
    // run before the document is touched.
    if (!m_autoClassic && platform::AfxMessageBox(IDS_CLASSIC_EDIT_QUESTION, platform::MB_YESNO | platform::MB_ICONQUESTION) !=
                              platform::IDYES) {
      g_detectorRunning = false;
      return;
    }
    // A copy, not a reference into the pane: the view goes away with its document, and the timer
    // call needs the path after that.
    const std::string path = view->SourcePane.WavePath;
    CVexorDoc* document = view->GetVexorDoc();
    if (!document || !document->SaveAndClose()) {
      g_detectorRunning = false;
      return;
    }
    // The closed document goes once this command has returned; the file opens again after that.
    QPointer<CEditDetector> self(this);
    QTimer::singleShot(0, this, [self, path] {
      if (self) self->ReopenAndRun(path, 0);
    });
    return;
  }
  RunDetector(false);
}

// Waits for the document to close by queueing itself again, one pass of the event loop for each
// attempt. After kReopenAttempts retries it goes on even if the document still counts as open, and
// the check of the view below decides whether the run can continue.
void CEditDetector::ReopenAndRun(const std::string& path, int attempt) {
  if (!g_detectorRunning) return;  // cancelled while the document closed
  if (DocumentHost().IsDocumentOpen(path, nullptr) && attempt < kReopenAttempts) {
    QPointer<CEditDetector> self(this);
    QTimer::singleShot(0, this, [self, path, attempt] {
      if (self) self->ReopenAndRun(path, attempt + 1);
    });
    return;
  }
  // Set before the file is opened, so that it comes up in Classic Edit mode; EndRun(true) sets it
  // back to 1.
  GetGlobals().SingleFileMode = 0;
  DocumentHost().OpenDocumentFile(path);
  platform::PumpMessages();
  CVexorView* view = ActiveWaveView();
  // Whatever view is active now must show the file that was closed, or the figures would belong
  // to another recording.
  if (!view || view->SourcePane.WavePath != path || view->SingleFileMode) {
    platform::AfxMessageBox("The edit detector could not open " + path +
                            " again in Classic Edit mode, so nothing was analysed.");
    EndRun(true);
    return;
  }
  RunDetector(true);
}

// Runs the filter and reports its levels. `switched` says that ReopenAndRun turned single-file
// mode off, and is handed on to EndRun so that the mode is restored.
void CEditDetector::RunDetector(bool switched) {
  // Each run starts with a new filter object, so no figures carry over from the last one. A filter
  // owned elsewhere is not deleted here, only replaced in m_pFilter.
  if (m_pFilter && !m_pFilter->m_bExternallyOwned) {
    m_pFilter->AttachDialog(nullptr);
    delete m_pFilter;
    m_pFilter = nullptr;
  }
  CVxFilter* made = nullptr;
  CreateFilterObject(m_nFilterType, &made);
  m_pFilter = made;
  if (!m_pFilter) {
    EndRun(switched);
    return;
  }
  m_pFilter->AttachDialog(this);
  SetDlgItemText(platform::IDOK, Str(IDS_MARK_SILENCE_CANCEL));
  DialogToFilter();
  const int ran = RunFilterThroughFrame(m_nFilterType, this, 0, -1);
  // The dialog can be closed during the run. Its controls must then not be touched, so neither the
  // report nor the button label is set.
  if (!IsWindowAlive()) {
    g_detectorRunning = false;
    return;
  }
  // A cancelled or failed run, with a result of 0, leaves the previous report in place.
  if (auto* filter = dynamic_cast<CDCOffsetFilter*>(m_pFilter); filter && ran)
    m_report->setPlainText(QString::fromStdString(BuildEditDetectorReport(
        filter->PeakLevel(), filter->AverageLevel(), GetGlobals().DispAmpFormat, kForensicFullScale)));
  // The view is looked up afresh, because the one RunFilter started from may have been closed and
  // reopened.
  if (CVexorView* shown = ActiveWaveView()) shown->Invalidate();
  EndRun(switched);
}

// Common end of a run, whether it succeeded or not. The mode is set back only if this run changed
// it, so a user already working in Classic Edit mode stays there.
void CEditDetector::EndRun(bool switched) {
  SetDlgItemText(platform::IDOK, Str(IDS_RUN));
  if (switched) GetGlobals().SingleFileMode = 1;
  g_detectorRunning = false;
}

void CEditDetector::OnClose() {
  // The settings are saved when no processing is going on, or when the filter is owned elsewhere
  // and the busy state is therefore not this dialog's. The base class gets the close request in
  // either case.
  if (IsWindowAlive() && !(g_Busy && !(m_pFilter && m_pFilter->m_bExternallyOwned))) {
    UpdateData(true);
    // Loading first keeps the fields that are not set here, such as the threshold, which OnDestroy
    // saves.
    EditDetectorSettings settings = LoadEditDetectorSettings();
    auto* events = GetDlgItemAs<QTreeWidget>(kEvents);
    for (int c = 0; c < 3; ++c) settings.columnWidths[c] = events->columnWidth(c);
    settings.autoClassicEditMode = m_autoClassic != 0;
    settings.enhanceGain = m_enhanceGain != 0;
    SaveEditDetectorSettings(settings);
  }
  CFilterDialog::OnClose();
}

// Uses the member and not the control, and loads the stored settings again so that what OnClose
// saved is not overwritten.
void CEditDetector::OnDestroy() {
  EditDetectorSettings settings = LoadEditDetectorSettings();
  settings.thresholdDb = m_threshold;
  SaveEditDetectorSettings(settings);
  CFilterDialog::OnDestroy();
}

void CEditDetector::PostNcDestroy() { CFilterDialog::PostNcDestroy(); }

}  // namespace forensic_gui
