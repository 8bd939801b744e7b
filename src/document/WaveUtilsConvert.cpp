// Word length, sample rate and channel layout conversions of the edit engine. Each writes a
// converted copy; the source is only read.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "document/WaveUtils.h"
#include "document/WaveUtilsCommon.h"
#include "dsp/RateConverter.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Status.h"
#include "resources/StringTable.h"
#include "wave/PeakFile.h"
#include "wave/WaveBuffer.h"

using namespace waveutils;

namespace {
// Reads sound block by block as 32-bit samples, changes its word length, rate or channel layout,
// and packs the result into another file. The operations share one path: open the source, derive
// the output format, create the output, loop over blocks through WritePacked, then finish the
// chunks with AscendChunks. Word length and rate conversions also carry the bext chunk before
// creation and the markers and peaks after closing, and they can be cancelled through the global
// g_Abort. Scope guards close the buffers and end the progress display on every exit, so a source
// the caller passed in comes back closed.
constexpr size_t kRawAreaBytes = 32768;
constexpr int kWordLengthReportMs = 200;
constexpr int kResampleReportMs = 251;
// Block length in samples over all channels, so a stereo block holds 4096 frames. A source buffer
// handed to Resample has to serve reads of this length.
constexpr int32_t kResampleBlock = 8192;
constexpr int32_t kChannelOutputBlock = 24576;
constexpr int32_t kCombineBlock = 2048;
constexpr int kCodeToStereo = 1;

// The accepted word lengths. Callers test this before a format is built, since ConvertedFormat
// computes sizes from any number it gets.
bool ValidWordLength(int bits) { return bits == 8 || bits == 16 || bits == 20 || bits == 24 || bits == 32; }

// Bytes per sample of a word length: 20 bits take a 3-byte container.
WAVEFORMATEX ConvertedFormat(const WAVEFORMATEX& source, uint32_t rate, int bits, bool isFloat, int channels) {
  // Starting from a copy keeps the fields not set below; the sizes are then derived again so that
  // they agree with each other. For 44100 Hz, 2 channels and 20 bits, the block is 2 * 3 = 6 bytes
  // and the byte rate 44100 * 6 = 264600.
  WAVEFORMATEX f = source;
  f.wFormatTag = isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = static_cast<uint16_t>(bits);
  f.nBlockAlign = static_cast<uint16_t>(channels * ((bits + 7) / 8));
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  f.cbSize = 18;
  return f;
}

// A Broadcast Wave source makes a Broadcast Wave output: its bext copied, one coding-history line
// added for this conversion. Call before the output is created (the chunk is written then).
void CarryBext(CWaveBuffer& source, CWaveBuffer& output, const WAVEFORMATEX& format, const std::string& history) {
  // Both conditions must hold: without a bext chunk to copy, the output is left untouched here and
  // the caller creates it as usual.
  if (!source.IsBroadcastWave() || !source.GetBext()) return;
  output.CreateFileIO(WAVE_DEST_BWF);
  output.SetBextChunk(*source.GetBext());
  output.SetFormat(format);
  if (!history.empty()) output.AddCodingHistory(history);
}

// The source's markers at the same times in the output, and the output's peak file.
void CarryMarkersAndPeaks(CWaveBuffer& source, const std::string& output, uint32_t outputBytesPerSecond) {
  // Call only after the output has been closed, because the peak file is built by reading the
  // finished output through its path.
  MarkerSlot markers[kMaxMarkers] = {};
  int count = 0;
  source.ReadMarkers(markers, &count);
  // The count comes from the file's content, so it is held to the array's size before it is used
  // as a length.
  count = std::clamp(count, 0, kMaxMarkers);
  // Positions follow the byte rate: going from 16 to 24 bits at the same rate and channels makes
  // the output's byte rate 1.5 times the source's, so a marker has to move in proportion to stay
  // at its time.
  source.ScaleMarkerPositions(count, markers, outputBytesPerSecond);
  CPeakFile peaks;
  peaks.BuildPeakFile(output, 0, 0, count, count > 0 ? markers : nullptr);
}

// Declared right after BeginStatusProgress, so each later return, failures included, takes the
// progress display down again.
struct EndBusyOnExit {
  ~EndBusyOnExit() { platform::EndBusy(); }
};

// Packs and writes samples in the output's word length (with its dither).
bool WritePacked(CWaveBuffer& out, const WAVEFORMATEX& f, const int32_t* samples, size_t count,
                 std::vector<uint8_t>& raw) {
  // The count is in samples, not frames, so callers with stereo data pass twice the frame number.
  // Nothing to write counts as success, which lets a rate converter that has produced no output
  // yet pass through.
  if (count == 0) return true;
  const int b = BytesPerSample(f);
  const int64_t bytes = static_cast<int64_t>(count) * b;
  // The scratch area belongs to the caller and only grows, so a loop allocates at its largest
  // block and reuses the memory afterwards. 4096 samples of 24 bits need 12288 bytes.
  if (raw.size() < static_cast<size_t>(bytes)) raw.resize(static_cast<size_t>(bytes));
  out.PackSamples(0, raw.data(), bytes, f.wBitsPerSample, samples, f.wFormatTag);
  // A short write is a failure as well; callers then take the cause from the output's
  // GetWriteError.
  return out.WriteBytes(bytes, raw.data()) == bytes;
}
}  // namespace

// Returns true only for a complete conversion. Errors are shown here, while a cancel returns false
// without a message; after either, a partly written output can remain at the path, which the
// caller has to deal with.
bool CWaveUtils::ConvertWordLength(CWaveBuffer& source, const std::string& output, int bits, int dither,
                                   int formatCode, const std::string& savedAs) {
  std::vector<uint8_t> raw;
  try {
    // Taken before any file is opened, so lack of memory is told while nothing has been changed.
    // The area holds a usual block at the widest length, 4096 * 4 = 16384 bytes, so WritePacked
    // need not enlarge it.
    raw.resize(kRawAreaBytes);
  } catch (const std::bad_alloc&) {
    ShowNoMemory();
    return false;
  }
  // Set up before the open, so the source is closed on return even when the caller had it open
  // already.
  CloseOnExit closeSource(source);
  int rc = EnsureSourceOpen(source);
  if (rc != WAVERR_OK) return ShowWaveError(source.GetFileName(), rc), false;
  if (!ValidWordLength(bits)) return ShowWaveError(output, WAVERR_BADFORMAT), false;
  WAVEFORMATEX sourceFormat;
  source.GetFormat(&sourceFormat);
  // An incomplete last frame is dropped: 1003 bytes with 4-byte frames count as 1000. This also
  // makes the divisions by the sample size below exact.
  const int64_t dataSize = AlignDown(source.GetDataSize(), sourceFormat.nBlockAlign);
  platform::BeginStatusProgress(0, dataSize);
  EndBusyOnExit endBusy;
  // Floating point needs both 32 bits and the float code; the float code with 24 bits still gives
  // PCM.
  const WAVEFORMATEX format =
      ConvertedFormat(sourceFormat, sourceFormat.nSamplesPerSec, bits,
                      bits == 32 && formatCode == WAVE_FORMAT_IEEE_FLOAT, sourceFormat.nChannels);
  if (source.Seek(0, 0) < 0) {
    ShowReadError(source.GetFileName());
    return false;
  }
  CWaveBuffer out(kHistorySamples, kBlockSamples);
  std::string history;
  // The history line stays empty when the length is unchanged, for instance from 32-bit integer to
  // 32-bit float; the bext chunk is still copied then.
  if (bits != sourceFormat.wBitsPerSample)
    history = dither != 0 ? "ZA8 word length changewith dither" : "ZA8 word length change";
  CarryBext(source, out, format, history);
  // An existing output of the same format is written from the start of its data; one of another
  // format is refused, and the source has not been read yet.
  if (CreateOutput(out, format, output, kCreateReuse, source.IsBroadcastWave()) != WAVERR_OK) {
    ShowWriteError(output, out.GetWriteError(), -1, savedAs);
    return false;
  }
  CloseOnExit closeOut(out);
  // The whole file: its header and the converted samples.
  const int64_t needed = static_cast<int64_t>(out.GetDataOffset()) + dataSize / BytesPerSample(sourceFormat) *
                                                                        BytesPerSample(format);
  auto writeFailed = [&] {
    ShowWriteError(output, out.GetWriteError(), needed, savedAs);
    return false;
  };
  out.SetDither(dither);
  // Cleared just before the loop, so a cancel left over from an earlier operation does not stop
  // this one.
  g_Abort = 0;

  const int sourceBytes = BytesPerSample(sourceFormat);
  // Samples per step, rounded down to a multiple of the output's block size, which is also a
  // multiple of the channel count, so steps end on whole frames. For 24-bit stereo it is 4096 / 6
  // * 6 = 4092. The lower bound keeps it above zero for very large frames.
  const int32_t w = std::max<int32_t>(format.nBlockAlign, kBlockSamples / format.nBlockAlign * format.nBlockAlign);
  Pacer report(kWordLengthReportMs);
  bool aborted = false;
  for (int64_t done = 0; done < dataSize;) {
    // ReadBlock is asked for samples but answers in bytes, while `done` and `dataSize` are source
    // bytes; hence the division here and again when packing.
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(w, (dataSize - done) / sourceBytes));
    const int64_t got = source.ReadBlock(want);
    if (got <= 0) {
      ShowReadError(source.GetFileName());
      return false;
    }
    if (!WritePacked(out, format, source.GetReadPtr(), static_cast<size_t>(got / sourceBytes), raw))
      return writeFailed();
    done += got;
    // Tested after the write and before messages are pumped, so a cancel that arrives during the
    // pump ends the loop one block later.
    if (g_Abort) {
      aborted = true;
      break;
    }
    if (report.Due()) {
      platform::UpdateStatusProgress(done);
      platform::PumpMessages();
    }
  }
  // Done for a cancelled run too, so that the shortened file still gets its chunks finished. The
  // result is checked because a failure at this stage means the file is not complete.
  if (out.AscendChunks(MMIO_DIRTY) != 0) return writeFailed();
  // Closed explicitly rather than by the guard, since the peak file is built from the output
  // before the guard would run.
  out.Close();
  // A cancelled conversion is a truncated file: never reported as a finished one.
  if (aborted) return false;
  CarryMarkersAndPeaks(source, output, format.nAvgBytesPerSec);
  return true;
}

// The variant for a path: it opens the source read-only and leaves closing it to
// ConvertWordLength. Gives 1 for a finished conversion and 0 for a failure or cancel.
int CWaveUtils::ChangeWordLength(const std::string& source, const std::string& output, int bits, int dither,
                                 int formatCode, const std::string& savedAs) {
  CWaveBuffer in(kHistorySamples, kBlockSamples);
  const int rc = OpenSource(in, source);
  if (rc != WAVERR_OK) return ShowWaveError(source, rc), 0;
  return ConvertWordLength(in, output, bits, dither, formatCode, savedAs) ? 1 : 0;
}

// Gives 1 only for a finished file; 0 covers failure, cancel and the case where neither rate nor
// word length would change. Unlike the other conversions, it creates the output as a new file
// instead of reusing one.
int CWaveUtils::Resample(CWaveBuffer& source, const std::string& output, int newRate, int newBits, int quality,
                         int dither, double lengthLimit) {
  CWaveBuffer out(kHistorySamples, kResampleBlock);
  CloseOnExit closeSource(source);
  int rc = EnsureSourceOpen(source);
  if (rc != WAVERR_OK) return ShowWaveError(source.GetFileName(), rc), 0;
  WAVEFORMATEX sourceFormat;
  source.GetFormat(&sourceFormat);
  const bool rateChanges = static_cast<uint32_t>(newRate) != sourceFormat.nSamplesPerSec;
  if (!rateChanges && newBits == sourceFormat.wBitsPerSample) {
    platform::AfxMessageBox(IDS_EDIT_NOTHING_TO_DO);
    return 0;
  }
  if (newRate <= 0 || !ValidWordLength(newBits)) return ShowWaveError(output, WAVERR_BADFORMAT), 0;
  const int channels = std::clamp<int>(sourceFormat.nChannels, 1, 2);
  // There is no format code here: 32 bits means floating point, and the shorter lengths are PCM.
  const WAVEFORMATEX format =
      ConvertedFormat(sourceFormat, static_cast<uint32_t>(newRate), newBits, newBits == 32, channels);

  CarryBext(source, out, format, "ZA8 Resample");
  rc = out.Create(format, output, kCreateNew, source.IsBroadcastWave());
  if (rc != WAVERR_OK) return ShowWaveError(output, rc), 0;
  CloseOnExit closeOut(out);
  out.SetDither(dither);
  if (source.Seek(0, 0) < 0) {
    ShowReadError(source.GetFileName());
    return 0;
  }
  // One converter per channel, because each keeps its own running state from Start through Flow to
  // Drain. With an unchanged rate none is made, and the samples go straight to WritePacked for the
  // new word length.
  std::unique_ptr<RateConverter> converters[2];
  if (rateChanges) {
    for (int c = 0; c < channels; ++c) {
      converters[c] = std::make_unique<RateConverter>();
      if (!converters[c]->Start(sourceFormat.nSamplesPerSec, newRate, quality)) {
        platform::AfxMessageBox(IDS_EDIT_RESAMPLE_FAILED);
        return 0;
      }
    }
  }

  const int sourceBytes = BytesPerSample(sourceFormat);
  // Counted in samples over all channels, as are `done` and the progress range.
  int64_t total = AlignDown(source.GetDataSize(), sourceFormat.nBlockAlign) / sourceBytes;
  // The limit is in seconds of source sound, and values below 1 mean no limit. Frames are cut to a
  // whole number before the channel factor: 10 seconds of 44100 Hz stereo give 441000 * 2 = 882000
  // samples.
  if (lengthLimit >= 1)
    total = std::min<int64_t>(total, static_cast<int64_t>(lengthLimit * sourceFormat.nSamplesPerSec) * channels);
  platform::BeginStatusProgress(0, total);
  EndBusyOnExit endBusy;
  g_Abort = 0;

  std::vector<int32_t> split[2], converted[2], interleaved;
  std::vector<uint8_t> raw;
  // Output of one channel's converter not yet matched by the other's (normally none): the two
  // converters take identical input runs, so frames always pair up in order.
  auto writeFrames = [&](bool final) {
    if (channels == 1) {
      const bool ok = WritePacked(out, format, converted[0].data(), converted[0].size(), raw);
      converted[0].clear();
      return ok;
    }
    // During the run only frames present in both channels are written and the rest waits for the
    // next call; the final call writes everything. With 5 left and 3 right samples, a running call
    // writes 3 frames and keeps 2 left samples, while the final one writes 5 frames with the last
    // 2 right samples silent.
    const size_t frames =
        final ? std::max(converted[0].size(), converted[1].size()) : std::min(converted[0].size(), converted[1].size());
    interleaved.resize(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
      interleaved[2 * i] = i < converted[0].size() ? converted[0][i] : 0;
      interleaved[2 * i + 1] = i < converted[1].size() ? converted[1][i] : 0;
    }
    // The inner minimum matters in the final call, where `frames` can exceed the shorter channel's
    // length and erasing that many would run past its end.
    for (auto& c : converted) c.erase(c.begin(), c.begin() + static_cast<ptrdiff_t>(std::min(frames, c.size())));
    return WritePacked(out, format, interleaved.data(), interleaved.size(), raw);
  };

  Pacer report(kResampleReportMs);
  bool aborted = false;
  // Stops when less than one frame is left; otherwise `want` would round down to 0 and the empty
  // read would be shown as an error.
  for (int64_t done = 0; total - done >= channels;) {
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(kResampleBlock, total - done) / channels * channels);
    const int64_t got = source.ReadBlock(want);
    if (got <= 0) {
      ShowReadError(source.GetFileName());
      return 0;
    }
    const int32_t* in = source.GetReadPtr();
    const size_t samples = static_cast<size_t>(got / sourceBytes);
    bool ok;
    if (!rateChanges) {
      ok = WritePacked(out, format, in, samples, raw);
    } else {
      const size_t frames = samples / channels;
      for (int c = 0; c < channels; ++c) {
        split[c].resize(frames);
        // The converters take one channel at a time, so the interleaved block is taken apart first
        // and put together again in writeFrames.
        for (size_t i = 0; i < frames; ++i) split[c][i] = in[i * channels + c];
        if (!converters[c]->Flow(split[c].data(), frames, converted[c])) {
          platform::AfxMessageBox(IDS_EDIT_RESAMPLE_FAILED);
          return 0;
        }
      }
      ok = writeFrames(false);
    }
    if (!ok) {
      ShowWriteError(output, out.GetWriteError());
      return 0;
    }
    // Progress counts source samples taken in, not output samples, since the two numbers differ
    // when the rate changes.
    done += static_cast<int64_t>(samples);
    if (g_Abort) {
      aborted = true;
      break;
    }
    if (report.Due()) {
      platform::UpdateStatusProgress(done);
      platform::PumpMessages();
    }
  }
  // A converter can hold back the end of the sound until it is told that no more input follows, so
  // the tail has to be drained and written before the chunks are finished. A cancelled run skips
  // this, as its output is not reported as finished.
  if (rateChanges && !aborted) {
    for (int c = 0; c < channels; ++c) {
      if (!converters[c]->Drain(converted[c])) {
        platform::AfxMessageBox(IDS_EDIT_RESAMPLE_FAILED);
        return 0;
      }
    }
    if (!writeFrames(true)) {
      ShowWriteError(output, out.GetWriteError());
      return 0;
    }
  }
  if (out.AscendChunks(MMIO_DIRTY) != 0) {
    ShowWriteError(output, out.GetWriteError());
    return 0;
  }
  out.Close();
  // A cancelled conversion is a truncated file: never reported as a finished one.
  if (aborted) return 0;
  CarryMarkersAndPeaks(source, output, format.nAvgBytesPerSec);
  return 1;
}

// The input buffer is built with the block length that Resample reads, larger than the one the
// other conversions use.
int CWaveUtils::ResampleFile(const std::string& source, const std::string& output, int newRate, int newBits,
                             int quality, int dither, double lengthLimit) {
  CWaveBuffer in(kHistorySamples, kResampleBlock);
  const int rc = OpenSource(in, source);
  if (rc != WAVERR_OK) return ShowWaveError(source, rc), 0;
  return Resample(in, output, newRate, newBits, quality, dither, lengthLimit);
}

// `start` and `end` are byte positions in the source's data. `target` is both input and output: it
// brings the wanted word length and leaves with the format written. Returns 1 or 0; a source that
// cannot be opened, an unknown code or the wrong channel count gives 0 without a message.
int CWaveUtils::ConvertChannels(const std::string& source, const std::string& output, WAVEFORMATEX& target,
                                int64_t start, int64_t end, int code, int progressStep) {
  CWaveBuffer in(kHistorySamples, kBlockSamples);
  if (OpenSource(in, source) != WAVERR_OK) return 0;
  CloseOnExit closeSource(in);
  WAVEFORMATEX sourceFormat;
  in.GetFormat(&sourceFormat);
  // Each conversion needs its own kind of source; mono to stereo of a stereo file would double
  // every sample into a file of twice the length.
  int outChannels;
  // Code 1 doubles a mono channel; the others make mono from stereo: 4 takes the left, 5 the
  // right, and 2 and 8 the mean of both.
  switch (code) {
    case kCodeToStereo:
      if (sourceFormat.nChannels != 1) return 0;
      outChannels = 2;
      break;
    case 2:
    case 4:
    case 5:
    case 8:
      if (sourceFormat.nChannels != 2) return 0;
      outChannels = 1;
      break;
    default: return 0;
  }
  // The target keeps its word length; channels, sizes and rate follow the conversion and the source.
  const int targetBits = ValidWordLength(target.wBitsPerSample) ? target.wBitsPerSample : sourceFormat.wBitsPerSample;
  target = ConvertedFormat(target, sourceFormat.nSamplesPerSec, targetBits,
                           target.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && targetBits == 32, outChannels);
  CWaveBuffer out(kHistorySamples, kChannelOutputBlock);
  if (CreateOutput(out, target, output) != WAVERR_OK) {
    ShowWriteError(output, out.GetWriteError());
    return 0;
  }
  CloseOnExit closeOut(out);

  const int64_t dataSize = in.GetDataSize();
  // An `end` of 0 selects everything up to the end of the data. Whole frames matter here, because
  // the stereo codes take samples in pairs from the first one read.
  ClampRange(start, end, dataSize, sourceFormat.nBlockAlign);
  const int sourceBytes = BytesPerSample(sourceFormat);
  const int64_t total = (end - start) / sourceBytes;
  // Each step owns 100 units of the progress bar, so a step number of 1 moves it from 100 to 200
  // and several conversions can follow each other on one bar.
  const int base = progressStep * 100;
  platform::SetProgressPos(base);
  if (in.Seek(start, 0) < 0 || out.Seek(0, 0) < 0) {
    ShowReadError(source);
    return 0;
  }
  std::vector<int32_t> built;
  std::vector<uint8_t> raw;
  // Rounded to whole frames, so a left sample and its right partner are requested in the same
  // block.
  const int32_t block = kBlockSamples / sourceFormat.nChannels * sourceFormat.nChannels;
  for (int64_t done = 0; done < total;) {
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(block, total - done));
    const int64_t got = in.ReadBlock(want);
    if (got <= 0) {
      ShowReadError(source);
      return 0;
    }
    const int32_t* s = in.GetReadPtr();
    const size_t n = static_cast<size_t>(got / sourceBytes);
    built.clear();
    if (code == kCodeToStereo) {
      for (size_t i = 0; i < n; ++i) built.insert(built.end(), {s[i], s[i]});
    } else {
      // The bound on i + 1 keeps the right sample inside the block; an unpaired last sample is not
      // used.
      for (size_t i = 0; i + 1 < n; i += 2) {
        switch (code) {
          case 4: built.push_back(s[i]); break;
          case 5: built.push_back(s[i + 1]); break;
          // Codes 2 and 8 end here. The integer division drops the half: 100 and 51 give 151 / 2 =
          // 75.
          default: built.push_back((s[i] + s[i + 1]) / 2); break;
        }
      }
    }
    if (!WritePacked(out, target, built.data(), built.size(), raw)) {
      ShowWriteError(output, out.GetWriteError());
      return 0;
    }
    done += static_cast<int64_t>(n);
    platform::SetProgressPos(base + static_cast<int>(100 * done / std::max<int64_t>(1, total)));
  }
  if (out.AscendChunks(MMIO_DIRTY) != 0) {
    ShowWriteError(output, out.GetWriteError());
    return 0;
  }
  return 1;
}

// Returns 0 on success and 1 on failure. An empty path means that side is not wanted, so one
// channel can be extracted alone; `created` records which outputs take part.
int CWaveUtils::SplitStereo(CWaveBuffer& source, const std::string& left, const std::string& right, int64_t start,
                            int64_t end, const std::string& leftSavedAs, const std::string& rightSavedAs) {
  CloseOnExit closeSource(source);
  int rc = EnsureSourceOpen(source);
  if (rc != WAVERR_OK) return ShowWaveError(source.GetFileName(), rc), 1;
  WAVEFORMATEX sourceFormat;
  source.GetFormat(&sourceFormat);
  if (sourceFormat.nChannels != 2) return 1;
  // The word length stays, so only the per-frame sizes are halved: 16-bit stereo at 44100 Hz goes
  // from 4 to 2 bytes per frame and from 176400 to 88200 bytes per second.
  WAVEFORMATEX mono = sourceFormat;
  mono.nChannels = 1;
  mono.nAvgBytesPerSec /= 2;
  mono.nBlockAlign /= 2;
  CWaveBuffer outputs[2] = {CWaveBuffer(kHistorySamples, kBlockSamples), CWaveBuffer(kHistorySamples, kBlockSamples)};
  const std::string* paths[2] = {&left, &right};
  const std::string* savedAs[2] = {&leftSavedAs, &rightSavedAs};
  bool created[2] = {false, false};
  for (int c = 0; c < 2; ++c) {
    if (paths[c]->empty()) continue;
    if (CreateOutput(outputs[c], mono, *paths[c]) != WAVERR_OK) {
      ShowWriteError(*paths[c], outputs[c].GetWriteError(), -1, *savedAs[c]);
      // Only reached with a created left file when the right one fails. The left is closed before
      // it is removed, so that no single half remains from a split that never began.
      if (created[0]) {
        outputs[0].Close();
        RemoveQuietly(left);
      }
      return 1;
    }
    created[c] = true;
  }
  CloseOnExit closeLeft(outputs[0]), closeRight(outputs[1]);

  const int64_t dataSize = source.GetDataSize();
  ClampRange(start, end, dataSize, sourceFormat.nBlockAlign);
  if (source.Seek(start, 0) < 0) {
    ShowWaveError(source.GetFileName(), 3);
    return 1;
  }
  const int b = BytesPerSample(sourceFormat);
  const int64_t total = (end - start) / b;
  std::vector<int32_t> channel;
  std::vector<uint8_t> raw;
  for (int64_t done = 0; done < total;) {
    // The range holds whole frames and 4096 is even, so full blocks start on a left sample. The
    // channel loop below relies on this when it takes even positions for the left and odd ones for
    // the right.
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(kBlockSamples, total - done));
    const int64_t got = source.ReadBlock(want);
    if (got <= 0) {
      ShowReadError(source.GetFileName());
      return 1;
    }
    const int32_t* s = source.GetReadPtr();
    const size_t n = static_cast<size_t>(got / b);
    for (int c = 0; c < 2; ++c) {
      if (!created[c]) continue;
      channel.clear();
      for (size_t i = static_cast<size_t>(c); i < n; i += 2) channel.push_back(s[i]);
      if (!WritePacked(outputs[c], mono, channel.data(), channel.size(), raw)) {
        ShowWriteError(*paths[c], outputs[c].GetWriteError(), -1, *savedAs[c]);
        return 1;
      }
    }
    done += static_cast<int64_t>(n);
  }
  // Both outputs must finish their chunks before the split counts as done; a failure of either
  // gives 1.
  for (int c = 0; c < 2; ++c) {
    if (created[c] && outputs[c].AscendChunks(MMIO_DIRTY) != 0) {
      ShowWriteError(*paths[c], outputs[c].GetWriteError(), -1, *savedAs[c]);
      return 1;
    }
  }
  return 0;
}

// Gives -1 when the source cannot be opened, without a message, and otherwise passes on
// SplitStereo's 0 or 1.
int CWaveUtils::SplitStereoFile(const std::string& source, const std::string& left, const std::string& right,
                                int64_t start, int64_t end, const std::string& leftSavedAs,
                                const std::string& rightSavedAs) {
  CWaveBuffer in(kHistorySamples, kBlockSamples);
  if (OpenSource(in, source) != WAVERR_OK) return -1;
  return SplitStereo(in, left, right, start, end, leftSavedAs, rightSavedAs);
}

// Returns 0 on success and -1 on failure. Both inputs must be mono and share one sample format; an
// input that is not mono is refused without a message.
int CWaveUtils::CombineMonoFiles(const std::string& left, const std::string& right, const std::string& output,
                                 const std::string& savedAs) {
  CWaveBuffer inputs[2] = {CWaveBuffer(kHistorySamples, kBlockSamples), CWaveBuffer(kHistorySamples, kBlockSamples)};
  const std::string* paths[2] = {&left, &right};
  for (int c = 0; c < 2; ++c) {
    const int rc = OpenSource(inputs[c], *paths[c]);
    if (rc != WAVERR_OK) return ShowWaveError(*paths[c], rc), -1;
  }
  CloseOnExit closeLeft(inputs[0]), closeRight(inputs[1]);
  WAVEFORMATEX formats[2];
  inputs[0].GetFormat(&formats[0]);
  inputs[1].GetFormat(&formats[1]);
  if (formats[0].nChannels != 1 || formats[1].nChannels != 1) return -1;
  // Interleaving files of different rates or word lengths would mislabel one channel's samples.
  if (!SameSampleFormat(formats[0], formats[1])) {
    ShowFormatsDiffer();
    return -1;
  }
  // Tag, rate and word length come from the left file, which is enough because both were found
  // equal; only the per-frame sizes double.
  WAVEFORMATEX stereo = formats[0];
  stereo.nChannels = 2;
  stereo.nAvgBytesPerSec *= 2;
  stereo.nBlockAlign *= 2;
  CWaveBuffer out(kHistorySamples, kBlockSamples);
  if (CreateOutput(out, stereo, output) != WAVERR_OK) {
    ShowWriteError(output, out.GetWriteError(), -1, savedAs);
    return -1;
  }
  CloseOnExit closeOut(out);
  const int b = BytesPerSample(formats[0]);
  // The shorter file sets the length and the rest of the longer one is left out: 1000 and 800
  // samples give 800 stereo frames.
  const int64_t total = std::min(inputs[0].GetDataSize(), inputs[1].GetDataSize()) / b;
  if (inputs[0].Seek(0, 0) < 0 || inputs[1].Seek(0, 0) < 0) {
    ShowReadError(left);
    return -1;
  }
  std::vector<int32_t> channel[2], interleaved;
  std::vector<uint8_t> raw;
  for (int64_t done = 0; done < total;) {
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(kCombineBlock, total - done));
    for (int c = 0; c < 2; ++c) {
      const int64_t got = inputs[c].ReadBlock(want);
      // A partial block is an error here, unlike in the other loops, because accepting it would
      // let the two channels drift apart for the rest of the file.
      if (got != static_cast<int64_t>(want) * b) {
        ShowReadError(*paths[c]);
        return -1;
      }
      channel[c].assign(inputs[c].GetReadPtr(), inputs[c].GetReadPtr() + want);
    }
    // `want` counts frames of the output, since each input is mono, so a full block of 2048 gives
    // 4096 interleaved samples.
    interleaved.resize(static_cast<size_t>(want) * 2);
    for (int32_t i = 0; i < want; ++i) {
      interleaved[2 * static_cast<size_t>(i)] = channel[0][static_cast<size_t>(i)];
      interleaved[2 * static_cast<size_t>(i) + 1] = channel[1][static_cast<size_t>(i)];
    }
    if (!WritePacked(out, stereo, interleaved.data(), interleaved.size(), raw)) {
      ShowWriteError(output, out.GetWriteError(), -1, savedAs);
      return -1;
    }
    done += want;
  }
  // Finishes the chunks before success is reported; the guards then close the output and both
  // inputs.
  if (out.AscendChunks(MMIO_DIRTY) != 0) {
    ShowWriteError(output, out.GetWriteError(), -1, savedAs);
    return -1;
  }
  return 0;
}
