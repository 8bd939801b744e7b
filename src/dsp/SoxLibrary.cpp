/*
 * Guards libsox start-up with call_once; concurrent first callers wait until it finishes.
 */
#include "dsp/SoxLibrary.h"

#include <sox.h>

#include <mutex>

namespace dsp {

void EnsureSoxInitialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    sox_get_globals()->verbosity = 0;
    sox_init();
  });
}

}  // namespace dsp
