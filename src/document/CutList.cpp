#include "document/CutList.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "document/FileProblems.h"
#include "document/WaveUtils.h"
#include "platform/Archive.h"
#include "platform/FileModes.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "platform/WorkingCopies.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"
#include "wave/PeakFile.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveIO.h"
#include "wave/WriteFailure.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kMaxStreamBytes = 0xFFFFFFFFll;  // positions are 32-bit
constexpr uint32_t kNewOpenDataOffset = 44;
constexpr int64_t kCommitBlock = 4096;
// Bounds of what a session file may hold before anything is allocated for it.
constexpr size_t kMaxSessionFileBytes = 64u << 20;
constexpr size_t kMaxSessionPath = 4096;
constexpr size_t kMaxSessionLabel = 1024;
constexpr size_t kMaxTagLength = 64;
// The smallest stored edit: class reference, two empty strings, five positions, format, type.
constexpr uint32_t kMinStoredEditBytes = 2 + 1 + 1 + 5 * 4 + 18 + 4;
constexpr const char* kSesTmpMark = "_sesTmp";

std::string Narrow(const fs::path& p) { return p.string(); }

// "%H:%M:%S" or "%M:%S" of whole seconds; hours count on past a day.
std::string FormatClock(int64_t seconds) {
  char text[64];
  const int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h > 0)
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(h), static_cast<long long>(m),
                  static_cast<long long>(s));
  else
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(m), static_cast<long long>(s));
  return text;
}

bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
  return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
         a.nBlockAlign == b.nBlockAlign && a.wBitsPerSample == b.wBitsPerSample;
}

// The sample format and the sample bytes a wave file really holds (a data chunk that claims more
// than the file has counts only what is there).
bool ReadWaveData(const std::string& path, WAVEFORMATEX* format, int64_t* dataBytes) {
  wave::MMCKINFO data;
  std::unique_ptr<wave::RiffFile> handle;
  WAVEFORMATEX f;
  if (CWaveIO::OpenWaveFile(path, nullptr, handle, &data, &f) != 0) return false;
  const int64_t present = handle->FileSize() - data.dwDataOffset;
  if (format) *format = f;
  if (dataBytes) *dataBytes = std::max<int64_t>(0, std::min<int64_t>(data.cksize, present));
  return true;
}

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<prefix><digits><suffix>"
bool MatchesNumbered(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (name.size() <= prefix.size() + suffix.size()) return false;
  if (name.substr(0, prefix.size()) != prefix || name.substr(name.size() - suffix.size()) != suffix) return false;
  return IsDigits(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

fs::path CanonicalFolder(const fs::path& folder) {
  std::error_code ec;
  fs::path c = fs::canonical(folder.empty() ? fs::path(".") : folder, ec);
  return ec ? fs::path() : c;
}

class NoHistorySink : public ICutListHistorySink {};

}  // namespace

ICutListHistorySink*& HistoryPaneSink() {
  static NoHistorySink none;
  static ICutListHistorySink* sink = &none;
  return sink;
}

std::string GetEditTypeText(const CQueEdit& edit) {
  switch (edit.type) {
    case kEditCut: return "Cut";
    case kEditPasteOver: return "Paste Over";
    case kEditPasteMix: return "Paste Mix";
    case kEditPasteInsert: return "Paste Insert";
    case kEditInterpolate:
      return platform::EqualsNoCase(edit.label, "Interpolate") ? edit.label : edit.label + " Filter";
    case kEditOpen: return "Open";
    case kEditSave: return "Save";
    case kEditFilter: return edit.label + " Filter";
    default: return "unknown";
  }
}

CCutList::CCutList() = default;
CCutList::~CCutList() {
  ClearSegments();
  ClearEdits();
}

CCutList::SegmentPtr CCutList::MakeSegment(const std::string& path, int64_t start, int64_t end, int64_t fileOffset,
                                           const CQueEdit* source) {
  auto s = std::make_unique<Segment>();
  s->path = path;
  s->start = start;
  s->end = end;
  s->fileOffset = fileOffset;
  s->source = source;
  return s;
}

std::vector<CCutList::SegmentView> CCutList::GetSegments() const {
  std::vector<SegmentView> out;
  for (const auto& s : m_Segments) out.push_back({s->path, s->start, s->end, s->fileOffset});
  return out;
}

// ---------------------------------------------------------------- open and the session's files

std::string CCutList::GetSessionFileName(const std::string& wavePath) {
  return CWaveUtils::GetSessionFileName(wavePath);
}

int CCutList::Open(const std::string& wavePath, const WAVEFORMATEX& format, uint32_t dataBytes, bool noSession) {
  ClearSegments();
  ClearEdits();
  m_bNoSession = noSession;
  m_strSessionPath = GetSessionFileName(wavePath);
  m_strWavePath = wavePath;
  m_Format = format;
  m_bReadFailed = false;
  m_nPosition = 0;
  m_nSegment = 0;

  bool loaded = LoadSession();
  // A session whose opening reads this very file at another length was made of another state of it
  // (the file was written since, by Classic Edit or by another program): its edits would rebuild a
  // stream the file no longer holds, and undoing them all would not give the file back. Its edits go
  // and a new session starts from the file as it is.
  if (loaded && fs::path(m_Edits.front()->wavePath).lexically_normal() == fs::path(wavePath).lexically_normal() &&
      m_Edits.front()->end != static_cast<int64_t>(dataBytes)) {
    DeclineRecovery();
    loaded = false;
  }
  const bool corrupt = !loaded && m_bSessionCorrupt;
  if (loaded && !CheckSessionFiles()) {
    const int answer = m_bNoSession ? platform::IDNO
                                    : platform::MessageBox(platform::LoadString(IDS_DOC_SESSION_CORRUPT), {},
                                                           platform::MB_YESNOCANCEL | platform::MB_ICONSTOP);
    if (answer == platform::IDYES) {
      RecoverSession();
      loaded = LoadSession() && CheckSessionFiles();
    } else {
      DeclineRecovery();
      loaded = false;
    }
  } else if (corrupt && !m_bNoSession) {
    // Nothing of a damaged archive can be recovered; the question still tells the user that the
    // edits are gone, and either answer starts afresh (the new session replaces the file).
    platform::MessageBox(platform::LoadString(IDS_DOC_SESSION_CORRUPT), {},
                         platform::MB_YESNOCANCEL | platform::MB_ICONSTOP);
  }
  if (!loaded) NewSession(dataBytes);
  if (!BuildPeakFiles()) return -1;
  BuildSegments();
  m_FileMark = FindFileMark(dataBytes);
  m_bOpen = true;
  return 0;
}

CCutList::StreamMark CCutList::FindFileMark(uint32_t dataBytes) {
  const StreamMark open{0, m_Edits.front()->serial};
  if (fs::path(m_Edits.front()->wavePath).lexically_normal() == fs::path(m_strWavePath).lexically_normal())
    return open;
  // A Save Source wrote some entry's stream into the file and set the recording aside for the
  // history to open on: the entry saved last is looked for from the newest back (edits made after
  // that save may follow it).
  const int current = m_nCurrentEdit;
  StreamMark found{-2, 0};
  for (int entry = static_cast<int>(m_Edits.size()) - 1; entry >= 0; --entry) {
    SelectEdit(entry);
    if (StreamIsFile(dataBytes)) {
      found = GetStreamMark();
      break;
    }
  }
  SelectEdit(current);
  return found;
}

bool CCutList::StreamIsFile(uint32_t dataBytes) {
  if (m_nTotal != static_cast<int64_t>(dataBytes)) return false;
  std::unique_ptr<wave::RiffFile> file;
  wave::MMCKINFO data;
  WAVEFORMATEX format;
  if (CWaveIO::OpenWaveFile(m_strWavePath, nullptr, file, &data, &format) != 0 || !SameFormat(format, m_Format) ||
      file->Seek(data.dwDataOffset, 0) < 0)
    return false;
  Rewind();
  std::vector<uint8_t> fromStream(1 << 16), fromFile(1 << 16);
  bool same = true;
  for (int64_t left = m_nTotal; same && left > 0;) {
    const int64_t want = std::min<int64_t>(left, static_cast<int64_t>(fromStream.size()));
    same = Read(fromStream.data(), want) == want && file->Read(fromFile.data(), want) == want &&
           std::equal(fromStream.begin(), fromStream.begin() + want, fromFile.begin());
    left -= want;
  }
  CloseSegmentFiles();
  Rewind();
  m_bReadFailed = false;
  return same;
}

void CCutList::NewSession(uint32_t dataBytes) {
  ClearSegments();
  ClearEdits();
  auto open = std::make_unique<CQueEdit>();
  open->type = kEditOpen;
  open->wavePath = m_strWavePath;
  open->start = 0;
  open->end = open->newEnd = dataBytes;
  open->fileOffset = 0;
  open->dataOffset = kNewOpenDataOffset;
  m_Edits.push_back(std::move(open));
  m_nTotal = dataBytes;
  m_nPosition = 0;
  m_nCurrentEdit = 0;
  SaveSession();
}

bool CCutList::IsEditFileGood(const CQueEdit& edit) const {
  if (edit.type == kEditCut || edit.type == kEditPasteMix || edit.type == kEditSave) return true;
  if (edit.wavePath.empty()) return false;
  WAVEFORMATEX f;
  int64_t data = 0;
  if (!ReadWaveData(edit.wavePath, &f, &data) || !SameFormat(f, m_Format)) return false;
  const int64_t length = edit.type == kEditFilter ? edit.newEnd - edit.start : edit.end - edit.start;
  return edit.fileOffset + length <= data;
}

bool CCutList::CheckSessionFiles() {
  return std::all_of(m_Edits.begin(), m_Edits.end(), [this](const auto& e) { return IsEditFileGood(*e); });
}

bool CCutList::RecoverSession() {
  ClearSegments();
  size_t firstBad = 0;
  while (firstBad < m_Edits.size() && IsEditFileGood(*m_Edits[firstBad])) ++firstBad;
  DropEditsFrom(firstBad);
  m_nCurrentEdit = static_cast<int>(m_Edits.size()) - 1;
  if (!m_Edits.empty()) SaveSession();
  return true;
}

void CCutList::DeclineRecovery() {
  ClearSegments();
  DropEditsFrom(1);
  ClearEdits();
  if (!m_bNoSession && !m_strSessionPath.empty()) ::unlink(m_strSessionPath.c_str());
}

void CCutList::DropEditsFrom(size_t index, bool withOpenFile) {
  while (m_Edits.size() > index) {
    const CQueEdit& e = *m_Edits.back();
    // The Open edit's file is the recording or its moved-aside original: only discarding the
    // whole session lets that copy go.
    const bool keep = e.type == kEditOpen && !withOpenFile;
    if (!m_bNoSession && !keep && !e.wavePath.empty() && e.wavePath != m_strWavePath) DeleteSessionFile(e.wavePath);
    m_Edits.pop_back();
  }
}

bool CCutList::BuildPeakFiles() {
  CPeakFile peaks;
  for (auto& e : m_Edits) {
    if (e->type == kEditCut || e->type == kEditPasteMix || e->type == kEditSave || e->wavePath.empty()) continue;
    if (!e->peaks.empty()) continue;
    if (e->type == kEditFilter) {
      // The peak file covers the processed data, which ends at new end.
      CQueEdit span = *e;
      span.end = e->newEnd;
      if (!peaks.LoadPeakFile(span, m_Format, m_nFramesPerPeak)) return false;
      e->peaks = std::move(span.peaks);
      e->markerCount = span.markerCount;
      std::memcpy(e->markers, span.markers, sizeof e->markers);
    } else if (!peaks.LoadPeakFile(*e, m_Format, m_nFramesPerPeak)) {
      return false;
    }
  }
  return true;
}

void CCutList::RebuildPeakFiles() {
  ClearSegments();
  CPeakFile peaks;
  const CQueEdit* current = m_nCurrentEdit >= 0 ? m_Edits[static_cast<size_t>(m_nCurrentEdit)].get() : nullptr;
  for (auto& e : m_Edits) {
    if (e->type == kEditCut || e->wavePath.empty()) continue;
    peaks.BuildPeakFile(e->wavePath, 0, 0, current ? current->markerCount : 0, current ? current->markers : nullptr);
    e->peaks.clear();
  }
  BuildPeakFiles();
  BuildSegments();
}

// ---------------------------------------------------------------- the gate of files

bool CCutList::IsSessionFile(const std::string& path, bool forDeletion) const {
  if (path.empty() || m_strWavePath.empty()) return false;
  const fs::path p(path);
  if (!p.is_absolute()) return false;
  for (const auto& part : p)
    if (part == "." || part == "..") return false;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(p, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) return false;  // links, folders, devices
  const fs::path folder = CanonicalFolder(p.parent_path());
  if (folder.empty()) return false;
  const std::string name = Narrow(p.filename());

  const fs::path wave = fs::weakly_canonical(fs::path(m_strWavePath), ec);
  if (ec) return false;
  const fs::path waveFolder = wave.parent_path();
  if (!forDeletion && (path == m_strWavePath || folder / name == wave)) return true;

  // A peak file is ours when the wave name it belongs to is.
  if (platform::ExtensionIs(p, "pkf")) {
    const std::string stem = name.substr(0, name.size() - 4);
    if (folder == waveFolder && stem == Narrow(wave.stem())) return false;  // the recording's own
    for (const char* ext : {".wav", ".WAV"})
      if (IsSessionFile(Narrow(folder / (stem + ext)), forDeletion)) return true;
    return false;
  }

  if (folder == waveFolder) {
    // "<title>_sesTmp<n>.<ext>": the recording moved aside by a commit over it.
    std::string title = Narrow(wave.stem());
    const size_t mark = title.find(kSesTmpMark);
    title = mark == std::string::npos ? title + kSesTmpMark : title.substr(0, mark + std::strlen(kSesTmpMark));
    std::string ext = Narrow(wave.extension());
    if (MatchesNumbered(name, title, ext) || name == title + ext) return true;
    // "vxt<n>_<title>.wav" working files beside the recording, made while the setting put working
    // files there: they stay the session's own when it is turned off since, or the session could not
    // be opened again and its edits would be lost.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".wav") {
      const size_t underscore = name.find('_');
      if (underscore != std::string::npos && MatchesNumbered(name.substr(0, underscore), "vxt", "") &&
          Narrow(wave.stem()).rfind(name.substr(underscore + 1, name.size() - underscore - 5), 0) == 0)
        return true;
    }
  }
  const fs::path temp = CanonicalFolder(fs::path(GetTempFolderString()));
  if (!temp.empty() && folder == temp && MatchesNumbered(name, "vxtmp", ".wav")) return true;
  // A working file the program made in the working folder of the time and handed to this session
  // stays the session's own when the user has chosen another working folder since.
  return platform::SessionHoldsWorkingFile(m_strSessionPath, path);
}

bool CCutList::DeleteSessionFile(const std::string& path) {
  if (!IsSessionFile(path, true)) return false;
  // unlink never follows a link in the last component, and the gate refused links already.
  const bool removed = ::unlink(path.c_str()) == 0;
  const std::string peak = GetPeakFileNameFor(path);
  if (IsSessionFile(peak, true)) ::unlink(peak.c_str());
  return removed;
}

// ---------------------------------------------------------------- session file

bool CCutList::SaveSession() {
  if (m_bNoSession || m_strSessionPath.empty() || m_Edits.empty()) return false;
  platform::ArchiveWriter ar;
  auto writeFormat = [&ar](const WAVEFORMATEX& f) {
    ar.WriteU16(f.cbSize);
    ar.WriteU32(f.nAvgBytesPerSec);
    ar.WriteU16(f.nBlockAlign);
    ar.WriteU16(f.nChannels);
    ar.WriteU32(f.nSamplesPerSec);
    ar.WriteU16(f.wBitsPerSample);
    ar.WriteU16(f.wFormatTag);
  };
  ar.WriteString(kSessionTag);
  ar.WriteString(m_strWavePath);
  writeFormat(m_Format);
  ar.WriteCount(static_cast<uint32_t>(m_Edits.size()));
  for (const auto& e : m_Edits) {
    ar.WriteObjectTag(kQueEditClassName, 0);
    ar.WriteString(e->wavePath);
    ar.WriteString(e->label);
    ar.WriteU32(e->dataOffset);
    ar.WriteU32(static_cast<uint32_t>(e->start));
    ar.WriteU32(static_cast<uint32_t>(e->end));
    ar.WriteU32(static_cast<uint32_t>(e->newEnd));
    ar.WriteU32(static_cast<uint32_t>(e->fileOffset));
    writeFormat(e->format);
    ar.WriteU32(static_cast<uint32_t>(e->type));
  }
  // The working files now outlive this process for as long as the session names them: handed over
  // before the session is written, so that no kill in between leaves a session naming files the
  // next start removes.
  std::vector<std::string> files;
  for (const auto& e : m_Edits)
    if (e->type != kEditOpen && !e->wavePath.empty()) files.push_back(e->wavePath);
  platform::HandWorkingFilesToSession(m_strSessionPath, files);
  // A temporary file beside the session, renamed over it: the old session stays whole until the
  // new one is complete, and the rename never crosses file systems.
  if (!platform::WritePrivateFileAtomically(m_strSessionPath, ar.Bytes())) return false;
  m_nCurrentEdit = static_cast<int>(m_Edits.size()) - 1;
  return true;
}

namespace {

// What a session file holds, read within its bounds and trusting nothing in it yet.
struct StoredSession {
  enum class Read { kAbsent, kDamaged, kNotASession, kRead };
  Read result = Read::kAbsent;
  std::string wavePath;
  WAVEFORMATEX format;
  std::vector<std::unique_ptr<CQueEdit>> edits;
};

StoredSession ReadSessionFile(const std::string& sessionPath) {
  StoredSession stored;
  using Read = StoredSession::Read;
  if (sessionPath.empty()) return stored;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(sessionPath, ec);
  if (!fs::is_regular_file(status)) return stored;  // missing, or a link planted in its place
  stored.result = Read::kDamaged;
  const auto bytes = platform::ReadWholeFile(sessionPath, kMaxSessionFileBytes);
  if (!bytes) return stored;
  platform::ArchiveReader ar(*bytes);
  std::string tag;
  if (!ar.ReadString(tag, kMaxTagLength)) return stored;
  if (!platform::EqualsNoCase(tag, kSessionTag)) {
    stored.result = Read::kNotASession;
    return stored;
  }

  auto readFormat = [&ar](WAVEFORMATEX& f) {
    return ar.ReadU16(f.cbSize) && ar.ReadU32(f.nAvgBytesPerSec) && ar.ReadU16(f.nBlockAlign) &&
           ar.ReadU16(f.nChannels) && ar.ReadU32(f.nSamplesPerSec) && ar.ReadU16(f.wBitsPerSample) &&
           ar.ReadU16(f.wFormatTag);
  };
  uint32_t count = 0;
  bool ok = ar.ReadString(stored.wavePath, kMaxSessionPath) && readFormat(stored.format) &&
            ar.ReadCount(count, static_cast<uint32_t>(ar.Remaining() / kMinStoredEditBytes)) && count >= 1;
  for (uint32_t i = 0; ok && i < count; ++i) {
    std::string className;
    uint16_t schema = 0;
    auto e = std::make_unique<CQueEdit>();
    uint32_t start = 0, end = 0, newEnd = 0, fileOffset = 0, type = 0;
    ok = ar.ReadObjectTag(className, schema) && className == kQueEditClassName && schema == 0 &&
         ar.ReadString(e->wavePath, kMaxSessionPath) && ar.ReadString(e->label, kMaxSessionLabel) &&
         ar.ReadU32(e->dataOffset) && ar.ReadU32(start) && ar.ReadU32(end) && ar.ReadU32(newEnd) &&
         ar.ReadU32(fileOffset) && readFormat(e->format) && ar.ReadU32(type);
    e->start = start;
    e->end = end;
    e->newEnd = newEnd;
    e->fileOffset = fileOffset;
    e->type = static_cast<int32_t>(std::min<uint32_t>(type, 0x7FFFFFFF));
    if (e->type == kEditInterpolate) e->iconKey = kInterpolateIconKey;
    stored.edits.push_back(std::move(e));
  }
  if (ok && !ar.Failed()) stored.result = Read::kRead;
  return stored;
}

}  // namespace

bool CCutList::SessionNamesFile(const std::string& sessionPath, const std::string& file) {
  const StoredSession stored = ReadSessionFile(sessionPath);
  if (stored.result != StoredSession::Read::kRead) return false;
  const fs::path wanted = fs::path(file).lexically_normal();
  return std::any_of(stored.edits.begin(), stored.edits.end(), [&](const auto& e) {
    return !e->wavePath.empty() && fs::path(e->wavePath).lexically_normal() == wanted;
  });
}

bool CCutList::IsSessionOfExistingWave(const std::string& sessionPath, bool withEdits) {
  const StoredSession stored = ReadSessionFile(sessionPath);
  std::error_code ec;
  return stored.result == StoredSession::Read::kRead && (!withEdits || stored.edits.size() > 1) &&
         !stored.wavePath.empty() && fs::is_regular_file(stored.wavePath, ec);
}

size_t CCutList::RemoveSessionsWithNothingToRecover(const std::string& folder) {
  size_t removed = 0;
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return removed;
  std::vector<fs::path> sessions;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (platform::ToLowerAscii(it->path().extension().string()) == ".ses" && it->is_regular_file(ec))
      sessions.push_back(it->path());
  for (const fs::path& session : sessions) {
    const StoredSession stored = ReadSessionFile(session.string());
    if (stored.result != StoredSession::Read::kRead || stored.wavePath.empty()) continue;
    const bool waveThere = fs::exists(stored.wavePath, ec);
    bool nothing = false;
    if (stored.edits.size() == 1) {
      // Only the opening: the wave as it is, unless its file is an original a save moved aside.
      nothing = platform::SamePath(stored.edits.front()->wavePath, stored.wavePath);
    } else if (!waveThere) {
      // Edits of nothing that can be opened again; a running instance may still read the working
      // files of a wave removed behind its back, so a session whose files are there stays.
      nothing = std::none_of(stored.edits.begin(), stored.edits.end(), [&](const auto& e) {
        return e->type != kEditOpen && !e->wavePath.empty() && fs::exists(e->wavePath, ec);
      });
    }
    if (nothing && ::unlink(session.c_str()) == 0) ++removed;
  }
  return removed;
}

bool CCutList::LoadSession() {
  m_bSessionCorrupt = false;
  StoredSession read = ReadSessionFile(m_strSessionPath);
  if (read.result == StoredSession::Read::kDamaged) m_bSessionCorrupt = true;
  if (read.result != StoredSession::Read::kRead) return false;
  const std::string& wavePath = read.wavePath;
  const WAVEFORMATEX& format = read.format;
  std::vector<std::unique_ptr<CQueEdit>>& edits = read.edits;
  std::error_code ec;
  // The session must be of this very file, in its format, and name nothing but its own files.
  const fs::path stored = fs::weakly_canonical(fs::path(wavePath), ec);
  const fs::path opened = fs::weakly_canonical(fs::path(m_strWavePath), ec);
  if (wavePath.empty() || stored != opened || !SameFormat(format, m_Format)) return false;
  if (!CheckLoadedEdits(edits)) return false;

  ClearSegments();
  ClearEdits();
  m_Edits = std::move(edits);
  m_nCurrentEdit = static_cast<int>(m_Edits.size()) - 1;
  return true;
}

bool CCutList::CheckLoadedEdits(const std::vector<std::unique_ptr<CQueEdit>>& edits) const {
  for (size_t i = 0; i < edits.size(); ++i) {
    const CQueEdit& e = *edits[i];
    // Damaged values: the history cannot be rebuilt from them.
    const bool shapeOk = e.type >= kEditCut && e.type <= kEditFilter && (e.type == kEditOpen) == (i == 0) &&
                         e.start <= e.end && e.start <= e.newEnd && (e.type == kEditFilter || e.newEnd == e.end) &&
                         (e.type != kEditOpen || (e.start == 0 && e.fileOffset == 0));
    if (!shapeOk) {
      m_bSessionCorrupt = true;
      return false;
    }
    if (e.wavePath.empty()) {
      if (e.type == kEditCut || e.type == kEditPasteMix || e.type == kEditSave) continue;
      m_bSessionCorrupt = true;
      return false;
    }
    if (!IsSessionFile(e.wavePath, false)) return false;
    // Only the Open edit reads the recording (or its moved-aside copy); every other edit reads a
    // working file.
    if (e.type != kEditOpen && !IsSessionFile(e.wavePath, true)) return false;
  }
  return true;
}

// ---------------------------------------------------------------- segments

size_t CCutList::FindSegment(int64_t position, bool includeEnd) const {
  for (size_t i = 0; i < m_Segments.size(); ++i) {
    const Segment& s = *m_Segments[i];
    if (s.start <= position && (position < s.end || (includeEnd && position == s.end))) return i;
  }
  return m_Segments.size();
}

void CCutList::ShiftFrom(size_t index, int64_t by) {
  for (size_t i = index; i < m_Segments.size(); ++i) {
    m_Segments[i]->start += by;
    m_Segments[i]->end += by;
  }
}

// Takes [editStart, editEnd) out of the segments from segment i on (i holds editStart): what
// follows the range starts again at `nextStart`, and every later position moves by `shift`.
void CCutList::RemoveRange(size_t i, int64_t editStart, int64_t editEnd, int64_t nextStart, int64_t shift) {
  Segment& s = *m_Segments[i];
  if (editEnd < s.end) {
    auto tail = MakeSegment(s.path, nextStart, s.end + shift, s.fileOffset - s.start + editEnd, s.source);
    s.end = editStart;
    m_Segments.insert(m_Segments.begin() + static_cast<ptrdiff_t>(i) + 1, std::move(tail));
  } else {
    while (i + 1 < m_Segments.size() && m_Segments[i + 1]->end <= editEnd)
      m_Segments.erase(m_Segments.begin() + static_cast<ptrdiff_t>(i) + 1);
    s.end = editStart;
    if (i + 1 < m_Segments.size()) {
      Segment& n = *m_Segments[i + 1];
      n.fileOffset += editEnd - n.start;
      n.start = nextStart;
      n.end += shift;
    }
  }
  ShiftFrom(i + 2, shift);
}

void CCutList::ApplyCut(const CQueEdit& e) {
  const int64_t length = e.end - e.start;
  if (length <= 0 || e.end > m_nTotal) return;
  const size_t i = FindSegment(e.start, false);
  if (i == m_Segments.size()) return;
  m_nTotal -= length;
  RemoveRange(i, e.start, e.end, e.start, -length);
}

void CCutList::ApplyReplace(const CQueEdit& e, int64_t replacementEnd) {
  const int64_t change = replacementEnd - e.end;
  if (e.end > m_nTotal || m_nTotal + change > kMaxStreamBytes || e.start >= m_nTotal) return;
  const size_t i = FindSegment(e.start, false);
  if (i == m_Segments.size()) return;
  m_nTotal += change;
  RemoveRange(i, e.start, e.end, replacementEnd, change);
  m_Segments.insert(m_Segments.begin() + static_cast<ptrdiff_t>(i) + 1,
                    MakeSegment(e.wavePath, e.start, replacementEnd, e.fileOffset, &e));
}

void CCutList::ApplyInsert(const CQueEdit& e) {
  const int64_t length = e.end - e.start;
  if (length <= 0 || e.start > m_nTotal || m_nTotal + length > kMaxStreamBytes) return;
  m_nTotal += length;
  auto piece = MakeSegment(e.wavePath, e.start, e.start + length, e.fileOffset, &e);
  const size_t i = FindSegment(e.start, true);
  if (i == m_Segments.size()) {  // an empty stream
    m_Segments.push_back(std::move(piece));
    return;
  }
  Segment& s = *m_Segments[i];
  auto tail = MakeSegment(s.path, e.start + length, s.end + length, s.fileOffset - s.start + e.start, s.source);
  s.end = e.start;
  m_Segments.insert(m_Segments.begin() + static_cast<ptrdiff_t>(i) + 1, std::move(tail));
  m_Segments.insert(m_Segments.begin() + static_cast<ptrdiff_t>(i) + 1, std::move(piece));
  ShiftFrom(i + 3, length);
}

void CCutList::BuildSegments() {
  ClearSegments();
  m_nTotal = 0;
  const int last = std::min(m_nCurrentEdit, static_cast<int>(m_Edits.size()) - 1);
  // Each edit is applied to the stream the edits before it made; one that does not fit that
  // stream (possible after an earlier history entry was selected and a new edit made) is skipped.
  for (int k = 0; k <= last; ++k) {
    const CQueEdit& e = *m_Edits[static_cast<size_t>(k)];
    switch (e.type) {
      case kEditOpen:
        ClearSegments();
        m_Segments.push_back(MakeSegment(e.wavePath, e.start, e.end, 0, &e));
        m_nTotal = e.end - e.start;
        break;
      case kEditCut: ApplyCut(e); break;
      case kEditPasteOver:
      case kEditInterpolate: ApplyReplace(e, e.end); break;
      case kEditFilter: ApplyReplace(e, e.newEnd); break;
      case kEditPasteInsert: ApplyInsert(e); break;
      default: break;
    }
  }
  m_nPosition = std::min(m_nPosition, m_nTotal);
  m_nSegment = FindSegment(m_nPosition, false);
  m_nPeakSegment = 0;
  m_nPeakOffset = 0;
  UpdateHistoryView();
}

CCutList::StreamMark CCutList::GetStreamMark() const {
  if (m_Edits.empty()) return {};
  if (m_nCurrentEdit < 0 || m_nCurrentEdit >= static_cast<int>(m_Edits.size())) return {-1, 0};  // an empty stream
  return {m_nCurrentEdit, m_Edits[static_cast<size_t>(m_nCurrentEdit)]->serial};
}

void CCutList::SelectEdit(int index) {
  const int count = static_cast<int>(m_Edits.size());
  if (index < 0) index = count - 1;
  if (index >= count) index = -1;
  m_nCurrentEdit = index;
  BuildSegments();
}

// ---------------------------------------------------------------- reading

bool CCutList::PositionSegmentFile(Segment& s) {
  if (!s.file) {
    wave::MMCKINFO data;
    WAVEFORMATEX f;
    if (CWaveIO::OpenWaveFile(s.path, nullptr, s.file, &data, &f) != 0) return false;
    const int64_t present = std::min<int64_t>(data.cksize, s.file->FileSize() - data.dwDataOffset);
    // The segment must lie inside its file's sample data, in the session's format.
    if (!SameFormat(f, m_Format) || s.fileOffset < 0 || s.fileOffset + (s.end - s.start) > present) {
      s.file.reset();
      return false;
    }
    s.dataOffset = data.dwDataOffset;
  }
  return s.file->Seek(s.dataOffset + s.fileOffset + (m_nPosition - s.start), 0) >= 0;
}

int64_t CCutList::Read(void* destination, int64_t bytes) {
  auto* out = static_cast<uint8_t*>(destination);
  int64_t got = 0;
  while (got < bytes) {
    if (m_nSegment >= m_Segments.size() || m_nPosition < m_Segments[m_nSegment]->start) {
      m_nSegment = FindSegment(m_nPosition, false);
      if (m_nSegment >= m_Segments.size()) break;
    }
    Segment& s = *m_Segments[m_nSegment];
    if (m_nPosition >= s.end) {
      s.file.reset();
      ++m_nSegment;
      continue;
    }
    if (!s.file && !PositionSegmentFile(s)) {
      m_bReadFailed = true;
      break;
    }
    const int64_t want = std::min(bytes - got, s.end - m_nPosition);
    const int64_t n = s.file->Read(out + got, want);
    if (n > 0) {
      got += n;
      m_nPosition += n;
    }
    if (n != want) {
      m_bReadFailed = true;
      s.file.reset();
      break;
    }
    if (m_nPosition >= s.end) {
      s.file.reset();
      ++m_nSegment;
    }
  }
  return got;
}

int64_t CCutList::Seek(int64_t offset, int origin) {
  int64_t position = origin == 0 ? offset : origin == 1 ? m_nPosition + offset : m_nTotal - offset;
  position = std::clamp<int64_t>(position, 0, m_nTotal);
  m_nPosition = position;
  m_nSegment = FindSegment(position, false);
  for (size_t i = 0; i < m_Segments.size(); ++i)
    if (i != m_nSegment) m_Segments[i]->file.reset();
  if (m_nSegment < m_Segments.size() && !PositionSegmentFile(*m_Segments[m_nSegment])) {
    m_bReadFailed = true;
    return 0;
  }
  return position;
}

void CCutList::Rewind() {
  CloseSegmentFiles();
  m_nPosition = 0;
  m_nSegment = 0;
  m_nPeakOffset = 0;
  m_nPeakSegment = 0;
  m_bReadFailed = false;
}

void CCutList::CloseSegmentFiles() {
  for (auto& s : m_Segments) s->file.reset();
}

void CCutList::ClearSegments() {
  m_Segments.clear();
  m_nSegment = 0;
  m_nPeakSegment = 0;
}

void CCutList::ClearEdits() {
  m_Segments.clear();  // segments point into the edits
  m_Edits.clear();
  m_nCurrentEdit = -1;
}

void CCutList::ClearPaths() {
  m_strSessionPath.clear();
  m_strWavePath.clear();
}

// ---------------------------------------------------------------- adding edits

int CCutList::AddEdit(std::unique_ptr<CQueEdit> edit) {
  if (m_nCurrentEdit >= 0 && m_nCurrentEdit < static_cast<int>(m_Edits.size())) {
    const CQueEdit& current = *m_Edits[static_cast<size_t>(m_nCurrentEdit)];
    edit->markerCount = current.markerCount;
    std::memcpy(edit->markers, current.markers, sizeof edit->markers);
  }
  if (edit->type != kEditCut) {
    CPeakFile peaks;
    CQueEdit span = *edit;
    span.end = edit->type == kEditFilter ? edit->newEnd : edit->end;
    if (!peaks.LoadPeakFile(span, m_Format, m_nFramesPerPeak)) return -1;
    edit->peaks = std::move(span.peaks);
  }
  ClearSegments();
  edit->serial = ++m_nLastSerial;
  m_Edits.push_back(std::move(edit));
  m_nCurrentEdit = static_cast<int>(m_Edits.size()) - 1;
  SaveSession();
  BuildSegments();
  return 0;
}

int CCutList::AddCut(int64_t start, int64_t end) {
  start = std::clamp<int64_t>(start, 0, m_nTotal);
  end = std::clamp<int64_t>(end, start, m_nTotal);
  auto e = std::make_unique<CQueEdit>();
  if (!m_bNoSession) {
    // Empty placeholders under a working name, so that every edit owns a file of its own.
    e->wavePath = GetTempWaveName(m_strWavePath);
    if (!e->wavePath.empty()) platform::CreateFileExclusive(GetPeakFileNameFor(e->wavePath));
  }
  e->type = kEditCut;
  e->start = start;
  e->end = e->newEnd = end;
  e->fileOffset = start;
  return AddEdit(std::move(e)) == 0 ? 0 : -1;
}

// A result file fits the session when it has the session's sample format exactly (another word
// length or format spliced in would play as noise) and holds `needed` bytes from `offset` on.
static bool FitsSession(const std::string& file, const WAVEFORMATEX& session, int64_t offset, int64_t needed,
                        int64_t* dataBytes = nullptr) {
  WAVEFORMATEX f;
  int64_t data = 0;
  if (!ReadWaveData(file, &f, &data) || !SameFormat(f, session)) return false;
  if (dataBytes) *dataBytes = data;
  return offset >= 0 && offset + needed <= data;
}

int CCutList::AddPasteOver(const std::string& file, int64_t start, int64_t end) {
  const int64_t align = std::max<int64_t>(1, m_Format.nBlockAlign);
  start = std::clamp<int64_t>(start / align * align, 0, m_nTotal);
  end = std::clamp<int64_t>(end / align * align, start, m_nTotal);
  if (!FitsSession(file, m_Format, 0, end - start)) return -1;
  auto e = std::make_unique<CQueEdit>();
  e->type = kEditPasteOver;
  e->wavePath = file;
  e->start = start;
  e->end = e->newEnd = end;
  return AddEdit(std::move(e));
}

int CCutList::AddPasteInsert(const std::string& file, int64_t position) {
  int64_t data = 0;
  if (!FitsSession(file, m_Format, 0, 0, &data)) return -1;
  const int64_t align = std::max<int64_t>(1, m_Format.nBlockAlign);
  data = data / align * align;
  position = align * (std::clamp<int64_t>(position, 0, m_nTotal) / align);
  if (m_nTotal + data > kMaxStreamBytes) return -1;
  auto e = std::make_unique<CQueEdit>();
  e->type = kEditPasteInsert;
  e->wavePath = file;
  e->start = position;
  e->end = e->newEnd = position + data;
  return AddEdit(std::move(e));
}

int CCutList::AddInterpolate(const std::string& file, int64_t start, int64_t end, const std::string& label,
                             const char* iconKey, int64_t fileOffset) {
  start = std::clamp<int64_t>(start, 0, m_nTotal);
  end = std::clamp<int64_t>(end, start, m_nTotal);
  if (!FitsSession(file, m_Format, fileOffset, end - start)) return -1;
  auto e = std::make_unique<CQueEdit>();
  e->type = kEditInterpolate;
  e->wavePath = file;
  e->label = label;
  e->iconKey = iconKey;
  e->start = start;
  e->end = e->newEnd = end;
  e->fileOffset = fileOffset;
  return AddEdit(std::move(e));
}

int CCutList::AddFilter(const std::string& file, int64_t start, int64_t end, int64_t newEnd, const std::string& label,
                        const char* iconKey, int64_t fileOffset) {
  start = std::clamp<int64_t>(start, 0, m_nTotal);
  end = std::clamp<int64_t>(end, start, m_nTotal);
  newEnd = std::max(newEnd, start);
  if (m_nTotal - (end - start) + (newEnd - start) > kMaxStreamBytes) return -1;
  if (!FitsSession(file, m_Format, fileOffset, newEnd - start)) return -1;
  auto e = std::make_unique<CQueEdit>();
  e->type = kEditFilter;
  e->wavePath = file;
  e->label = label;
  e->iconKey = iconKey;
  e->start = start;
  e->end = end;
  e->newEnd = newEnd;
  e->fileOffset = fileOffset;
  return AddEdit(std::move(e));
}

void CCutList::DeleteEditsFrom(int index) {
  const int count = static_cast<int>(m_Edits.size());
  if (index == -1) index = count - 1;
  index = std::max(index, 1);  // the Open edit stays
  if (index >= count) return;
  ClearSegments();
  DropEditsFrom(static_cast<size_t>(index));
  m_nCurrentEdit = index - 1;
  BuildSegments();
  SaveSession();
}

void CCutList::DiscardSession() {
  CloseSegmentFiles();
  if (!m_bNoSession) {
    ClearSegments();
    DropEditsFrom(0, true);
    if (!m_strSessionPath.empty()) ::unlink(m_strSessionPath.c_str());
  }
  ClearSegments();
  ClearEdits();
  m_strSessionPath.clear();
  m_bOpen = false;
}

// ---------------------------------------------------------------- peaks and markers

int64_t CCutList::PeakRecordBytes() const { return 2 * std::clamp<int64_t>(m_Format.nChannels, 1, 2); }

// One 16-bit peak per channel for every block of frames: a stream position's peak byte offset,
// on a whole record of peaks so that left and right never swap.
int64_t CCutList::PeakOffsetOf(int64_t position) const {
  const int64_t bytesPerSample = std::max(1, (m_Format.wBitsPerSample + 7) / 8);
  const int64_t offset = position * 2 / (bytesPerSample * m_nFramesPerPeak);
  return offset / PeakRecordBytes() * PeakRecordBytes();
}

bool CCutList::SeekPeaks(int64_t peakByteOffset) {
  const int64_t q = std::max<int64_t>(0, peakByteOffset) / PeakRecordBytes() * PeakRecordBytes();
  for (size_t i = 0; i < m_Segments.size(); ++i) {
    const Segment& s = *m_Segments[i];
    if (PeakOffsetOf(s.start) <= q && q < PeakOffsetOf(s.end)) {
      m_nPeakSegment = i;
      m_nPeakOffset = q;
      return true;
    }
  }
  return false;
}

int64_t CCutList::ReadPeaks(void* destination, int64_t bytes) {
  auto* out = static_cast<uint8_t*>(destination);
  bytes -= bytes & 1;
  int64_t copied = 0;
  while (copied < bytes && m_nPeakSegment < m_Segments.size()) {
    const Segment& s = *m_Segments[m_nPeakSegment];
    const int64_t a = PeakOffsetOf(s.start), b = PeakOffsetOf(s.end);
    if (m_nPeakOffset >= b) {
      ++m_nPeakSegment;
      continue;
    }
    m_nPeakOffset = std::max(m_nPeakOffset, a);
    const int64_t take = std::min(bytes - copied, b - m_nPeakOffset);
    const int64_t from = PeakOffsetOf(s.fileOffset) + (m_nPeakOffset - a);
    const std::vector<int16_t>* peaks = s.source ? &s.source->peaks : nullptr;
    for (int64_t k = 0; k < take; k += 2) {
      const int64_t index = (from + k) / 2;
      const int16_t v = peaks && index >= 0 && index < static_cast<int64_t>(peaks->size()) ? (*peaks)[index] : 0;
      wave::PutLe16(out + copied + k, static_cast<uint16_t>(v));
    }
    copied += take;
    m_nPeakOffset += take;
  }
  return copied;
}

int32_t CCutList::GetPeakMax(int64_t start, int64_t end, int32_t* right) {
  const int64_t bytesPerSample = std::max(1, (m_Format.wBitsPerSample + 7) / 8);
  const int64_t count = std::max<int64_t>(0, end - start) / (m_nFramesPerPeak * bytesPerSample);
  int32_t left = 0, rightMax = 0;
  if (count > 0 && SeekPeaks(PeakOffsetOf(start))) {
    std::vector<uint8_t> raw(static_cast<size_t>(count) * 2);
    const int64_t got = ReadPeaks(raw.data(), static_cast<int64_t>(raw.size()));
    const bool stereo = m_Format.nChannels == 2;
    for (int64_t i = 0; i + 1 < got; i += 2) {
      const int32_t v = static_cast<int16_t>(wave::GetLe16(raw.data() + i));
      if (stereo && (i / 2) % 2 == 1)
        rightMax = std::max(rightMax, v);
      else
        left = std::max(left, v);
    }
  }
  m_nPeakMax = left << 8;
  if (right) *right = rightMax << 8;
  return m_nPeakMax;
}

bool CCutList::SetMarkers(const MarkerSlot* markers, int count) {
  if (m_nCurrentEdit < 0 || m_nCurrentEdit >= static_cast<int>(m_Edits.size())) return false;
  CQueEdit& e = *m_Edits[static_cast<size_t>(m_nCurrentEdit)];
  count = markers ? std::clamp(count, 0, kMaxMarkers) : 0;
  std::fill(std::begin(e.markers), std::end(e.markers), MarkerSlot{});
  for (int i = 0; i < count; ++i) {
    e.markers[i].position = markers[i].position;
    std::strncpy(e.markers[i].label, markers[i].label, sizeof e.markers[i].label - 1);
  }
  e.markerCount = count;
  if (e.wavePath.empty()) return true;
  CPeakFile peaks;
  return peaks.WritePeakHeader(e.wavePath, e.markers, e.markerCount);
}

void CCutList::GetMarkers(MarkerSlot* markers, int* count) {
  if (m_nCurrentEdit < 0 || m_nCurrentEdit >= static_cast<int>(m_Edits.size())) return;
  const CQueEdit& e = *m_Edits[static_cast<size_t>(m_nCurrentEdit)];
  if (markers) std::memcpy(markers, e.markers, sizeof e.markers);
  if (count) *count = e.markerCount;
}

// ---------------------------------------------------------------- history texts

std::string CCutList::FormatPosition(int64_t position) const {
  const int64_t bytesPerSecond = static_cast<int64_t>(m_Format.nChannels) * m_Format.nSamplesPerSec *
                                 std::max(1, (m_Format.wBitsPerSample + 7) / 8);
  if (bytesPerSecond <= 0) return "00:00.0000";
  position = std::max<int64_t>(0, position);
  const int64_t seconds = position / bytesPerSecond;
  const int64_t tenThousandths = position % bytesPerSecond * 10000 / bytesPerSecond;
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%04lld", static_cast<long long>(tenThousandths));
  return FormatClock(seconds) + fraction;
}

void CCutList::FillHistoryMenu(ICutListHistorySink& menu) const {
  if (m_bNoSession) return;
  // Only as many items as the document has command ids for.
  const int items = std::min(static_cast<int>(m_Edits.size()), kHistoryMenuItems);
  for (int i = 0; i < items; ++i) {
    const CQueEdit& e = *m_Edits[static_cast<size_t>(i)];
    menu.AppendHistoryItem(GetEditTypeText(e) + ", " + FormatPosition(e.start) + "-" + FormatPosition(e.end),
                           static_cast<int>(ID_UNDO_RECORD_FIRST) + i, i == m_nCurrentEdit);
  }
}

void CCutList::UpdateHistoryView() const {
  ICutListHistorySink* pane = HistoryPaneSink();
  if (m_bNoSession || !m_bHistoryShown || !pane || !pane->HasHistoryPane()) return;
  pane->DeleteAllRows();
  const int64_t bytesPerSample = std::max(1, (m_Format.wBitsPerSample + 7) / 8);
  for (const auto& e : m_Edits) {
    if (e->type == kEditOpen)
      pane->AddOpenRow("Open: " + GetFileNamePart(e->wavePath) + ", " +
                       std::to_string((e->end - e->start) / bytesPerSample));
    else
      pane->AddEditRow(e->iconKey, GetEditTypeText(*e), FormatPosition(e->start), FormatPosition(e->end));
  }
  pane->SelectRow(m_nCurrentEdit);
}

// ---------------------------------------------------------------- renaming and committing

bool CCutList::RenameSource(const std::string& newPath) {
  if (m_Edits.empty() || m_Edits[0]->wavePath != m_strWavePath) return true;
  RenameSegmentFiles(m_strWavePath, newPath);
  return false;
}

void CCutList::RenameSegmentFiles(const std::string& oldPath, const std::string& newPath) {
  for (auto& s : m_Segments)
    if (s->path == oldPath) {
      s->file.reset();
      s->path = newPath;
    }
  for (auto& e : m_Edits)
    if (e->wavePath == oldPath) e->wavePath = newPath;
  BuildSegments();
  SaveSession();
}

namespace {

// 0, or the error of the failed rename (the engine's). Beside each other, so never across file systems.
int RenameInPlace(const std::string& from, const std::string& to) {
  CWaveUtils utils;
  return utils.RenameFile(from, to, false);
}

void MovePeakFile(const std::string& fromWave, const std::string& toWave) {
  RenameInPlace(GetPeakFileNameFor(fromWave), GetPeakFileNameFor(toWave));
}

}  // namespace

bool CCutList::MoveSourceAside(std::string& movedAside) {
  movedAside = GetSessionTempName(m_strWavePath);
  for (;;) {
    // A second name for the recording where the file system allows it, so that its own name holds
    // it until the new file replaces it in one step; else a rename.
    const int error = movedAside.empty()                                  ? ENOENT
                      : ::link(m_strWavePath.c_str(), movedAside.c_str()) == 0 ? 0
                                                                          : RenameInPlace(m_strWavePath, movedAside);
    if (error == 0) return true;
    char text[2048];
    std::snprintf(text, sizeof text, "Error %d renaming %s, to %s, %s", error, m_strWavePath.c_str(),
                  movedAside.c_str(), std::strerror(error));
    platform::MessageBox(text, {}, platform::MB_ICONSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PumpMessages();
    if (platform::MessageBox("Do you Want to try Again?", {}, platform::MB_YESNO) != platform::IDYES) return false;
  }
}

void CCutList::MoveSourceBack(const std::string& movedAside) {
  // Set aside by a second name, the recording never left its own: the second name goes.
  std::error_code ec;
  const bool linked = fs::equivalent(movedAside, m_strWavePath, ec);
  const int error = !linked ? RenameInPlace(movedAside, m_strWavePath) : ::unlink(movedAside.c_str()) == 0 ? 0 : errno;
  if (error == 0) {
    RenameSegmentFiles(movedAside, m_strWavePath);
    MovePeakFile(movedAside, m_strWavePath);
    PumpMessages();
    return;
  }
  char text[2048];
  std::snprintf(text, sizeof text, "Renaming Original file Error %d renaming %s, to %s, %s", error, movedAside.c_str(),
                m_strWavePath.c_str(), std::strerror(error));
  platform::MessageBox(text, {}, platform::MB_ICONSTOP);
  std::snprintf(text, sizeof text, "The original file you were editing is now called %s", movedAside.c_str());
  platform::MessageBox(text, {}, platform::MB_ICONSTOP);
}

bool CCutList::WriteStream(const BextChunk* bext, const std::string& target, const std::string& saving, int& error) {
  CWaveBuffer out(4096, 4096);
  out.CreateFileIO(WAVE_DEST_WAV);
  if (bext) out.SetBextChunk(*bext);
  error = 0;
  if (out.Create(m_Format, target, 1, bext != nullptr) != 0) {
    error = out.GetWriteError();
    return false;
  }
  Seek(0, 0);
  m_bReadFailed = false;
  std::vector<uint8_t> block(kCommitBlock);
  int64_t written = 0;
  auto lastPump = std::chrono::steady_clock::now();
  bool failed = false;
  while (!failed && written < m_nTotal) {
    const int64_t want = std::min<int64_t>(kCommitBlock, m_nTotal - written);
    // A segment file that cannot be read is a failure, never the end of the stream.
    const int64_t got = Read(block.data(), want);
    if (got != want) break;
    const int64_t put = out.WriteBytes(got, block.data());
    if (put != got) {
      // The working copy is hidden from the user: the message names the file it was to replace.
      char text[2048];
      std::snprintf(text, sizeof text, "Error writing to tmp file %s, Wrote %lld bytes, should have been %lld\n",
                    saving.c_str(), static_cast<long long>(std::max<int64_t>(put, 0)), static_cast<long long>(got));
      // The whole file: its header and the stream.
      error = out.GetWriteError();
      const int64_t needed = static_cast<int64_t>(out.GetDataOffset()) + m_nTotal;
      platform::MessageBox(wave::WithWriteFailureNote(text, saving, error, needed));
      break;
    }
    written += got;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump >= std::chrono::seconds(1)) {
      lastPump = now;
      PumpMessages();
    }
    // Cancel leaves no half-written file claiming to be the edited recording.
    failed = g_Abort.load() != 0;
  }
  const bool ok = !failed && written == m_nTotal && !m_bReadFailed && out.AscendChunks(MMIO_DIRTY) == 0;
  out.Close();
  if (!ok && error == 0) error = out.GetWriteError();
  return ok;
}

bool CCutList::SaveEditedFile(const BextChunk* bext, const std::string& path) {
  // Every failure is reported here, once, naming the file and the reason: callers add no box.
  if (m_bNoSession || !m_bOpen || path.empty()) {
    platform::AfxMessageBox(IDS_DOC_SAVE_SOURCE_FAILED);
    return false;
  }
  const bool overSource = path == m_strWavePath;
  std::string movedAside;
  bool deleteMoved = false;
  // The stream is written beside the file under a working name and renamed over it at the end, so
  // a failed or killed commit leaves that file as it was, under its name. Over the recording
  // itself, the recording is set aside (its "_sesTmp" name, which the session's Open edit then
  // refers to) only once the new file is complete, just before that rename; it goes back when the
  // rename fails.
  platform::WorkingCopy working;
  int createError = 0;
  if (overSource || ::access(path.c_str(), F_OK) != 0 || ::access(path.c_str(), W_OK) == 0) {
    working = platform::WorkingCopy::Create(fs::path(path).parent_path(), "." + GetFileTitlePart(path) + "_vxsave",
                                            ".wav");
    createError = working.Empty() ? errno : 0;
  }
  if (working.Empty()) {
    fileproblems::ShowCannotWrite(path, createError);
    return false;
  }
  const std::string target = working.Path();

  int error = 0;  // the system's cause of a failure, when one is known
  bool ok = WriteStream(bext, target, path, error);
  CloseSegmentFiles();
  // The saved file gets the permissions of the file it replaces, or those of a new file; the
  // working copy was made private.
  if (ok) platform::SetSavedFileMode(target, fs::path(path));
  bool movedSource = false;
  if (ok && overSource) {
    if (!MoveSourceAside(movedAside)) {
      // The user gave up on setting the recording aside: nothing changed.
      ::unlink(target.c_str());
      return false;
    }
    movedSource = true;
    deleteMoved = RenameSource(movedAside);
    MovePeakFile(m_strWavePath, movedAside);
  }
  if (ok) {
    error = RenameInPlace(target, path);
    ok = error == 0;
  }
  if (!ok) {
    ::unlink(target.c_str());
    PumpMessages();
    char text[2048];
    std::snprintf(text, sizeof text, "ERROR: Could not create the new file %s. File not saved", path.c_str());
    const std::string reason =
        error != 0 ? std::string(std::strerror(error)) : fileproblems::Reason(path, fileproblems::Access::kWrite);
    platform::MessageBox(
        reason.empty() ? std::string(text) : text + ("\n" + platform::LoadFormatString1(IDS_FILE_PROBLEM_REASON, reason)),
        {}, platform::MB_ICONSTOP);
    if (movedSource) MoveSourceBack(movedAside);
    return false;
  }

  ::unlink(GetPeakFileNameFor(path).c_str());
  const CQueEdit* current = m_nCurrentEdit >= 0 ? m_Edits[static_cast<size_t>(m_nCurrentEdit)].get() : nullptr;
  CPeakFile peaks;
  peaks.BuildPeakFile(path, 0, 0, current ? current->markerCount : 0, current ? current->markers : nullptr);
  if (overSource && deleteMoved) DeleteSessionFile(movedAside);
  return true;
}

void InstallCutListFactory() {
  CutListFactory() = [] { return std::make_unique<CCutList>(); };
}
