#pragma once
// A file read in the format of a stream that is already open, so that a library track in another
// format (sample rate, channels, word length) follows the one playing on the same stream without
// closing it. The frames go through the JACK device's conversions: SampleConvert.h to two float
// sides (a mono file feeds both), libsox's rate converter at the same quality when the rates
// differ, and back to the stream's word length (a mono stream takes the mean of the two sides;
// channels past the second are silent).
//
// Positions are bytes of the converted frames; SourceBytes maps them back to the file's, for the
// position shown. The length is the file's frames at the stream's rate: what the rate converter
// gives short of it is silence, what it gives beyond is left out.
#include <cstdint>
#include <memory>
#include <vector>

#include "devices/PlayRing.h"
#include "dsp/RateConverter.h"
#include "wave/WaveBuffer.h"

class CConvertedSource : public IRingSource {
 public:
  // Null when either format is not one the conversions take, or the rate converter cannot start.
  static std::unique_ptr<CConvertedSource> Make(CWaveBuffer* file, const WAVEFORMATEX& target);

  int64_t Read(uint8_t* destination, int64_t bytes) override;
  bool SeekTo(int64_t position) override;
  void ReverseFrames(uint8_t* raw, int64_t bytes) override { m_TargetFormat.ReverseFrames(raw, bytes); }

  // Bytes of the whole file converted (whole frames).
  int64_t Length() const { return m_nLength; }
  // The file's byte that a converted byte position stands for (whole frames).
  int64_t SourceBytes(int64_t converted) const;
  // A buffer of the target format alone: the meters read converted bytes through it.
  CWaveBuffer* TargetFormat() { return &m_TargetFormat; }

 private:
  CConvertedSource(CWaveBuffer* file, const WAVEFORMATEX& target);
  bool StartRates();
  // Converts the next piece of the file into m_Pending; false once the file and the converter's
  // tail have all been given.
  bool Produce();

  CWaveBuffer* m_pFile;
  WAVEFORMATEX m_FileFormat{};
  WAVEFORMATEX m_Target{};
  CWaveBuffer m_TargetFormat{0, 1};
  int64_t m_nFileFrames = 0;
  int64_t m_nLength = 0;
  int64_t m_nAt = 0;  // the converted byte the next read gives
  bool m_bResample = false;
  bool m_bDrained = false;  // the file has all been read and the converter's tail given
  std::unique_ptr<RateConverter> m_Rate[2];
  // Converted bytes made and not yet read, from m_nPendingAt on.
  std::vector<uint8_t> m_Pending;
  size_t m_nPendingAt = 0;
  std::vector<uint8_t> m_Raw;
  std::vector<float> m_Side[2];
  std::vector<int32_t> m_RateIn, m_RateOut[2];
};
