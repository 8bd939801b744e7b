#pragma once
// The Multi-Filter and the Batch Editor in the program: their tool-window makers for the frame's
// commands, the Multi-Filter as the dialog of filter type 28, the batch run's dialog host, and the
// open Multi-Filter's chain handed to the processing driver through the frame.
namespace app {

class CFrameDriverShell;
class CMainFrame;

void InstallChainWindows();
// The driver finds the open chain through the shell; the Multi-Filter's live runs check and redraw
// the documents of their logs through the frame.
void ConnectMultiFilterToShell(CFrameDriverShell& shell, CMainFrame* frame);

}  // namespace app
