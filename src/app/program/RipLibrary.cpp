#include "app/program/RipLibrary.h"

#include <filesystem>

#include "app/MainFrame.h"
#include "library/LibraryPlaylists.h"
#include "library/TuneDatabase.h"
#include "library/XMLPlayList.h"
#include "library/gui/LibraryWindow.h"
#include "platform/MessageBox.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"

namespace app {

namespace fs = std::filesystem;

namespace {

class RipLibraryHost : public IRipLibraryHost {
 public:
  // `document` is the open library window, or null when the tracks go to `database` alone.
  RipLibraryHost(TuneDatabase& database, libgui::CVXPlaylistDoc* document)
      : m_db(database), m_doc(document), m_folder(GetGlobals().TuneDBPath) {}

  bool SavePlaylist(const std::string& name, const std::vector<std::string>& files,
                    const std::vector<TuneRecord>&) override {
    // The library refuses a name its playlists have; the rip then numbers it.
    return library::SaveNewPlaylist(m_folder, name, files);
  }
  std::string UniquePlaylistName(const std::string& name) const override {
    return library::NumberedPlaylistName(m_folder, name);
  }
  bool CheckForDupes() const override { return GetGlobals().CheckForDupes != 0; }
  bool ContainsFile(const TuneRecord& record) const override { return m_db.ContainsFile(record); }
  int AddTune(const TuneRecord& record) override {
    added = true;
    const int count = m_db.AddTune(record);
    if (m_doc) m_doc->GetRightView()->Model()->Reset();
    return count;
  }
  void SelectPlaylist(const std::string& name) override {
    if (!m_doc) return;
    m_doc->RefreshPlaylistTree();
    m_doc->SelectPlaylist(name);
  }

  bool added = false;

 private:
  TuneDatabase& m_db;
  libgui::CVXPlaylistDoc* m_doc;
  std::string m_folder;
};

libgui::CVXPlaylistDoc* LibraryWindow(CMainFrame* frame) {
  auto* doc = frame ? dynamic_cast<libgui::CVXPlaylistDoc*>(frame->FindTuneLibraryDoc()) : nullptr;
  return doc && doc->GetRightView() ? doc : nullptr;
}

}  // namespace

void AddRipToLibrary(CMainFrame* frame, RipSession& session, const RipSession::Result& result) {
  libgui::CVXPlaylistDoc* doc = LibraryWindow(frame);
  if (!doc && frame) {
    frame->OpenTuneLibrary();
    doc = LibraryWindow(frame);
  }
  if (doc) {
    libgui::CRightView* list = doc->GetRightView();
    // The tracks join the library, whichever list the window showed.
    if (libgui::CLeftView* tree = doc->GetLeftView()) tree->setCurrentItem(tree->AllSongsNode());
    list->Controller().ShowLibrary();
    RipLibraryHost host(list->Database(), doc);
    session.AfterRip(result, host);
    // Kept at once (the window saves again when it closes).
    if (host.added) list->Controller().SaveDatabase(doc->GetPathName());
    return;
  }
  // No window could take them: straight into the database file (never over one it cannot read).
  const fs::path path = fs::path(GetGlobals().TuneDBPath) / "ZoReroZe.xml";
  TuneDatabase database;
  std::error_code ec;
  if (fs::exists(path, ec)) database.Load(path);
  RipLibraryHost host(database, nullptr);
  session.AfterRip(result, host);
  if (!host.added) return;
  fs::create_directories(path.parent_path(), ec);
  if (!database.Save(path))
    platform::AfxMessageBox("ERROR: The ripped tracks could not be added to the library database:\n" + path.string() +
                                "\n\nCause: " + database.SaveError(),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

}  // namespace app
