#pragma once
// The walker: drives the running program through seeded sequences of what a user does and checks
// the user's data after every step.
//
// A walk is a list of step seeds; each step draws everything it chooses (the command, the answers
// to its dialogs, the values of their controls, a file name) from its own seed, so a walk replays
// from the walk's seed and a shortened list of step seeds still replays step by step. The program
// runs in a child process (a "session") started on a private HOME; a session that is killed or
// exits on the user's command is followed by another on the same folders.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace walk {

// Milliseconds of the steady clock, for the walker's waits and limits.
inline int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Commands the walker never takes, each with its reason: they hand over to another program (a
// browser, a file manager, a printer) or a service the walk cannot watch.
const std::map<unsigned, const char*>& NotWalked();

// The step seeds of a walk of `steps` steps from `seed`.
std::vector<uint64_t> StepSeeds(uint64_t seed, int steps);

// What a session reports on its standard output, one line each:
//   STEP <i> <what the step did>
//   FAIL <i> <check> <message>
//   KILL <i>          the session kills itself in step i (the walk restarts at i + 1)
//   EXIT <i>          the user closed the program in step i (the walk restarts at i + 1)
//   ENDED <i>         a step sent the program SIGTERM or SIGHUP, which ends it as Exit does (the walk
//                     restarts at i + 1, and the next start is judged as after a kill)
//   SCRIPTED <i> <k>  step i is the scripted step k (play, record, overwrite, ...)
//   DONE              every step ran
// and appends the commands and dialog buttons it reached to <folder>/reached.txt, each once with the
// step that first reached it ("<step> cmd <id>", "<step> button <dialog>|<text>").
struct SessionArgs {
  std::filesystem::path folder;    // the walk's folder: home, the user's files, the plan
  std::vector<uint64_t> steps;     // the plan
  size_t from = 0;                 // first step to run
  std::string restartedAfter;      // "", "kill", "signal" or "exit": what ended the previous session
  unsigned shareK = 0, shareN = 0; // the walk leans toward the K-th of N shares of the commands (0: none)
  std::string lastStep;            // the scripted step the walk's last step takes ("": as it falls due;
                                   // "none": none)
};

// Reads "K/N" (1 <= K <= N); false, leaving both alone, for anything else.
bool ParseShare(const std::string& text, unsigned* k, unsigned* n);

// Runs one session of the program in this process; returns the process's exit code.
int RunSession(const SessionArgs& args);

// The folders of a walk under its folder. `waveFiles` is the program's own folder under Documents,
// where it makes its demo recordings and the Wave Generator's files: watched as the user's folder
// is, for a file there is the user's once the walk has seen it (a demo made on first use is seen as
// the step that made it ends, and its record is what the program made).
struct Folders {
  std::filesystem::path home, config, cache, data, documents, temp, user, readOnly, waveFiles;
  explicit Folders(const std::filesystem::path& folder);
};

// Makes the user's files (first session of a walk only).
void MakeUserFiles(const Folders& folders);
// A wave file of noise that never repeats (`state` seeds it), as the user's files are made.
void WriteWave(const std::filesystem::path& path, int channels, int rate, int bits, double seconds, uint32_t state);

// As root, the session takes a mount namespace of its own (called first, while it has one thread)
// and mounts the read-only folder read-only in it, so that the folder holds for root as it does for
// a user whom its mode stops. A user other than root needs neither.
void EnterOwnMounts();
void HoldReadOnlyFolder(const Folders& folders);
// `folder` bound over itself read-only in the session's own mounts (root only): "" or why not.
// umount2(folder, MNT_DETACH) gives it back.
std::string MountReadOnly(const std::filesystem::path& folder);

// Whether `path` lies in a folder the walk watches (the user's folder, the program's WaveFiles).
bool Watched(const Folders& folders, const std::string& path);

// md5 and mode of every file under the watched folders, by path.
struct FileState {
  std::string md5;
  unsigned mode = 0;
  bool operator==(const FileState&) const = default;
};
using Snapshot = std::map<std::string, FileState>;
// The files Classic Edit documents hold (their source and destination), each with the documents
// that hold it: another document opening the same file later is a fresh opening of it.
using ClassicHolders = std::map<std::string, std::set<const void*>>;
Snapshot TakeSnapshot(const Folders& folders);
void SaveSnapshot(const Snapshot& snapshot, const std::filesystem::path& file);
Snapshot LoadSnapshot(const std::filesystem::path& file);

// The user's files that no step may touch: those beside the audio that are no audio, and the
// read-only folder.
bool Untouchable(const Folders& folders, const std::string& path);

// The name of the file a hidden working copy is written to become: "<name>" for ".vxtmp<N>_<name>"
// (a whole-file write), ".<title>_vxsave<N>.<ext>" (a save) and ".<name>.run<N>" (a run over an
// existing destination); empty for any other name.
std::string HiddenCopyTarget(const std::string& name);

// Working, temporary and session files the program leaves behind under the walk's folders.
// `sessionsAllowed`: FastEdit session files are kept by design. `startCleared`: the program has just
// started, which clears the sessions of unwritable folders' files that hold no edits.
std::vector<std::string> LeftoverWorkingFiles(const Folders& folders, bool sessionsAllowed, bool startCleared = false);
// The walk removed a user's audio file behind the program's back: a session file kept beside it
// (by design, an edit session outlives the program) is the walk's doing, not a leftover. Kept in the
// walk's folder, so that the sessions after a kill or an exit know it too.
void NoteRemovedBehindBack(const Folders& folders, const std::string& path);

}  // namespace walk
