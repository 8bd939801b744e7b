#pragma once
// Installs the wave-file dialogs the document asks for (Save As, File Information) in the windowed
// document host.
#include "document/DocumentDialogHooks.h"

namespace wavegui {

void InstallWaveDialogs(DocumentDialogs& dialogs);

}  // namespace wavegui
