#pragma once
// How the program reaches the CD windows: the commands that open the burners (each at most once,
// the library's CD access switched off while a burner owns the drive and on again when it
// closes), files dropped on the main window while a burner is open, and the library's Burn
// commands and dragged rows.
#include <QPoint>

#include <functional>
#include <string>
#include <vector>

#include "cd/RipSession.h"
#include "ui/ListControls.h"

class QWidget;

namespace cdgui {

class CCdBurner;
class CDataBurner;
class CCDRip;

// What the program gives the CD windows, handed to each where it is made. A window made without
// it (null) keeps the setup buttons grey and leaves the library and the files alone.
class ICdWindowServices {
 public:
  virtual ~ICdWindowServices() = default;
  // The open library document lets go of the CD drives (false) while a CD window owns them.
  virtual void EnableLibraryCdAccess(bool enable) = 0;
  // The ripper's setup buttons: the Preferences at a page and the Ogg Vorbis encoder setup.
  virtual void ShowPreferences(int page) = 0;
  virtual void OggSetup(QWidget* owner) = 0;
  // After a rip: a WAV file opened as a document ("Open files after ripping").
  virtual void OpenFile(const std::string& path) = 0;
  // After a rip with "Create playlist after ripping": the music library (the open one, else opened
  // now, else its database file) takes the ripped files as a playlist and as tracks.
  virtual void AddRipToLibrary(RipSession& session, const RipSession::Result& result) = 0;
};
// True while the transport plays or records: a CD window's preview is then running (or the card is
// taken), so its Play button stops instead of starting.
bool TransportBusy();

// "Burn an Audio CD...": opens the burner over `parent`, or raises the open one.
CCdBurner* OpenAudioBurner(QWidget* parent, ICdWindowServices* services);
// "Burn a Data Disc...".
CDataBurner* OpenDataBurner(QWidget* parent, ICdWindowServices* services);
// "Rip CD Tracks...": a new ripper over `parent`, the library's CD access switched off while it
// owns the drives (the frame holds it and raises the open one).
CCDRip* MakeRipper(QWidget* parent, ICdWindowServices* services);
// The library's Burn commands: the burner opens and takes the tracks in order; the disc texts
// follow each track's artist and album (the last one wins).
void BurnTracks(QWidget* parent, ICdWindowServices* services, const std::vector<ui::DroppedTrack>& tracks);
// A file dropped on the main window at a screen point: true when an open burner lies under the
// point and took it.
bool DropOnBurner(const std::string& path, const QPoint& globalPoint);

}  // namespace cdgui
