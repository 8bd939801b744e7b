// The walker's record of the user's audio files (read by sox, not by the program) and the checks of
// the title's "*" and of Undo against it.
#include "FileRecord.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "Checks.h"
#include "app/AudioDoc.h"
#include "document/CutList.h"
#include "document/VexorDoc.h"
#include "platform/Globals.h"
#include "platform/Paths.h"
#include "settings/VxGlobals.h"
#include "ui/Document.h"
#include "wave/TransportInterface.h"

namespace walk {
namespace fs = std::filesystem;

namespace {

std::string FileBytesMd5(const fs::path& file) {
  const std::optional<std::string> bytes = platform::ReadWholeFile(file, std::numeric_limits<size_t>::max());
  return bytes ? Md5(*bytes) : std::string();
}

std::string Short(const std::string& md5) { return md5.empty() ? "none" : md5.substr(0, 12); }

// The documents' samples are being read while sound plays or a run works.
bool SoundBusy() {
  ITransport* transport = TransportInstance();
  return g_Busy || (transport && transport->IsPlayingOrRecording());
}

CVexorDoc* VexorDoc(ui::CDocument* document) {
  auto* audio = dynamic_cast<app::CAudioDoc*>(document);
  return audio ? &audio->GetVexorDoc() : nullptr;
}

// The file a FastEdit document's history opens on when it is not the document's own: the recording
// a Save Source set aside beside it ("<title>_sesTmp<n>"), which a session kept from an earlier
// opening brings back. "" otherwise.
std::string SetAsideOpening(CVexorDoc* doc, const std::string& path) {
  const auto* cutList = doc->m_bFastEdit ? dynamic_cast<const CCutList*>(doc->m_SourceWave.GetCutList()) : nullptr;
  if (!cutList || cutList->GetEditCount() == 0) return {};
  const fs::path opening = cutList->GetEdit(0).wavePath;
  if (opening == fs::path(path) || opening.parent_path() != fs::path(path).parent_path() ||
      opening.filename().string().find("_sesTmp") == std::string::npos)
    return {};
  return opening.string();
}

}  // namespace

FileRecord::FileRecord(const Folders& folders, fs::path file)
    : m_folders(folders), m_file(std::move(file)), m_scratch(m_file.parent_path() / "scratch" / "record") {
  std::ifstream in(m_file);
  for (std::string line; std::getline(in, line);) {
    // raw <tab> audio <tab> in place <tab> why <tab> path
    std::istringstream fields(line);
    Entry entry;
    std::string inPlace, path;
    std::getline(fields, entry.raw, '\t');
    std::getline(fields, entry.audio, '\t');
    std::getline(fields, inPlace, '\t');
    std::getline(fields, entry.why, '\t');
    std::getline(fields, path);
    entry.inPlace = inPlace == "1";
    if (!path.empty()) m_entries[path] = entry;
  }
}

void FileRecord::Save() const {
  {
    std::ofstream out(m_file.string() + ".new");
    for (const auto& [path, e] : m_entries)
      out << e.raw << '\t' << e.audio << '\t' << (e.inPlace ? "1" : "0") << '\t' << e.why << '\t' << path << '\n';
  }
  fs::rename(m_file.string() + ".new", m_file);
}

void FileRecord::TakeAll(const Snapshot& files) {
  for (const auto& [path, state] : files) {
    const Entry* e = Find(path);
    if (!e || e->raw != state.md5 || e->inPlace) Take(path, state);
  }
  for (auto it = m_entries.begin(); it != m_entries.end();) it = files.count(it->first) ? std::next(it) : m_entries.erase(it);
}

void FileRecord::Take(const std::string& path, const FileState& state, const std::string& decodedFrom) {
  // The user's audio, the read-only folder's too: no folder, no note, picture or playlist.
  const std::string ext = fs::path(path).extension().string();
  if (state.md5 == "<folder>" || ext == ".txt" || ext == ".jpg" || ext == ".m3u") return;
  Entry entry;
  entry.raw = state.md5;
  entry.audio = FileAudio(decodedFrom.empty() ? fs::path(path) : fs::path(decodedFrom), &entry.why);
  if (!decodedFrom.empty() && entry.audio.empty()) {
    // sox cannot decode the compressed file: the wave file made from it at opening is the record.
    const std::string soxWhy = entry.why;
    entry.audio = FileAudio(path, &entry.why);
    if (!entry.audio.empty()) entry.why = "made at opening from " + decodedFrom + ", which " + soxWhy;
  }
  m_entries[path] = entry;
}

void FileRecord::Forget(const std::string& path) { m_entries.erase(path); }

void FileRecord::RewrittenInPlace(const std::string& path, const std::set<const void*>& holders) {
  if (auto it = m_entries.find(path); it != m_entries.end()) {
    it->second.inPlace = true;
    it->second.holders.insert(holders.begin(), holders.end());
  }
}

void FileRecord::LetGo(const ClassicHolders& held, const Snapshot& files) {
  for (auto& [path, entry] : m_entries) {
    if (!entry.inPlace) continue;
    if (auto now = held.find(path); now != held.end())
      if (std::any_of(entry.holders.begin(), entry.holders.end(),
                      [&](const void* doc) { return now->second.count(doc) > 0; }))
        continue;
    if (auto it = files.find(path); it != files.end())
      Take(path, it->second);
    else
      entry.inPlace = false;
  }
}

const FileRecord::Entry* FileRecord::Find(const std::string& path) const {
  auto it = m_entries.find(path);
  return it == m_entries.end() ? nullptr : &it->second;
}

std::string FileRecord::FileAudio(const fs::path& file, std::string* why) {
  const std::string bytes = FileBytesMd5(file);
  if (bytes.empty()) return *why = "cannot be read", std::string();
  if (auto it = m_decoded.find(bytes); it != m_decoded.end()) {
    if (it->second.empty()) *why = "is a format sox cannot decode";
    return it->second;
  }
  SoxRead read;
  const bool decoded = ReadWithSox(file, m_scratch, &read, 32);
  // A document holds every sample at 24 bits, its working scale: a 32-bit integer file's lowest
  // byte is below what it can hold (it opens and saves as the upper 24 bits). Sounds are compared
  // at that precision, so that such a file (one a header rewrite relabelled as 32-bit, say) is not
  // taken for an edit the title hides; 8- to 24-bit files give a zero lowest byte either way.
  for (size_t at = 0; at + 4 <= read.frames.size(); at += 4) read.frames[at] = '\0';
  std::string audio;
  // A file of no sample at all has a format and no sound.
  if (decoded || (read.rate > 0 && read.channels > 0))
    audio = Md5(std::to_string(read.rate) + " Hz " + std::to_string(read.channels) + " channels\n" + read.frames);
  else
    *why = "is a format sox cannot decode";
  m_decoded[bytes] = audio;
  return audio;
}

std::string FileRecord::DocumentAudio(ui::CDocument* document, std::string* why) {
  if (SoundBusy()) return *why = "its samples are being read (sound plays or a run works)", std::string();
  const fs::path wave = m_scratch / "document.wav";
  bool isFile = false;
  if (!WriteDocumentSound(document, wave, why, &isFile)) return {};
  if (isFile) return FileAudio(document->GetPathName(), why);
  std::string audio = FileAudio(wave, why);
  std::error_code ec;
  fs::remove(wave, ec);
  if (audio.empty()) *why = "its sound as Save writes it " + *why;
  return audio;
}

// ------------------------------------------------------------------ checks

void RecordChecks::SeeDocuments(const std::vector<ui::CDocument*>& open, const std::set<std::string>& behindBack,
                                const std::set<std::string>& savedByStep) {
  std::map<const ui::CDocument*, Opened> now;
  for (ui::CDocument* document : open) {
    CVexorDoc* doc = VexorDoc(document);
    if (!doc) continue;
    const std::string path = document->GetPathName();
    const FileRecord::Entry* entry = m_record.Find(path);
    auto it = m_open.find(document);
    Opened seen;
    // A document keeps its mode while open (the mode's toggle opens the file again): one in the other
    // mode at the same address is another document.
    if (it == m_open.end() || it->second.classic == doc->m_bFastEdit) {
      seen.path = path;
      seen.audio = entry ? entry->audio : std::string();
      seen.recorded = seen.audio;
      seen.classic = !doc->m_bFastEdit;
      // A session kept from an opening before a Save Source opens on the recording set aside then.
      if (const std::string opening = SetAsideOpening(doc, path); !opening.empty() && entry) {
        std::string why;
        seen.audio = m_record.FileAudio(opening, &why);
      }
    } else {
      seen = it->second;
      const bool saved = seen.path != path || savedByStep.count(path);
      if (!doc->m_bFastEdit && saved) seen.audio.clear();
      if (doc->m_bFastEdit && saved) {
        const std::string record = entry ? entry->audio : std::string();
        // Saved under a new name, or in another layout over its file, the session ends: the saved
        // sound is all there is to go back to. Save Source renders the edits into the file and
        // keeps the history, whose opening reads the file as it was, set aside beside it: Undo
        // still leads back to the sound first opened.
        if (seen.path != path || doc->UndoableEdits() == 0) seen.audio = record;
        seen.recorded = record;
      }
      seen.path = path;
    }
    if (behindBack.count(path) || (!doc->m_strDestPath.empty() && behindBack.count(doc->m_strDestPath)))
      seen.notJudged = true;
    if (!doc->m_bFastEdit && doc->UndoableEdits() >= settings::GetMaxUndoLevs()) seen.deep = true;
    now[document] = seen;
  }
  m_open.swap(now);
}

std::string RecordChecks::Title(ui::CDocument* document, bool star, const std::string& title, size_t step,
                                bool* judged, std::string* why) {
  *judged = false;
  CVexorDoc* doc = VexorDoc(document);
  if (!doc) return *why = "no audio document", std::string();
  // A take the user kept is a new recording until it is saved under a name of the user's: its "*"
  // says so, whatever its sound.
  if (doc->IsNewRecording()) return *why = "a new recording not yet saved under a name", std::string();
  const std::string path = document->GetPathName();
  auto seen = m_open.find(document);
  if (seen != m_open.end() && seen->second.notJudged)
    return *why = "its file was changed behind the program's back while it was open", std::string();
  const FileRecord::Entry* entry = m_record.Find(path);
  if (!entry) return *why = "the record does not know " + path + " (not a file of the user's)", std::string();
  if (entry->audio.empty()) return *why = path + " " + entry->why, std::string();
  const std::string sound = m_record.DocumentAudio(document, why);
  if (sound.empty()) return {};
  std::string differs;
  if (sound != entry->audio)
    differs = "its sound (md5 " + Short(sound) + ", as Save would write it) differs from the record of " + path +
              " (md5 " + Short(entry->audio) + ")";
  // In Classic Edit the destination belongs to the document too: a file of the user's rewritten in
  // place differs from its record, and a fresh result has no name of the user's yet.
  const std::string& dest = doc->m_strDestPath;
  if (!doc->m_bFastEdit && differs.empty() && !dest.empty() && dest != path) {
    if (m_record.Find(dest)) {
      // A file of the user's opened as the destination: what a run wrote into it is judged by the
      // files check against the step that named it; the title is left to the program's own flag.
      // (A destination opened after an earlier step had changed it was seen to differ from a record
      // that step had not renewed.)
      return *why = "its destination " + dest + " is a file of the user's", std::string();
    } else if (m_record.InWatchedFolder(dest)) {
      return *why = "the record does not know its destination " + dest, std::string();
    } else if (std::string unread; !WavDataMd5(dest).empty() && m_record.FileAudio(dest, &unread) != sound) {
      // A destination that holds no sound (an analysis keeps only its marks against its reserved
      // working file) is no result to save, nor is one that holds the document's own sound (the copy
      // an analysis of a range makes when the user lets it create the destination).
      differs = "its destination " + dest + " is a fresh result the user has not saved under a name";
    }
  }
  *judged = true;
  const bool shouldStar = !differs.empty();
  if (star == shouldStar) return {};
  if (star) {
    // Every edit marks the document, also one that leaves its sound as it was (a flat equalizer, a
    // gain of 0 dB): the mark may stand over the same sound while an edit is there to undo.
    if (doc->UndoableEdits() > 0) return {};
    // A mark over the file's own sound with no edit to undo loses nothing; the program keeps such a
    // document changed where it has more to save than the sound (seen after a take was kept and a
    // save of it cancelled). It is left to the program's own flag.
    *judged = false;
    return *why = "a mark over the file's own sound with no edit to undo", std::string();
  }
  return "step " + std::to_string(step) + ": the title \"" + title + "\" of " + path + " shows no change, but " +
         differs;
}

std::string RecordChecks::AfterUndoAll(ui::CDocument* document, size_t step) {
  CVexorDoc* doc = VexorDoc(document);
  auto seen = m_open.find(document);
  if (!doc || seen == m_open.end() || seen->second.notJudged || seen->second.deep || seen->second.audio.empty() ||
      seen->second.path != document->GetPathName())
    return {};
  const std::string path = document->GetPathName();
  const FileRecord::Entry* entry = m_record.Find(path);
  // The file changed other than by the document's own save: what it opened is no longer known.
  if (!entry || entry->audio != seen->second.recorded) return {};
  const std::string& opened = seen->second.audio;
  std::string why;
  const std::string sound = m_record.DocumentAudio(document, &why);
  if (sound.empty()) return {};
  if (sound == opened) return {};
  return "step " + std::to_string(step) + ": after undoing every edit (" +
         (doc->m_bFastEdit ? std::string("FastEdit") : std::string("Classic Edit")) + ") the sound of " + path +
         " (md5 " + Short(sound) + ", as Save would write it) differs from the record of the file as it was opened (md5 " +
         Short(opened) + ")";
}

}  // namespace walk
