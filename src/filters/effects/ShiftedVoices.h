#pragma once
// The shared core of the effects that mix pitch-shifted copies of the input (tempo 1) with the
// input or with each other: the sub-harmonic and overtone synthesisers and the voice garbler.
// Every input sample waits in a dry queue, and what each shifter gives back waits in that voice's
// own queue, so that output sample n is made of the n-th dry sample and the n-th sample of every
// voice, however many frames the library returns per call. Nothing is ever read outside the
// data, the output is exactly as long as the input and its end is in order.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "filters/effects/EffectFilter.h"
#include "filters/effects/TimeStretcher.h"

class CShiftedVoices {
 public:
  // The most samples handed to a shifter in one call: a block of any size goes in pieces.
  static constexpr size_t kPieceSamples = 32768;
  // Received floats to the 24-bit scale.
  static constexpr double kFloatScale = 8388608.0;

  // `voices` shifters for `channels` (1 or 2) at `rate`, tempo 1, cleared, and the work buffers.
  // False when memory could not be had (nothing is then started).
  bool Start(int voices, int channels, int rate);
  // Frees the shifters and buffers.
  void End();
  bool Started() const { return !m_voices.empty(); }
  int Channels() const { return m_channels; }
  CTimeStretcher& Shifter(int voice) { return *m_voices[static_cast<size_t>(voice)].shifter; }
  // The voice's stream starts `samples` late: silence comes first.
  void DelayVoice(int voice, size_t samples) { m_voices[static_cast<size_t>(voice)].received.resize(samples, 0.0); }

  // Queues the block's dry samples and hands prepare(channel, sample) (24-bit scale) to every
  // shifter, then takes what each has, `framesPerCall` at most per call. `onReceiveCall` runs
  // before every round of receive calls.
  template <class Prepare>
  void Put(const int32_t* x, size_t samples, Prepare&& prepare, unsigned framesPerCall,
           const std::function<void()>& onReceiveCall = {}) {
    const size_t piece = m_put.size() / static_cast<size_t>(m_channels) * static_cast<size_t>(m_channels);
    for (size_t done = 0; done < samples; done += piece) {
      const size_t n = std::min(piece, samples - done);
      for (size_t i = 0; i < n; ++i) {
        const int c = static_cast<int>(i % static_cast<size_t>(m_channels));
        m_dry.push_back(x[done + i]);
        m_put[i] = static_cast<float>(prepare(c, x[done + i]) / kFloatScale);
      }
      for (Voice& v : m_voices)
        v.shifter->PutSamples(m_put.data(), static_cast<unsigned>(n / static_cast<size_t>(m_channels)));
      Receive(framesPerCall, onReceiveCall);
    }
  }
  // The end of the stream: every shifter gives out what it still holds.
  void Flush(unsigned framesPerCall);

  // Appends make(channel, dry, voices) for every dry sample whose voices have all arrived (voices
  // in the 24-bit scale). With `toTheEnd` every dry sample left is made, a voice that has not
  // arrived counting as silence.
  using MakeSample = std::function<int32_t(int channel, int32_t dry, const double* voices)>;
  void Pair(std::vector<int32_t>& into, const MakeSample& make, bool toTheEnd = false);

 private:
  void Receive(unsigned framesPerCall, const std::function<void()>& onReceiveCall);

  struct Voice {
    std::unique_ptr<CTimeStretcher> shifter;
    std::deque<double> received;
  };
  std::vector<Voice> m_voices;
  std::vector<float> m_put, m_take;
  std::deque<int32_t> m_dry;
  int m_channels = 1;
  size_t m_paired = 0;  // samples made since Start (gives each its channel)
};

// The filters built on shifted voices: their Start, block and Finish around CShiftedVoices.
class CShiftedVoicesFilter : public CEffectFilter {
 public:
  // Set when the writer clipped; the dialog's timer reads and clears it.
  bool m_bClipped = false;

 protected:
  // The run's channels and rate, `voices` shifters, the clip flag cleared and the parameters
  // marked changed. False (with the message shown) without memory.
  bool StartVoices(int voices, CWaveBuffer* in);
  // One block: every sample through prepare(channel, sample) to the shifters, and what is
  // complete written as make(channel, dry, voices). 0 when the writer refused.
  template <class Prepare>
  int PutAndWrite(CWaveBuffer* in, CWaveBuffer* out, Prepare&& prepare, unsigned framesPerCall,
                  const CShiftedVoices::MakeSample& make, const std::function<void()>& onReceiveCall = {}) {
    const int32_t* x = in->GetReadPtr();
    const int32_t* end = in->GetEndPtr();
    if (!x || !end) return 1;
    const size_t samples = static_cast<size_t>(end - x) / m_channels * m_channels;
    m_voices.Put(x, samples, prepare, framesPerCall, onReceiveCall);
    m_scratch.clear();
    m_voices.Pair(m_scratch, make);
    for (int32_t v : m_scratch)
      if (!out->WriteSample(v)) return 0;
    NoteClipping();
    return 1;
  }
  // The end: the shifters drained, every dry sample left made (a voice not given back counts as
  // silence), written block by block into a chain link; `drain` false writes nothing more.
  int FinishVoices(CWaveBuffer* out, const CShiftedVoices::MakeSample& make, bool drain = true);
  void NoteClipping();

  CShiftedVoices m_voices;
  int m_channels = 1;
  int m_fs = 44100;

 private:
  std::vector<int32_t> m_scratch;  // one block's output
};
