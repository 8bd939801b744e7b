// bench-libs: vx_cd
// Burning: a data burn of a generated tree (VX_BENCH_BURN_MB, default 300 MB) to a stdio:
// pseudo-drive against xorriso writing the same tree with Joliet names ("ratio iso_burn_vs_xorriso"),
// the preparation of a 5-minute mono 22.05 kHz wave file for CD against sox
// ("ratio prepare_track_vs_sox"), and the image backend writing a 74-minute audio image (MB/s).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "BenchSupport.h"
#include "ToolRuns.h"
#include "cd/AudioBurnJob.h"
#include "cd/BurningProcessFromTree.h"
#include "cd/DriveScanner.h"
#include "cd/ImageBackend.h"
#include "codecs/RegisterCodecs.h"
#include "platform/Window.h"
#include "settings/VxGlobals.h"

namespace {

namespace fs = std::filesystem;

// Made on the first call and kept in a static, so later calls give the same path. The process id
// keeps two runs at once apart, and main deletes the folder at its end.
fs::path Folder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / ("vx_burn_bench_" + std::to_string(::getpid()));
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

// A tree of folders of 1 MB files with random bytes, `megabytes` in all.
fs::path MakeTree(int megabytes) {
  const fs::path root = Folder() / "tree";
  std::mt19937 random(7);
  std::vector<char> block(1 << 20);
  for (int i = 0; i < megabytes; ++i) {
    // Twenty-five files go into each folder: file 24 is the last of folder0 and file 25 the first
    // of folder1, so the default 300 MB make folder0 to folder11.
    const fs::path dir = root / ("folder" + std::to_string(i / 25));
    fs::create_directories(dir);
    for (char& c : block) c = static_cast<char>(random());
    std::ofstream(dir / ("file " + std::to_string(i) + ".bin"), std::ios::binary).write(block.data(), block.size());
  }
  return root;
}

// One round of our side: it builds the layout, starts the burn, waits for it and reads the result
// from the messages it leaves.
bool BurnTree(const fs::path& tree, const fs::path& iso) {
  fs::remove(iso);
  cd::DataDiscLayout layout;
  layout.CreateLayout(0);
  // The tree's top folders go straight under the disc's root, as they do when xorriso maps the
  // tree to "/", so both images hold the same paths.
  for (const auto& e : fs::directory_iterator(tree)) layout.AddPath(layout.Root(), e.path().string());
  cd::CDDVDINFO drive;
  drive.InterfaceKind = 2;
  drive.DeviceName = drive.DeviceNameW = "stdio:" + iso.string();
  cd::DriveScanner scanner;
  if (!scanner.RefreshRecord(drive)) return false;
  // Declared before the process that gets its address, so that it is destroyed after it.
  platform::MessageQueueWindow window;
  cd::CBurningProcessFromTree process(&window);
  cd::DataBurnJob job;
  job.drive = drive;
  job.keepSessionOpen = false;
  job.identity.volumeLabel = "BENCH";
  if (!process.Start(layout, job)) return false;
  // The messages are read only once the burn has ended; taken earlier, the finished one could
  // still be missing and a good burn would count as failed.
  process.Join();
  for (const auto& m : window.Take())
    if (m.msg == cd::kMsgBurnFinished) return m.wParam == 0;
  return false;
}

// A 16-bit PCM header for `bytes` of samples.
void WriteWavHeader(std::ofstream& out, uint16_t channels, uint32_t rate, uint32_t bytes) {
  // The numbers are written as they lie in memory, so the header is right only on a little-endian
  // machine.
  auto le32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto le16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  // 36 is what follows this field before the samples: 4 bytes of "WAVE", 24 of the fmt chunk and 8
  // of the data chunk's header.
  le32(36 + bytes);
  out.write("WAVEfmt ", 8);
  le32(16);
  le16(1);
  le16(channels);
  le32(rate);
  le32(rate * channels * 2);
  le16(static_cast<uint16_t>(channels * 2));
  le16(16);
  out.write("data", 4);
  le32(bytes);
}

void WriteMonoWav(const fs::path& path, int seconds) {
  const int rate = 22050;
  std::ofstream out(path, std::ios::binary);
  WriteWavHeader(out, 1, rate, static_cast<uint32_t>(seconds) * rate * 2);
  std::mt19937 random(3);
  std::vector<int16_t> samples(static_cast<size_t>(rate) * seconds);
  // The sine stays within 8000 and the noise runs from -1000 to 999, so a sample stays within 9000
  // and fits 16 bits. 0.05 radians a sample is about 175 Hz at this rate.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(8000.0 * std::sin(i * 0.05) + static_cast<int>(random() % 2000) - 1000);
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
}

}  // namespace

int main() {
  RegisterCodecs();
  const char* mb = std::getenv("VX_BENCH_BURN_MB");
  const int megabytes = mb ? std::atoi(mb) : 300;

  // Data burn against xorriso.
  const fs::path tree = MakeTree(megabytes);
  const fs::path ours = Folder() / "ours.iso", theirs = Folder() / "xorriso.iso";
  // Asking for the version only shows whether xorriso can be run; without it our burn is timed
  // once and no ratio is printed.
  if (vxbench::RunProgram({"xorriso", "-version"}) == 0) {
    vxbench::CompareRuns(
        "iso_burn_vs_xorriso", 3, [&] { return BurnTree(tree, ours); },
        [&] {
          fs::remove(theirs);
          return vxbench::RunProgram({"xorriso", "-outdev", "stdio:" + theirs.string(), "-joliet", "on", "-map",
                                      tree.string(), "/", "-commit"}) == 0;
        });
  } else {
    const double seconds = vxbench::Seconds([&] { BurnTree(tree, ours); });
    std::printf("iso_burn: %d MB in %.1f ms (%.1f MB/s); xorriso is not installed, no ratio\n", megabytes,
                seconds * 1000.0, megabytes / seconds);
  }

  // Track preparation against sox.
  const fs::path mono = Folder() / "mono.wav", soxOut = Folder() / "sox.wav";
  WriteMonoWav(mono, 300);
  SetTempFolderString(Folder().string());
  vxbench::CompareRuns(
      "prepare_track_vs_sox", 3,
      [&] {
        cd::AudioBurnJob job(nullptr);
        return !job.PrepareTrackFile(mono.string(), 0).empty();
      },
      [&] {
        return vxbench::RunProgram({"sox", mono.string(), "-r", "44100", "-c", "2", "-b", "16", soxOut.string()}) == 0;
      });

  // The image backend writing 74 minutes of audio.
  const fs::path track = Folder() / "track.wav";
  {
    // 74 minutes are 4440 seconds of 176400 bytes, 783,216,000 in all, which the header's 32-bit
    // size can hold. The end of this block closes the stream, so the file is complete before the
    // backend reads it.
    const int seconds = 74 * 60;
    std::ofstream out(track, std::ios::binary);
    WriteWavHeader(out, 2, 44100, static_cast<uint32_t>(seconds) * 176400);
    std::vector<char> second(176400);
    for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<char>(i * 7);
    for (int s = 0; s < seconds; ++s) out.write(second.data(), static_cast<std::streamsize>(second.size()));
  }
  cd::ImageBackend backend(Folder().string());
  backend.AddDrive("image0");
  cd::BurnError error;
  // Opened outside the timed call, so the rate covers only the writing.
  auto device = backend.Open({2, {}, "image0"}, true, nullptr, error);
  const double seconds = vxbench::Seconds([&] { device->DiscAtOncePQFromFile({{track.string()}}, false); });
  const double megabytesWritten = static_cast<double>(fs::file_size(backend.BinPath("image0"))) / 1048576.0;
  std::printf("image_backend_74min_audio %.0f MB in %.1f ms: %.1f MB/s\n", megabytesWritten, seconds * 1000.0,
              megabytesWritten / seconds);
  fs::remove_all(Folder());
  return 0;
}
