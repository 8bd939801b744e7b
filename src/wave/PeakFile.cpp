/*
 * Boils a wave file down to the largest magnitude per channel and block of frames, and keeps these
 * 16-bit peaks in a side file behind a GUID and the marker slots. BuildFromBuffer does the
 * reducing and writing; loading and range reading check the side file first and call it when the
 * peaks are stale or too short. The file does not store the number of frames per peak, so a reader
 * must use the value it was built with.
 */
#include "wave/PeakFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/MessageBox.h"
#include "resources/StringTable.h"
#include "wave/CutListInterface.h"
#include "wave/GlobalHelpers.h"
#include "wave/Riff.h"
#include "wave/SideFiles.h"
#include "wave/WaveBuffer.h"

namespace {
const uint8_t kPeakGuid[16] = {0x42, 0x1F, 0x07, 0xF6, 0x0A, 0x32, 0xD3, 0x11,
                               0xB0, 0x64, 0x82, 0xD9, 0x1B, 0xE8, 0xD7, 0x4D};
constexpr size_t kGuidCheckBytes = 8;
constexpr size_t kMarkerBytes = sizeof(MarkerSlot) * kMaxMarkers;  // 26000
constexpr size_t kOutputBuffer = 8192;
constexpr int64_t kMaxPiece = 4096;
constexpr int64_t kMaxZeroPeaks = 4096;
constexpr int64_t kShortReadTolerance = 8;

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenFile(const std::string& path, const char* mode) { return File(std::fopen(path.c_str(), mode)); }

// A peak file outlines its recording, so nobody may read it who may not read the recording: it is
// made with the recording's permission bits (less the umask), and an existing one that allows
// more is narrowed. The owner keeps reading and writing it, also beside a read-only recording, so
// that it can be rebuilt. `create` makes or empties it; otherwise it must exist.
File OpenPeakFileForWriting(const std::string& peakPath, const std::string& wavePath, bool create) {
  struct stat wave {};
  // A wave of mode 0440 gives 0640 and one of 0644 stays 0644; when the wave cannot be examined,
  // only the owner gets access.
  const mode_t mode = ::stat(wavePath.c_str(), &wave) == 0 ? ((wave.st_mode & 0666) | 0600) : 0600;
  const int fd = create ? ::open(peakPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode)
                        : ::open(peakPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return File();
  struct stat peak {};
  if (::fstat(fd, &peak) == 0 && (peak.st_mode & 0777 & ~mode) != 0) ::fchmod(fd, peak.st_mode & 0777 & mode);
  std::FILE* f = ::fdopen(fd, create ? "w+b" : "r+b");
  if (!f) ::close(fd);
  return File(f);
}

bool Seek(std::FILE* f, int64_t pos) { return std::fseek(f, static_cast<long>(pos), SEEK_SET) == 0; }

// Marker slots and count as the header stores them; labels always end inside their slot.
struct Header {
  MarkerSlot slots[kMaxMarkers] = {};
  int32_t count = 0;
};

// False, with guidOk false, when the first 16 bytes cannot be read or the GUID differs. Once it
// matches the result is true even for a header cut short: missing bytes count as zero, so lost
// slots come back empty.
bool ReadHeader(std::FILE* f, Header& h, bool& guidOk) {
  uint8_t guid[16];
  guidOk = false;
  if (!Seek(f, 0) || std::fread(guid, 1, 16, f) != 16) return false;
  guidOk = std::memcmp(guid, kPeakGuid, kGuidCheckBytes) == 0;
  if (!guidOk) return false;
  uint8_t raw[kMarkerBytes + 4];
  size_t n = std::fread(raw, 1, sizeof raw, f);
  std::memset(raw + n, 0, sizeof raw - n);
  for (int i = 0; i < kMaxMarkers; ++i) {
    const uint8_t* p = raw + i * sizeof(MarkerSlot);
    h.slots[i].position = wave::GetLe32(p);
    std::memcpy(h.slots[i].label, p + 4, sizeof h.slots[i].label);
    h.slots[i].label[sizeof h.slots[i].label - 1] = 0;
  }
  h.count = std::clamp(static_cast<int32_t>(wave::GetLe32(raw + kMarkerBytes)), 0, kMaxMarkers);
  return true;
}

bool WriteHeader(std::FILE* f, const MarkerSlot* markers, int count) {
  uint8_t raw[16 + kMarkerBytes + 4] = {};
  std::memcpy(raw, kPeakGuid, 16);
  if (markers) {
    // Only the slots in use are read: a caller may hand over just as many as it counts.
    for (int i = 0; i < std::clamp(count, 0, kMaxMarkers); ++i) {
      uint8_t* p = raw + 16 + i * sizeof(MarkerSlot);
      wave::PutLe32(p, markers[i].position);
      std::memcpy(p + 4, markers[i].label, sizeof markers[i].label);
    }
  }
  wave::PutLe32(raw + 16 + kMarkerBytes, static_cast<uint32_t>(markers ? std::clamp(count, 0, kMaxMarkers) : 0));
  // The seek also serves C stdio, which demands a repositioning between reading and writing on one
  // stream; BuildFromBuffer has just read the old header through it.
  return Seek(f, 0) && std::fwrite(raw, 1, sizeof raw, f) == sizeof raw;
}

// Drops the low 8 bits and caps the rest: 1193046 gives 4660, and 8388607, the largest 24-bit
// value, gives exactly 32767. Without the cap a larger magnitude would not fit the cast.
int16_t PeakValue(int32_t maxAbs) { return static_cast<int16_t>(std::min(maxAbs >> 8, 32767)); }

int32_t Magnitude(int32_t v) { return v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v); }

// Reads are cut to multiples of this unit. For 3-byte frames 4096 / 3 * 3 = 4095 would be odd and
// split a 16-bit peak between two pieces in ReadPeakRange; with 6 it is 4092.
int BlockAlignUnit(const WAVEFORMATEX& f) { return f.nBlockAlign == 3 ? 6 : std::max<int>(1, f.nBlockAlign); }

// True when the peak file carries our GUID and holds at least `peakBytes` bytes of peaks (less the
// short-read tolerance). A peak file cut short by a crash or a full disk, an empty one or one left
// by another program fails this and is rebuilt from its wave file.
bool PeakFileHolds(const std::string& peakPath, int64_t peakBytes) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(peakPath, ec);
  if (ec || static_cast<int64_t>(size) < static_cast<int64_t>(kPeakHeaderSize) + peakBytes - kShortReadTolerance)
    return false;
  File pf = OpenFile(peakPath, "rb");
  uint8_t guid[kGuidCheckBytes];
  return pf && std::fread(guid, 1, sizeof guid, pf.get()) == sizeof guid &&
         std::memcmp(guid, kPeakGuid, kGuidCheckBytes) == 0;
}
}  // namespace

std::string GetPeakFileNameFor(const std::string& wavePath) { return SideFileName(wavePath, ".pkf"); }

// Equal times count as current. A missing peak file does not, but when the wave's time cannot be
// read an existing peak file is accepted as it is.
bool IsPeakFileCurrent(const std::string& wavePath, const std::string& peakPath) {
  std::error_code ec;
  auto peakTime = std::filesystem::last_write_time(peakPath, ec);
  if (ec) return false;
  auto waveTime = std::filesystem::last_write_time(wavePath, ec);
  if (ec) return true;
  return peakTime >= waveTime;
}

int CPeakFile::BuildPeakFile(const std::string& wavePath, int64_t start, int64_t end, int markerCount,
                             const MarkerSlot* markers) {
  CWaveBuffer buffer(4096, 4096);
  int rc = buffer.Open(wavePath, true);
  if (rc != 0) return rc;
  return BuildFromBuffer(buffer, start, end, markers, markerCount);
}

// `s` and `e` are byte offsets into the wave data; e <= 0 means its end. Returns 0,
// kPeakBuildCancelled, the buffer's own error code from opening, or -1. The caller's buffer is
// reopened read-only and every later return closes it, so its position does not survive the call.
int CPeakFile::BuildFromBuffer(CWaveBuffer& buffer, int64_t s, int64_t e, const MarkerSlot* markers, int markerCount) {
  std::vector<uint8_t> out;
  try {
    out.resize(kOutputBuffer);
  } catch (...) {
    return -1;
  }
  // Read-only: a wave file that cannot be written still gets its peaks.
  int rc = buffer.Open(buffer.GetFileName(), true);
  if (rc != 0) return rc;
  WAVEFORMATEX fmt;
  buffer.GetFormat(&fmt);
  const int channels = std::clamp<int>(fmt.nChannels, 1, 2);
  const int f = BlockAlignUnit(fmt);
  const int b = std::max(1, (fmt.wBitsPerSample + 7) / 8);
  const int fpp = std::max(1, m_nFramesPerPeak);
  const int64_t align = std::max<int>(1, fmt.nBlockAlign);
  const int64_t dataSize = buffer.GetDataSize();
  const int64_t blockBytes = fpp * align;
  if (e <= 0) e = dataSize;
  // Widens the range by one block at the start and fpp * b bytes at the end, then moves the start
  // down to a block boundary so that each peak lands on its own place in the file. 16-bit stereo
  // at 100 frames per peak has 400-byte blocks: s = 1000 becomes 600, then 400; e = 2000 becomes
  // 2200.
  s = s < blockBytes ? 0 : s - blockBytes;
  e += static_cast<int64_t>(fpp) * b;
  if (e > dataSize || e < s) e = dataSize;
  s = s / blockBytes * blockBytes;
  e = e / align * align;

  const std::string peakPath = buffer.GetPeakFileName();
  Header kept;
  bool haveKept = false;
  // Opening without truncation keeps the peaks outside the range and the stored markers. A file
  // with a foreign GUID is dropped here and made anew below.
  File pf = OpenPeakFileForWriting(peakPath, buffer.GetFileName(), false);
  if (pf) {
    bool guidOk = false;
    haveKept = ReadHeader(pf.get(), kept, guidOk);
    if (!guidOk) pf.reset();
  }
  const bool created = !pf;
  if (!pf) {
    pf = OpenPeakFileForWriting(peakPath, buffer.GetFileName(), true);
    // A new file has no earlier peaks to join, so a later start would leave a hole of zeros before
    // it.
    s = 0;
  }
  if (!pf) {
    buffer.Close();
    return -1;
  }
  const int64_t record = 2 * channels;
  const int64_t perPeakBytes = static_cast<int64_t>(fpp) * b;
  // Bytes of whole peaks the range should give. In the example above, 1800 * 2 / 200 = 18 is cut
  // to 16, which is 4 stereo peaks; the 400 bytes before the range make recordOffset 4.
  const int64_t expected = (e - s) * 2 / perPeakBytes / record * record;
  const int64_t recordOffset = (s / blockBytes) * record;
  if (buffer.Seek(s, 0) < 0) {
    buffer.Close();
    return -1;
  }
  // Without new markers the stored ones stay: a rebuild must not wipe the user's markers.
  bool headerOk = markers ? WriteHeader(pf.get(), markers, markerCount)
                          : WriteHeader(pf.get(), haveKept ? kept.slots : nullptr, haveKept ? kept.count : 0);
  if (!headerOk || !Seek(pf.get(), kPeakHeaderSize + recordOffset)) {
    buffer.Close();
    return -1;
  }

  m_nLeftMax = m_nRightMax = 0;
  int32_t mL = 0, mR = 0;
  int n = 0;
  double sum = 0;
  int64_t samplesRead = 0;
  size_t outUsed = 0;
  int64_t peakBytes = 0;
  bool writeOk = true;
  auto flush = [&] {
    if (outUsed && std::fwrite(out.data(), 1, outUsed, pf.get()) != outUsed) writeOk = false;
    peakBytes += static_cast<int64_t>(outUsed);
    outUsed = 0;
  };
  // The members keep the maxima at full sample precision, while the file gets the shortened
  // PeakValue. Mono copies its left maximum to the right. Flushing once fewer than 4 bytes are
  // free guarantees room for the next stereo pair.
  auto store = [&] {
    m_nLeftMax = std::max(m_nLeftMax, mL);
    m_nRightMax = std::max(m_nRightMax, channels == 2 ? mR : mL);
    wave::PutLe16(out.data() + outUsed, static_cast<uint16_t>(PeakValue(mL)));
    outUsed += 2;
    if (channels == 2) {
      wave::PutLe16(out.data() + outUsed, static_cast<uint16_t>(PeakValue(mR)));
      outUsed += 2;
    }
    if (outUsed + 4 > out.size()) flush();
  };
  const int64_t piece = std::max<int64_t>(f, kMaxPiece / f * f);
  bool cancelled = m_Progress && !m_Progress(0, e - s);
  // ReadBlock is asked for a number of samples, want / b, but its result advances `pos` in bytes.
  // n, mL and mR live outside the loop because a peak may span two pieces.
  for (int64_t pos = s; pos < e && writeOk && !cancelled;) {
    const int64_t want = std::min(piece, e - pos);
    const int64_t got = buffer.ReadBlock(static_cast<int32_t>(want / b));
    if (got <= 0) break;
    const int32_t* p = buffer.GetReadPtr();
    const int64_t samples = buffer.GetEndPtr() - p;
    const int64_t frames = samples / channels;
    for (int64_t i = 0; i < frames; ++i) {
      const int32_t l = p[i * channels];
      const int32_t r = channels == 2 ? p[i * channels + 1] : 0;
      sum += static_cast<double>(l) * l + static_cast<double>(r) * r;
      mL = std::max(mL, Magnitude(l));
      mR = std::max(mR, Magnitude(r));
      if (++n >= fpp) {
        store();
        mL = mR = 0;
        n = 0;
      }
    }
    samplesRead += frames * channels;
    pos += got;
    if (m_Progress && !m_Progress(pos - s, e - s)) cancelled = true;
  }
  // The old peaks may be half overwritten by now. A file made by this call is removed; an older
  // one is cut back to its header, which keeps the markers, and dated one second before the wave
  // so that IsPeakFileCurrent rejects it. The stream is closed first, or its buffered bytes could
  // land after the cut.
  if (cancelled) {
    buffer.Close();
    pf.reset();
    std::error_code ec;
    if (created) {
      std::filesystem::remove(peakPath, ec);
    } else {
      std::filesystem::resize_file(peakPath, kPeakHeaderSize, ec);
      const auto waveTime = std::filesystem::last_write_time(buffer.GetFileName(), ec);
      if (!ec) std::filesystem::last_write_time(peakPath, waveTime - std::chrono::seconds(1), ec);
    }
    return kPeakBuildCancelled;
  }
  // A last, partial block counts when it is at least half full: of 100 frames, 50 left over give a
  // peak and 49 are dropped. n > 0 matters at one frame per peak, where fpp / 2 is 0.
  if (n >= fpp / 2 && n > 0) store();
  flush();
  // Reading stopped before the end of the range. Up to 4096 zero values pad the gap and the user
  // is told, but the build still succeeds if the writes did.
  if (peakBytes > 0 && peakBytes < expected && writeOk) {
    std::vector<uint8_t> zeros(static_cast<size_t>(std::min((expected - peakBytes) / 2, kMaxZeroPeaks) * 2), 0);
    if (std::fwrite(zeros.data(), 1, zeros.size(), pf.get()) != zeros.size()) writeOk = false;
    platform::AfxMessageBox(IDS_WAVE_PEAK_SIZE_INCONSISTENT);
  }
  buffer.Close();
  // fclose writes out what stdio still holds, so a full disk may show only here. release() keeps
  // File from closing the stream twice.
  if (std::fclose(pf.release()) != 0) writeOk = false;
  // Root mean square over both channels together: samples 3 and 4 give sqrt(25 / 2), about 3.54.
  m_dLevel = samplesRead > 0 ? std::sqrt(sum / static_cast<double>(samplesRead)) : 0.0;
  return writeOk ? 0 : -1;
}

// Fills edit.peaks from the recording's start up to the part's end, not just with the part's own
// peaks, so indexes count from byte 0 of the wave data. An edit of type 0 is left as it is. A
// failure reported through `fail` leaves the peaks empty and shows a message.
bool CPeakFile::LoadPeakFile(CQueEdit& edit, const WAVEFORMATEX& format, int framesPerPeak) {
  if (edit.type == 0) return true;
  const int channels = std::clamp<int>(format.nChannels, 1, 2);
  const int b = std::max(1, (format.wBitsPerSample + 7) / 8);
  const int64_t align = std::max<int>(1, format.nBlockAlign);
  const int fpp = std::max(1, framesPerPeak);
  const int64_t record = 2 * channels;
  int64_t partEnd = std::max<int64_t>(0, edit.fileOffset + (edit.end - edit.start));
  partEnd = partEnd / align * align;
  const int64_t bytes = partEnd * 2 / (static_cast<int64_t>(fpp) * b) / record * record;
  auto fail = [&](bool oldFormat) {
    edit.peaks.clear();
    if (oldFormat) platform::AfxMessageBox(IDS_WAVE_OLD_PEAK_FORMAT);
    platform::AfxMessageBox(IDS_WAVE_PEAK_CANNOT_CREATE);
    return false;
  };
  try {
    edit.peaks.assign(static_cast<size_t>(bytes / 2), 0);
  } catch (...) {
    return fail(false);
  }
  const std::string peakPath = GetPeakFileNameFor(edit.wavePath);
  m_nFramesPerPeak = fpp;
  if (!IsPeakFileCurrent(edit.wavePath, peakPath) &&
      BuildPeakFile(edit.wavePath, edit.fileOffset, partEnd, edit.markerCount, edit.markers) != 0)
    return fail(false);
  // A peak file that does not cover the part is rebuilt whole: the recording opens whatever
  // state a killed save or a full disk left its peaks in.
  if (!PeakFileHolds(peakPath, bytes) && BuildPeakFile(edit.wavePath, 0, 0, edit.markerCount, edit.markers) != 0)
    return fail(false);
  File pf = OpenFile(peakPath, "rb");
  if (!pf) return fail(false);
  Header h;
  bool guidOk = false;
  if (!ReadHeader(pf.get(), h, guidOk)) return fail(!guidOk);
  // The file's markers replace the edit's. After a rebuild they are the edit's own, which the
  // build was given to store.
  std::memcpy(edit.markers, h.slots, sizeof h.slots);
  edit.markerCount = h.count;
  if (!Seek(pf.get(), kPeakHeaderSize)) return fail(false);
  std::vector<uint8_t> raw(static_cast<size_t>(bytes));
  const int64_t got = static_cast<int64_t>(std::fread(raw.data(), 1, raw.size(), pf.get()));
  const size_t whole = static_cast<size_t>(got / 2);
  for (size_t i = 0; i < whole; ++i) edit.peaks[i] = static_cast<int16_t>(wave::GetLe16(raw.data() + 2 * i));
  // Still short after a rebuild only when the wave holds less than the part claims: the missing
  // peaks repeat the last whole one.
  const int16_t last = whole ? edit.peaks[whole - 1] : 0;
  for (size_t i = whole; i < edit.peaks.size(); ++i) edit.peaks[i] = last;
  return true;
}

// `count` is the room in `out` on entry and the number of values on return; `start` and `end` come
// back clamped and rounded down to whole units. 1 means success, also for an empty range with
// count 0; 0 means failure.
int CPeakFile::ReadPeakRange(int16_t* out, int* count, CWaveBuffer& buffer, int64_t* start, int64_t* end,
                             MarkerSlot* markers, int* markerCount) {
  if (!out || !count || !start || !end) return 0;
  WAVEFORMATEX fmt;
  buffer.GetFormat(&fmt);
  const int channels = std::clamp<int>(fmt.nChannels, 1, 2);
  const int f = BlockAlignUnit(fmt);
  const int b = std::max(1, (fmt.wBitsPerSample + 7) / 8);
  const int fpp = std::max(1, m_nFramesPerPeak);
  const int64_t dataSize = buffer.GetDataSize();
  int64_t s = std::max<int64_t>(0, *start);
  int64_t e = *end;
  if (e <= 0 || e > dataSize) e = dataSize;
  s = s / f * f;
  e = e / f * f;
  if (s > e) s = e;
  *start = s;
  *end = e;

  const std::string peakPath = buffer.GetPeakFileName();
  const int64_t record = 2 * channels;
  const int64_t perPeakBytes = static_cast<int64_t>(fpp) * b;
  const int64_t h = (e - s) * 2 / perPeakBytes / record * record;
  const int64_t first = s * 2 / perPeakBytes / record * record;
  ICutList* cutList = buffer.m_bFastEdit ? buffer.GetCutList() : nullptr;
  // A FastEdit buffer reads its peaks from the cut list, which keeps its own copy.
  const bool rebuild = !IsPeakFileCurrent(buffer.GetFileName(), peakPath) ||
                       (!cutList && !PeakFileHolds(peakPath, first + h));
  if (rebuild && BuildFromBuffer(buffer, 0, 0, nullptr, 0) != 0) return 0;
  File pf = OpenFile(peakPath, "rb");
  if (!pf) return 0;
  Header header;
  bool guidOk = false;
  if (!ReadHeader(pf.get(), header, guidOk)) {
    if (!guidOk) platform::AfxMessageBox(IDS_WAVE_OLD_PEAK_FORMAT);
    return 0;
  }
  if (markers && cutList) {
    // A FastEdit buffer's markers belong to its current edit; the recording's peak file holds only
    // the ones stored before its first edit, so reading them would undo every marker change since.
    cutList->GetMarkers(markers, markerCount);
  } else if (markers) {
    std::memcpy(markers, header.slots, sizeof header.slots);
    if (markerCount) *markerCount = header.count;
  }
  if (cutList) {
    if (!cutList->SeekPeaks(first)) return 0;
  } else if (!Seek(pf.get(), kPeakHeaderSize + first)) {
    return 0;
  }
  // There are never more slots than stored values: peaks are merged into fewer slots, not
  // stretched. Zero is the starting point for the maximum taken below.
  int64_t m = std::clamp<int64_t>(*count, 0, h / 2);
  std::fill(out, out + m, 0);
  *count = static_cast<int>(m);
  if (m == 0 || h == 0) return 1;
  std::vector<uint8_t> piece(static_cast<size_t>(std::max<int64_t>(f, kMaxPiece / f * f)));
  for (int64_t o = 0; o < h;) {
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(piece.size()), h - o);
    const int64_t got = cutList
                            ? cutList->ReadPeaks(piece.data(), want)
                            : static_cast<int64_t>(std::fread(piece.data(), 1, static_cast<size_t>(want), pf.get()));
    if (got <= 0) break;
    for (int64_t i = 0; i + 1 < got; i += 2) {
      const int64_t at = o + i;
      const int16_t v = static_cast<int16_t>(wave::GetLe16(piece.data() + i));
      const int16_t a = static_cast<int16_t>(std::min(std::abs(static_cast<int32_t>(v)), 32767));
      int64_t slot;
      if (channels == 1) {
        slot = m * at / h;
      } else {
        // Picks an output pair, then left or right by whether the value's index is even or odd.
        // With h = 40 and m = 4, at = 22 gives 2 * (88 / 80) + 1 = 3.
        slot = 2 * (m * at / (2 * h)) + ((at / 2) & 1);
      }
      // With an odd m the right value of the last pair can come out as slot m, past the end: h =
      // 40, m = 3 and at = 38 give 3.
      if (slot >= 0 && slot < m) out[slot] = std::max(out[slot], a);
    }
    o += got - (got & 1);
    if (got < want) break;
  }
  return 1;
}

int CPeakFile::ReadPeakRangeOfFile(const std::string& wavePath, int16_t* out, int* count, int64_t* start, int64_t* end,
                                   MarkerSlot* markers, int* markerCount) {
  CWaveBuffer buffer(4096, 4096);
  if (buffer.Open(wavePath, true) != 0) return 0;
  return ReadPeakRange(out, count, buffer, start, end, markers, markerCount);
}

// Replaces only the header of an existing peak file and leaves the peaks behind it alone; false
// when there is none, as it never creates one.
bool CPeakFile::WritePeakHeader(const std::string& wavePath, const MarkerSlot* markers, int count) {
  File pf = OpenPeakFileForWriting(GetPeakFileNameFor(wavePath), wavePath, false);
  if (!pf) return false;
  MarkerSlot empty[kMaxMarkers] = {};
  if (!WriteHeader(pf.get(), markers ? markers : empty, markers ? count : 0)) return false;
  return std::fclose(pf.release()) == 0;
}

// Reads the markers without checking the file's age or length. On false the outputs are untouched.
bool CPeakFile::ReadPeakHeader(int* count, const std::string& wavePath, MarkerSlot* markers) {
  if (!count || !markers) return false;
  File pf = OpenFile(GetPeakFileNameFor(wavePath), "rb");
  if (!pf) return false;
  Header h;
  bool guidOk = false;
  if (!ReadHeader(pf.get(), h, guidOk)) {
    if (!guidOk) platform::AfxMessageBox(IDS_WAVE_OLD_PEAK_FORMAT);
    return false;
  }
  std::memcpy(markers, h.slots, sizeof h.slots);
  *count = h.count;
  return true;
}
