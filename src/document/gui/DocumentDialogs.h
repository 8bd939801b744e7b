#pragma once
// Installs the edit dialogs of this folder in a windowed document host's dialog hooks: the fade
// and crossfade windows, Paste Mix, Insert Silence, Normalize, Change Sample Rate, Label marker,
// Chop and the Make Destination save dialog. The application calls it once at start-up.
#include "document/DocumentDialogHooks.h"

namespace docgui {

void InstallDocumentDialogs(DocumentDialogs& dialogs);

}  // namespace docgui
