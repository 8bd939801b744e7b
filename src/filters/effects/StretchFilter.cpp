#include "filters/effects/StretchFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "filters/effects/TimeStretcher.h"
#include "platform/MessageBox.h"
#include "resources/StringTable.h"

namespace {
// Float work buffers of the library mode: the block is put and received in pieces of this many
// values, whatever the block size.
constexpr size_t kFloatBuffer = 8192;
constexpr unsigned kReceiveFrames = 4096;
constexpr double kFloatScale = 8388608.0;
// The legacy window "Size" (tenths of a ms) and "Overlap" (thousandths) of the dialog.
constexpr int kMinWindow = 200, kMaxWindow = 2400;
constexpr int kMinOverlap = 200, kMaxOverlap = 600;
constexpr int kMinPitch = -1200, kMaxPitch = 1200;
constexpr size_t kDrainLimit = 4096;
// Rounds of silence the end of a library run may take (each a float buffer of frames).
constexpr int kPadRounds = 1000;
}  // namespace

CStretchFilter::CStretchFilter() {
  SetIdentity(kFilterType, "Stretch", "Stretch");
  SetDefaultParams({1000, 0, 500, 0});
}

CStretchFilter::~CStretchFilter() = default;

void CStretchFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], kMinFactor, kMaxFactor);
  m_nParam[3] = m_nParam[3] != 0 ? 1 : 0;
  // p1 is the pitch in library mode and the window size in legacy mode: each within its range.
  m_nParam[1] = Legacy() ? std::clamp(m_nParam[1], kMinWindow, kMaxWindow) : std::clamp(m_nParam[1], kMinPitch, kMaxPitch);
  m_nParam[2] = std::clamp(m_nParam[2], kMinOverlap, kMaxOverlap);
}

bool CStretchFilter::Stretcher::Setup(int fs, int factorThousandths, int windowTenthsMs, int overlapThousandths) {
  rate = fs;
  windowMs = windowTenthsMs / 10.0;
  Nw = std::max(2, static_cast<int>(fs * 0.001 * windowMs));
  fill = outPos = Nw / 2;
  r = std::clamp(overlapThousandths / 1000.0, 0.0, 1.0);
  F = factorThousandths / 1000.0;
  if (F < 1) {
    Ha = static_cast<int>(Nw * r);
    Hs = static_cast<int>(F * Ha);
  } else {
    Hs = static_cast<int>(Nw * r);
    Ha = static_cast<int>(Hs / F);
  }
  // A hop of 0 would never move on.
  Ha = std::max(Ha, 1);
  Hs = std::max(Hs, 1);
  x = std::clamp(F < 1 ? 1 - F * r : 1 - r, 0.0, 0.5);
  L = std::max(1, static_cast<int>(Nw * x));
  emitting = false;
  clamped = 0;
  try {
    window.assign(static_cast<size_t>(Nw), 0);
    acc.assign(static_cast<size_t>(Nw), 0.0);
    ramp.assign(static_cast<size_t>(L), 1.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int i = 0; L > 1 && i < L; ++i) ramp[i] = static_cast<double>(L - 1 - i) / (L - 1);
  return true;
}

void CStretchFilter::Stretcher::AddWindow() {
  // Trapezoid: rising over the first L samples, falling over the last L.
  for (int j = 0; j < Nw; ++j) {
    double w = 1;
    if (j < L) w = ramp[L - 1 - j];
    if (j >= Nw - L) w = std::min(w, ramp[j + L - Nw]);
    acc[j] += window[j] * w;
  }
}

void CStretchFilter::Stretcher::Run(const int32_t* in, size_t count, std::vector<int32_t>& out) {
  size_t used = 0;
  for (;;) {
    if (!emitting) {
      const size_t take = std::min(static_cast<size_t>(Nw - fill), count - used);
      std::copy_n(in + used, take, window.begin() + fill);
      fill += static_cast<int>(take);
      used += take;
      if (fill < Nw) return;
      AddWindow();
      std::copy(window.begin() + Ha, window.end(), window.begin());
      fill -= Ha;
      emitting = true;
    }
    for (; outPos < Hs && outPos < Nw; ++outPos) {
      double v = acc[outPos];
      if (v > std::numeric_limits<int32_t>::max() || v < -std::numeric_limits<int32_t>::max()) {
        v = std::clamp(v, -2147483647.0, 2147483647.0);
        ++clamped;
      }
      out.push_back(static_cast<int32_t>(v));
    }
    outPos -= Hs;
    const int shift = std::min(Hs, Nw);
    std::copy(acc.begin() + shift, acc.end(), acc.begin());
    std::fill(acc.end() - shift, acc.end(), 0.0);
    emitting = false;
  }
}

void CStretchFilter::Stretcher::Drain(std::vector<int32_t>& out) {
  if (Nw == 0) return;
  if (!emitting) {
    std::fill(window.begin() + fill, window.end(), 0);
    AddWindow();
    emitting = true;
  }
  const int from = std::max(outPos, 0);
  const int to = std::min({fill, Nw, from + static_cast<int>(kDrainLimit)});
  for (int i = from; i < to; ++i)
    out.push_back(static_cast<int32_t>(std::clamp(acc[i], -2147483647.0, 2147483647.0)));
}

bool CStretchFilter::SetupLegacy(int fs) {
  for (Stretcher& s : m_legacy) {
    if (!s.Setup(fs, m_nParam[0], m_nParam[1], m_nParam[2])) {
      platform::AfxMessageBox(IDS_ENCODER_NO_MEMORY);
      return false;
    }
  }
  return true;
}

int CStretchFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  ClampParams();
  m_channels = effects::FrameChannels(in);
  m_rate = effects::SampleRateOf(in);
  if (Legacy()) {
    m_library.reset();
    if (!SetupLegacy(m_rate)) return 0;
  } else {
    try {
      m_library = std::make_unique<CTimeStretcher>();
      m_put.assign(kFloatBuffer, 0.0f);
      m_received.assign(kFloatBuffer, 0.0f);
    } catch (const std::bad_alloc&) {
      platform::AfxMessageBox(IDS_ENCODER_NO_MEMORY);
      return 0;
    }
    m_library->SetChannels(m_channels);
    m_library->SetSampleRate(m_rate);
    m_library->SetTempo(1000.0 / m_nParam[0]);
    m_library->SetPitchSemiTones(m_nParam[1] / 100.0);
    m_library->Clear();
  }
  m_framesIn = m_framesOut = 0;
  m_tail.clear();
  m_tailReady = false;
  m_bParamsChanged = 1;
  return 1;
}

int CStretchFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (Legacy()) return ProcessLegacy(in, out);
  return ProcessLibrary(in, out);
}

void CStretchFilter::Receive(std::vector<int32_t>& into, int64_t limit) {
  const unsigned frames = static_cast<unsigned>(m_received.size()) / static_cast<unsigned>(m_channels);
  for (;;) {
    const unsigned got = m_library->ReceiveSamples(m_received.data(), std::min(frames, kReceiveFrames));
    if (got == 0) return;
    const int64_t take = std::min<int64_t>(got, std::max<int64_t>(0, limit - m_framesOut));
    const size_t n = static_cast<size_t>(take) * m_channels;
    for (size_t i = 0; i < n; ++i) into.push_back(dsp::TruncToInt32(static_cast<double>(m_received[i]) * kFloatScale));
    m_framesOut += take;
  }
}

int CStretchFilter::ProcessLibrary(CWaveBuffer* in, CWaveBuffer* out) {
  if (!m_library) return 0;
  if (m_bParamsChanged) {
    m_library->SetTempo(1000.0 / m_nParam[0]);
    m_library->SetPitchSemiTones(m_nParam[1] / 100.0);
    m_bParamsChanged = 0;
  }
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  if (!x || !end) return 1;
  const size_t samples = static_cast<size_t>(end - x) / m_channels * m_channels;
  if (m_bBypass) {
    // The input passes unchanged and the stretcher is not fed, so Finish adds nothing to it.
    for (size_t i = 0; i < samples; ++i)
      if (!out->WriteSample(x[i])) return 0;
    return 1;
  }
  // The block goes to the library in pieces of the float buffer, whatever its size.
  const size_t piece = m_put.size() / m_channels * m_channels;
  for (size_t done = 0; done < samples; done += piece) {
    const size_t n = std::min(piece, samples - done);
    for (size_t i = 0; i < n; ++i) m_put[i] = static_cast<float>(x[done + i] / kFloatScale);
    m_library->PutSamples(m_put.data(), static_cast<unsigned>(n / m_channels));
    m_framesIn += static_cast<int64_t>(n / m_channels);
    m_scratch.clear();
    Receive(m_scratch);
    for (int32_t v : m_scratch)
      if (!out->WriteSample(v)) return 0;
  }
  return 1;
}

void CStretchFilter::Interleave(std::vector<int32_t>& into) {
  const size_t frames = m_channels == 2 ? std::min(m_out[0].size(), m_out[1].size()) : m_out[0].size();
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < m_channels; ++c) into.push_back(m_out[c][i]);
  // Both channels' records run alike, so they produce alike; nothing of either is dropped.
  for (int c = 0; c < m_channels; ++c) m_out[c].erase(m_out[c].begin(), m_out[c].begin() + frames);
}

int CStretchFilter::ProcessLegacy(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    if (!SetupLegacy(m_rate)) return 0;
    for (auto& o : m_out) o.clear();
    m_bParamsChanged = 0;
  }
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  if (!x || !end) return 1;
  const size_t frames = static_cast<size_t>(end - x) / m_channels;
  if (m_bBypass) {
    for (size_t i = 0; i < frames * m_channels; ++i)
      if (!out->WriteSample(x[i])) return 0;
    return 1;
  }
  for (int c = 0; c < m_channels; ++c) {
    m_in[c].resize(frames);
    for (size_t i = 0; i < frames; ++i) m_in[c][i] = x[i * m_channels + c];
    // The output grows with what the record makes: no input is left unconsumed.
    m_legacy[c].Run(m_in[c].data(), frames, m_out[c]);
  }
  m_scratch.clear();
  Interleave(m_scratch);
  for (int32_t v : m_scratch)
    if (!out->WriteSample(v)) return 0;
  return 1;
}

int CStretchFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* out) {
  if (!m_tailReady) {
    m_tail.clear();
    m_tailPos = 0;
    if (Legacy()) {
      if (!m_bBypass) {
        for (int c = 0; c < m_channels; ++c) m_legacy[c].Drain(m_out[c]);
        Interleave(m_tail);
      }
      for (Stretcher& s : m_legacy) s = Stretcher{};
      for (auto& o : m_out) o.clear();
    } else if (m_library) {
      // The stream's end: exactly the set factor times what was given. The library's flush pads
      // with a limited amount of silence, which a short input at a high rate does not get
      // through, so silence is given until the last frames have come out.
      const int64_t expected = std::llround(static_cast<double>(m_framesIn) * m_nParam[0] / 1000.0);
      m_library->Flush();
      Receive(m_tail, expected);
      std::fill(m_put.begin(), m_put.end(), 0.0f);
      const unsigned silence = static_cast<unsigned>(m_put.size()) / static_cast<unsigned>(m_channels);
      for (int rounds = 0; m_framesOut < expected && rounds < kPadRounds; ++rounds) {
        m_library->PutSamples(m_put.data(), silence);
        Receive(m_tail, expected);
      }
      m_library.reset();
      m_put = {};
      m_received = {};
    }
    m_tailReady = true;
  }
  return WriteTail(out);
}
