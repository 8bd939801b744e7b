#pragma once
// The time-stretch and pitch-shift library (SoundTouch, float samples) behind the few calls the
// effects make: channels (1 or 2), sample rate, tempo, pitch in octaves or semitones, clear, put
// interleaved frames, receive up to N frames, flush. The library's own buffering decides how many
// frames a receive returns.
#include <memory>

namespace soundtouch {
class SoundTouch;
}

class CTimeStretcher {
 public:
  CTimeStretcher();
  ~CTimeStretcher();
  CTimeStretcher(const CTimeStretcher&) = delete;
  CTimeStretcher& operator=(const CTimeStretcher&) = delete;

  void SetChannels(int channels);
  void SetSampleRate(int rate);
  // 1 = unchanged; 2 = twice as fast (half the length).
  void SetTempo(double tempo);
  void SetPitchOctaves(double octaves);
  void SetPitchSemiTones(double semitones);
  void Clear();
  // `frames` interleaved frames of the set channel count.
  void PutSamples(const float* samples, unsigned frames);
  // Up to `maxFrames` frames into `out`; the count given (0 when none is ready).
  unsigned ReceiveSamples(float* out, unsigned maxFrames);
  // Pushes the last frames out (the stream ends).
  void Flush();
  int Channels() const { return m_channels; }

 private:
  std::unique_ptr<soundtouch::SoundTouch> m_library;
  int m_channels = 1;
};
