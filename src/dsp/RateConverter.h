#pragma once
// One channel of sample-rate conversion through libsox's "rate" effect, driven by its start, flow,
// drain and stop handlers. Samples are the program's internal 24-bit values in int32.
#include <cstddef>
#include <cstdint>
#include <vector>

struct sox_effect_t;

class RateConverter {
 public:
  RateConverter() = default;
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;

  // quality 0, 1 or 2 (see the .cpp for the settings). False when the effect cannot start.
  bool Start(double inputRate, double outputRate, int quality);
  // Takes every input sample and appends all output ready so far.
  bool Flow(const int32_t* input, size_t count, std::vector<int32_t>& output);
  // After the last input: appends the rest of the output.
  bool Drain(std::vector<int32_t>& output);

 private:
  bool Collect(std::vector<int32_t>& output, size_t produced);
  sox_effect_t* m_effect = nullptr;
  bool m_started = false;
  std::vector<int32_t> m_in;   // the input in libsox's 32-bit scale
  std::vector<int32_t> m_out;  // one flow call's output
};
