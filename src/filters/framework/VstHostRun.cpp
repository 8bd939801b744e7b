#include "filters/framework/VstHostRun.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "filters/framework/VstAbi.h"
#include "filters/framework/VstHost.h"

namespace {

// A plug-in's state larger than this is not copied to its other instances (they keep parameters).
constexpr vst::VstIntPtr kMostChunkBytes = 256 << 20;
// Parameters beyond this many are not kept in step between instances.
constexpr int kMostSyncedParameters = 1 << 16;
constexpr int kLongestDelaySeconds = 10;

// A plug-in's float as a sample: scaled, truncated toward zero, held inside the integer range (the
// sample writer clips it to the output's range). A value within the float's own rounding of a whole
// sample is that sample: a sample that went through the float conversion unchanged comes back as
// itself, not one step nearer zero.
int32_t ToSample(float value, int32_t clip) {
  double scaled = static_cast<double>(value) * clip;
  if (std::isnan(scaled)) return 0;
  const double nearest = std::round(scaled);
  if (std::fabs(scaled - nearest) <= std::fabs(scaled) * 0x1p-23) scaled = nearest;
  return static_cast<int32_t>(std::clamp(scaled, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                         static_cast<double>(std::numeric_limits<int32_t>::max())));
}

int Declared(int32_t count) { return std::max(count, 0); }

// A second instance starts where the first is: its state (a chunk, where the plug-in keeps one) and
// its program; the parameters follow through the run's parameter sync.
void CopyState(CEffect& from, CEffect& to) {
  if (from.HasFlag(vst::effFlagsProgramChunks) && to.HasFlag(vst::effFlagsProgramChunks)) {
    void* data = nullptr;
    const vst::VstIntPtr size = from.Dispatch(vst::effGetChunk, 0, 0, &data);
    if (data && size > 0 && size <= kMostChunkBytes) {
      // The plug-in's buffer is its own until its next call: the other instance gets a copy.
      std::vector<unsigned char> copy(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
      to.Dispatch(vst::effSetChunk, 0, size, copy.data());
      return;
    }
  }
  to.Dispatch(vst::effSetProgram, 0, from.Dispatch(vst::effGetProgram));
}

}  // namespace

int CVstHostRun::LanesFor(const CEffect& plugin, int channels) {
  if (channels <= 1) return 1;
  const vst::AEffect* effect = plugin.Effect();
  return std::min(Declared(effect->numInputs), Declared(effect->numOutputs)) >= channels ? 1 : channels;
}

int64_t CVstHostRun::DelayOf(const CEffect& plugin, int sampleRate) {
  const int64_t delay = plugin.Effect()->initialDelay;
  if (delay < 0 || delay > static_cast<int64_t>(std::max(sampleRate, 1)) * kLongestDelaySeconds) return 0;
  return delay;
}

bool CVstHostRun::Start(const std::vector<CEffect*>& lanes, int channels, int sampleRate, int64_t maxFrames,
                        std::string* error) {
  m_lanes = lanes;
  if (m_lanes.empty() || !m_lanes[0]) return false;
  const vst::AEffect* effect = m_lanes[0]->Effect();
  if (effect->numInputs > kMostPluginChannels || effect->numOutputs > kMostPluginChannels) {
    if (error)
      *error = "The plug-in asks for " + std::to_string(effect->numInputs) + " inputs and " +
               std::to_string(effect->numOutputs) + " outputs; a VST window runs plug-ins of at most " +
               std::to_string(kMostPluginChannels) + " each.";
    return false;
  }
  m_nChannels = std::max(channels, 1);
  m_nInputs = Declared(effect->numInputs);
  m_nOutputs = Declared(effect->numOutputs);
  m_nSampleRate = sampleRate;
  m_bDelayKnown = false;
  m_nDelay = m_nToDrop = 0;
  m_nMaxFrames = std::max<int64_t>(maxFrames, 1);
  const auto frames = static_cast<size_t>(m_nMaxFrames);
  m_in.assign(static_cast<size_t>(m_nInputs), std::vector<float>(frames));
  m_out.assign(static_cast<size_t>(m_nOutputs), std::vector<float>(frames));
  m_inPointers.clear();
  m_outPointers.clear();
  for (auto& buffer : m_in) m_inPointers.push_back(buffer.data());
  for (auto& buffer : m_out) m_outPointers.push_back(buffer.data());
  // A plug-in without inputs or outputs still gets a valid pointer array.
  m_inPointers.push_back(nullptr);
  m_outPointers.push_back(nullptr);
  m_result.assign(static_cast<size_t>(m_nChannels), std::vector<float>(frames));
  m_dryOut.assign(static_cast<size_t>(m_nChannels), std::vector<float>(frames));
  m_dry.assign(static_cast<size_t>(m_nChannels), std::vector<float>());
  m_dryPos = 0;
  for (size_t lane = 1; lane < m_lanes.size(); ++lane) CopyState(*m_lanes[0], *m_lanes[lane]);
  m_synced.assign(static_cast<size_t>(std::min(Declared(effect->numParams), kMostSyncedParameters)),
                  std::numeric_limits<float>::quiet_NaN());
  return true;
}

void CVstHostRun::SyncParameters() {
  if (m_lanes.size() < 2) return;
  for (size_t j = 0; j < m_synced.size(); ++j) {
    const auto index = static_cast<int32_t>(j);
    const float value = m_lanes[0]->GetParameter(index);
    if (value == m_synced[j]) continue;
    for (size_t lane = 1; lane < m_lanes.size(); ++lane) m_lanes[lane]->SetParameter(index, value);
    m_synced[j] = value;
  }
}

void CVstHostRun::RunLane(size_t lane, const int32_t* input, int64_t frames) {
  const int channels = m_nChannels;
  const bool perChannel = m_lanes.size() > 1;
  for (int i = 0; i < m_nInputs; ++i) {
    // The channel this input carries, or -1 for silence.
    int channel = -1;
    if (perChannel)
      channel = i == 0 ? static_cast<int>(lane) : -1;
    else if (i < channels)
      channel = i;
    else if (channels == 1 && i == 1)
      channel = 0;
    // Refilled every call: a plug-in may use its input buffers as scratch space.
    float* to = m_in[static_cast<size_t>(i)].data();
    if (channel < 0 || !input) {
      std::fill_n(to, frames, 0.0f);
    } else {
      for (int64_t k = 0; k < frames; ++k) to[k] = static_cast<float>(input[k * channels + channel] * m_scale);
    }
  }
  for (auto& buffer : m_out) std::fill_n(buffer.begin(), frames, 0.0f);
  CEffect& plugin = *m_lanes[lane];
  if (plugin.HasFlag(vst::effFlagsCanReplacing))
    plugin.ProcessReplacing(m_inPointers.data(), m_outPointers.data(), static_cast<int32_t>(frames));
  else
    plugin.Process(m_inPointers.data(), m_outPointers.data(), static_cast<int32_t>(frames));
  // The plug-in's first outputs are the channels (a plug-in without outputs leaves them to the
  // delayed input).
  if (perChannel) {
    if (m_nOutputs > 0) std::copy_n(m_out[0].begin(), frames, m_result[lane].begin());
  } else {
    for (int c = 0; c < std::min(channels, m_nOutputs); ++c)
      std::copy_n(m_out[static_cast<size_t>(c)].begin(), frames, m_result[static_cast<size_t>(c)].begin());
  }
}

void CVstHostRun::LearnDelay() {
  if (m_bDelayKnown) return;
  m_bDelayKnown = true;
  m_nDelay = m_nToDrop = DelayOf(*m_lanes[0], m_nSampleRate);
  for (auto& line : m_dry) line.assign(static_cast<size_t>(m_nDelay), 0.0f);
  m_dryPos = 0;
}

void CVstHostRun::Process(const int32_t* input, int64_t frames, int32_t clip, bool bypass,
                          std::vector<int32_t>& out) {
  if (m_lanes.empty() || frames <= 0) return;
  if (clip <= 0) clip = 1;
  m_scale = 1.0 / clip;
  SyncParameters();
  // Under bypass the plug-in still runs, so that its state goes on when bypass is switched off.
  for (size_t lane = 0; lane < m_lanes.size(); ++lane) RunLane(lane, input, frames);
  LearnDelay();

  // The input, delayed as the plug-in delays its output: what bypass writes, and what a channel
  // without a plug-in output keeps.
  const int channels = m_nChannels;
  const size_t ring = static_cast<size_t>(m_nDelay);
  const int covered = m_lanes.size() > 1 ? (m_nOutputs > 0 ? channels : 0) : std::min(channels, m_nOutputs);
  for (int c = 0; c < channels; ++c) {
    float* dry = m_dryOut[static_cast<size_t>(c)].data();
    float* line = m_dry[static_cast<size_t>(c)].data();
    size_t pos = m_dryPos;
    for (int64_t k = 0; k < frames; ++k) {
      float x = input ? static_cast<float>(input[k * channels + c] * m_scale) : 0.0f;
      if (ring) {
        std::swap(x, line[pos]);
        if (++pos == ring) pos = 0;
      }
      dry[k] = x;
    }
    if (c >= covered) std::copy_n(dry, frames, m_result[static_cast<size_t>(c)].begin());
  }
  if (ring) m_dryPos = static_cast<size_t>((m_dryPos + static_cast<size_t>(frames)) % ring);
  const std::vector<std::vector<float>>& result = bypass ? m_dryOut : m_result;

  const int64_t dropped = std::min(m_nToDrop, frames);
  m_nToDrop -= dropped;
  out.reserve(out.size() + static_cast<size_t>((frames - dropped) * channels));
  for (int64_t k = dropped; k < frames; ++k)
    for (int c = 0; c < channels; ++c) out.push_back(ToSample(result[static_cast<size_t>(c)][static_cast<size_t>(k)], clip));
}

void CVstHostRun::Drain(int32_t clip, bool bypass, std::vector<int32_t>& out) {
  if (m_lanes.empty()) return;
  // A run that never processed learns the delay now: it drops as much as it feeds.
  LearnDelay();
  for (int64_t left = m_nDelay; left > 0; left -= m_nMaxFrames)
    Process(nullptr, std::min(m_nMaxFrames, left), clip, bypass, out);
}
