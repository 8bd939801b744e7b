#pragma once
// The skinned base of the program's own dialogs (not the filter dialogs): the background colour
// and tiled pattern of the settings record, statics, buttons, combo boxes and sliders drawn on the
// pattern while edit boxes keep their own white, themed push buttons when the settings ask for it,
// the help key answered with the dialog's own topic, and the dialog centred when it opens.
#include <QBrush>

#include "settings/VxGlobals.h"
#include "ui/Dialog.h"

namespace ui {

// The process-wide switch of themed push buttons (once on, it stays on for the process).
void EnableWindowsTheming(bool enable);
bool IsWindowsThemingEnabled();

// Skin helpers shared with the filter-dialog base.
QBrush MakePatternBrush(int bitmapId);
void SetBackgroundColor(QWidget* dialog, COLORREF color);
// Paints the controls of `dialog` the skinned way: static texts, buttons, check boxes, group boxes,
// combo boxes and sliders on `brush`; edit boxes, lists and scroll bars keep the default colours.
// Push buttons keep the system look while themed buttons are on.
void ColourControls(QWidget* dialog, const QBrush& brush);

class CFancyDialog : public CDialog {
  Q_OBJECT
 public:
  explicit CFancyDialog(unsigned templateId);

  unsigned GetHelpId() const { return m_nHelpId; }
  const QBrush& BackgroundBrush() const { return m_brush; }
  bool SkinApplied() const { return m_skinApplied; }

 protected:
  bool OnInitDialog() override;
  bool OnHelpKey() override;
  void showEvent(QShowEvent* event) override;

  // Copied from the settings record when the dialog is built; a derived dialog may change them
  // before it calls OnInitDialog.
  int SkinBitmapId;
  int SkinImageId;
  COLORREF SkinBackColor;
  int DefaultColors;
  unsigned m_nHelpId;

 private:
  QBrush m_brush;
  bool m_skinApplied = false;
};

}  // namespace ui
