#pragma once
// Spectrum trace files (".spt"): the analyser's spectrum stored as XML-like text and read back as
// a reference trace. The format's two settings tags hold a blank ("FFT Size", "Sample Rate"),
// which ordinary XML readers reject, so the file is written and read here: the writer gives the
// exact bytes other readers of the format expect (CR LF after each element, no indentation,
// numbers as "%g" in the C locale); the reader takes every file as hostile input and bounds what
// it keeps.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kTraceMinFftSize = 64;
inline constexpr int kTraceMaxFftSize = 131072;
inline constexpr size_t kTraceMaxFileBytes = 32u << 20;

struct SpectrumTraceSettings {
  int fftSize = 0;
  int decimation = 1;
  int sampleRate = 0;
};

// The file's text for `count` points: point i holds freq[i] in Hz and amp[i] in dB.
std::string FormatSpectrumTrace(const SpectrumTraceSettings& settings, const double* freq,
                                const double* amp, int count);

// Writes the file through a temporary file renamed over the old one, so a failed save leaves
// the old file intact. False when it cannot be written (the caller shows message 1515).
bool SaveSpectrumTrace(const std::string& path, const SpectrumTraceSettings& settings,
                       const double* freq, const double* amp, int count);

// A loaded reference trace: at most fftSize points; none read leaves the reference hidden.
struct SpectrumReferenceTrace {
  int fftSize = 0;
  std::vector<double> freq;
  std::vector<double> amp;
};

// nullopt when the text is not well-formed, its root is not "VXSpectrum" with "spVersion" "1.0",
// it has no "Settings", or its FFT size lies outside 64 .. 131072: the caller then keeps its
// current reference trace. Otherwise the old reference is replaced by the result.
std::optional<SpectrumReferenceTrace> ParseSpectrumTrace(std::string_view text);
// The same for a file; nullopt as well when it cannot be read or exceeds kTraceMaxFileBytes.
std::optional<SpectrumReferenceTrace> LoadSpectrumTrace(const std::string& path);

// "Save Right Trace" stores the second trace, which holds data only after a pass with the dual
// display on; before that the file would hold zeros, as if the right channel were silent. The
// string id of the refusal to show, or 0 when the save may go ahead.
unsigned SpectrumTraceSaveRefusal(bool rightTrace, bool secondTraceFilled);
