#pragma once
// What the forensic tool windows share: the active audio view and the pane an analysis reads, the
// selection's samples, the wait state of a synchronous analysis, exports through the Save dialog and
// copies to the clipboard.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CVexorView;
class CWaveDisp;

namespace forensic_gui {

// The active MDI child's main audio view, or null.
CVexorView* ActiveWaveView();
// Repaints every audio view (after a tool window whose marks they draw has gone).
void RepaintWaveViews();
// The pane an analysis reads: the source pane in single-pane (FastEdit) mode or when the
// destination pane shows no analysis display, else the destination pane.
CWaveDisp& AnalysisPane(CVexorView& view);

// The interleaved samples (24-bit scale) of [start, end) bytes of the pane's file; empty when the
// file cannot be read.
std::vector<int32_t> ReadPaneRange(const CWaveDisp& pane, uint32_t start, uint32_t end);

// Wait cursor and "Please Wait..." for the life of the object; "Ready" afterwards.
class BusyScope {
 public:
  BusyScope();
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

// The export of a tool window: the Save dialog with the text/CSV filter at the type of the name it
// proposes, the chosen type and path stored in `section`, the bytes built for the chosen separator
// (true: comma) written as they are. A file that cannot be created shows message 782 and nothing is written.
// False when cancelled or failed.
bool ExportThroughSaveDialog(const std::string& section, const std::string& defaultName,
                             const std::function<std::string(bool commaSeparated)>& build);

// The text onto the system clipboard; message 32918 when there is no clipboard.
bool CopyToClipboard(const std::string& text);

}  // namespace forensic_gui
