#pragma once
// The six status indicators of the main frame: what each shows for the active view.
#include <functional>
#include <optional>
#include <string>

#include "app/Framework.h"
#include "resources/ResourceIds.h"

namespace app {

// The indicator ids in pane order (pane 0, the message pane, has none).
inline constexpr unsigned kIndicatorIds[] = {ID_INDICATOR_CHANNELS, ID_INDICATOR_RATE,      ID_INDICATOR_BITS,
                                             ID_INDICATOR_CURSOR,   ID_INDICATOR_SELECTION, ID_INDICATOR_DISKFREE};

struct IndicatorState {
  bool unchanged = false;  // leave the pane as it is
  bool enabled = true;
  std::string text;
};

// `active` is null when no MDI child is active. While a filter runs (`filterBusy`) only the cursor
// time changes; the free-space pane stays while playing (101) or recording (104).
IndicatorState UpdateIndicator(unsigned id, const IndicatorSource* active, bool filterBusy, int transportState,
                               const std::function<std::string()>& diskFreeText);

// The cursor-time pane's text for the active view.
std::string CursorTimeText(const IndicatorSource* active);

}  // namespace app
