#pragma once
// What the program's windows ask of the application, implemented once: the frame's reach into the
// recording dialog and the burners, the CD windows' Preferences pages, encoder setup, opened files
// and library, the recording dialog's open documents, and the audio view's Preferences pages, busy
// frame and open filter dialog. The windows get it where they are made;
// it reaches the running application when it is asked.
#include "app/MainFrame.h"
#include "cd/gui/CdWindows.h"
#include "devices/gui/RecordingWindows.h"
#include "views/VexorViewServices.h"

namespace app {

class CProgramServices final : public IFrameWindows,
                               public cdgui::ICdWindowServices,
                               public devgui::IRecordServices,
                               public IVexorViewServices {
 public:
  // ---- the frame
  void OpenRecordDialog() override;
  bool RecordDialogOpen() const override;
  bool CloseRecordDialog() override;
  void ApplyVoxPreset() override;
  void StartRecording(const std::string* recordFile) override;
  void StopRecording(bool openAfter) override;
  bool DropOnBurner(const std::string& path, QPoint framePoint) override;

  // ---- the CD windows and the audio view
  void EnableLibraryCdAccess(bool enable) override;
  void ShowPreferences(int page) override;
  void OggSetup(QWidget* owner) override;
  void OpenFile(const std::string& path) override;
  void AddRipToLibrary(RipSession& session, const RipSession::Result& result) override;

  // ---- the recording dialog
  bool IsDocumentOpen(const std::string& path) const override;
  void OpenDocument(const std::string& path) override;
  bool IsMainWindowMinimised() const override;

  // ---- the audio view (its dialogs and menu run as the view's defaults do)
  bool StatusProgressShown() const override;
  bool FilterDialogOpen() const override;
};

// The program's one set of services.
CProgramServices& ProgramServices();

}  // namespace app
