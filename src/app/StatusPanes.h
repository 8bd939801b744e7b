#pragma once
// The six status indicators of the main frame: what each shows for the active view.
#include <functional>
#include <optional>
#include <string>

#include "app/Framework.h"

namespace app {

// The indicator ids in pane order (pane 0, the message pane, has none).
inline constexpr unsigned kIndicatorIds[] = {59145, 59146, 59147, 59148, 59149, 59150};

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
