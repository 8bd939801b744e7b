#pragma once
// The ripper window's logic without the window: the track table of a disc, the rip over the chosen
// tracks, and afterwards the playlist and the library; the naming template of the rip options.
#include <functional>
#include <string>
#include <vector>

#include "cd/CdReader.h"
#include "codecs/TuneRecord.h"

class CdRipper;

struct RipTrackRow {
  int number = 0;     // the disc's track number
  std::string name;   // "Data track %02d", or the naming template filled in
  std::string time;   // "%d:%02d", or the data track's size "%8.1f KB" / "%8.1f MB"
  bool data = false;
};

// The rows of the track table: each track's name from `nameTemplate` (title "Track") and its time.
std::vector<RipTrackRow> BuildRipTrackRows(const CdToc& toc, const std::string& nameTemplate,
                                           const std::string& artist, const std::string& discTitle);
// "Total Time: m:ss" of the disc's lead-out.
std::string RipTotalTimeText(const CdToc& toc);
// The after-rip playlist's name: the disc title, else the artist, else "CDRip".
std::string RipPlaylistName(const std::string& discTitle, const std::string& artist);

// The rip options' naming template: the checked parts in list order joined by the separator
// (0 "-", 1 " ", 2 ","); `example` gets it filled for track 1, "Song Title", "Artist", "Album".
struct NameTemplatePart {
  std::string part;  // "<Track>", "<Title>", "<Artist>", "<Album>"
  bool checked = false;
};
std::string RebuildNameTemplate(const std::vector<NameTemplatePart>& parts, int separator, std::string* example);

// The ripper window's own values of section "CDRip", with their defaults; Load clamps what a
// hand-edited profile could hold out of range.
struct RipWindowSettings {
  std::string path;        // "Path": the destination base folder (default: the working folder)
  int format = 0;          // "RipToMP3": 0 WAV, 1 MP3, 2 Ogg Vorbis
  bool useDiskNames = false;  // "UseDiskNames"
  bool oneFile = false;       // "RipToOneFile" (WAV only: cleared for the other formats)
  bool ripAll = false;        // "RipAllTracks"
  int driveIndex = 0;         // "DrvIdx"
  int column0Width = 0, column1Width = 0;  // "Col0Width", "Col1Width" (0: fit the header)

  static RipWindowSettings Load();
  void Save() const;
  // The drive to select among `driveCount`: beyond the list, the last one.
  int DriveToSelect(int driveCount) const;
};

// What the rip needs of the music library; the ripper window fills it from the open library
// document (finding or opening it first).
class IRipLibraryHost {
 public:
  virtual ~IRipLibraryHost() = default;
  // Saves a playlist called `name` of `files` (in order) in the library's playlist folder, with
  // `records` describing them; false when it could not be saved under that name (a playlist of
  // that name is never replaced).
  virtual bool SavePlaylist(const std::string& name, const std::vector<std::string>& files,
                            const std::vector<TuneRecord>& records) = 0;
  // The name to try once more after SavePlaylist refused `name`: a numbered one the library's
  // playlists do not have, so that only a write failure refuses it ("" when there is none).
  virtual std::string UniquePlaylistName(const std::string& name) const = 0;
  virtual bool CheckForDupes() const = 0;
  virtual bool ContainsFile(const TuneRecord& record) const = 0;
  // Adds a track to the library; the library's new count.
  virtual int AddTune(const TuneRecord& record) = 0;
  virtual void SelectPlaylist(const std::string& name) = 0;
};

class RipSession {
 public:
  explicit RipSession(CdRipper& ripper) : m_ripper(ripper) {}

  struct Result {
    std::vector<std::string> files;  // ripped, in order (one-file mode: the one file)
    std::vector<std::string> open;   // to open as documents ("Open files after ripping", WAV)
    std::vector<int> failed;         // disc numbers of the tracks that could not be ripped
    bool cancelled = false;
  };
  // Rips the rows listed in `selected` (indexes into `rows`), or every row with `ripAll`, into
  // `folder` (from ChooseRipFolder). Data tracks are skipped; tracks keep their disc numbers. A
  // track that fails (its encoder could not run, say) is reported through onInfo and listed in
  // `failed`, never in `files`; the rip goes on with the next track.
  Result Rip(const std::string& device, const std::vector<RipTrackRow>& rows, const std::vector<int>& selected,
             bool ripAll, const std::string& folder);
  // After a rip that was not cancelled, with "Create playlist after ripping": the playlist and the
  // library tracks. The tracks go into the library even when no playlist could be saved. Returns
  // the playlist's name ("" when none was made).
  std::string AfterRip(const Result& result, IRipLibraryHost& host);

  // Each track's information text as it starts ("Ripping track %d to file %s"), and when it failed.
  std::function<void(const std::string&)> onInfo;

 private:
  CdRipper& m_ripper;
};
