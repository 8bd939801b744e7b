#pragma once
// "CD Burner": the modeless audio CD burner. The user lists up to 100 audio files with their
// CD-Text, picks a recorder and burns; the drive scan and the burn run on threads of their own
// and reach the window only through its messages (0x503 to 0x506).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cd/AudioBurnJob.h"
#include "cd/DriveScanner.h"
#include "ui/FancyDialog.h"
#include "ui/ListControls.h"

class QMenu;
class QTreeWidgetItem;

namespace cdgui {

class ICdWindowServices;

class CBurnProgress;

// The library's rows dropped on the track list come in through ui::ITrackDropTarget.
class CCdBurner : public ui::CFancyDialog, public ui::ITrackDropTarget {
  Q_OBJECT
 public:
  // `services` may be null (a window on its own: no library, no setup pages).
  CCdBurner(QWidget* parent, ICdWindowServices* services);
  ~CCdBurner() override;

  // The open burner, null when none.
  static CCdBurner* Instance();
  // Chooses the files of "Add Tracks" (tests script it; the default shows the file dialog).
  using FilePicker = std::function<std::vector<std::string>(const std::string& initial, const std::string& filter)>;
  static FilePicker& AddTracksPicker();

  // Adds one file with its CD-Text title and performer (nothing when the list is full or the file
  // cannot be read).
  void AddTrackFile(const std::string& path, const std::string& title, const std::string& performer) override;
  void SetDiscTexts(const std::string& performer, const std::string& title) override;
  // The drop of a file on the main window: true when the point lies over this window.
  bool TakesDropAt(const QPoint& globalPoint) const;

  cd::AudioBurnJob& Job() { return *m_job; }
  cd::DriveScanner& Scanner() { return m_scanner; }
  ui::CDrgListCtrl* TrackList() const { return m_list; }
  QMenu* FileListMenu() const { return m_menu; }
  bool IsBurning() const { return m_job && m_job->IsBurning(); }

  // The commands, as the buttons and the menu run them.
  void OnAddTracks();
  void OnOpenPlaylist();
  void OnRemoveTracks();
  void OnSelectAllTracks();
  void OnRenameTrack();
  void OnPlayTrack();
  void OnBurnOptions();
  void OnEject();
  void StartBurn();
  // Drag and drop inside the list: the dragged row goes before `target` (row count: to the end).
  void MoveRow(int from, int target);

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void OnTimer(unsigned id) override;
  platform::LRESULT OnMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnDestroy() override;
  void PostNcDestroy() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnDriveListReady();
  void ShowDriveInfo();
  void UpdateSpaceDisplay();
  void FillList();
  void UpdateControls();
  std::vector<int> SelectedRows() const;
  int SelectedDrive() const;
  void OnBurnFinished(platform::WPARAM wParam);

  std::unique_ptr<cd::AudioBurnJob> m_job;
  std::unique_ptr<CBurnProgress> m_progress;
  cd::DriveScanner m_scanner;
  cd::DriveArray m_drives;
  int64_t m_nCapacitySectors = 0;
  bool m_bDragging = false;
  bool m_filling = false;
  ui::CDrgListCtrl* m_list = nullptr;
  QMenu* m_menu = nullptr;
  ICdWindowServices* m_services;
};

}  // namespace cdgui
