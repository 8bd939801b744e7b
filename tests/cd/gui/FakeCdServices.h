#pragma once
// The program's side of the CD windows in their tests: the library's CD access switched as the
// windows ask, and the rips handed to the library noted.
#include <functional>
#include <vector>

#include "cd/gui/CdWindows.h"

namespace vxtest {

class FakeCdServices : public cdgui::ICdWindowServices {
 public:
  void EnableLibraryCdAccess(bool enable) override { access.push_back(enable); }
  void ShowPreferences(int) override {}
  void OggSetup(QWidget*) override {}
  void OpenFile(const std::string&) override {}
  void AddRipToLibrary(RipSession& session, const RipSession::Result& result) override {
    if (addRip) addRip(session, result);
  }

  std::vector<bool> access;
  std::function<void(RipSession&, const RipSession::Result&)> addRip;
};

}  // namespace vxtest
