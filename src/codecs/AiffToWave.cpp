/*
 * Converts AIFF files to wave files and back. ConvertAiffToWave has the header parsed first and
 * then chooses by its coding: stored samples are read directly and reordered by ToWaveSamples,
 * compressed ones are decoded by libsox. Both ways give DecodeIntoOutput a callback that fills one
 * block and returns its byte count, 0 at the end or -1 on failure. ConvertWaveToAiff goes the
 * other way, passing blocks through ToSoxSamples to sox_write on a temporary file, which
 * FinishEncoderFile deals with last.
 */
#include "codecs/AiffToWave.h"

#include <sox.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/ConversionOutput.h"
#include "dsp/SoxLibrary.h"
#include "platform/Globals.h"
#include "wave/AiffHeader.h"
#include "wave/GlobalHelpers.h"
#include "wave/Riff.h"
#include "wave/WaveBuffer.h"

namespace {

struct SoxReader {
  // Null until the open succeeds; the destructor then closes the handle on every way out,
  // including the early returns of the format check.
  sox_format_t* format = nullptr;
  ~SoxReader() {
    if (format) sox_close(format);
  }
};

}  // namespace

namespace {

// Counted in frames, not bytes: a block of 16-bit stereo is 4096 * 4 = 16384 bytes.
constexpr size_t kFramesPerRead = 4096;

// Stored AIFF samples -> the wave file's little-endian samples: integers keep their bytes (8-bit
// becomes unsigned), floats become 32-bit IEEE floats.
void ToWaveSamples(const uint8_t* in, size_t samples, const wave::AiffHeader& h, uint8_t* out) {
  // The stored width moves the input pointer. The output pointer has its own step at the end of
  // the loop, because 64-bit floats shrink.
  const int bytes = h.BytesPerSample();
  for (size_t i = 0; i < samples; ++i, in += bytes) {
    switch (h.coding) {
      case wave::AiffCoding::kBigEndianPcm:
        // Reverses the bytes of one sample: the 24-bit sample 12 34 56 becomes 56 34 12.
        for (int b = 0; b < bytes; ++b) out[b] = in[bytes - 1 - b];
        break;
      case wave::AiffCoding::kLittleEndianPcm:
        std::memcpy(out, in, static_cast<size_t>(bytes));
        break;
      case wave::AiffCoding::kFloat32:
        for (int b = 0; b < 4; ++b) out[b] = in[3 - b];
        break;
      case wave::AiffCoding::kFloat64: {
        uint64_t bits = 0;
        // Assembling the value by shifts gives the same number on a machine of either byte order.
        // It is then narrowed to a 32-bit float, so precision beyond that is lost.
        for (int b = 0; b < 8; ++b) bits = (bits << 8) | in[b];
        double d;
        std::memcpy(&d, &bits, 8);
        const float f = static_cast<float>(d);
        uint32_t raw;
        std::memcpy(&raw, &f, 4);
        wave::PutLe32(out, raw);
        break;
      }
      case wave::AiffCoding::kCompressed:
        // ConvertAiffToWave sends compressed files to libsox, so this case just completes the
        // switch.
        return;
    }
    // AIFF keeps 8-bit samples signed, wave files unsigned. Flipping the top bit adds 128: silence
    // 0x00 becomes 0x80, and the lowest value 0x80 becomes 0x00.
    if (bytes == 1) out[0] ^= 0x80;
    out += h.coding == wave::AiffCoding::kFloat64 ? 4 : bytes;
  }
}

// Uncompressed AIFF and AIFF-C through our own reader.
int ConvertStoredAiff(CWaveBuffer* work, std::string& wavePath, const std::string& aiffPath,
                      const wave::AiffHeader& h, int progressBase) {
  const bool isFloat = h.coding == wave::AiffCoding::kFloat32 || h.coding == wave::AiffCoding::kFloat64;
  const int rate = static_cast<int>(std::lround(h.sampleRate));
  // The width in bytes, not the count of significant bits, sets the depth of an integer wave: 3
  // bytes a sample give 24 bits.
  const WAVEFORMATEX format = isFloat ? MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, static_cast<uint16_t>(h.channels),
                                                       static_cast<uint32_t>(rate), 32)
                                      : PcmFormat(h.channels, rate, h.BytesPerSample() * 8);
  wave::RiffFile file;
  // Opened and positioned before the output is created, so a failure here leaves no wave file
  // behind.
  if (!file.Open(aiffPath, wave::RiffFile::Mode::Read) || file.Seek(h.soundOffset, 0) < 0) return -1;
  CConversionOutput output(work);
  if (output.Create(format, wavePath) != 0) return -1;
  // The two frame sizes differ for 64-bit floats: a stereo frame is 16 bytes in and 8 bytes out.
  // Reads must use the first, the output buffer and returned counts the second.
  const int64_t inFrame = static_cast<int64_t>(h.BytesPerSample()) * h.channels;
  const int64_t outFrame = format.nBlockAlign;
  int64_t framesLeft = h.StoredFrames();
  std::vector<uint8_t> raw(static_cast<size_t>(kFramesPerRead * inFrame));
  return DecodeIntoOutput(
      output, static_cast<size_t>(kFramesPerRead * outFrame),
      [&](uint8_t* out, int64_t) -> int64_t {
        // The last block is cut to what remains: 10000 frames are read as 4096, 4096 and 1808.
        const int64_t frames = std::min<int64_t>(framesLeft, static_cast<int64_t>(kFramesPerRead));
        if (frames == 0) return 0;
        // The frame count was fixed beforehand, so a short read means missing data and fails the
        // conversion instead of ending it early.
        if (file.Read(raw.data(), frames * inFrame) != frames * inFrame) return -1;
        framesLeft -= frames;
        ToWaveSamples(raw.data(), static_cast<size_t>(frames * h.channels), h, out);
        return frames * outFrame;
      },
      static_cast<uint64_t>(h.StoredFrames()) * static_cast<uint64_t>(outFrame), progressBase);
}

// Compressed AIFF-C (mu-law, A-law, IMA ADPCM, ...) through libsox, once our header walk has
// accepted the file.
int ConvertCompressedAiff(CWaveBuffer* work, std::string& wavePath, const std::string& aiffPath, int progressBase) {
  dsp::EnsureSoxInitialised();
  SoxReader reader;
  reader.format = sox_open_read(aiffPath.c_str(), nullptr, nullptr, "aiff");
  if (!reader.format) return -1;
  const sox_signalinfo_t& signal = reader.format->signal;
  // Rounds the precision up to whole bytes: 14 bits give (14 + 7) / 8 = 2 bytes, a 16-bit wave.
  const int bytes = std::clamp<int>((static_cast<int>(signal.precision) + 7) / 8, 1, 4);
  // Checked before these values size the buffer and the wave format, and before any output exists.
  if (signal.channels < 1 || signal.channels > wave::kMaxAiffChannels || signal.rate < kMinFileSampleRate ||
      signal.rate > kMaxFileSampleRate)
    return -1;
  const WAVEFORMATEX format =
      PcmFormat(static_cast<int>(signal.channels), static_cast<int>(signal.rate + 0.5), bytes * 8);
  CConversionOutput output(work);
  if (output.Create(format, wavePath) != 0) return -1;
  const uint64_t total = signal.length;  // samples of all channels, 0 when unknown
  std::vector<sox_sample_t> samples(kFramesPerRead * signal.channels);
  uint64_t samplesRead = 0;
  return DecodeIntoOutput(
      output, samples.size() * static_cast<size_t>(bytes),
      [&](uint8_t* out, int64_t) -> int64_t {
        // sox_read counts samples of all channels together, not frames, and so does samplesRead.
        const size_t n = sox_read(reader.format, samples.data(), samples.size());
        // A header that promised samples and a body that held none.
        if (n == 0 && samplesRead == 0 && total > 0) return -1;
        samplesRead += n;
        for (size_t i = 0; i < n; ++i) {
          // libsox delivers signed samples left-justified in 32 bits, so the shift keeps the top
          // bytes: with two bytes 0x12345678 becomes 0x1234 and is written as 34 12. With one
          // byte, adding 128 gives the unsigned form of 8-bit wave samples.
          const uint32_t v = static_cast<uint32_t>(samples[i]) >> (32 - 8 * bytes);
          if (bytes == 1) {
            *out++ = static_cast<uint8_t>(v + 128);
          } else {
            for (int b = 0; b < bytes; ++b) *out++ = static_cast<uint8_t>(v >> (8 * b));
          }
        }
        return static_cast<int64_t>(n) * bytes;
      },
      total * static_cast<uint64_t>(bytes), progressBase);
}

}  // namespace

int ConvertAiffToWave(CWaveBuffer* work, std::string& wavePath, const std::string& aiffPath, int progressBase) {
  if (!work) return -1;
  // libsox never sees a file our bounded walk refuses: its own reader can spin for minutes on a
  // hostile header.
  wave::AiffHeader header;
  if (!wave::ReadAiffHeader(aiffPath, header)) return -1;
  // The stored route goes on to use the parsed header for position and layout; the libsox route
  // needs it just for this decision, as libsox reads the header again itself.
  if (header.coding == wave::AiffCoding::kCompressed)
    return ConvertCompressedAiff(work, wavePath, aiffPath, progressBase);
  return ConvertStoredAiff(work, wavePath, aiffPath, header, progressBase);
}

namespace {

// Raw little-endian sample bytes of the source -> libsox's 32-bit left-justified samples.
void ToSoxSamples(const uint8_t* raw, size_t samples, int bytes, bool isFloat, sox_sample_t* out) {
  for (size_t i = 0; i < samples; ++i, raw += bytes) {
    if (isFloat) {
      float f;
      std::memcpy(&f, raw, 4);
      // Full scale is 2 to the 31st, so 0.5 becomes 1073741824. An input of 1.0 gives 2147483648,
      // one more than the sample type holds, and the second clamp brings it to 2147483647.
      const double v = std::clamp(static_cast<double>(f), -1.0, 1.0) * 2147483648.0;
      out[i] = static_cast<sox_sample_t>(std::clamp(v, -2147483648.0, 2147483647.0));
      continue;
    }
    uint32_t v = 0;
    if (bytes == 1) {
      // Unsigned to signed, then into the top byte: silence 0x80 becomes 0, and 0xFF becomes
      // 0x7F000000.
      v = static_cast<uint32_t>(raw[0] ^ 0x80) << 24;
    } else {
      // The last byte always lands in the top one, which puts the sign in place. Three bytes are
      // shifted by 8, 16 and 24, so 56 34 12 becomes 0x12345600.
      for (int b = 0; b < bytes; ++b) v |= static_cast<uint32_t>(raw[b]) << (8 * (4 - bytes + b));
    }
    out[i] = static_cast<sox_sample_t>(v);
  }
}

}  // namespace

int ConvertWaveToAiff(const std::string& outputPath, CWaveBuffer* source) {
  // Cleared before any work, so that a Cancel left from an earlier job does not carry over into
  // this one.
  g_Abort = 0;
  // Once this open has succeeded, every return below must close the source first.
  if (!source || source->Open(source->GetFileName(), true) != 0) return -1;
  WAVEFORMATEX format;
  source->GetFormat(&format);
  const bool isFloat = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && format.wBitsPerSample == 32;
  const bool isPcm = format.wFormatTag == WAVE_FORMAT_PCM || format.wFormatTag == WAVE_FORMAT_EXTENSIBLE;
  const int bytes = BytesPerSample(format.wBitsPerSample);
  // The block size check admits tightly packed samples alone, for example 6 bytes for 24-bit
  // stereo. The division by the sample width and the steps in ToSoxSamples depend on it.
  if ((!isPcm && !isFloat) || bytes < 1 || bytes > 4 || format.nChannels < 1 ||
      format.nBlockAlign != format.nChannels * bytes) {
    source->Close();
    return -1;
  }
  dsp::EnsureSoxInitialised();
  CEncoderTempFile temp(outputPath);
  if (!temp.Valid()) {
    source->Close();
    return -1;
  }
  sox_signalinfo_t signal{};
  signal.rate = format.nSamplesPerSec;
  signal.channels = format.nChannels;
  signal.precision = static_cast<unsigned>(bytes * 8);
  sox_encodinginfo_t encoding{};
  // AIFF holds signed samples at every width (8-bit sources are unsigned and converted).
  encoding.encoding = SOX_ENCODING_SIGN2;
  // The format's own byte order (AIFF is big-endian), not the machine's.
  encoding.reverse_bytes = sox_option_default;
  encoding.reverse_nibbles = sox_option_default;
  encoding.reverse_bits = sox_option_default;
  encoding.bits_per_sample = static_cast<unsigned>(bytes * 8);
  sox_format_t* out = sox_open_write(temp.Path().c_str(), &signal, &encoding, "aiff", nullptr, nullptr);
  if (!out) {
    source->Close();
    return -1;
  }
  // Kept outside the callback so that its memory is reused from block to block.
  std::vector<sox_sample_t> samples;
  // The block size is a multiple of the frame size, so a full block never splits a sample.
  const WaveCopyResult copied =
      CopyWaveSamples(*source, static_cast<size_t>(4096) * format.nBlockAlign, [&](const uint8_t* raw, int64_t n) {
        const size_t count = static_cast<size_t>(n) / static_cast<size_t>(bytes);
        samples.resize(count);
        ToSoxSamples(raw, count, bytes, isFloat, samples.data());
        // A partial write counts as a failed block.
        return sox_write(out, samples.data(), count) == count;
      });
  source->Close();
  // The writer rewrites the header with the frame count as it closes.
  const bool closed = sox_close(out) == SOX_SUCCESS;
  // Success needs both the full copy and a successful close: a failed close may leave the header
  // without its final frame count, even if all samples were written.
  return FinishEncoderFile(temp, copied, closed && copied == WaveCopyResult::kDone);
}
