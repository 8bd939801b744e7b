/*
 * Keeps pitch-shifted voices aligned with the dry input by queueing both. Receive empties the
 * shifters into per-voice queues, and Pair takes one sample from each queue together with one dry
 * sample. The filter half wraps this: StartVoices prepares a run, and FinishVoices flushes the
 * shifters once and then writes the stored tail, over several calls if need be.
 */
#include "filters/effects/ShiftedVoices.h"

#include <algorithm>
#include <new>

#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "resources/StringTable.h"

// Ends any earlier run first, so old queues cannot leak into the new one. A failed allocation also
// goes through End, which leaves Started false.
bool CShiftedVoices::Start(int voices, int channels, int rate) {
  End();
  m_channels = channels == 2 ? 2 : 1;
  try {
    m_voices.resize(static_cast<size_t>(std::max(voices, 1)));
    for (Voice& v : m_voices) {
      v.shifter = std::make_unique<CTimeStretcher>();
      v.shifter->SetChannels(m_channels);
      v.shifter->SetSampleRate(rate);
      v.shifter->SetTempo(1.0);
      v.shifter->Clear();
    }
    m_put.assign(kPieceSamples, 0.0f);
    m_take.assign(kPieceSamples, 0.0f);
  } catch (const std::bad_alloc&) {
    End();
    return false;
  }
  return true;
}

void CShiftedVoices::End() {
  m_voices.clear();
  m_put = {};
  m_take = {};
  m_dry.clear();
  m_paired = 0;
}

void CShiftedVoices::Receive(unsigned framesPerCall, const std::function<void()>& onReceiveCall) {
  // Limited by the work buffer: 32768 samples hold 16384 stereo frames.
  const unsigned most = std::min<unsigned>(framesPerCall, static_cast<unsigned>(m_take.size()) / m_channels);
  for (bool more = true; more;) {
    if (onReceiveCall) onReceiveCall();
    // Rounds repeat until no voice returns anything.
    more = false;
    for (Voice& v : m_voices) {
      const unsigned got = v.shifter->ReceiveSamples(m_take.data(), most);
      v.received.insert(v.received.end(), m_take.begin(), m_take.begin() + static_cast<long>(got) * m_channels);
      more = more || got > 0;
    }
  }
}

void CShiftedVoices::Flush(unsigned framesPerCall) {
  for (Voice& v : m_voices) v.shifter->Flush();
  Receive(framesPerCall, {});
}

void CShiftedVoices::Pair(std::vector<int32_t>& into, const MakeSample& make, bool toTheEnd) {
  std::vector<double> voices(m_voices.size());
  while (!m_dry.empty()) {
    bool complete = true;
    for (const Voice& v : m_voices) complete = complete && !v.received.empty();
    // Without toTheEnd the slowest voice sets the pace; the dry samples wait for the next call.
    if (!complete && !toTheEnd) return;
    for (size_t i = 0; i < m_voices.size(); ++i) {
      std::deque<double>& q = m_voices[i].received;
      voices[i] = q.empty() ? 0.0 : q.front() * kFloatScale;
      if (!q.empty()) q.pop_front();
    }
    // The count runs on between calls, so a call may begin on the right channel.
    const int c = static_cast<int>(m_paired++ % static_cast<size_t>(m_channels));
    into.push_back(make(c, m_dry.front(), voices.data()));
    m_dry.pop_front();
  }
}

bool CShiftedVoicesFilter::StartVoices(int voices, CWaveBuffer* in) {
  ClampParams();
  m_channels = effects::FrameChannels(in);
  m_fs = effects::SampleRateOf(in);
  m_bClipped = false;
  m_tail.clear();
  m_tailReady = false;
  m_bParamsChanged = 1;
  if (!m_voices.Start(voices, m_channels, m_fs)) {
    platform::AfxMessageBox(IDS_ENCODER_NO_MEMORY);
    return false;
  }
  return true;
}

void CShiftedVoicesFilter::NoteClipping() {
  if (g_Clipped.exchange(0)) m_bClipped = true;
}

// May be called repeatedly until the tail is written; m_tailReady keeps it from being made twice.
int CShiftedVoicesFilter::FinishVoices(CWaveBuffer* out, const CShiftedVoices::MakeSample& make, bool drain) {
  if (!m_tailReady) {
    m_tail.clear();
    m_tailPos = 0;
    if (m_voices.Started() && drain) {
      m_voices.Flush(4096);
      m_voices.Pair(m_tail, make, true);
    }
    // The tail is complete by now, so the shifters can be freed before it is written.
    m_voices.End();
    m_tailReady = true;
  }
  const int result = WriteTail(out);
  NoteClipping();
  return result;
}
