#include "filters/effects/PitchFilter.h"

#include <algorithm>

#include "platform/Globals.h"
#include "platform/Pump.h"
#include "wave/RunContext.h"

namespace {
constexpr int32_t kCopyBlock = 4096;
double Factor(int change) { return 1 + change / 10000.0; }
}  // namespace

CPitchFilter::CPitchFilter() {
  SetIdentity(0, "Pitch", "Pitch");
  SetDefaultParams({0, 0, 0, 33, 0, 66, 0, 0});
}

void CPitchFilter::ClampParams() {
  for (int i : {0, 1, 4, 6}) m_nParam[i] = std::clamp(m_nParam[i], kMinChange, kMaxChange);
  m_nParam[2] = std::clamp(m_nParam[2], kShapeStraight, kShapeConstant);
}

int CPitchFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  ClampParams();
  m_fs = effects::SampleRateOf(in);
  const CRunContext* context = in ? in->GetRunContext() : nullptr;
  const int64_t start = context ? context->start : g_ProcessStart;
  const int64_t end = context ? context->end : g_ProcessEnd;
  const int64_t frameBytes = std::max(1, in ? in->GetBytesPerSample() * effects::FrameChannels(in) : 1);
  m_rangeFrames = std::max<int64_t>(0, end - start) / frameBytes;
  const double fs = m_fs;
  // The control points all lie above 0, so the cubic (a Bezier curve through them) does too.
  m_Ra = Factor(m_nParam[0]) / fs;
  const double Rb = Factor(m_nParam[4]) / fs;
  const double Rc = Factor(m_nParam[6]) / fs;
  const double Rd = Factor(m_nParam[1]) / fs;
  m_c1 = 3 * (Rb - m_Ra);
  m_c2 = 3 * (Rc - Rb) - m_c1;
  m_c3 = Rd - m_Ra - m_c1 - m_c2;
  m_acc = 0;
  m_progress = 0;
  m_curved = m_nParam[2] == kShapeCurved;
  m_bParamsChanged = 1;
  return 1;
}

double CPitchFilter::RateAt(double t) const {
  if (m_curved) return m_Ra + t * (m_c1 + t * (m_c2 + t * m_c3));
  return m_lineStart + (m_lineEnd - m_lineStart) * t;
}

int CPitchFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    m_lineStart = Factor(m_nParam[0]) / m_fs;
    // A constant speed is the start value throughout, whatever the end value holds.
    m_lineEnd = Factor(m_nParam[m_nParam[2] == kShapeConstant ? 0 : 1]) / m_fs;
    m_curved = m_nParam[2] == kShapeCurved;
    m_period = 1.0 / m_fs;
    m_acc = 0;
    m_bParamsChanged = 0;
  }
  const int channels = effects::FrameChannels(in);
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  if (!x || !end) return 1;
  const int32_t* last = end - (end - x) % channels;
  if (m_bBypass) {
    // Bypass is transparent here too: the input as it is, at its own length.
    for (; x < last; ++x)
      if (!out->WriteSample(*x)) return 0;
    return 1;
  }
  const double fs = m_fs;
  const double range = static_cast<double>(std::max<int64_t>(m_rangeFrames, 1));
  for (; x < last; x += channels, ++m_progress) {
    // The frame before the block's first one comes from the history (look-behind).
    const int32_t* previous = x - channels;
    while (m_acc <= m_period) {
      const double frac = m_acc * fs;
      for (int c = 0; c < channels; ++c)
        if (!out->WriteSample(dsp::TruncToInt32(previous[c] + frac * (x[c] - previous[c])))) return 0;
      m_acc += RateAt(std::min(1.0, static_cast<double>(m_progress) / range));
    }
    m_acc -= m_period;
  }
  const CRunContext* context = in->GetRunContext();
  const int64_t pos = context ? context->pos : g_ProcessPos;
  const int64_t rangeEnd = context ? context->end : g_ProcessEnd;
  if (pos >= rangeEnd) {
    // A preview that starts the range again starts the curve again.
    m_acc = 0;
    m_progress = 0;
  }
  return 1;
}

int CPitchFilter::Finish(CWaveBuffer* in, CWaveBuffer* out) {
  m_nFinishState = kFinishDone;
  if (!g_SelectiveFilter || !in) return 1;
  // Filtering the selection into a full-length copy: the rest of the source follows unchanged,
  // from the range end (the last block may have read beyond it).
  const CRunContext* context = in->GetRunContext();
  if (in->Seek(context ? context->end : g_ProcessEnd, 0) < 0) return 1;
  while (in->AbortValue() == 0) {
    platform::PumpMessages();
    if (in->ReadBlock(kCopyBlock) < 1) break;
    const int64_t samples = in->GetEndPtr() - in->m_pDataStart;
    for (int64_t i = 0; i < samples; ++i)
      if (!out->WriteSample(in->m_pDataStart[i])) return 0;
  }
  return 1;
}
