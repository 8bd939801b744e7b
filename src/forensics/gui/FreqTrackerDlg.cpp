/*
 * Shows a tracked frequency as a list and keeps its own copy of the points, so the list can be
 * rebuilt without tracking again. A track comes in through FillTrackList, and each change of the
 * filter box formats the same points anew. The list and the export use one row format, but the
 * list is cut at a row limit. Settings are loaded when the dialog starts, updated from the
 * controls while it is open, and stored as the window is destroyed.
 */
#include "forensics/gui/FreqTrackerDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "forensics/FrequencyTracker.h"
#include "forensics/WaveStatsFilter.h"
#include "forensics/gui/ForensicWindowSupport.h"
#include "platform/MessageBox.h"
#include "resources/StringTable.h"
#include "ui/TextFit.h"
#include "ui/WindowHolder.h"
#include "views/VexorView.h"

namespace forensic_gui {

namespace {}

// The result is null when the slot is empty or holds something other than this dialog, so callers
// must test it.
CFreqTrackerDlg* CFreqTrackerDlg::Instance() { return dynamic_cast<CFreqTrackerDlg*>(FreqTrackerWindow()); }

CFreqTrackerDlg::CFreqTrackerDlg(QWidget*) : ui::CFancyDialog(kTemplate) {
  setWindowTitle("Spectral Frequency Tracker");
  auto* layout = new QVBoxLayout(this);
  QLabel* hint = AddStatic(ui::IDC_STATIC, "Click on a frequency peak on the spectrograh to track its frequency.");
  hint->setWordWrap(true);
  layout->addWidget(hint);
  auto* rangeRow = new QHBoxLayout;
  rangeRow->addWidget(AddStatic(ui::IDC_STATIC, "Tracking Range"));
  QLineEdit* range = AddEdit(kRange);
  // The field is made wide enough for five digits in its own font, which keeps it readable at
  // other font sizes.
  range->setFixedWidth(ui::EditWidthFor(range, "00000"));
  rangeRow->addWidget(range);
  rangeRow->addWidget(AddStatic(ui::IDC_STATIC, "%"));
  rangeRow->addStretch(1);
  layout->addLayout(rangeRow);
  layout->addWidget(AddCheckBox(kFilter, "Filter Results"));
  auto* averageRow = new QHBoxLayout;
  averageRow->addWidget(AddStatic(ui::IDC_STATIC, "Samples to Average"));
  QLineEdit* average = AddEdit(kAverage);
  average->setFixedWidth(ui::EditWidthFor(average, "00000"));
  averageRow->addWidget(average);
  averageRow->addStretch(1);
  layout->addLayout(averageRow);
  layout->addWidget(AddStatic(ui::IDC_STATIC, "Frequency List"));
  m_list = new QTreeWidget(this);
  RegisterControl(kList, m_list);
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setHeaderLabels({"Time", "Freq", "Amp (dB)"});
  layout->addWidget(m_list, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AddButton(kExport, "Export"));
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDOK, "Close"));
  layout->addLayout(buttons);
  OnCommandId(kFilter, [this] { OnFilterResults(); });
  OnCommandId(kExport, [this] { OnExport(); });
  // Enters the dialog in the shared slot as an IFrequencyTrackerWindow. Instance() finds it there,
  // and code that knows just the interface can ask for the tolerance and deliver tracks.
  ui::HoldInSlot<IFrequencyTrackerWindow>(FreqTrackerWindow(), this, this);
}

CFreqTrackerDlg::~CFreqTrackerDlg() = default;

bool CFreqTrackerDlg::OnInitDialog() {
  ui::CFancyDialog::OnInitDialog();
  m_settings = LoadFreqTrackerSettings();
  m_filter = m_settings.filter ? 1 : 0;
  // A stored width never cuts the column's title or its longest value (a time of an hour's file,
  // a frequency, a level) in the list's font.
  const QFontMetrics fm = m_list->fontMetrics();
  const char* widest[3] = {"00:00:00.0000", "00000.00", "-000.00"};
  int total = 0;
  for (int c = 0; c < 3; ++c) {
    // Takes the wider of the sample text with some padding and the header's own hint. If that
    // gives 95 pixels, a stored width of 40 becomes 95, while a stored 120 is kept.
    const int needed = std::max(fm.horizontalAdvance(widest[c]) + 2 * fm.averageCharWidth(),
                                m_list->header()->sectionSizeHint(c));
    m_list->setColumnWidth(c, std::max(m_settings.columnWidths[c], needed));
    total += m_list->columnWidth(c);
  }
  // Runs after m_filter is set from the settings, because the exchange copies the int to the check
  // box and not the bool in m_settings.
  UpdateData(false);
  EnableDlgItem(kAverage, m_filter != 0);
  resize(std::max(340, total + 4 * fm.averageCharWidth()), std::max(460, fm.height() * 26));
  return true;
}

void CFreqTrackerDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Text(pDX, kRange, m_settings.tolerancePercent);
  ui::DDV_MinMaxDouble(pDX, m_settings.tolerancePercent, 0.01, 100);
  ui::DDX_Check(pDX, kFilter, m_filter);
  ui::DDX_Text(pDX, kAverage, m_settings.average);
  ui::DDV_MinMaxInt(pDX, m_settings.average, 2, 5000);
  // The check box works on an int, so the bool in the settings is brought up to date on the way in
  // from the controls, not when they are being filled.
  if (pDX->m_bSaveAndValidate) m_settings.filter = m_filter != 0;
}

double CFreqTrackerDlg::GetFreqTolerance() {
  // Reads the controls first, so a range typed just before a click on the spectrogram counts for
  // that track.
  UpdateData(true);
  return m_settings.tolerancePercent;
}

void CFreqTrackerDlg::FillTrackList(const IFrequencyTrack& track, int sampleRate, int blockAlign) {
  m_points = track.Points();
  // Rate and alignment are divisors in RowFormat, so zero or negative values are raised to 1.
  m_sampleRate = std::max(1, sampleRate);
  m_blockAlign = std::max(1, blockAlign);
  Refill();
}

// The time callback holds a bare pointer to a pane, so a format is meant for immediate use. Refill
// and ExportText each ask for a new one and drop it after formatting.
TrackRowFormat CFreqTrackerDlg::RowFormat() const {
  TrackRowFormat format;
  // Times in the time format of the pane that shows the track.
  CVexorView* view = ActiveWaveView();
  const CWaveDisp* pane = view ? &AnalysisPane(*view) : nullptr;
  const int rate = m_sampleRate, align = m_blockAlign;
  format.time = [pane, rate, align](int32_t position) {
    if (pane) return pane->FormatPosition(static_cast<uint32_t>(std::max(0, position)));
    char text[32];
    // Used when no view is active: the byte position becomes seconds. With 4 bytes per frame at
    // 44100 Hz, position 176400 gives 176400 / 4 / 44100 = "1.000".
    std::snprintf(text, sizeof text, "%.3f", double(position) / align / rate);
    return std::string(text);
  };
  format.bytesPerSecond = double(rate) * align;
  format.filter = m_settings.filter;
  // The same limits as in DoDataExchange, applied again because a value loaded from the settings
  // has not passed that check.
  format.average = std::clamp(m_settings.average, 2, 5000);
  format.fullScale = kForensicFullScale;
  return format;
}

void CFreqTrackerDlg::Refill() {
  m_list->setUpdatesEnabled(false);
  m_list->clear();
  m_list->setUpdatesEnabled(true);
  // The row limit applies to the list alone; ExportText calls the same function without it.
  const std::vector<TrackRow> rows = FormatTrackRows(m_points, RowFormat(), kMaxRows);
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const TrackRow& row : rows) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(row.time));
    item->setText(1, QString::fromStdString(row.frequency));
    item->setText(2, QString::fromStdString(row.amplitude));
    items.push_back(item);
  }
  m_list->setUpdatesEnabled(false);
  // The finished rows go in with one call while painting is off, which avoids a layout and repaint
  // for each of up to 10001 rows.
  m_list->addTopLevelItems(items);
  m_list->setUpdatesEnabled(true);
}

void CFreqTrackerDlg::OnFilterResults() {
  // Must come before Refill, which reads the filter flag and average from m_settings and not from
  // the controls.
  UpdateData(true);
  EnableDlgItem(kAverage, m_filter != 0);
  Refill();
}

// Every tracked point, not only the rows the list has room for (nor every second one).
std::string CFreqTrackerDlg::ExportText(bool commaSeparated) const {
  return BuildTrackExport(FormatTrackRows(m_points, RowFormat()), commaSeparated);
}

void CFreqTrackerDlg::OnExport() {
  // An empty list stands for an empty track here, and the user gets a message instead of a Save
  // dialog.
  if (m_list->topLevelItemCount() == 0) {
    platform::AfxMessageBox(IDS_NOTHING_TO_EXPORT_TRACK);
    return;
  }
  ExportThroughSaveDialog("FreqTracker", "FrequencyTrackExport.csv", [this](bool comma) { return ExportText(comma); });
}

void CFreqTrackerDlg::OnOK() {
  UpdateData(true);
  // The widths are read while the list still exists. DestroyWindow leads to OnDestroy, which
  // stores m_settings, so anything set after that call would be lost. Cancel takes this same way.
  for (int c = 0; c < 3; ++c) m_settings.columnWidths[c] = m_list->columnWidth(c);
  DestroyWindow();
}

void CFreqTrackerDlg::OnDestroy() {
  SaveFreqTrackerSettings(m_settings);
  ui::CFancyDialog::OnDestroy();
}

// The dialog is made with new and frees itself here. deleteLater waits for the event loop, so
// handlers still on the stack can finish first.
void CFreqTrackerDlg::PostNcDestroy() { deleteLater(); }

}  // namespace forensic_gui
