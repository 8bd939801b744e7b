/*
 * Implements the shared helpers that are not inline: corner limiting, locale-free number lists for
 * presets, and the end of a run. By default Finish has nothing to drain, while WriteTail lets an
 * effect hand out m_tail over several calls, with m_tailPos keeping the place.
 */
#include "filters/effects/EffectFilter.h"

#include <charconv>

namespace effects {

double LimitCorner(double f, int fs, double lowest) {
  if (std::isnan(f) || f < lowest) f = lowest;
  if (f >= fs / 2) f = kCornerLimit * fs / 2;
  return f;
}

namespace {
// "%g" in the C locale, whatever the user's locale.
std::string FormatG(double v) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}
}  // namespace

std::string FormatValuesWithTrailingCommas(const double* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += FormatG(values[i]) + ",";
  return text;
}

std::string FormatValuesCommaSeparated(const double* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ",";
    text += FormatG(values[i]);
  }
  return text;
}

}  // namespace effects

int CEffectFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  m_nFinishState = kFinishDone;
  return 1;
}

int CEffectFilter::WriteTail(CWaveBuffer* out) {
  size_t written = 0;
  for (; m_tailPos < m_tail.size(); ++m_tailPos, ++written) {
    if (!out->WriteSample(m_tail[m_tailPos])) {
      // A refusal of the call's very first sample ends the finish, since asking for another call
      // could repeat without progress.
      m_nFinishState = written > 0 ? kFinishAgain : kFinishDone;
      return 0;
    }
  }
  m_nFinishState = kFinishDone;
  m_tail = {};
  m_tailPos = 0;
  m_tailReady = false;
  return 1;
}
