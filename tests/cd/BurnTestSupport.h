#pragma once
// Helpers of the burner tests: CD-audio wave files with known samples, reading a BIN/CUE image
// back through libcdio, and decoding CD-Text packs.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cd/CdReader.h"
#include "support/Fixtures.h"
#include "support/TestWav.h"

namespace vxtest {

// Interleaved 16-bit stereo samples with a pattern that differs per track (seed) and per frame.
inline std::vector<int16_t> CdRamp(int frames, int seed) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    s[2 * i] = static_cast<int16_t>((i * 37 + seed * 1001) % 65536 - 32768);
    s[2 * i + 1] = static_cast<int16_t>(-((i * 53 + seed * 7) % 30000));
  }
  return s;
}

inline void WriteCdWav(const std::filesystem::path& path, const std::vector<int16_t>& samples, int channels = 2,
                       int rate = 44100) {
  WavSpec spec;
  spec.channels = channels;
  spec.sampleRate = rate;
  spec.bitsPerSample = 16;
  std::vector<int32_t> wide(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) wide[i] = static_cast<int32_t>(samples[i]) * 256;
  WriteWav(path, spec, wide);
}

// The samples as a CD holds them: the last sector filled with silence.
inline std::vector<int16_t> PadToSector(std::vector<int16_t> s) {
  while ((s.size() * 2) % 2352) s.push_back(0);
  return s;
}

struct BurnedTrack {
  std::vector<int16_t> samples;  // INDEX 01 to the next track's start, its gap included
  std::string title, performer;
};
struct BurnedDisc {
  std::vector<BurnedTrack> tracks;
  std::string title, performer;
};

// Reads every track of a CUE image through the program's CD reader (empty when it cannot open).
inline BurnedDisc ReadBurnedImage(const std::string& cuePath) {
  BurnedDisc out;
  CdReader reader;
  CdToc toc;
  if (!reader.Open(cuePath, false) || !reader.ReadToc(toc)) return out;
  const CdText text = reader.ReadCdText();
  out.title = text.title;
  out.performer = text.performer;
  for (int t = toc.firstTrack; t <= toc.lastTrack; ++t) {
    BurnedTrack track;
    const int32_t blocks = toc.TrackBlocks(t);
    track.samples.resize(static_cast<size_t>(blocks) * kCdBlockBytes / 2);
    auto* bytes = reinterpret_cast<uint8_t*>(track.samples.data());
    for (int32_t b = 0; b < blocks;) {
      const int n = reader.ReadAudioBlocks(toc.TrackStartBlock(t) + b, std::min(26, blocks - b),
                                           bytes + static_cast<size_t>(b) * kCdBlockBytes);
      if (n <= 0) return BurnedDisc{};
      b += n;
    }
    const size_t i = static_cast<size_t>(t - toc.firstTrack);
    if (i < text.trackTitles.size()) track.title = text.trackTitles[i];
    if (i < text.trackPerformers.size()) track.performer = text.trackPerformers[i];
    out.tracks.push_back(std::move(track));
  }
  return out;
}

// The texts of one pack type (0x80 titles, 0x81 performers), item 0 (the disc) first.
inline std::vector<std::string> DecodeCdTextPacks(const std::vector<uint8_t>& packs, uint8_t type) {
  std::string text;
  for (size_t p = 0; p + 18 <= packs.size(); p += 18)
    if (packs[p] == type) text.append(reinterpret_cast<const char*>(&packs[p + 4]), 12);
  std::vector<std::string> items;
  std::string current;
  for (char c : text) {
    if (c == '\0') {
      items.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  while (!items.empty() && items.back().empty()) items.pop_back();
  return items;
}

}  // namespace vxtest

// ---- data discs and burner messages
#include <stdint.h>

#include <libisofs/libisofs.h>

#include <chrono>
#include <map>
#include <thread>

#include "platform/Window.h"

namespace vxtest {

struct IsoEntry {
  bool folder = false;
  int64_t size = 0;
  std::string bytes;
};

inline void ReadIsoDir(IsoDir* dir, const std::string& prefix, std::map<std::string, IsoEntry>& out) {
  IsoDirIter* iter = nullptr;
  if (iso_dir_get_children(dir, &iter) < 0) return;
  IsoNode* node = nullptr;
  while (iso_dir_iter_next(iter, &node) == 1) {
    const std::string path = prefix + "/" + iso_node_get_name(node);
    IsoEntry e;
    if (iso_node_get_type(node) == LIBISO_DIR) {
      e.folder = true;
      ReadIsoDir(reinterpret_cast<IsoDir*>(node), path, out);
    } else if (iso_node_get_type(node) == LIBISO_FILE) {
      IsoFile* file = reinterpret_cast<IsoFile*>(node);
      e.size = iso_file_get_size(file);
      IsoStream* stream = iso_file_get_stream(file);
      if (iso_stream_open(stream) >= 0) {
        std::string buf(65536, '\0');
        for (;;) {
          const int n = iso_stream_read(stream, buf.data(), buf.size());
          if (n <= 0) break;
          e.bytes.append(buf.data(), static_cast<size_t>(n));
        }
        iso_stream_close(stream);
      }
    }
    out[path] = e;
  }
  iso_dir_iter_free(iter);
}

// Every file and folder of the session at `startBlock` of an image file, by path (Joliet names
// when `joliet`), with file contents; empty when it cannot be read.
inline std::map<std::string, IsoEntry> ReadIsoSession(const std::string& imagePath, uint32_t startBlock,
                                                      bool joliet = true) {
  std::map<std::string, IsoEntry> out;
  iso_init();
  IsoDataSource* src = nullptr;
  if (iso_data_source_new_from_file(imagePath.c_str(), &src) < 0) return out;
  IsoImage* image = nullptr;
  iso_image_new("READ", &image);
  IsoReadOpts* opts = nullptr;
  iso_read_opts_new(&opts, 0);
  iso_read_opts_set_start_block(opts, startBlock);
  iso_read_opts_set_preferjoliet(opts, joliet ? 1 : 0);
  iso_read_opts_set_no_joliet(opts, joliet ? 0 : 1);
  if (iso_image_import(image, src, opts, nullptr) >= 0) ReadIsoDir(iso_image_get_root(image), "", out);
  iso_read_opts_free(opts);
  iso_image_unref(image);
  iso_data_source_unref(src);
  return out;
}

// Waits until `window` has received `msg` (at most ~20 s).
inline bool WaitForMessage(platform::MessageQueueWindow& window, uint32_t msg, int seconds = 20) {
  for (int i = 0; i < seconds * 200 && window.Count(msg) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return window.Count(msg) > 0;
}

inline std::string PayloadText(const platform::MessageQueueWindow::Message& m) {
  auto* p = dynamic_cast<const platform::OwnedPayload<std::string>*>(m.payload.get());
  return p ? p->value : std::string();
}

}  // namespace vxtest
