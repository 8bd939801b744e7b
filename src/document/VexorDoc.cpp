#include "document/VexorDoc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "devices/RecordDialogInterface.h"
#include "document/CutList.h"
#include "document/DocumentHost.h"
#include "document/VexorDocCommon.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "document/WaveUtils.h"
#include "platform/FileDialog.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "platform/Unattended.h"
#include "platform/WorkingCopies.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/BW32WaveIO.h"
#include "wave/GlobalHelpers.h"
#include "wave/PeakFile.h"
#include "wave/Riff.h"
#include "wave/TransportInterface.h"
#include "wave/WaveIO.h"

namespace fs = std::filesystem;
using namespace vexordoc;

namespace vexordoc {

std::string NewQueuedEditFile(const std::string& sourcePath) {
  const std::string file = GetTempWaveName(sourcePath);
  // The name was reserved as an empty file; the engine writes into an existing file from the
  // start of its data, so it is removed for the engine to create it with its own format.
  std::error_code ec;
  if (!file.empty()) fs::remove(file, ec);
  return file;
}

void DeleteWaveAndPeakFile(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  fs::remove(CWaveUtils::GetPeakFileName(path), ec);
}

void ShowPleaseWait() { platform::ShowStatusText(platform::LoadString(IDS_PLEASE_WAIT)); }
void ShowReady() { platform::ShowStatusText(platform::LoadString(IDS_READY)); }

EditCommandScope::EditCommandScope() { platform::BeginWaitCursor(); }
EditCommandScope::~EditCommandScope() {
  ShowReady();
  platform::EndWaitCursor();
}

std::string LastPathFolder() {
  const std::string last = platform::GetProfileString(settings::kMainSection, "LastPath");
  if (last.empty()) return {};
  std::error_code ec;
  if (fs::is_directory(last, ec)) return last;
  return GetDirectoryPart(last);
}

}  // namespace vexordoc

namespace {
ITransport* Transport() { return TransportInstance(); }
// How often the outline build lets the program paint and answer, and moves its progress.
constexpr int kOutlinePumpMs = 50;
// New documents are "Untitled<n>.wav" in the working folder, numbered as the working files are.
constexpr int kMaxUntitledNumber = 9999;
int TransportState() { return Transport() ? Transport()->GetState() : kTransportStopped; }
}  // namespace

// ---------------------------------------------------------------- life

CVexorDoc::CVexorDoc() {
  const CVxGlobals& globals = GetGlobals();
  m_bSyncScroll = globals.SyncHScroll;
  m_bFastEdit = globals.SingleFileMode != 0;
}

CVexorDoc::~CVexorDoc() {
  // The undo stack's copies go first, then the buffers close their files and the cut list.
  m_Undo.Clear();
  // Asked about on closing when it showed a result; one that holds none (Find and Mark silence keeps
  // only its marks against it) goes without a question.
  DiscardUnsavedDestination();
  DiscardDestinationBehindAnalysis();
  // A new recording's working file goes with it (what the user kept was saved under another name).
  if (!m_strNewRecording.empty()) {
    m_SourceWave.Close();
    vexordoc::DeleteWaveAndPeakFile(m_strNewRecording);
    // A recovered take stayed listed as a recording while it was open, so that another kill
    // could not sweep it: the user has answered for it now.
    if (m_bRecoveredRecording) platform::MarkRecording(m_strNewRecording, false);
  }
}

bool CVexorDoc::OnOpenDocument(const std::string& openedPath) {
  // The document names its file by its whole path: a name relative to the folder the program was
  // started in would mean another file to the helpers and encoders, which run in other folders.
  std::string path = openedPath;
  {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(openedPath, ec);
    if (!ec && !openedPath.empty()) path = absolute.lexically_normal().string();
  }
  m_SourceWave.Close();
  if (!BuildOutlineOnOpen(path)) return false;
  SetModifiedFlag(false);
  m_bFastEdit = GetGlobals().SingleFileMode != 0;
  m_SourceWave.m_bFastEdit = m_bFastEdit;
  const int rc = m_SourceWave.Open(path, false);
  if (rc != 0) {
    CWaveUtils::ShowWaveError(path, rc);
    return false;
  }
  if (m_bFastEdit) {
    // A session kept beside the file (the program ended with edits unsaved) brings its edits back.
    // The file as it is on disk is the session's Open entry, or the entry a Save Source wrote into
    // it: the document has changes to save unless the session stands at that entry.
    if (const auto* cutList = dynamic_cast<const CCutList*>(m_SourceWave.GetCutList());
        cutList && cutList->IsOpen() && cutList->GetEditCount() > 0) {
      m_SavedStreamMark = cutList->GetFileMark();
      m_bModified = !AtSavedState();
    }
  }
  m_strOpenNotice.clear();
  if (const auto* wav = dynamic_cast<const CBW32WaveIO*>(m_SourceWave.GetFileIO()); wav && wav->HeaderDataBytes() > 0) {
    // A copy or recording cut short opens with what it holds; the user is told, without a box.
    WAVEFORMATEX format{};
    m_SourceWave.GetFormat(&format);
    const double perSecond = std::max<double>(1.0, format.nAvgBytesPerSec);
    char text[96];
    std::snprintf(text, sizeof text, " is shorter than its header says: %.2f s of %.2f s are in the file",
                  m_SourceWave.GetDataSize() / perSecond, static_cast<double>(wav->HeaderDataBytes()) / perSecond);
    m_strOpenNotice = std::filesystem::path(path).filename().string() + text;
  }
  // The panes open the source themselves.
  m_SourceWave.Close();
  SetPathName(path);
  return true;
}

bool CVexorDoc::BuildOutlineOnOpen(const std::string& path) {
  if (GetGlobals().DontUsePeakFile != 0 || IsPeakFileCurrent(path, GetPeakFileNameFor(path))) return true;
  // Built here, before any window shows the recording, so that the whole build has its progress
  // window; the panes and the edit session then find the peak file current.
  IDocumentHost& host = DocumentHost();
  g_Abort = 0;
  host.BeginLongStep("Building the waveform outline of " + std::filesystem::path(path).filename().string() + "...");
  using Clock = std::chrono::steady_clock;
  Clock::time_point lastPump{};
  CPeakFile peaks;
  peaks.m_Progress = [&](int64_t done, int64_t total) {
    const Clock::time_point now = Clock::now();
    if (now - lastPump >= std::chrono::milliseconds(kOutlinePumpMs)) {
      lastPump = now;
      host.LongStepProgress(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
      platform::PumpMessages();
    }
    return g_Abort == 0;
  };
  // A file that cannot be read as a wave file is left to the open that follows, which says why.
  const int rc = peaks.BuildPeakFile(path, 0, 0, 0, nullptr);
  host.EndLongStep();
  if (rc != kPeakBuildCancelled) return true;
  g_Abort = 0;
  platform::ShowStatusText(std::filesystem::path(path).filename().string() +
                           " was not opened: building its outline was cancelled.");
  return false;
}

bool CVexorDoc::OnNewDocument(const WAVEFORMATEX& format) {
  // The name is reserved by creating it exclusively, so no file of anyone's is ever written over,
  // and listed as this process's working file, so that the next start removes it should the
  // program be killed meanwhile.
  const std::string folder = GetTempFolderString();
  const std::optional<std::filesystem::path> made =
      platform::CreateListedWorkingFile(folder, "Untitled", ".wav", 1, kMaxUntitledNumber);
  if (!made) {
    CWaveUtils::ShowWaveError((std::filesystem::path(folder) / "Untitled.wav").string(), WAVERR_CANNOTWRITE);
    return false;
  }
  const std::string path = made->string();
  CWaveBuffer writer;
  const int rc = writer.Create(format, path, 0, false);
  writer.Close();
  if (rc != 0) {
    vexordoc::DeleteWaveAndPeakFile(path);
    CWaveUtils::ShowWaveError(path, rc);
    return false;
  }
  if (!OnOpenDocument(path)) {
    vexordoc::DeleteWaveAndPeakFile(path);
    return false;
  }
  m_strNewRecording = path;
  return true;
}

void CVexorDoc::SetModifiedFlag(bool modified) {
  m_bModified = modified || WorkingFileUnsaved();
  if (modified) {
    DocumentHost().DocumentChanged(this);
    return;
  }
  RememberSavedState();
}

void CVexorDoc::RememberSavedState() {
  m_SavedUndoMark = m_Undo.GetStateMark();
  m_SavedStreamMark = CurrentStreamMark();
}

CCutList::StreamMark CVexorDoc::CurrentStreamMark() const {
  const auto* cutList = dynamic_cast<const CCutList*>(m_SourceWave.GetCutList());
  return cutList ? cutList->GetStreamMark() : CCutList::StreamMark{};
}

bool CVexorDoc::AtSavedState() const {
  if (WorkingFileUnsaved()) return false;
  if (m_bFastEdit) return CurrentStreamMark() == m_SavedStreamMark;
  if (m_bDestUnsaved && !m_strDestPath.empty()) return false;
  return m_Undo.GetStateMark() == m_SavedUndoMark;
}

bool CVexorDoc::IsNewRecording() const {
  return !m_strNewRecording.empty() && platform::SamePath(m_strNewRecording, GetPathName());
}

void CVexorDoc::AdoptRecoveredRecording() {
  m_strNewRecording = GetPathName();
  m_bRecoveredRecording = true;
}

bool CVexorDoc::SaveModifiedToReopen() {
  if (!IsNewRecording()) return SaveModified();
  m_bReopening = true;
  const bool agreed = QueryClose();
  m_bReopening = false;
  if (!agreed) return false;
  // The session ends with the close: the sound it shows goes into the working file, which the
  // reopened document then shows as it is.
  if (m_bFastEdit && !AtSavedState()) {
    platform::BeginWaitCursor();
    platform::BeginStatusProgress(0, 1000);
    if (!m_SourceWave.IsOpen()) m_SourceWave.Open(GetPathName(), false);
    // A failed write has said why in its own message; the session stays as it was.
    const bool written = m_SourceWave.SaveEdits(GetPathName());
    platform::EndBusy();
    platform::EndWaitCursor();
    if (!written) {
      CancelClose();
      return false;
    }
  }
  FinishClose();
  return true;
}

std::optional<CVexorDoc::CarriedRecording> CVexorDoc::HandOverNewRecording() {
  if (!IsNewRecording()) return std::nullopt;
  CarriedRecording carried{m_strNewRecording, IsModified(), m_bRecoveredRecording};
  // A recovered take stays listed as a recording: the reopened document answers for it now.
  m_strNewRecording.clear();
  m_bRecoveredRecording = false;
  m_bWorkingFileUnsaved = false;
  return carried;
}

void CVexorDoc::TakeOverNewRecording(const CarriedRecording& carried) {
  m_strNewRecording = carried.path;
  m_bRecoveredRecording = carried.recovered;
  m_bWorkingFileUnsaved = carried.unsaved;
  if (carried.unsaved) SetModifiedFlag(true);
}

void CVexorDoc::OnCloseDocument() {
  ITransport* transport = Transport();
  if (transport && !GetPathName().empty() && platform::SamePath(transport->GetPlayFileName(), GetPathName()))
    transport->StopPlayback();
  // The view plays the document's own buffers straight from memory; they go with the document.
  if (transport) {
    transport->ForgetBuffer(&m_SourceWave);
    transport->ForgetBuffer(&m_DestWave);
  }
  if (!(transport && transport->GetLiveMode()) && g_Busy) g_Abort = 1;
  DocumentHost().CloseDocument(this);
}

bool CVexorDoc::FrameBusy() const { return g_Busy != 0; }

bool CVexorDoc::RefuseWhenBusy() {
  if (!FrameBusy()) return false;
  platform::AfxMessageBox(IDS_DOC_BUSY);
  return true;
}

bool CVexorDoc::HoldsAsDestination(const std::string& path) const {
  return platform::SamePath(path, m_strDestPath) || platform::SamePath(path, m_strDestBehindAnalysis);
}

bool RefuseFileShownInAWindow(const std::string& path, const CVexorDoc* except) {
  if (!DocumentHost().IsDocumentOpen(path, except)) return false;
  platform::AfxMessageBox(IDS_FILE_OPEN_ELSEWHERE, platform::MB_ICONSTOP);
  return true;
}

bool CVexorDoc::RefuseFileOpenElsewhere(const std::string& path, bool countThisWindow) {
  return RefuseFileShownInAWindow(path, countThisWindow ? nullptr : this);
}

bool CVexorDoc::SaveModified() {
  if (!QueryClose()) return false;
  FinishClose();
  return true;
}

void CVexorDoc::CancelClose() {
  m_bCloseUnattended = false;
  m_bCloseDropsDestination = false;
  m_closeCutListKeep.reset();
}

void CVexorDoc::FinishClose() {
  if (m_bCloseUnattended) {
    m_bCloseUnattended = false;
    // The program ends with nobody to answer (the desktop session ends): nothing is asked, and what
    // exists nowhere else is kept for the next start. A new recording with sound or changes, and a
    // filter result not yet saved, are listed as recordings, which the next start recovers and opens
    // as it does a take a killed recorder left; this document no longer deletes them.
    const bool newRecording = IsNewRecording();
    const bool keepNew = newRecording && (m_bRecoveredRecording || IsModified());
    if (keepNew) {
      platform::MarkRecording(m_strNewRecording, true);
      m_strNewRecording.clear();
      m_bRecoveredRecording = false;
    }
    // Only a destination that holds a result is kept: the empty one Find and Mark silence lists its
    // marks against goes with the document, as it does on any other close; listed, the next start
    // would try to open it as a recording.
    std::error_code sizeError;
    if (!m_bFastEdit && m_bDestUnsaved && !m_strDestPath.empty() && !platform::SamePath(m_strDestPath, GetPathName()) &&
        std::filesystem::file_size(m_strDestPath, sizeError) > 0 && !sizeError) {
      m_DestWave.Close();
      platform::MarkRecording(m_strDestPath, true);
      m_bDestUnsaved = 0;
    }
    // A session with changes stays whatever the setting says: the edits exist nowhere else. A new
    // recording's session goes with it, or stays with it for the recovery to take up.
    if (m_bFastEdit)
      m_SourceWave.CloseCutList(newRecording ? keepNew : IsModified() || GetGlobals().AskSaveCutList != 0);
    return;
  }
  if (m_bCloseDropsDestination) {
    m_bCloseDropsDestination = false;
    DeleteDestinationFiles();
    m_bDestUnsaved = 0;
    // The result is gone; edits made in the source since it was opened are still there.
    MarkModifiedUnlessSaved();
  }
  if (m_closeCutListKeep) {
    m_SourceWave.CloseCutList(*m_closeCutListKeep);
    m_closeCutListKeep.reset();
  }
}

bool CVexorDoc::QueryClose() {
  CancelClose();
  if (FrameBusy() && !m_bCloseDuringOperation) {
    platform::AfxMessageBox(IDS_DOC_BUSY);
    return false;
  }
  if (g_EndingUnattended) {
    // The program ends with nobody to answer: nothing is asked, and FinishClose keeps what exists
    // nowhere else.
    m_bCloseUnattended = true;
    return true;
  }
  const bool newRecording = IsNewRecording();
  // A new recording's session is of a working file that goes with the document: never kept.
  const bool keepSession = GetGlobals().AskSaveCutList != 0 && !newRecording;
  // Reopened in the other edit mode, a new recording keeps its sound: nothing is asked about it.
  const bool keptThroughReopen = newRecording && m_bReopening;
  const bool askAboutRecording = newRecording && !keptThroughReopen;
  if (askAboutRecording && m_bRecoveredRecording) {
    // Changed or not, the recovered take exists nowhere else: it is saved under a name or lost.
    const int answer = platform::MessageBox(
        "The recovered recording " + GetPathName() + " has not been saved. Save it before it is closed?",
        kSaveFileCaption, platform::MB_YESNOCANCEL);
    if (answer == platform::IDCANCEL) return false;
    if (answer == platform::IDYES && !DoSaveAs(false)) return false;
    if (m_bFastEdit) m_closeCutListKeep = false;
    return true;
  }
  if (askAboutRecording && !m_bFastEdit && IsModified()) {
    // Classic Edit changed the working file itself: it is saved under a name or lost, so ask.
    const int answer = platform::MessageBox(platform::LoadFormatString1(IDS_DOC_SAVE_MODIFIED, GetPathName()),
                                            kSaveFileCaption, platform::MB_YESNOCANCEL);
    if (answer == platform::IDCANCEL) return false;
    if (answer == platform::IDYES && !DoSaveAs(false)) return false;
  }
  if (m_bFastEdit) {
    if (IsModified() && !keptThroughReopen) {
      const int answer = platform::MessageBox(platform::LoadFormatString1(IDS_DOC_SAVE_MODIFIED, GetPathName()),
                                              kSaveFileCaption, platform::MB_YESNOCANCEL);
      if (answer == platform::IDCANCEL) return false;
      // A save that was cancelled or failed keeps the document open: discarding the session now
      // would lose the edits the user just asked to keep.
      if (answer == platform::IDYES && !DoSaveAs(false)) return false;
    }
    m_closeCutListKeep = keepSession;
    return true;
  }
  if (!IsModified() || !m_bDestUnsaved || m_strDestPath.empty() || platform::SamePath(m_strDestPath, GetPathName()))
    return true;
  const int answer = platform::MessageBox(platform::LoadFormatString1(IDS_DOC_SAVE_DESTINATION, m_strDestPath),
                                          kSaveFileCaption, platform::MB_YESNOCANCEL);
  if (answer == platform::IDCANCEL) return false;
  if (answer == platform::IDNO) {
    m_bCloseDropsDestination = true;
    return true;
  }
  platform::FileDialogRequest request;
  request.save = true;
  request.filter = kWaveFilter;
  request.defaultExtension = "wav";
  request.initialName = m_strDestPath;
  request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_PATHMUSTEXIST | platform::OFN_ENABLESIZING;
  const std::optional<std::string> chosen = DocumentHost().RequestFileName(request);
  // Cancel in the file dialog cancels the close: the fresh result is not left orphaned.
  if (!chosen || chosen->empty()) return false;
  std::string target = *chosen;
  if (platform::SamePath(target, GetPathName())) {
    platform::AfxMessageBox(IDS_DOC_DEST_IS_SOURCE);
    return false;
  }
  if (RefuseFileOpenElsewhere(target)) return false;
  m_DestWave.Close();
  CWaveUtils utils;
  if (!utils.MoveWaveFile(m_strDestPath, target, false)) return false;
  // The result's edits follow it to its name: the window still shows it.
  m_Undo.RetargetSteps(m_strDestPath, target, true);
  SetDestinationShown(target);
  m_bDestUnsaved = 0;
  MarkModifiedUnlessSaved();
  SetLastPath(target);
  return true;
}

bool CVexorDoc::SaveAndClose() {
  if (!SaveModified()) return false;
  OnCloseDocument();
  return true;
}

void CVexorDoc::BecomeSavedFile(const std::string& path, bool sameLayout) {
  const std::string oldPath = GetPathName();
  // The queued edits of a session are rendered into the saved file and end with the session; the
  // file shown from now on has no history of them. Classic steps follow the file when they can.
  const int before = UndoableEdits();
  if (!m_bFastEdit) m_Undo.RetargetSteps(oldPath, path, sameLayout);
  const bool editsGone = m_bFastEdit ? before > 0 : m_Undo.GetCount() < before;
  if (editsGone)
    m_strUndoGoneReason = "The edits are saved in " + GetFileNamePart(path) + " and can no longer be undone.";
  if (m_bFastEdit) m_SourceWave.CloseCutList(false);
  m_SourceWave.Close();
  const int rc = m_SourceWave.Open(path, false);
  m_SourceWave.Close();
  if (rc != 0) return;
  SetPathName(path);
  // The file just written holds what the window shows: nothing in it is unsaved, unless a fresh
  // filter result still waits for a name of its own (closing must still ask about it).
  RememberSavedState();
  if (m_bFastEdit || !m_bDestUnsaved || m_strDestPath.empty()) SetModifiedFlag(false);
  if (m_pView) m_pView->SetSourcePath(path);
  UpdateAllViews();
}

void CVexorDoc::SetLastPath(const std::string& path) {
  platform::WriteProfileString(settings::kMainSection, "LastPath", path);
}

void CVexorDoc::UpdateAllViews() { DocumentHost().UpdateAllViews(this); }

void CVexorDoc::DeleteDestinationFiles() {
  if (m_strDestPath.empty() || platform::SamePath(m_strDestPath, GetPathName())) return;
  m_DestWave.Close();
  DeleteWaveAndPeakFile(m_strDestPath);
}

void CVexorDoc::DiscardUnsavedDestination() {
  if (!m_bDestUnsaved) return;
  DeleteDestinationFiles();
  m_bDestUnsaved = 0;
}

void CVexorDoc::DiscardDestinationBehindAnalysis() {
  if (m_bDestBehindAnalysisUnsaved && !m_strDestBehindAnalysis.empty() &&
      !platform::SamePath(m_strDestBehindAnalysis, GetPathName()) &&
      !platform::SamePath(m_strDestBehindAnalysis, m_strDestPath))
    DeleteWaveAndPeakFile(m_strDestBehindAnalysis);
  m_strDestBehindAnalysis.clear();
  m_bDestBehindAnalysisUnsaved = false;
}

bool CVexorDoc::LetGoOfDestination() {
  if (IsModified() && m_bDestUnsaved && !SaveModified()) return false;
  DiscardUnsavedDestination();
  return true;
}

void CVexorDoc::SetDestinationShown(const std::string& path) {
  m_DestWave.Close();
  m_strDestPath = path;
  if (m_pView) m_pView->SetDestinationPath(path);
}

void CVexorDoc::DropDestination() {
  if (m_pView) m_pView->SetSourceActive(true);
  SetDestinationShown("");
  UpdateAllViews();
  if (m_pView) m_pView->Invalidate();
}

// ---------------------------------------------------------------- destination commands

void CVexorDoc::OnFileOpenDestination() {
  platform::FileDialogRequest request;
  request.save = false;
  request.filter = kWaveFilter;
  request.defaultExtension = "wav";
  request.initialName = LastPathFolder();
  request.flags = platform::OFN_PATHMUSTEXIST | platform::OFN_ENABLESIZING;
  const std::optional<std::string> chosen = DocumentHost().RequestFileName(request);
  if (!chosen || chosen->empty()) return;
  // A run or an edit of the destination writes into its file: the source would change in place,
  // with nothing left to undo it from.
  if (platform::SamePath(*chosen, GetPathName())) {
    platform::AfxMessageBox(kSourceAsDestinationText, platform::MB_ICONSTOP);
    return;
  }
  if (RefuseFileOpenElsewhere(*chosen)) return;
  // An unreadable file never becomes the destination silently.
  m_DestWave.Close();
  const int rc = m_DestWave.Open(*chosen, false);
  m_DestWave.Close();
  if (rc != 0) {
    CWaveUtils::ShowWaveError(*chosen, rc);
    return;
  }
  // The result shown before is kept or let go first, as Close Destination does.
  if (!platform::SamePath(*chosen, m_strDestPath) && !LetGoOfDestination()) return;
  SetLastPath(*chosen);
  SetDestinationShown(*chosen);
  m_bDestUnsaved = 0;
  UpdateAllViews();
}

void CVexorDoc::OnFileCloseDestination() {
  if (!LetGoOfDestination()) return;
  DropDestination();
}

void CVexorDoc::OnFileMakeDestinationTheSource() {
  // Greyed then: the source is the destination already.
  if (m_strDestPath.empty() || m_bAnalysisOfSource || platform::SamePath(m_strDestPath, GetPathName())) return;
  IDocumentHost& host = DocumentHost();
  if (!m_bDestUnsaved) {
    // Let go first: a file that a window holds as its destination opens in no other window.
    const std::string destination = m_strDestPath;
    DropDestination();
    platform::BeginWaitCursor();
    host.OpenDocumentFile(destination);
    platform::EndWaitCursor();
    return;
  }
  const std::optional<MakeDestChoice> choice = host.ShowMakeDestDialog(MakeUniqueFileName(GetPathName(), 1));
  if (!choice || choice->path.empty()) return;
  platform::ShowStatusText(platform::LoadString(IDS_DOC_COPYING_DESTINATION));
  platform::BeginWaitCursor();
  std::string target = choice->path;
  m_DestWave.Close();
  CWaveUtils utils;
  const bool moved = utils.MoveWaveFile(m_strDestPath, target, false) != 0;
  platform::EndWaitCursor();
  if (!moved) return;
  SetLastPath(target);
  m_bDestUnsaved = 0;
  m_strDestPath.clear();
  MarkModifiedUnlessSaved();
  if (platform::SamePath(target, GetPathName())) {
    // The source file now holds the result: this document closes and the file opens again.
    SetModifiedFlag(false);
    OnFileCloseDestination();
    if (SaveModified()) OnCloseDocument();
    host.OpenDocumentFile(target);
    return;
  }
  host.OpenDocumentFile(target);
  std::error_code ec;
  if (choice->deleteOriginalSource && fs::exists(target, ec)) {
    DeleteWaveAndPeakFile(GetPathName());
    OnFileClose();
    return;
  }
  DropDestination();
}

void CVexorDoc::OnFileClose() {
  if (SaveModified()) OnCloseDocument();
}

void CVexorDoc::OnDeleteFiles() { DocumentHost().DeleteSoundFiles(); }

// ---------------------------------------------------------------- panes, edit target, refresh

IWavePane* CVexorDoc::SourcePane() const { return m_pView ? m_pView->GetSourcePane() : nullptr; }
IWavePane* CVexorDoc::DestPane() const { return m_pView ? m_pView->GetDestPane() : nullptr; }
IWavePane* CVexorDoc::ActivePane() const {
  if (!m_pView) return nullptr;
  return m_pView->GetSourceActive() ? SourcePane() : DestPane();
}

EditTarget CVexorDoc::GetEditTarget() {
  EditTarget target;
  if (!m_pView || m_pView->GetSourceActive()) {
    target.pane = SourcePane();
    target.buffer = &m_SourceWave;
    target.path = GetPathName();
    target.sourcePane = true;
    return target;
  }
  target.pane = DestPane();
  target.sourcePane = false;
  if (m_pView->GetAnalysisDisplay() && !m_pView->GetFastEdit()) {
    target.buffer = &m_SourceWave;
    target.path = GetPathName();
  } else {
    target.buffer = &m_DestWave;
    target.path = m_strDestPath;
  }
  return target;
}

void CVexorDoc::BindTargetBuffer(const EditTarget& target) {
  if (!target.buffer || target.path.empty() || target.buffer->GetFileName() == target.path) return;
  // The engine works on the buffer's own file: a buffer that no pane has opened yet learns it.
  target.buffer->Close();
  target.buffer->Open(target.path, false);
  target.buffer->Close();
}

std::string CVexorDoc::GetUndoFilePath() {
  EditTarget target = GetEditTarget();
  if (target.path.empty() && m_pView && m_pView->GetAnalysisDisplay()) return GetPathName();
  return target.path;
}

bool CVexorDoc::IsSourcePaneActive() { return !m_pView || m_pView->GetSourceActive(); }

void CVexorDoc::ShiftMarkersForInsert(bool sourcePane, int64_t position, int64_t length) {
  if (IWavePane* pane = sourcePane ? SourcePane() : DestPane())
    pane->ShiftMarkersForInsert(static_cast<uint32_t>(position), static_cast<uint32_t>(length));
}

void CVexorDoc::RemoveMarkersForCut(bool sourcePane, int64_t start, int64_t end) {
  if (IWavePane* pane = sourcePane ? SourcePane() : DestPane())
    pane->RemoveMarkersForCut(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
}

void CVexorDoc::ReloadWave(bool sourcePane) {
  IWavePane* pane = sourcePane ? SourcePane() : DestPane();
  if (!pane) return;
  // A view of the whole file shows the whole file again when an undo gives back its old length.
  const bool whole = pane->GetViewStart() == 0 && pane->GetViewEnd() >= pane->GetLength();
  pane->ReloadWave();
  if (whole) pane->SetVisibleRange(0, pane->GetLength());
}

void CVexorDoc::RebuildPeakFile(bool sourcePane, bool toEndOfFile) {
  if (IWavePane* pane = sourcePane ? SourcePane() : DestPane())
    pane->BuildPeakFile(pane->GetViewStart(), toEndOfFile ? 0 : pane->GetViewEnd());
}

bool CVexorDoc::GetPaneSelection(bool sourcePane, uint32_t* start, uint32_t* end) {
  IWavePane* pane = sourcePane ? SourcePane() : DestPane();
  if (!pane) return false;
  *start = pane->GetSelectionStart();
  *end = pane->GetSelectionEnd();
  return true;
}

void CVexorDoc::SetPaneSelection(bool sourcePane, uint32_t start, uint32_t end) {
  IWavePane* pane = sourcePane ? SourcePane() : DestPane();
  if (!pane) return;
  pane->SetSelectionStart(start);
  pane->SetSelectionEnd(end);
  pane->Redraw();
}

void CVexorDoc::BeginWaitCursor() { platform::BeginWaitCursor(); }
void CVexorDoc::EndWaitCursor() { platform::EndWaitCursor(); }

namespace {
void ReloadPane(IWavePane& pane) {
  pane.ReloadWave();
  pane.LoadOverview();
  pane.SetVisibleRange(pane.GetViewStart(), pane.GetViewEnd());
}
}  // namespace

void CVexorDoc::RefreshEditedPane(bool reload) {
  if (!m_pView) return;
  IWavePane* edited = m_pView->GetSourceActive() ? SourcePane() : DestPane();
  if (edited) {
    if (reload) ReloadPane(*edited);
    edited->Redraw();
  }
  if (m_bFastEdit || !m_pView->GetAnalysisDisplay()) return;
  IWavePane* other = edited == SourcePane() ? DestPane() : SourcePane();
  IWavePane* source = SourcePane();
  if (!other || !source) return;
  if (reload) {
    other->ReloadWave();
    other->LoadOverview();
  }
  other->SetVisibleRange(source->GetViewStart(), source->GetViewEnd());
  other->Redraw();
}

namespace {
// Shows the source again after the edit history changed. The length is read before the overview
// and the view, and a view of the whole file shows the whole new file: an undone edit that changed
// the length (a speed change) leaves no old end on the ruler.
void ShowHistoryChange(IWavePane& pane) {
  const bool whole = pane.GetViewStart() == 0 && pane.GetViewEnd() >= pane.GetLength();
  pane.ReloadWave();
  pane.LoadOverview();
  pane.SetVisibleRange(pane.GetViewStart(), whole ? pane.GetLength() : pane.GetViewEnd());
  pane.Redraw();
}
}  // namespace

void CVexorDoc::SelectHistoryEdit(int index) {
  if (!m_bFastEdit) return;
  if (m_SourceWave.m_bFastEdit)
    if (auto* cutList = dynamic_cast<CCutList*>(m_SourceWave.GetCutList())) cutList->SelectEdit(index);
  if (IWavePane* pane = SourcePane()) ShowHistoryChange(*pane);
  // Picking an earlier entry undoes up to it, picking a later one again redoes.
  MarkModifiedUnlessSaved();
}

void CVexorDoc::DeleteHistoryEdits(int index) {
  if (!m_bFastEdit) return;
  auto* cutList = dynamic_cast<CCutList*>(m_SourceWave.GetCutList());
  // Nothing queued, nothing dropped: the document is not changed, so it is not marked so.
  const int before = cutList ? cutList->GetEditCount() : 0;
  if (cutList) cutList->DeleteEditsFrom(index);
  if (!cutList || cutList->GetEditCount() == before) return;
  if (IWavePane* pane = SourcePane()) ShowHistoryChange(*pane);
  MarkModifiedUnlessSaved();
}

int CVexorDoc::UndoableEdits() const {
  if (!m_bFastEdit) return m_Undo.GetCount();
  // The first entry of a cut list is the opening of the file itself, not an edit.
  const auto* cutList = dynamic_cast<const CCutList*>(m_SourceWave.GetCutList());
  return cutList ? std::max(0, cutList->GetEditCount() - 1) : 0;
}

bool CVexorDoc::HoldsSound() const {
  IWavePane* source = SourcePane();
  IWavePane* destination = m_strDestPath.empty() ? nullptr : DestPane();
  return (source && source->GetLength() > 0) || (destination && destination->GetLength() > 0);
}

void CVexorDoc::ForgetEditsOfFilesLetGo() {
  if (m_bFastEdit) return;
  // Asked on every update of the Undo command: the names are compared in place, not copied.
  const std::string* const owned[] = {&GetPathName(), &m_strDestPath, &m_strDestBehindAnalysis};
  const auto held = [&owned](const std::string& path) {
    for (const std::string* own : owned)
      if (!own->empty() && (path == *own || platform::SamePath(path, *own))) return true;
    return false;
  };
  std::string gone;
  const int forgotten = m_Undo.ForgetSteps([&](const std::string& path) {
    if (held(path)) return false;
    gone = path;
    return true;
  });
  if (forgotten > 0 && m_Undo.GetCount() == 0)
    m_strUndoGoneReason = "The edits of " + GetFileNamePart(gone) + " went with it when the window let it go.";
}

// Classic Edit: the stack's mark tells whether anything was undone (FastEdit marks its own).
void CVexorDoc::UndoAt(int index) {
  ForgetEditsOfFilesLetGo();
  const CUndo::StateMark before = m_Undo.GetStateMark();
  m_Undo.UndoAt(index);
  if (!m_bFastEdit && !(m_Undo.GetStateMark() == before)) MarkModifiedUnlessSaved();
}

void CVexorDoc::OnEditUndo() {
  ForgetEditsOfFilesLetGo();
  const CUndo::StateMark before = m_Undo.GetStateMark();
  m_Undo.OnEditUndo();
  if (!m_bFastEdit && !(m_Undo.GetStateMark() == before)) MarkModifiedUnlessSaved();
}

void CVexorDoc::OnUndoHistory(unsigned id) {
  ForgetEditsOfFilesLetGo();
  const CUndo::StateMark before = m_Undo.GetStateMark();
  m_Undo.OnUndoHistory(static_cast<int>(id));
  if (!m_bFastEdit && !(m_Undo.GetStateMark() == before)) MarkModifiedUnlessSaved();
}

bool CVexorDoc::AddUndoStep(int32_t action, uint32_t start, uint32_t end, bool* saved) {
  const bool added = m_Undo.AddStep(action, start, end, 0) != 0;
  if (saved) *saved = added;
  return added || GoOnWithoutUndo();
}

bool CVexorDoc::GoOnWithoutUndo() {
  if (platform::AfxMessageBox(IDS_DOC_UNDO_NOT_SAVED, platform::MB_YESNO) != platform::IDYES) return false;
  // Undoing the steps before this edit would otherwise come back to the mark of the file as it was
  // opened or saved, and clear its "*" over a file that still holds this edit.
  m_Undo.NoteEditWithoutStep();
  return true;
}

void CVexorDoc::RevertNewestStep() {
  if (m_Undo.GetCount() == 0) return;
  if (m_Undo.RestoreStep(0, nullptr, nullptr) != -1) m_Undo.RemoveStep(0);
}

// ---------------------------------------------------------------- transport

bool CVexorDoc::PlayRange(CWaveBuffer& buffer, uint32_t start, uint32_t end) {
  if (FrameBusy()) return true;
  if (IWavePane* pane = SourcePane()) pane->MovePlayCursor(-1);
  if (IWavePane* pane = DestPane()) pane->MovePlayCursor(-1);
  ITransport* transport = Transport();
  if (!transport || !transport->HasOutputDevice()) {
    platform::AfxMessageBox(IDS_DOC_NO_AUDIO_DEVICE);
    return false;
  }
  if (start >= end) return true;
  int editIndex = -1;
  if (buffer.m_bFastEdit)
    if (auto* cutList = dynamic_cast<CCutList*>(buffer.GetCutList())) editIndex = cutList->GetCurrentEdit();
  const std::string& path = &buffer == &m_SourceWave ? GetPathName() : m_strDestPath;
  // The player reads the file itself. A wave file written over while its window was open no longer
  // holds what the window shows (Classic Edit: it ends before the range; FastEdit: its size is not
  // the one the session was built on): the player would play nothing or the wrong sound, so the
  // user is told instead. (A file that is gone gets the player's own message.)
  uint32_t fileBytes = 0;
  const auto* session = buffer.m_bFastEdit ? dynamic_cast<const CCutList*>(buffer.GetCutList()) : nullptr;
  if (wave::HasRiffWaveHeader(path) &&
      CWaveIO::GetFileInfo(path, &fileBytes, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == 0 &&
      (buffer.m_bFastEdit ? session && session->GetEditCount() > 0 && session->GetEdit(0).end != fileBytes
                          : end > fileBytes)) {
    platform::AfxMessageBox("Cannot play the file " + path +
                                ": it was written over while its window was open and no longer holds the sound "
                                "shown. Close the window and open the file again.",
                            platform::MB_ICONERROR);
    return false;
  }
  return transport->PlayFile(path, start, end, m_pView ? m_pView->GetWindowHandle() : nullptr, buffer.m_bFastEdit,
                             editIndex) == 0;
}

void CVexorDoc::OnPlayFile() {
  if (IRecordDialog* recorder = RecordDialogInstance()) {
    recorder->OnRecord();
    return;
  }
  if (FrameBusy()) {
    g_Abort = 1;
    return;
  }
  ITransport* transport = Transport();
  const int state = TransportState();
  if (transport && state == kTransportPlaying) {
    transport->PausePlayback();
    return;
  }
  if (transport && state == kTransportPaused) {
    transport->ResumePlayback();
    return;
  }
  if (transport) transport->SetPlaySpeed(0, false);
  const bool sourceSide = !m_pView || m_pView->GetSourceActive() || m_pView->GetAnalysisDisplay();
  if (sourceSide) {
    IWavePane* pane = SourcePane();
    if (!pane) return;
    const uint32_t cursor = pane->GetCursorPos();
    const bool fromCursor = GetGlobals().PlayFromCursor != 0 && cursor != 0xFFFFFFFFu;
    PlayRange(m_SourceWave, fromCursor ? cursor : pane->GetSelectionStart(), pane->GetSelectionEnd());
  } else if (!m_strDestPath.empty()) {
    if (IWavePane* pane = DestPane()) PlayRange(m_DestWave, pane->GetSelectionStart(), pane->GetSelectionEnd());
  } else {
    platform::AfxMessageBox(IDS_DOC_NO_DESTINATION_TO_PLAY);
  }
}

void CVexorDoc::OnPauseFile() {
  if (IRecordDialog* recorder = RecordDialogInstance()) {
    recorder->OnPreview();
    return;
  }
  ITransport* transport = Transport();
  if (!transport) return;
  const int state = transport->GetState();
  if (state == kTransportPlaying || state == kTransportLive)
    transport->PausePlayback();
  else if (state == kTransportPaused)
    transport->ResumePlayback();
}

void CVexorDoc::OnStopFile() {
  m_bLoopPlay = 0;
  ITransport* transport = Transport();
  if (transport) transport->SetLoop(false);
  if (IRecordDialog* recorder = RecordDialogInstance()) {
    recorder->StopTransport();
    return;
  }
  if (!m_pView) return;
  g_Abort = 1;
  if (transport) transport->StopPlayback();
  m_pView->KillPlayCursorTimer();
  if (!FrameBusy()) g_Abort = 0;
}

void CVexorDoc::OnRewindFile() {
  if (IRecordDialog* recorder = RecordDialogInstance())
    recorder->ResetElapsedTime();
  else if (m_pView)
    m_pView->ScrollToStart();
}

void CVexorDoc::OnFastForwardToEnd() {
  if (IRecordDialog* recorder = RecordDialogInstance())
    recorder->ShowRecordedLength();
  else if (m_pView)
    m_pView->ScrollToEnd();
}

void CVexorDoc::OnFastForward() {
  if (RecordDialogInstance()) return;
  ITransport* transport = Transport();
  if (!transport) return;
  const int state = transport->GetState();
  if (state == kTransportPlaying) {
    transport->SkipForward();
  } else if (state == kTransportPaused) {
    transport->ResumePlayback();
    transport->SkipForward();
  }
}

void CVexorDoc::OnZoomIn() {
  if (m_pView) m_pView->ZoomIn(0);
}
void CVexorDoc::OnZoomInX2() {
  if (m_pView) m_pView->ZoomIn(2);
}
void CVexorDoc::OnZoomOut() {
  if (m_pView) m_pView->ZoomOut(0);
}
void CVexorDoc::OnZoomOutX2() {
  if (m_pView) m_pView->ZoomOut(2);
}

void CVexorDoc::OnViewSync() {
  m_bSyncScroll = m_bSyncScroll ? 0 : 1;
  GetGlobals().SyncHScroll = m_bSyncScroll;
}
