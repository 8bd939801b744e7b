#pragma once
// The music library's side of a CD rip: the ripped files become a playlist and library tracks, in
// the open library window, else in the one opened for them, else in the library's database file,
// so their entries are never lost because no window could show them.
#include "cd/RipSession.h"

namespace app {

class CMainFrame;

void AddRipToLibrary(CMainFrame* frame, RipSession& session, const RipSession::Result& result);

}  // namespace app
