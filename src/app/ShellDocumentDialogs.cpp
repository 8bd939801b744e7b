/*
 * Passes each document dialog request on to the function or class that runs the dialog, and hands
 * its result back unchanged. The edit, save and MP3 dialogs return their values in an optional,
 * while the fade, crossfade and mark-silence dialogs receive a function that finds the active
 * audio document whenever they ask for it. The two preview methods open nothing: they work on
 * whichever filter dialog is active at the time of the call. The only state is the main frame
 * pointer, which those document lookups use.
 */
#include "app/ShellDocumentDialogs.h"

#include "app/DocumentServices.h"
#include "codecs/gui/CodecDialogs.h"
#include "document/gui/ChopFileDialog.h"
#include "document/gui/CrossfadeDialog.h"
#include "document/gui/EditDialogs.h"
#include "document/gui/FadeDialog.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/SilenceDialogs.h"
#include "resources/ResourceIds.h"
#include "wave/gui/FileInfoDialog.h"
#include "wave/gui/SaveWaveDialog.h"

namespace app {

namespace {
// The lookup runs at each call and not when the dialog opens, so a dialog that stays open follows
// the user to another audio window. The frame pointer is captured by value, so the frame must
// outlive every dialog that holds this function.
std::function<CVexorDoc*()> ActiveSource(CMainFrame* frame) {
  return [frame] { return ActiveVexorDoc(frame); };
}
}  // namespace

std::optional<MakeDestChoice> CShellDocumentDialogs::ShowMakeDestDialog(const std::string& initialName) {
  return docgui::RunMakeDestDialog(initialName);
}

std::optional<SaveWaveChoice> CShellDocumentDialogs::ShowSaveWaveDialog(const SaveWaveRequest& request) {
  return wavegui::RunSaveWaveDialog(request);
}

std::optional<Mp3EncodeOptions> CShellDocumentDialogs::ShowMp3Options(const std::string& output,
                                                                      const std::string& source, bool mono,
                                                                      const TuneRecord& tags) {
  return codecsgui::RunMp3EncodeDialog(output, source, mono, tags);
}

// `document` is the one the dialog opens on; the source function gives it the document that is
// active later, and the two can differ once the user changes windows.
void CShellDocumentDialogs::OpenFadeDialog(CVexorDoc* document, int kind) {
  docgui::CFade::Open(document, kind, ActiveSource(m_frame));
}

void CShellDocumentDialogs::OpenCrossfadeDialog(CVexorDoc* document, bool fileMode) {
  docgui::CCrossfade::Open(document, fileMode, ActiveSource(m_frame));
}

void CShellDocumentDialogs::ShowMarkSilence(CVexorDoc* document) { CMarkSilence::Run(document, ActiveSource(m_frame)); }

void CShellDocumentDialogs::ShowFileInfo(const std::string& path, CWaveBuffer* wave) {
  wavegui::ShowFileInfoDialog(path, wave);
}

// False means that no filter dialog was active. True means only that Preview was called, not that
// something was played, because some dialogs have a Preview that runs nothing; ask
// ActiveFilterDialogPreviews first to tell them apart.
bool CShellDocumentDialogs::PreviewActiveFilterDialog() {
  CFilterDialog* dialog = ActiveFilterDialog();
  if (!dialog) return false;
  dialog->Preview();
  return true;
}

// A dialog offers a preview by its Preview button; the analysis reports (Waveform Statistics, the
// edit detector, Sound Search) have none, and their Preview runs nothing.
bool CShellDocumentDialogs::ActiveFilterDialogPreviews() const {
  const CFilterDialog* dialog = ActiveFilterDialog();
  // The test is for the button's existence, so a disabled Preview button still counts as offering
  // a preview.
  return dialog && dialog->GetDlgItem(IDC_FILTER_PREVIEW) != nullptr;
}

std::optional<PasteMixLevels> CShellDocumentDialogs::ShowPasteMixDialog() { return docgui::RunPasteMixDialog(); }

std::optional<InsertSilenceValues> CShellDocumentDialogs::ShowInsertSilenceDialog(const InsertSilenceValues& values) {
  return docgui::RunInsertSilenceDialog(values);
}

std::optional<double> CShellDocumentDialogs::ShowNormalizeDialog() { return docgui::RunNormalizeDialog(); }

std::optional<SampleRateChoice> CShellDocumentDialogs::ShowSampleRateDialog(const SampleRateRequest& request) {
  return docgui::RunSampleRateDialog(request);
}

std::optional<LabelMarkerValues> CShellDocumentDialogs::ShowLabelMarkerDialog(IWavePane* pane,
                                                                             const LabelMarkerValues& values) {
  return docgui::RunLabelMarkerDialog(pane, values);
}

std::optional<ChopFileValues> CShellDocumentDialogs::ShowChopFileDialog(const ChopFileValues& values) {
  return docgui::RunChopFileDialog(values);
}

}  // namespace app
