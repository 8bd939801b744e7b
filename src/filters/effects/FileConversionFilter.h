#pragma once
// Converts the channel layout while a run passes through: stereo to mono (sum, difference, one
// channel), mono to stereo, swapped, one channel to both, and sum/difference coding, with a gain, a
// polarity switch and a delay per channel. It is the one filter whose output has another channel
// count than its input; the chain sizes the links after it by OutputChannels, which must stay what
// CFilterChain::AdaptLinkFormat gives.
//
// Parameters: p0 / p1 left / right gain in tenths of a dB, p2 the offset between the channels in
// hundredths of a millisecond (negative delays the left channel, positive the right, at most 20 ms),
// p3 the mode (0..11), p4 / p5 the left / right polarity switch. Each gain and switch acts on the
// channel it names. The delayed samples come from the 4096-sample look-behind.
#include "filters/effects/EffectFilter.h"

class CFileConversionFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 0;
  static constexpr int kLookBehind = 4096;
  static constexpr int kMaxOffset = 2000;  // hundredths of a millisecond
  static constexpr int kMaxGainTenths = 1000;
  static constexpr int kModeCount = 12;
  // The mode that writes nothing; a run in it is refused at Start instead of leaving an empty
  // destination that looks like a finished run.
  static constexpr int kModeNothing = 7;

  CFileConversionFilter();

  int GetLookBehind() override { return kLookBehind; }
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  int LoadPreset(std::string_view name) override;
  void ClampParams() override;

  // Channels written for an input of `inChannels` in `mode`. A mode whose input layout does not match
  // keeps the input's channel count (a mono input in a stereo mode runs as mode 0, a stereo input in
  // a mono-input mode as mode 3).
  static int OutputChannels(int mode, int inChannels);

  // Delays in interleaved positions of the left and right input for an input of that rate and
  // channel count, from the offset parameter.
  struct Delays {
    int left = 0;
    int right = 0;
  };
  static Delays DelaysFor(int offset, int sampleRate, int channels);

 private:
  // The mode the samples are computed with, after the layout rule of OutputChannels.
  static int EffectiveMode(int mode, int inChannels);
};
