/*
 * Settings values copied at construction take effect at initialisation: a pattern brush is built,
 * the controls are walked and given it through their palettes, and the outcome is remembered so
 * that each later show repeats the walk. A brush without a style stands for "no skin". The
 * themed-button flag is shared by the whole process and is set before the walk, which reads it to
 * decide about push buttons.
 */
#include "ui/FancyDialog.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>

#include <atomic>

#include "ui/QtPlatform.h"
#include "ui/SkinArt.h"
#include "ui/SliderCtrl.h"

namespace ui {
namespace {
std::atomic<bool> g_theming{false};

void PaintOn(QWidget* w, const QBrush& brush) {
  QPalette pal = w->palette();
  pal.setBrush(QPalette::Window, brush);
  w->setPalette(pal);
  // Buttons fill their background from the Button role; check boxes and radio buttons must show
  // the skin like a static text does.
  w->setBackgroundRole(QPalette::Window);
  // Without this flag Qt lets the parent show through a plain child widget and the brush set above
  // would not be filled in.
  w->setAutoFillBackground(true);
}
}  // namespace

void EnableWindowsTheming(bool enable) { g_theming = enable; }
bool IsWindowsThemingEnabled() { return g_theming; }

QBrush MakePatternBrush(int bitmapId) {
  QPixmap tile = LoadBitmap(bitmapId);
  // The empty brush has the style Qt::NoBrush, which callers test to learn that no pattern was
  // loaded.
  return tile.isNull() ? QBrush() : QBrush(tile);
}

void SetBackgroundColor(QWidget* dialog, COLORREF color) {
  QPalette pal = dialog->palette();
  pal.setColor(QPalette::Window, ColorOf(color));
  dialog->setPalette(pal);
  dialog->setAutoFillBackground(true);
  dialog->update();
}

void ColourControls(QWidget* dialog, const QBrush& brush) {
  if (brush.style() == Qt::NoBrush) return;
  // The search is recursive, so the inner widgets of combo boxes and spin boxes turn up too and
  // are sorted out below.
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    // Edit boxes keep their opaque default; so do lists and scroll bars, which are not statics.
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractScrollArea*>(w) ||
        qobject_cast<QScrollBar*>(w))
      continue;
    if (w->parentWidget() &&
        (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
      continue;  // the inner parts of composite controls
    // A push button is also a QAbstractButton, so the loop must go on even when it is left
    // unpainted, or the last test would skin it.
    if (auto* button = qobject_cast<QPushButton*>(w)) {
      if (!IsWindowsThemingEnabled()) PaintOn(button, brush);
      continue;
    }
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w) || qobject_cast<QComboBox*>(w) ||
        qobject_cast<QSlider*>(w) || qobject_cast<QLabel*>(w))
      PaintOn(w, brush);
  }
}

CFancyDialog::CFancyDialog(unsigned templateId) : CDialog(templateId, nullptr) {
  const CVxGlobals& g = GetGlobals();
  SkinBitmapId = g.SkinBitmapId;
  SkinImageId = g.SkinImageId;
  SkinBackColor = g.SkinBackColor;
  DefaultColors = g.DefaultColors;
  m_nHelpId = templateId;
}

bool CFancyDialog::OnInitDialog() {
  if (DefaultColors == 0) {
    m_brush = MakePatternBrush(SkinBitmapId);
    SetBackgroundColor(this, SkinBackColor);
  }
  CDialog::OnInitDialog();
  const int defaultButtons = GetGlobals().DefaultButtons;
  if (GetDlgItem(1) && defaultButtons != 0) EnableWindowsTheming(true);
  if (GetDlgItem(2) && defaultButtons != 0) EnableWindowsTheming(true);
  // With a SkinImageId of 0 the dialog still gets its background colour, but its controls stay
  // unskinned.
  m_skinApplied = DefaultColors == 0 && SkinImageId != 0 && m_brush.style() != Qt::NoBrush;
  if (m_skinApplied) ColourControls(this, m_brush);
  CenterWindow();
  return true;
}

void CFancyDialog::showEvent(QShowEvent* event) {
  CDialog::showEvent(event);
  // Controls a derived dialog added after initialisation take the skin too.
  if (m_skinApplied) ColourControls(this, m_brush);
}

bool CFancyDialog::OnHelpKey() {
  RunHelpCommand(m_nHelpId, 0);
  return true;
}

}  // namespace ui
