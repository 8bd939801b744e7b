// The bar of the library window: the search box and the Now Playing controls.
#include "library/gui/LibraryWindow.h"
#include "library/gui/LibraryWindowParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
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
  m_rows = new QGridLayout(this);
  m_rows->setContentsMargins(6, 4, 6, 4);
  m_searchRow = new QHBoxLayout;
  m_rows->addLayout(m_searchRow, 0, 0);
  QHBoxLayout* row = m_searchRow;
  row->addWidget(new QLabel("Search", this));
  m_search = new QComboBox(this);
  m_search->setEditable(true);
  m_search->setInsertPolicy(QComboBox::NoInsert);
  m_search->setMinimumWidth(14 * fontMetrics().averageCharWidth());
  row->addWidget(m_search);
  m_go = new QPushButton("Go", this);
  m_go->setDefault(true);
  m_clear = new QPushButton("Clear", this);
  row->addWidget(m_go);
  row->addWidget(m_clear);
  m_playerRow = new QHBoxLayout;
  m_rows->addLayout(m_playerRow, 0, 1);
  row = m_playerRow;
  m_position = new ui::CAudioProgressCtl(this);
  m_position->setRange(0, 1000);
  m_position->setValue(0);
  m_position->setTextVisible(false);
  m_position->setMinimumWidth(60);
  m_position->setMaximumHeight(std::max(14, m_position->fontMetrics().height()));
  row->addWidget(m_position, 1);
  m_nowPlaying = new QLabel("Now Playing", this);
  m_nowPlaying->setMinimumWidth(fontMetrics().horizontalAdvance("Now Playing"));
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
  row->addWidget(m_acc);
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

void CSearchBar::InsertAtStart(QWidget* widget) { m_searchRow->insertWidget(0, widget); }

void CSearchBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QMargins margins = m_rows->contentsMargins();
  const int both = m_searchRow->sizeHint().width() + m_playerRow->sizeHint().width() +
                   m_rows->horizontalSpacing() + margins.left() + margins.right();
  const bool wrap = both > width();
  if (wrap == m_wrapped) return;
  m_wrapped = wrap;
  m_rows->removeItem(m_playerRow);
  if (wrap)
    m_rows->addLayout(m_playerRow, 1, 0);
  else
    m_rows->addLayout(m_playerRow, 0, 1);
}

void CSearchBar::SetPlayPosition(uint32_t position, uint32_t total) {
  if (auto permille = PlayPermille(position, total)) m_position->setValue(*permille);
}
void CSearchBar::SetNowPlaying(const std::string& text) { m_nowPlaying->setText(QString::fromStdString(text)); }
void CSearchBar::SetTimeText(const std::string& text) { m_time->setText(QString::fromStdString(text)); }

}  // namespace libgui
