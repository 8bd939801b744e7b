#pragma once
// What the music library window asks of the program around it. The program implements it once and
// hands it to the library's document template, which gives it to each library document and window
// it makes; a test hands a fake. Every service is always there: nothing is greyed or skipped for
// want of one.
#include <string>
#include <vector>

#include "library/PlaybackSequencer.h"
#include "platform/FileDialog.h"

namespace libgui {

class ILibraryShell {
 public:
  virtual ~ILibraryShell() = default;
  // The Preferences sheet at this page (7: the tune library's folder).
  virtual void ShowPreferences(int page) = 0;
  // Opens the track's file as an audio document.
  virtual void OpenWaveFile(const std::string& path) = 0;
  // Opens the Batch Editor (or brings it up) with the playlist as its file list.
  virtual void RunBatchOnPlaylist(const std::string& playlist) = 0;
  // The audio CD burner takes the library's selected tracks, or every track the list shows.
  virtual void BurnSelectedTracks() = 0;
  virtual void BurnPlaylistTracks() = 0;
  // While the CD ripper is open it holds the drives, and the library's CD node waits.
  virtual bool IsCdRipperOpen() const = 0;
  // The sound device's seek by permille of the file that plays.
  virtual void SeekPermille(int permille) = 0;
  // Several existing files (Add Files, Import Playlist), in a dialog with the request's title; none
  // when cancelled.
  virtual std::vector<std::string> ChooseFiles(const platform::FileDialogRequest& request) = 0;
  // The live previews "Audio Control Center" plays through (the phono preamp dialog's, or the
  // Multi-Filter's with a chain preset) and the running operation they are.
  virtual library::ISequencerPreview& Preview() = 0;
  // The library became the active window (true) or gave way to another (false): the frame hides
  // its FastEdit history pane and cursor-position window, and shows again what it hid.
  virtual void LibraryActive(bool active) = 0;
};

}  // namespace libgui
