#include "filters/framework/BatchEdit.h"

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "codecs/ConverterInterface.h"
#include "codecs/EncoderInterface.h"
#include "codecs/ExternalEncoders.h"
#include "filters/framework/DriverHosts.h"
#include "filters/framework/EditEngineHost.h"
#include "filters/framework/FilterDialogLink.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/PlaylistInterface.h"
#include "filters/framework/ProcessingDriver.h"
#include "filters/framework/VxFilter.h"
#include "platform/Archive.h"
#include "platform/FileDialog.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"
#include "wave/PeakFile.h"
#include "wave/WriteFailure.h"

using platform::IDCANCEL;
using platform::IDYES;
using platform::MB_ICONEXCLAMATION;
using platform::MB_OKCANCEL;
using platform::MB_YESNO;

namespace {

constexpr const char* kSection = "BatchEdit";
constexpr const char* kMainSection = "VEXOR64";
constexpr double kMaxSeconds = 32000.0;
constexpr int32_t kWorkSamples = 4096;
// The sample-rate preset box's default row (16 bits, 44100 Hz, no dither) and the MP3 one (128).
constexpr int kDefaultFormatRow = 8;
constexpr int kDefaultMp3Row = 9;
constexpr int kDefaultOggRow = 4;
constexpr int kDefaultFlacLevel = 5;
// A batch file larger than this is not one (a hundred thousand paths of a few hundred bytes).
constexpr size_t kMaxBatchFileBytes = 64u << 20;

IBatchHost* g_batchHost = nullptr;

std::string Format(const char* format, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

std::string ReplaceFirst(std::string text, std::string_view what, std::string_view with) {
  const size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// The index of the first character of the file name (after the last '/').
size_t NameStart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

bool IsWritableFolder(const std::string& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// A name beside `path` for a file that replaces it only once it is complete.
std::string WorkingNameBeside(const std::string& path) {
  return MakeUniqueFileName(RemoveFileExtension(path) + "_vxwork.wav", 1);
}

void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

bool WaveInfo(const std::string& path, uint32_t* dataBytes, int* rate, int* channels, int* bits) {
  CWaveBuffer probe(kWorkSamples, kWorkSamples);
  return probe.GetWaveFileInfo(path, dataBytes, channels, rate, nullptr, bits, nullptr, nullptr, nullptr, nullptr) == 0;
}

// The run's messages on a file that could not be done (%1 the file, %2 the operation), and its
// account at the end.
constexpr const char* kFileUnreadable =
    "ERROR: The file %1 cannot be read. It may have been moved or deleted, or you may not have permission to read it.";
constexpr const char* kFileNotWave = "ERROR: The file %1 is not a wave file, or it is damaged.";
constexpr const char* kFileNotOpened =
    "ERROR: The file %1 could not be opened as a sound file. It is damaged or of a kind that cannot be opened.";
constexpr const char* kFileNotDecoded =
    "ERROR: %2 could not convert the file %1. It is damaged or not of the kind this conversion reads.";
constexpr const char* kFileUnwritable =
    "ERROR: Cannot write the file %1. The folder may be read-only, or the file may be in use.";
constexpr const char* kFolderUnwritable =
    "ERROR: The destination folder %1 cannot be written: you do not have permission to create files in it. Choose "
    "another folder, or ask for write access to it.";
constexpr const char* kFileDiskFull = "ERROR: The file %1 could not be written: there is not enough free disk space.";
constexpr const char* kRunStopped = "Batch processing stopped.";
constexpr const char* kFilesDone = "Done: ";
constexpr const char* kFilesNotDone = "Not done: ";
constexpr const char* kMoreFiles = " and %1 more";
constexpr const char* kFileKept = " (kept, not replaced)";

// Why a file of a run could not be done.
enum class FileFault { kNone, kUnreadable, kNotWave, kNotOpened, kNotDecoded, kUnwritable, kDiskFull };

// Below this much free space a failed write is put down to a full disk.
constexpr uintmax_t kLowDiskBytes = 1u << 20;

std::string FaultMessage(FileFault fault, const std::string& path, const std::string& operation, int error = 0) {
  const char* text = kFileNotDecoded;
  switch (fault) {
    case FileFault::kUnreadable: text = kFileUnreadable; break;
    case FileFault::kNotWave: text = kFileNotWave; break;
    case FileFault::kNotOpened: text = kFileNotOpened; break;
    case FileFault::kUnwritable: text = kFileUnwritable; break;
    case FileFault::kDiskFull: text = kFileDiskFull; break;
    case FileFault::kNone:
    case FileFault::kNotDecoded: break;
  }
  const std::string message = ReplaceFirst(ReplaceFirst(text, "%1", path), "%2", operation);
  // A write the system refused also gives the system's cause, as every failed write does.
  const bool written = fault == FileFault::kUnwritable || fault == FileFault::kDiskFull;
  return written && error != 0 ? wave::WithWriteFailureNote(message, path, error) : message;
}

// Whether the source can be read at all, and for the conversions that read a wave file whether it
// is one.
FileFault SourceFault(const std::string& path, bool wave) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || ::access(path.c_str(), R_OK) != 0) return FileFault::kUnreadable;
  if (std::ifstream probe(path, std::ios::binary); !probe || probe.peek() == std::ifstream::traits_type::eof()) {
    // An empty file has nothing to read either; a file that cannot be opened cannot be read.
    return probe ? (wave ? FileFault::kNotWave : FileFault::kNotDecoded) : FileFault::kUnreadable;
  }
  if (!wave) return FileFault::kNone;
  CWaveBuffer probe(kWorkSamples, kWorkSamples);
  const int rc = probe.Open(path, true);
  probe.Close();
  if (rc == 0) return FileFault::kNone;
  return rc == WAVERR_CANNOTOPEN ? FileFault::kUnreadable : FileFault::kNotWave;
}

std::filesystem::path FolderOf(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// Whether `output` can be written: its folder takes new files and no directory or read-only file
// holds the name.
bool OutputWritable(const std::string& output) {
  if (!IsWritableFolder(FolderOf(output).string())) return false;
  std::error_code ec;
  if (!std::filesystem::exists(output, ec)) return true;
  return std::filesystem::is_regular_file(output, ec) && ::access(output.c_str(), W_OK) == 0;
}

// What made a conversion fail whose source could be read and whose output could be written at
// its start: a full disk (the error the write left, or the space left), a write the system refused
// otherwise (a failing disk), an output that can no longer be written, or the conversion itself.
FileFault ConversionFault(const std::string& output, int writeErrno) {
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(FolderOf(output), ec);
  if (writeErrno == ENOSPC || writeErrno == EDQUOT || (!ec && space.available < kLowDiskBytes))
    return FileFault::kDiskFull;
  if (writeErrno != 0 || !OutputWritable(output)) return FileFault::kUnwritable;
  return FileFault::kNotDecoded;
}

// "a.wav, b.wav and 3 more": the list of the end-of-run account, kept to a readable length.
std::string NameList(const std::vector<std::string>& names) {
  constexpr size_t kShown = 20;
  std::string text;
  for (size_t i = 0; i < names.size() && i < kShown; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > kShown) text += ReplaceFirst(kMoreFiles, "%1", std::to_string(names.size() - kShown));
  return text;
}

std::string RunSummary(const std::vector<std::string>& done, const std::vector<std::string>& notDone) {
  std::string text;
  if (!done.empty()) text += kFilesDone + NameList(done) + "\n";
  if (!notDone.empty()) text += kFilesNotDone + NameList(notDone);
  return text;
}

void ShowOpenError(int code, const std::string& path) {
  std::string text = platform::LoadString(IDS_NORMALIZE_OPEN_ERROR);
  text = ReplaceFirst(text, "%s", std::to_string(code));
  text = ReplaceFirst(text, "%s", path);
  platform::AfxMessageBox(text);
}

}  // namespace

// ------------------------------------------------------------------------------------ the host

CFilterDialogLink* IBatchHost::OpenFilterDialog(int type, const std::string& title) {
  CFilterDialogLink* dialog = nullptr;
  if (!::OpenFilterDialog(type, title, 1, &dialog)) return nullptr;
  return dialog;
}

void IBatchHost::DeleteFilterAndDialog(CVxFilter* filter) {
  // An externally owned filter takes its dialog window with it.
  delete filter;
}

int IBatchHost::SelectPresetByName(CFilterDialogLink* dialog, const std::string& name) {
  CVxFilter* filter = dialog ? dialog->GetFilter() : nullptr;
  return filter && filter->LoadPreset(name) == 0 ? 1 : 0;
}

int IBatchHost::RunDialogFilter(CFilterDialogLink* dialog) {
  CVxFilter* filter = dialog ? dialog->GetFilter() : nullptr;
  if (!filter) return 0;
  return ProcessingDriver().RunFilter(filter->m_nFilterType, dialog, 0, kModeAutomatic);
}

IBatchHost& BatchHost() {
  static IBatchHost headless;
  return g_batchHost ? *g_batchHost : headless;
}

IBatchHost* SetBatchHost(IBatchHost* host) {
  IBatchHost* previous = g_batchHost;
  g_batchHost = host;
  return previous;
}

// ------------------------------------------------------------------------------------ the model

CBatchEdit::CBatchEdit() { m_pPresetBox = &m_OwnPresetBox; }

CBatchEdit::~CBatchEdit() { DeleteCurrentFilter(); }

void CBatchEdit::Initialize() {
  m_nRangeMode = 0;
  LoadSettings();
  m_FileList.clear();
  m_nSelectedFile = -1;
}

void CBatchEdit::LoadSettings() {
  m_bUseDestDir = platform::GetProfileInt(kSection, "UseDestDir", 0);
  m_strDestDir = platform::PathFromShownText(platform::GetProfileString(kSection, "DestDir", "C:\\"));
  m_bCloseAfterFiltering = platform::GetProfileInt(kSection, "CloseAfterFiltering", 0);
  m_bOverwrite = platform::GetProfileInt(kSection, "Overwrite", 0);
}

void CBatchEdit::SaveSettings() const {
  platform::ProfileBatch batch;
  platform::WriteProfileInt(kSection, "UseDestDir", m_bUseDestDir);
  platform::WriteProfileString(kSection, "DestDir", m_strDestDir);
  platform::WriteProfileInt(kSection, "CloseAfterFiltering", m_bCloseAfterFiltering);
  platform::WriteProfileInt(kSection, "Overwrite", m_bOverwrite);
}

bool CBatchEdit::ValidateTimes() const {
  for (double t : {m_dLastSeconds, m_dFirstSeconds, m_dRangeFrom, m_dRangeTo})
    if (!(t >= 0.0 && t <= kMaxSeconds)) return false;
  return true;
}

int CBatchEdit::SelectedType() const {
  if (m_nSelectedRow < 0 || m_nSelectedRow >= kBatchOperationRows) return -1;
  return g_BatchOperations[m_nSelectedRow].type;
}

void CBatchEdit::OnClickOperationList(int row) {
  if (row < 0 || row >= kBatchOperationRows) return;
  m_nSelectedRow = row;
  const int type = g_BatchOperations[row].type;
  if (type == m_nLastClickedType) return;
  m_nLastClickedType = type;
  CPresetList* box = m_pPresetBox;
  switch (type) {
    case kTypeMultiFilter:
      m_PresetLister.SetName("Multifilter");
      m_PresetLister.FillPresetList(box);
      box->SetCurSel(0);
      break;
    case kBatchMp3ToWave:
    case kBatchAiffToWave:
    case kBatchWaveToAiff:
    case kBatchOggToWave:
    case kBatchFlacToWave:
      box->ResetContent();
      box->AddString(platform::LoadString(IDS_NO_PRESET_FOR_OPERATION));
      box->SetCurSel(0);
      break;
    case kBatchWaveToMp3:
      box->ResetContent();
      for (int rate : g_Mp3BitRates) box->AddString(rate == 0 ? std::string("Use Default") : Format("%dkBps", rate));
      box->SetCurSel(kDefaultMp3Row);
      break;
    case kBatchConcatenate: box->ResetContent(); break;
    case kBatchSampleRate: {
      static const char* const kDither[] = {"No Dither", "Flat Dither", "Triangle Dither", "Shaped Dither"};
      box->ResetContent();
      for (const BatchOutputFormat& f : g_BatchOutputFormats)
        box->AddString(Format("%dbits, %dkHz, %s", f.bits, f.sampleRate / 1000, kDither[f.dither & 3]));
      box->SetCurSel(kDefaultFormatRow);
      break;
    }
    case kBatchAutoLevel:
      box->ResetContent();
      box->AddString("No Presets Available");
      break;
    case kBatchVIZederorad:
      box->ResetContent();
      box->AddString("Double Click ViZederorad Filter to select preset");
      box->SetCurSel(0);
      break;
    case kBatchWaveToOgg:
      box->ResetContent();
      for (int i = 0; i < 10; ++i)
        box->AddString(i == kDefaultOggRow ? Format("%4.1f Default Compression (128k equivalent)", 0.4)
                                           : Format("%4.1f Compression Level", i / 10.0));
      box->SetCurSel(kDefaultOggRow);
      break;
    case kBatchWaveToFlac:
      box->ResetContent();
      for (int i = 0; i < 10; ++i)
        box->AddString(i == kDefaultFlacLevel ? Format("%d Default Compression", i) : Format("%d Compression Level", i));
      box->SetCurSel(kDefaultFlacLevel);
      break;
    default: {
      CVxFilter* filter = nullptr;
      if (!CreateFilterObject(type, &filter) || !filter) {
        box->ResetContent();
        break;
      }
      m_PresetLister.SetName(filter->GetShortName());
      m_PresetLister.FillPresetList(box);
      box->SetCurSel(0);
      delete filter;
      break;
    }
  }
  m_strPresetName = box->GetWindowText();
}

void CBatchEdit::OnDblClkOperationList(int row) {
  if (row < 0 || row >= kBatchOperationRows) return;
  const BatchOperation& op = g_BatchOperations[row];
  if (IsBatchOnlyOperation(op.type)) {
    platform::AfxMessageBox(IDS_NO_SETTINGS_FOR_FILTER);
    return;
  }
  OpenOperationDialog(op.name, op.type);
  platform::PumpMessages();
  IBatchHost& host = BatchHost();
  if (op.type == kTypeMultiFilter) {
    if (host.IsMultiFilterOpen()) host.MultiFilterSelectPreset(m_strPresetName);
  } else if (m_pCurrentFilter && m_pCurrentDialog) {
    host.SelectPresetByName(m_pCurrentDialog, m_strPresetName);
  }
}

void CBatchEdit::DeleteCurrentFilter() {
  if (m_pCurrentFilter) BatchHost().DeleteFilterAndDialog(m_pCurrentFilter);
  m_pCurrentFilter = nullptr;
  m_pCurrentDialog = nullptr;
}

void CBatchEdit::OpenOperationDialog(const std::string& name, int type) {
  DeleteCurrentFilter();
  IBatchHost& host = BatchHost();
  if (type == kTypeMultiFilter) {
    host.OpenMultiFilter();
    return;
  }
  if (type == kBatchNormalize) {
    host.RunNormalizeDialog();
    return;
  }
  CFilterDialogLink* dialog = host.OpenFilterDialog(type, name);
  if (!dialog) return;
  m_pCurrentDialog = dialog;
  m_pCurrentFilter = dialog->GetFilter();
  if (m_pCurrentFilter) m_pCurrentFilter->m_bExternallyOwned = true;
}

// ---------------------------------------------------------------------------------- file list

void CBatchEdit::AddFiles(const std::vector<std::string>& paths, const std::string& dialogPathName) {
  m_FileList.insert(m_FileList.end(), paths.begin(), paths.end());
  platform::WriteProfileString(kMainSection, "LastBatchPath", dialogPathName);
}

void CBatchEdit::OnDeleteFile() {
  if (m_nSelectedFile < 0 || m_nSelectedFile >= static_cast<int>(m_FileList.size())) return;
  m_FileList.erase(m_FileList.begin() + m_nSelectedFile);
  m_nSelectedFile = -1;
}

void CBatchEdit::OnRemoveAll() {
  m_FileList.clear();
  m_nSelectedFile = -1;
}

void CBatchEdit::OnMoveUp() {
  const int i = m_nSelectedFile;
  if (i <= 0 || i >= static_cast<int>(m_FileList.size())) return;
  std::swap(m_FileList[i], m_FileList[i - 1]);
  m_nSelectedFile = i - 1;
}

void CBatchEdit::OnMoveDown() {
  const int i = m_nSelectedFile;
  if (i < 0 || i + 1 >= static_cast<int>(m_FileList.size())) return;
  std::swap(m_FileList[i], m_FileList[i + 1]);
  m_nSelectedFile = i + 1;
}

// --------------------------------------------------------------------------------- batch files

void CBatchEdit::Serialize(platform::ArchiveWriter& archive) const {
  archive.WriteString(kBatchFileHeader);
  archive.WriteI32(SelectedType());
  archive.WriteI32(m_nRangeMode);
  archive.WriteDouble(m_dFirstSeconds);
  archive.WriteDouble(m_dLastSeconds);
  archive.WriteDouble(m_dRangeFrom);
  archive.WriteDouble(m_dRangeTo);
  archive.WriteString(m_strPresetName);
  archive.WriteI32(static_cast<int32_t>(m_FileList.size()));
  for (const std::string& path : m_FileList) archive.WriteString(path);
}

bool CBatchEdit::Serialize(platform::ArchiveReader& archive) {
  std::string header;
  if (!archive.ReadString(header, 64) || header != kBatchFileHeader) return false;
  int32_t type = -1, mode = 0, count = 0;
  double first = 0, last = 0, from = 0, to = 0;
  std::string preset;
  if (!archive.ReadI32(type) || !archive.ReadI32(mode) || !archive.ReadDouble(first) || !archive.ReadDouble(last) ||
      !archive.ReadDouble(from) || !archive.ReadDouble(to) || !archive.ReadString(preset, kMaxBatchString) ||
      !archive.ReadI32(count))
    return false;
  // Counts and lengths are bounded before anything is kept: a hostile file cannot make the list
  // grow beyond what a batch can hold.
  if (count < 0 || static_cast<uint32_t>(count) > kMaxBatchFiles) return false;
  std::vector<std::string> files;
  for (int32_t i = 0; i < count; ++i) {
    std::string path;
    if (!archive.ReadString(path, kMaxBatchString)) return false;
    files.push_back(std::move(path));
  }
  m_nRangeMode = mode >= 0 && mode <= 3 ? mode : 0;
  m_dFirstSeconds = first;
  m_dLastSeconds = last;
  m_dRangeFrom = from;
  m_dRangeTo = to;
  m_strPresetName = std::move(preset);
  m_FileList = std::move(files);
  m_nSelectedFile = -1;
  m_nSelectedRow = -1;
  for (int row = 0; row < kBatchOperationRows; ++row)
    if (g_BatchOperations[row].type == type) {
      m_nSelectedRow = row;
      break;
    }
  return true;
}

bool CBatchEdit::SaveBatchFile(const std::string& path) const {
  platform::ArchiveWriter archive;
  Serialize(archive);
  if (!platform::WriteFileAtomically(platform::NativePath(path), archive.Bytes())) {
    platform::AfxMessageBox(IDS_WAVE_ERR_WRITE);
    return false;
  }
  return true;
}

bool CBatchEdit::LoadBatchFile(const std::string& path) {
  const std::string native = platform::NativePath(path);
  std::error_code ec;
  if (!std::filesystem::exists(native, ec)) return false;
  // The extension decides the reader whatever its case (".WLS" is a wave list too).
  const std::string ext = platform::ToLowerAscii(GetFileExtension(native));
  if (ext == "wls") return ReadWaveList(native);
  if (ext == "xml") return ImportPlaylist(native);
  std::optional<std::string> bytes = platform::ReadWholeFile(native, kMaxBatchFileBytes);
  if (!bytes) {
    platform::AfxMessageBox(IDS_WAVE_ERR_CANNOT_OPEN);
    return false;
  }
  // Another header: silently not a batch file.
  const std::string expected = std::string(1, static_cast<char>(std::strlen(kBatchFileHeader))) + kBatchFileHeader;
  if (bytes->compare(0, expected.size(), expected) != 0) return false;
  platform::ArchiveReader archive(*bytes);
  if (!Serialize(archive)) {
    platform::AfxMessageBox(IDS_BATCH_FILE_DAMAGED);
    return false;
  }
  return true;
}

bool CBatchEdit::ReadWaveList(const std::string& path) {
  std::ifstream in(platform::NativePath(path), std::ios::binary);
  if (!in) {
    platform::AfxMessageBox(IDS_WAVE_ERR_CANNOT_OPEN);
    return false;
  }
  in.seekg(0, std::ios::end);
  const int64_t length = in.tellg();
  in.seekg(0, std::ios::beg);
  char header[kWaveListHeaderBytes];
  const size_t headerText = std::strlen(kWaveListHeader) + 1;
  if (length < static_cast<int64_t>(kWaveListHeaderBytes) || !in.read(header, sizeof header) ||
      std::memcmp(header, kWaveListHeader, headerText) != 0) {
    platform::AfxMessageBox(IDS_WAVE_ERR_CANNOT_OPEN);
    return false;
  }
  m_FileList.clear();
  m_nSelectedFile = -1;
  const int64_t records = length / static_cast<int64_t>(kWaveListRecordBytes);
  char record[kWaveListRecordBytes];
  for (int64_t i = 0; i < records; ++i) {
    if (!in.read(record, sizeof record)) break;
    // The path ends at its NUL, and never beyond the record.
    const size_t n = strnlen(record, sizeof record);
    m_FileList.push_back(platform::ToUtf8FromLegacy(std::string_view(record, n)));
  }
  return true;
}

bool CBatchEdit::ImportPlaylist(const std::string& path) {
  if (!PlaylistFactory()) return false;
  std::unique_ptr<IPlaylist> playlist = PlaylistFactory()();
  if (!playlist) return false;
  playlist->SetLibraryFolder(GetGlobals().TuneDBPath);
  if (!playlist->LoadFile(path)) return false;
  m_FileList = playlist->GetTuneList();
  m_nSelectedFile = -1;
  return true;
}

int CBatchEdit::LoadPlaylist(const std::string& name) {
  if (!PlaylistFactory()) return 1;
  std::unique_ptr<IPlaylist> playlist = PlaylistFactory()();
  if (!playlist) return 1;
  playlist->SetLibraryFolder(GetGlobals().TuneDBPath);
  if (!playlist->LoadPlaylist(name)) return 1;
  m_FileList = playlist->GetTuneList();
  m_nSelectedFile = -1;
  return 0;
}

// ------------------------------------------------------------------------------------- naming

std::string CBatchEdit::MakeOutputName(const std::string& source, const std::string& extension) const {
  std::string result = platform::NativePath(source);
  if (!extension.empty()) {
    const size_t dot = result.rfind('.');
    if (dot != std::string::npos && dot >= NameStart(result)) result.erase(dot);
    result += "." + extension;
  }
  if (m_bUseDestDir) {
    std::string folder = platform::NativePath(m_strDestDir);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder + "/" + result.substr(NameStart(result));
  }
  if (m_bOverwrite) return result;
  return MakeUniqueFileName(result, 1);
}

// ------------------------------------------------------------------------------------ the run

void CBatchEdit::OnRunBatch() {
  CVxGlobals& globals = GetGlobals();
  const int savedFastEdit = globals.SingleFileMode;
  if (!ValidateTimes()) return;
  const int type = SelectedType();
  if (type < 0) {
    platform::AfxMessageBox(IDS_BATCH_NO_FILTER);
    return;
  }
  if (m_FileList.empty()) {
    platform::AfxMessageBox(IDS_BATCH_LIST_EMPTY);
    return;
  }
  if (m_bUseDestDir) {
    const std::string folder = platform::NativePath(m_strDestDir);
    std::error_code ec;
    // A folder that is there already is never offered to be made: it is named with its fault.
    if (std::filesystem::is_directory(folder, ec) && !IsWritableFolder(folder)) {
      platform::AfxMessageBox(platform::FormatString1(kFolderUnwritable, m_strDestDir),
                              platform::MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    if (!IsWritableFolder(folder) &&
        platform::AfxMessageBox(platform::LoadFormatString1(IDS_BATCH_CREATE_DIR_QUESTION, m_strDestDir), MB_YESNO) ==
            IDYES) {
      if (!std::filesystem::create_directory(folder, ec) && !std::filesystem::is_directory(folder, ec)) {
        platform::AfxMessageBox(IDS_BATCH_CREATE_DIR_ERROR);
        return;
      }
    }
  }
  if (!m_bUseDestDir && m_bOverwrite &&
      platform::AfxMessageBox(IDS_BATCH_OVERWRITE_WARNING, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
    return;
  platform::WriteProfileString(kSection, "DestDir", m_strDestDir);
  if (type == kBatchNormalize && platform::AfxMessageBox(IDS_BATCH_NORMALIZE_IN_PLACE, MB_OKCANCEL) == IDCANCEL) return;

  const std::string rowName = g_BatchOperations[m_nSelectedRow].name;
  if (!IsBatchOnlyOperation(type)) {
    OpenOperationDialog(rowName, type);
    platform::PumpMessages();
  }
  // The Multi-Filter (open before, or just opened for a chain preset) takes no edits while the
  // batch runs its chain or any other operation; it is given back however the run ends.
  DriverShell().EnableMultiFilterControls(false);
  struct GiveBack {
    ~GiveBack() { DriverShell().EnableMultiFilterControls(true); }
  } giveBack;
  if (type == kBatchConcatenate) {
    ConcatenateFiles();
    return;
  }
  if (type == kBatchAutoLevel) {
    AutoLevelFiles();
    return;
  }

  platform::BeginStatusProgress(0, 100 * static_cast<int64_t>(m_FileList.size()));
  const uint32_t savedWarnings = globals.WarningFlags;
  globals.SingleFileMode = 0;
  globals.WarningFlags &= ~settings::kWarnPitchLengthChange;
  g_Abort = 0;
  bool aborted = false;
  // The files done and not done, by name, for the account at the end of the run.
  std::vector<std::string> done, notDone;
  auto nameOf = [](const std::string& entry) { return GetFileNamePart(platform::NativePath(entry)); };
  // Every file's step is followed by the abort test and the next file, whatever the step made:
  // a cancelled filter run leaves no destination and must still stop the batch.
  size_t i = 0;
  for (; i < m_FileList.size(); ++i) {
    // A copy: the list may change while the step pumps messages.
    const std::string entry = m_FileList[i];
    const FileOutcome outcome = RunFileStep(type, rowName, entry);
    switch (outcome.kind) {
      case FileOutcome::kDone: done.push_back(nameOf(entry)); break;
      case FileOutcome::kKept: notDone.push_back(nameOf(entry) + kFileKept); break;
      case FileOutcome::kNoResult: notDone.push_back(nameOf(entry)); break;
      case FileOutcome::kFailed:
        if (!outcome.message.empty()) platform::AfxMessageBox(outcome.message, MB_ICONEXCLAMATION);
        notDone.push_back(nameOf(entry));
        break;
      case FileOutcome::kStop: {
        for (size_t k = i; k < m_FileList.size(); ++k) notDone.push_back(nameOf(m_FileList[k]));
        EndRun(false, false, savedFastEdit, savedWarnings);
        platform::AfxMessageBox(outcome.message + "\n\n" + kRunStopped + "\n" +
                                    RunSummary(done, notDone),
                                MB_ICONEXCLAMATION);
        return;
      }
    }
    if (g_Abort) {
      aborted = true;
      ++i;
      break;
    }
    platform::UpdateStatusProgress(100 * static_cast<int64_t>(i));
  }
  for (; i < m_FileList.size(); ++i) notDone.push_back(nameOf(m_FileList[i]));
  EndRun(true, aborted, savedFastEdit, savedWarnings, notDone.empty() ? std::string() : RunSummary(done, notDone));
}

void CBatchEdit::EndRun(bool completed, bool aborted, int savedFastEdit, uint32_t savedWarnings,
                        const std::string& summary) {
  CVxGlobals& globals = GetGlobals();
  globals.SingleFileMode = savedFastEdit;
  globals.WarningFlags = savedWarnings;
  DeleteCurrentFilter();
  platform::EndBusy();
  if (!completed) return;
  platform::ShowStatusText(platform::LoadString(IDS_READY));
  if (!aborted && globals.UseSounds && !globals.ChimeSoundPath.empty()) BatchHost().PlayFileToEnd(globals.ChimeSoundPath);
  if (summary.empty())
    platform::AfxMessageBox(IDS_BATCH_COMPLETE);
  else
    platform::AfxMessageBox(platform::LoadString(IDS_BATCH_COMPLETE) + summary);
}

CBatchEdit::FileOutcome CBatchEdit::RunFileStep(int type, const std::string& rowName, const std::string& entry) {
  struct Conversion {
    int type;
    const char* extension;
    bool waveSource;
  };
  static constexpr Conversion kConversions[] = {
      {kBatchMp3ToWave, "wav", false}, {kBatchWaveToMp3, "mp3", true},  {kBatchAiffToWave, "wav", false},
      {kBatchWaveToAiff, "aif", true}, {kBatchWaveToOgg, "ogg", true},  {kBatchOggToWave, "wav", false},
      {kBatchWaveToFlac, "flac", true}, {kBatchFlacToWave, "wav", false},
  };
  const Conversion* conversion = nullptr;
  for (const Conversion& c : kConversions)
    if (c.type == type) conversion = &c;
  if (!conversion) return RunDocumentStep(type, rowName, entry);

  // A failed FLAC decoding is the one conversion failure after which the run goes on.
  const FileOutcome::Kind failure = type == kBatchFlacToWave ? FileOutcome::kFailed : FileOutcome::kStop;
  auto fail = [&](FileFault fault, const std::string& path, int error = 0) {
    return FileOutcome{failure, FaultMessage(fault, path, rowName, error)};
  };
  const std::string source = platform::NativePath(entry);
  if (const FileFault fault = SourceFault(source, conversion->waveSource); fault != FileFault::kNone)
    return fail(fault, source);
  std::string output = MakeOutputName(entry, conversion->extension);
  if (!OutputWritable(output)) return fail(FileFault::kUnwritable, output);
  if (!ConfirmReplace(output)) return {FileOutcome::kKept, {}};
  CWaveBuffer work(kWorkSamples, kWorkSamples);
  errno = 0;
  const bool converted = RunConversion(type, source, output, work);
  // A conversion into a wave file leaves its writer's error in the work buffer; of errno, which
  // any call may have left, only a cause that can come of a write alone is taken.
  const int leftErrno = errno;
  const bool writeCause =
      leftErrno == ENOSPC || leftErrno == EDQUOT || leftErrno == EIO || leftErrno == EFBIG || leftErrno == EROFS;
  const int writeErrno = work.GetWriteError() != 0 ? work.GetWriteError() : writeCause ? leftErrno : 0;
  work.Close();
  if (!converted) {
    const FileFault fault = ConversionFault(output, writeErrno);
    return fail(fault, fault == FileFault::kNotDecoded ? source : output, writeErrno);
  }
  platform::PumpMessages();
  return {};
}

bool CBatchEdit::ConfirmReplace(std::string& output) const {
  std::error_code ec;
  if (m_bOverwrite || !std::filesystem::exists(output, ec)) return true;
  const std::string question = platform::LoadFormatString1(IDS_EDIT_REPLACE_OR_RENAME, output);
  if (platform::MessageBox(question, "File Replace", MB_YESNO) == IDYES) return true;
  const std::string extension = GetFileExtension(output);
  platform::FileDialogRequest request;
  request.save = true;
  request.filter = platform::ToUpperAscii(extension) + " File (*." + extension + ")|*." + extension +
                   "|All files (*.*)|*.*||";
  request.defaultExtension = extension;
  request.initialName = output;
  request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_PATHMUSTEXIST | platform::OFN_ENABLESIZING;
  const std::optional<std::string> chosen = platform::RequestFileName(request);
  if (!chosen || chosen->empty()) return false;
  output = *chosen;
  return true;
}

bool CBatchEdit::RunConversion(int type, const std::string& source, const std::string& output, CWaveBuffer& work) {
  auto selection = [&](int fallback, int limit) {
    const int index = m_pPresetBox->GetCurSel();
    return index < 0 || index >= limit ? fallback : index;
  };
  const EncoderFunctions& encoders = Encoders();
  switch (type) {
    case kBatchMp3ToWave: {
      const WaveConverter& convert = Converters().mp3;
      return convert && !ConversionFailed(ConverterKind::Mp3, convert(&work, output, source));
    }
    case kBatchWaveToMp3: {
      const int index = selection(kDefaultMp3Row, kMp3RateCount);
      const bool vbr = index == 0 && platform::GetProfileInt(kMainSection, "MP3useVBR", 0) != 0;
      const int rate = g_Mp3BitRates[index];
      const int quality = platform::GetProfileInt(kMainSection, "MP3VBRQuality", 5);
      if (Mp3LibraryEncoderInUse() && encoders.encodeMp3) {
        Mp3EncodeOptions options;
        if (rate != 0) options.bitRate = rate;
        options.vbr = vbr;
        options.quality = quality;
        return encoders.encodeMp3(source, output, options) == 0;
      }
      if (encoders.externalEncoderArguments && encoders.runExternalEncoder) {
        // The preferences' command-line encoder, as Save As runs it: an argument vector, and the
        // output replaced only after the encoder succeeded.
        // Its VBR level follows the bit rate: "Use Default" takes the preferences' bit rate there, not
        // the lowest level that a rate of 0 would give.
        const int lineRate = vbr && rate == 0 ? platform::GetProfileInt(kMainSection, "MP3DefBitRate", 128) : rate;
        return encoders.runExternalEncoder({}, encoders.externalEncoderArguments(lineRate, source, output, 0, vbr),
                                           output) == 0;
      }
      return false;
    }
    case kBatchAiffToWave: {
      const WaveConverter& convert = Converters().aiff;
      return convert && !ConversionFailed(ConverterKind::Aiff, convert(&work, output, source));
    }
    case kBatchWaveToAiff:
      return work.Open(source, true) == 0 && encoders.convertToAiff && encoders.convertToAiff(output, &work) == 0;
    case kBatchWaveToOgg:
      // The quality of row i is i / 10; the encoder takes it in tenths.
      return work.Open(source, true) == 0 && encoders.encodeOgg &&
             encoders.encodeOgg(&work, source, output, 0, 0, selection(kDefaultOggRow, 10), false, nullptr) == 0;
    case kBatchOggToWave: {
      const WaveConverter& convert = Converters().ogg;
      return convert && !ConversionFailed(ConverterKind::Ogg, convert(&work, output, source));
    }
    case kBatchWaveToFlac: {
      int level = m_pPresetBox->GetCurSel();
      if (level < 0 || level > 10) level = kDefaultFlacLevel;
      return encoders.encodeFlac && encoders.encodeFlac(source, output, level, false, nullptr) == 0;
    }
    case kBatchFlacToWave: {
      const WaveConverter& convert = Converters().flac;
      return convert && !ConversionFailed(ConverterKind::Flac, convert(&work, output, source));
    }
    default: return false;
  }
}

CBatchEdit::FileOutcome CBatchEdit::RunDocumentStep(int type, const std::string& rowName, const std::string& entry) {
  IBatchHost& host = BatchHost();
  const std::string source = platform::NativePath(entry);
  IDriverDocument* document = host.OpenDocument(source);
  if (!document) {
    const FileFault fault =
        SourceFault(source, false) == FileFault::kUnreadable ? FileFault::kUnreadable : FileFault::kNotOpened;
    return {FileOutcome::kStop, FaultMessage(fault, source, rowName)};
  }
  platform::PumpMessages();
  GetGlobals().WarningFlags &= ~settings::kWarnPitchLengthChange;
  if (IDriverView* view = document->GetView()) {
    auto ms = [](double seconds) { return static_cast<double>(static_cast<int32_t>(seconds * 1000.0)); };
    switch (m_nRangeMode) {
      case 1: view->SelectLastMs(ms(m_dLastSeconds)); break;
      case 2: view->SelectMs(0, ms(m_dFirstSeconds)); break;
      case 3: view->SelectMs(ms(m_dRangeFrom), ms(m_dRangeTo)); break;
      default: view->SelectMs(0, 0); break;
    }
  }

  if (type == kBatchNormalize) {
    document->GainNormalize(platform::GetProfileInt("GainNormalize", "LastGain", 0) / 10.0);
  } else if (type == kBatchSampleRate) {
    int index = m_pPresetBox->GetCurSel();
    if (index < 0 || index >= kOutputFormatCount) index = kDefaultFormatRow;
    const BatchOutputFormat& f = g_BatchOutputFormats[index];
    std::string output = MakeOutputName(entry, "wav");
    if (!ConfirmReplace(output)) return {FileOutcome::kKept, {}};
    // A conversion that failed has said why, with its file; it is not one of the files done.
    if (!document->ChangeSampleRate(f.sampleRate, f.bits, f.dither, output)) return {FileOutcome::kFailed, {}};
  } else {
    bool completed = true;
    if (type == kTypeMultiFilter) {
      host.MultiFilterSelectPreset(m_strPresetName);
      completed = host.MultiFilterRun() != 0;
    } else {
      OpenOperationDialog(rowName, type);
      if (m_pCurrentDialog) {
        if (type != kBatchVIZederorad) host.SelectPresetByName(m_pCurrentDialog, m_strPresetName);
        completed = host.RunDialogFilter(m_pCurrentDialog) != 0;
      }
    }
    platform::PumpMessages();
    // A run that failed has said why itself; one the user cancelled needs no word. A destination
    // the document had before the run (an earlier result, or one the user saved under a name) is
    // left as it was and is no result of this run: it does not take the output's name.
    if (!completed) return {FileOutcome::kFailed, {}};
    // The result, filtered into a working destination, now takes the output's name.
    std::string output = MakeOutputName(entry, "");
    const std::string destination = document->GetDestPath();
    if (destination.empty()) return {FileOutcome::kNoResult, {}};  // the run wrote nothing (or was cancelled)
    if (platform::SamePath(output, source)) {
      // Overwrite without a destination folder: the source is closed before its file is replaced.
      document->SetDestMadeByRun(false);
      document->SetModifiedFlag(false);
      document->SetCloseDuringOperation(true);
      document->SaveAndClose();
      platform::PumpMessages();
      // A move that failed has said why, with its file; the user's file is as it was.
      const bool moved = EditEngine().MoveWaveFile(destination, output, !m_bOverwrite);
      document = host.OpenDocument(output);
      if (!moved) return {FileOutcome::kFailed, {}};
      if (!document) return {};
    } else {
      if (!EditEngine().MoveWaveFile(destination, output, !m_bOverwrite)) {
        // The user kept the existing file, or the result could not take its name: the result stays
        // in the document's working destination. A move that failed has said why, with its file
        // (a destination that holds no sound, a write the system refused).
        std::error_code ec;
        if (std::filesystem::exists(output, ec)) return {FileOutcome::kKept, {}};
        return {FileOutcome::kFailed, {}};
      }
      document->SetDestPath(output);
      if (CWaveBuffer* wave = document->GetDestWave()) {
        wave->Open(output, true);
        wave->Close();
      }
      document->SetDestMadeByRun(false);
    }
  }
  document->UpdateAllViews();
  if (m_bCloseAfterFiltering) {
    document->SetCloseDuringOperation(true);
    document->SaveAndClose();
  }
  return {};
}

// ------------------------------------------------------------------------------ concatenation

void CBatchEdit::ConcatenateFiles() {
  if (m_FileList.size() < 2) return;
  std::string output = MakeOutputName(m_FileList[0], "wav");
  uint32_t bytes = 0;
  int rate0 = 0, channels0 = 0, bits0 = 0;
  if (!WaveInfo(platform::NativePath(m_FileList[0]), &bytes, &rate0, &channels0, &bits0)) {
    platform::AfxMessageBox(platform::LoadFormatString1(IDS_CONCAT_FORMAT_MISMATCH, m_FileList[0]));
    return;
  }
  for (size_t i = 1; i < m_FileList.size(); ++i) {
    int rate = 0, channels = 0, bits = 0;
    if (!WaveInfo(platform::NativePath(m_FileList[i]), &bytes, &rate, &channels, &bits) || rate != rate0 ||
        channels != channels0 || bits != bits0) {
      platform::AfxMessageBox(platform::LoadFormatString1(IDS_CONCAT_FORMAT_MISMATCH, m_FileList[i]));
      return;
    }
  }
  // An existing output is replaced only when the user agrees (or Overwrite is set).
  if (!ConfirmReplace(output)) return;
  platform::BeginWaitCursor();
  g_Abort = 0;
  const int64_t count = static_cast<int64_t>(m_FileList.size());
  platform::BeginStatusProgress(0, 100 * count);
  // The files are joined in a working file beside the output, which takes the output's name only
  // when every file went in: the output may be the first source itself (overwrite without a
  // destination folder), and a failed or cancelled join must leave it as it was.
  const std::string working = WorkingNameBeside(output);
  bool ok = !working.empty();
  int64_t done = 0;
  for (int64_t i = 0; ok && i < count; ++i) {
    uint32_t offset = 0;
    if (i > 0 && !WaveInfo(working, &offset, nullptr, nullptr, nullptr)) ok = false;
    if (ok && !EditEngine().CopyRangeToFile(platform::NativePath(m_FileList[i]), working, 0, 0, offset)) ok = false;
    if (!ok) break;
    done = i + 1;
    platform::UpdateStatusProgress(100 * i);
    if (g_Abort) break;
  }
  platform::EndBusy();
  platform::EndWaitCursor();
  const bool complete = ok && done == count;
  if (complete && EditEngine().RenameFile(working, output, true) == 0) {
    platform::AfxMessageBox(platform::LoadFormatString1(IDS_CONCAT_COMPLETE, output));
    return;
  }
  if (!working.empty()) RemoveQuietly(working);
  platform::AfxMessageBox(
      platform::LoadFormatString1(ok && !complete ? IDS_CONCAT_CANCELLED : IDS_CONCAT_FAILED, output));
}

// ---------------------------------------------------------------------------- automatic levelling

void CBatchEdit::AutoLevelFiles() {
  if (m_FileList.empty()) return;
  platform::BeginWaitCursor();
  struct Level {
    double peak = 0;
    double level = 0;
  };
  std::vector<Level> levels(m_FileList.size());
  const double fullScale = g_FullScaleMax.load();
  auto fail = [&](int code, const std::string& path) {
    ShowOpenError(code, path);
    platform::EndWaitCursor();
  };

  // Pass 1: each file's peak and RMS level from the peak-file builder.
  for (size_t i = 0; i < m_FileList.size(); ++i) {
    const std::string path = platform::NativePath(m_FileList[i]);
    platform::ShowStatusText(platform::LoadFormatString1(IDS_NORMALIZE_PEAK_DETECTING, GetFileNamePart(path)));
    CWaveBuffer work(kWorkSamples, kWorkSamples);
    if (const int rc = work.Open(path, true); rc != 0) return fail(rc, path);
    platform::PumpMessages();
    CPeakFile peaks;
    peaks.m_nFramesPerPeak = kFramesPerPeak;
    if (peaks.BuildFromBuffer(work, 0, 0, nullptr, 0) != 0)
      platform::AfxMessageBox(platform::LoadFormatString1(IDS_AUTOLEVEL_PEAK_ERROR, work.GetFileName()));
    work.Close();
    levels[i].peak = std::min<double>(std::max(peaks.m_nLeftMax, peaks.m_nRightMax), fullScale);
    levels[i].level = peaks.m_dLevel > 0 ? peaks.m_dLevel : levels[i].peak;
  }

  // The loudest file and the one with the largest crest factor decide the common level.
  size_t p = 0, r = 0;
  for (size_t i = 1; i < levels.size(); ++i) {
    if (levels[i].peak > levels[p].peak) p = i;
    auto crest = [&](size_t k) { return levels[k].level > 0 ? levels[k].peak / levels[k].level : 0.0; };
    if (crest(i) > crest(r)) r = i;
  }
  if (levels[p].peak <= 0) {
    platform::ShowStatusText(platform::LoadString(IDS_READY));
    platform::AfxMessageBox(IDS_AUTOLEVEL_ALL_SILENT);
    platform::EndWaitCursor();
    return;
  }
  double target = fullScale * levels[p].level / levels[p].peak;
  if (levels[r].level > 0 && target * levels[r].peak / levels[r].level > fullScale)
    target = fullScale * levels[r].level / levels[r].peak;

  // Pass 2: every file scaled to the target level; an existing output the user keeps is left out.
  std::vector<std::string> done, kept;
  for (size_t i = 0; i < m_FileList.size(); ++i) {
    const std::string path = platform::NativePath(m_FileList[i]);
    platform::ShowStatusText(platform::LoadFormatString1(IDS_NORMALIZE_SCALING, GetFileNamePart(path)));
    platform::PumpMessages();
    const double gain = levels[i].level > 0 ? target / levels[i].level : 1.0;
    std::string output = MakeOutputName(m_FileList[i], "wav");
    if (!ConfirmReplace(output)) {
      kept.push_back(GetFileNamePart(path) + kFileKept);
      continue;
    }
    CWaveBuffer work(kWorkSamples, kWorkSamples);
    if (const int rc = work.Open(path, true); rc != 0) return fail(rc, path);
    // A file never reads and writes itself: its levelled copy replaces it once complete.
    const bool inPlace = platform::SamePath(output, path);
    const std::string written = inPlace ? WorkingNameBeside(output) : output;
    errno = 0;
    const bool ok = !written.empty() &&
                    EditEngine().ApplyGainCurve(work, 0, work.GetDataSize(), written, 1, gain, gain, 0.0, 0.0);
    const int writeErrno = errno;
    work.Close();
    if (ok && (!inPlace || EditEngine().RenameFile(written, output, true) == 0)) {
      done.push_back(GetFileNamePart(path));
      continue;
    }
    if (inPlace && !written.empty()) RemoveQuietly(written);
    const FileFault fault =
        ConversionFault(output, writeErrno) == FileFault::kDiskFull ? FileFault::kDiskFull : FileFault::kUnwritable;
    std::vector<std::string> notDone = kept;
    for (size_t k = i; k < m_FileList.size(); ++k) notDone.push_back(GetFileNamePart(platform::NativePath(m_FileList[k])));
    const bool writeCause = writeErrno == ENOSPC || writeErrno == EDQUOT || writeErrno == EIO || writeErrno == EFBIG;
    platform::AfxMessageBox(FaultMessage(fault, output, {}, writeCause ? writeErrno : 0) + "\n\n" + kRunStopped + "\n" +
                                RunSummary(done, notDone),
                            MB_ICONEXCLAMATION);
    platform::EndWaitCursor();
    return;
  }
  platform::ShowStatusText(platform::LoadString(IDS_READY));
  if (kept.empty())
    platform::AfxMessageBox(IDS_BATCH_COMPLETE);
  else
    platform::AfxMessageBox(platform::LoadString(IDS_BATCH_COMPLETE) + RunSummary(done, kept));
  platform::EndWaitCursor();
}
