/*
 * Gives the analysis windows their common route from the active view to samples and from results
 * to a file or the clipboard. A caller finds the view, picks its pane and reads a byte range into
 * memory in blocks, usually under a BusyScope that shows the wait state. Results leave as one
 * finished string, and failures on that way are reported here, so callers need no message of their
 * own.
 */
#include "forensics/gui/ForensicWindowSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>

#include "forensics/ForensicSettings.h"
#include "forensics/HistogramCapture.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Status.h"
#include "resources/StringTable.h"
#include "views/VexorView.h"
#include "wave/WaveBuffer.h"

namespace forensic_gui {

namespace {
constexpr unsigned kHideReadOnly = 0x00000004;  // the file dialog's flag of that name
// The dialog offers its first filter: the type of the name it proposes comes first.
constexpr const char* kTextFirstFilter = "Text file (*.txt)|*.txt|Comma Separated (*.csv)|*.csv||";
constexpr const char* kCsvFirstFilter = "Comma Separated (*.csv)|*.csv|Text file (*.txt)|*.txt||";
}  // namespace

CVexorView* ActiveWaveView() { return CVexorView::GetActiveWaveView(); }

// Walks every widget of the application, since a view may sit at any depth in the window tree. The
// call to update() schedules a repaint and does not draw at once.
void RepaintWaveViews() {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* view = qobject_cast<CVexorView*>(widget)) view->update();
  }
}

CWaveDisp& AnalysisPane(CVexorView& view) {
  if (view.SingleFileMode || !view.DestPane.AnalysisMode) return view.SourcePane;
  return view.DestPane;
}

// An empty path, an empty or reversed range and a reader that cannot be made all give an empty
// vector, so callers test for emptiness and get no error code.
std::vector<int32_t> ReadPaneRange(const CWaveDisp& pane, uint32_t start, uint32_t end) {
  std::vector<int32_t> samples;
  if (pane.WavePath.empty() || end <= start) return samples;
  CWaveBuffer buffer(0, 4096);
  SampleReader reader = WaveRangeReader(buffer, pane.WavePath, start, end);
  if (!reader) return samples;
  std::vector<int32_t> block(4096);
  for (;;) {
    // The count is in sample values, not bytes. With full reads, 10000 samples arrive as 4096,
    // 4096 and 1808; the next call returns 0 and ends the loop. Just the first `got` values are
    // appended, because the rest of the block still holds older data.
    const int64_t got = reader(block.data(), static_cast<int64_t>(block.size()));
    if (got <= 0) break;
    samples.insert(samples.end(), block.begin(), block.begin() + got);
  }
  return samples;
}

BusyScope::BusyScope() {
  platform::BeginWaitCursor();
  const char* wait = resources::FindString(IDS_PLEASE_WAIT);
  platform::ShowStatusText(wait ? wait : "Please Wait...");
}

// Undoes the constructor's work on every way out of the scope, early returns included, so the wait
// cursor calls stay paired.
BusyScope::~BusyScope() {
  platform::ShowStatusText("Ready");
  platform::EndWaitCursor();
}

bool ExportThroughSaveDialog(const std::string& section, const std::string& defaultName,
                             const std::function<std::string(bool commaSeparated)>& build) {
  ExportChoice choice = LoadExportChoice(section, defaultName);
  platform::FileDialogRequest request;
  request.save = true;
  // The type offered is the one of the name proposed: a ".csv" name is offered as comma-separated.
  const bool csv = ExportTypeOfPath(choice.path) == 1;
  request.filter = csv ? kCsvFirstFilter : kTextFirstFilter;
  request.defaultExtension = csv ? "csv" : "txt";
  request.initialName = choice.path;
  request.flags = platform::OFN_OVERWRITEPROMPT | kHideReadOnly | platform::OFN_PATHMUSTEXIST;
  const std::optional<std::string> path = platform::RequestFileName(request);
  // Cancelling returns before the choice is saved and before `build` is called, so the stored path
  // stays as it was and no export text is made for nothing.
  if (!path || path->empty()) return false;
  choice.path = *path;
  // The type follows the name finally chosen, not the filter: a proposed .txt changed to .csv is
  // built with commas.
  choice.type = ExportTypeOfPath(*path);
  SaveExportChoice(section, choice);
  const std::string bytes = build(choice.type == 1);
  // Binary mode keeps the line ends exactly as `build` made them.
  FILE* file = std::fopen(path->c_str(), "wb");
  if (!file) {
    platform::AfxMessageBox(IDS_LIBRARY_EXPORT_TEXT_FAILED);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose writes out what is still buffered, so a full disk may show up here although fwrite
  // reported success. The file is closed before either result is tested, so no handle leaks.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    platform::AfxMessageBox(IDS_LIBRARY_EXPORT_TEXT_FAILED);
    return false;
  }
  return true;
}

bool CopyToClipboard(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) {
    platform::AfxMessageBox(IDS_DOC_CLIPBOARD_BUSY);
    return false;
  }
  // The text is read in the system's 8-bit encoding and ends at the first zero byte.
  clipboard->setText(QString::fromLocal8Bit(text.c_str()));
  return true;
}

}  // namespace forensic_gui
