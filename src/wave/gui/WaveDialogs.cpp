#include "wave/gui/WaveDialogs.h"

#include "wave/gui/FileInfoDialog.h"
#include "wave/gui/SaveWaveDialog.h"

namespace wavegui {

void InstallWaveDialogs(DocumentDialogs& dialogs) {
  dialogs.saveWave = RunSaveWaveDialog;
  dialogs.fileInfo = ShowFileInfoDialog;
}

}  // namespace wavegui
