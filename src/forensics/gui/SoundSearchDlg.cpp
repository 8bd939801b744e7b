/*
 * Takes a short sound from the active view's selection and then looks for it in another selection,
 * both through one filter run by the main frame. The first filter parameter picks the job: 1
 * stores the sample, 0 searches. After a sample run the stored sound is drawn, and after a search
 * the filter's peaks are listed. The list is built from the filter's results each time, so moving
 * the threshold needs no new search. The searched view is remembered, because its format turns
 * byte positions into times.
 */
#include "forensics/gui/SoundSearchDlg.h"

#include <QHBoxLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "filters/dialogs/FilterDialogServices.h"
#include "filters/dialogs/GraphPlotView.h"
#include "filters/framework/VxFilter.h"
#include "forensics/SoundSearchFilter.h"
#include "forensics/gui/ForensicWindowSupport.h"
#include "platform/MessageBox.h"
#include "resources/ResourceIds.h"
#include "ui/MainFrameInterface.h"
#include "ui/NumEdit.h"
#include "ui/SliderCtrl.h"
#include "views/VexorView.h"

namespace forensic_gui {

namespace {
constexpr double kMaxSampleSeconds = 5.0;
// 2^23 - 1, the top of the 24-bit scale; dividing by it brings a sample into about -1 to 1.
constexpr double kFullScale = 8388607.0;
}  // namespace

CSoundSearchDlg::CSoundSearchDlg(QWidget*) : CFilterDialog(kTemplate) {
  m_nFilterType = CSoundSearchFilter::kFilterType;
  UseSkin(FilterSkin::Restoration);
  setWindowTitle("Sound Search");
  auto* layout = new QVBoxLayout(this);
  auto* sampleRow = new QHBoxLayout;
  sampleRow->addWidget(AddButton(kSample, "Sample Sound"));
  QLabel* label = AddStatic(kLabel, "<- Click to sample waveform to search for.");
  sampleRow->addWidget(label, 1);
  layout->addLayout(sampleRow);
  m_graph = new CGraphPlotWidget(this);
  RegisterControl(kGraph, m_graph);
  m_graph->setMinimumSize(460, 160);
  layout->addWidget(m_graph, 1);
  layout->addWidget(AddCheckBox(kZeroMean, "Use Zero Mean "));
  layout->addWidget(AddStatic(ui::IDC_STATIC, "Matches Found"));
  m_matches = new QTreeWidget(this);
  m_matches->setRootIsDecorated(false);
  m_matches->setHeaderLabels({"Num", "Start Position", "Stop Position", "Match %"});
  m_matches->headerItem()->setTextAlignment(3, Qt::AlignRight);
  m_matches->setMinimumHeight(90);
  RegisterControl(kMatches, m_matches);
  layout->addWidget(m_matches);
  auto* thresholdRow = new QHBoxLayout;
  thresholdRow->addWidget(AddStatic(ui::IDC_STATIC, "Match Threshold"));
  m_slider = AddSlider(kThresholdSlider, Qt::Horizontal);
  thresholdRow->addWidget(m_slider, 1);
  m_threshold = AddNumEdit(kThreshold);
  thresholdRow->addWidget(m_threshold);
  layout->addLayout(thresholdRow);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDOK, "Search Selection"));
  buttons->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(buttons);
  OnCommandId(kSample, [this] { OnSampleSound(); });
  // The exchange must run first, since DialogToFilter passes on m_zeroMean and not the state of
  // the box.
  OnCommandId(kZeroMean, [this] {
    UpdateData(true);
    DialogToFilter();
  });
}

bool CSoundSearchDlg::OnInitDialog() {
  CFilterDialog::OnInitDialog();
  SetDefID(platform::IDOK);
  // The threshold is held in thousandths: 750 on the control means a match value of 0.75.
  m_threshold->BindSlider(m_slider, false, 1000, CSoundSearchFilter::kLowestThreshold, 750, 1000);
  // The edit follows the slider and takes typed values: either way the list follows the edit.
  connect(m_threshold, &QLineEdit::textChanged, this, [this] { ShowMatches(); });
  // An empty plot to stand in until a sound is sampled; OnSampleSound creates it again with the
  // sample's own length.
  m_graph->CreatePlot(1000, kGraph, kGraphDrawLine, false, true, 0, 100, -1, 1);
  const int width = 460;  // the list's width in the laid-out dialog
  // 460 / 6 gives 76 pixels and three times 460 / 4 gives 345, so the columns take 421 and leave
  // some room for a scroll bar.
  m_matches->setColumnWidth(0, width / 6);
  for (int c = 1; c < 4; ++c) m_matches->setColumnWidth(c, width / 4);
  FilterToDialog();
  return true;
}

// The threshold is not exchanged here. It is read from and written to its edit directly, so
// UpdateData does not touch it.
void CSoundSearchDlg::DoDataExchange(ui::CDataExchange* pDX) { ui::DDX_Check(pDX, kZeroMean, m_zeroMean); }

void CSoundSearchDlg::DialogToFilter() {
  // Slot 0 asks for a search, slot 1 carries the zero mean flag and slot 2 the threshold in
  // thousandths. FilterToDialog reads slots 1 and 2 back, so both methods must keep this layout.
  SetFilterParams(0, m_zeroMean, m_threshold->GetValue(), 0, 0, 0, 0, 0, 0, 0, 0);
  if (m_pFilter) m_pFilter->SetBypass(IsBypassChecked() ? 1 : 0);
}

void CSoundSearchDlg::FilterToDialog() {
  if (!m_pFilter) return;
  // A value outside the range is pulled to its nearest end, so a parameter of 0 shows as 250.
  // Setting the edit can also refresh the match list through its textChanged connection.
  m_threshold->SetValue(std::clamp(m_pFilter->m_nParam[2], 250, 1000));
  m_zeroMean = m_pFilter->m_nParam[1] != 0;
  UpdateData(false);
}

void CSoundSearchDlg::RunFilter() {
  UpdateData(true);
  if (m_pFilter) m_pFilter->SetBypass(0);
  DialogToFilter();
  m_searched = ActiveWaveView();
  RunFilterThroughFrame(m_nFilterType, this, 0, -1);
  ShowMatches();
}

// Rebuilds the list from scratch and may be called at any time. Without a filter of the expected
// type the list stays empty.
void CSoundSearchDlg::ShowMatches() {
  if (!m_matches) return;
  m_matches->clear();
  auto* filter = dynamic_cast<CSoundSearchFilter*>(m_pFilter);
  if (!filter || !m_threshold) return;
  const double threshold = m_threshold->GetValue() / 1000.0;
  // The QPointer turns null once the searched view is destroyed. The list then falls back on the
  // rate and alignment kept from the last call and on plain seconds.
  const CWaveDisp* pane = m_searched ? &m_searched->SourcePane : nullptr;
  const int rate = pane ? std::max(1, pane->SampleRate) : m_searchedRate;
  const int align = pane ? std::max(1, pane->BlockAlign) : m_searchedAlign;
  m_searchedRate = rate;
  m_searchedAlign = align;
  auto time = [&](int64_t byte) {
    // Clamped before the cast, because a position below 0 or above 32 bits would otherwise wrap to
    // a wrong time.
    if (pane) return pane->FormatPosition(static_cast<uint32_t>(std::clamp<int64_t>(byte, 0, UINT32_MAX - 1)));
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", double(byte) / align / rate);
    return std::string(text);
  };
  QList<QTreeWidgetItem*> rows;
  for (const soundsearch::Match& match : filter->Matches()) {
    // A peak equal to the threshold is left out. Written as a negated comparison, the test also
    // drops a value that is not a number.
    if (!(match.value > threshold)) continue;
    // Match positions count frames and the start counts bytes. With a start of 1000, position
    // 44100 and 4 bytes per frame, the match begins at byte 177400; a sample of 22050 frames puts
    // its stop at 265600.
    const int64_t start = filter->SearchStartByte() + match.position * align;
    const int64_t stop = start + filter->SampleFrames() * align;
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f", match.value * 100.0);
    // Numbers run over the rows shown, so a match can get another number when the threshold
    // changes.
    auto* row = new QTreeWidgetItem({QString::number(rows.size() + 1), QString::fromStdString(time(start)),
                                     QString::fromStdString(time(stop)), QString::fromLatin1(percent)});
    row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    rows.append(row);
  }
  m_matches->addTopLevelItems(rows);
}

void CSoundSearchDlg::OnSampleSound() {
  UpdateData(true);
  if (!m_pFilter) return;
  m_pFilter->SetBypass(0);
  // Puts the filter into sampling mode. This also clears the zero mean and threshold slots, which
  // DialogToFilter fills again after the run.
  SetFilterParams(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  CVexorView* view = ActiveWaveView();
  if (!view) {
    platform::AfxMessageBox(" No File ");
    return;
  }
  CWaveDisp& pane = view->SourcePane;
  // Tested before the run, so a selection that is too long does not replace the stored sample.
  // Exactly 5 seconds is accepted.
  if (pane.GetSelectionSeconds() > kMaxSampleSeconds) {
    platform::AfxMessageBox("Error, Sample size too big. Max is 5 seconds");
    return;
  }
  RunFilterThroughFrame(m_nFilterType, this, 0, -1);
  // Returns slot 0 to searching and restores the dialog's own values in the other slots.
  DialogToFilter();
  ShowMatches();  // a new sample has no matches yet
  auto* filter = dynamic_cast<CSoundSearchFilter*>(m_pFilter);
  const int32_t* data = nullptr;
  int64_t length = 0;
  int channels = 1, rate = 44100;
  if (filter && filter->GetStoredSample(&data, &length, &channels, &rate)) {
    if (length < 1 || length > 1000000000) {
      platform::AfxMessageBox("Error getting the size of the waveform from the filter");
      return;
    }
    char text[96];
    // The length counts the values of all channels together: 88200 values in stereo at 44100 Hz
    // are 88200 / 2 / 44100 = 1.000 seconds.
    std::snprintf(text, sizeof text, "%.3f seconds, %s, %.1f kHz", double(length) / channels / rate,
                  channels == 1 ? "Mono" : "Stereo", rate / 1000.0);
    SetDlgItemText(kLabel, text);
    const int c = std::max(1, pane.Channels);
    const int points = static_cast<int>(length / c);
    // One point per frame, so 88200 stereo values need 44100 points. The plot is never created
    // with fewer than one.
    m_graph->CreatePlot(std::max(1, points), kGraph, kGraphDrawLine, false, true, 0, std::max(1, points), -1, 1);
    CGraphPlot& plot = m_graph->Plot();
    for (int i = 0; i < points; ++i) {
      const double value = c == 1 ? data[i] / kFullScale
                                  : (double(data[2 * i]) + double(data[2 * i + 1])) / kFullScale;
      plot.SetPoint(i, i, value);
    }
  }
  m_graph->update();
  UpdateData(false);
}

void CSoundSearchDlg::OnSearchSelection() {
  UpdateData(true);
  if (!m_pFilter) {
    platform::AfxMessageBox("No filter - somethings wrong");
    return;
  }
  SetFilterParams(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  CVexorView* view = ActiveWaveView();
  if (!view) {
    platform::AfxMessageBox(" No File ");
    return;
  }
  // The match curve goes to a destination file, which only Classic Edit has.
  if (view->SingleFileMode) {
    if (ui::IMainFrame* frame = ui::MainFrame()) frame->OnCommand(ID_FASTEDITMODE);
    // The mode command can change which view is active, so the view is looked up again and the
    // earlier pointer is not used from here on.
    if (!ActiveWaveView()) return;
  }
  m_pFilter->SetBypass(0);
  // Set before the run, so that ShowMatches formats times for the view that was searched even if
  // another one becomes active later.
  m_searched = ActiveWaveView();
  RunFilterThroughFrame(m_nFilterType, this, 0, -1);
  ShowMatches();
}

}  // namespace forensic_gui
