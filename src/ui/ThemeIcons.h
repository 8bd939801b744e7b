#pragma once
// Icons from the desktop's icon theme by their freedesktop names (document-open, edit-cut,
// media-playback-start, zoom-in ...), so toolbars and task links look like the user's other
// programs. Where the desktop sets no theme, or its theme lacks a name, the packaged Adwaita theme
// answers; the program draws its own picture only where no standard name exists or no theme has it.
#include <QIcon>

namespace ui {

// The theme installed as the fallback (Debian's adwaita-icon-theme).
inline constexpr const char* kFallbackIconTheme = "Adwaita";
// Where Debian installs icon themes.
inline constexpr const char* kPackagedIconFolder = "/usr/share/icons";

// The theme's icon for `name`; `drawn` when `name` is null or empty, or no theme holds it.
QIcon ThemeIcon(const char* name, const QIcon& drawn);

}  // namespace ui
