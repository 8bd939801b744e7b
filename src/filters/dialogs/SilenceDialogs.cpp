/*
 * Finds silent stretches in the active audio window, marks them and, in the second dialog, cuts
 * them out. CMarkSilence is modal: it binds the pane to its filter as the marker target for one
 * run and then closes. CRemoveSilence works in two steps that share the filter's segment list and
 * m_nMarkedPairs: RunFilter detects, places numbered marker pairs and writes a list for export,
 * and OnRemoveSilence then cuts, either in the open document or into a new file. Both dialogs stop
 * a run through g_Abort, which has to be cleared before each run.
 */
#include "filters/dialogs/SilenceDialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "document/DocumentHost.h"
#include "document/VexorDoc.h"
#include "document/VexorDocCommon.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/dialogs/SilenceRemoval.h"
#include "filters/effects/SilenceFilters.h"
#include "filters/framework/MarkerTarget.h"
#include "platform/FileDialog.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Status.h"
#include "resources/StringTable.h"
#include "ui/NumEdit.h"
#include "ui/QtPlatform.h"
#include "ui/SliderCtrl.h"
#include "ui/TextFit.h"
#include "wave/GlobalHelpers.h"
#include "wave/PeakFile.h"
#include "wave/WaveBuffer.h"

namespace {

constexpr const char* kMarkSection = "MarkSilence";
constexpr const char* kAppSection = "VEXOR64";
constexpr int kExcessiveSections = 1000;
constexpr unsigned kHideReadOnly = 0x00000004;  // the file dialog's flag of that name

std::string Text(unsigned id) {
  const char* text = resources::FindString(id);
  return text ? text : "";
}

// A labelled vertical slider with its edit below, as one column of a dialog.
QVBoxLayout* SliderColumn(ui::CDialog* dialog, const std::string& label, ui::CSliderCtrl* slider, ui::CNumEdit* edit) {
  auto* column = new QVBoxLayout;
  column->addWidget(dialog->AddStatic(ui::IDC_STATIC, label), 0, Qt::AlignHCenter);
  slider->setMinimumHeight(150);
  column->addWidget(slider, 1, Qt::AlignHCenter);
  column->addWidget(edit, 0, Qt::AlignHCenter);
  return column;
}

// Gives null when the document, its view or the pane is missing. A pane that isn't null therefore
// proves that the document isn't either, which is why callers test only the pane before they use
// both.
IWavePane* SourcePaneOf(CVexorDoc* document) {
  IVexorView* view = document ? document->GetView() : nullptr;
  return view ? view->GetSourcePane() : nullptr;
}

void Repaint(CVexorDoc& document, IWavePane& pane) {
  pane.Redraw();
  if (IVexorView* view = document.GetView()) view->Invalidate();
}

// The count is held to 0..kMaxMarkers, so the loop stays inside the table whatever the pane
// reports, and a null table gives an empty list. The positions come from the table, the labels
// from the pane.
std::vector<silence::Marker> MarkersOf(IWavePane& pane) {
  std::vector<silence::Marker> markers;
  const MarkerSlot* table = pane.GetMarkerTable();
  const int count = std::clamp(pane.GetMarkerCount(), 0, kMaxMarkers);
  for (int i = 0; table && i < count; ++i) markers.push_back({table[i].position, pane.GetMarkerLabel(i)});
  return markers;
}

// Adds a marker and labels it. The pane sorts its table, so the new marker is the last one at its
// position (the sort is stable).
bool AddLabelledMarker(IWavePane& pane, uint32_t position, const std::string& label) {
  const int before = pane.GetMarkerCount();
  pane.AddMarker(position);
  // The count shows whether the marker went in. Without this test a refused marker would let the
  // search below find, and relabel, an older one at the same position.
  if (pane.GetMarkerCount() != before + 1) return false;
  const MarkerSlot* table = pane.GetMarkerTable();
  int index = -1;
  for (int i = 0; table && i < pane.GetMarkerCount(); ++i)
    if (table[i].position == position) index = i;
  return index >= 0 && pane.SetMarkerLabel(label, index);
}

// The user's answer to "remove the existing markers first?"; the markers go only on Yes.
void OfferToClearMarkers(IWavePane& pane) {
  if (pane.GetMarkerCount() <= 0) return;
  if (platform::AfxMessageBox(IDS_SILENCE_EXISTING_MARKERS, platform::MB_YESNO | platform::MB_ICONQUESTION) ==
      platform::IDYES)
    pane.DeleteMarker(-1);
}

// Tied to a scope, so the cursor is put back however the block is left.
struct WaitCursor {
  WaitCursor() { platform::BeginWaitCursor(); }
  ~WaitCursor() { platform::EndWaitCursor(); }
};

// One source serves all Remove Silence dialogs. Until SetActiveDocumentSource fills it,
// ActiveDocument returns null and the dialog's actions find no pane.
ActiveDocumentSource& RemoveSilenceSource() {
  static ActiveDocumentSource source;
  return source;
}

}  // namespace

// ---------------------------------------------------------------- Find and Mark silence

CMarkSilence::CMarkSilence(CVexorDoc* document, ActiveDocumentSource active, QWidget* parent)
    : CFilterDialog(kTemplate, parent), m_document(document), m_active(std::move(active)) {
  m_nFilterType = CMarkSilenceFilter::kFilterType;
  setWindowTitle("Find and Mark silence");
  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  const unsigned edits[3] = {kThreshEdit, kLengthEdit, kBetweenEdit};
  const unsigned sliders[3] = {kThreshSlider, kLengthSlider, kBetweenSlider};
  const char* labels[3] = {"Threshold (dB)", "Minimum Interval (sec)", "Minimum Time Between Markers (sec)"};
  // Index 0 is the threshold, 1 the minimum interval and 2 the time between markers. The bindings,
  // the filter parameters and the profile entries use the same order.
  for (int i = 0; i < 3; ++i) {
    m_sliders[i] = AddSlider(sliders[i], Qt::Vertical);
    m_edits[i] = AddNumEdit(edits[i]);
    columns->addLayout(SliderColumn(this, labels[i], m_sliders[i], m_edits[i]));
  }
  layout->addLayout(columns);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDOK, Text(IDS_MARK_SILENCE_START)));
  buttons->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(buttons);
}

int CMarkSilence::Run(CVexorDoc* document, ActiveDocumentSource active) {
  CMarkSilence dialog(document, std::move(active), ui::GetMainWindow());
  return dialog.DoModal();
}

ui::CNumEdit* CMarkSilence::Edit(unsigned id) const {
  for (ui::CNumEdit* edit : m_edits)
    if (edit && GetDlgCtrlID(edit) == id) return edit;
  return nullptr;
}

bool CMarkSilence::OnInitDialog() {
  CFilterDialog::OnInitDialog();
  // The last argument is the scale of the shown value. The threshold is in whole decibels here
  // (-40 is -40 dB), the interval in tenths of a second (30 is 3.0 s) and the time between markers
  // in hundredths (9990 is 99.90 s).
  m_edits[0]->BindSlider(m_sliders[0], false, 0, -100,
                         platform::GetProfileInt(kMarkSection, "Thresh", -40), 1);
  m_edits[1]->BindSlider(m_sliders[1], false, 100, 1, platform::GetProfileInt(kMarkSection, "Length", 30), 10);
  m_edits[2]->BindSlider(m_sliders[2], false, 9990, 0, platform::GetProfileInt(kMarkSection, "Between", 0), 100);
  return true;
}

// When a source was given its answer stands even if it is null: OnOK then shows its message
// instead of marking m_document.
CVexorDoc* CMarkSilence::TargetDocument() const {
  // The analysis runs on the active audio window, so that is the one marked.
  return m_active ? m_active() : m_document;
}

// One button starts and stops. A press during a run arrives while the first call is still inside
// RunFilterThroughFrame; it raises g_Abort and returns. The first call then carries on from there,
// so a stopped run also saves the settings and closes the dialog.
void CMarkSilence::OnOK() {
  if (!UpdateData(true)) return;
  if (s_running) {
    g_Abort = 1;
    SetDlgItemText(platform::IDOK, Text(IDS_MARK_SILENCE_START));
    s_running = false;
    return;
  }
  CVexorDoc* document = TargetDocument();
  IWavePane* pane = SourcePaneOf(document);
  if (!pane) {
    platform::AfxMessageBox("Find and Mark silence marks the file of the active audio window: select it and press "
                            "Mark Silence again.");
    return;
  }
  s_running = true;
  SetDlgItemText(platform::IDOK, Text(IDS_MARK_SILENCE_CANCEL));
  OfferToClearMarkers(*pane);
  SetFilterParams(m_edits[0]->GetValue(), m_edits[1]->GetValue(), m_edits[2]->GetValue(), 0, 0, 0, 0, 0, 0, 0, 0);
  if (auto* filter = dynamic_cast<CMarkSilenceFilter*>(m_pFilter))
    filter->BindMarkerTarget(dynamic_cast<IMarkerTarget*>(pane));
  {
    WaitCursor wait;
    // Cleared just before the run, as a flag left from an earlier stop would end this one too.
    g_Abort = 0;
    RunFilterThroughFrame(m_nFilterType, this, 0, -1);
  }
  // The filter must not keep a pointer to the pane after the run.
  if (auto* filter = dynamic_cast<CMarkSilenceFilter*>(m_pFilter)) filter->BindMarkerTarget(nullptr);
  Repaint(*document, *pane);
  platform::WriteProfileInt(kMarkSection, "Thresh", m_edits[0]->GetValue());
  platform::WriteProfileInt(kMarkSection, "Length", m_edits[1]->GetValue());
  platform::WriteProfileInt(kMarkSection, "Between", m_edits[2]->GetValue());
  s_running = false;
  EndDialog(platform::IDOK);
}

void CMarkSilence::OnCancel() {
  // During the analysis Close stops it; the dialog ends when the run has returned.
  if (s_running) {
    g_Abort = 1;
    return;
  }
  EndDialog(platform::IDCANCEL);
}

// Closing the window follows the same rule as the Close button: a run under way is only asked to
// stop.
void CMarkSilence::OnClose() { OnCancel(); }

// ---------------------------------------------------------------- Remove Silence

CRemoveSilence::CRemoveSilence(QWidget* parent) : CFilterDialog(kTemplate, parent) {
  m_nFilterType = CRemoveSilenceFilter::kFilterType;
  UseSkin(FilterSkin::Effects);
  setWindowTitle("Remove Silence");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddPresetBox());
  auto* columns = new QHBoxLayout;
  m_thresholdSlider = AddSlider(kThreshSlider, Qt::Vertical);
  m_threshold = AddNumEdit(kThreshEdit);
  m_intervalSlider = AddSlider(kIntervalSlider, Qt::Vertical);
  m_interval = AddNumEdit(kIntervalEdit);
  columns->addLayout(SliderColumn(this, "Threshold (dB)", m_thresholdSlider, m_threshold));
  columns->addLayout(SliderColumn(this, "Minimum Interval (sec)", m_intervalSlider, m_interval));
  auto* side = new QVBoxLayout;
  side->addWidget(AddCheckBox(kAddSilence, "Add silence between seqments"));
  auto* gapRow = new QHBoxLayout;
  QLineEdit* gap = AddEdit(kGapEdit);
  gap->setFixedWidth(ui::EditWidthFor(gap, "0000.000"));
  gapRow->addWidget(gap);
  gapRow->addWidget(AddStatic(ui::IDC_STATIC, "sec"));
  gapRow->addStretch(1);
  side->addLayout(gapRow);
  side->addStretch(1);
  side->addWidget(AddButton(platform::IDOK, "Detect Silence"));
  side->addWidget(AddButton(kRemove, "Remove Silence "));
  side->addWidget(AddButton(kExport, "Export..."));
  side->addWidget(AddButton(platform::IDCANCEL, "Close"));
  columns->addLayout(side);
  layout->addLayout(columns);
  OnCommandId(kAddSilence, [this] { OnAddSilence(); });
  OnCommandId(kRemove, [this] { OnRemoveSilence(); });
  OnCommandId(kExport, [this] { OnExport(); });
}

// PostNcDestroy deletes the list as well. Whichever comes second finds the path empty and does
// nothing.
CRemoveSilence::~CRemoveSilence() { ForgetRemovalList(); }

void CRemoveSilence::SetActiveDocumentSource(ActiveDocumentSource source) { RemoveSilenceSource() = std::move(source); }

ui::CNumEdit* CRemoveSilence::Edit(unsigned id) const {
  if (id == kThreshEdit) return m_threshold;
  if (id == kIntervalEdit) return m_interval;
  return nullptr;
}

bool CRemoveSilence::OnInitDialog() {
  CFilterDialog::OnInitDialog();
  FillPresetCombo();
  // Tenths in both edits: the threshold runs from -100.0 to 0.0 dB and starts at -60.0, the
  // interval from 1.0 to 30.0 s and starts at 2.0. The edits are bound before FilterToDialog puts
  // the filter's own values into them.
  m_threshold->BindSlider(m_thresholdSlider, false, 0, -1000, -600, 10);
  m_interval->BindSlider(m_intervalSlider, false, 300, 10, 20, 10);
  FilterToDialog();
  // There is nothing to export until RunFilter has written a list.
  EnableDlgItem(kExport, false);
  return true;
}

// The range check follows the transfer, so it tests the gap just read. It applies whether or not
// the box is ticked.
void CRemoveSilence::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Check(pDX, kAddSilence, m_bAddSilence);
  ui::DDX_Text(pDX, kGapEdit, m_gap);
  ui::DDV_MinMaxDouble(pDX, m_gap, 0, 9999);
}

// Parameter 0 is the threshold, 1 the interval, 3 the tick box and 4 the gap in hundredths of a
// second, so 2.5 s is sent as 250. FilterToDialog reads the same slots, and a change here has to
// be made there too.
void CRemoveSilence::DialogToFilter() {
  UpdateData(true);
  // Hundredths of a second as typed: 0.29 s is 29, not the 28.999... the double holds.
  const int gapHundredths = static_cast<int>(std::trunc(m_gap * 100 + 1e-6));
  SetFilterParams(m_threshold->GetValue(), m_interval->GetValue(), 0, m_bAddSilence, gapHundredths, 0, 0, 0, 0, 0, 0);
}

void CRemoveSilence::FilterToDialog() {
  if (!m_pFilter) return;
  const int* p = m_pFilter->m_nParam;
  m_threshold->SetValue(p[0]);
  m_interval->SetValue(p[1]);
  m_bAddSilence = p[3] != 0;
  m_gap = p[4] / 100.0;
  // Copies the two members just set into the controls; before this call the window still shows the
  // old values.
  UpdateData(false);
  EnableDlgItem(kGapEdit, m_bAddSilence != 0);
}

void CRemoveSilence::OnAddSilence() {
  UpdateData(true);
  EnableDlgItem(kGapEdit, m_bAddSilence != 0);
}

CVexorDoc* CRemoveSilence::ActiveDocument() const {
  const ActiveDocumentSource& source = RemoveSilenceSource();
  return source ? source() : nullptr;
}

IWavePane* CRemoveSilence::SourcePane(CVexorDoc* document) const { return SourcePaneOf(document); }

// The error code overload doesn't throw, so a list that is already gone does no harm. Clearing the
// path makes a repeated call harmless and tells OnExport that there is nothing to copy.
void CRemoveSilence::ForgetRemovalList() {
  if (m_strListPath.empty()) return;
  std::error_code ec;
  std::filesystem::remove(m_strListPath, ec);
  m_strListPath.clear();
}

// Detects silence and leaves three results for the other buttons: the filter's segments, the
// number of marked pairs and the path of the list. Nothing is cut here.
void CRemoveSilence::RunFilter() {
  CVexorDoc* document = ActiveDocument();
  IWavePane* pane = SourcePane(document);
  if (!pane) return;
  if (!UpdateData(true)) return;
  // The old list describes an earlier detection, so it goes before the new one starts.
  ForgetRemovalList();
  auto* filter = dynamic_cast<CRemoveSilenceFilter*>(m_pFilter);
  if (!filter) {
    platform::AfxMessageBox("Error Creating Filter");
    return;
  }
  OfferToClearMarkers(*pane);
  DialogToFilter();
  filter->SetBypass(0);
  g_Abort = 0;
  // Reset before the run, so that a run that is stopped doesn't leave the earlier count behind.
  m_nMarkedPairs = 0;
  const int ran = RunFilterThroughFrame(m_nFilterType, this, m_bPreview, -1);
  // The window may have been closed during the run, so this is tested before any member or control
  // is used.
  if (!IsWindowAlive() || g_Abort || !ran) return;
  const std::vector<WaveSegment>& segments = filter->Segments();
  // Exactly 1000 sections pass without a question. On No, neither markers nor a list are made,
  // though the filter still holds its segments.
  if (segments.size() > static_cast<size_t>(kExcessiveSections) &&
      platform::AfxMessageBox(IDS_SILENCE_TOO_MANY, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDNO)
    return;

  // Each section gets its pair while the pane's table has room for two more markers.
  for (size_t i = 0; i < segments.size(); ++i) {
    // With a single free slot the loop ends, since a start without its end would be of no use. The
    // remaining sections stay in the filter's list and in the exported text; m_nMarkedPairs tells
    // OnRemoveSilence how many have markers.
    if (pane->GetMarkerCount() + 2 > kMaxMarkers) break;
    const int n = static_cast<int>(i) + 1;
    const auto start = static_cast<uint32_t>(segments[i].start), end = static_cast<uint32_t>(segments[i].end);
    if (!AddLabelledMarker(*pane, start, silence::StartLabel(n))) break;
    if (!AddLabelledMarker(*pane, end, silence::EndLabel(n, pane->FormatPosition(end)))) break;
    ++m_nMarkedPairs;
  }
  pane->SaveMarkers();

  std::string result;
  if (segments.empty())
    result = Text(IDS_SILENCE_NONE_FOUND);
  else
    result = std::to_string(segments.size()) + " " +
             Text(document->IsFastEdit() ? IDS_SILENCE_FOUND_FASTEDIT : IDS_SILENCE_FOUND_CLASSIC);

  if (!segments.empty()) {
    const std::string text =
        silence::RemovalListText(segments, [pane](uint32_t position) { return pane->FormatPosition(position); });
    m_strListPath = silence::WriteRemovalList(text);
    if (m_strListPath.empty())
      platform::AfxMessageBox(IDS_LIBRARY_EXPORT_TEXT_FAILED);
    else
      platform::WriteProfileString(kAppSection, "LastTempSilencePath", m_strListPath);
  }
  EnableDlgItem(kExport, !m_strListPath.empty());
  Repaint(*document, *pane);
  platform::AfxMessageBox(result);
}

void CRemoveSilence::OnExport() {
  if (m_strListPath.empty()) return;
  platform::FileDialogRequest request;
  request.save = true;
  request.filter = "Comma separated text file (*.csv)|*.csv||";
  request.defaultExtension = "csv";
  // The last export's path is offered again; before the first export it is LastPath.
  request.initialName = platform::GetProfileString(kAppSection, "LastCutSilencePath", GetGlobals().LastPath);
  request.flags = kHideReadOnly | platform::OFN_OVERWRITEPROMPT | platform::OFN_PATHMUSTEXIST;
  const std::optional<std::string> chosen = platform::RequestFileName(request);
  if (!chosen) return;
  // Written anew rather than copied: the list beside the session is private, the export is the user's.
  const std::optional<std::string> list = platform::ReadWholeFile(m_strListPath);
  // After a failure the remembered path stays that of the last successful export.
  if (!list || !platform::WriteFileAtomically(*chosen, *list)) {
    platform::AfxMessageBox(IDS_LIBRARY_EXPORT_TEXT_FAILED);
    return;
  }
  platform::WriteProfileString(kAppSection, "LastCutSilencePath", *chosen);
}

// Needs a finished detection on the same file. The filter's segments are used up by one removal,
// so another needs a new detection.
void CRemoveSilence::OnRemoveSilence() {
  if (!UpdateData(true)) return;
  CVexorDoc* document = ActiveDocument();
  IWavePane* pane = SourcePane(document);
  if (!pane) return;
  auto* filter = dynamic_cast<CRemoveSilenceFilter*>(m_pFilter);
  if (!filter) return;
  if (filter->Segments().empty()) {
    platform::AfxMessageBox(IDS_SILENCE_NOT_DETECTED);
    return;
  }
  // The segments are positions in the analysed file; in another file they would cut unrelated
  // audio.
  if (!platform::SamePath(document->GetPathName(), filter->AnalysedPath())) {
    platform::AfxMessageBox(IDS_SILENCE_WRONG_FILE);
    return;
  }
  // The markers are read as they stand now, not as RunFilter placed them. The block size passed on
  // is at least 1, even if the pane's format reports 0.
  const std::vector<WaveSegment> segments = silence::SegmentsToRemove(
      MarkersOf(*pane), filter->Segments(), m_nMarkedPairs, std::max<int>(1, pane->GetPaneFormat().nBlockAlign));
  const double gap = m_bAddSilence ? m_gap : 0.0;
  {
    WaitCursor wait;
    platform::ShowStatusText(Text(IDS_PLEASE_WAIT));
    if (segments.empty())
      platform::AfxMessageBox(IDS_SILENCE_NOT_DETECTED);
    else if (document->IsFastEdit())
      RemoveInPlace(*document, *pane, segments, gap);
    else
      RemoveIntoNewDocument(*document, *pane, segments, gap);
    // Cleared whatever the outcome, so that a second press reports that nothing was detected
    // instead of cutting the old positions out of shortened audio. The written list stays, and so
    // Export stays enabled.
    filter->ClearSegments();
    m_nMarkedPairs = 0;
    EnableDlgItem(kExport, !m_strListPath.empty());
    platform::ShowStatusText(Text(IDS_READY));
  }
}

// Prepares the silence first, then cuts, then reloads the pane and rebuilds its markers. The
// markers to keep are collected before the first cut, while their positions still refer to the old
// audio.
void CRemoveSilence::RemoveInPlace(CVexorDoc& document, IWavePane& pane, const std::vector<WaveSegment>& segments,
                                   double gap) {
  // The gap's silence, in the source's format, queued as an insert at each cut.
  std::string silenceFile;
  int64_t gapBytes = 0;
  if (gap > 0) {
    silenceFile = GetTempWaveName(document.GetPathName());
    WAVEFORMATEX format = pane.GetPaneFormat();
    CWaveBuffer writer(4096, 4096);
    bool written = !silenceFile.empty() && writer.Create(format, silenceFile, 1, false) == 0;
    written = written && writer.WriteSilence(gap);
    // Closed before the reader opens the file, so that the size it reads covers everything
    // written. That size, not the number of seconds, is used to shift the markers.
    writer.Close();
    if (written) {
      CWaveBuffer reader(64, 64);
      if (reader.Open(silenceFile, true) == 0) gapBytes = reader.GetDataSize();
    }
    // This return comes before any cut, so a failure to write the silence leaves the audio as it
    // was.
    if (!written || gapBytes <= 0) {
      std::error_code ec;
      if (!silenceFile.empty()) std::filesystem::remove(silenceFile, ec);
      platform::AfxMessageBox(IDS_SILENCE_WRITE_FAILED);
      return;
    }
  }

  // The markers afterwards: the user's own follow the audio, Detect's pairs give way to one marker
  // at each cut point.
  std::vector<silence::Marker> kept;
  // A marker is dropped only if its label has a leading number and also contains "-Start" or
  // "-End". "Verse-End" has no number and is kept.
  for (const silence::Marker& m : MarkersOf(pane))
    if (!silence::LeadingNumber(m.label) ||
        (m.label.find("-Start") == std::string::npos && m.label.find("-End") == std::string::npos))
      kept.push_back(m);

  // From the last section to the first, so that the earlier positions stay valid.
  std::vector<WaveSegment> applied;
  // With sections 1000-2000 and 5000-6000, cutting the second first leaves the first at 1000-2000;
  // the other way round the second would have moved.
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    if (!document.m_SourceWave.DeleteRange(it->start, it->end)) {
      platform::AfxMessageBox(IDS_DOC_PASTE_FAILED);
      break;
    }
    // Put in at the front, so the list runs from first to last although the loop runs backwards.
    // If a cut fails, it holds just the ones that were made.
    applied.insert(applied.begin(), *it);
    if (gapBytes > 0 && !document.m_SourceWave.InsertFile(it->start, silenceFile)) {
      // The cut stands (the history steps it back); the gaps so far are counted as made.
      platform::AfxMessageBox(IDS_INSERT_FAILED);
      gapBytes = -1;
      break;
    }
  }
  if (gapBytes < 0) gapBytes = 0;
  document.SetModifiedFlag(true);

  // Read before the reload, so that the same stretch can be shown again afterwards.
  const uint32_t viewStart = pane.GetViewStart(), viewEnd = pane.GetViewEnd();
  pane.ReloadWave();
  const std::vector<MarkerSlot> cuts = silence::CutPointMarkers(
      applied, gapBytes, [&](uint32_t position) { return pane.FormatPosition(position); });
  pane.DeleteMarker(-1);
  // The user's markers go in first; the cut points take whatever room is left in the table.
  for (const silence::Marker& m : kept)
    AddLabelledMarker(pane, silence::PositionAfterRemoval(m.position, applied, gapBytes), m.label);
  for (const MarkerSlot& slot : cuts) {
    if (pane.GetMarkerCount() >= kMaxMarkers) break;
    AddLabelledMarker(pane, slot.position, slot.label);
  }
  pane.SaveMarkers();
  const uint32_t length = pane.GetLength();
  // Both ends are held to the new length: a view of 8000-12000 on audio now 10000 long becomes
  // 8000-10000.
  pane.SetVisibleRange(std::min(viewStart, length), std::min(std::max(viewEnd, viewStart), length));
  Repaint(document, pane);
}

// Leaves the source document unchanged: the shortened audio goes to a temporary file, which is
// then opened as a document of its own.
void CRemoveSilence::RemoveIntoNewDocument(CVexorDoc& document, IWavePane& pane,
                                           const std::vector<WaveSegment>& segments, double gap) {
  const std::string result = MakeTempWaveName();
  if (result.empty()) return;
  // A reader of its own: the document's buffer stays as the pane uses it.
  CWaveBuffer source(4096, 4096);
  CWaveUtils utils;
  // The two calls report success differently, Open with 0 and RemoveSegments with 1. If the source
  // doesn't open, the removal isn't tried.
  if (source.Open(document.GetPathName(), true) != 0 || utils.RemoveSegments(source, result, segments, gap) != 1) {
    std::error_code ec;
    // Removes a half-written result; the error code keeps this from throwing if no file was made.
    std::filesystem::remove(result, ec);
    platform::AfxMessageBox(IDS_SILENCE_RESULT_FAILED);
    return;
  }
  const std::vector<MarkerSlot> cuts =
      silence::CutPointMarkers(segments, silence::GapBytes(pane.GetPaneFormat(), gap),
                               [&](uint32_t position) { return pane.FormatPosition(position); });
  CPeakFile peaks;
  // The markers are written with the peak data before the document is opened, so that they are in
  // place when it loads. Just the cut points go in, not the source's own markers.
  peaks.BuildPeakFile(result, 0, 0, static_cast<int>(cuts.size()), cuts.data());
  DocumentHost().OpenDocumentFile(result);
}

void CRemoveSilence::PostNcDestroy() {
  ForgetRemovalList();
  CFilterDialog::PostNcDestroy();
}
