/*
 * Turns a wave file into a stream of bytes in a given sample format, made piece by piece as they
 * are asked for. Make checks both formats and seeks to the start, which also starts the rate
 * converters. Read hands out m_Pending and calls Produce whenever it runs empty. SeekTo resets the
 * file position, m_nAt, the pending bytes and the converters together, because they must all agree
 * on one place in the file.
 */
#include "devices/ConvertedSource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices/SampleConvert.h"

namespace {

// File frames converted at a time.
constexpr int64_t kPieceFrames = 4096;
// The rate converter's quality: the JACK device's.
constexpr int kRateQuality = 2;

uint8_t SilenceByte(const WAVEFORMATEX& f) {
  // Eight-bit PCM is unsigned, so its zero level is 128.
  return (f.wFormatTag != WAVE_FORMAT_IEEE_FLOAT && f.wBitsPerSample == 8) ? 128 : 0;
}

}  // namespace

std::unique_ptr<CConvertedSource> CConvertedSource::Make(CWaveBuffer* file, const WAVEFORMATEX& target) {
  if (!file) return nullptr;
  WAVEFORMATEX format;
  file->GetFormat(&format);
  // Checked before construction, since the constructor and SeekTo divide by values from these
  // formats.
  if (!ConvertibleFormat(format) || !ConvertibleFormat(target) || format.nSamplesPerSec == 0 ||
      target.nSamplesPerSec == 0)
    return nullptr;
  std::unique_ptr<CConvertedSource> source(new CConvertedSource(file, target));
  if (!source->SeekTo(0)) return nullptr;
  return source;
}

CConvertedSource::CConvertedSource(CWaveBuffer* file, const WAVEFORMATEX& target) : m_pFile(file), m_Target(target) {
  file->GetFormat(&m_FileFormat);
  m_TargetFormat.SetFormat(target);
  m_nFileFrames = file->GetDataSize() / m_FileFormat.nBlockAlign;
  const uint64_t in = m_FileFormat.nSamplesPerSec;
  const uint64_t out = m_Target.nSamplesPerSec;
  // Rounds to the nearest frame: 100 frames from 44100 to 48000 Hz are 108.8, so 109. The
  // multiplication by nBlockAlign comes last to keep the length in whole frames.
  m_nLength = static_cast<int64_t>((static_cast<uint64_t>(m_nFileFrames) * out + in / 2) / in) * m_Target.nBlockAlign;
  m_bResample = in != out;
}

bool CConvertedSource::StartRates() {
  if (!m_bResample) return true;
  // New converters on every seek, so that no sound from the old position runs into the new one.
  for (auto& rate : m_Rate) {
    rate = std::make_unique<RateConverter>();
    if (!rate->Start(m_FileFormat.nSamplesPerSec, m_Target.nSamplesPerSec, kRateQuality)) return false;
  }
  return true;
}

int64_t CConvertedSource::SourceBytes(int64_t converted) const {
  const int64_t frames = converted / m_Target.nBlockAlign;
  const int64_t file = frames * static_cast<int64_t>(m_FileFormat.nSamplesPerSec) / m_Target.nSamplesPerSec;
  return std::clamp<int64_t>(file, 0, m_nFileFrames) * m_FileFormat.nBlockAlign;
}

bool CConvertedSource::SeekTo(int64_t position) {
  const int64_t frames = std::clamp<int64_t>(position, 0, m_nLength) / m_Target.nBlockAlign;
  const int64_t file = frames * static_cast<int64_t>(m_FileFormat.nSamplesPerSec) / m_Target.nSamplesPerSec;
  // A failed seek returns before m_nAt and the pending bytes are touched.
  if (m_pFile->Seek(std::min(file, m_nFileFrames) * m_FileFormat.nBlockAlign, SEEK_SET) < 0) return false;
  m_nAt = frames * m_Target.nBlockAlign;
  m_Pending.clear();
  m_nPendingAt = 0;
  m_bDrained = false;
  return StartRates();
}

bool CConvertedSource::Produce() {
  if (m_bDrained) return false;
  const int align = m_FileFormat.nBlockAlign;
  m_Raw.resize(static_cast<size_t>(kPieceFrames * align));
  int64_t got = 0;
  // ReadBytes may give less than asked; only zero or a negative result ends the piece.
  while (got < static_cast<int64_t>(m_Raw.size())) {
    const int64_t n = m_pFile->ReadBytes(static_cast<int64_t>(m_Raw.size()) - got, m_Raw.data() + got);
    if (n <= 0) break;
    got += n;
  }
  const int64_t frames = got / align;
  // A short piece marks the end. A resampled file of exactly 8192 frames needs a third, empty
  // piece to flush the converter.
  const bool last = frames < kPieceFrames;
  for (auto& side : m_Side) side.resize(static_cast<size_t>(frames));
  RawToFloat(m_Raw.data(), frames, m_FileFormat, PanGains{}, m_Side[0].data(), m_Side[1].data());
  if (m_bResample) ResampleSides(m_Rate, m_Side[0], m_Side[1], last, m_RateIn, m_RateOut);
  const size_t count = m_Side[0].size();
  // A mono stream hears both sides of the file (a mono file's two sides are the same).
  if (m_Target.nChannels == 1)
    for (size_t i = 0; i < count; ++i) m_Side[0][i] = 0.5f * (m_Side[0][i] + m_Side[1][i]);
  m_Pending.resize(count * m_Target.nBlockAlign);
  m_nPendingAt = 0;
  FloatToRaw(m_Side[0].data(), m_Target.nChannels == 1 ? nullptr : m_Side[1].data(), static_cast<int64_t>(count),
             m_Target, m_Pending.data());
  // Still returns true, as this last piece waits to be read; the next call returns false.
  m_bDrained = last;
  return true;
}

int64_t CConvertedSource::Read(uint8_t* destination, int64_t bytes) {
  bytes = std::min(bytes, m_nLength - m_nAt);
  bytes -= bytes % m_Target.nBlockAlign;
  int64_t done = 0;
  while (done < bytes) {
    if (m_nPendingAt == m_Pending.size()) {
      // Checks m_Pending again, because a piece can come out of the converter with no frames.
      if (Produce()) continue;
      // The converter gave a few frames fewer than the length: silence makes them up.
      std::memset(destination + done, SilenceByte(m_Target), static_cast<size_t>(bytes - done));
      done = bytes;
      break;
    }
    const size_t n = std::min(static_cast<size_t>(bytes - done), m_Pending.size() - m_nPendingAt);
    std::memcpy(destination + done, m_Pending.data() + m_nPendingAt, n);
    m_nPendingAt += n;
    done += static_cast<int64_t>(n);
  }
  // Silence counts too, so m_nAt still reaches m_nLength.
  m_nAt += done;
  return std::max<int64_t>(done, 0);
}
