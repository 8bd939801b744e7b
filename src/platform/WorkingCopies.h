#pragma once
// Hidden working copies beside a file being saved (".vxtmp1_song.wav", ".song_vxsave1.wav"): the
// save writes the copy and renames it over the target only when complete. A save killed half way
// leaves its copy behind, up to the size of the whole file; these are found and removed again at the
// next save of the same target and at the next start of the program.
//
// Every copy is listed in a journal with the process that made it (its id and start time) for as
// long as its WorkingCopy lives, so that no sweep, in this process or another instance, removes a
// copy a running save still writes, even when the save recreates the file under the same name.
//
// The numbered working files of edits, undo copies and recordings ("vxtmp<n>.wav") are listed the
// same way for as long as their process runs, so that the next start removes what a killed instance
// left and never what a running second instance works on. A FastEdit session hands the files it
// names over to its session file: they stay for as long as a session file names them.
#include <filesystem>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class WorkingCopy {
 public:
  WorkingCopy() = default;
  // Removes the abandoned copies of the same pattern, then creates
  // "<folder>/<prefix><n><suffix>" exclusively for the first free n and lists it in the journal. Empty when no copy could be made (errno tells why).
  // A name longer than the folder's file system takes is shortened in the middle of the longer of
  // `prefix` and `suffix`.
  static WorkingCopy Create(const std::filesystem::path& folder, const std::string& prefix, const std::string& suffix);
  ~WorkingCopy();
  WorkingCopy(WorkingCopy&& other) noexcept;
  WorkingCopy& operator=(WorkingCopy&& other) noexcept;
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;

  bool Empty() const { return m_path.empty(); }
  const std::string& Path() const { return m_path; }

 private:
  void Release();
  std::string m_path;
};

// Shortens `prefix` and `suffix` so that "<prefix><number up to 9999><suffix>" fits the longest file
// name the file system of `folder` takes: bytes go from the middle of the longer part (where the
// user's file name is), never from its ends nor inside a UTF-8 character.
void FitNameParts(const std::filesystem::path& folder, std::string& prefix, std::string& suffix);

// Removes "<folder>/<prefix><digits><suffix>" files (and their ".pkf" peak files) that no running
// save owns.
void RemoveStaleWorkingCopies(const std::filesystem::path& folder, const std::string& prefix,
                              const std::string& suffix);

// Creates "<folder>/<prefix><n><suffix>" exclusively for the first free n in [first, last] and lists
// it as this process's working file; nullopt when none could be made (errno tells why). Listing
// the new file drops what the journal still says of an earlier file of that name: that one is gone.
std::optional<std::filesystem::path> CreateListedWorkingFile(const std::filesystem::path& folder,
                                                            const std::string& prefix, const std::string& suffix,
                                                            int first, int last);

// The listed working files among `files` now belong to the session file `session`: they outlive
// this process for as long as that session names them.
void HandWorkingFilesToSession(const std::filesystem::path& session, const std::vector<std::string>& files);

// Whether the journal lists the working file `file` as handed to the session file `session`: a file
// the program made itself, whichever folder the settings put working files in now.
bool SessionHoldsWorkingFile(const std::filesystem::path& session, const std::string& file);

// Whether the session file `session` still names the working file `file`.
using SessionNamesFile = std::function<bool(const std::string& session, const std::string& file)>;

// A file a recording writes into, until the recording is kept, discarded or opened as a document
// (recording false): a killed instance's recording is the user's sound, never swept.
void MarkRecording(const std::filesystem::path& file, bool recording);

// At start: removes the copies and working files (with their peak files, and the session files that
// edit them: a killed instance's new recording goes with its session) that the journal lists for
// processes no longer running, then those of sessions that no longer name them (a session file that
// is gone names nothing; without `sessionNames` one that exists keeps all its files). The files of
// recordings a dead instance still held are kept, listed as this process's recordings, and named.
struct AbandonedWorkingFiles {
  size_t removed = 0;                               // files that were there and went
  std::vector<std::filesystem::path> recordings;  // takes handed to this process
};
AbandonedWorkingFiles RemoveAbandonedWorkingCopies(const SessionNamesFile& sessionNames = {});

// At start, before the sweep above: removes the FastEdit session files in the working folder
// `folder` whose wave is gone (a killed instance's new recording, its wave removed while its
// session stayed). Such a session edits nothing any more and cannot be reopened; removed first, it
// lets the sweep take the working files it named. A session whose wave a running instance still
// lists stays. Returns how many went.
size_t RemoveSessionsOfMissingWaves(const std::filesystem::path& folder);

// At start, after the sweep above: removes the peak files "<folder>/<prefix><digits>.pkf" whose
// working file "<prefix><digits><suffix>" is gone and that no running instance lists. Such a peak
// file outlived the instance that made it: no journal entry leads to it any more (its wave was
// removed and the entry dropped, or the peaks were written again after that). A peak file whose
// wave is there stays: it goes with its wave. Returns how many went.
size_t RemovePeakFilesOfMissingWorkingFiles(const std::filesystem::path& folder, const std::string& prefix,
                                            const std::string& suffix);

struct WorkingFilesSwept {
  size_t removed = 0;  // files that were there and went
  size_t kept = 0;     // files another instance or a session still needs
};
// Removes each of `files` (working files and their ".pkf" peak files; a peak file counts as its
// ".wav") that no other running instance lists and no session file still names: this process's
// own, a dead owner's and those no one lists go. A recording's take stays, whoever listed it. The
// caller leaves out what its own documents use. When the journal cannot be reached, every file
// stays.
WorkingFilesSwept RemoveWorkingFilesNoOneElseNeeds(const std::vector<std::string>& files,
                                                   const SessionNamesFile& sessionNames = {});

// At a normal exit, once every document is gone: removes the working files (with their peak and
// session files) this process still lists as its own; nothing uses them any more. Recordings and the files a
// session file names stay. Returns how many files went.
size_t RemoveOwnWorkingFilesAtExit();

// At a normal exit: removes the working files (with their peak files) handed to session files that
// no longer name them, the session file gone or written again without them (an edit undone and
// replaced, a session discarded). Without this they would wait for the next start. Returns how
// many files went.
size_t RemoveWorkingFilesNoSessionNames(const SessionNamesFile& sessionNames);

// Where the journal lives (a private file of the user's cache folder); tests point it elsewhere.
std::filesystem::path WorkingCopyJournal();
void SetWorkingCopyJournal(const std::filesystem::path& path);

}  // namespace platform
