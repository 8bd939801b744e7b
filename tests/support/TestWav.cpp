/*
 * Builds a WAV file in memory as one string and can write it to disk. Numbers become little-endian
 * bytes, bodies are wrapped as chunks, and the chunks are joined behind a RIFF header. The fmt and
 * data bodies are finished before they are wrapped, because a chunk's size is taken from its body.
 * The spec is used as given, without checks, so a test can ask for unusual files.
 */
#include "support/TestWav.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace vxtest {

std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

std::string Le32(uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
}

// A longer id is cut to four characters, a shorter one filled with spaces. The size leaves out the
// pad byte: a 3-byte body says 3 and takes 12 bytes in all.
std::string Chunk(const std::string& id, const std::string& body) {
  std::string c = id.substr(0, 4);
  c.resize(4, ' ');
  c += Le32(static_cast<uint32_t>(body.size()));
  c += body;
  if (body.size() % 2) c += '\0';
  return c;
}

// Cuts or zero-fills to exactly n bytes, so the fields behind keep their offsets; text of n
// characters gets no closing zero.
static std::string Fixed(const std::string& s, size_t n) {
  std::string r = s.substr(0, n);
  r.resize(n, '\0');
  return r;
}

std::string MakeBextBody(const std::string& description, const std::string& originator,
                         const std::string& originatorReference, const std::string& date, const std::string& time,
                         uint64_t timeReference, const std::string& codingHistory) {
  std::string b;
  b += Fixed(description, 256);
  b += Fixed(originator, 32);
  b += Fixed(originatorReference, 32);
  b += Fixed(date, 10);
  b += Fixed(time, 8);
  // The 64-bit value goes out as two words, low word first.
  b += Le32(static_cast<uint32_t>(timeReference));
  b += Le32(static_cast<uint32_t>(timeReference >> 32));
  b += Le16(1);                 // version
  b += std::string(64, '\0');   // UMID
  b += std::string(10, '\0');   // loudness fields (version 2)
  b += std::string(180, '\0');  // reserved
  b += codingHistory;
  return b;
}

std::string MakeWavBytes(const WavSpec& spec, const std::vector<int32_t>& samples) {
  // Float ignores both bit counts. Otherwise 20 bits without a container size give (20 + 7) / 8 *
  // 8 = 24.
  const int container = spec.kind == SampleKind::Float ? 32
                        : spec.containerBits           ? spec.containerBits
                                                       : (spec.bitsPerSample + 7) / 8 * 8;
  const int bytes = container / 8;
  const uint16_t blockAlign = static_cast<uint16_t>(bytes * spec.channels);

  std::string fmt;
  const uint16_t tag = spec.extensible ? 0xFFFE : (spec.kind == SampleKind::Float ? 3 : 1);
  fmt += Le16(tag);
  fmt += Le16(static_cast<uint16_t>(spec.channels));
  fmt += Le32(static_cast<uint32_t>(spec.sampleRate));
  fmt += Le32(static_cast<uint32_t>(spec.sampleRate) * blockAlign);
  fmt += Le16(blockAlign);
  fmt += Le16(static_cast<uint16_t>(container));
  if (spec.extensible) {
    // Bytes that follow in the extension: 2 valid bits, 4 mask, 16 subformat.
    fmt += Le16(22);
    fmt += Le16(static_cast<uint16_t>(spec.bitsPerSample));
    fmt += Le32(spec.channelMask ? spec.channelMask : (spec.channels == 1 ? 0x4u : 0x3u));
    // KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT: {0000000X-0000-0010-8000-00aa00389b71}
    fmt += Le32(spec.kind == SampleKind::Float ? 3 : 1);
    // The length is given because the literal starts with a zero byte and would otherwise end
    // there.
    fmt += std::string("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12);
  }

  std::string data;
  data.reserve(samples.size() * static_cast<size_t>(bytes));
  for (int32_t s : samples) {
    if (spec.kind == SampleKind::Float) {
      float f = static_cast<float>(s / 8388607.0);
      uint32_t u;
      std::memcpy(&u, &f, 4);
      data += Le32(u);
    } else if (container == 8) {
      // 8-bit WAV samples are unsigned: -8388608 becomes 0, silence 128 and 8388607 becomes 255.
      data += static_cast<char>((s >> 16) + 128);
    } else if (container == 16) {
      data += Le16(static_cast<uint16_t>(s >> 8));
    } else if (container == 24) {
      int32_t v = s;
      if (spec.bitsPerSample == 20) v &= ~0xF;  // 20 valid bits in a 24-bit container
      data += Le32(static_cast<uint32_t>(v)).substr(0, 3);
    } else {
      // Shifted as unsigned, so a negative sample does not overflow a signed type.
      data += Le32(static_cast<uint32_t>(s) << 8);
    }
  }

  std::string body = "WAVE";
  body += Chunk("fmt ", fmt);
  for (const auto& [id, b] : spec.chunksBefore) body += Chunk(id, b);
  if (!spec.bext.empty()) body += Chunk("bext", spec.bext);
  body += Chunk("data", data);
  for (const auto& [id, b] : spec.chunksAfter) body += Chunk(id, b);
  // The RIFF size counts "WAVE" and the chunks, not the 8 header bytes before them.
  return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
}

void WriteWav(const std::filesystem::path& path, const WavSpec& spec, const std::vector<int32_t>& samples) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string bytes = MakeWavBytes(spec, samples);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A stream that failed to open stays failed through the write, so it is reported here too.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace vxtest
