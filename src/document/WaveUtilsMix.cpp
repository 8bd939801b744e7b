// Mixing, crossfade, interpolation and test tones of the edit engine.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

#include "document/WaveUtils.h"
#include "document/WaveUtilsCommon.h"
#include "filters/restoration/GapInterpolation.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"
#include "wave/WriteFailure.h"

using namespace waveutils;

namespace {
constexpr const char* kArraySizeText = "Array size does not match file size";
constexpr double kPi = std::numbers::pi;
// Interpolate sizes its buffer in samples from these two values but also uses them as byte limits.
// A gap may take at most a quarter of the value in bytes, so 200000 admits gaps up to 50000 bytes.
// A sample takes at least one byte, so a context capped at this many bytes always fits.
constexpr int32_t kInterpolateBlock = 200000;
constexpr int32_t kInterpolateSinusoidalBlock = 800000;
constexpr double kSinusoidalContextSeconds = 0.49;
constexpr int kContextGaps = 8;
constexpr double kLowestToneHz = 100.0;
constexpr uint32_t kHighestToneRate = 192000;
// The largest 24-bit sample: a 0 dB tone reaches it without clipping.
constexpr double kToneFullScale = 8388607.0;
constexpr int kPreviewWaitMs = 5;

// Levels in percent: (a x la + b x lb) / 100, truncated toward zero.
int32_t MixPercent(int32_t a, int la, int32_t b, int lb) {
  // The products need 64 bits: a 24-bit peak at 300 percent is 8388607 x 300 = 2516582100, beyond
  // int32_t.
  const int64_t v = (static_cast<int64_t>(a) * la + static_cast<int64_t>(b) * lb) / 100;
  // Limiting before the narrowing cast keeps an oversized sum from wrapping to the opposite sign
  // before the caller's ClipSample sees it.
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Which channel of a frame the Left Only / Right Only flags keep from the first operand; a mono
// file's one channel is always mixed.
bool KeepsChannel(int channel, int channels) {
  if (channels != 2) return false;
  // The test is crossed on purpose: Right Only means the left channel stays as it was, and Left
  // Only protects the right one. With both flags set neither channel is mixed.
  return channel == 0 ? g_RightOnly != 0 : g_LeftOnly != 0;
}

// Reads `samples` into the buffer's area, at most up to the data end (bytes from `position`); the
// rest of the block is silence. Bytes read, or -1.
int64_t ReadPadded(CWaveBuffer& buffer, int32_t samples, int bytesPerSample, int64_t available) {
  // Past the data end `available` is zero or negative and clamps to 0, so nothing is read. With 12
  // bytes left, 2 bytes per sample and 10 samples wanted, 6 are read and the last 4 become
  // silence.
  const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(available / bytesPerSample, 0, samples));
  int64_t got = 0;
  if (n > 0) {
    got = buffer.ReadBlock(n);
    if (got < 0) return -1;
  } else {
    buffer.LoadRawData(0, 0, nullptr);
  }
  int32_t* area = buffer.GetReadPtr();
  const int64_t read = got / bytesPerSample;
  std::fill(area + read, area + samples, 0);
  // Callers that write the block back must seek back by this byte count, not by the full block,
  // because the silent part never moved the file position.
  return got;
}

// The engine's own white-noise generator: 15-bit values 0..32767, seeded from the time, never the
// process-wide rand().
class NoiseGenerator {
 public:
  NoiseGenerator() {
    const auto now = std::chrono::system_clock::now().time_since_epoch().count() ^
                     std::chrono::steady_clock::now().time_since_epoch().count();
    // The lowest bit is forced on because a xorshift state of zero would stay zero and yield only
    // zeros.
    m_state = static_cast<uint64_t>(now) | 1;
  }
  int32_t Next() {
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    // The result comes from bits 33 to 47 of the product, as the low bits of such a generator are
    // the weaker ones.
    return static_cast<int32_t>(((m_state * 0x2545F4914F6CDD1Dull) >> 33) & 0x7FFF);
  }

 private:
  uint64_t m_state;
};

struct WaitCursorScope {
  WaitCursorScope() { platform::BeginWaitCursor(); }
  ~WaitCursorScope() { platform::EndWaitCursor(); }
};

// The tone's file could not be written: the message names it and the system's cause.
int ToneNotWritten(const CWaveBuffer& out, const std::string& path) {
  platform::AfxMessageBox(
      wave::WithWriteFailureNote(platform::LoadString(IDS_WAVE_ERR_WRITE), path, out.GetWriteError()));
  return 0;
}
}  // namespace

// Mixes the source range into the destination file in place. Each round reads a block from both
// files, mixes it inside the buffer of `out`, and writes that buffer over the bytes just read.
// Where the destination ends first, the source is mixed with silence and the file grows. Returns 1
// on success, and 0 after a failure.
int CWaveUtils::PasteOver(const std::string& source, const std::string& destination, int64_t srcStart, int64_t srcEnd,
                          int64_t dstStart, int64_t dstEnd, int sourceLevel, int destinationLevel,
                          const std::string& savedAs) {
  CWaveBuffer in(kHistorySamples, kBlockSamples);
  int rc = OpenSource(in, source);
  if (rc != WAVERR_OK) return ShowWaveError(source, rc), 0;
  CloseOnExit closeIn(in);
  WAVEFORMATEX format;
  in.GetFormat(&format);
  CWaveBuffer out(kHistorySamples, kBlockSamples);
  if (!CreateMixOutput(out, format, destination, savedAs)) return 0;
  CloseOnExit closeOut(out);

  const int b = BytesPerSample(format);
  const int channels = std::max<int>(1, format.nChannels);
  const int64_t sourceSize = in.GetDataSize();
  ClampRange(srcStart, srcEnd, sourceSize, format.nBlockAlign);
  const int64_t n = (srcEnd - srcStart) / b;
  const int64_t destinationSize = out.GetDataSize();
  // A start beyond the data is pulled back to its end, so the paste appends there and leaves no
  // undefined stretch in between.
  dstStart = std::min<int64_t>(AlignDown(dstStart, format.nBlockAlign), destinationSize);
  // An end of 0 means that the whole source range is pasted.
  if (dstEnd == 0) dstEnd = dstStart + n * b;
  dstEnd = std::max(AlignDown(dstEnd, format.nBlockAlign), dstStart);
  // Counted in samples over all channels, and the shorter range wins: 1000 source samples against
  // a 1600-byte target of 2-byte samples give 800.
  const int64_t total = std::min(n, (dstEnd - dstStart) / b);
  if (in.Seek(srcStart, 0) < 0 || out.Seek(dstStart, 0) < 0) {
    ShowSeekError();
    return 0;
  }
  // A 1000-byte destination pasted from byte 900 with 100 two-byte samples ends at 1100, so the
  // size changes and the closing AscendChunks gets MMIO_DIRTY.
  const bool sizeChanges = destinationSize < dstStart + total * b;
  // Blocks hold whole frames, so that index 0 of each block is the first channel. Otherwise `i %
  // channels` would swap left and right from one block to the next.
  const int32_t block = kBlockSamples / channels * channels;
  int64_t position = dstStart;
  for (int64_t done = 0; done < total;) {
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(block, total - done));
    if (in.ReadBlock(count) != static_cast<int64_t>(count) * b) {
      ShowReadError(source);
      return 0;
    }
    const int64_t readBack = ReadPadded(out, count, b, destinationSize - position);
    // Reading moved the file position past the old samples. Stepping back by exactly that amount
    // makes the write below land on them; with nothing read the position is already right.
    if (readBack < 0 || (readBack > 0 && out.Seek(-readBack, 1) < 0)) {
      ShowReadError(source);
      return 0;
    }
    const int32_t* s = in.GetReadPtr();
    int32_t* d = out.GetReadPtr();
    for (int32_t i = 0; i < count; ++i) {
      // The protected channel needs no copy here: `d` already holds the destination's own samples.
      // For the others, source 1000 at 50 percent and destination 2000 at 100 percent give 2500.
      if (!KeepsChannel(i % channels, channels))
        d[i] = out.ClipSample(MixPercent(s[i], sourceLevel, d[i], destinationLevel));
    }
    if (out.WriteBlock(static_cast<int64_t>(count) * b) != static_cast<int64_t>(count) * b) {
      ShowWriteError(destination, out.GetWriteError(), -1, savedAs);
      return 0;
    }
    done += count;
    position += static_cast<int64_t>(count) * b;
  }
  if (out.AscendChunks(sizeChanges ? MMIO_DIRTY : 0) != 0) {
    ShowWriteError(destination, out.GetWriteError(), -1, savedAs);
    return 0;
  }
  return 1;
}

// Mixes a range of `a` with a range of file `b` into a separate output that takes the format of
// `a`. The range of `a` is passed by reference and comes back adjusted, with its end cut to the
// part that can be mixed. A channel protected by the Left Only or Right Only flag is copied from
// `a` unmixed.
int CWaveUtils::PasteMix(CWaveBuffer& a, int64_t& aStart, int64_t& aEnd, const std::string& b, int64_t bStart,
                         int64_t bEnd, const std::string& output, int levelA, int levelB) {
  CloseOnExit closeA(a);
  int rc = OpenSource(a, a.GetFileName());
  if (rc != WAVERR_OK) return ShowWaveError(a.GetFileName(), rc), 0;
  CWaveBuffer inB(kHistorySamples, kBlockSamples);
  rc = OpenSource(inB, b);
  if (rc != WAVERR_OK) return ShowWaveError(b, rc), 0;
  CloseOnExit closeB(inB);
  WAVEFORMATEX formatA, formatB;
  a.GetFormat(&formatA);
  inB.GetFormat(&formatB);
  // Mixing samples of different rates would play B at the wrong speed.
  if (formatA.nChannels != formatB.nChannels || formatA.nSamplesPerSec != formatB.nSamplesPerSec) {
    ShowFormatsDiffer();
    return 0;
  }
  CWaveBuffer out(kHistorySamples, kBlockSamples);
  if (!CreateMixOutput(out, formatA, output)) return 0;
  CloseOnExit closeOut(out);

  // Only channel count and rate have to match. Sample widths may differ, so byte positions and
  // read sizes are worked out per file, while the mixing runs on the int32_t samples of both
  // buffers.
  const int bytesA = BytesPerSample(formatA), bytesB = BytesPerSample(formatB);
  const int channels = std::max<int>(1, formatA.nChannels);
  const int64_t sizeA = a.GetDataSize(), sizeB = inB.GetDataSize();
  ClampRange(aStart, aEnd, sizeA, formatA.nBlockAlign);
  ClampRange(bStart, bEnd, sizeB, formatB.nBlockAlign);
  // 4000 bytes of 2-byte samples (2000) against 4500 bytes of 3-byte samples (1500) give 1500, and
  // `aEnd` then lies 3000 bytes after `aStart`.
  const int64_t n = std::min((aEnd - aStart) / bytesA, (bEnd - bStart) / bytesB);
  aEnd = aStart + n * bytesA;
  if (a.Seek(aStart, 0) < 0 || inB.Seek(bStart, 0) < 0) {
    ShowSeekError();
    return 0;
  }
  const int32_t block = kBlockSamples / channels * channels;
  for (int64_t done = 0; done < n;) {
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(block, n - done));
    if (a.ReadBlock(count) != static_cast<int64_t>(count) * bytesA) {
      ShowReadError(a.GetFileName());
      return 0;
    }
    if (inB.ReadBlock(count) != static_cast<int64_t>(count) * bytesB) {
      ShowReadError(b);
      return 0;
    }
    const int32_t* sa = a.GetReadPtr();
    const int32_t* sb = inB.GetReadPtr();
    // The mix is written straight into the output's area. That fits because `count` never exceeds
    // the kBlockSamples the buffer was built with.
    int32_t* o = out.m_pDataStart;
    for (int32_t i = 0; i < count; ++i)
      o[i] = KeepsChannel(i % channels, channels) ? sa[i] : out.ClipSample(MixPercent(sa[i], levelA, sb[i], levelB));
    if (out.WriteBlock(static_cast<int64_t>(count) * bytesA) != static_cast<int64_t>(count) * bytesA) {
      ShowWriteError(output, out.GetWriteError());
      return 0;
    }
    done += count;
  }
  if (out.AscendChunks(MMIO_DIRTY) != 0) {
    ShowWriteError(output, out.GetWriteError());
    return 0;
  }
  return 1;
}

// Adds the source range to the destination while both levels move from their start to their end
// values. A normal run writes each mixed block back over the destination; a preview leaves the
// file alone and feeds the same mix to the transport through `play`. Returns true only when the
// whole range was written or the preview ran to its end without an abort.
bool CWaveUtils::Crossfade(const std::string& source, const std::string& destination, int64_t srcStart, int64_t srcEnd,
                           int64_t dstStart, int64_t dstEnd, int srcStartLevel, int srcEndLevel, int dstStartLevel,
                           int dstEndLevel, int slopeType, bool preview, bool startPlayback) {
  CWaveBuffer in(kHistorySamples, kBlockSamples);
  int rc = OpenSource(in, source);
  if (rc != WAVERR_OK) return ShowWaveError(source, rc), false;
  CloseOnExit closeIn(in);
  WAVEFORMATEX format;
  in.GetFormat(&format);
  CWaveBuffer out(kHistorySamples, kBlockSamples);
  // A preview only reads the destination and plays the mix.
  rc = preview ? OpenSource(out, destination) : CreateOutput(out, format, destination);
  if (rc == WAVERR_OK && preview) {
    WAVEFORMATEX destinationFormat;
    out.GetFormat(&destinationFormat);
    if (!SameSampleFormat(destinationFormat, format)) rc = WAVERR_BADFORMAT;
  }
  if (rc != WAVERR_OK) {
    ShowFormatsDiffer(platform::MB_ICONERROR);
    return false;
  }
  CloseOnExit closeOut(out);
  CWaveBuffer play(kHistorySamples, kBlockSamples);
  play.SetFormat(format);
  play.m_nOpenMode = WAVEBUF_PLAY;

  const int b = BytesPerSample(format);
  const int channels = std::max<int>(1, format.nChannels);
  const int64_t sourceSize = in.GetDataSize();
  ClampRange(srcStart, srcEnd, sourceSize, format.nBlockAlign);
  const int64_t count = (srcEnd - srcStart) / b;
  const int64_t destinationSize = out.GetDataSize();
  dstStart = std::min<int64_t>(AlignDown(dstStart, format.nBlockAlign), destinationSize);
  // The destination end sets only the length of the ramp, not how much is mixed. With 1000 source
  // samples and a ramp of 400, the last 600 are mixed at the end levels.
  const int64_t rampEnd = AlignDown(dstEnd == 0 ? dstStart + count * b : dstEnd, format.nBlockAlign);
  const double N = static_cast<double>(std::max<int64_t>(0, rampEnd - dstStart) / b);

  ITransport* transport = TransportInstance();
  // Declared after `play` and therefore destroyed before it, so ReleasePlayBuffer is called on
  // every return while that buffer still exists.
  struct ReleaseStream {
    ITransport* transport;
    ~ReleaseStream() {
      if (transport) transport->ReleasePlayBuffer();
    }
  } release{transport};
  if (preview) {
    if (!startPlayback || !transport) return false;
    // Cleared before playback starts, because the loops below take any nonzero value as a cancel
    // and a leftover one would end the preview at once.
    g_Abort = 0;
    if (transport->StartStreamPlayback(&play, nullptr, static_cast<uint32_t>(count * b)) != 0) return false;
  }
  auto stopPreview = [&] {
    if (preview && transport) transport->StopPlayback();
  };
  if (in.Seek(srcStart, 0) < 0 || out.Seek(dstStart, 0) < 0) {
    platform::AfxMessageBox(IDS_EDIT_SEEK_MISMATCH, platform::MB_ICONEXCLAMATION);
    stopPreview();
    return false;
  }
  const bool sizeChanges = !preview && destinationSize < dstStart + count * b;

  const double e = srcStartLevel / 100.0, f = srcEndLevel / 100.0;
  const double g = dstStartLevel / 100.0, h = dstEndLevel / 100.0;
  const double e10 = std::exp(10.0);
  // Counts the samples left in the ramp, from N down to 0, so the formulas below yield the start
  // level at N and the end level at 0.
  double r = N;
  double sourceLevel = 1, destinationLevel = 1;
  auto levels = [&] {
    if (N <= 0 && slopeType >= 1 && slopeType <= 3) {
      // An empty ramp has reached its end levels.
      sourceLevel = f;
      destinationLevel = h;
      return;
    }
    switch (slopeType) {
      // Type 0 silences the range, and an unknown type adds both signals at full level.
      case 0: sourceLevel = destinationLevel = 0; break;
      case 1:
        // With levels from 1 to 0 and N = 1000, r = 250 gives a source level of 0.25.
        sourceLevel = f + r * (e - f) / N;
        destinationLevel = h + r * (g - h) / N;
        break;
      case 2:
        // Changes fast at first: the exponential factor is 1 at the start and already e^-5, about
        // 0.0067, halfway. At r = 0 about 0.000045 of the difference remains.
        sourceLevel = f + (e - f) * std::exp(10 * r / N) / e10;
        destinationLevel = h + (g - h) * std::exp(10 * r / N) / e10;
        break;
      case 3:
        // The mirrored curve: halfway only about 0.0067 of the change has happened, and most of it
        // falls into the last part of the ramp. The end level is reached exactly at r = 0.
        sourceLevel = e + (f - e) * std::exp(10 * (1 - r / N)) / e10;
        destinationLevel = g + (h - g) * std::exp(10 * (1 - r / N)) / e10;
        break;
      default: sourceLevel = destinationLevel = 1; break;
    }
  };
  const int32_t clipMax = g_FullScaleMax, clipMin = g_FullScaleMin;
  const int32_t block = kBlockSamples / channels * channels;
  int64_t position = dstStart;
  for (int64_t done = 0; done < count;) {
    // Pumping once per block lets a cancel from the user interface reach g_Abort during a long
    // run.
    platform::PumpMessages();
    if (g_Abort) {
      stopPreview();
      return false;
    }
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(block, count - done));
    if (in.ReadBlock(n) != static_cast<int64_t>(n) * b) {
      ShowReadError(source);
      stopPreview();
      return false;
    }
    const int64_t readBack = ReadPadded(out, n, b, destinationSize - position);
    if (readBack < 0) {
      ShowReadError(destination);
      stopPreview();
      return false;
    }
    const int32_t* s = in.GetReadPtr();
    int32_t* d = out.GetReadPtr();
    for (int32_t i = 0; i < n; ++i) {
      // Levels are worked out once per frame so that all its channels share them. As N counts
      // samples, `r` drops by the channel count, and it stops at 0 to hold the end levels.
      if (i % channels == 0) {
        levels();
        r = std::max(0.0, r - channels);
      }
      const double v = std::trunc(d[i] * destinationLevel + s[i] * sourceLevel);
      d[i] = static_cast<int32_t>(std::clamp<double>(v, clipMin, clipMax));
    }
    if (!preview) {
      if ((readBack > 0 && out.Seek(-readBack, 1) < 0) ||
          out.WriteBlock(static_cast<int64_t>(n) * b) != static_cast<int64_t>(n) * b) {
        ShowWriteError(destination, out.GetWriteError());
        return false;
      }
      platform::PumpMessages();
    } else {
      for (int32_t i = 0; i < n; ++i) {
        const int written = play.WriteSample(d[i]);
        if (g_Abort || written != 1) {
          stopPreview();
          return false;
        }
      }
    }
    done += n;
    position += static_cast<int64_t>(n) * b;
  }
  if (preview) {
    transport->QueueStreamBlock(&play);
    // `play` is a local buffer, so the function has to stay here until the transport has finished
    // with it. Pumping keeps cancel working, and the sleep keeps the wait from using a full
    // processor core.
    while ((transport->GetState() == kTransportPlaying || transport->GetState() == kTransportRecording) && !g_Abort) {
      platform::PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(kPreviewWaitMs));
    }
    if (g_Abort) {
      transport->StopPlayback();
      return false;
    }
    return true;
  }
  if (out.AscendChunks(sizeChanges ? MMIO_DIRTY : 0) != 0) {
    ShowWriteError(destination, out.GetWriteError());
    return false;
  }
  return true;
}

// Rebuilds the samples between `start` and `end` from their surroundings. It reads the gap with
// context on both sides into one buffer, lets InterpolateGap replace the gap there, and writes
// back just the gap. Returns -1 after a reported error, 0 when nothing was done, and otherwise the
// value from InterpolateGap.
int CWaveUtils::Interpolate(const std::string& path, int64_t start, int64_t end, int method, int channels, int strength,
                            int hopValue, double lowestFrequency, double highestFrequency, const std::string& savedAs) {
  const bool sinusoidal = method == kGapSinusoidal || method == kGapSinusoidalFine;
  const int32_t blockSamples = sinusoidal ? kInterpolateSinusoidalBlock : kInterpolateBlock;
  CWaveBuffer file(kHistorySamples, blockSamples);
  if (end < start) return 0;
  int rc = file.Open(path, false);
  // A working copy is hidden from the user: the messages name the file it replaces.
  const std::string& shown = savedAs.empty() ? path : savedAs;
  if (rc != WAVERR_OK) return ShowWaveError(shown, rc), -1;
  CloseOnExit closeFile(file);
  WAVEFORMATEX format;
  file.GetFormat(&format);
  start = AlignDown(start, format.nBlockAlign);
  end = AlignDown(end, format.nBlockAlign);
  const int64_t dataSize = file.GetDataSize();
  if (dataSize < end) {
    ShowPlainWarning(kArraySizeText);
    return -1;
  }
  const int64_t gap = end - start;
  if (gap > blockSamples / 4) return 0;
  // The context includes the gap itself. The sinusoidal methods add 0.49 seconds of sound in
  // total, about 0.245 on each side; the others take eight gap lengths, which leaves 3.5 on each
  // side.
  int64_t context =
      sinusoidal ? gap + static_cast<int64_t>(kSinusoidalContextSeconds * format.nAvgBytesPerSec) : kContextGaps * gap;
  context = AlignDown(std::min<int64_t>(context, blockSamples), format.nBlockAlign);
  // A 1000-byte gap at 20000 with 8000 bytes of context is read from 16500 to 24500. At 2000 the
  // start stops at 0, leaving 2000 bytes before the gap and 5000 after it.
  const int64_t readPosition = std::max<int64_t>(0, start - AlignDown((context - gap) / 2, format.nBlockAlign));
  // Near the end of the data the context is what is there: only bytes read are written back.
  context = std::min(context, dataSize - readPosition);
  const int b = BytesPerSample(format);
  if (file.Seek(readPosition, 0) < 0 || file.ReadBlock(static_cast<int32_t>(context / b)) != context) {
    ShowReadError(shown);
    return -1;
  }
  int32_t* area = file.GetReadPtr();
  const int64_t n = context / b;
  int32_t* dataEnd = area + n;
  // File offsets become sample indexes relative to the start of the context. The same pointer
  // serves as output and gap start, so the result replaces the gap inside the buffer.
  int32_t* gapStart = area + (start - readPosition) / b;
  int32_t* gapEnd = area + (end - readPosition) / b;
  const int32_t rate = static_cast<int32_t>(format.nSamplesPerSec);
  int32_t result = 0;
  if (format.nChannels == 1) {
    result = InterpolateGap(method, gapStart, area, dataEnd, gapStart, gapEnd, false, rate, strength, hopValue,
                            lowestFrequency, highestFrequency);
  } else {
    // 0 selects both channels, 1 the left and 2 the right. Each pass works on interleaved samples,
    // starting at its channel's offset.
    if (channels < 0 || channels > 2) return 0;
    for (int c = 0; c < 2; ++c) {
      if (channels != 0 && channels != c + 1) continue;
      result = InterpolateGap(method, gapStart + c, area + c, dataEnd, gapStart + c, gapEnd + c, true, rate, strength,
                              hopValue, lowestFrequency, highestFrequency);
    }
  }
  // Only the gap goes back: the context around it was read through the internal sample scale,
  // which drops the low bits of 32-bit integer and float files, and the undo step holds only the gap.
  if (result != 0) {
    const int64_t gapSamples = gap / b;
    // The read left the file position behind the context, so the write needs an absolute seek to
    // the gap.
    if (file.Seek(start, 0) < 0 || file.WriteSamples(gapStart, gapSamples) != gapSamples * b) {
      ShowWriteError(path, file.GetWriteError(), -1, savedAs);
      return -1;
    }
  }
  return result;
}

// Creates a new file with a sine (type 0), square (1), triangle (2) or, for any other type, white
// noise. Every channel gets the same samples. Returns 1 when the file was finished and 0 after a
// message.
int CWaveUtils::GenerateTone(int type, const WAVEFORMATEX& format, const std::string& output, double frequency,
                             double seconds, double levelDb) {
  WaitCursorScope waitCursor;
  g_Abort = 0;
  // The upper bound is half the sample rate and is itself excluded: at 44100 Hz, 22050 is refused.
  // Rates above 192000 count as 192000.
  const double highest = std::min(format.nSamplesPerSec, kHighestToneRate) / 2.0;
  // The message names the lower bound too, so it is held.
  if (!(frequency >= kLowestToneHz && frequency < highest)) {
    platform::AfxMessageBox(IDS_EDIT_FREQUENCY_RANGE);
    return 0;
  }
  // 0 dB gives full scale, and -20 dB a tenth of it, about 838861.
  const double amplitude = std::pow(10.0, levelDb / 20) * kToneFullScale;
  WAVEFORMATEX f = format;
  f.nChannels = static_cast<uint16_t>(std::clamp<int>(f.nChannels, 1, 2));
  // Both derived fields follow the limited channel count. For 16-bit stereo at 44100 Hz they are 4
  // and 176400.
  f.nBlockAlign = static_cast<uint16_t>(f.nChannels * BytesPerSample(f));
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  CWaveBuffer out(kHistorySamples, kBlockSamples);
  if (out.Create(f, output, kCreateNew, false) != WAVERR_OK || out.BeginBufferedWrite() != 0)
    return ToneNotWritten(out, output);
  CloseOnExit closeOut(out);
  out.m_nOpenMode = WAVEBUF_WRITE;
  const double rate = f.nSamplesPerSec;
  const double frames = rate * seconds;
  const double halfPeriod = 1.0 / (2 * frequency);
  NoiseGenerator noise;
  double phase = 0;
  double sign = 1;
  // `frames` may have a fraction, which adds one more frame: 100.4 gives 101. A length of zero or
  // less writes no samples.
  for (int64_t k = 0; k < frames; ++k) {
    double value = 0;
    switch (type) {
      // The angle is computed from the frame number each time, so no rounding error builds up over
      // a long tone.
      case 0: value = amplitude * std::sin(static_cast<double>(k) * 2 * kPi * frequency / rate); break;
      case 1:
        value = amplitude * sign;
        phase += 1 / rate;
        if (phase > halfPeriod) {
          sign = -sign;
          // The overshoot is carried over instead of being reset to 0. At 1000 Hz and 44100 Hz a
          // half period is 22.05 samples, so most last 22 and an occasional one 23, which keeps
          // the average pitch right.
          phase -= halfPeriod;
        }
        break;
      case 2:
        // Rising from -A over the first half period, falling back over the next.
        value = sign * (-amplitude + 2 * amplitude * phase / halfPeriod);
        phase += 1 / rate;
        if (phase >= halfPeriod) {
          sign = -sign;
          phase -= halfPeriod;
        }
        break;
      // Maps 0..32767 onto the full swing: 0 gives -A and 32767 gives +A.
      default: value = (noise.Next() / 32767.0 - 0.5) * 2 * amplitude; break;
    }
    // Levels above 0 dB are flattened at the 24-bit limits, -8388608 and 8388607.
    const int32_t sample = static_cast<int32_t>(std::clamp(value, -kToneFullScale - 1, kToneFullScale));
    for (int c = 0; c < f.nChannels; ++c) {
      // After an abort the writer takes nothing and answers with the flag's value.
      const int written = out.WriteSample(sample);
      if (g_Abort || written != 1) {
        if (g_Abort) {
          // The break leaves only the channel loop; moving `k` to the end stops the frame loop
          // too. An aborted tone then goes through EndBufferedWrite like a complete one.
          k = static_cast<int64_t>(frames);
          break;
        }
        return ToneNotWritten(out, output);
      }
    }
  }
  if (out.EndBufferedWrite(MMIO_DIRTY) != 0) return ToneNotWritten(out, output);
  return 1;
}
