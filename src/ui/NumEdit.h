#pragma once
// A numeric edit bound to a slider or to a scroll bar of its dialog (CNumEdit), and the same model
// tying a slider or scroll bar to an ordinary edit box by control ids (SliderEditLink). Both keep
// the edit's text and the slider's place showing one value; NumEditModel holds the arithmetic.
#include <QLineEdit>
#include <QPointer>

#include "ui/NumEditModel.h"

namespace ui {

class CDialog;
class CSliderCtrl;
class CScrollBarCtrl;

class CNumEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit CNumEdit(QWidget* parent = nullptr);

  int BindSlider(CSliderCtrl* slider, bool logarithmic, int maximum, int minimum, int initial, int scale);
  // Binds the scroll bar `scrollBarId` of the edit's dialog (range -10000..2000, scale 100).
  int BindScrollBar(unsigned scrollBarId, int initial);
  void ShowSliderRange(int low, int high);
  void OnSliderScroll(int code, int thumbPosition);
  int GetValue() const;
  void SetValue(int value);
  int ClampAndPosition(int value);

  // The slider or scroll bar this edit is bound to (null when none).
  QWidget* BoundControl() const;
  const NumEditModel& Model() const { return m_model; }

  // Wide enough for the longest value of the bound range in the edit's font.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  // Pasted text, one character at a time through the filter of typed characters.
  void PasteFiltered(const QString& text);
  QWidget* ScrollBarWidget() const;
  void ApplyPosition(int position);

  NumEditModel m_model;
  unsigned m_scrollBarId = 0;
  QPointer<CSliderCtrl> m_slider;
};

// The selection colour of a slider's value band.
inline constexpr uint32_t kSliderRangeColor = 0x00336E33;

class SliderEditLink {
 public:
  SliderEditLink() : m_model(NumEditModel::Kind::SliderEditLink) {}
  // A level slider (-100.0 .. +12.0 dB, scale 10) tied to the edit box `editId` of `dialog`.
  void BindLevelSlider(CDialog* dialog, CSliderCtrl* slider, unsigned editId);
  // The scroll bar `scrollBarId` (-5000..10000, scale 100) tied to the edit box `editId`.
  void BindScrollBar(CDialog* dialog, unsigned scrollBarId, unsigned editId);
  void OnScroll(int code, int thumbPosition);
  int GetValue() const { return m_model.GetValue(); }
  void SetValue(int value) { m_model.SetValue(value); }
  QWidget* BoundControl() const;
  const NumEditModel& Model() const { return m_model; }

 private:
  void Wire();
  QPointer<CDialog> m_dialog;
  unsigned m_scrollBarId = 0;
  QPointer<CSliderCtrl> m_slider;
  unsigned m_editId = 0;
  NumEditModel m_model;
};

}  // namespace ui
