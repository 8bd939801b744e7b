#pragma once
// Where a dialog opens when it has no place of its own: beside the window it belongs to, inside the
// screen, and past that window's other open dialogs.
#include <QRect>

#include <vector>

namespace ui {

// Where a new dialog whose frame is `frame` opens for a parent window whose frame is `parent`: beside
// it, on its right where the screen area has room, else on its left, else where it stands; moved on
// one `step` down and right past each frame of `open` (the parent's dialogs already open) it would
// cover, so that a chain's dialogs cascade; always inside `area`.
QRect PlacedBeside(const QRect& frame, const QRect& parent, const QRect& area, const std::vector<QRect>& open,
                   int step);

}  // namespace ui
