/*
 * Maps numerical result codes to message boxes, with a once-per-run variant gated by a global
 * flag.
 */
#include "dsp/NumericalToolkit.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"

namespace dsp {

int ReportNumericalError(int result) {
  const char* text = nullptr;
  switch (result) {
    case kNumericalSingular: text = "Estimation failed. Singular Matrix"; break;
    case kNumericalNoParameters: text = "lfit: no parameters to be fitted"; break;
    case kNumericalNoMemory: text = "Estimation failed. Out of memory"; break;
    // Success and unlisted codes show nothing.
    default: return 0;
  }
  return platform::MessageBox(text, "Error", platform::MB_OK);
}

int ReportNumericalErrorOncePerRun(int result) {
  // Success is tested first so that it does not use up the single report; exchange then sets the
  // flag and returns its old value.
  if (result == kNumericalOk || g_NumericalErrorReported.exchange(1) != 0) return 0;
  return ReportNumericalError(result);
}

}  // namespace dsp
