#include "ui/AppLook.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

#include <algorithm>

namespace ui {
namespace {

// Windows-era styles draw disabled text twice, once offset in the light shade: on a dark look that
// copy is brighter than enabled text. Drawn flat, disabled text is just its (faint) palette colour.
class FlatDisabledTextStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_EtchDisabledText || hint == SH_DitherDisabledText) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

bool IsDark(const QColor& c) { return c.lightness() < 128; }

}  // namespace

QColor MixColour(const QColor& from, const QColor& to, double amount) {
  amount = std::clamp(amount, 0.0, 1.0);
  auto mix = [amount](int a, int b) { return static_cast<int>(a + (b - a) * amount + 0.5); };
  return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

QPalette LookPalette(const QColor& window, const QColor& base, const QColor& text, const QColor& highlight) {
  // Light, midlight, dark, mid and shadow derive from the window colour.
  QPalette p(window, window);
  const bool darkBase = IsDark(base);
  const QColor highlightedText = IsDark(highlight) ? QColor(Qt::white) : QColor(Qt::black);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Window, window);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Base, base);
    p.setColor(group, QPalette::AlternateBase, MixColour(base, window, 0.5));
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::Button, window);
    p.setColor(group, QPalette::ButtonText, text);
    p.setColor(group, QPalette::BrightText, darkBase ? QColor(255, 120, 120) : QColor(200, 0, 0));
    p.setColor(group, QPalette::Highlight, highlight);
    p.setColor(group, QPalette::HighlightedText, highlightedText);
    p.setColor(group, QPalette::ToolTipBase, base);
    p.setColor(group, QPalette::ToolTipText, text);
    p.setColor(group, QPalette::PlaceholderText, MixColour(text, base, 0.5));
    // Links stay readable on the base they are shown on (help pages, task links).
    p.setColor(group, QPalette::Link, darkBase ? QColor(120, 180, 255) : QColor(0, 70, 170));
    p.setColor(group, QPalette::LinkVisited, darkBase ? QColor(200, 150, 255) : QColor(110, 40, 150));
  }
  const QColor faint = MixColour(text, window, 0.55);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Link,
                                   QPalette::LinkVisited, QPalette::HighlightedText})
    p.setColor(QPalette::Disabled, role, faint);
  // A style that still etches would draw its copy in the light shade: make that copy vanish.
  p.setColor(QPalette::Disabled, QPalette::Light, window);
  p.setColor(QPalette::Disabled, QPalette::Highlight, MixColour(highlight, window, 0.6));
  return p;
}

void ApplyLook(const QString& styleName, const QPalette& palette) {
  QStyle* base = QStyleFactory::create(styleName);
  if (!base) base = QStyleFactory::create("Fusion");
  if (base) QApplication::setStyle(new FlatDisabledTextStyle(base));
  QApplication::setPalette(palette);
}

}  // namespace ui
