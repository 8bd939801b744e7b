/*
 * Encodes 16-bit PCM to MP3 through libmp3lame, which is loaded at run time and reached through a
 * table of be* entry points that a custom loader can supply instead. EncodeMp3File opens a wave
 * file and drives one CMp3StreamIO: load the table, open a stream, feed it chunks, close it.
 * Samples gather in m_Input until one library call's worth is there, and the encoded bytes go
 * through m_Output into a temporary file that replaces the destination at a successful close. The
 * header frame of the last closed stream is kept process-wide, so it has to be written before
 * another stream closes.
 */
#include "codecs/Mp3Encoder.h"

#include <dlfcn.h>
#include <lame/lame.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>

#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveBuffer.h"

namespace fs = std::filesystem;

namespace {

// Message numbers for AfxMessageBox; kCannotWrite goes through LoadFormatString1 first because its
// text takes the path.
constexpr unsigned kNoLibrary = 1486;
constexpr unsigned kNoInterfaces = 907;
constexpr unsigned kCannotWrite = 32814;
constexpr unsigned kNoMemory = 903;
constexpr unsigned kNot44k16 = 1544;

// ---- the be* interface over libmp3lame

// The libmp3lame calls the interface needs, looked up by name in the loaded library.
struct LameCalls {
  // decltype takes each signature from lame.h without calling or linking the function. dlsym
  // checks no types, so a member and the name it is bound to in BindLame must stay matched by
  // hand.
  decltype(&lame_init) init = nullptr;
  decltype(&lame_close) close = nullptr;
  decltype(&lame_set_in_samplerate) setInRate = nullptr;
  decltype(&lame_set_out_samplerate) setOutRate = nullptr;
  decltype(&lame_set_num_channels) setChannels = nullptr;
  decltype(&lame_set_mode) setMode = nullptr;
  decltype(&lame_set_brate) setBitRate = nullptr;
  decltype(&lame_set_VBR) setVbr = nullptr;
  decltype(&lame_set_VBR_q) setVbrQuality = nullptr;
  decltype(&lame_set_VBR_min_bitrate_kbps) setVbrMin = nullptr;
  decltype(&lame_set_VBR_max_bitrate_kbps) setVbrMax = nullptr;
  decltype(&lame_set_bWriteVbrTag) setWriteVbrTag = nullptr;
  decltype(&lame_set_disable_reservoir) setNoReservoir = nullptr;
  decltype(&lame_set_original) setOriginal = nullptr;
  decltype(&lame_set_copyright) setCopyright = nullptr;
  decltype(&lame_set_error_protection) setCrc = nullptr;
  decltype(&lame_set_extension) setPrivate = nullptr;
  decltype(&lame_set_emphasis) setEmphasis = nullptr;
  decltype(&lame_init_params) initParams = nullptr;
  decltype(&lame_get_framesize) frameSize = nullptr;
  decltype(&lame_get_num_channels) channels = nullptr;
  decltype(&lame_encode_buffer) encode = nullptr;
  decltype(&lame_encode_buffer_interleaved) encodeInterleaved = nullptr;
  decltype(&lame_encode_flush) flush = nullptr;
  decltype(&get_lame_version) version = nullptr;
  decltype(&lame_get_lametag_frame) lametag = nullptr;  // optional: the VBR header
};

// Held while the library is loaded and bound and while g_LastVbrTag is handed over. The stream
// functions read g_Lame without it, which relies on the table staying unchanged once a bind has
// succeeded.
std::mutex g_LameLock;
void* g_LameModule = nullptr;
LameCalls g_Lame;

// One open stream: the encoder and the channels of its input.
struct LameStream {
  lame_global_flags* flags = nullptr;
  int inputChannels = 2;
  // Set when the stream reserved a header frame; LameDeinitStream then fetches the finished frame
  // into `tag`.
  bool vbrTag = false;
  std::vector<uint8_t> tag;
};

// The header frame of the last stream that reserved one, written by beWriteVBRHeader after the
// stream was closed (the library interface names only the file there).
std::vector<uint8_t> g_LastVbrTag;

// T is deduced from the member, so the untyped address from dlsym gets that member's function
// type. A missing name stores null and returns false.
template <typename T>
bool Find(void* module, const char* name, T* call) {
  *call = reinterpret_cast<T>(dlsym(module, name));
  return *call != nullptr;
}

// Looks every call up; false when a required one is missing.
bool BindLame(void* module, LameCalls* c) {
  // Find stands before `&& ok` on the lines below so that every lookup runs even after one has
  // failed.
  bool ok = Find(module, "lame_init", &c->init);
  ok = Find(module, "lame_close", &c->close) && ok;
  ok = Find(module, "lame_set_in_samplerate", &c->setInRate) && ok;
  ok = Find(module, "lame_set_out_samplerate", &c->setOutRate) && ok;
  ok = Find(module, "lame_set_num_channels", &c->setChannels) && ok;
  ok = Find(module, "lame_set_mode", &c->setMode) && ok;
  ok = Find(module, "lame_set_brate", &c->setBitRate) && ok;
  ok = Find(module, "lame_set_VBR", &c->setVbr) && ok;
  ok = Find(module, "lame_set_VBR_q", &c->setVbrQuality) && ok;
  ok = Find(module, "lame_set_VBR_min_bitrate_kbps", &c->setVbrMin) && ok;
  ok = Find(module, "lame_set_VBR_max_bitrate_kbps", &c->setVbrMax) && ok;
  ok = Find(module, "lame_set_bWriteVbrTag", &c->setWriteVbrTag) && ok;
  ok = Find(module, "lame_set_disable_reservoir", &c->setNoReservoir) && ok;
  ok = Find(module, "lame_set_original", &c->setOriginal) && ok;
  ok = Find(module, "lame_set_copyright", &c->setCopyright) && ok;
  ok = Find(module, "lame_set_error_protection", &c->setCrc) && ok;
  ok = Find(module, "lame_set_extension", &c->setPrivate) && ok;
  ok = Find(module, "lame_set_emphasis", &c->setEmphasis) && ok;
  ok = Find(module, "lame_init_params", &c->initParams) && ok;
  ok = Find(module, "lame_get_framesize", &c->frameSize) && ok;
  ok = Find(module, "lame_get_num_channels", &c->channels) && ok;
  ok = Find(module, "lame_encode_buffer", &c->encode) && ok;
  ok = Find(module, "lame_encode_buffer_interleaved", &c->encodeInterleaved) && ok;
  ok = Find(module, "lame_encode_flush", &c->flush) && ok;
  ok = Find(module, "get_lame_version", &c->version) && ok;
  // The result is left out of `ok`: without this call the library still encodes, and no header
  // frame is reserved or written.
  Find(module, "lame_get_lametag_frame", &c->lametag);
  return ok;
}

// Creates and configures one encoder and hands it out as an opaque handle that LameCloseStream
// must free. `samples` counts 16-bit values over all channels for one LameEncodeChunk call, and
// `bufferSize` is the output room that call needs. On failure the outputs are not written and
// nothing stays allocated.
BeErr LameInitStream(const BeConfig* config, uint32_t* samples, uint32_t* bufferSize, BeStream* stream) {
  if (!config || !samples || !bufferSize || !stream) return kBeInvalidFormatParameters;
  if (config->form != kBeConfigLame && config->form != kBeConfigMp3) return kBeInvalidFormat;
  if (config->inputChannels < 1 || config->inputChannels > 2 || config->sampleRate == 0)
    return kBeInvalidFormatParameters;
  auto s = std::make_unique<LameStream>();
  s->flags = g_Lame.init();
  if (!s->flags) return kBeNoMoreHandles;
  lame_global_flags* f = s->flags;
  s->inputChannels = config->inputChannels;
  g_Lame.setInRate(f, static_cast<int>(config->sampleRate));
  // A rate of 0, which CMp3StreamIO passes for the LAME form, lets the library choose the output
  // rate.
  g_Lame.setOutRate(f, static_cast<int>(config->resampleRate));
  g_Lame.setChannels(f, config->inputChannels);
  const MPEG_mode mode = config->mode == kBeModeMono          ? MONO
                         : config->mode == kBeModeJointStereo ? JOINT_STEREO
                                                              : STEREO;
  // One input channel can only make a mono stream.
  g_Lame.setMode(f, config->inputChannels == 1 ? MONO : mode);
  g_Lame.setBitRate(f, static_cast<int>(config->bitRate));
  g_Lame.setCopyright(f, config->copyright);
  g_Lame.setOriginal(f, config->original);
  g_Lame.setCrc(f, config->crc);
  g_Lame.setPrivate(f, config->privateBit);
  g_Lame.setEmphasis(f, static_cast<int>(config->emphasis));
  g_Lame.setNoReservoir(f, config->noReservoir);
  if (config->form == kBeConfigLame && config->enableVbr) {
    g_Lame.setVbr(f, vbr_default);
    // The quality comes from the profile or a caller unchecked, so it is brought into LAME's range
    // here: 12 becomes 9 and -1 becomes 0, the best quality.
    g_Lame.setVbrQuality(f, std::clamp(config->vbrQuality, 0, 9));
    g_Lame.setVbrMin(f, 64);
    g_Lame.setVbrMax(f, static_cast<int>(config->maxBitRate ? config->maxBitRate : 320));
  }
  // A header frame is reserved only when the library can also deliver its content; otherwise a
  // blank frame would stay at the start of the file.
  s->vbrTag = config->form == kBeConfigLame && config->writeVbrHeader && g_Lame.lametag;
  g_Lame.setWriteVbrTag(f, s->vbrTag);
  // Has to follow all the setters and precede frameSize, which depends on the settled output rate.
  // For a frame of 1152 and two channels, `samples` is 2304 and `bufferSize` is 2304 * 5 / 4 +
  // 7200 = 10080.
  if (g_Lame.initParams(f) < 0) {
    g_Lame.close(f);
    return kBeInvalidFormatParameters;
  }
  *samples = static_cast<uint32_t>(g_Lame.frameSize(f) * config->inputChannels);
  *bufferSize = *samples * 5 / 4 + 7200;
  *stream = reinterpret_cast<BeStream>(s.release());
  return kBeSuccessful;
}

// `samples` counts values over all channels while LAME counts per channel, so 2304 stereo values
// are 1152 frames. Producing 0 bytes is a success, since the encoder may hold input back until a
// later call.
BeErr LameEncodeChunk(BeStream stream, uint32_t samples, const int16_t* pcm, uint8_t* output, uint32_t* outputBytes) {
  auto* s = reinterpret_cast<LameStream*>(stream);
  if (!s || !outputBytes) return kBeInvalidHandle;
  const int frames = static_cast<int>(samples / static_cast<uint32_t>(s->inputChannels));
  // The caller's buffer is at least the size beInitStream gave for one call's samples.
  const int room = frames * 5 / 4 + 7200;
  int n;
  // This follows the input's channels, not the stream's mode: stereo input for a mono stream still
  // arrives interleaved and LAME mixes it down.
  if (s->inputChannels == 2) {
    n = g_Lame.encodeInterleaved(s->flags, const_cast<short*>(pcm), frames, output, room);
  } else {
    // Mono input is passed as both the left and the right channel.
    n = g_Lame.encode(s->flags, pcm, pcm, frames, output, room);
  }
  if (n < 0) return kBeBufferTooSmall;
  *outputBytes = static_cast<uint32_t>(n);
  return kBeSuccessful;
}

// Drains what the encoder still holds; it comes after the last chunk and before LameCloseStream,
// which frees the encoder.
BeErr LameDeinitStream(BeStream stream, uint8_t* output, uint32_t* outputBytes) {
  auto* s = reinterpret_cast<LameStream*>(stream);
  if (!s || !outputBytes) return kBeInvalidHandle;
  // LAME asks for 7200 bytes of room to flush, and every size LameInitStream reports includes
  // them.
  const int n = g_Lame.flush(s->flags, output, 7200);
  if (n < 0) return kBeBufferTooSmall;
  *outputBytes = static_cast<uint32_t>(n);
  if (s->vbrTag) {
    std::vector<uint8_t> tag(2880);
    // Only after the flush does the encoder know the totals that go into the header frame.
    const size_t size = g_Lame.lametag(s->flags, tag.data(), tag.size());
    // A result larger than the buffer is the size needed, with nothing copied, so the tag is
    // emptied and no header gets written.
    tag.resize(size <= tag.size() ? size : 0);
    s->tag = std::move(tag);
  }
  return kBeSuccessful;
}

// Frees the encoder and the handle, so the handle must not be used again.
BeErr LameCloseStream(BeStream stream) {
  auto* s = reinterpret_cast<LameStream*>(stream);
  if (!s) return kBeInvalidHandle;
  {
    std::lock_guard lock(g_LameLock);
    // Assigned even when this stream has no tag, so that an earlier stream's header cannot end up
    // in this stream's file.
    g_LastVbrTag = s->tag;
  }
  g_Lame.close(s->flags);
  delete s;
  return kBeSuccessful;
}

void LameVersion(BeVersion* version) {
  if (!version) return;
  *version = BeVersion{};
  version->dllMajor = 1;
  version->dllMinor = 0;
  const char* text = g_Lame.version();
  // A text such as "3.100" gives major 3 and minor 100; whatever does not parse keeps the
  // zero-initialised value.
  if (text) std::sscanf(text, "%d.%d", &version->engineMajor, &version->engineMinor);
  version->homepage = "https://lame.sourceforge.io/";
}

// Writes the header frame the last stream reserved over the first frame of `path`.
BeErr LameWriteVbrHeader(const char* path) {
  std::vector<uint8_t> tag;
  {
    std::lock_guard lock(g_LameLock);
    // The swap empties the shared copy, so each header is written at most once, and the file work
    // below runs without the lock.
    tag.swap(g_LastVbrTag);
  }
  // A stream that reserved no header frame has nothing to write, which counts as success.
  if (tag.empty() || !path) return kBeSuccessful;
  // "r+b" overwrites in place; a "w" mode would cut off the encoded audio behind the header.
  FILE* f = std::fopen(path, "r+b");
  if (!f) return kBeInvalidHandle;
  const bool ok = std::fwrite(tag.data(), 1, tag.size(), f) == tag.size();
  // fclose stands first so that the file is closed after a short write too, and because buffered
  // bytes may fail only there.
  return std::fclose(f) == 0 && ok ? kBeSuccessful : kBeInvalidHandle;
}

// The library folders of the system, searched in this order before the encoder's own folder.
const char* const kSystemLibraryFolders[] = {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64",
                                             "/usr/lib", "/usr/local/lib"};
constexpr const char* kLameLibrary = "libmp3lame.so.0";

std::mutex g_LoaderLock;
BeLibraryLoader g_Loader;

}  // namespace

// False means that no library was found. True with empty entries means that one was loaded but
// lacks a required call, which LoadEncoderDll reports with a different message. Once bound, the
// library stays loaded for the process and later calls reuse it whatever `encoderFolder` they
// pass.
bool LoadLameLibrary(int type, const std::string& encoderFolder, BeEntryPoints* entries) {
  // The Blade and Ogg Vorbis libraries exist only on Windows.
  if (type == 0 || type == 2 || !entries) return false;
  std::lock_guard lock(g_LameLock);
  if (!g_LameModule) {
    std::vector<std::string> candidates;
    for (const char* folder : kSystemLibraryFolders) candidates.push_back(std::string(folder) + "/" + kLameLibrary);
    // A relative folder would make the library depend on the working folder.
    if (!encoderFolder.empty() && encoderFolder[0] == '/') candidates.push_back(encoderFolder + "/" + kLameLibrary);
    std::error_code ec;
    for (const std::string& path : candidates) {
      // The error_code overload makes a missing or unreadable path count as false instead of
      // throwing; symbolic links are followed.
      if (!fs::is_regular_file(path, ec)) continue;
      // RTLD_NOW resolves every symbol at once, so a library with unmet dependencies fails here
      // and the next candidate is tried, not later in the middle of encoding.
      if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        g_LameModule = module;
        break;
      }
    }
    if (!g_LameModule) return false;
    if (!BindLame(g_LameModule, &g_Lame)) {
      // Loaded but not the library we expect: the entry points stay missing.
      *entries = BeEntryPoints{};
      // Module and table are reset together, so a later call searches again and no pointer into
      // the unloaded library remains.
      dlclose(g_LameModule);
      g_LameModule = nullptr;
      g_Lame = LameCalls{};
      return true;
    }
  }
  entries->beInitStream = LameInitStream;
  entries->beEncodeChunk = LameEncodeChunk;
  entries->beDeinitStream = LameDeinitStream;
  entries->beCloseStream = LameCloseStream;
  entries->beVersion = LameVersion;
  // Null tells CloseEncodeStream to skip the header step.
  entries->beWriteVBRHeader = g_Lame.lametag ? LameWriteVbrHeader : nullptr;
  return true;
}

// Installs a replacement for LoadLameLibrary and returns the previous loader, so that a caller can
// put it back. An empty loader restores the built-in one.
BeLibraryLoader SetBeLibraryLoader(BeLibraryLoader loader) {
  std::lock_guard lock(g_LoaderLock);
  std::swap(loader, g_Loader);
  return loader;
}

// ---- CMp3StreamIO

CMp3StreamIO::~CMp3StreamIO() {
  // Runs first so that the file is closed before its temporary copy is discarded.
  EndStream();
  // Whatever was not closed successfully is not a finished file.
  if (m_Temp) m_Temp->Discard();
}

// Takes the defaults from the profile, then fills m_Entries. It must succeed before
// OpenEncodeStream, and a caller that wants its own settings assigns them afterwards, since this
// call overwrites them.
bool CMp3StreamIO::LoadEncoderDll() {
  const char* section = settings::kMainSection;
  m_BitRate = platform::GetProfileInt(section, "MP3DefBitRate", 128);
  // A stored rate outside 32 to 320 falls back to 128, so 500 gives 128, not 320.
  if (m_BitRate < 32 || m_BitRate > 320) m_BitRate = 128;
  m_Vbr = platform::GetProfileInt(section, "MP3UseVBR", 0) != 0;
  m_EncoderType = platform::GetProfileInt(section, "MP3EncoderType", 1);
  m_VbrQuality = platform::GetProfileInt(section, "MP3VBRQuality", 5);
  const std::string encoderFolder = GetDirectoryPart(platform::GetProfileString(section, "MP3EncoderPath"));
  BeLibraryLoader loader;
  {
    std::lock_guard lock(g_LoaderLock);
    // Copied out so that the loader runs without the lock held.
    loader = g_Loader;
  }
  m_Entries = BeEntryPoints{};
  m_Loaded = false;
  const bool found = loader ? loader(m_EncoderType, encoderFolder, &m_Entries)
                            : LoadLameLibrary(m_EncoderType, encoderFolder, &m_Entries);
  if (!found) {
    platform::AfxMessageBox(kNoLibrary, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  // beWriteVBRHeader is not required here because null is a valid value for it.
  if (!m_Entries.beInitStream || !m_Entries.beEncodeChunk || !m_Entries.beDeinitStream || !m_Entries.beCloseStream ||
      !m_Entries.beVersion) {
    platform::AfxMessageBox(kNoInterfaces, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  m_Entries.beVersion(&m_Version);
  m_Loaded = true;
  return true;
}

// Each failure path ends the stream, discards the temporary file and shows a message, except when
// no encoder is loaded, where it just returns false. `format` has to describe 16-bit samples,
// since EncodeChunk reads them as int16_t.
bool CMp3StreamIO::OpenEncodeStream(const WAVEFORMATEX& format, const std::string& outputPath) {
  if (!m_Loaded) return false;
  // Ends a stream left open by an earlier call while m_Temp still belongs to it.
  EndStream();
  // The destination is replaced only by a finished file: the stream writes beside it.
  m_Temp = std::make_unique<CEncoderTempFile>(outputPath);
  if (m_Temp->Valid()) m_File = std::fopen(m_Temp->Path().c_str(), "wb+");
  if (!m_File) {
    m_Temp->Discard();
    platform::AfxMessageBox(platform::LoadFormatString1(kCannotWrite, outputPath),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  const bool mono = m_ForceMono || format.nChannels == 1;
  // Checked again because m_BitRate can be assigned after LoadEncoderDll, as EncodeMp3File does.
  const int bitRate = m_BitRate < 32 || m_BitRate > 320 ? 128 : m_BitRate;
  m_Config = BeConfig{};
  // Stays at the source's channel count even for forced mono; only the mode below changes, and the
  // samples still arrive interleaved.
  m_Config.inputChannels = format.nChannels;
  m_Config.sampleRate = format.nSamplesPerSec;
  m_Config.bitRate = static_cast<uint32_t>(bitRate);
  if (m_EncoderType == 1) {
    m_Config.form = kBeConfigLame;
    m_Config.structVersion = 1;
    m_Config.structSize = 331;
    m_Config.resampleRate = 0;
    m_Config.mode = mono ? kBeModeMono : kBeModeJointStereo;
    m_Config.preset = -1;
    m_Config.mpegVersion = 1;
    m_Config.original = true;
    m_Config.noReservoir = true;
    // Every stream starts with the header frame, as the lame program writes it: "Xing" for VBR,
    // "Info" for CBR. Its encoder delay and padding let players drop the 1152 + 576 + padding
    // samples the encoder adds, so the file decodes to exactly the source's length.
    m_Config.writeVbrHeader = true;
    if (m_Vbr) {
      m_Config.enableVbr = true;
      m_Config.vbrQuality = m_VbrQuality;
      m_Config.vbrMethod = 0;
      m_Config.maxBitRate = 320;
    }
  } else {
    m_Config.form = kBeConfigMp3;
    m_Config.mode = mono ? kBeModeMono : kBeModeStereo;
  }
  uint32_t bufferSize = 0;
  const BeErr rc = m_Entries.beInitStream(&m_Config, &m_SamplesPerCall, &bufferSize, &m_Stream);
  if (rc != kBeSuccessful) {
    // m_StreamOpen is still false here, so this closes the file without passing an unopened handle
    // to beCloseStream.
    EndStream();
    m_Temp->Discard();
    char text[64];
    std::snprintf(text, sizeof text, "Error opening encoding stream (%lu)", static_cast<unsigned long>(rc));
    platform::AfxMessageBox(text, platform::MB_OK);
    return false;
  }
  m_StreamOpen = true;
  try {
    m_Output.assign(std::max<uint32_t>(bufferSize, 1), 0);
    m_Input.assign(std::max<uint32_t>(m_SamplesPerCall, 1) * 2, 0);
  } catch (const std::bad_alloc&) {
    EndStream();
    m_Temp->Discard();
    platform::AfxMessageBox(kNoMemory, platform::MB_OK);
    return false;
  }
  // Drops samples held from an earlier stream that was never closed.
  m_Held = 0;
  return true;
}

bool CMp3StreamIO::WriteOut(uint32_t bytes) {
  if (bytes == 0) return true;
  // A reported count beyond the buffer fails instead of reading past its end.
  if (bytes > m_Output.size()) return false;
  return std::fwrite(m_Output.data(), 1, bytes, m_File) == bytes;
}

bool CMp3StreamIO::EncodeHeld(uint32_t count) {
  uint32_t produced = 0;
  if (m_Entries.beEncodeChunk(m_Stream, count, m_Input.data(), m_Output.data(), &produced) != kBeSuccessful) {
    // Ending the stream here makes any later EncodeChunk or CloseEncodeStream return false.
    EndStream();
    return false;
  }
  return WriteOut(produced);
}

// Regroups chunks of any size into calls of exactly m_SamplesPerCall values and keeps the
// remainder in m_Input. With 2304 values per call, a chunk of 16384 bytes is 8192 values: three
// full calls and 1280 held, so the next chunk's first 1024 values complete a call.
bool CMp3StreamIO::EncodeChunk(int64_t bytes, const int16_t* samples) {
  if (!m_StreamOpen || !m_File || bytes < 0) return false;
  // Counts 16-bit values over all channels; an odd last byte is dropped.
  int64_t left = bytes / 2;
  while (left > 0) {
    const uint32_t take = static_cast<uint32_t>(std::min<int64_t>(left, m_SamplesPerCall - m_Held));
    std::memcpy(m_Input.data() + m_Held, samples, take * sizeof(int16_t));
    samples += take;
    left -= take;
    m_Held += take;
    if (m_Held == m_SamplesPerCall) {
      m_Held = 0;
      if (!EncodeHeld(m_SamplesPerCall)) return false;
    }
  }
  return true;
}

// Encodes the held remainder, flushes the encoder, writes the header frame and puts the file in
// place, in that order. A failure at any of these steps discards the temporary file and shows the
// message.
bool CMp3StreamIO::CloseEncodeStream() {
  if (!m_StreamOpen || !m_File) return false;
  bool ok = true;
  if (m_Held > 0) {
    // The one call that may pass fewer than m_SamplesPerCall values.
    ok = EncodeHeld(m_Held);
    m_Held = 0;
  }
  if (ok) {
    uint32_t produced = 0;
    ok = m_Entries.beDeinitStream(m_Stream, m_Output.data(), &produced) == kBeSuccessful && WriteOut(produced);
  }
  // Must come before the header is written: closing the library stream publishes the header frame,
  // and closing m_File gets the buffered audio into the file that is then reopened by path.
  EndStream();
  if (ok && m_Entries.beWriteVBRHeader) ok = m_Entries.beWriteVBRHeader(m_Temp->Path().c_str()) == kBeSuccessful;
  if (!ok || !m_Temp->Commit()) {
    m_Temp->Discard();
    platform::AfxMessageBox(platform::LoadFormatString1(kCannotWrite, m_Temp->Destination()),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

// Ends the library stream and closes the file (checking that every byte reached the disk).
void CMp3StreamIO::EndStream() {
  // Clearing the flag here and m_File below makes a second call harmless, which the destructor and
  // the error paths rely on.
  if (m_StreamOpen) {
    m_Entries.beCloseStream(m_Stream);
    m_StreamOpen = false;
    m_Stream = 0;
  }
  if (m_File) {
    const bool ok = std::fflush(m_File) == 0;
    // fclose is evaluated first, so the file is closed even when the flush failed.
    if (std::fclose(m_File) != 0 || !ok) {
      if (m_Temp) m_Temp->Discard();
    }
    m_File = nullptr;
  }
  m_Output.clear();
  m_Input.clear();
}

// ---- EncodeMp3File

int EncodeMp3File(CWaveBuffer* source, const std::string& sourcePath, const std::string& outputPath, int bitRate,
                  bool mono, bool vbr, int vbrQuality) {
  // Used only when the caller passes no buffer of its own.
  CWaveBuffer own(4096, 4096);
  CWaveBuffer& input = source ? *source : own;
  if (input.Open(sourcePath, true) != 0) return -1;
  WAVEFORMATEX format;
  input.GetFormat(&format);
  // No conversion is done here: anything but 16-bit 44100 Hz with one or two channels is refused
  // with a message.
  if (format.nSamplesPerSec != 44100 || format.wBitsPerSample != 16 ||
      (format.wFormatTag != WAVE_FORMAT_PCM && format.wFormatTag != WAVE_FORMAT_EXTENSIBLE) || format.nChannels < 1 ||
      format.nChannels > 2) {
    input.Close();
    platform::AfxMessageBox(kNot44k16, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return -1;
  }
  auto stream = std::make_unique<CMp3StreamIO>();
  if (!stream->LoadEncoderDll()) {
    input.Close();
    return -1;
  }
  // Set after LoadEncoderDll, which fills these members from the profile, and before
  // OpenEncodeStream, which reads them.
  stream->m_BitRate = bitRate;
  stream->m_ForceMono = mono;
  stream->m_Vbr = vbr;
  stream->m_VbrQuality = vbrQuality;
  // Rebuilt as plain PCM so that an extensible source header does not reach the encoder; rate and
  // sample size were checked above.
  WAVEFORMATEX pcm = PcmFormat(format.nChannels, 44100, 16);
  if (!stream->OpenEncodeStream(pcm, outputPath)) {
    input.Close();
    return -1;
  }
  // Cleared before the copy so that a value left in this shared flag does not carry over.
  g_Abort = 0;
  // Works in pieces of 4096 frames, which is 16384 bytes for stereo with a block of 4 bytes.
  const WaveCopyResult copied = CopyWaveSamples(
      input, static_cast<size_t>(4096) * format.nBlockAlign,
      [&](const uint8_t* bytes, int64_t n) { return stream->EncodeChunk(n, reinterpret_cast<const int16_t*>(bytes)); });
  input.Close();
  // Only a complete stream is put in place of the destination; the destructor removes the rest.
  if (copied != WaveCopyResult::kDone) return -1;
  return stream->CloseEncodeStream() ? 0 : -1;
}
