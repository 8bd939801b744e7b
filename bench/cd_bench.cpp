// bench-libs: vx_cd vx_cd_gui vx_test_support
// Ripping a generated 10-minute CD image (ten one-minute tracks, BIN/CUE) against cd-paranoia
// reading the same image into one WAV per track, and against lame encoding the same PCM. Prints
// "ratio rip_paranoia_vs_cdparanoia" (jitter correction on both sides), "rip_raw_vs_cdparanoia"
// (off on both sides: cd-paranoia -Z) and "rip_mp3_vs_lame" (192 kbit/s). An argument runs only
// the rows whose name contains it. The settings go to a profile in the temporary folder.
// One GUI row, offscreen: "data_burner_add_folder" adds a generated folder of 20,000 small files to
// the data burner's layout and tree and shows the totals; it prints the seconds and "ratio
// data_burner_add_folder_vs_budget <seconds / 2 s>" (2 s: a guess at what a user accepts).
#include <QApplication>
#include <QComboBox>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ToolRuns.h"
#include "cd/CdRipper.h"
#include "cd/gui/CdIds.h"
#include "cd/gui/CdWindows.h"
#include "cd/gui/DataBurner.h"
#include "platform/Profile.h"
#include "support/CdImage.h"

namespace fs = std::filesystem;
using vxbench::CompareRuns;
using vxbench::RunProgram;

namespace {

constexpr int kTracks = 10;
constexpr int kBlocksPerTrack = 60 * 75;

void EmptyFolder(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
}

std::string TrackName(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "%02d Track", n);
  return name;
}

bool RipAll(const std::string& cue, const fs::path& folder, int format, bool jitter) {
  CdRipper ripper;
  ripper.options.format = format;
  ripper.options.jitter = jitter;
  ripper.options.overwriteFiles = true;
  ripper.options.mp3UseDll = true;
  for (int n = 1; n <= kTracks; ++n) {
    const std::string target = (folder / RipFileName(TrackName(n), format, false, "")).string();
    if (!ripper.RipTrack(cue, n, target)) return false;
    ripper.WaitForTrack();
    if (!ripper.LastError().empty()) return false;
  }
  return true;
}

// Seconds to add a folder of 20,000 files (200 folders of 100) to the data burner; -1 on failure.
double DataBurnerAddFolder(const fs::path& work) {
  const fs::path root = work / "many";
  for (int d = 0; d < 200; ++d) {
    const fs::path folder = root / ("folder" + std::to_string(d));
    fs::create_directories(folder);
    for (int f = 0; f < 100; ++f) std::ofstream(folder / ("file" + std::to_string(f) + ".txt")) << "evidence " << f;
  }
  // On its own, as the program opens it when no library or setup pages are around.
  cdgui::CDataBurner* burner = cdgui::OpenDataBurner(nullptr, nullptr);
  cdgui::CDataBurner::AddFolderPicker() = [root](const std::string&) { return root.string(); };
  const auto start = std::chrono::steady_clock::now();
  burner->SendCommand(cdgui::IDC_DATA_ADDFOLDER);
  QApplication::processEvents();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool whole = burner->GetDlgItemText(cdgui::IDC_DATA_FILES) == "20000" &&
                     burner->GetDlgItemText(cdgui::IDC_DATA_FOLDERS) == "201";
  cdgui::CDataBurner::AddFolderPicker() = nullptr;
  burner->SendCommand(2);
  QApplication::processEvents();
  return whole ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  const std::string only = argc > 1 ? argv[1] : "";
  auto wanted = [&](const std::string& name) { return only.empty() || name.find(only) != std::string::npos; };
  const fs::path work = fs::temp_directory_path() / "vx_cd_bench";
  EmptyFolder(work);
  setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
  platform::WriteProfileInt("VEXOR64", "MP3DefBitRate", 192);
  platform::WriteProfileInt("VEXOR64", "MP3UseVBR", 0);

  vxtest::CdImageSpec spec;
  for (int n = 1; n <= kTracks; ++n) spec.tracks.push_back(vxtest::AudioTrack(kBlocksPerTrack, n));
  const std::string cue = vxtest::WriteCdImage(work / "disc.cue", spec).cuePath.string();
  const fs::path ours = work / "ours", theirs = work / "theirs";
  int failures = 0;
  const std::string range = "1-" + std::to_string(kTracks);

  // cd-paranoia writes into the current folder.
  auto paranoia = [&](bool jitter) {
    std::error_code ec;
    fs::current_path(theirs, ec);
    std::vector<std::string> args{"cd-paranoia", "-q", "-d", cue, "-B"};
    if (!jitter) args.push_back("-Z");
    args.insert(args.end(), {"--", range});
    return RunProgram(args) == 0;
  };
  auto reset = [&] {
    EmptyFolder(ours);
    EmptyFolder(theirs);
  };
  if (wanted("rip_paranoia_vs_cdparanoia") &&
      !CompareRuns(
          "rip_paranoia_vs_cdparanoia", 3, [&] { return RipAll(cue, ours, kCdRipWav, true); },
          [&] { return paranoia(true); }, reset))
    ++failures;
  if (wanted("rip_raw_vs_cdparanoia") &&
      !CompareRuns(
          "rip_raw_vs_cdparanoia", 3, [&] { return RipAll(cue, ours, kCdRipWav, false); },
          [&] { return paranoia(false); }, reset))
    ++failures;

  if (wanted("rip_mp3_vs_lame")) {
    // lame encodes the tracks' PCM from WAV files ripped beforehand.
    const fs::path pcm = work / "pcm";
    EmptyFolder(pcm);
    if (!RipAll(cue, pcm, kCdRipWav, false)) {
      ++failures;
    } else if (!CompareRuns(
                   "rip_mp3_vs_lame", 3, [&] { return RipAll(cue, ours, kCdRipMp3, false); },
                   [&] {
                     for (int n = 1; n <= kTracks; ++n) {
                       const std::string name = TrackName(n);
                       if (RunProgram({"lame", "--quiet", "-b", "192", (pcm / (name + ".wav")).string(),
                                       (theirs / (name + ".mp3")).string()}) != 0)
                         return false;
                     }
                     return true;
                   },
                   reset)) {
      ++failures;
    }
  }
  if (wanted("data_burner_add_folder")) {
    const double seconds = DataBurnerAddFolder(work);
    if (seconds < 0) {
      std::printf("data_burner_add_folder: the totals did not show 20000 files\n");
      ++failures;
    } else {
      std::printf("data_burner_add_folder: %.3f s for 20,000 files\n", seconds);
      std::printf("ratio data_burner_add_folder_vs_budget %.5f\n", seconds / 2.0);
    }
  }
  std::error_code ec;
  fs::current_path(fs::temp_directory_path(), ec);
  fs::remove_all(work, ec);
  return failures == 0 ? 0 : 1;
}
