#pragma once
// The music library's dialogs: the playlist name, the track properties of one or several tracks,
// the column titles, the library statistics, the version-check result and track identification.
#include <memory>
#include <string>
#include <vector>

#include "codecs/TuneRecord.h"
#include "library/IdentifyClient.h"
#include "library/TrackProperties.h"
#include "library/TuneDatabase.h"
#include "ui/Dialog.h"

class QListWidget;

namespace ui {
class CCmdUI;
class CProgress3Dlg;
}

namespace libgui {

// "Enter A Playlist Name": OK only with a name.
class CPlaylistNameDlg : public ui::CDialog {
  Q_OBJECT
 public:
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
  explicit CEditTuneHdrs(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

// "VXTunes Statistics" over a database (null: the library is not initialised).
class CVXTunesStats : public ui::CDialog {
  Q_OBJECT
 public:
  CVXTunesStats(const TuneDatabase* database, QWidget* parent = nullptr);
  QListWidget* GenreList() const { return m_genres; }

 protected:
  bool OnInitDialog() override;

 private:
  const TuneDatabase* m_db;
  QListWidget* m_genres;
};

// The not-up-to-date message with the link to the download page.
class CVersionCheckDlg : public ui::CDialog {
  Q_OBJECT
 public:
  CVersionCheckDlg(const std::string& message, const std::string& downloadPage, QWidget* parent = nullptr);
};

// "Identify This Track": the request runs on a worker thread; the window stays live.
class CTrackIdentify : public ui::CDialog {
  Q_OBJECT
 public:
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

// Installs the version dialog into the version check and runs the check off the window's thread.
void InstallVersionCheckDialog();
void RunVersionCheck(QWidget* parent);

}  // namespace libgui
