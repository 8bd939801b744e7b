/*
 * Rewrites each frame with a gain, polarity and delay per channel into the layout the mode asks
 * for. EffectiveMode first fits the mode to the input's channel count; OutputChannels and Process
 * both go through it, and the samples Process writes per frame must match the count OutputChannels
 * reports. The delays read back into the input's history, so no samples are held over and Finish
 * has nothing to flush.
 */
#include "filters/effects/FileConversionFilter.h"

#include <algorithm>
#include <cstdlib>

namespace {
bool StereoInputMode(int mode) { return mode >= 2 && mode != CFileConversionFilter::kModeNothing; }
}  // namespace

CFileConversionFilter::CFileConversionFilter() {
  SetIdentity(kFilterType, "FileConversions", "File Conversion");
  SetDefaultParams({0, 0, 0, 3, 0, 0});
}

void CFileConversionFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], -kMaxGainTenths, kMaxGainTenths);
  m_nParam[1] = std::clamp(m_nParam[1], -kMaxGainTenths, kMaxGainTenths);
  m_nParam[2] = std::clamp(m_nParam[2], -kMaxOffset, kMaxOffset);
  m_nParam[3] = std::clamp(m_nParam[3], 0, kModeCount - 1);
}

// Mode 8 on a mono input becomes 0 and mode 1 on a stereo input becomes 3; kModeNothing passes
// through unchanged for both.
int CFileConversionFilter::EffectiveMode(int mode, int inChannels) {
  if (inChannels == 2 && (mode == 0 || mode == 1)) return 3;
  if (inChannels != 2 && StereoInputMode(mode)) return 0;
  return mode;
}

int CFileConversionFilter::OutputChannels(int mode, int inChannels) {
  const int effective = EffectiveMode(mode, inChannels);
  if (effective == 1) return 2;
  if (effective == 2 || effective == 4 || effective == 5 || effective == 6) return 1;
  return inChannels;
}

CFileConversionFilter::Delays CFileConversionFilter::DelaysFor(int offset, int sampleRate, int channels) {
  offset = std::clamp(offset, -kMaxOffset, kMaxOffset);
  // A hundredth of a millisecond is 1/100000 s: offset 50 at 44100 Hz gives 22 frames, or 44
  // positions in stereo. Doubling keeps stereo positions even, so a delayed read stays on its own
  // channel. At 192000 Hz in stereo the full 2000 would need 7680 positions and is cut to the 4096
  // of the look-behind.
  const int64_t frames = static_cast<int64_t>(sampleRate) * std::abs(offset) / 100000;
  const int positions = static_cast<int>(std::min<int64_t>(frames * (channels == 2 ? 2 : 1), kLookBehind));
  Delays d;
  (offset < 0 ? d.left : d.right) = positions;
  return d;
}

int CFileConversionFilter::Start(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  ClampParams();
  return m_nParam[3] == kModeNothing ? 0 : 1;
}

int CFileConversionFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  m_nFinishState = kFinishDone;
  return 1;
}

int CFileConversionFilter::LoadPreset(std::string_view name) {
  int values[kPresetParamCount] = {};
  int count = kPresetParamCount;
  if (ReadPresetValues(name, values, &count) != 0) return 1;
  // A preset with fewer than six values leaves the remaining parameters as they were.
  std::copy_n(values, std::min(count, 6), m_nParam);
  ParamsArrived();
  return 0;
}

int CFileConversionFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  const int channels = effects::FrameChannels(in);
  const int mode = EffectiveMode(m_nParam[3], channels);
  if (mode == kModeNothing) return 1;
  const double gL = effects::TenthsDbToFactor(m_nParam[0]) * (m_nParam[4] ? -1.0 : 1.0);
  const double gR = effects::TenthsDbToFactor(m_nParam[1]) * (m_nParam[5] ? -1.0 : 1.0);
  const Delays d = DelaysFor(m_nParam[2], effects::SampleRateOf(in), channels);
  const bool bypass = m_bBypass != 0;

  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  if (!x || !end) return 1;
  // An incomplete frame at the end is left out: of seven stereo positions, six are read.
  const int32_t* last = end - (end - x) % channels;
  auto put = [out](double v) { return out->WriteSample(dsp::TruncToInt32(v)) != 0; };

  if (channels == 1) {
    for (; x < last; ++x) {
      if (mode == 0) {
        if (!put(bypass ? x[0] : x[0] * gL)) return 0;
      } else {  // mode 1
        if (!put(bypass ? x[0] : x[-d.left] * gL)) return 0;
        if (!put(bypass ? x[0] : x[-d.right] * gR)) return 0;
      }
    }
    return 1;
  }

  for (; x < last; x += 2) {
    // Bypass is the unprocessed input: no gain, polarity or delay.
    const double inL = bypass ? x[0] : x[-d.left];
    // With d.right = 44 this reads x[-43], the right sample 22 frames earlier.
    const double inR = bypass ? x[1] : x[1 - d.right];
    const double l = inL * gL;
    const double r = inR * gR;
    bool ok = true;
    switch (mode) {
      case 2:
        // The sum is not halved: two channels of 1000 give 2000 at unity gain, while bypass gives
        // their mean, 1000.
        ok = put(bypass ? (inL + inR) / 2 : l + r);
        break;
      case 4:
        ok = put(bypass ? inL : l);
        break;
      case 5:
        ok = put(bypass ? inR : r);
        break;
      case 6:
        ok = put(bypass ? (inL + inR) / 2 : l - r);
        break;
      default: {
        double outL = inL, outR = inR;
        if (!bypass) {
          switch (mode) {
            case 8: outL = l + r, outR = l - r; break;
            case 9: outL = r, outR = l; break;
            case 10: outL = outR = l; break;
            case 11: outL = outR = r; break;
            default: outL = l, outR = r; break;  // 3
          }
        }
        ok = put(outL) && put(outR);
        break;
      }
    }
    if (!ok) return 0;
  }
  return 1;
}
