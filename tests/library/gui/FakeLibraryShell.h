/*
 * Stands in for the main program behind the library window and lets tests see what the window
 * asked for. The shell hands itself out as the sequencer preview and forwards each preview call to
 * whichever object is current at that moment, falling back on one that does nothing. A test can
 * therefore switch previews after the window has taken its reference.
 */
#pragma once
// The program's services as the library window tests give them: each call is recorded, files are
// chosen through the file-dialog responder, and no preview dialog is open unless a test sets one.
#include <string>
#include <vector>

#include "library/gui/LibraryShell.h"

namespace libguitest {

class NoPreview : public library::ISequencerPreview {
 public:
  bool IsOperationRunning() const override { return false; }
  void OpenPhonoPreamp() override {}
  bool IsPhonoPreampOpen() const override { return false; }
  void RunPhonoPreview() override {}
  bool IsMultiFilterOpen() const override { return false; }
  void SelectMultiFilterPreset(const std::string&) override {}
  void RunMultiFilterPreview() override {}
  // All three positions are zero, so the range is empty.
  void ProcessRange(int64_t& start, int64_t& current, int64_t& end) const override { start = current = end = 0; }
};

// The preview set in `preview` when it is asked (the window keeps the one it was given).
class FakeLibraryShell : public libgui::ILibraryShell, private library::ISequencerPreview {
 public:
  void ShowPreferences(int page) override { pages.push_back(page); }
  void OpenWaveFile(const std::string& path) override { edited.push_back(path); }
  void RunBatchOnPlaylist(const std::string& playlist) override { batches.push_back(playlist); }
  // Both burn commands raise the same counter, so a test cannot tell from it which one ran.
  void BurnSelectedTracks() override { ++burns; }
  void BurnPlaylistTracks() override { ++burns; }
  bool IsCdRipperOpen() const override { return ripperOpen; }
  void SeekPermille(int permille) override { seeks.push_back(permille); }
  std::vector<std::string> ChooseFiles(const platform::FileDialogRequest& request) override {
    std::vector<std::string> chosen;
    // Gives at most one path; when no name is chosen the result is empty.
    if (auto one = platform::RequestFileName(request)) chosen.push_back(*one);
    return chosen;
  }
  // The preview base is private, so outside code reaches it only through this call.
  library::ISequencerPreview& Preview() override { return *this; }
  void LibraryActive(bool active) override { activations.push_back(active); }

  std::vector<int> pages, seeks;
  std::vector<std::string> edited, batches;
  std::vector<bool> activations;
  int burns = 0;
  bool ripperOpen = false;
  // Not owned: the object must outlive its use here, and null brings back the idle preview.
  library::ISequencerPreview* preview = nullptr;

 private:
  // Looked up on each call. The cast is needed because m_none is const inside a const method, and
  // it changes nothing, as NoPreview has no data.
  library::ISequencerPreview& Now() const { return preview ? *preview : const_cast<NoPreview&>(m_none); }
  bool IsOperationRunning() const override { return Now().IsOperationRunning(); }
  void OpenPhonoPreamp() override { Now().OpenPhonoPreamp(); }
  bool IsPhonoPreampOpen() const override { return Now().IsPhonoPreampOpen(); }
  void RunPhonoPreview() override { Now().RunPhonoPreview(); }
  bool IsMultiFilterOpen() const override { return Now().IsMultiFilterOpen(); }
  void SelectMultiFilterPreset(const std::string& name) override { Now().SelectMultiFilterPreset(name); }
  void RunMultiFilterPreview() override { Now().RunMultiFilterPreview(); }
  void ProcessRange(int64_t& start, int64_t& current, int64_t& end) const override {
    Now().ProcessRange(start, current, end);
  }
  NoPreview m_none;
};

}  // namespace libguitest
