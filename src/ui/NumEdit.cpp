/*
 * Ties NumEditModel to Qt widgets: the model reads text, writes text and moves the control through
 * three callbacks, and the code here feeds it characters, scroll codes and the tick count. Typed,
 * pasted and committed input-method text goes through FilterChar; the slider then follows the
 * text, which stays as typed until the focus leaves and SetValue rewrites it. A scroll runs the
 * other way, from the control's message to a new value and its text. Callbacks and control must be
 * in place before the model's bind call, because that call shows the initial value at once.
 */
#include "ui/NumEdit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>

#include "platform/Tick.h"
#include "ui/Dialog.h"
#include "ui/SliderCtrl.h"
#include "ui/TextFit.h"
#include "ui/WinMessages.h"

namespace ui {
namespace {
// The search runs at each use and stops at the nearest dialog above the widget, so there is no
// stored pointer to go stale when the parent changes.
CDialog* DialogOf(const QWidget* w) {
  for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto* d = qobject_cast<CDialog*>(p)) return d;
  return nullptr;
}
}  // namespace

CNumEdit::CNumEdit(QWidget* parent) : QLineEdit(parent) {
  // The callbacks capture this: a copy of the model taken through Model() would still read and
  // write this edit.
  m_model.readText = [this] { return text().toStdString(); };
  m_model.writeText = [this](const std::string& t) { setText(QString::fromStdString(t)); };
  m_model.applyPosition = [this](int p) { ApplyPosition(p); };
  setAlignment(Qt::AlignRight);
  // Dropped text would skip the character filter; a number box takes typed and pasted text only.
  setAcceptDrops(false);
  // As wide as its longest value in its font (see sizeHint), not stretched by a layout.
  setSizePolicy(QSizePolicy::Fixed, sizePolicy().verticalPolicy());
}

QSize CNumEdit::sizeHint() const {
  QSize size = QLineEdit::sizeHint();
  // The longer of the two end texts sets the width, without FormatValue's padding: for
  // -10000..2000 at scale 100, "-100.00" wins over "20.00". The bind methods call updateGeometry
  // because a new range changes this result.
  if (m_model.bound()) {
    const QString low = QString::fromStdString(m_model.FormatValue(m_model.minimum())).trimmed();
    const QString high = QString::fromStdString(m_model.FormatValue(m_model.maximum())).trimmed();
    size.setWidth(EditWidthFor(this, low.size() > high.size() ? low : high));
  }
  return size;
}

QSize CNumEdit::minimumSizeHint() const { return QSize(sizeHint().width(), QLineEdit::minimumSizeHint().height()); }

QWidget* CNumEdit::ScrollBarWidget() const {
  CDialog* dialog = DialogOf(this);
  return dialog && m_scrollBarId ? dialog->GetDlgItem(m_scrollBarId) : nullptr;
}

QWidget* CNumEdit::BoundControl() const {
  if (m_slider) return m_slider.data();
  return ScrollBarWidget();
}

void CNumEdit::ApplyPosition(int position) {
  if (m_slider) {
    m_slider->SetPos(position);
  } else if (auto* bar = qobject_cast<QAbstractSlider*>(ScrollBarWidget())) {
    // Without the blocker setValue would emit valueChanged, and this move would look like one made
    // by the user.
    QSignalBlocker block(bar);
    bar->setValue(position);
  }
}

int CNumEdit::BindSlider(CSliderCtrl* slider, bool logarithmic, int maximum, int minimum, int initial, int scale) {
  m_scrollBarId = 0;
  m_slider = slider;
  if (slider) {
    slider->SetTicFreq(NumEditModel::kTickFrequency);
    slider->SetRange(0, NumEditModel::kSliderPositions, false);
    slider->SetLineSize(1);
    slider->SetPageSize(NumEditModel::kPageStep);
  }
  m_model.BindSlider(logarithmic, maximum, minimum, initial, scale);
  updateGeometry();
  return 1;
}

int CNumEdit::BindScrollBar(unsigned scrollBarId, int initial) {
  m_slider = nullptr;
  m_scrollBarId = scrollBarId;
  if (auto* bar = qobject_cast<QAbstractSlider*>(ScrollBarWidget())) {
    QSignalBlocker block(bar);
    // The range has to be set before the model binds: a QAbstractSlider starts with 0..99 and
    // would cut the first position, 1666 for the value 0, down to 99.
    bar->setRange(0, NumEditModel::kSliderPositions);
    bar->setPageStep(NumEditModel::kPageStep);
  }
  const bool bound = m_model.BindScrollBar(initial);
  updateGeometry();
  return bound ? 1 : 0;
}

void CNumEdit::ShowSliderRange(int low, int high) {
  if (!m_slider) return;
  // Position 0 stands for the maximum, so the high value gives the start of the band.
  m_slider->SetSelection(m_model.PositionOf(high), m_model.PositionOf(low));
  m_slider->SetSelectionColor(kSliderRangeColor);
  m_slider->repaint();
}

void CNumEdit::OnSliderScroll(int code, int thumbPosition) {
  m_model.OnSliderScroll(code, thumbPosition, platform::GetTickCount());
}

int CNumEdit::GetValue() const { return m_model.GetValue(); }
void CNumEdit::SetValue(int value) { m_model.SetValue(value); }
int CNumEdit::ClampAndPosition(int value) { return m_model.ClampAndPosition(value); }

void CNumEdit::PasteFiltered(const QString& text) {
  if (isReadOnly()) return;
  bool follow = false;
  // Text and caret are read again for each character, since each insertion changes both: "1.2.3"
  // pasted into an empty box loses its second point and becomes "1.23". The slider moves once,
  // after the last character.
  for (const QChar c : text) {
    // Line breaks, tabs and other control characters of a clipboard are not typed characters.
    if (c.unicode() < 0x20) continue;
    const NumEditModel::CharDecision d =
        NumEditModel::FilterChar(this->text().toStdString(), cursorPosition(), c.unicode());
    if (d.pass) insert(QString(c));
    follow = follow || d.sliderFollows;
  }
  if (follow) m_model.ClampAndPosition(m_model.GetValue());
}

void CNumEdit::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    PasteFiltered(QGuiApplication::clipboard()->text());
    event->accept();
    return;
  }
  const QString t = event->text();
  const bool plainChar =
      t.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  // Backspace (0x08) is let through to the filter although it is a control character, so that the
  // slider follows the shortened text.
  if (!plainChar || (t[0].unicode() < 0x20 && t[0].unicode() != 0x08)) {
    // Navigation, Delete, Enter and shortcuts are not typed characters.
    QLineEdit::keyPressEvent(event);
    return;
  }
  const char32_t ch = t[0].unicode();
  // A typed character replaces the selection: it is judged against the text without it.
  QString remaining = text();
  int caret = cursorPosition();
  // With "1.5" fully selected, a typed '.' is judged against an empty text and passes; against the
  // full text it would be refused as a second point.
  if (hasSelectedText()) {
    caret = selectionStart();
    remaining.remove(caret, static_cast<int>(selectedText().size()));
  }
  const std::string current = remaining.toStdString();
  const NumEditModel::CharDecision d = NumEditModel::FilterChar(current, caret, ch);
  if (d.pass)
    QLineEdit::keyPressEvent(event);
  else
    event->accept();
  // This moves the slider but leaves the half-typed text alone. With a maximum of 2000 at scale
  // 100, typing "50" puts the slider at the 20.00 end while the box still reads "50";
  // focusOutEvent then writes " 20.00".
  if (d.sliderFollows) m_model.ClampAndPosition(m_model.GetValue());
}

void CNumEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A context menu or another popup does not take the focus from the dialog's point of view.
  if (!m_model.bound() || event->reason() == Qt::PopupFocusReason) return;
  m_model.SetValue(m_model.GetValue());
  // Posted after the rewrite, so that a handler reading the edit finds the clamped text.
  if (CDialog* dialog = DialogOf(this)) dialog->PostMessage(WM_NUMEDIT_KILLFOCUS, 0, 0);
}

void CNumEdit::mouseReleaseEvent(QMouseEvent* event) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (event->button() == Qt::MiddleButton && clipboard->supportsSelection() && !isReadOnly()) {
    // The X11 selection pasted with the middle button, filtered like a paste.
    deselect();
    PasteFiltered(clipboard->text(QClipboard::Selection));
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void CNumEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  // popup returns while the menu is still open, and createStandardContextMenu leaves the menu to
  // its caller, so it has to delete itself on closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The menu's Paste is found by the caption the line edit gives it (its shortcut follows a tab).
  for (QAction* action : menu->actions()) {
    if (action->text().section(QLatin1Char('\t'), 0, 0) != QLineEdit::tr("&Paste")) continue;
    // The line edit's own paste is cut off first; otherwise one click would insert the unfiltered
    // text as well.
    disconnect(action, &QAction::triggered, nullptr, nullptr);
    connect(action, &QAction::triggered, this, [this] { PasteFiltered(QGuiApplication::clipboard()->text()); });
  }
  menu->popup(event->globalPos());
}

void CNumEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Text an input method commits is typed text: it meets the same filter, one character at a time.
  if (!event->commitString().isEmpty() && event->preeditString().isEmpty() && event->replacementLength() == 0) {
    PasteFiltered(event->commitString());
    event->accept();
    return;
  }
  QLineEdit::inputMethodEvent(event);
}

// The lambdas capture this and read the ids and pointers at each call, so binding again redirects
// them, but a copied link would still act on the original. With the dialog gone the text reads as
// empty, which counts as 0.
void SliderEditLink::Wire() {
  m_model.readText = [this] { return m_dialog ? m_dialog->GetDlgItemText(m_editId) : std::string(); };
  m_model.writeText = [this](const std::string& t) {
    if (m_dialog) m_dialog->SetDlgItemText(m_editId, t);
  };
  m_model.applyPosition = [this](int p) {
    if (m_slider) {
      m_slider->SetPos(p);
    } else if (m_dialog) {
      if (auto* bar = m_dialog->GetDlgItemAs<QAbstractSlider>(m_scrollBarId)) {
        QSignalBlocker block(bar);
        bar->setValue(p);
      }
    }
  };
}

void SliderEditLink::BindLevelSlider(CDialog* dialog, CSliderCtrl* slider, unsigned editId) {
  m_dialog = dialog;
  m_slider = slider;
  m_scrollBarId = 0;
  m_editId = editId;
  Wire();
  if (slider) {
    slider->SetTicFreq(NumEditModel::kTickFrequency);
    slider->SetRange(0, NumEditModel::kSliderPositions, false);
    slider->SetPageSize(NumEditModel::kPageStep);
  }
  // Needs Wire first: it sends position 1071 for the value 0 and writes "  0.00" to the edit box
  // through the callbacks.
  m_model.BindLevelSlider();
}

void SliderEditLink::BindScrollBar(CDialog* dialog, unsigned scrollBarId, unsigned editId) {
  m_dialog = dialog;
  m_slider = nullptr;
  m_scrollBarId = scrollBarId;
  m_editId = editId;
  Wire();
  if (dialog)
    if (auto* bar = dialog->GetDlgItemAs<QAbstractSlider>(scrollBarId)) {
      QSignalBlocker block(bar);
      bar->setRange(0, NumEditModel::kSliderPositions);
      bar->setPageStep(NumEditModel::kPageStep);
    }
  m_model.BindScrollBar(0);
}

// The link does not watch the edit box; text typed there counts from the next scroll or GetValue,
// which read the box afresh.
void SliderEditLink::OnScroll(int code, int thumbPosition) {
  m_model.OnSliderScroll(code, thumbPosition, platform::GetTickCount());
}

QWidget* SliderEditLink::BoundControl() const {
  if (m_slider) return m_slider.data();
  return m_dialog ? m_dialog->GetDlgItem(m_scrollBarId) : nullptr;
}

}  // namespace ui
