#include "filters/effects/SilenceFilters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "filters/effects/EffectFilter.h"
#include "platform/Globals.h"
#include "wave/RunContext.h"
#include "wave/WaveBuffer.h"

namespace {
constexpr double kInputOffset = 0.01;
constexpr double kHighPassHz = 30.0;
constexpr double kEnvelopeRate = 50.0;

CMarkSilenceFilter::TargetResolver& Resolver() {
  static CMarkSilenceFilter::TargetResolver resolver;
  return resolver;
}

SilenceDetector::Setup SetupFor(CWaveBuffer* in, const int32_t* param, double thresholdFactor) {
  SilenceDetector::Setup s;
  s.sampleRate = effects::SampleRateOf(in);
  s.channels = effects::FrameChannels(in);
  s.threshold = std::trunc(thresholdFactor * g_FullScaleMax.load());
  s.minLength = static_cast<int64_t>(static_cast<double>(s.channels) * param[1] * s.sampleRate / 10);
  s.minDistance = static_cast<int64_t>(static_cast<double>(s.channels) * param[2] * s.sampleRate / 100);
  return s;
}

// Thresholds at most full scale; lengths up to an hour, distances up to ten hours.
void ClampSilenceParams(int32_t* param, int thresholdUnitsPerDb) {
  param[0] = std::clamp(param[0], -200 * thresholdUnitsPerDb, 0);
  param[1] = std::clamp(param[1], 0, 36000);
  param[2] = std::clamp(param[2], 0, 3600000);
}

int BytesPerSampleOf(const CWaveBuffer* in) { return in ? std::max(1, in->GetBytesPerSample()) : 2; }
}  // namespace

// ---- detector

void SilenceDetector::Begin(const Setup& setup) {
  m_setup = setup;
  const double fs = setup.sampleRate;
  const double K = 1.0 / std::tan((1.0 - 2.0 * kHighPassHz / fs) * std::numbers::pi / 2);
  const double f = K * K + std::numbers::sqrt2 * K + 1;
  m_a0 = 1 / f;
  m_a1 = -2 / f;
  m_a2 = 1 / f;
  m_b1 = -(2 - 2 * K * K) / f;
  m_b2 = (K * K + 1 - std::numbers::sqrt2 * K) / f;
  const double g = std::tan(kEnvelopeRate / fs);
  const double h = 1 / g + 1;
  m_c = 1 / h;
  m_k = (1 - 1 / g) / h;
  m_w1 = m_w2 = m_envelope = 0;
  m_start = 0;
  m_lastMark = 0;
}

int64_t SilenceDetector::BlockEndPosition(CWaveBuffer* in) {
  const CRunContext* context = in ? in->GetRunContext() : nullptr;
  return (context ? context->pos : g_ProcessPos) / BytesPerSampleOf(in);
}

void SilenceDetector::EndRun(int64_t end, const Accept& accept) {
  const int64_t start = std::exchange(m_start, 0);
  if (end - start > m_setup.minLength && end - m_lastMark > m_setup.minDistance) {
    const int64_t mark = accept(start, end);
    if (mark >= 0) m_lastMark = mark;
  }
}

void SilenceDetector::Run(CWaveBuffer* in, const Accept& accept) {
  const int channels = m_setup.channels;
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  if (!x || !end) return;
  const int32_t* last = end - (end - x) % channels;
  const int64_t blockEnd = BlockEndPosition(in);
  for (; x < last; x += channels) {
    const double v = channels == 2 ? (static_cast<double>(x[0]) + x[1]) / 2 : x[0];
    const double w = kInputOffset + v - m_b1 * m_w1 - m_b2 * m_w2;
    const double y = m_a0 * w + m_a1 * m_w1 + m_a2 * m_w2;
    m_w2 = m_w1;
    m_w1 = w;
    const double e = std::abs(y) - m_k * m_envelope;
    const double level = (m_envelope + e) * m_c;
    m_envelope = e;
    const int64_t position = blockEnd - (end - x);
    if (m_setup.threshold > level) {
      // A run start of 0 means none is open, so a silence from the very first sample opens one
      // sample later.
      if (m_start == 0) m_start = position;
    } else if (m_start > 0) {
      EndRun(position, accept);
    }
  }
}

void SilenceDetector::Close(int64_t position, const Accept& accept) {
  if (m_start > 0) EndRun(position, accept);
}

// ---- marker

void CMarkSilenceFilter::SetTargetResolver(TargetResolver resolver) { Resolver() = std::move(resolver); }

CMarkSilenceFilter::CMarkSilenceFilter() {
  // The factory makes it as type 27; the object keeps the default type field.
  SetIdentity(0, kNoFilterName, "MarkSilence");
  m_accept = [this](int64_t start, int64_t end) -> int64_t {
    const int64_t middle = start + (end - start) / 2;
    const int64_t bytes = middle * m_bytesPerSample;
    if (m_pTarget && bytes <= std::numeric_limits<uint32_t>::max()) {
      m_pTarget->AddMarker(static_cast<uint32_t>(bytes));
      ++m_nMarks;
    }
    return middle;
  };
}

void CMarkSilenceFilter::ClampParams() { ClampSilenceParams(m_nParam, 1); }

int CMarkSilenceFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  ClampParams();
  m_bytesPerSample = BytesPerSampleOf(in);
  m_nMarks = 0;
  // The run marks the document it analyses, whatever view is active when a passage is found.
  m_pTarget = m_pBound;
  if (!m_pTarget && Resolver() && in) m_pTarget = Resolver()(in->GetFileName());
  m_detector.Begin(SetupFor(in, m_nParam, std::pow(10.0, m_nParam[0] / 20.0)));
  return 1;
}

int CMarkSilenceFilter::Process(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  m_detector.Run(in, m_accept);
  return 1;
}

int CMarkSilenceFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  // A silence lasting to the end of the file has no middle to mark.
  m_pTarget = nullptr;
  m_nFinishState = kFinishDone;
  return 1;
}

// ---- remover

CRemoveSilenceFilter::CRemoveSilenceFilter() {
  SetIdentity(kFilterType, "RemoveSilence", "Remove Silence");
  // The dialog's start values: -60.0 dB, 2.0 s, no gap added, a gap of 1.00 s when one is.
  SetDefaultParams({-600, 20, 0, 0, 100});
  m_accept = [this](int64_t start, int64_t end) -> int64_t {
    // The cut stops 0.1 s before the sound resumes; a passage shorter than that would give a
    // segment ending before it starts (the removal would run backwards and repeat audio).
    const int64_t cutEnd = end - m_backOff;
    if (cutEnd <= start) return -1;
    const int64_t lo = start * m_bytesPerSample, hi = cutEnd * m_bytesPerSample;
    if (hi > std::numeric_limits<int32_t>::max()) return -1;
    m_segments.push_back({static_cast<int32_t>(lo), static_cast<int32_t>(hi)});
    return cutEnd;
  };
}

void CRemoveSilenceFilter::ClampParams() { ClampSilenceParams(m_nParam, 10); }

void CRemoveSilenceFilter::ClearSegments() {
  m_segments.clear();
  m_strAnalysedPath.clear();
}

int CRemoveSilenceFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  ClampParams();
  ClearSegments();
  m_strAnalysedPath = in ? in->GetFileName() : std::string();
  m_bytesPerSample = BytesPerSampleOf(in);
  const SilenceDetector::Setup setup = SetupFor(in, m_nParam, std::pow(10.0, m_nParam[0] / 200.0));
  m_backOff = static_cast<int64_t>(setup.sampleRate * setup.channels * 0.1);
  m_detector.Begin(setup);
  return 1;
}

int CRemoveSilenceFilter::Process(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  m_detector.Run(in, m_accept);
  return 1;
}

int CRemoveSilenceFilter::Finish(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  m_detector.Close(SilenceDetector::BlockEndPosition(in), m_accept);
  m_nFinishState = kFinishDone;
  return 1;
}
