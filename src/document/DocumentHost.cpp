/*
 * Holds the process-wide pointer through which document code reaches dialogs and windows, and
 * implements the host that answers when none is installed. Its dialog methods mostly record the
 * request or bump a counter, then take the front of a matching answer queue, so answers must be
 * queued before the command that asks for them runs.
 */
#include "document/DocumentHost.h"

#include <algorithm>

#include "document/VexorDoc.h"
#include "document/VexorDocCommon.h"
#include "platform/Paths.h"

namespace {
// Null means the headless host serves. DocumentHost() tests this on each call, so a swap takes
// effect at the next call.
IDocumentHost* g_host = nullptr;

// A queued nullopt is a cancel that uses up one turn, while an empty queue cancels without end:
// {A, nullopt, B} yields A, cancel, B, then cancel from there on.
template <typename T>
std::optional<T> Next(std::deque<std::optional<T>>& answers) {
  if (answers.empty()) return std::nullopt;
  // Moved into a local first, because pop_front destroys the element.
  std::optional<T> answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}
}  // namespace

// Built on first use and kept until exit, so records and unused answers carry over from one use to
// the next.
HeadlessDocumentHost& HeadlessHost() {
  static HeadlessDocumentHost host;
  return host;
}

IDocumentHost& DocumentHost() { return g_host ? *g_host : HeadlessHost(); }

// The returned pointer is null when the headless host was in use; passing that null back later
// restores it.
IDocumentHost* SetDocumentHost(IDocumentHost* host) {
  IDocumentHost* previous = g_host;
  g_host = host;
  return previous;
}

// The caller sees a failed open although the path is recorded. openDocuments is left alone, so
// IsDocumentOpen does not change its answer.
CVexorDoc* HeadlessDocumentHost::OpenDocumentFile(const std::string& path) {
  openPaths.push_back(path);
  return nullptr;
}

void HeadlessDocumentHost::CloseDocument(CVexorDoc* document) { closedDocuments.push_back(document); }

bool HeadlessDocumentHost::IsDocumentOpen(const std::string& path, const CVexorDoc* /*except*/) {
  return std::any_of(openDocuments.begin(), openDocuments.end(),
                     [&](const std::string& open) { return platform::SamePath(open, path); });
}

std::optional<MakeDestChoice> HeadlessDocumentHost::ShowMakeDestDialog(const std::string& initialName) {
  makeDestRequests.push_back(initialName);
  return Next(makeDestAnswers);
}

std::optional<SaveWaveChoice> HeadlessDocumentHost::ShowSaveWaveDialog(const SaveWaveRequest& request) {
  saveWaveRequests.push_back(request);
  return Next(saveWaveAnswers);
}

std::optional<Mp3EncodeOptions> HeadlessDocumentHost::ShowMp3Options(const std::string&, const std::string&, bool,
                                                                     const TuneRecord&) {
  return Next(mp3Answers);
}

void HeadlessDocumentHost::OpenFadeDialog(CVexorDoc*, int kind) { fadeDialogs.push_back(kind); }
void HeadlessDocumentHost::ShowMarkSilence(CVexorDoc*) { ++markSilenceCount; }
void HeadlessDocumentHost::ShowFileInfo(const std::string& path, CWaveBuffer*) { fileInfoPaths.push_back(path); }

// The position is copied at the moment of the call, so later changes in the document do not alter
// it. Without previewDocument only the count grows, and previewPositions stays shorter than
// previewCount.
bool HeadlessDocumentHost::PreviewActiveFilterDialog() {
  if (!filterDialogOpen) return false;
  ++previewCount;
  if (previewDocument) previewPositions.push_back(previewDocument->m_nPreviewFrom);
  return true;
}

void HeadlessDocumentHost::DeleteSoundFiles() { ++deleteFilesCount; }

std::optional<PasteMixLevels> HeadlessDocumentHost::ShowPasteMixDialog() {
  ++pasteMixCount;
  return Next(pasteMixAnswers);
}

std::optional<InsertSilenceValues> HeadlessDocumentHost::ShowInsertSilenceDialog(const InsertSilenceValues& values) {
  insertSilenceRequests.push_back(values);
  return Next(insertSilenceAnswers);
}

std::optional<double> HeadlessDocumentHost::ShowNormalizeDialog() {
  ++normalizeCount;
  return Next(normalizeAnswers);
}

std::optional<SampleRateChoice> HeadlessDocumentHost::ShowSampleRateDialog(const SampleRateRequest& request) {
  sampleRateRequests.push_back(request);
  return Next(sampleRateAnswers);
}

std::optional<LabelMarkerValues> HeadlessDocumentHost::ShowLabelMarkerDialog(IWavePane*,
                                                                            const LabelMarkerValues& values) {
  labelMarkerRequests.push_back(values);
  return Next(labelMarkerAnswers);
}

std::optional<ChopFileValues> HeadlessDocumentHost::ShowChopFileDialog(const ChopFileValues& values) {
  chopFileRequests.push_back(values);
  return Next(chopFileAnswers);
}

void HeadlessDocumentHost::OpenCrossfadeDialog(CVexorDoc*, bool fileMode) { crossfadeDialogs.push_back(fileMode); }

void HeadlessDocumentHost::ShowLibraryPlaylist(const std::string& playlist) { libraryPlaylists.push_back(playlist); }
