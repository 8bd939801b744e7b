#pragma once
// The Multi-Filter and the Batch Editor in the program: their tool-window makers for the frame's
// commands, the Multi-Filter as the dialog of filter type 28, the batch run's dialog host, and the
// open Multi-Filter's chain handed to the processing driver through the frame.
class IMultiFilterLive;

namespace app {

class CFrameDriverShell;

// Every Multi-Filter made is given `live`, which outlives them.
void InstallChainWindows(IMultiFilterLive& live);
// The driver finds the open chain through the shell.
void ConnectMultiFilterToShell(CFrameDriverShell& shell);

}  // namespace app
