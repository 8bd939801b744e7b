#include "views/TaskPane.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>
#include <map>

#include "ui/MainFrameInterface.h"
#include "resources/TaskPane.h"
#include "ui/ThemeIcons.h"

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

// A task link whose text wraps onto further lines where the pane is narrower than it, so that a
// large font neither cuts a link nor makes the pane scroll sideways. Its margins follow the font.
class WrappingLink : public QToolButton {
 public:
  using QToolButton::QToolButton;

  QSize sizeHint() const override {
    const int oneLine = fontMetrics().horizontalAdvance(text());
    return {Chrome() + oneLine, std::max(iconSize().height(), fontMetrics().height()) + 2 * VerticalPad()};
  }
  QSize minimumSizeHint() const override {
    int widest = 0;
    for (const QString& word : text().split(' ', Qt::SkipEmptyParts))
      widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    return {Chrome() + widest, sizeHint().height()};
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    return std::max(iconSize().height(), TextRect(width).height()) + 2 * VerticalPad();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QRect text = TextRect(width());
    const QRect iconRect(QPoint(SidePad(), (height() - iconSize().height()) / 2), iconSize());
    icon().paint(&p, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    QFont f = font();
    f.setUnderline(isEnabled() && underMouse());
    p.setFont(f);
    // The style sheet's link colours are the widget's button text colours.
    p.setPen(palette().color(group, QPalette::ButtonText));
    p.drawText(text.translated(0, (height() - text.height()) / 2 - text.y()), Qt::AlignLeft | Qt::TextWordWrap, this->text());
  }

 private:
  int SidePad() const { return std::max(2, fontMetrics().height() / 3); }
  int VerticalPad() const { return std::max(1, fontMetrics().height() / 8); }
  int Gap() const { return std::max(3, fontMetrics().averageCharWidth() / 2); }
  int Chrome() const { return 2 * SidePad() + iconSize().width() + Gap(); }
  // Where the text goes at `width`, as tall as its wrapped lines.
  QRect TextRect(int width) const {
    const int left = SidePad() + iconSize().width() + Gap();
    const QRect room(left, 0, std::max(1, width - left - SidePad()), QWIDGETSIZE_MAX);
    return fontMetrics().boundingRect(room, Qt::AlignLeft | Qt::TextWordWrap, text());
  }
};

QLabel* GroupCaption(const char* text, bool special, QWidget* parent) {
  auto* caption = new QLabel(QString::fromUtf8(text), parent);
  caption->setWordWrap(true);
  QFont f = caption->font();
  f.setBold(true);
  caption->setFont(f);
  caption->setContentsMargins(8, 4, 8, 4);
  caption->setAutoFillBackground(true);
  // Roles, not colours: the captions follow the application look like every other pane.
  caption->setBackgroundRole(special ? QPalette::Highlight : QPalette::AlternateBase);
  caption->setForegroundRole(special ? QPalette::HighlightedText : QPalette::WindowText);
  return caption;
}

}  // namespace

QIcon TaskIcon(int index) {
  if (index < 0 || index >= resources::kTaskIconCount) return {};
  // The standard picture of the jobs that have one (open, record, help, CD, library, level, mute).
  static const std::map<int, const char*> themeNames = {
      {0, "document-open"},  {1, "help-browser"},          {10, "media-record"}, {11, "media-optical"},
      {12, "folder-music"},  {18, "audio-volume-high"},    {19, "audio-input-microphone"},
      {28, "audio-volume-muted"}, {33, "media-optical"},   {36, "help-contents"}, {37, "help-contents"},
      {38, "help-contents"},
  };
  const auto it = themeNames.find(index);
  return ui::ThemeIcon(it == themeNames.end() ? nullptr : it->second, QIcon(DrawTaskIcon(index)));
}

CTaskPane::CTaskPane(ui::IMainFrame* frame, QWidget* parent) : QScrollArea(parent), m_frame(frame) {
  setObjectName("TaskPane");
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(this);
  content->setObjectName("TaskPaneContent");
  content->setAutoFillBackground(true);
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
      auto* link = new WrappingLink(content);
      link->setObjectName(QString("Task%1").arg(task.command));
      link->setText(QString::fromUtf8(task.text));
      link->setIcon(TaskIcon(task.icon));
      link->setIconSize(QSize(kIconSize, kIconSize));
      link->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      link->setAutoRaise(true);
      link->setCursor(Qt::PointingHandCursor);
      QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      policy.setHeightForWidth(true);
      link->setSizePolicy(policy);
      const unsigned command = task.command;
      QPointer<QWidget> window = frame ? frame->FrameWindow() : nullptr;
      connect(link, &QToolButton::clicked, this, [frame, window, command] {
        // Posted, as the pane's links do: the command runs after the click has finished.
        QMetaObject::invokeMethod(
            window.data(),
            [frame, window, command] {
              if (window) frame->OnCommand(command);
            },
            Qt::QueuedConnection);
      });
      // The link is greyed while the frame's command is.
      if (frame) {
        QAction* action = frame->Action(command);
        // A greyed link says why in its tip: the command's text then carries the reason.
        auto follow = [link, action] {
          link->setEnabled(action->isEnabled());
          link->setToolTip(action->isEnabled() ? QString() : QString(action->text()).remove('&'));
        };
        follow();
        connect(action, &QAction::changed, link, follow);
      }
      layout->addWidget(link);
      m_links.emplace_back(link, command);
    }
  }
  setWidget(content);
  StyleLinks();
}

void CTaskPane::StyleLinks() {
  // Enabled links in the look's link colour; greyed ones in its disabled text colour. A style
  // sheet takes its colours when it is set, so it is set again on every change of look.
  const QPalette pal = palette();
  const QString sheet = QString("QToolButton { text-align: left; padding: 2px 6px; border: none; color: %1; }"
                                "QToolButton:disabled { color: %2; }"
                                "QToolButton:hover { text-decoration: underline; }")
                            .arg(pal.color(QPalette::Active, QPalette::Link).name(),
                                 pal.color(QPalette::Disabled, QPalette::ButtonText).name());
  for (const auto& [link, command] : m_links)
    if (link->styleSheet() != sheet) link->setStyleSheet(sheet);
}

void CTaskPane::changeEvent(QEvent* event) {
  QScrollArea::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) StyleLinks();
}

}  // namespace views
