// Save Destination As, Save Source As, Save Source and the Save As worker.
#include <unistd.h>

#include <filesystem>

#include "codecs/EncoderInterface.h"
#include "codecs/ExternalEncoders.h"
#include "document/DocumentHost.h"
#include "document/FileProblems.h"
#include "document/VexorDoc.h"
#include "document/VexorDocCommon.h"
#include "document/VexorViewInterface.h"
#include "document/WaveUtils.h"
#include "document/WaveUtilsCommon.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/BW32WaveIO.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveFileDialogValues.h"

namespace fs = std::filesystem;
using namespace vexordoc;

namespace {

// The file-type list of the Save As worker; its index is the dialog's type index.
constexpr const char* kSaveAsFilter =
    "Wave File (*.wav)|*.wav|Broadcast Wave (*.wav)| *.wav|MP3 File (*.mp3)|*.mp3|WMA (*.wma)|*.wma|iTunes AAC "
    "(*.m4a)|*.m4a|Ogg Vorbis (*.ogg)|*.ogg|AIFF File (*.aif)|*.aif;*.aiff|FLAC File (*.flac)|*.flac|Microsoft "
    "Compressed Formats (*.mp3,*.wav)| *.mp3;*.wav|All files (*.*)|*.*||";

// What a recovered take is offered as, numbered to a name no file has yet.
constexpr const char* kRecoveredTakeName = "Recovered recording.wav";

using enum wavedlg::SaveType;

constexpr const char* kCodingHistoryText = "VU10 Dazed Ezuduvareve Vurud";
constexpr const char* kEncoderMissingText = "This file type cannot be written: its encoder is not installed.";

void ShowEncoderMissing() { platform::AfxMessageBox(kEncoderMissingText, platform::MB_ICONSTOP); }

// An encoder reads the file it encodes while it writes, and the window goes on showing that file:
// a compressed copy renamed over it would leave the window (and a FastEdit session's edits) on a
// file that no longer holds its sound, under a name that no longer says what it holds.
void ShowCannotEncodeOverSource(const std::string& path) {
  platform::AfxMessageBox(platform::EscapeInvalidUtf8(path) +
                              "\nis the file this window shows: a compressed copy cannot be written over it.\n"
                              "Please choose another file name.",
                          platform::MB_ICONEXCLAMATION);
}

// The source's bext state, kept so that a save leaves the open source as it was.
class BextState {
 public:
  explicit BextState(CWaveBuffer& wave) : m_wave(wave) {
    m_io = dynamic_cast<CBW32WaveIO*>(wave.GetFileIO());
    if (m_io) {
      m_bext = m_io->GetBext();
      m_broadcast = m_io->IsBroadcastWave();
    }
  }
  void Restore() {
    if (!m_io || m_io != dynamic_cast<CBW32WaveIO*>(m_wave.GetFileIO())) return;
    m_io->GetBext() = m_bext;
    m_io->SetBroadcastWave(m_broadcast);
  }
  CBW32WaveIO* Io() const { return m_io; }

 private:
  CWaveBuffer& m_wave;
  CBW32WaveIO* m_io = nullptr;
  BextChunk m_bext;
  bool m_broadcast = false;
};

bool CanReplace(const std::string& path) {
  std::error_code ec;
  if (fs::exists(path, ec) && ::access(path.c_str(), W_OK) != 0) return false;
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = ".";
  return ::access(folder.c_str(), W_OK) == 0;
}

void ShowCannotOverwrite(const std::string& path, int error = 0) { fileproblems::ShowCannotWrite(path, error); }

// Renames a finished working file over the target with its peak file; false (working file
// removed) when it cannot.
bool ReplaceWith(const std::string& working, const std::string& target) {
  platform::SetSavedFileMode(working, target);
  std::error_code ec;
  fs::rename(working, target, ec);
  if (ec) {
    DeleteWaveAndPeakFile(working);
    ShowCannotOverwrite(target, ec.value());
    return false;
  }
  const std::string peak = CWaveUtils::GetPeakFileName(working);
  if (fs::exists(peak, ec))
    fs::rename(peak, CWaveUtils::GetPeakFileName(target), ec);
  else
    fs::remove(CWaveUtils::GetPeakFileName(target), ec);
  return true;
}

}  // namespace

bool CVexorDoc::ConvertIntoPath(const std::string& path, int bits, int dither, int formatTag) {
  if (!CanReplace(path)) {
    ShowCannotOverwrite(path);
    return false;
  }
  const platform::WorkingCopy copy = waveutils::MakeSiblingTempName(path);
  const std::string& working = copy.Path();
  if (working.empty()) {
    ShowCannotOverwrite(path, errno);
    return false;
  }
  // The engine writes into an existing file from the start of its data; the working name was
  // made empty for us, so it is created afresh.
  std::error_code ec;
  fs::remove(working, ec);
  CWaveUtils utils;
  if (!utils.ConvertWordLength(m_SourceWave, working, bits, dither, formatTag, path)) {
    DeleteWaveAndPeakFile(working);
    return false;
  }
  return ReplaceWith(working, path);
}

// ---------------------------------------------------------------- commands

void CVexorDoc::OnFileSaveAs() {
  if (RefuseWhenBusy()) return;
  if (m_bFastEdit) {
    DoSaveAs(true);
    return;
  }
  if (m_strDestPath.empty() || m_bAnalysisOfSource) return;
  SaveWaveRequest request;
  request.filter = kWaveFilter;
  request.initialName = MakeUniqueFileName(GetPathName(), 1);
  m_DestWave.Close();
  if (m_DestWave.Open(m_strDestPath, true) == 0) m_DestWave.GetFormat(&request.reference);
  const WAVEFORMATEX destFormat = request.reference;
  m_DestWave.Close();
  const std::optional<SaveWaveChoice> choice = DocumentHost().ShowSaveWaveDialog(request);
  if (!choice || choice->path.empty()) return;
  const std::string& chosen = choice->path;
  if (platform::SamePath(chosen, GetPathName())) {
    platform::AfxMessageBox(IDS_DOC_DEST_IS_SOURCE);
    return;
  }
  if (RefuseFileOpenElsewhere(chosen)) return;
  // The save dialog has asked before a file of that name is replaced (as Save Source As asks, once).
  // A destination that holds no sound (the empty one Find and Mark Silence lists its marks against)
  // never takes the user's name, and a file of that name stays.
  if (CWaveUtils::RefuseNotWave(m_strDestPath, chosen, "File Error")) return;
  CWaveUtils utils;
  const bool sameLayout =
      choice->bitsPerSample == destFormat.wBitsPerSample && choice->formatTag == destFormat.wFormatTag;
  if (!sameLayout) {
    // The dialog's dither choice is passed on: the user chose it for this conversion.
    if (!CanReplace(chosen)) {
      ShowCannotOverwrite(chosen);
      return;
    }
    const platform::WorkingCopy copy = waveutils::MakeSiblingTempName(chosen);
    const std::string& working = copy.Path();
    std::error_code ec;
    if (!working.empty()) fs::remove(working, ec);
    if (working.empty() ||
        !utils.ChangeWordLength(m_strDestPath, working, choice->bitsPerSample, choice->dither, choice->formatTag,
                                chosen)) {
      if (!working.empty()) DeleteWaveAndPeakFile(working);
      return;
    }
    if (!ReplaceWith(working, chosen)) return;
  } else if (!platform::SamePath(chosen, m_strDestPath)) {
    if (!utils.CopyWaveAndPeakFile(m_strDestPath, chosen)) return;
    if (m_bDestUnsaved) DeleteDestinationFiles();
  }
  // The window shows the copy from now on: the destination's edits follow it while its bytes still
  // mean the same samples.
  m_Undo.RetargetSteps(m_strDestPath, chosen, sameLayout);
  SetDestinationShown(chosen);
  m_bDestUnsaved = 0;
  SetLastPath(chosen);
  // The result has a name of its own now; the source's own edits since it was opened still show.
  MarkModifiedUnlessSaved();
  if (m_pView) m_pView->Invalidate();
}

void CVexorDoc::OnFileSaveSourceAs() { DoSaveAs(true); }

void CVexorDoc::OnFileSaveSource() {
  if (RefuseWhenBusy()) return;
  if (!m_bFastEdit) return;
  // A new recording has no file of the user's yet: saving asks for one.
  if (IsNewRecording()) {
    DoSaveAs(true);
    return;
  }
  platform::BeginWaitCursor();
  platform::BeginStatusProgress(0, 1000);
  // A failed save has said why in its own message.
  if (m_SourceWave.SaveEdits(GetPathName())) SetModifiedFlag(false);
  platform::EndBusy();
  platform::EndWaitCursor();
}

// A new recording is offered where the user last worked, not in the temporary folder. A recovered
// take is named by its working file ("vxtmp6.wav"): it is offered under a name of its own, so that
// the user's sound is never saved beside the user's files named as a working file.
std::string CVexorDoc::NameOfItsOwn() const {
  std::string folder = vexordoc::LastPathFolder();
  if (folder.empty()) folder = GetDirectoryPart(GetPathName());
  const std::string name = m_bRecoveredRecording ? MakeUniqueFileName(JoinPath(folder, kRecoveredTakeName), 1)
                                                 : JoinPath(folder, GetFileNamePart(GetPathName()));
  return name.empty() ? JoinPath(folder, "") : name;
}

bool CVexorDoc::DoSaveAs(bool becomeSaved) {
  if (RefuseWhenBusy()) return false;
  SaveWaveRequest request;
  request.filter = kSaveAsFilter;
  request.initialName = GetPathName();
  if (IsNewRecording()) request.initialName = NameOfItsOwn();
  m_SourceWave.GetFormat(&request.reference);
  if (m_SourceWave.IsBroadcastWave() && m_SourceWave.GetBext() && !m_SourceWave.GetBext()->Empty()) {
    request.hasBext = true;
    request.bext = *m_SourceWave.GetBext();
  }
  const std::optional<SaveWaveChoice> choice = DocumentHost().ShowSaveWaveDialog(request);
  if (!choice || choice->path.empty()) return false;
  platform::BeginWaitCursor();
  bool saved = false;
  if (!m_bFastEdit && platform::SamePath(choice->path, GetPathName())) {
    platform::AfxMessageBox(IDS_DOC_SAME_AS_SOURCE);
  } else if (!m_bFastEdit && platform::SamePath(choice->path, m_strDestPath)) {
    platform::AfxMessageBox(IDS_DOC_DEST_IS_SOURCE);
  } else if (!platform::SamePath(choice->path, GetPathName()) && RefuseFileOpenElsewhere(choice->path)) {
    // Neither a wave nor an encoded file is written over a file another window shows.
  } else if (choice->typeIndex >= kTypeMp3 && choice->typeIndex <= kTypeText) {
    if (platform::SamePath(choice->path, GetPathName()))
      ShowCannotEncodeOverSource(choice->path);
    else
      saved = SaveAsEncoded(*choice);
  } else {
    saved = SaveAsWave(*choice, becomeSaved);
  }
  platform::EndWaitCursor();
  return saved;
}

bool CVexorDoc::SaveAsWave(const SaveWaveChoice& choice, bool becomeSaved) {
  const std::string& path = choice.path;
  const bool overSource = platform::SamePath(path, GetPathName());
  // Open first: opening reads the bext chunk from the file, which would undo the changes below.
  if (!m_SourceWave.IsOpen()) {
    const int rc = m_SourceWave.Open(GetPathName(), !m_bFastEdit);
    if (rc != 0) return CWaveUtils::ShowWaveError(GetPathName(), rc), false;
  }
  BextState bextState(m_SourceWave);
  if (CBW32WaveIO* io = bextState.Io()) {
    if (choice.typeIndex == kTypeBroadcastWave) {
      const bool wasBroadcast = io->IsBroadcastWave();
      if (io->GetBext().Empty()) io->GetBext().SetDefaults();
      io->SetBroadcastWave(true);
      if (!choice.bext.Empty()) m_SourceWave.SetBextChunk(choice.bext);
      if (!wasBroadcast) m_SourceWave.AddCodingHistory(kCodingHistoryText);
    } else {
      io->GetBext().Free();
      io->SetBroadcastWave(false);
    }
  }
  WAVEFORMATEX sourceFormat;
  m_SourceWave.GetFormat(&sourceFormat);
  bool ok;
  const bool sameLayout =
      choice.bitsPerSample == sourceFormat.wBitsPerSample && choice.formatTag == sourceFormat.wFormatTag;
  if (!sameLayout) {
    ok = ConvertIntoPath(path, choice.bitsPerSample, choice.dither, choice.formatTag);
    if (ok && m_bFastEdit && overSource) {
      // The session is now part of the file: its queued edits and working files go.
      m_SourceWave.CloseCutList(false);
      SetModifiedFlag(false);
      RefreshEditedPane(true);
    }
  } else {
    platform::ShowStatusText(platform::LoadString(IDS_DOC_SAVING_SOURCE));
    if (m_bFastEdit) {
      platform::BeginStatusProgress(0, 1000);
      ok = m_SourceWave.SaveEdits(path);  // a failure has said why in its own message
      platform::EndBusy();
      if (ok && overSource) SetModifiedFlag(false);
    } else {
      ok = ConvertIntoPath(path, sourceFormat.wBitsPerSample, 0, sourceFormat.wFormatTag);
    }
    ShowReady();
  }
  bextState.Restore();
  if (!ok) return false;
  if (becomeSaved && !overSource) BecomeSavedFile(path, sameLayout);
  SetLastPath(path);
  return true;
}

bool CVexorDoc::SaveAsEncoded(const SaveWaveChoice& choice) {
  const std::string& path = choice.path;
  const std::string& source = GetPathName();
  EncoderFunctions& encoders = Encoders();
  // Every encoder reads the file on disk, without the queued edits of a FastEdit session.
  auto refuseUnsavedSession = [this] {
    if (!(IsModified() && m_bFastEdit)) return false;
    platform::AfxMessageBox(IDS_DOC_SAVE_SOURCE_FIRST);
    return true;
  };
  const CVxGlobals& globals = GetGlobals();
  int rc = 0;
  switch (choice.typeIndex) {
    case kTypeMp3: {
      const std::optional<Mp3EncodeOptions> options =
          DocumentHost().ShowMp3Options(path, source, m_SourceWave.GetChannels() == 1, m_StoredTags);
      if (!options || refuseUnsavedSession()) return false;
      if (Mp3LibraryEncoderInUse()) {
        if (!encoders.encodeMp3) return ShowEncoderMissing(), false;
        platform::BeginStatusProgress(0, 1000);
        rc = encoders.encodeMp3(source, path, *options);
        platform::EndBusy();
      } else {
        // The preferences' command-line encoder, writing beside the chosen file until it succeeds.
        if (!encoders.runExternalEncoder) return ShowEncoderMissing(), false;
        std::vector<std::string> arguments = options->arguments;
        if (arguments.empty() && encoders.externalEncoderArguments)
          arguments =
              encoders.externalEncoderArguments(options->bitRate, source, path, options->mono ? 1 : 0, options->vbr);
        g_Abort = 0;
        rc = encoders.runExternalEncoder(options->program, arguments, path);
      }
      if (rc == 0 && options->writeTags && encoders.writeMp3Tags) encoders.writeMp3Tags(path, *options);
      return rc == 0;
    }
    case kTypeWma:
      if (refuseUnsavedSession()) return false;
      if (!encoders.encodeWma) return ShowEncoderMissing(), false;
      g_Abort = 0;
      platform::BeginStatusProgress(0, 100);
      rc = encoders.encodeWma(&m_SourceWave, source, path);
      break;
    case kTypeAac:
    case kTypeOgg:
    case kTypeAiff:
    case kTypeFlac:
      if (refuseUnsavedSession()) return false;
      platform::BeginStatusProgress(0, 1000);
      if (choice.typeIndex == kTypeAac && encoders.encodeAac)
        rc = encoders.encodeAac(globals.AACEncoderBitrate, source, path);
      else if (choice.typeIndex == kTypeOgg && encoders.encodeOgg)
        rc = encoders.encodeOgg(&m_SourceWave, source, path, globals.OggEncMode, globals.OggEncBitrate,
                                globals.OggEncQuality, true, &m_StoredTags);
      else if (choice.typeIndex == kTypeAiff && encoders.convertToAiff)
        rc = encoders.convertToAiff(path, &m_SourceWave);
      else if (choice.typeIndex == kTypeFlac && encoders.encodeFlac)
        rc = encoders.encodeFlac(source, path, globals.FLACEncQuality, true, &m_StoredTags);
      else
        rc = kEncoderNotAvailable;
      break;
    case kTypeCompressedWave:
      if (refuseUnsavedSession()) return false;
      if (!encoders.encodeCompressedWave) return ShowEncoderMissing(), false;
      platform::BeginStatusProgress(0, 1000);
      rc = encoders.encodeCompressedWave(source, path, choice.codecIndex, choice.formatIndex);
      break;
    case kTypeText:
      if (!encoders.exportSamplesAsText) return ShowEncoderMissing(), false;
      return encoders.exportSamplesAsText(path, &m_SourceWave) == 0;
    default: return false;
  }
  platform::EndBusy();
  if (rc == kEncoderNotAvailable) ShowEncoderMissing();
  return rc == 0;
}
