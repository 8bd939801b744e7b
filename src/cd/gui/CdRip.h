#pragma once
// "CD Ripper": the modeless window that lists the tracks of an audio CD, names them by hand or
// through CDDB, previews them and rips them into WAV, MP3 or Ogg Vorbis files. The reading runs on
// the ripper's worker; the window waits for it with the interface live and guards re-entry (a
// second click on Rip cancels, Close during a rip waits for the worker's end).
#include <memory>
#include <string>
#include <vector>

#include "cd/CdReader.h"
#include "cd/CddbLookup.h"
#include "cd/RipSession.h"
#include "ui/FancyDialog.h"

class CdRipper;

namespace ui {
class CColoredListCtrl;
}

namespace cdgui {

class ICdWindowServices;

class CCDRip : public ui::CFancyDialog {
  Q_OBJECT
 public:
  // `services` may be null (a window on its own: no library, no setup pages).
  CCDRip(QWidget* parent, ICdWindowServices* services);
  ~CCDRip() override;

  ui::CColoredListCtrl* TrackList() const { return m_list; }
  const std::vector<RipTrackRow>& Rows() const { return m_rows; }
  bool IsBusy() const { return m_busy; }
  bool DiscPresent() const { return m_discPresent; }
  const std::string& BaseFolder() const { return m_base; }
  const cd::CddbDiscInfo& Cddb() const { return m_cddb; }
  // The files of the last rip, in order.
  const std::vector<std::string>& RippedFiles() const { return m_ripped; }

  // The commands, as the buttons run them.
  void OnRip();
  void OnPlay();
  void OnLookup();
  void OnResetNames();
  void ReadDisc();
  // One poll of the selected drive (timer 90).
  void PollDisc();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void OnTimer(unsigned id) override;
  platform::LRESULT OnMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnDestroy() override;
  void PostNcDestroy() override;

 private:
  void OnFormat();
  void OnBrowse();
  void OnMp3Setup();
  void OnOggSetup();
  void OnRipOptions();
  void OnAutoLookup();
  void SetInfo(const std::string& text);
  // Back to idle after a rip or a preview: the texts, the buttons, the progress bar.
  void EndWork(bool cancelled);
  void UpdateControls();
  std::string SelectedDevice() const;
  std::vector<int> SelectedRows() const;
  std::vector<std::string> RowNames() const;
  void TakeRowNames();
  void SaveSettings() const;

  ui::CColoredListCtrl* m_list = nullptr;
  std::vector<CdDrive> m_drives;
  std::vector<RipTrackRow> m_rows;
  CdToc m_toc;
  cd::CddbDiscInfo m_cddb;
  std::unique_ptr<CdRipper> m_ripper;
  std::vector<std::string> m_ripped;
  std::string m_base;
  RipWindowSettings m_settings;
  bool m_discPresent = false;
  int m_lastTrack = 0;
  bool m_busy = false;
  bool m_closePending = false;
  bool m_filling = false;
  ICdWindowServices* m_services;
};

}  // namespace cdgui
