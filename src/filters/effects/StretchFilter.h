#pragma once
// Stretch & Squish: changes the length of the sound by a factor (0.500 .. 2.000) with the
// time-stretch library, which can also shift the pitch (in hundredths of a semitone), or with its
// own overlap-add stretcher ("Use Legacy Algorithm"): windows of the input taken a hop Ha apart
// are added into an accumulator a hop Hs apart, with a trapezoid crossfade. The output is longer
// or shorter than the input; the driver opens it as a new document.
#include <cstdint>
#include <memory>
#include <vector>

#include "filters/effects/EffectFilter.h"

class CTimeStretcher;

class CStretchFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 35;
  // The dialog's range of the length factor, thousandths.
  static constexpr int kMinFactor = 500;
  static constexpr int kMaxFactor = 2000;

  CStretchFilter();
  ~CStretchFilter() override;

  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // One channel of the legacy stretcher.
  struct Stretcher {
    int rate = 0;
    double F = 1;        // length factor
    double windowMs = 0;
    double r = 0;        // hop fraction
    double x = 0;        // crossfade fraction
    bool emitting = false;
    int64_t clamped = 0;  // accumulator values beyond the 32-bit range
    int Nw = 0;           // window length
    int fill = 0;         // samples in the window
    std::vector<int32_t> window;
    int Ha = 0;           // input hop
    int outPos = 0;
    std::vector<double> acc;
    int Hs = 0;           // output hop
    int L = 0;            // crossfade length
    std::vector<double> ramp;

    // False when the buffers cannot be had.
    bool Setup(int fs, int factorThousandths, int windowTenthsMs, int overlapThousandths);
    // Takes all of `in` and appends what it produced to `out`.
    void Run(const int32_t* in, size_t count, std::vector<int32_t>& out);
    // What is still held at the end of the stream (at most 4096 values).
    void Drain(std::vector<int32_t>& out);

   private:
    void AddWindow();
  };
  const Stretcher& LegacyStretcher(int channel) const { return m_legacy[channel]; }

 private:
  bool Legacy() const { return m_nParam[3] != 0; }
  bool SetupLegacy(int fs);
  int ProcessLibrary(CWaveBuffer* in, CWaveBuffer* out);
  int ProcessLegacy(CWaveBuffer* in, CWaveBuffer* out);
  // Appends what the library has ready to `into` (until `limit` frames came out in all).
  void Receive(std::vector<int32_t>& into, int64_t limit = INT64_MAX);
  // Appends the frames both channels' records produced, interleaved.
  void Interleave(std::vector<int32_t>& into);

  std::unique_ptr<CTimeStretcher> m_library;
  std::vector<float> m_put, m_received;  // library mode
  int m_channels = 1;
  int m_rate = 44100;
  int64_t m_framesIn = 0, m_framesOut = 0;  // library mode: frames given and written
  Stretcher m_legacy[2];
  std::vector<int32_t> m_in[2], m_out[2];  // legacy mode, per channel
  std::vector<int32_t> m_scratch;           // one block's output
};
