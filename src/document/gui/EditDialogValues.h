#pragma once
// What the edit dialogs compute from their controls, as plain functions: the dialogs call them and
// the tests check them without a window.
#include <array>
#include <string>
#include <string_view>

namespace docgui {

// ---- Insert Silence
inline constexpr double kSilenceMaxSeconds = 3600.0;
// One step of the spin next to the length: delta -1 (up) adds a tenth of a second; the result is
// kept in 0..3600.
double StepSilenceLength(double seconds, int delta);
// The length as the edit shows it after a spin step ("%6.3f").
std::string FormatSilenceLength(double seconds);

// ---- Normalize: the slider works in tenths of a dB, -20.0 .. +10.0; "LastGain" holds tenths.
inline constexpr int kNormalizeMinTenths = -200;
inline constexpr int kNormalizeMaxTenths = 100;
inline constexpr double NormalizeTargetDb(int tenths) { return tenths / 10.0; }

// ---- Change Sample Rate
inline constexpr std::array<const char*, 8> kSampleRateItems = {"11025", "22050", "32100", "44100",
                                                                "48000", "88200", "96000", "192000"};
inline constexpr std::array<const char*, 5> kResolutionItems = {"8 Bits", "16 Bits", "20 Bits", "24 Bits",
                                                                 "32 Bits FP"};
// The rate item preselected for a file's rate: the one that equals it, else "44100".
int PreselectedRateIndex(int currentRate);
// The resolution item preselected for a file's bits: the first that begins with "<bits> Bits",
// else "16 Bits".
int PreselectedResolutionIndex(int currentBits);
// The bits of a resolution item (0..4: 8, 16, 20, 24, 32); 16 for any other index.
int BitsOfResolutionIndex(int index);
// The leading whole number of a text as the C library reads it (blanks, a sign, digits); 0 when
// none.
long LeadingNumber(std::string_view text);

// ---- Label marker
struct LabelSpinStep {
  int storeIndex;  // the marker whose label takes the edit's text (-1: none)
  int newNumber;   // the number shown afterwards (-1: nothing changes)
};
// A spin step from the shown number `position` by `delta` on a pane with `count` markers.
LabelSpinStep StepLabelMarker(int position, int delta, int count);

// ---- Fade and gain change
enum FadeKind { kFadeIn = 0, kFadeOut = 1, kGainChange = 2 };
enum FadeSlope { kSlopeLinear = 0, kSlopeLogarithmic = 1, kSlopeCurve = 2 };
inline constexpr int kFadeLevelMin = -10000;  // hundredths of a dB
inline constexpr int kFadeLevelMax = 2000;
inline constexpr std::array<const char*, 4> kFadeRangeItems = {"+20/-100dB", "+20/-20dB", "+/-10dB", "+/-3dB"};
struct YRange {
  int low;
  int high;
};
// The envelope editor's y range of a gain-range item (any index past the list is "+/-3dB").
YRange FadeGainRange(int index);

// The gain-curve run OK makes from the levels (hundredths of a dB), the inner handles (x in
// thousandths of the range) and the slope: the engine's action, its four values and where the
// curve's inner handles stand (fractions of the range).
struct GainCurveRun {
  int action;
  double g0, g1, g2, g3;
  double x2 = 1.0 / 3, x3 = 2.0 / 3;
};
GainCurveRun FadeGainCurve(int slope, int startLevel, int stopLevel, int point2Y, int point3Y, int point2X = 333,
                           int point3X = 667);
// The level in hundredths of a dB that run applies at fraction t (0..1) of the range: what the box
// draws.
double FadeLevelAt(const GainCurveRun& run, double t);

// The eleven values of a "FADE" preset.
struct FadePreset {
  int start = 0;
  int stop = 0;
  int slope = kSlopeLogarithmic;
  int kind = -1;
  int p2x = 250, p2y = 0;
  int p3x = 750, p3y = 0;
  int range = 1;
};

}  // namespace docgui
