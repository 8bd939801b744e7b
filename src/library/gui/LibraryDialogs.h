#pragma once
// The music library's dialogs: the playlist name, the track properties of one or several tracks,
// the column titles, the library statistics, the version-check result and track identification.
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "codecs/TuneRecord.h"
#include "library/IdentifyClient.h"
#include "library/TrackProperties.h"
#include "library/TuneDatabase.h"
#include "ui/Dialog.h"

class QListWidget;
class QTreeWidget;

namespace ui {
class CCmdUI;
class CProgress2Dlg;
class CProgress3Dlg;
}

namespace libgui {

// "Enter A Playlist Name": OK only with a name.
class CPlaylistNameDlg : public ui::CDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 971;
  static constexpr unsigned kName = 1072;
  explicit CPlaylistNameDlg(QWidget* parent = nullptr);
  std::string m_name = "Default";

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override;
};

// "Track Properties" of the selected tracks: the values they share, and on Update the fields the
// user changed (a field left as merged is not written to any track).
class CTkPropsDlg : public ui::CDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 972;
  // The tag fields.
  static constexpr unsigned kTitle = 1698, kArtist = 1691, kAlbum = 1048, kAlbumArtist = 1692, kGenre = 1056,
                            kTrack = 1050, kDisc = 1058, kYear = 1053, kCopyright = 1693, kComments = 1694;
  // The chain preset of "Audio Control Center" playback.
  static constexpr unsigned kPreset = 1444;
  // The file: its folder, name, the day it was added, Browse, and the information line.
  static constexpr unsigned kFolder = 1060, kFileName = 1277, kDateAdded = 3734, kBrowse = 1387, kInfo = 1802;
  explicit CTkPropsDlg(QWidget* parent = nullptr);
  void AddTrack(const TuneRecord& record);
  const library::TrackPropertiesModel& Model() const { return m_model; }
  int TrackCount() const { return m_model.TrackCount(); }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override;

 private:
  void Browse();
  library::TrackPropertiesModel m_model;
  std::string m_year, m_track, m_disc;
};

// "Edit Tune Library Column Titles".
class CEditTuneHdrs : public ui::CDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 998;
  // The titles of the five columns the user may rename.
  static constexpr unsigned kTitleColumn = 3712, kArtistColumn = 1691, kAlbumColumn = 1048, kGenreColumn = 3713,
                            kTrackColumn = 3714;
  static constexpr unsigned kReset = 3715;
  explicit CEditTuneHdrs(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

// "VXTunes Statistics" over a database (null: the library is not initialised).
class CVXTunesStats : public ui::CDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 1994;
  static constexpr unsigned kLibrarySize = 4107, kArtistCount = 4111, kAlbumCount = 4112, kGenreCount = 4108,
                            kGenreList = 4110;
  CVXTunesStats(const TuneDatabase* database, QWidget* parent = nullptr);
  // One row per genre: its number of tracks, then the genre.
  QTreeWidget* GenreList() const { return m_genres; }

 protected:
  bool OnInitDialog() override;

 private:
  const TuneDatabase* m_db;
  QTreeWidget* m_genres;
};

// The not-up-to-date message with the link to the download page.
class CVersionCheckDlg : public ui::CDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 1975;
  static constexpr unsigned kMessage = 4070, kDownloadLink = 4072;
  CVersionCheckDlg(const std::string& message, const std::string& downloadPage, QWidget* parent = nullptr);
};

// "Identify This Track": the request runs on a worker thread; the window stays live.
class CTrackIdentify : public ui::CDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplate = 1865;
  static constexpr unsigned kResult = 3927, kTrackTitle = 3712, kArtistName = 3634;
  CTrackIdentify(const std::string& file, QWidget* parent = nullptr);
  bool Busy() const { return m_busy; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void Show(const library::IdentifyOutcome& outcome);
  std::string m_file;
  bool m_busy = false;
};

inline constexpr const char* kIdentifyCommandText = "Identify This Track...";
inline constexpr const char* kIdentifyNotSetUpText = "Identify This Track (no identification service is set up)";
// The "Identify This Track" command for the track `file` ("" when there is none): greyed without a
// track, and greyed under a text that says why while no identification service is set up.
void UpdateTrackIdentifyCommand(ui::CCmdUI& ui, const std::string& file);
// "Identify This Track" for the file, modal; nothing is read back.
void OpenTrackIdentify(const std::string& file, QWidget* parent);

// The "Adding Audio Files" window of a folder search, open while this object lives: the folder
// searched, how many files came so far, and Cancel (which sets the abort flag the search polls).
class LibraryScanProgress : public ILibraryScanProgress {
 public:
  explicit LibraryScanProgress(QWidget* owner = nullptr);
  ~LibraryScanProgress() override;
  LibraryScanProgress(const LibraryScanProgress&) = delete;
  LibraryScanProgress& operator=(const LibraryScanProgress&) = delete;
  void SetText(const std::string& text) override;
  void SetItem(const std::string& text) override;

 private:
  std::unique_ptr<ui::CProgress3Dlg> m_dialog;
};

// The application's progress window over the tracks of a long playlist being shown; its Cancel
// raises the abort flag. Closed when this goes.
class PlaylistShowProgress : public ILibraryScanProgress {
 public:
  explicit PlaylistShowProgress(const std::string& name);
  ~PlaylistShowProgress() override;
  PlaylistShowProgress(const PlaylistShowProgress&) = delete;
  PlaylistShowProgress& operator=(const PlaylistShowProgress&) = delete;
  void SetPosition(int64_t done, int64_t total) override;

 private:
  QPointer<ui::CProgress2Dlg> m_dialog;
};

// Installs the version dialog into the version check and runs the check off the window's thread.
void InstallVersionCheckDialog();
void RunVersionCheck(QWidget* parent);

}  // namespace libgui
