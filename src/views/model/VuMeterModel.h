#pragma once
// The level meters of the VU-meter pane without their window: the levels of the last update, the
// decaying held marks and the maxima since the last reset, the dB or linear height law, and the
// scale labels between the two meters. The pane draws from it on the GUI thread only.
#include <cstdint>
#include <string>
#include <vector>

class CVuMeterModel {
 public:
  explicit CVuMeterModel(bool dbScale = true) : DbScale(dbScale) {}

  // One update with the peak levels (24-bit scale) of a block at `sampleRate`: the new levels,
  // the maxima, and the held marks (replaced by a higher level, else multiplied by the decay and
  // truncated). True when either channel's height passes 0.99 of the meter: the clip lamp lights.
  bool ShowLevels(int32_t left, int32_t right, int sampleRate, int32_t fullScale);
  // Maxima and held marks to 0, then an update with silence.
  void Reset();

  // 0.38 ^ (4096 / (13 x rate)); a rate that is not positive is taken as 44100.
  static double DecayFactor(int sampleRate);
  // The fraction of the meter height a level fills, always within 0..1: on the dB scale the meter
  // spans -100..0 dB, so silence and anything at or below -100 dB leave it empty; a level above
  // full scale fills it.
  double Fraction(int32_t level, int32_t fullScale) const;
  // The height in pixels of the lit part of a meter `height` pixels high.
  int LitHeight(int32_t level, int32_t fullScale, int height) const;

  struct Label {
    std::string text;
    int offset;  // pixels above the meters' bottom
  };
  // The labels between the meters, from the bottom, for meters `meterHeight` pixels high and
  // labels `textHeight` pixels high ("0" at the top is drawn by the pane itself).
  static std::vector<Label> ScaleLabels(bool dbScale, int meterHeight, int textHeight, int32_t fullScale);

  bool DbScale;
  int32_t LevelLeft = 0, LevelRight = 0;
  int32_t HeldLeft = 0, HeldRight = 0;
  int32_t MaxLeft = 0, MaxRight = 0;
  double Decay = 0.0;
};
