/*
 * Sends a dialog's run to the installed entry, or to the processing driver when there is none, and
 * hands out the current view hook or a no-op one; one mutex guards both replaceable settings.
 */
#include "filters/dialogs/FilterDialogServices.h"

#include "filters/framework/FilterDialogLink.h"
#include "filters/framework/ProcessingDriver.h"

#include <mutex>
#include <utility>

namespace {
std::mutex g_lock;
FilterRunEntry g_runEntry;
IFilterDialogViewHook g_noViewHook;
IFilterDialogViewHook* g_viewHook = nullptr;
}  // namespace

FilterRunEntry SetFilterRunEntry(FilterRunEntry entry) {
  std::lock_guard lock(g_lock);
  std::swap(g_runEntry, entry);
  return entry;
}

int RunFilterThroughFrame(int type, CFilterDialogLink* dialog, int preview, int channelMode) {
  FilterRunEntry entry;
  {
    // Copied out so the lock is free during the run: an entry that called SetFilterRunEntry would
    // otherwise lock the same non-recursive mutex twice.
    std::lock_guard lock(g_lock);
    entry = g_runEntry;
  }
  struct RunHold {
    CFilterDialogLink* dialog;
    explicit RunHold(CFilterDialogLink* d) : dialog(d) {
      if (dialog) dialog->HoldForRun(true);
    }
    ~RunHold() {
      if (dialog) dialog->HoldForRun(false);
    }
    RunHold(const RunHold&) = delete;
    RunHold& operator=(const RunHold&) = delete;
  } hold(dialog);
  // The hold ends in its destructor, after the result is known and also when the run throws.
  return entry ? entry(type, dialog, preview, channelMode) : ProcessingDriver().RunFilter(type, dialog, preview, channelMode);
}

IFilterDialogViewHook* SetFilterDialogViewHook(IFilterDialogViewHook* hook) {
  std::lock_guard lock(g_lock);
  return std::exchange(g_viewHook, hook);
}

IFilterDialogViewHook& FilterDialogViewHook() {
  std::lock_guard lock(g_lock);
  return g_viewHook ? *g_viewHook : g_noViewHook;
}
