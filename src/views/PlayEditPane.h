#pragma once
// The properties pane: a File/Session choice, a copy of the play controls, and the start, stop and
// cursor positions of the active audio view in three read-only boxes. The buttons are the frame's
// own commands, so they are enabled, checked and routed exactly as on the Play Controls toolbar.
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolBar;

namespace ui {
class IMainFrame;
}

namespace views {

class CPlayEditWnd : public QWidget {
  Q_OBJECT
 public:
  static constexpr unsigned kStartEdit = 857, kStopEdit = 859, kCursorEdit = 861;

  explicit CPlayEditWnd(ui::IMainFrame* frame, QWidget* parent = nullptr);

  // Shows the active audio view's selection and play cursor (the captions when there is none).
  void UpdatePositions();

  QComboBox* ModeCombo() const { return m_mode; }
  QToolBar* PropToolBar() const { return m_toolbar; }
  QLineEdit* Edit(unsigned id) const;
  // The caption beside an edit box ("Start", "Stop", "Cursor").
  QLabel* Caption(unsigned id) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void AdjustLayout();

  QComboBox* m_mode;
  QToolBar* m_toolbar;
  QLineEdit* m_start;
  QLineEdit* m_stop;
  QLineEdit* m_cursor;
  QLabel* m_startCaption;
  QLabel* m_stopCaption;
  QLabel* m_cursorCaption;
};

}  // namespace views
