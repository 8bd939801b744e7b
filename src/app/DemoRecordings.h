#pragma once
// The demo recordings of the Help menu, made by the program itself on first use: music, speech and
// whispers synthesised here, then damaged the way each demo's name says (clicks, a cracked 78's
// once-a-turn thump, hiss bursts, hum, wind, band limits, an 8-bit edit, splices, a vertical cut),
// so that each recording shows what its filter or forensic window is for. Nothing of another
// program's recordings is used. Headless: a test makes and measures them without a display.
#include <string>

namespace app {

enum DemoResult : int {
  kDemoMade = 0,
  kDemoUnknown = 1,      // no demo has that file name
  kDemoNoEncoder = 2,    // an MP3 demo and no MP3 encoder in FFmpeg
  kDemoCannotWrite = 3,  // the folder or the file cannot be written
};

// Makes the demo recording `name` (a file name of the Demos table) at `path`: a 16-bit wave file,
// or an MP3 file when the name ends in ".mp3". The file is written under a temporary name and
// renamed into place, so a failed attempt leaves nothing half-written.
int MakeDemoRecording(const std::string& name, const std::string& path);

// Why the demo `name` cannot be made here, or nullptr when it can.
const char* DemoUnavailableReason(const std::string& name);

}  // namespace app
