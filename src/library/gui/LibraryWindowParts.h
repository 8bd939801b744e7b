#pragma once
// What the library window's files (document and frame, list, tree, bar) share; not for use
// outside the window.
#include <string>

#include "codecs/TuneRecord.h"
#include "ui/ListControls.h"

namespace libgui {

inline constexpr const char* kMainSection = "VEXOR64";
inline constexpr const char* kTuneSection = "TuneDB";

// The library folder ("TuneDBPath").
std::string LibraryFolder();
// The string's text in the status bar.
void StatusId(unsigned id);
ui::DroppedTrack AsDropped(const TuneRecord& record);
// The transport's state; stopped without a transport.
int TransportState();

}  // namespace libgui
