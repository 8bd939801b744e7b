/*
 * Opens the CD windows and routes files to the burners. The burners go through OpenOnce, which
 * reuses a live instance, while the ripper goes straight to Make and gets a new window on each
 * call. BurnTracks and DropOnBurner then feed files to a burner, the first opening one if needed,
 * the second using only one already open.
 */
#include "cd/gui/CdWindows.h"

#include "cd/gui/CdBurner.h"
#include "cd/gui/CdRip.h"
#include "cd/gui/DataBurner.h"
#include "wave/TransportInterface.h"

namespace cdgui {

bool TransportBusy() {
  ITransport* transport = TransportInstance();
  return transport && (transport->GetState() == kTransportPlaying || transport->GetState() == kTransportRecording);
}

namespace {
template <class Window>
Window* Make(QWidget* parent, ICdWindowServices* services) {
  // Access goes off before the window is constructed, so the library has been told to let go
  // before any window code runs.
  if (services) services->EnableLibraryCdAccess(false);
  auto* window = new Window(parent, services);
  window->Create(parent);
  return window;
}

template <class Window>
Window* OpenOnce(QWidget* parent, ICdWindowServices* services) {
  if (Window* open = Window::Instance()) {
    open->show();
    open->raise();
    open->activateWindow();
    return open;
  }
  return Make<Window>(parent, services);
}
}  // namespace

CCdBurner* OpenAudioBurner(QWidget* parent, ICdWindowServices* services) {
  return OpenOnce<CCdBurner>(parent, services);
}
CDataBurner* OpenDataBurner(QWidget* parent, ICdWindowServices* services) {
  return OpenOnce<CDataBurner>(parent, services);
}
CCDRip* MakeRipper(QWidget* parent, ICdWindowServices* services) { return Make<CCDRip>(parent, services); }

// An empty `tracks` still opens or raises the burner.
void BurnTracks(QWidget* parent, ICdWindowServices* services, const std::vector<ui::DroppedTrack>& tracks) {
  CCdBurner* burner = OpenAudioBurner(parent, services);
  for (const ui::DroppedTrack& track : tracks) {
    burner->AddTrackFile(track.folder + "/" + track.file, track.title, track.artist);
    burner->SetDiscTexts(track.artist, track.album);
  }
}

bool DropOnBurner(const std::string& path, const QPoint& globalPoint) {
  // The audio burner is asked first, so it wins where both accept the point.
  if (CCdBurner* burner = CCdBurner::Instance(); burner && burner->TakesDropAt(globalPoint)) {
    burner->AddTrackFile(path, "", "");
    return true;
  }
  if (CDataBurner* burner = CDataBurner::Instance(); burner && burner->TakesDropAt(globalPoint)) {
    burner->AddFileToTree(path);
    return true;
  }
  return false;
}

}  // namespace cdgui
