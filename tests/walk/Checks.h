#pragma once
// The walker's checks that look inside the program's documents and behind its back at its files and
// devices; each is called from one place in the session (Session.cpp) and answers "" or why it failed.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <set>

#include <QString>
#include <QStringList>

#include "Walk.h"

class QFileDialog;
class QMessageBox;

class CDirectSound;
namespace app {
class CMainFrame;
}
namespace vxtest {
class SinkRecorder;
}
namespace ui {
class CDocument;
}

namespace walk {

struct Folders;

// A control's text as a user reads it: no '&' marks, no shortcut after a tab.
QString Plain(QString text);
// Presses the first visible button of `box` whose text is one of `ways` (tried in that order), else
// closes the box; adds the question (its first `shown` characters) and the answer to `said`.
void AnswerBox(QMessageBox* box, const QStringList& ways, int shown, std::string* said);
// Types `path` (a whole path, or a name in the dialog's folder) into a file dialog's name box as a
// user does, and clears what is selected in its list (a selection is taken before the name typed).
// QFileDialog::selectFile cannot stand for typing: it leaves a name box that has the focus as it
// is, and a dialog gets the focus at a moment the machine's load decides, so that the dialog's own
// proposal was saved under load. False when the dialog has no name box.
bool TypeFileName(QFileDialog* dialog, const std::string& path);

// Undoing every edit gives the document back as it was opened, for the documents the walk's record
// of the user's files (FileRecord) does not know: a FastEdit document's edited stream equals the data
// of its WAV file byte for byte; a compressed file's (decoded at open) what the document held when
// the walk first saw it unchanged.
class UndoCheck {
 public:
  explicit UndoCheck(std::filesystem::path scratch) : m_scratch(std::move(scratch)) {}
  // Notes what each unchanged compressed document holds the first time the walk sees it open, and
  // forgets the documents that have gone.
  void SeeDocuments(const std::vector<ui::CDocument*>& open);
  // After the user undid every edit of `document`: "" or what differs.
  std::string AfterUndoAll(ui::CDocument* document);

 private:
  // The md5 of the document's samples ("" with `why` when they could not be had).
  std::string SamplesMd5(ui::CDocument* document, std::string* why);

  std::filesystem::path m_scratch;
  std::map<std::pair<const ui::CDocument*, std::string>, std::string> m_opened;  // md5 at first sight
};

// What the walk's instances must have kept of the library and the settings they share (kept in the
// walk's folder from session to session): the walker's own ledger of every track (by its file) and
// playlist ("playlist <name>") either instance added, renamed or removed.
struct SharedState {
  std::string database;             // the library file the ledger is of
  std::set<std::string> saved;      // tracks and playlists added and saved: the library must hold them
  std::set<std::string> pending;    // tracks this instance added and saves at its exit
  std::set<std::string> gone;       // tracks and playlists removed and saved: the library must not hold them
  std::set<std::string> pendingGone;  // tracks this instance removed and saves at its exit
  std::string look;                 // the application look chosen last ("" while none was)
  // The library file as this instance last saw it after a step (its inode, time and size; "" while
  // there is none): a step that replaced it saved the library (a command may save at once).
  std::string fileStamp;
  // What the first instance's library window showed after its last step (not kept between sessions:
  // a window opens on what the library holds).
  std::optional<std::set<std::string>> shown;

  static SharedState Load(const std::filesystem::path& file);
  void Save(const std::filesystem::path& file) const;
  // What the library file, its playlists and the settings file lost or kept against the ledger ("" when nothing).
  std::string Lost() const;
  // After each step of the walk's instance: what the step added to its library window, and what a
  // library command renamed or removed there, joins the ledger, and what the user changed elsewhere
  // replaces what was expected. True when the step saved the library: its window closed, or a command
  // that keeps what it changed at once (Add Folder to Library) replaced the file.
  bool AfterFirstInstanceStep(unsigned command, app::CMainFrame* frame);
  // The walk's instance ended: at an exit it saved its library; a kill loses what it had not.
  void AfterSessionEnded(bool killed);
  // This instance saved its library: what it changed there is kept from now on.
  void Saved();
};

// The library file's inode, modification time and size ("" while there is none): a save replaces it.
std::string LibraryFileStamp(const std::string& database);

// The step "a second instance on the same profile", run in the walk's instance: another program
// process on the same home adds a copy of a user's file to the library and chooses `look`, then
// exits; with `firstAddsToo` this instance adds a copy of its own meanwhile and saves its library
// while the other's save is under way (the other stops just before it replaces the library file).
// "" or what went wrong; `what` describes the step.
std::string RunSecondInstanceStep(app::CMainFrame* frame, const Folders& folders, SharedState& state, unsigned look,
                                  bool firstAddsToo, size_t step, std::string* what);
// The second instance's process (vexor_walk --second-instance FILE --look ID [--hold-library-save
// DB]): prints "ADDED <file>", "LOOK <id>" or "FAIL <why>", then "SAVING" as it exits; with a
// library file to hold, "HELD" when its save is about to replace that file, and it goes on once a
// byte or the end arrives on its standard input.
int RunSecondInstance(const std::string& add, unsigned look, const std::string& holdSaveOf);

// An audio file as sox reads it (a reader other than the program's): its format, and its samples
// as `bits`-bit signed little-endian frames (soxi's bits are the file's own).
struct SoxRead {
  int rate = 0, channels = 0, bits = 0;
  std::string frames;
};
// False when sox could not read the file or found no sample in it (the format fields are still
// filled when soxi read them). Works in `scratch`.
bool ReadWithSox(const std::filesystem::path& file, const std::filesystem::path& scratch, SoxRead* out, int bits = 16);

// A playback that a step starts reaches the walk's null sink from its first sample: the sink's
// monitor is recorded while the step runs, and its first sound must be the first frames the player
// handed the server (16-bit streams at the sink's rate are compared byte for byte; others are not
// judged).
class FirstSampleCheck {
 public:
  FirstSampleCheck();
  ~FirstSampleCheck();
  // Starts recording the sink when the walk has its private sound server (again, once the server
  // came back).
  void Start();
  void BeforeStep();
  // "" or how far into the player's sound the sink's sound began.
  std::string AfterStep();
  // The player's bytes handed to the server so far in this step (0 without the private server).
  size_t PlayedBytes();
  // Whether the sink carried any sound since BeforeStep, waited for at most `waitMs` (true as well
  // when the player handed over only silence, which the sink cannot show).
  bool SinkHeardSound(int64_t waitMs);
  // The step takes a command while the sound it started plays or is paused (Fast Forward, a seek):
  // what the player handed the server until then may be taken back unheard.
  void CommandOnSound();
  // After Play on `file` from its frame `frame`: "" or how the sink's first sound differs from the
  // file's own frames there, as sox reads the file (not the program's reader). `judged` says whether
  // anything was compared: only a 16-bit file at the sink's rate is, and only once sound arrived
  // that is found in the file (another sound mixed in, or a volume, cannot be judged).
  std::string HeardFromFile(const std::filesystem::path& file, uint64_t frame, const std::filesystem::path& scratch,
                            bool* judged);

 private:
  // The sink's first `bytes` of sound, waited for at most `waitMs` ("" when they did not come).
  std::string HeardStart(size_t bytes, int64_t waitMs);

  std::unique_ptr<vxtest::SinkRecorder> m_sink;
  CDirectSound* m_device = nullptr;  // the device whose bytes are taken
  bool m_wasPlaying = false;
  std::mutex m_lock;
  std::string m_played;  // what the player handed the server during the step
  // Bytes of m_played when the step first took a command on the sound it started; npos: none.
  size_t m_playedAtCommand = std::string::npos;
};

// Check 7, its recording half: the step File > Record File..., Rec after `turnsBeforeRec` turns of
// the event loop (0: at once), a second of sound, Stop, while a counting signal plays into the
// walk's null sink. "" or how far the recording's start is from the sound playing at the press (at
// most 50 ms may be missing; with VOX on in the dialog nothing is judged); `what` describes the step.
std::string RunRecordStep(app::CMainFrame* frame, int turnsBeforeRec, std::string* what);

// The overwrite step (check 1): in Classic Edit (a document of `waveToOpen` opened when no wave file
// of the user's is active) the equalizer's result is saved under a name, a band moved and Run again;
// "File exists" is answered Yes (`overwrite`) or No. "" or which file changed that must not have,
// or stayed when Yes asked for the new result; `what` describes the step, `judged` says whether the
// second Run was compared (a step that found no file to work on judges nothing).
std::string RunOverwriteStep(app::CMainFrame* frame, const Folders& folders, size_t step, bool overwrite,
                             const std::string& waveToOpen, std::string* what, bool* judged);

// The files Classic Edit documents rewrite in place by design (undo restores them): the source and
// destination of every open document in Classic Edit.
ClassicHolders ClassicEditFiles(app::CMainFrame* frame);

// After a kill: "" when `file` is a whole WAV file (or no WAV file at all), else what shows that the
// kill cut it off part-way.
std::string PartlyWritten(const std::filesystem::path& file);

// The md5 of `bytes`, in hexadecimal.
std::string Md5(const std::string& bytes);
// A file's bytes, read whole (empty when it cannot be read).
std::string FileBytes(const std::filesystem::path& file);
// Writes the document's sound as Save would write it into the wave file `wave`, in the document's
// own format: a FastEdit document's edited stream, a Classic Edit document's samples through its
// save code. A FastEdit document without edits is its file (`isFile`): nothing is written. False
// with `why` when it could not be written.
bool WriteDocumentSound(ui::CDocument* document, const std::filesystem::path& wave, std::string* why, bool* isFile);

// The md5 of a WAV file's data chunk ("" when it has none or cannot be read).
std::string WavDataMd5(const std::filesystem::path& file);
// A WAV file whose data chunk holds only zero bytes (digital silence of signed samples); with
// `onlyChannel` 0 or 1 only in that channel of a file of two channels (a file of one channel is
// judged whole, as a run's Left Only or Right Only leaves it whole to the filter).
bool DigitalSilence(const std::filesystem::path& file, int onlyChannel = -1);

}  // namespace walk
