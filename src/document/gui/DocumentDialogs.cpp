/*
 * Fills the host's table of dialog hooks, so that an edit command opens its window through a
 * callable, with plain functions assigned directly and lambdas where the active-document callback
 * must go along.
 */
#include "document/gui/DocumentDialogs.h"

#include "document/gui/ChopFileDialog.h"
#include "document/gui/CrossfadeDialog.h"
#include "document/gui/EditDialogs.h"
#include "document/gui/FadeDialog.h"
#include "filters/dialogs/SilenceDialogs.h"

namespace docgui {

void InstallDocumentDialogs(DocumentDialogs& dialogs) {
  // The modeless windows act on the active audio window when their OK is pressed.
  const std::function<CVexorDoc*()> active = dialogs.activeDocument;
  // The callback was copied above, so activeDocument has to be set before this function runs.
  dialogs.fade = [active](CVexorDoc* document, int kind) { CFade::Open(document, kind, active); };
  dialogs.crossfade = [active](CVexorDoc* document, bool fileMode) { CCrossfade::Open(document, fileMode, active); };
  dialogs.pasteMix = RunPasteMixDialog;
  dialogs.insertSilence = RunInsertSilenceDialog;
  dialogs.normalize = RunNormalizeDialog;
  dialogs.sampleRate = RunSampleRateDialog;
  dialogs.labelMarker = RunLabelMarkerDialog;
  dialogs.chopFile = RunChopFileDialog;
  dialogs.markSilence = [active](CVexorDoc* document) { CMarkSilence::Run(document, active); };
  dialogs.makeDest = RunMakeDestDialog;
}

}  // namespace docgui
