// The bar of the library window: the search box and the Now Playing controls.
#include "library/gui/LibraryWindow.h"
#include "library/gui/LibraryWindowParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStyle>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

#include "settings/VxGlobals.h"
#include "ui/SmallControls.h"

namespace libgui {

// ---------------------------------------------------------------- bar

namespace {
QIcon ShuffleIcon(bool on) {
  QPixmap pixmap(22, 18);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colour = on ? QColor(20, 120, 200) : QColor(110, 110, 110);
  p.setPen(QPen(colour, 2));
  QPainterPath a, b;
  a.moveTo(2, 5);
  a.cubicTo(10, 5, 11, 13, 18, 13);
  b.moveTo(2, 13);
  b.cubicTo(10, 13, 11, 5, 18, 5);
  p.drawPath(a);
  p.drawPath(b);
  p.setBrush(colour);
  p.drawPolygon(QPolygonF({QPointF(21, 5), QPointF(17, 2), QPointF(17, 8)}));
  p.drawPolygon(QPolygonF({QPointF(21, 13), QPointF(17, 10), QPointF(17, 16)}));
  return QIcon(pixmap);
}
}  // namespace

CSearchBar::CSearchBar(QWidget* parent) : QWidget(parent) {
  setObjectName("LibrarySearchBar");
  // The search half and the player half side by side, or one above the other where the window is
  // too narrow for both (a large font, a small screen): see resizeEvent.
  m_rows = new QVBoxLayout(this);
  m_rows->setContentsMargins(6, 4, 6, 4);
  // The bar's smallest width is its narrowest arrangement's (minimumSizeHint), not the one it has now.
  m_rows->setSizeConstraint(QLayout::SetNoConstraint);
  m_searchRow = new QHBoxLayout;
  m_searchButtons = new QHBoxLayout;
  m_playerRow = new QHBoxLayout;
  m_playerEnd = new QHBoxLayout;
  QHBoxLayout* row = m_searchRow;
  row->addWidget(new QLabel("Search", this));
  m_search = new QComboBox(this);
  m_search->setEditable(true);
  m_search->setInsertPolicy(QComboBox::NoInsert);
  m_search->setMinimumWidth(14 * fontMetrics().averageCharWidth());
  row->addWidget(m_search, 1);
  m_go = new QPushButton("Go", this);
  m_go->setDefault(true);
  m_clear = new QPushButton("Clear", this);
  m_searchButtons->addWidget(m_go);
  m_searchButtons->addWidget(m_clear);
  row = m_playerRow;
  m_position = new ui::CAudioProgressCtl(this);
  m_position->setRange(0, 1000);
  m_position->setValue(0);
  m_position->setTextVisible(false);
  m_position->setMinimumWidth(60);
  m_position->setMaximumHeight(std::max(14, m_position->fontMetrics().height()));
  row->addWidget(m_position, 1);
  m_nowPlaying = new QLabel("Now Playing", this);
  // Room for its first text whole; a track's name may be longer and is cut (its full name is in the list).
  m_nowPlaying->setMinimumWidth(m_nowPlaying->minimumSizeHint().width());
  row->addWidget(m_nowPlaying, 1);
  m_time = new QLabel("00:00", this);
  row->addWidget(m_time);
  m_shuffle = new QPushButton(this);
  m_shuffle->setCheckable(true);
  m_shuffle->setFlat(true);
  m_shuffle->setToolTip("Shuffle Play");
  m_shuffle->setChecked(GetGlobals().ShufflePlay != 0);
  m_shuffle->setIcon(ShuffleIcon(m_shuffle->isChecked()));
  connect(m_shuffle, &QPushButton::toggled, this, [this](bool on) { m_shuffle->setIcon(ShuffleIcon(on)); });
  row->addWidget(m_shuffle);
  m_acc = new QCheckBox("Audio Control Center", this);
  m_playerEnd->addWidget(m_acc);
  Arrange({0, 0, 0, 0});
  m_mono = new QCheckBox("Mono", this);
  m_mono->hide();
  connect(m_go, &QPushButton::clicked, this, [this] {
    const QString text = m_search->currentText();
    if (!text.isEmpty()) m_search->addItem(text);
    emit go(text);
  });
  connect(m_search->lineEdit(), &QLineEdit::returnPressed, m_go, &QPushButton::click);
  connect(m_clear, &QPushButton::clicked, this, [this] {
    m_search->setEditText(QString());
    emit go(QString());
  });
  connect(m_position, &ui::CAudioProgressCtl::leftButtonDown, this, [this](unsigned, QPoint point) {
    emit seek(PermilleAt(point.x(), 0, m_position->width()));
  });
}

QSize CSearchBar::minimumSizeHint() const {
  // A narrower window puts the parts below each other (see resizeEvent): the bar needs only the
  // widest part's room, and the height of the rows it has now.
  const QMargins margins = m_rows->contentsMargins();
  int widest = 0;
  for (QLayout* part : {m_searchRow, m_searchButtons, m_playerRow, m_playerEnd})
    widest = std::max(widest, part->minimumSize().width());
  return {widest + margins.left() + margins.right(), m_rows->minimumSize().height()};
}

void CSearchBar::InsertAtStart(QWidget* widget) { m_searchRow->insertWidget(0, widget); }

int CSearchBar::PartGap() const { return std::max(0, style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing)); }

void CSearchBar::Arrange(const std::vector<int>& placement) {
  if (placement == m_placement) return;
  m_placement = placement;
  QHBoxLayout* const parts[] = {m_searchRow, m_searchButtons, m_playerRow, m_playerEnd};
  // The parts leave their rows (a layout is moved only once it has no parent), the rows go, and the
  // parts are put in the rows they now take.
  while (QLayoutItem* item = m_rows->takeAt(0)) {
    if (QLayout* rowLayout = item->layout()) {
      while (rowLayout->count() > 0) {
        QLayoutItem* part = rowLayout->takeAt(0);
        if (part->layout()) part->layout()->setParent(nullptr);
        else delete part;  // a stretch
      }
    }
    delete item;
  }
  const int rows = *std::max_element(placement.begin(), placement.end()) + 1;
  for (int r = 0; r < rows; ++r) {
    auto* rowLayout = new QHBoxLayout;
    rowLayout->setSpacing(PartGap());
    m_rows->addLayout(rowLayout);
    for (size_t i = 0; i < placement.size(); ++i) {
      if (placement[i] != r) continue;
      // The search box and the player's position bar take what room a row has to spare.
      rowLayout->addLayout(parts[i], i == 0 || i == 2 ? 1 : 0);
    }
  }
  m_wrapped = placement[2] != placement[0];
}

void CSearchBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QMargins margins = m_rows->contentsMargins();
  const int room = width() - margins.left() - margins.right();
  const int gap = PartGap();
  // A half fits on a row of its own where its controls fit at their smallest; the room left over
  // goes to the search box and the position bar.
  auto smallest = [](QLayout* l) { return l->minimumSize().width(); };
  const int search = smallest(m_searchRow) + gap + smallest(m_searchButtons);
  const int player = smallest(m_playerRow) + gap + smallest(m_playerEnd);
  // Both halves side by side only where each has the room it asks for.
  auto wanted = [](QLayout* l) { return l->sizeHint().width(); };
  const int both = wanted(m_searchRow) + wanted(m_searchButtons) + wanted(m_playerRow) + wanted(m_playerEnd) + 3 * gap;
  if (both <= room) {
    Arrange({0, 0, 0, 0});
    return;
  }
  // Each half on rows of its own: one where it fits, else its two parts one above the other.
  std::vector<int> placement(4);
  int next = 0;
  placement[0] = next;
  placement[1] = search <= room ? next : next + 1;
  next = placement[1] + 1;
  placement[2] = next;
  placement[3] = player <= room ? next : next + 1;
  Arrange(placement);
}

void CSearchBar::SetPlayPosition(uint32_t position, uint32_t total) {
  if (auto permille = PlayPermille(position, total)) m_position->setValue(*permille);
}
void CSearchBar::SetNowPlaying(const std::string& text) { m_nowPlaying->setText(QString::fromStdString(text)); }
void CSearchBar::SetTimeText(const std::string& text) { m_time->setText(QString::fromStdString(text)); }

}  // namespace libgui
