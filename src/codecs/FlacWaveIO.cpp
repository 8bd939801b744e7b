/*
 * Decodes FLAC streams to little-endian PCM bytes and encodes such bytes back to FLAC, behind the
 * wave-file interface. When reading, Read steps the decoder, whose callbacks append PCM to its
 * buffer, and copies from that buffer; Seek empties it and repositions the stream. When writing,
 * Create takes the tags and level set beforehand, Write turns bytes into integer samples, and
 * AscendChunks must come last to complete the file. Both directions share m_Format and m_Tags, so
 * one object serves one direction at a time. m_Lock guards the decoding calls; the encoding calls
 * take no lock. The two functions at the end convert whole files through these methods.
 */
#include "codecs/FlacWaveIO.h"

#include <FLAC/metadata.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

constexpr unsigned kWriteFailed = 52900;
// Message numbers for the two kinds of source EncodeFlacFile refuses.
constexpr unsigned kFlacNoFloat = 897;
constexpr unsigned kFlacNotPcm = 52903;

// `entry` is not terminated after the name, so the lengths are compared first; otherwise a name
// that merely begins with `name` would match. Case is ignored, as Vorbis comment names require.
bool NameIs(const char* entry, size_t nameLength, const char* name) {
  return std::strlen(name) == nameLength && strncasecmp(entry, name, nameLength) == 0;
}

// The leading number of a tag value ("1999-05-01" is 1999, "7/12" is 7).
int32_t LeadingNumber(const std::string& value) {
  // A value without a leading number gives 0, which HasTags counts as no tag.
  return static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
}

// The states in which another decoding step can make progress. End of stream is not among them, so
// callers that treat it differently from an abort must test it themselves.
bool DecoderCanAdvance(FLAC__StreamDecoderState state) {
  return state == FLAC__STREAM_DECODER_SEARCH_FOR_METADATA || state == FLAC__STREAM_DECODER_READ_METADATA ||
         state == FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC || state == FLAC__STREAM_DECODER_READ_FRAME;
}

void FillTagsFromPath(TuneRecord& tags, const std::string& path) {
  tags.Path = GetDirectoryPart(path);
  tags.FileName = GetFileNamePart(path);
}

}  // namespace

// ---- decoder

::FLAC__StreamDecoderWriteStatus CFlacDecoder::write_callback(const ::FLAC__Frame* frame,
                                                              const FLAC__int32* const buffer[]) {
  const int channels = static_cast<int>(frame->header.channels);
  const int bits = static_cast<int>(frame->header.bits_per_sample);
  // A frame that changes the stream's layout would misframe every byte after it.
  if (channels != m_Channels || bits != m_Bits) {
    // The flag makes Read fail, and the abort stops libFLAC; Seek clears both before it tries
    // again.
    m_Error = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  const int bytes = BytesPerSample(bits);
  // Samples narrower than their bytes are left-justified: 12 bits take 2 bytes and shift by 4, so
  // 0x123 becomes 0x1230, stored as 30 12. Write shifts back by the same amount.
  const int shift = bytes * 8 - bits;
  const size_t frames = frame->header.blocksize;
  // Delivered bytes are cut off only once they make up half the buffer, so a cut never moves more
  // than it removes: with 6000 of 10000 bytes delivered, 4000 move. Cutting after each Read would
  // move the remainder again and again.
  if (m_Start > 0 && m_Start >= m_Buffer.size() / 2) {
    m_Buffer.erase(m_Buffer.begin(), m_Buffer.begin() + static_cast<std::ptrdiff_t>(m_Start));
    m_Start = 0;
  }
  size_t at = m_Buffer.size();
  m_Buffer.resize(at + frames * static_cast<size_t>(channels * bytes));
  uint8_t* out = m_Buffer.data() + at;
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // The shift is done unsigned because left-shifting a negative signed value is not portable.
      const uint32_t v = static_cast<uint32_t>(buffer[c][i]) << shift;
      switch (bytes) {
        // Wave files hold 8-bit samples unsigned, with silence at 128; FLAC samples are signed.
        case 1: *out++ = static_cast<uint8_t>(v + 128); break;
        case 2:
          *out++ = static_cast<uint8_t>(v);
          *out++ = static_cast<uint8_t>(v >> 8);
          break;
        case 3:
          *out++ = static_cast<uint8_t>(v);
          *out++ = static_cast<uint8_t>(v >> 8);
          *out++ = static_cast<uint8_t>(v >> 16);
          break;
        default:
          *out++ = static_cast<uint8_t>(v);
          *out++ = static_cast<uint8_t>(v >> 8);
          *out++ = static_cast<uint8_t>(v >> 16);
          *out++ = static_cast<uint8_t>(v >> 24);
          break;
      }
    }
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// STREAMINFO comes first in a FLAC stream, so the layout is known before write_callback compares
// frames with it. The values are stored unchecked; Open tests their ranges. When a tag name occurs
// more than once, the last one wins.
void CFlacDecoder::metadata_callback(const ::FLAC__StreamMetadata* metadata) {
  if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
    const auto& info = metadata->data.stream_info;
    m_TotalSamples = info.total_samples;
    m_SampleRate = static_cast<int>(info.sample_rate);
    m_Channels = static_cast<int>(info.channels);
    m_Bits = static_cast<int>(info.bits_per_sample);
    return;
  }
  if (metadata->type != FLAC__METADATA_TYPE_VORBIS_COMMENT) return;
  const auto& comments = metadata->data.vorbis_comment;
  for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
    const char* entry = reinterpret_cast<const char*>(comments.comments[i].entry);
    const size_t length = comments.comments[i].length;
    if (!entry) continue;
    // Comments are counted, not terminated, hence memchr with the length. The first '=' splits:
    // "TITLE=a=b" has length 9 and name length 5, leaving 3 characters, "a=b".
    const char* eq = static_cast<const char*>(std::memchr(entry, '=', length));
    if (!eq) continue;
    const size_t nameLength = static_cast<size_t>(eq - entry);
    const std::string value(eq + 1, length - nameLength - 1);
    if (NameIs(entry, nameLength, "TITLE"))
      m_Tags.Title = value;
    else if (NameIs(entry, nameLength, "ARTIST"))
      m_Tags.Artist = value;
    else if (NameIs(entry, nameLength, "ALBUM"))
      m_Tags.Album = value;
    else if (NameIs(entry, nameLength, "GENRE"))
      m_Tags.Genre = value;
    else if (NameIs(entry, nameLength, "DATE"))
      m_Tags.Year = LeadingNumber(value);
    else if (NameIs(entry, nameLength, "TRACKNUMBER"))
      m_Tags.TrackNum = LeadingNumber(value);
  }
}

// libFLAC reports lost sync or a bad checksum here and may carry on decoding; the flag turns that
// into a failed Read or Open.
void CFlacDecoder::error_callback(::FLAC__StreamDecoderErrorStatus) { m_Error = true; }

// ---- wave-file object

CFlacWaveIO::CFlacWaveIO() { m_Format = WAVEFORMATEX(); }

CFlacWaveIO::~CFlacWaveIO() {
  CloseDecoder();
  FreeEncoder();
}

// Takes no lock, because Open and Close call it while holding m_Lock, which is not recursive.
// Format, sample count and tags are kept, so they can still be read after Close.
void CFlacWaveIO::CloseDecoder() {
  if (m_pDecoder) m_pDecoder->finish();
  m_pDecoder.reset();
  m_bDecoderOpen = false;
  m_Position = 0;
  m_AtEnd = false;
}

// The encoder goes first because it keeps pointers to the metadata blocks. Pointers are nulled, so
// calling this repeatedly does no harm.
void CFlacWaveIO::FreeEncoder() {
  m_pEncoder.reset();
  for (auto*& block : m_Metadata) {
    if (block) FLAC__metadata_object_delete(block);
    block = nullptr;
  }
}

// Success needs a regular file, readable metadata and a layout in range; a stream without
// STREAMINFO leaves the channels at 0 and is refused. m_bDecoderOpen is set last, so after a
// failure Read and Seek return -1.
int CFlacWaveIO::Open(const std::string& path, bool) {
  std::lock_guard lock(m_Lock);
  CloseDecoder();
  if (!platform::IsRegularFile(path)) return WAVERR_CANNOTOPEN;
  m_pDecoder = std::make_unique<CFlacDecoder>();
  // By default libFLAC passes on STREAMINFO alone; without this the tags would never arrive. It
  // has to precede init.
  m_pDecoder->set_metadata_respond_all();
  if (m_pDecoder->init(path) != FLAC__STREAM_DECODER_INIT_STATUS_OK) return WAVERR_CANNOTOPEN;
  if (!m_pDecoder->process_until_end_of_metadata() || m_pDecoder->m_Error) {
    CloseDecoder();
    return WAVERR_CANNOTOPEN;
  }
  CFlacDecoder& d = *m_pDecoder;
  if (d.m_Channels < 1 || d.m_Channels > 8 || d.m_Bits < 4 || d.m_Bits > 32 || d.m_SampleRate <= 0) {
    CloseDecoder();
    return WAVERR_CANNOTOPEN;
  }
  m_Format = PcmFormat(d.m_Channels, d.m_SampleRate, d.m_Bits);
  m_TotalSamples = d.m_TotalSamples;
  m_Tags = d.m_Tags;
  FillTagsFromPath(m_Tags, path);
  m_Tags.SampleRate = d.m_SampleRate;
  m_bDecoderOpen = true;
  m_Position = 0;
  m_AtEnd = false;
  return 0;
}

int CFlacWaveIO::Close() {
  std::lock_guard lock(m_Lock);
  CloseDecoder();
  return 0;
}

// 1000 samples with a block align of 6 give 6000 bytes. The result is 0 when the stream does not
// state its length, so 0 does not prove that there is no sound.
uint64_t CFlacWaveIO::GetDataBytes() const { return m_TotalSamples * m_Format.nBlockAlign; }

uint32_t CFlacWaveIO::GetDataSize() {
  // The wave interface counts in 32 bits; longer streams report the largest count it holds.
  return static_cast<uint32_t>(std::min<uint64_t>(GetDataBytes(), 0xFFFFFFFFu));
}

// Decodes whole FLAC blocks until enough bytes are held, then delivers part of them. With
// 16384-byte blocks, a request for 18432 takes two steps and leaves 14336 bytes for the next call.
// At the end of the stream the count falls short, then is 0; -1 means an error.
int64_t CFlacWaveIO::Read(void* destination, int64_t bytes) {
  std::lock_guard lock(m_Lock);
  if (!m_bDecoderOpen || !m_pDecoder || bytes < 0) return -1;
  if (m_AtEnd || bytes == 0) return 0;
  CFlacDecoder& d = *m_pDecoder;
  while (d.Buffered() < static_cast<size_t>(bytes)) {
    const FLAC__StreamDecoderState state = d.get_state();
    if (state == FLAC__STREAM_DECODER_END_OF_STREAM) break;
    // An aborted decoder answers every further step with success and never moves again: only a
    // decoder that still reads the stream may be asked for more.
    if (!DecoderCanAdvance(state)) return -1;
    // A step may read metadata and add nothing, so an unchanged size alone does not mean the end.
    const size_t before = d.m_Buffer.size();
    if (!d.process_single() || d.m_Error) return -1;
    if (d.m_Buffer.size() == before && d.get_state() == FLAC__STREAM_DECODER_END_OF_STREAM) break;
  }
  const size_t n = std::min(d.Buffered(), static_cast<size_t>(bytes));
  if (n > 0) std::memcpy(destination, d.m_Buffer.data() + d.m_Start, n);
  d.m_Start += n;
  if (d.Buffered() == 0) d.Drop();
  m_Position += n;
  return static_cast<int64_t>(n);
}

// Origin 0 counts from the start and 1 from the current position; another origin returns 0 and
// moves nothing. The target is rounded down to a whole sample frame: byte 10 with a block of 4 is
// sample 2, position 8.
int64_t CFlacWaveIO::Seek(int64_t offset, int origin) {
  std::lock_guard lock(m_Lock);
  if (!m_bDecoderOpen || !m_pDecoder) return -1;
  int64_t target;
  if (origin == 0)
    target = offset;
  else if (origin == 1)
    target = static_cast<int64_t>(m_Position) + offset;
  else
    return 0;
  if (target < 0) return -1;
  const uint64_t block = m_Format.nBlockAlign ? m_Format.nBlockAlign : 1;
  const uint64_t sample = static_cast<uint64_t>(target) / block;
  // Bytes decoded for the old position are not the new position's.
  m_pDecoder->Drop();
  // Seeking to or past the end leaves the decoder where it is; m_AtEnd makes Read return 0 until a
  // later Seek. With an unknown length (0) this test cannot be made, and libFLAC decides.
  if (m_TotalSamples > 0 && sample >= m_TotalSamples) {
    m_AtEnd = true;
    m_Position = m_TotalSamples * block;
    return static_cast<int64_t>(m_Position);
  }
  m_AtEnd = false;
  m_pDecoder->m_Error = false;
  const FLAC__StreamDecoderState state = m_pDecoder->get_state();
  if (state != FLAC__STREAM_DECODER_END_OF_STREAM && !DecoderCanAdvance(state)) m_pDecoder->flush();
  // libFLAC can deliver samples from the target onward during the seek itself, so the buffer must
  // be emptied before this call and not after it succeeds.
  if (!m_pDecoder->seek_absolute(sample)) {
    // A failed seek or an aborted frame leaves the decoder stuck; a flush puts it back to looking
    // for the next frame, so a later seek can still succeed.
    if (!DecoderCanAdvance(m_pDecoder->get_state())) m_pDecoder->flush();
    m_pDecoder->Drop();
    return -1;
  }
  m_Position = sample * block;
  return static_cast<int64_t>(m_Position);
}

int64_t CFlacWaveIO::Tell() {
  std::lock_guard lock(m_Lock);
  return m_bDecoderOpen ? static_cast<int64_t>(m_Position) : -1;
}

// Opens `path` on this object, replacing a stream already open, and closes it again; m_Tags stays
// filled for the caller. It must not hold m_Lock, since Open and Close take it. Null result
// pointers are skipped.
int CFlacWaveIO::GetInfo(const std::string& path, uint32_t* dataBytes, int* channels, int* sampleRate, int* blockAlign,
                         int* bitsPerSample, void*, double* seconds, std::string* formatName, bool* broadcastWave) {
  m_Tags.Clear();
  if (Open(path, true) != 0) {
    if (formatName) *formatName = "Error reading file";
    return 1;
  }
  const double secs = m_Format.nSamplesPerSec ? static_cast<double>(m_TotalSamples) / m_Format.nSamplesPerSec : 0.0;
  if (dataBytes) *dataBytes = GetDataSize();
  if (channels) *channels = m_Format.nChannels;
  if (sampleRate) *sampleRate = static_cast<int>(m_Format.nSamplesPerSec);
  if (blockAlign) *blockAlign = m_Format.nBlockAlign;
  if (bitsPerSample) *bitsPerSample = m_Format.wBitsPerSample;
  if (seconds) *seconds = secs;
  if (formatName) *formatName = GetFormatTagName(m_Format.wFormatTag) + " FLAC";
  if (broadcastWave) *broadcastWave = false;
  m_Tags.Bits = m_Format.wBitsPerSample;
  m_Tags.Type = "FLAC";
  m_Tags.Length = static_cast<int64_t>(secs);
  m_Tags.IsCdTrack = 0;
  Close();
  return 0;
}

// Reads m_Tags and m_Level, so both must be set before the call. Each failure after the encoder is
// made frees it, and Write then returns -1.
int CFlacWaveIO::Create(const std::string& path, WAVEFORMATEX* format, int) {
  if (!format) return WAVERR_CANNOTWRITE;
  FreeEncoder();
  m_pEncoder = std::make_unique<CFlacEncoder>();
  m_Format = *format;
  const int bits = format->wBitsPerSample;
  if (format->nChannels < 1 || format->nChannels > 8 || bits < 4 || bits > 32 || format->nSamplesPerSec == 0) {
    FreeEncoder();
    return WAVERR_CANNOTWRITE;
  }
  // Computed here instead of trusting the caller's value, to match the width Write uses: two
  // channels of 20 bits take 2 * 3 = 6 bytes.
  m_Format.nBlockAlign = static_cast<uint16_t>(format->nChannels * BytesPerSample(bits));
  CFlacEncoder& e = *m_pEncoder;
  bool ok = e.set_verify(true) && e.set_compression_level(static_cast<unsigned>(m_Level)) &&
            e.set_channels(format->nChannels) && e.set_bits_per_sample(static_cast<unsigned>(bits)) &&
            e.set_sample_rate(format->nSamplesPerSec) && e.set_total_samples_estimate(0);
  m_Metadata[0] = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  m_Metadata[1] = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
  ok = ok && m_Metadata[0] && m_Metadata[1];
  if (ok) {
    for (const auto& [name, value] : VorbisCommentFields(m_Tags)) {
      FLAC__StreamMetadata_VorbisComment_Entry entry;
      // The entry's memory is allocated by libFLAC and, with `false`, handed to the block without
      // copying, so it is not freed here. A tag that fails ends the list, but the file is still
      // created.
      if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name, value.c_str()) ||
          !FLAC__metadata_object_vorbiscomment_append_comment(m_Metadata[0], entry, false)) {
        break;
      }
    }
    // Padding lets a tag editor enlarge the comments later without rewriting the sound.
    m_Metadata[1]->length = 1024;
    ok = e.set_metadata(m_Metadata, 2);
  }
  if (!ok || e.init(path) != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    FreeEncoder();
    return WAVERR_CANNOTWRITE;
  }
  m_Carry.clear();
  m_WriteFailed = false;
  return 0;
}

// Returns `bytes` even when some are only held back: with a block of 4, a call of 10 bytes encodes
// 2 frames and carries 2 bytes over.
int64_t CFlacWaveIO::Write(const void* source, int64_t bytes) {
  if (!m_pEncoder || bytes < 0 || (!source && bytes > 0)) return -1;
  if (bytes == 0) return 0;
  const int channels = m_Format.nChannels;
  const int bits = m_Format.wBitsPerSample;
  const int width = BytesPerSample(bits);
  const int shift = width * 8 - bits;
  const size_t block = static_cast<size_t>(channels * width);
  // A call that ends inside a sample frame leaves its last bytes for the next call.
  m_Carry.insert(m_Carry.end(), static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + bytes);
  const size_t frames = m_Carry.size() / block;
  if (m_Samples.size() < frames * channels) m_Samples.resize(frames * channels);
  const uint8_t* in = m_Carry.data();
  for (size_t i = 0; i < frames * channels; ++i, in += width) {
    int32_t v;
    switch (width) {
      case 1: v = static_cast<int32_t>(in[0]) - 128; break;
      case 2: v = static_cast<int16_t>(in[0] | (in[1] << 8)); break;
      // Moving the 24 bits to the top and back extends the sign: FF FF FF becomes 0xFFFFFF00, then
      // -1.
      case 3: v = static_cast<int32_t>(static_cast<uint32_t>(in[0] | (in[1] << 8) | (in[2] << 16)) << 8) >> 8; break;
      default:
        v = static_cast<int32_t>(in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24));
        break;
    }
    // Undoes the left-justification: a 12-bit sample stored as 0x1230 becomes 0x123 again, within
    // the range the encoder was told.
    m_Samples[i] = v >> shift;
  }
  m_Carry.erase(m_Carry.begin(), m_Carry.begin() + static_cast<std::ptrdiff_t>(frames * block));
  if (frames > 0 && !m_pEncoder->process_interleaved(m_Samples.data(), static_cast<uint32_t>(frames))) {
    m_WriteFailed = true;
    return -1;
  }
  return bytes;
}

int CFlacWaveIO::AscendChunks(uint32_t) {
  if (!m_pEncoder) return WAVERR_CANNOTWRITE;
  // finish() stands first so that it runs whatever the other tests say: it encodes the last
  // partial block, completes the stream information and reports a verify mismatch. Bytes still
  // carried mean the input ended inside a sample frame, which counts as failure.
  const bool ok = m_pEncoder->finish() && !m_WriteFailed && m_Carry.empty();
  FreeEncoder();
  return ok ? 0 : WAVERR_CANNOTWRITE;
}

// ---- conversions

int ConvertFlacToWave(std::string& wavePath, CWaveBuffer* work, const std::string& sourcePath, int progressBase) {
  if (!work) return -1;
  CFlacWaveIO flac;
  if (flac.Open(sourcePath, true) != 0) return -1;
  WAVEFORMATEX format;
  flac.GetFormat(&format);
  CConversionOutput output(work);
  if (output.Create(format, wavePath) != 0) return -1;
  return DecodeIntoOutput(
      output, 18432, [&](uint8_t* bytes, int64_t n) { return flac.Read(bytes, n); }, flac.GetDataBytes(), progressBase);
}

// The source is opened and its format accepted before the temporary file is made, so a refusal
// creates nothing.
int EncodeFlacFile(const TuneRecord* tags, const std::string& sourcePath, const std::string& outputPath, int level) {
  TuneRecord record;
  if (tags)
    record = *tags;
  else
    record.Title = GetFileTitlePart(outputPath);
  // Clears a Cancel left from an earlier operation, which could otherwise stop this one.
  g_Abort = 0;
  CWaveBuffer source(4096, 4096);
  if (source.Open(sourcePath, true) != 0) return -1;
  WAVEFORMATEX format;
  source.GetFormat(&format);
  if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
    source.Close();
    platform::AfxMessageBox(kFlacNoFloat, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return -1;
  }
  if (format.wFormatTag != WAVE_FORMAT_PCM && format.wFormatTag != WAVE_FORMAT_EXTENSIBLE) {
    source.Close();
    platform::AfxMessageBox(kFlacNotPcm, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return -1;
  }
  CEncoderTempFile temp(outputPath);
  if (!temp.Valid()) {
    source.Close();
    return -1;
  }
  CFlacWaveIO flac;
  flac.Tags() = record;
  flac.SetCompressionLevel(level);
  if (flac.Create(temp.Path(), &format, 0) != 0) {
    source.Close();
    return -1;
  }
  // Copies 1024 sample frames at a time, 4096 bytes for 16-bit stereo. A Write that returns
  // anything but the full count is reported to the copy as failure.
  const WaveCopyResult copied =
      CopyWaveSamples(source, static_cast<size_t>(1024) * (format.nBlockAlign ? format.nBlockAlign : 1),
                      [&](const uint8_t* bytes, int64_t n) { return flac.Write(bytes, n) == n; });
  source.Close();
  // The stream is finished only after a complete copy; after a cancelled or failed one `closed`
  // stays false, and FinishEncoderFile receives both results.
  const bool closed = copied == WaveCopyResult::kDone && flac.AscendChunks(MMIO_DIRTY) == 0;
  return FinishEncoderFile(temp, copied, closed);
}
