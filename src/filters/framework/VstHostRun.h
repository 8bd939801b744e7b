#pragma once
// One run of a VST plug-in over a file's interleaved channels, as the host filter drives it block
// by block. The plug-in gets as many input and output buffers as it declares: the file's channels
// go to its first inputs and silence to the rest (a mono file feeds its one channel to the first
// two), its first outputs come back and the rest are dropped. A plug-in with fewer inputs or
// outputs than the file has channels runs once per channel, each channel through an instance of
// its own (lane c: channel c into input 0, output 0 back), so no channel is silenced and no state
// is shared between channels. The delay the plug-in reports is compensated: the first `delay`
// frames it puts out are dropped and as many frames of silence are fed after the input ends, so
// the output lines up with the input sample for sample and keeps its length.
#include <cstdint>
#include <string>
#include <vector>

class CEffect;

class CVstHostRun {
 public:
  // The most input or output buffers a plug-in may ask for.
  static constexpr int kMostPluginChannels = 256;

  // Instances a run over `channels` channels needs: 1 when the plug-in has at least as many
  // inputs and outputs as the file has channels, else one per channel.
  static int LanesFor(const CEffect& plugin, int channels);
  // The plug-in's delay in frames as the run compensates it: the reported initialDelay, 0 when
  // negative or beyond ten seconds at `sampleRate` (no plug-in delays that much: such a figure is
  // not believed, and must not cost memory or shift the file).
  static int64_t DelayOf(const CEffect& plugin, int sampleRate);

  // Prepares a run: `lanes` are the instances (the first is the filter's own; the others get its
  // state), `channels` the file's, `sampleRate` the run's, `maxFrames` the most frames one call
  // processes. False (with `error`) when the plug-in declares more buffers than a run can give.
  bool Start(const std::vector<CEffect*>& lanes, int channels, int sampleRate, int64_t maxFrames, std::string* error);
  // Runs `frames` frames (at most maxFrames) through the plug-in (`input` null: silence) and appends
  // the samples that are due to `out`: fewer than given while the delay is being dropped. `clip`
  // is the input's clip maximum, the float scale: 1.0 is `clip`. With `bypass` the input comes out
  // instead, delayed alike, so a run may switch either way.
  void Process(const int32_t* input, int64_t frames, int32_t clip, bool bypass, std::vector<int32_t>& out);
  // Appends the last frames the plug-in's delay holds, fed silence after the input's end.
  void Drain(int32_t clip, bool bypass, std::vector<int32_t>& out);
  // The delay the run compensates (known once the plug-in has processed, or drained).
  int64_t Delay() const { return m_nDelay; }
  int Channels() const { return m_nChannels; }

 private:
  // Brings every other lane to lane 0's parameter values when they changed (the editor shows
  // lane 0, and a user may move its controls during a run).
  void SyncParameters();
  void RunLane(size_t lane, const int32_t* input, int64_t frames);
  // Takes the plug-in's delay as it reports it now. Plug-ins apply a setting (a change to a
  // linear-phase mode) when they next process, and report the delay it brings only then: it is read
  // after the run's first call, before anything came out.
  void LearnDelay();

  std::vector<CEffect*> m_lanes;
  int m_nChannels = 1;
  int m_nInputs = 0;   // buffers the plug-in declares
  int m_nOutputs = 0;
  double m_scale = 1.0;  // 1 / the clip maximum of the call
  int m_nSampleRate = 44100;
  int64_t m_nMaxFrames = 1;
  bool m_bDelayKnown = false;
  int64_t m_nDelay = 0;
  int64_t m_nToDrop = 0;  // output frames still to drop at the start
  std::vector<std::vector<float>> m_in, m_out;  // the plug-in's planar buffers
  std::vector<float*> m_inPointers, m_outPointers;
  std::vector<std::vector<float>> m_result;  // per channel, this call's output
  // The input delayed as the plug-in delays it, per channel (a ring of m_nDelay frames), and this
  // call's part of it: what bypass writes, and what a channel without a plug-in output keeps.
  std::vector<std::vector<float>> m_dry, m_dryOut;
  size_t m_dryPos = 0;
  std::vector<float> m_synced;  // lane 0's parameter values the other lanes have
};
