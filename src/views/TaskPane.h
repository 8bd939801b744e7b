#pragma once
// The "Tasks Pane": the jobs of the program in plain words, grouped by purpose; each task is a
// link that sends its command through the frame's command routing exactly as a menu item would,
// and is greyed while that command is (its window not built yet, no document open ...).
#include <QIcon>
#include <QScrollArea>

#include <vector>

class QToolButton;

namespace ui {
class IMainFrame;
}

namespace views {

// The pane's 16-pixel pictures (strip 1937), drawn in code; an index outside the strip gives none.
QIcon TaskIcon(int index);

class CTaskPane : public QScrollArea {
  Q_OBJECT
 public:
  explicit CTaskPane(ui::IMainFrame* frame, QWidget* parent = nullptr);

  // The link buttons in the pane's order, with their commands.
  const std::vector<std::pair<QToolButton*, unsigned>>& Links() const { return m_links; }

 private:
  ui::IMainFrame* m_frame;
  std::vector<std::pair<QToolButton*, unsigned>> m_links;
  // The links' text in the look's link colour: set again whenever the application look changes.
  void StyleLinks();

 protected:
  void changeEvent(QEvent* event) override;
};

}  // namespace views
