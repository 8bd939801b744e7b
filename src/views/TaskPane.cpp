#include "views/TaskPane.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

#include "app/MainFrame.h"
#include "resources/TaskPane.h"

namespace views {

namespace {

constexpr int kIconSize = 16;

struct IconMark {
  const char* mark;
  QColor colour;
};

// One picture per strip index: a tile in the colour of the job's family with a short mark.
const IconMark& MarkFor(int index) {
  static const QColor files(50, 110, 200), restore(205, 120, 30), forensic(190, 50, 60), authentic(130, 80, 170),
      measure(40, 140, 150), help(110, 110, 120), record(200, 30, 30), step(90, 150, 60);
  static const IconMark marks[resources::kTaskIconCount] = {
      {"Op", files},     {"?", help},       {"Hf", restore},  {"Eq", restore},  {"Dy", restore},  {"Tn", authentic},
      {"Sp", measure},   {"St", measure},   {"XY", measure},  {"", help},       {"", record},     {"Rp", files},
      {"Lb", files},     {"Ck", restore},   {"Nz", restore},  {"Hm", restore},  {"Wn", restore},  {"Sh", restore},
      {"Mx", restore},   {"Vc", forensic},  {"Wh", forensic}, {"Gs", forensic}, {"Sl", forensic}, {"Vp", forensic},
      {"Ep", authentic}, {"Tp", authentic}, {"Cf", measure},  {"Mf", forensic}, {"Si", forensic}, {"Dg", authentic},
      {"Sr", forensic},  {"Ts", measure},   {"Gn", measure},  {"Bn", files},    {"Sd", restore},  {"Pt", restore},
      {"", help},        {"", help},        {"", help},       {"1", step},      {"2", step},      {"3", step},
  };
  return marks[index];
}

QPixmap DrawTaskIcon(int index) {
  QPixmap pixmap(kIconSize, kIconSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const IconMark& m = MarkFor(index);
  if (index == 10) {  // recording: the red dot of the record button
    p.setPen(Qt::NoPen);
    p.setBrush(m.colour);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    return pixmap;
  }
  QLinearGradient g(0, 0, 0, kIconSize);
  g.setColorAt(0, m.colour.lighter(135));
  g.setColorAt(1, m.colour.darker(115));
  p.setPen(m.colour.darker(150));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0.5, 0.5, kIconSize - 1, kIconSize - 1), 3, 3);
  QFont f("Arial");
  f.setPixelSize(std::strlen(m.mark) > 1 ? 8 : 10);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, kIconSize, kIconSize), Qt::AlignCenter, QString::fromUtf8(m.mark));
  return pixmap;
}

QLabel* GroupCaption(const char* text, bool special, QWidget* parent) {
  auto* caption = new QLabel(QString::fromUtf8(text), parent);
  QFont f = caption->font();
  f.setBold(true);
  caption->setFont(f);
  caption->setContentsMargins(8, 4, 8, 4);
  caption->setAutoFillBackground(true);
  QPalette pal = caption->palette();
  pal.setColor(QPalette::Window, special ? QColor(40, 85, 160) : QColor(214, 223, 240));
  pal.setColor(QPalette::WindowText, special ? Qt::white : QColor(30, 50, 100));
  caption->setPalette(pal);
  return caption;
}

}  // namespace

QIcon TaskIcon(int index) {
  if (index < 0 || index >= resources::kTaskIconCount) return {};
  return QIcon(DrawTaskIcon(index));
}

CTaskPane::CTaskPane(app::CMainFrame* frame, QWidget* parent) : QScrollArea(parent), m_frame(frame) {
  setObjectName("TaskPane");
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(this);
  content->setObjectName("TaskPaneContent");
  content->setAutoFillBackground(true);
  QPalette pal = content->palette();
  pal.setColor(QPalette::Window, QColor(245, 247, 252));
  content->setPalette(pal);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(0);
  for (const resources::TaskGroup& group : resources::TaskPaneGroups()) {
    if (group.bottom) layout->addStretch(1);
    layout->addSpacing(6);
    layout->addWidget(GroupCaption(group.caption, group.special, content));
    for (const resources::TaskLink& task : group.tasks) {
      if (task.command == 0) {
        auto* text = new QLabel(QString::fromUtf8(task.text), content);
        text->setWordWrap(true);
        text->setContentsMargins(8, 4, 8, 4);
        layout->addWidget(text);
        continue;
      }
      auto* link = new QToolButton(content);
      link->setObjectName(QString("Task%1").arg(task.command));
      link->setText(QString::fromUtf8(task.text));
      link->setIcon(TaskIcon(task.icon));
      link->setIconSize(QSize(kIconSize, kIconSize));
      link->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      link->setAutoRaise(true);
      link->setCursor(Qt::PointingHandCursor);
      link->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      link->setStyleSheet(
          "QToolButton { color: #1a3f8f; text-align: left; padding: 2px 6px; border: none; }"
          "QToolButton:hover { text-decoration: underline; }"
          "QToolButton:disabled { color: #9098a8; }");
      const unsigned command = task.command;
      QPointer<app::CMainFrame> target = frame;
      connect(link, &QToolButton::clicked, this, [target, command] {
        // Posted, as the pane's links do: the command runs after the click has finished.
        QMetaObject::invokeMethod(
            target.data(),
            [target, command] {
              if (target) target->OnCommand(command);
            },
            Qt::QueuedConnection);
      });
      // The link is greyed while the frame's command is.
      if (frame) {
        QAction* action = frame->Action(command);
        link->setEnabled(action->isEnabled());
        connect(action, &QAction::changed, link, [link, action] { link->setEnabled(action->isEnabled()); });
      }
      layout->addWidget(link);
      m_links.emplace_back(link, command);
    }
  }
  setWidget(content);
}

}  // namespace views
