#include "ui/ThemeIcons.h"

namespace ui {
namespace {

void UsePackagedThemeWhereNeeded() {
  static const bool done = [] {
    // Without a desktop (a bare X server, a window manager of its own) Qt knows no theme or only
    // the unthemed "hicolor" set: the packaged theme is then the theme itself, else the fallback
    // behind the desktop's own.
    // The packaged theme's folder, where a platform without a desktop does not look by itself.
    QStringList paths = QIcon::themeSearchPaths();
    if (!paths.contains(kPackagedIconFolder)) QIcon::setThemeSearchPaths(paths << kPackagedIconFolder);
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == "hicolor")
      QIcon::setThemeName(kFallbackIconTheme);
    else
      QIcon::setFallbackThemeName(kFallbackIconTheme);
    return true;
  }();
  (void)done;
}

}  // namespace

QIcon ThemeIcon(const char* name, const QIcon& drawn) {
  if (!name || !*name) return drawn;
  UsePackagedThemeWhereNeeded();
  const QString themeName = QString::fromLatin1(name);
  return QIcon::hasThemeIcon(themeName) ? QIcon::fromTheme(themeName) : drawn;
}

}  // namespace ui
