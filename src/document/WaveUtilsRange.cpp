// Range operations of the edit engine: they move bytes without changing them.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "document/WaveUtils.h"
#include "document/WaveUtilsCommon.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Status.h"
#include "resources/StringTable.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveIO.h"

using namespace waveutils;

namespace {
constexpr const char* kCannotSeekText = "File size mismatch. Cannot Seek to position";
constexpr const char* kCutSizeText = "Cut size does not match file size";
constexpr const char* kNoBufferText = "Could not allocate buffer memory";
constexpr int kReverseReportMs = 200;

// Zero samples of a format: 8-bit samples are unsigned around 128.
uint8_t SilenceByte(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && f.wBitsPerSample == 8 ? 128 : 0;
}

// Writes `bytes` of zero samples into `path` (created in the reuse mode with `format`) at
// `position`. False after the failure was reported.
bool WriteSilenceAt(const std::string& path, const WAVEFORMATEX& format, int64_t position, int64_t bytes) {
  CWaveBuffer out(kHistorySamples, kBlockSamples);
  if (CreateOutput(out, format, path) != WAVERR_OK) {
    ShowWriteError(path, out.GetWriteError());
    return false;
  }
  CloseOnExit closeOut(out);
  position = std::min<int64_t>(AlignDown(position, format.nBlockAlign), out.GetDataSize());
  const bool sizeChanges = out.GetDataSize() < position + bytes;
  if (out.Seek(position, 0) < 0) {
    ShowSeekError();
    return false;
  }
  std::vector<uint8_t> zeros(static_cast<size_t>(kRawStep), SilenceByte(format));
  for (int64_t left = bytes; left > 0;) {
    const int64_t n = std::min(left, kRawStep);
    if (out.WriteBytes(n, zeros.data()) != n) {
      ShowWriteError(path, out.GetWriteError());
      return false;
    }
    left -= n;
  }
  if (out.AscendChunks(sizeChanges ? MMIO_DIRTY : 0) != 0) {
    ShowWriteError(path, out.GetWriteError());
    return false;
  }
  return true;
}

void TrimAfterRiff(const std::string& path) {
  uint8_t header[8];
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  const bool read = std::fread(header, 1, sizeof header, f) == sizeof header;
  std::fclose(f);
  if (!read || std::memcmp(header, "RIFF", 4) != 0) return;
  const uint32_t riffSize = static_cast<uint32_t>(header[4]) | (static_cast<uint32_t>(header[5]) << 8) |
                            (static_cast<uint32_t>(header[6]) << 16) | (static_cast<uint32_t>(header[7]) << 24);
  const uint64_t riffEnd = 8 + static_cast<uint64_t>(riffSize) + (riffSize & 1);
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > riffEnd) ::truncate(path.c_str(), static_cast<off_t>(riffEnd));
}

// Ends the output's data at `bytes` when it is longer, so that a reused file holds only what the
// operation wrote. False with the system's `error` (0: none known) when it cannot.
bool CutDataTo(const std::string& path, const WAVEFORMATEX& format, int64_t bytes, int& error) {
  CWaveBuffer out(kHistorySamples, kBlockSamples);
  CloseOnExit closeOut(out);
  const bool cut = CreateOutput(out, format, path) == WAVERR_OK &&
                   (out.GetDataSize() <= bytes || (out.Seek(bytes, 0) >= 0 && out.AscendChunks(MMIO_DIRTY) == 0));
  error = cut ? 0 : out.GetWriteError();
  return cut;
}
}  // namespace

bool CWaveUtils::CopyRange(CWaveBuffer& source, const std::string& destination, int64_t srcStart, int64_t srcEnd,
                           int64_t dstStart, int64_t dstEnd, const std::string& savedAs) {
  std::vector<uint8_t> raw;
  try {
    raw.resize(static_cast<size_t>(kRawStep));
  } catch (const std::bad_alloc&) {
    ShowNoMemory();
    return false;
  }
  CloseOnExit closeSource(source);
  const std::string sourcePath = source.GetFileName();
  if (!source.IsOpen() && OpenSource(source, sourcePath) != WAVERR_OK) {
    ShowReadError(sourcePath);
    return false;
  }
  WAVEFORMATEX format;
  source.GetFormat(&format);

  CWaveBuffer out(kHistorySamples, kBlockSamples);
  if (CreateOutput(out, format, destination) != WAVERR_OK) {
    ShowWriteError(destination, out.GetWriteError(), -1, savedAs);
    return false;
  }
  CloseOnExit closeOut(out);

  const int64_t dataSize = source.GetDataSize();
  ClampRange(srcStart, srcEnd, dataSize, format.nBlockAlign);
  const int64_t length = srcEnd - srcStart;
  // A start past the output's data would leave a hole of whatever followed the data there.
  dstStart = std::min<int64_t>(AlignDown(dstStart, format.nBlockAlign), out.GetDataSize());
  const int64_t span = dstEnd == 0 ? length : std::max<int64_t>(0, AlignDown(dstEnd, format.nBlockAlign) - dstStart);
  const int64_t toCopy = std::min(length, span);

  if (source.Seek(srcStart, 0) < 0 || out.Seek(dstStart, 0) < 0) {
    ShowPlainWarning(kCannotSeekText);
    return false;
  }
  const bool sizeChanges = out.GetDataSize() < dstStart + toCopy;
  for (int64_t done = 0; done < toCopy;) {
    const int64_t n = std::min(kRawStep, toCopy - done);
    if (source.ReadBytes(n, raw.data()) != n) {
      ShowReadError(sourcePath);
      return false;
    }
    if (out.WriteBytes(n, raw.data()) != n) {
      ShowWriteError(destination, out.GetWriteError(), -1, savedAs);
      return false;
    }
    done += n;
  }
  if (out.AscendChunks(sizeChanges ? MMIO_DIRTY : 0) != 0) {
    ShowWriteError(destination, out.GetWriteError(), -1, savedAs);
    return false;
  }
  return true;
}

bool CWaveUtils::CopyRangeToFile(const std::string& source, const std::string& destination, int64_t srcStart,
                                 int64_t srcEnd, int64_t dstStart, int64_t dstEnd, const std::string& savedAs) {
  CWaveBuffer in(kHistorySamples, kBlockSamples);
  if (OpenSource(in, source) != WAVERR_OK) {
    platform::AfxMessageBox(IDS_WAVE_CANNOT_READ, platform::MB_ICONEXCLAMATION);
    return false;
  }
  return CopyRange(in, destination, srcStart, srcEnd, dstStart, dstEnd, savedAs);
}

int CWaveUtils::InsertFile(int64_t position, const std::string& target, const std::string& inserted) {
  uint32_t targetBytes = 0, insertedBytes = 0;
  int targetChannels = 0, targetRate = 0, insertedChannels = 0, insertedRate = 0;
  int targetBits = 0, insertedBits = 0, targetAlign = 0, insertedAlign = 0;
  int rc = CWaveIO::GetFileInfo(target, &targetBytes, &targetChannels, &targetRate, &targetBits, &targetAlign, nullptr,
                                nullptr, nullptr);
  if (rc != WAVERR_OK) return ShowWaveError(target, rc), 0;
  rc = CWaveIO::GetFileInfo(inserted, &insertedBytes, &insertedChannels, &insertedRate, &insertedBits, &insertedAlign,
                            nullptr, nullptr, nullptr);
  if (rc != WAVERR_OK) return ShowWaveError(inserted, rc), 0;
  if (targetChannels != insertedChannels || targetRate != insertedRate || targetBits != insertedBits) {
    ShowFormatsDiffer();
    return 0;
  }
  position = AlignDown(std::min<int64_t>(position, targetBytes), targetAlign);

  // The result is built in a copy of the target (every chunk of the target kept), so a failed copy
  // leaves the target as it was.
  const int64_t insertedLength = AlignDown(insertedBytes, insertedAlign);
  return WriteThroughCopy(target,
                          [&](const std::string& work) {
                            // The inserted file first (the copy's data grows to cover it), then the
                            // target's tail after it, read from the untouched target.
                            return CopyRangeToFile(inserted, work, 0, 0, position, 0, target) &&
                                   (position >= static_cast<int64_t>(targetBytes) ||
                                    CopyRangeToFile(target, work, position, 0, position + insertedLength, 0, target));
                          })
             ? 1
             : 0;
}

int CWaveUtils::DeleteRange(const std::string& path, int64_t start, int64_t end) {
  if (end < start) return 0;
  CWaveBuffer file(kHistorySamples, kBlockSamples);
  int rc = file.Open(path, false);
  if (rc != WAVERR_OK) {
    ShowWaveError(path, rc);
    return 0;
  }
  CloseOnExit closeFile(file);
  WAVEFORMATEX format;
  file.GetFormat(&format);
  start = AlignDown(start, format.nBlockAlign);
  end = AlignDown(end, format.nBlockAlign);
  const int64_t size = file.GetDataSize();
  if (size < end) {
    ShowPlainWarning(kCutSizeText);
    return 0;
  }
  std::vector<uint8_t> work;
  try {
    work.resize(2 * static_cast<size_t>(kRawStep));
  } catch (const std::bad_alloc&) {
    ShowPlainWarning(kNoBufferText);
    return 0;
  }
  // Reads and writes are reported as what they are.
  for (int64_t from = end, to = start; from < size;) {
    const int64_t n = std::min(kRawStep, size - from);
    if (file.Seek(from, 0) < 0 || file.ReadBytes(n, work.data()) != n) {
      ShowReadError(path);
      return 0;
    }
    if (file.Seek(to, 0) < 0 || file.WriteBytes(n, work.data()) != n) {
      ShowWriteError(path, file.GetWriteError());
      return 0;
    }
    from += n;
    to += n;
  }
  // The data chunk ends at the new length; chunks after it move down and the file is cut there.
  if (file.Seek(size - (end - start), 0) < 0 || file.AscendChunks(MMIO_DIRTY) != 0) {
    ShowWriteError(path, file.GetWriteError());
    return 0;
  }
  file.Close();
  // The wave layer cut the file after its last chunk; a file that still runs on (bytes beyond the
  // RIFF chunk) is cut there too, so no stale samples stay on disk.
  TrimAfterRiff(path);
  return 1;
}

bool CWaveUtils::Reverse(CWaveBuffer& source, int64_t start, int64_t end, const std::string& output,
                         int64_t outputPosition) {
  CloseOnExit closeSource(source);
  const std::string sourcePath = source.GetFileName();
  int rc = OpenSource(source, sourcePath);
  if (rc != WAVERR_OK) {
    ShowWaveError(sourcePath, rc);
    return false;
  }
  WAVEFORMATEX format;
  source.GetFormat(&format);
  CWaveBuffer out(kHistorySamples, kBlockSamples);
  if (CreateOutput(out, format, output) != WAVERR_OK) {
    ShowWriteError(output, out.GetWriteError());
    return false;
  }
  CloseOnExit closeOut(out);

  const int64_t dataSize = source.GetDataSize();
  ClampRange(start, end, dataSize, format.nBlockAlign);
  const int64_t total = end - start;
  if (source.Seek(end, 0) < 0) {
    ShowSeekError();
    return false;
  }
  outputPosition = std::min<int64_t>(AlignDown(outputPosition, format.nBlockAlign), out.GetDataSize());
  if (out.Seek(outputPosition, 0) < 0) {
    ShowSeekError();
    return false;
  }
  const bool sizeChanges = out.GetDataSize() < outputPosition + total;

  // Frames are reordered as raw bytes: every word length (float and 32-bit integer included) comes
  // back bit for bit, and a frame's channels keep their order.
  const int64_t step = AlignDown(int64_t{kBlockSamples} * BytesPerSample(format), format.nBlockAlign);
  std::vector<uint8_t> raw(static_cast<size_t>(std::max<int64_t>(step, format.nBlockAlign)));
  Pacer report(kReverseReportMs);
  for (int64_t remaining = total; remaining > 0;) {
    const int64_t piece = std::min(remaining, step);
    if (source.Seek(-piece, 1) < 0 || source.ReadBytes(piece, raw.data()) != piece) {
      ShowReadError(sourcePath);
      return false;
    }
    if (source.Seek(-piece, 1) < 0) {
      ShowSeekError();
      return false;
    }
    source.ReverseFrames(raw.data(), piece);
    if (out.WriteBytes(piece, raw.data()) != piece) {
      ShowWriteError(output, out.GetWriteError());
      return false;
    }
    remaining -= piece;
    if (report.Due()) {
      platform::UpdateStatusProgress((total - remaining) * 1000 / total);
      platform::PumpMessages();
    }
  }
  if (out.AscendChunks(sizeChanges ? MMIO_DIRTY : 0) != 0) {
    ShowWriteError(output, out.GetWriteError());
    return false;
  }
  return true;
}

int CWaveUtils::RemoveSegments(CWaveBuffer& source, const std::string& output, std::vector<WaveSegment> segments,
                               double gapSeconds) {
  CloseOnExit closeSource(source);
  const std::string sourcePath = source.GetFileName();
  if (!source.IsOpen() && OpenSource(source, sourcePath) != WAVERR_OK) {
    ShowReadError(sourcePath);
    return 0;
  }
  WAVEFORMATEX format;
  source.GetFormat(&format);
  const int64_t dataSize = AlignDown(source.GetDataSize(), format.nBlockAlign);
  const int64_t gapBytes =
      gapSeconds > 0 ? static_cast<int64_t>(format.nSamplesPerSec * gapSeconds) * format.nBlockAlign : 0;

  int64_t outputPosition = 0;
  int64_t keptFrom = 0;
  bool ok = true;
  for (const WaveSegment& segment : segments) {
    // A list that overlaps or runs past the data is taken as far as it makes sense.
    const int64_t segStart = std::clamp<int64_t>(AlignDown(segment.start, format.nBlockAlign), keptFrom, dataSize);
    const int64_t segEnd = std::clamp<int64_t>(AlignDown(segment.end, format.nBlockAlign), segStart, dataSize);
    if (segStart > keptFrom) {
      ok = CopyRange(source, output, keptFrom, segStart, outputPosition, 0);
      if (!ok) break;
    }
    outputPosition += segStart - keptFrom;
    keptFrom = segEnd;
    if (gapBytes > 0) {
      ok = WriteSilenceAt(output, format, outputPosition, gapBytes);
      if (!ok) break;
      outputPosition += gapBytes;
    }
  }
  if (ok && keptFrom < dataSize) {
    ok = CopyRange(source, output, keptFrom, dataSize, outputPosition, 0);
    outputPosition += dataSize - keptFrom;
  }
  // A reused output that was longer keeps nothing of its old contents past the new end; an output
  // that got no bytes at all is still made, empty.
  if (int error = 0; ok && !CutDataTo(output, format, outputPosition, error)) {
    ShowWriteError(output, error);
    ok = false;
  }
  if (!ok) {
    RemoveQuietly(output);
    return 0;
  }
  return 1;
}
