// Session files arrive with recordings from anywhere: whatever the bytes, opening the recording
// must neither fault nor read past the segments, and the stream must read as long as it says.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/CutList.h"
#include "platform/MessageBox.h"
#include "platform/WorkingCopies.h"
#include "settings/VxGlobals.h"

namespace {

const std::filesystem::path kFolder = "/tmp/vx_session_fuzz";
constexpr uint32_t kDataBytes = 4000;

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

// A 44.1 kHz 16-bit stereo WAV of `bytes` sample bytes.
void WriteWave(const std::filesystem::path& path, uint32_t bytes) {
  std::string data(bytes, '\0');
  for (uint32_t i = 0; i < bytes; ++i) data[i] = static_cast<char>(i * 7);
  std::string fmt = Le(1, 2) + Le(2, 2) + Le(44100, 4) + Le(176400, 4) + Le(4, 2) + Le(16, 2);
  std::string body = "WAVE" + std::string("fmt ") + Le(16, 4) + fmt + "data" + Le(bytes, 4) + data;
  WriteFile(path, "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::filesystem::create_directories(kFolder / "tmp");
  SetTempFolderString((kFolder / "tmp").string());
  // A recovered session hands its working files over in the journal: the fuzzer's own, not the user's.
  platform::SetWorkingCopyJournal(kFolder / "working-copies");
  const std::string wave = (kFolder / "rec.wav").string();
  WriteWave(wave, kDataBytes);
  WriteWave(kFolder / "tmp" / "vxtmp1.wav", 400);
  WriteFile(kFolder / "rec.ses", std::string(reinterpret_cast<const char*>(data), size));
  platform::MessageBoxResponder::Instance().Clear();

  CCutList list;
  if (list.Open(wave, MakeWaveFormat(1, 2, 44100, 16), kDataBytes, false) != 0) return 0;
  list.Seek(0, 0);
  std::vector<uint8_t> buffer(1024);
  int64_t total = 0;
  for (;;) {
    const int64_t n = list.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
    if (n <= 0) break;
    total += n;
  }
  if (total != list.GetTotalBytes() && !list.ReadFailed()) __builtin_trap();
  std::vector<uint8_t> peaks(256);
  if (list.SeekPeaks(0)) list.ReadPeaks(peaks.data(), static_cast<int64_t>(peaks.size()));
  list.SelectEdit(0);
  list.DiscardSession();
  return 0;
}
