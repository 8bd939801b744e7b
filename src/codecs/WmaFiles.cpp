#include "codecs/WmaFiles.h"

#include <algorithm>

#include "codecs/ConversionOutput.h"
#include "codecs/ConverterInterface.h"
#include "platform/MessageBox.h"
#include "wave/WaveBuffer.h"

namespace {

constexpr unsigned kSeveralStreams = 292;

// 0, 1 or 5; the decoder is open on success.
int OpenWma(CFfmpegAudioDecoder& decoder, const std::string& path) {
  if (AsfHeaderIsProtected(path)) return kWmaProtected;
  const int rc = decoder.Open(path, true);
  if (rc == CFfmpegAudioDecoder::kSeveralStreams) {
    platform::AfxMessageBox(kSeveralStreams, platform::MB_OK);
    return 1;
  }
  return rc == CFfmpegAudioDecoder::kOk ? 0 : 1;
}

}  // namespace

int CFfmpegWmaReader::Open(const std::string& path, WAVEFORMATEX* format, uint32_t* totalBytes) {
  const int rc = OpenWma(m_Decoder, path);
  if (rc != 0) return rc;
  m_TotalFrames = m_Decoder.CountFrames();
  if (m_TotalFrames < 0) {
    m_Decoder.Close();
    return 1;
  }
  const WAVEFORMATEX f = PcmFormat(m_Decoder.Channels(), m_Decoder.SampleRate(), 16);
  if (format) *format = f;
  if (totalBytes) *totalBytes = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(m_TotalFrames) * f.nBlockAlign, 0xFFFFFFFFu));
  return 0;
}

int64_t CFfmpegWmaReader::Read(void* destination, int64_t bytes) { return m_Decoder.Read(destination, bytes); }

int64_t CFfmpegWmaReader::Seek(int64_t offset, int origin) {
  const int64_t block = m_Decoder.BlockAlign();
  if (block <= 0) return -1;
  int64_t target = origin == 0 ? offset : m_Decoder.PositionFrames() * block + offset;
  if (target < 0) return -1;
  const int64_t frame = std::min(target / block, m_TotalFrames);
  if (!m_Decoder.SeekFrame(frame)) return -1;
  return frame * block;
}

int ConvertWmaToWave(std::string& wavePath, CWaveBuffer* work, const std::string& sourcePath, int progressBase) {
  CFfmpegAudioDecoder decoder;
  const int rc = OpenWma(decoder, sourcePath);
  if (rc != 0) return rc;
  return DecodeToWave(decoder, work, wavePath, progressBase) == 0 ? 0 : 1;
}

int GetWmaFileInfo(CWaveBuffer*, const std::string& path, uint32_t* dataBytes, int* channels, int* sampleRate,
                   int* bitsPerSample, int* blockAlign, double* seconds) {
  CFfmpegWmaReader reader;
  WAVEFORMATEX f;
  uint32_t total = 0;
  const int rc = reader.Open(path, &f, &total);
  if (rc != 0) return rc;
  reader.Close();
  if (dataBytes) *dataBytes = total;
  if (channels) *channels = f.nChannels;
  if (sampleRate) *sampleRate = static_cast<int>(f.nSamplesPerSec);
  if (bitsPerSample) *bitsPerSample = 16;
  if (blockAlign) *blockAlign = f.nBlockAlign;
  if (seconds) *seconds = f.nAvgBytesPerSec ? static_cast<double>(total) / f.nAvgBytesPerSec : 0.0;
  return 0;
}

int DecompressWaveFile(std::string& wavePath, CWaveBuffer* work, const std::string& sourcePath) {
  CFfmpegAudioDecoder decoder;
  // The wave demuxer reads the data chunk only, whatever chunks follow it.
  if (decoder.Open(sourcePath, false, "wav") != CFfmpegAudioDecoder::kOk) return WAVERR_CANNOTOPEN;
  return DecodeToWave(decoder, work, wavePath, 0) == 0 ? 0 : -1;
}
