/*
 * Reads Ogg Vorbis as 16-bit PCM through vorbisfile and writes it through libvorbis and libogg.
 * Reader and writer live in one object with separate state: Open, Read, Seek and Tell work on
 * m_File, while Create, Write, Drain and AscendChunks pass samples through m_Dsp, m_Block and
 * m_Stream into m_Out; m_Format serves both. Writing needs Create first, then Write, and at the
 * end AscendChunks, which finishes the stream and reports whether the file is complete. The two
 * free functions at the end run a whole file through one such object, one in each direction.
 */
#include "codecs/OggWaveIO.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "codecs/ConversionOutput.h"
#include "codecs/VorbisCommentFields.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "platform/Tick.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveBuffer.h"

namespace fs = std::filesystem;

namespace {

// Message numbers for EncodeOggFile: a negative result from Create shows kSetupFailed, a positive
// one kWriteFailed.
constexpr unsigned kWriteFailed = 52900;
constexpr unsigned kSetupFailed = 52901;
constexpr unsigned kNeeds16Bit = 1546;

// Stream serial numbers: each file written gets a fresh random one, so that two files chained
// together later still tell their sections apart.
int NextSerial() {
  // The generator is seeded once and shared by every writer in the process, so drawing from it
  // needs a lock of its own; the per-object m_Lock would not keep two objects apart.
  static std::mutex lock;
  static std::mt19937 generator{std::random_device{}() ^
                                static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
  std::lock_guard guard(lock);
  return static_cast<int>(generator());
}

// Takes the first value when a field is repeated, and gives an empty string when the field or the
// whole comment block is absent.
std::string Comment(vorbis_comment* vc, const char* name) {
  const char* value = vc ? vorbis_comment_query(vc, name, 0) : nullptr;
  return value ? value : "";
}

}  // namespace

COggWaveIO::COggWaveIO() { m_Format = WAVEFORMATEX(); }

COggWaveIO::~COggWaveIO() {
  CloseReader();
  FreeWriter();
}

// ov_clear may run only after a successful ov_fopen, which is what m_bOpen records. m_Format,
// m_TotalSamples and m_Tags stay as they were, and GetInfo's callers can still use them after its
// Close.
void COggWaveIO::CloseReader() {
  if (m_bOpen) ov_clear(&m_File);
  m_bOpen = false;
  m_ReadError = false;
}

// m_Out and m_Writing are tested separately because AscendChunks closes the file itself and then
// comes here for the encoder state alone. The libraries are cleared in the reverse of Create's
// order: the block hangs on m_Dsp, and m_Dsp refers to m_Info, so m_Info goes last.
void COggWaveIO::FreeWriter() {
  if (m_Out) std::fclose(m_Out);
  m_Out = nullptr;
  if (m_Writing) {
    ogg_stream_clear(&m_Stream);
    vorbis_block_clear(&m_Block);
    vorbis_dsp_clear(&m_Dsp);
    vorbis_comment_clear(&m_Comment);
    vorbis_info_clear(&m_Info);
  }
  m_Writing = false;
}

int COggWaveIO::Open(const std::string& path, bool) {
  std::lock_guard lock(m_Lock);
  CloseReader();
  if (!platform::IsRegularFile(path) || ov_fopen(path.c_str(), &m_File) != 0) return WAVERR_CANNOTOPEN;
  m_bOpen = true;
  // Link -1 means the current section, which is the first one right after opening.
  vorbis_info* info = ov_info(&m_File, -1);
  if (!info || info->channels < 1 || info->channels > 255 || info->rate <= 0) {
    CloseReader();
    return WAVERR_CANNOTOPEN;
  }
  // Sections of another rate or channel count would be read in the first section's format.
  const long links = ov_streams(&m_File);
  vorbis_info* first = ov_info(&m_File, 0);
  for (long i = 1; i < links; ++i) {
    vorbis_info* other = ov_info(&m_File, static_cast<int>(i));
    if (!first || !other || other->channels != first->channels || other->rate != first->rate) {
      CloseReader();
      return WAVERR_CANNOTOPEN;
    }
  }
  vorbis_comment* vc = ov_comment(&m_File, -1);
  m_Tags.Title = Comment(vc, "TITLE");
  m_Tags.Artist = Comment(vc, "ARTIST");
  m_Tags.Album = Comment(vc, "ALBUM");
  m_Tags.Genre = Comment(vc, "GENRE");
  const std::string track = Comment(vc, "TRACKNUMBER"), year = Comment(vc, "DATE");
  // strtol stops at the first character that is not a digit, so "3/12" gives track 3 and
  // "1999-05-01" gives year 1999. An absent field leaves the old number in place, which is why
  // GetInfo clears m_Tags first.
  if (!track.empty()) m_Tags.TrackNum = static_cast<int32_t>(std::strtol(track.c_str(), nullptr, 10));
  if (!year.empty()) m_Tags.Year = static_cast<int32_t>(std::strtol(year.c_str(), nullptr, 10));
  m_Tags.Path = GetDirectoryPart(path);
  m_Tags.FileName = GetFileNamePart(path);
  m_Tags.SampleRate = static_cast<int32_t>(info->rate);
  m_Format = PcmFormat(info->channels, static_cast<int>(info->rate), 16);
  // The total counts samples of all channels: 44100 stereo frames give 88200 here and 176400 from
  // GetDataBytes. ov_pcm_total is negative when the length cannot be determined, and that becomes
  // 0.
  const ogg_int64_t frames = ov_pcm_total(&m_File, -1);
  m_TotalSamples = frames > 0 ? static_cast<uint64_t>(frames) * static_cast<uint64_t>(info->channels) : 0;
  return 0;
}

int COggWaveIO::Close() {
  std::lock_guard lock(m_Lock);
  CloseReader();
  return 0;
}

// The interface has 32 bits for the size, so longer streams report 0xFFFFFFFF; GetDataBytes has
// the full value.
uint32_t COggWaveIO::GetDataSize() { return static_cast<uint32_t>(std::min<uint64_t>(GetDataBytes(), 0xFFFFFFFFu)); }

int64_t COggWaveIO::Read(void* destination, int64_t bytes) {
  std::lock_guard lock(m_Lock);
  if (!m_bOpen || bytes < 0) return -1;
  // A decoding error is sticky. The call that meets it still hands over what it had decoded, later
  // calls return -1, and a successful Seek or a new Open clears it.
  if (m_ReadError) return -1;
  char* out = static_cast<char*>(destination);
  int64_t done = 0;
  // Whole frames only, so that a caller's blocks stay aligned.
  const int64_t block = m_Format.nBlockAlign ? m_Format.nBlockAlign : 2;
  // With stereo blocks of 4 bytes, a request for 10 bytes is cut to 8. A request below one block
  // gives 0, the same result as the end of the stream.
  const int64_t want = bytes / block * block;
  while (done < want) {
    const int ask = static_cast<int>(std::min<int64_t>(want - done, 1 << 20));
    // ov_read usually returns far less than asked, about one packet at a time, hence the loop. The
    // arguments 0, 2, 1 select little-endian, 16-bit, signed samples.
    const long n = ov_read(&m_File, out + done, ask, 0, 2, 1, &m_Section);
    if (n == OV_HOLE) continue;  // a gap in the stream: vorbisfile resumes after it
    if (n < 0) {
      m_ReadError = true;
      break;
    }
    if (n == 0) break;
    done += n;
  }
  if (done == 0 && m_ReadError) return -1;
  return done;
}

int64_t COggWaveIO::Seek(int64_t offset, int origin) {
  std::lock_guard lock(m_Lock);
  if (!m_bOpen) return -1;
  const int64_t block = m_Format.nBlockAlign ? m_Format.nBlockAlign : 2;
  int64_t target;
  if (origin == 0)
    target = offset;
  else if (origin == 1)
    target = ov_pcm_tell(&m_File) * block + offset;
  else
    return 0;
  if (target < 0) return -1;
  // Rounds down to a whole frame: stereo offset 10 becomes frame 2, and the returned position is
  // 8. Targets past the end are clamped to the end, so callers should use the returned position
  // and not the one they asked for.
  ogg_int64_t frame = target / block;
  const ogg_int64_t total = ov_pcm_total(&m_File, -1);
  if (total >= 0 && frame > total) frame = total;
  if (ov_pcm_seek(&m_File, frame) != 0) return -1;
  m_ReadError = false;
  return frame * block;
}

int64_t COggWaveIO::Tell() {
  std::lock_guard lock(m_Lock);
  if (!m_bOpen) return -1;
  return ov_pcm_tell(&m_File) * (m_Format.nBlockAlign ? m_Format.nBlockAlign : 2);
}

int COggWaveIO::GetInfo(const std::string& path, uint32_t* dataBytes, int* channels, int* sampleRate, int* blockAlign,
                        int* bitsPerSample, void*, double* seconds, std::string* formatName, bool* broadcastWave) {
  // Takes no lock here, because Open and Close each lock m_Lock and a std::mutex cannot be locked
  // twice by one thread. Any file this object had open for reading is closed by the call.
  m_Tags.Clear();
  if (Open(path, true) != 0) return 1;
  const double rate = m_Format.nSamplesPerSec;
  // m_TotalSamples covers all channels, so it is divided by the channel count before the rate:
  // 88200 samples in stereo at 44100 Hz last 1 second.
  const double secs = rate > 0 ? static_cast<double>(m_TotalSamples) / m_Format.nChannels / rate : 0.0;
  if (dataBytes) *dataBytes = GetDataSize();
  if (channels) *channels = m_Format.nChannels;
  if (sampleRate) *sampleRate = static_cast<int>(m_Format.nSamplesPerSec);
  if (blockAlign) *blockAlign = m_Format.nBlockAlign;
  if (bitsPerSample) *bitsPerSample = 16;
  if (seconds) *seconds = secs;
  if (formatName) *formatName = GetFormatTagName(m_Format.wFormatTag) + " Ogg Vorbis";
  if (broadcastWave) *broadcastWave = false;
  m_Tags.Bits = 16;
  m_Tags.Type = "Ogg";
  m_Tags.Length = static_cast<int64_t>(secs);
  m_Tags.IsCdTrack = 0;
  Close();
  return 0;
}

// m_WriteFailed stays set until the next Create, so after one short write every later page reports
// failure too and the damaged file cannot end up as a success.
bool COggWaveIO::WritePage(const ogg_page& page) {
  if (std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), m_Out) !=
          static_cast<size_t>(page.header_len) ||
      std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), m_Out) != static_cast<size_t>(page.body_len)) {
    m_WriteFailed = true;
  }
  return !m_WriteFailed;
}

int COggWaveIO::Create(const std::string& path, WAVEFORMATEX* format, int) {
  if (!format || format->nChannels < 1 || format->nSamplesPerSec == 0) return WAVERR_CANNOTWRITE;
  FreeWriter();
  vorbis_info_init(&m_Info);
  // Mode 0 encodes by quality, scaled from 0..10 to libvorbis's 0..1, so 6.0 becomes 0.6. Other
  // modes aim at an average of m_BitRate, with -1 leaving the maximum and minimum open.
  const int rc =
      m_Mode != 0
          ? vorbis_encode_init(&m_Info, format->nChannels, static_cast<long>(format->nSamplesPerSec), -1, m_BitRate, -1)
          : vorbis_encode_init_vbr(&m_Info, format->nChannels, static_cast<long>(format->nSamplesPerSec),
                                   static_cast<float>(m_Quality / 10.0));
  if (rc != 0) {
    // m_Writing is still false here, so FreeWriter would skip m_Info and it must be cleared by
    // hand. The result is kept negative so that EncodeOggFile can tell a refused format from the
    // positive WAVERR_CANNOTWRITE.
    vorbis_info_clear(&m_Info);
    return rc < 0 ? rc : -1;
  }
  m_Format = *format;
  m_Out = std::fopen(path.c_str(), "w+b");
  if (!m_Out) {
    vorbis_info_clear(&m_Info);
    return WAVERR_CANNOTWRITE;
  }
  vorbis_comment_init(&m_Comment);
  for (const auto& [name, value] : VorbisCommentFields(m_Tags)) vorbis_comment_add_tag(&m_Comment, name, value.c_str());
  vorbis_analysis_init(&m_Dsp, &m_Info);
  vorbis_block_init(&m_Dsp, &m_Block);
  ogg_stream_init(&m_Stream, NextSerial());
  // From here on FreeWriter releases all five library objects, so this may be set only once each
  // of them is initialised.
  m_Writing = true;
  m_Ended = m_WriteFailed = false;
  m_Carry.clear();
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&m_Dsp, &m_Comment, &header, &comments, &codebooks);
  ogg_stream_packetin(&m_Stream, &header);
  ogg_stream_packetin(&m_Stream, &comments);
  ogg_stream_packetin(&m_Stream, &codebooks);
  ogg_page page;
  int pages = 0;
  // Flushing, unlike pageout, writes pages that are not yet full. This puts the three headers on
  // pages of their own, so that audio data begins on a new page as Vorbis requires.
  while (ogg_stream_flush(&m_Stream, &page) != 0) {
    if (!WritePage(page)) break;
    ++pages;
  }
  if (pages == 0 || m_WriteFailed) {
    FreeWriter();
    return WAVERR_CANNOTWRITE;
  }
  return 0;
}

// Moves all that the encoder has ready one stage at a time: analysis blocks, then packets from the
// bit rate manager, then full pages to the file. Samples short of a block stay in m_Dsp, and
// packets short of a page stay in m_Stream, until a later call or the end of the stream.
bool COggWaveIO::Drain() {
  ogg_packet packet;
  ogg_page page;
  while (vorbis_analysis_blockout(&m_Dsp, &m_Block) == 1) {
    vorbis_analysis(&m_Block, nullptr);
    vorbis_bitrate_addblock(&m_Block);
    while (vorbis_bitrate_flushpacket(&m_Dsp, &packet)) {
      ogg_stream_packetin(&m_Stream, &packet);
      while (ogg_stream_pageout(&m_Stream, &page) != 0) {
        if (!WritePage(page)) return false;
        if (ogg_page_eos(&page)) break;
      }
    }
  }
  return !m_WriteFailed;
}

int64_t COggWaveIO::Write(const void* source, int64_t bytes) {
  if (!m_Writing || m_Ended || bytes < 0 || (!source && bytes > 0)) return -1;
  const int channels = m_Format.nChannels;
  if (bytes == 0) {
    // Zero samples tell libvorbis that the input has ended; Drain then gets the remaining blocks,
    // and the last packet closes the final page.
    vorbis_analysis_wrote(&m_Dsp, 0);
    m_Ended = true;
    return Drain() ? 0 : -1;
  }
  const size_t block = static_cast<size_t>(2 * channels);
  m_Carry.insert(m_Carry.end(), static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + bytes);
  const size_t frames = m_Carry.size() / block;
  // Besides saving work, this test keeps a write of less than one frame from passing 0 to
  // vorbis_analysis_wrote, which would end the stream.
  if (frames > 0) {
    float** buffer = vorbis_analysis_buffer(&m_Dsp, static_cast<int>(frames));
    const uint8_t* in = m_Carry.data();
    for (size_t i = 0; i < frames; ++i) {
      // Samples are put together from bytes, low byte first, and scaled to -1.0 up to just under
      // 1.0: bytes 00 80 are -32768 and become -1.0.
      for (int c = 0; c < channels; ++c, in += 2) buffer[c][i] = static_cast<int16_t>(in[0] | (in[1] << 8)) / 32768.0f;
    }
    vorbis_analysis_wrote(&m_Dsp, static_cast<int>(frames));
    // An incomplete frame waits for the next call: 10 stereo bytes encode 2 frames and leave 2
    // bytes in m_Carry.
    m_Carry.erase(m_Carry.begin(), m_Carry.begin() + static_cast<std::ptrdiff_t>(frames * block));
  }
  return Drain() ? bytes : -1;
}

int COggWaveIO::AscendChunks(uint32_t) {
  if (!m_Writing) return WAVERR_CANNOTWRITE;
  if (!m_Ended) Write(nullptr, 0);
  // Leftover bytes mean that the input ended in the middle of a frame, which counts as a failure.
  bool ok = !m_WriteFailed && m_Carry.empty();
  if (m_Out) {
    // The call stands left of "&& ok" so that flush and close run even after an earlier failure.
    // Both are checked because buffered data may reach the disk only now.
    ok = std::fflush(m_Out) == 0 && ok;
    ok = std::fclose(m_Out) == 0 && ok;
    m_Out = nullptr;
  }
  FreeWriter();
  return ok ? 0 : WAVERR_CANNOTWRITE;
}

// Create may change wavePath, so the caller must use it afterwards. The reader is closed by its
// destructor on every return.
int ConvertOggToWave(CWaveBuffer* work, std::string& wavePath, const std::string& sourcePath, int progressBase) {
  if (!work) return -1;
  COggWaveIO ogg;
  if (ogg.Open(sourcePath, true) != 0) return -1;
  WAVEFORMATEX format;
  ogg.GetFormat(&format);
  CConversionOutput output(work);
  if (output.Create(format, wavePath) != 0) return -1;
  // One block of the callers' 4096-sample buffers per read.
  return DecodeIntoOutput(
      output, 4096 * 4, [&](uint8_t* bytes, int64_t n) { return ogg.Read(bytes, n); }, ogg.GetDataBytes(),
      progressBase);
}

int EncodeOggFile(const TuneRecord* tags, CWaveBuffer* source, const std::string& sourcePath,
                  const std::string& outputPath, int mode, int bitRate, double quality) {
  TuneRecord record;
  if (tags)
    record = *tags;
  else
    record.Title = GetFileTitlePart(outputPath);
  // Clears a cancel request left from an earlier job before this one starts.
  g_Abort = 0;
  CWaveBuffer own(4096, 4096);
  CWaveBuffer& input = source ? *source : own;
  if (input.Open(sourcePath, true) != 0) return -1;
  WAVEFORMATEX format;
  input.GetFormat(&format);
  // Write reads its input as 16-bit samples, so other widths are refused here, before a temporary
  // file exists.
  if (format.wBitsPerSample != 16 ||
      (format.wFormatTag != WAVE_FORMAT_PCM && format.wFormatTag != WAVE_FORMAT_EXTENSIBLE)) {
    input.Close();
    platform::AfxMessageBox(kNeeds16Bit, platform::MB_OK | platform::MB_ICONERROR);
    return -1;
  }
  CEncoderTempFile temp(outputPath);
  if (!temp.Valid()) {
    input.Close();
    return -1;
  }
  COggWaveIO ogg;
  ogg.Tags() = record;
  ogg.SetEncoding(mode, quality, bitRate);
  const int rc = ogg.Create(temp.Path(), &format, 0);
  if (rc != 0) {
    input.Close();
    temp.Discard();
    platform::AfxMessageBox(rc < 0 ? kSetupFailed : kWriteFailed, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return -1;
  }
  const WaveCopyResult copied =
      CopyWaveSamples(input, 8192, [&](const uint8_t* bytes, int64_t n) { return ogg.Write(bytes, n) == n; });
  input.Close();
  // The order matters: the stream is ended only after a full copy, and AscendChunks then flushes
  // and closes the file before FinishEncoderFile deals with it. After Cancel or an error the chain
  // stops at once and closed is false.
  const bool closed =
      copied == WaveCopyResult::kDone && ogg.Write(nullptr, 0) == 0 && ogg.AscendChunks(MMIO_DIRTY) == 0;
  return FinishEncoderFile(temp, copied, closed);
}
