#include "dsp/RateConverter.h"

#include <sox.h>

#include <algorithm>
#include <string>

#include "dsp/SoxLibrary.h"

namespace {
// Quality codes and the "rate" options that stand in for the band-limited and polyphase resamplers
// of the three settings (their roll-offs as bandwidths):
//   0  -m -b 80     medium quality, pass band to 80 % of Nyquist
//   1  -h -b 87.5   high quality, 87.5 %
//   2  -v -b 94     very high quality, 94 % (the Master setting of the batch and the wizard)
// Any other code is taken as 0.
struct RateOptions {
  const char* quality;
  const char* bandwidth;
};
constexpr RateOptions kRateOptions[] = {{"-m", "80"}, {"-h", "87.5"}, {"-v", "94"}};
constexpr size_t kFlowChunk = 8192;

int32_t ToSox(int32_t internal) { return static_cast<int32_t>(static_cast<uint32_t>(internal) << 8); }

int32_t FromSox(int32_t sample) {
  // Rounded to the nearest 24-bit value, as libsox rounds when it writes 24-bit files.
  const int64_t v = (static_cast<int64_t>(sample) + 128) >> 8;
  return static_cast<int32_t>(std::clamp<int64_t>(v, -8388608, 8388607));
}
}  // namespace

RateConverter::~RateConverter() {
  if (!m_effect) return;
  // An effect made outside a chain has no flows; as one flow it is stopped (its stop handler frees
  // the converter's buffers) and its private data freed. One that never started has nothing to stop.
  if (!m_started) m_effect->handler.stop = [](sox_effect_t*) { return static_cast<int>(SOX_SUCCESS); };
  m_effect->flows = 1;
  sox_delete_effect(m_effect);
}

bool RateConverter::Start(double inputRate, double outputRate, int quality) {
  dsp::EnsureSoxInitialised();
  const sox_effect_handler_t* handler = sox_find_effect("rate");
  if (!handler || inputRate <= 0 || outputRate <= 0) return false;
  m_effect = sox_create_effect(handler);
  if (!m_effect) return false;
  const RateOptions& o = kRateOptions[(quality >= 0 && quality <= 2) ? quality : 0];
  std::string rateText = std::to_string(static_cast<long long>(outputRate));
  char* args[] = {const_cast<char*>(o.quality), const_cast<char*>("-b"), const_cast<char*>(o.bandwidth),
                  rateText.data()};
  if (sox_effect_options(m_effect, 4, args) != SOX_SUCCESS) return false;
  sox_signalinfo_t in{};
  in.rate = inputRate;
  in.channels = 1;
  in.precision = 32;
  sox_signalinfo_t out = in;
  out.rate = outputRate;
  m_effect->in_signal = in;
  m_effect->out_signal = out;
  const int rc = m_effect->handler.start(m_effect);
  // Equal rates make the effect a no-op; the callers never ask for that.
  if (rc != SOX_SUCCESS) return false;
  m_started = true;
  m_out.resize(kFlowChunk);
  return true;
}

bool RateConverter::Collect(std::vector<int32_t>& output, size_t produced) {
  output.reserve(output.size() + produced);
  for (size_t i = 0; i < produced; ++i) output.push_back(FromSox(m_out[i]));
  return true;
}

bool RateConverter::Flow(const int32_t* input, size_t count, std::vector<int32_t>& output) {
  if (!m_effect) return false;
  m_in.resize(count);
  for (size_t i = 0; i < count; ++i) m_in[i] = ToSox(input[i]);
  size_t fed = 0;
  // The effect takes a whole input run once it has room for output; until then it only hands out
  // what it holds. Looping until every sample is in keeps all channels' converters in step.
  for (;;) {
    size_t isamp = count - fed;
    size_t osamp = m_out.size();
    if (m_effect->handler.flow(m_effect, m_in.data() + fed, m_out.data(), &isamp, &osamp) != SOX_SUCCESS) return false;
    Collect(output, osamp);
    fed += isamp;
    if (fed >= count && osamp < m_out.size()) return true;
    if (isamp == 0 && osamp == 0) return false;
  }
}

bool RateConverter::Drain(std::vector<int32_t>& output) {
  if (!m_effect) return false;
  for (;;) {
    size_t osamp = m_out.size();
    if (m_effect->handler.drain(m_effect, m_out.data(), &osamp) != SOX_SUCCESS) return false;
    Collect(output, osamp);
    if (osamp == 0) return true;
  }
}
