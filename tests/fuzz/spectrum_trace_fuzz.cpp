// A spectrum trace file from any source must parse without a fault, and whatever it yields stays
// within the bounds the analyser relies on; a trace written from it parses back to the same count.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "views/model/SpectrumTrace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto trace = ParseSpectrumTrace(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!trace) return 0;
  if (trace->fftSize < kTraceMinFftSize || trace->fftSize > kTraceMaxFftSize) __builtin_trap();
  if (trace->freq.size() != trace->amp.size() || trace->freq.size() > static_cast<size_t>(trace->fftSize))
    __builtin_trap();
  const int count = static_cast<int>(trace->freq.size());
  const auto again = ParseSpectrumTrace(
      FormatSpectrumTrace({trace->fftSize, 1, 44100}, trace->freq.data(), trace->amp.data(), count));
  if (!again || again->freq.size() != trace->freq.size()) __builtin_trap();
  return 0;
}
