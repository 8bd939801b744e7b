#pragma once
// The Multi-Filter's live runs in the program: the recording dialog and Volume Control beside the
// chain's end nodes, the transport's live names, flags and FlashBack ring, and the frame's
// documents showing the logs. Each Multi-Filter is given it where it is made.
#include "filters/framework/gui/MultiFilterDialog.h"

namespace app {

class CMultiFilterLiveServices final : public IMultiFilterLive {
 public:
  bool ShowRecordDialog(QWidget* beside) override;
  void StartLiveRecording() override;
  void CloseRecordDialog() override;
  void ShowAudioControls(QWidget* beside) override;
  void SetLiveNames(const std::string& input, const std::string& output) override;
  void SetLiveRecording(bool on) override;
  void SetInputLogging(bool on) override;
  void AdoptFlashback(std::unique_ptr<IFlashback> ring) override;
  bool IsFastEditDocument(const std::string& path) override;
  void RefreshDocument(const std::string& path) override;
};

// The program's one set.
CMultiFilterLiveServices& MultiFilterLiveServices();

}  // namespace app
