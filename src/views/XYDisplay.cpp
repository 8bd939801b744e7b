/*
 * Turns blocks of audio into a round vector scope with two gain sliders and an averaged angle. A
 * posted message leads to TakeNewData, which empties the inbox; ShowBlock converts the bytes to
 * samples, feeds the model and asks for a repaint. PaintScope draws from the kept samples, so a
 * moved slider reshapes the trace without new audio. OnInitDialog has to run before blocks can
 * arrive through the hub, since it makes the inbox and hands it over.
 */
#include "views/XYDisplay.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/Globals.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"
#include "ui/SliderCtrl.h"
#include "ui/TextFit.h"
#include "ui/WinMessages.h"
#include "views/MeterFeedHub.h"
#include "views/MeterInboxes.h"

namespace views {

namespace {

constexpr const char* kSection = "XYDisplay";

// The scope area (static 1608): the display paints it.
class CScopeArea : public QWidget {
 public:
  CScopeArea(CXYDisplay* display, QWidget* parent) : QWidget(parent), m_display(display) {
    setMinimumSize(240, 240);
    // The display paints only a disc, so Qt must still erase the background or old pixels would
    // stay in the corners.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    m_display->PaintScope(p);
  }

 private:
  // Not owned: the display is also this widget's parent and deletes it.
  CXYDisplay* m_display;
};

// The slider's position a scroll report stands for (the end-of-scroll report carries none).
int SliderPosition(int code, int position, QWidget* control) {
  auto* slider = qobject_cast<ui::CSliderCtrl*>(control);
  if (code == static_cast<int>(ui::SB_ENDSCROLL) && slider) return slider->GetPos();
  return position;
}

}  // namespace

CXYDisplay::CXYDisplay(QWidget* parent) : ui::CFancyDialog(kTemplateId) {
  // setParent replaces the window flags, so Qt::Dialog is passed along to keep this a window of
  // its own instead of a child embedded in the parent.
  if (parent) setParent(parent, windowFlags() | Qt::Dialog);
  setWindowTitle("X-Y Vector Display");
  // PostNcDestroy does the deleting, so Qt must not do it on close as well.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QGridLayout(this);
  auto* vertical = AddSlider(kVerticalGain, Qt::Vertical);
  m_scope = new CScopeArea(this, this);
  RegisterControl(kScope, m_scope);
  layout->addWidget(AddStatic(ui::IDC_STATIC, "L Gain"), 0, 0, Qt::AlignHCenter);
  layout->addWidget(vertical, 1, 0, Qt::AlignHCenter);
  layout->addWidget(m_scope, 1, 1);
  auto* horizontalRow = new QHBoxLayout;
  horizontalRow->addWidget(AddStatic(ui::IDC_STATIC, "R Gain"));
  horizontalRow->addWidget(AddSlider(kHorizontalGain, Qt::Horizontal), 1);
  layout->addLayout(horizontalRow, 2, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(AddStatic(ui::IDC_STATIC, "Averaging"));
  QComboBox* averaging = AddComboBox(kAveraging);
  averaging->addItems({"None", "Short", "Long"});
  bottom->addWidget(averaging);
  bottom->addSpacing(12);
  bottom->addWidget(AddStatic(ui::IDC_STATIC, "Average Angle"));
  QLineEdit* angle = AddEdit(kAngle);
  angle->setReadOnly(true);
  angle->setMinimumWidth(ui::EditWidthFor(angle, "-180.0 degrees"));
  bottom->addWidget(angle);
  bottom->addStretch(1);
  bottom->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(bottom, 3, 0, 1, 2);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(1, 1);
  OnCommandId(
      kAveraging, [this] { OnSelchangeAveraging(); }, ui::CBN_SELCHANGE);
  OnMessageId(WM_XY_NEWDATA, [this](platform::WPARAM, platform::LPARAM) -> platform::LRESULT {
    TakeNewData();
    return 0;
  });
  resize(420, 470);
}

CXYDisplay::~CXYDisplay() {
  // A dialog that was never initialised has no inbox and leaves the hub alone.
  if (m_inbox) MeterFeedHub().SetXYDisplay(nullptr);
}

bool CXYDisplay::OnInitDialog() {
  // The tool-window skin of the settings record.
  SkinBackColor = GetGlobals().SkinAltBackColor;
  ui::CFancyDialog::OnInitDialog();
  for (unsigned id : {kVerticalGain, kHorizontalGain}) {
    if (auto* slider = GetDlgItemAs<ui::CSliderCtrl>(id)) {
      // Positions are hundredths of a gain: 100 means 1.0, which matches the starting value of
      // both gain members, and the ends mean 0.0 and 2.0.
      slider->SetRange(0, 200);
      slider->SetTicFreq(20);
      slider->SetPos(100);
    }
  }
  auto* averaging = GetDlgItemAs<QComboBox>(kAveraging);
  const int stored = platform::GetProfileInt(kSection, "AvgType", 0);
  int type = CXYScopeModel::kNone;
  // A stored number outside the known range falls back to no averaging, so it reaches neither the
  // combo box nor the model.
  if (stored >= CXYScopeModel::kNone && stored <= CXYScopeModel::kLong) type = stored;
  if (averaging) {
    // Signals stay off here so that restoring the stored choice does not count as a choice by the
    // user.
    QSignalBlocker block(averaging);
    averaging->setCurrentIndex(type);
  }
  m_model.SetAveraging(type);
  CenterWindow(parentWidget());
  // The inbox needs the window's handle, and the hub gets it only now that the model has its
  // averaging. The hub's pointer is bare; m_inbox keeps ownership.
  m_inbox = std::make_shared<CXYInbox>(GetSafeHwnd());
  MeterFeedHub().SetXYDisplay(m_inbox.get());
  m_open = true;
  return true;
}

void CXYDisplay::OnCancel() {
  m_open = false;
  // The hub lets go before the window is destroyed, because the inbox was built on that window's
  // handle.
  if (m_inbox) MeterFeedHub().SetXYDisplay(nullptr);
  DestroyWindow();
}

// deleteLater waits for the event loop, so the calls that led here can still finish on a live
// object. The dialog therefore has to be created with new.
void CXYDisplay::PostNcDestroy() { deleteLater(); }

void CXYDisplay::OnVScroll(int code, int position, QWidget* control) {
  if (GetDlgCtrlID(control) != kVerticalGain) return ui::CFancyDialog::OnVScroll(code, position, control);
  // The top of the slider is the largest gain.
  m_verticalGain = 2.0 - SliderPosition(code, position, control) / 100.0;
  m_scope->update();
}

void CXYDisplay::OnHScroll(int code, int position, QWidget* control) {
  if (GetDlgCtrlID(control) != kHorizontalGain) return ui::CFancyDialog::OnHScroll(code, position, control);
  // Not inverted like the vertical gain: position 150 gives 1.5 here but 0.5 there.
  m_horizontalGain = SliderPosition(code, position, control) / 100.0;
  m_scope->update();
}

void CXYDisplay::OnSelchangeAveraging() {
  auto* averaging = GetDlgItemAs<QComboBox>(kAveraging);
  const int type = averaging ? averaging->currentIndex() : -1;
  // Covers -1 too, which means no combo box or no selection; neither is passed on or stored.
  if (type < CXYScopeModel::kNone || type > CXYScopeModel::kLong) return;
  m_model.SetAveraging(type);
  platform::WriteProfileInt(kSection, "AvgType", type);
}

void CXYDisplay::TakeNewData() {
  if (!m_inbox) return;
  MeterBlock block;
  bool restart = false;
  const bool fresh = m_inbox->Take(block, restart);
  // The restart goes first, so that a block taken along with it already counts towards the new
  // average.
  if (restart) m_model.Restart();
  if (fresh) ShowBlock(block);
}

void CXYDisplay::ShowBlock(const MeterBlock& block) {
  // The block's bytes become samples here, on the GUI thread, in the window's own buffer.
  m_feed.SetFormat(block.format);
  const int64_t bytes = m_feed.LoadRawData(0, static_cast<int64_t>(block.raw.size()), block.raw.data());
  m_channels = block.format.nChannels;
  const int32_t* start = m_feed.GetReadPtr();
  // A format with fewer than 8 bits would give 0 here and a division by zero below.
  const int bytesPerSample = std::max(1, block.format.wBitsPerSample / 8);
  // Counts the samples of all channels together: 8192 bytes at 16 bits are 4096 samples, or 2048
  // stereo pairs.
  const int64_t count = bytes / bytesPerSample;
  // A copy is kept because later repaints, perhaps with other gains, trace the same block again.
  m_samples.assign(start, start + std::max<int64_t>(0, count));
  m_model.NewBlock(m_samples.data(), static_cast<int64_t>(m_samples.size()), m_channels, m_horizontalGain,
                   m_verticalGain, FullScaleLevel.load());
  if (m_channels == 2) SetDlgItemText(kAngle, m_model.AngleText());
  m_scope->update();
}

QRect CXYDisplay::ScopeSquare() const {
  QRect r = m_scope->rect();
  const int side = std::min(r.width(), r.height());
  // Centres the largest square that fits: an area of 300 by 240 gives side 240 and a left edge of
  // 30, before the inset of 2 on each side.
  r = QRect(r.left() + (r.width() - side) / 2, r.top() + (r.height() - side) / 2, side, side);
  return r.adjusted(2, 2, -2, -2);
}

void CXYDisplay::PaintScope(QPainter& p) {
  const QRect square = ScopeSquare();
  if (square.width() <= 8) return;
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(QColor(64, 64, 64), 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(square);
  QPainterPath clip;
  clip.addEllipse(QRectF(square));
  // The grid and axis lines run to the edges of a square; the clip trims them to the circle.
  p.setClipPath(clip);
  const QRect disc = square.adjusted(2, 2, -2, -2);
  const QPen grey3(QColor(128, 128, 128), 3), grey1(QColor(84, 84, 84), 1);
  p.setPen(grey3);
  p.setBrush(Qt::black);
  p.drawEllipse(disc);
  p.setBrush(Qt::NoBrush);
  const int d = disc.height();
  // The floor of 1 keeps the loops moving: with d under 10 the division gives 0 and y would never
  // advance.
  const int step = std::max(1, d / 10);
  const int cy = disc.top() + d / 2;
  const int cx = disc.left() + disc.width() / 2;
  // The grid, then the axes and their ticks.
  p.setPen(grey1);
  for (int x = disc.left(); x < disc.right(); x += std::max(1, disc.width() / 10))
    p.drawLine(x, disc.top(), x, disc.bottom());
  for (int y = disc.top(); y < disc.bottom(); y += step) p.drawLine(disc.left(), y, disc.right(), y);
  p.setPen(grey3);
  p.drawLine(disc.left(), cy, disc.right(), cy);
  p.drawLine(cx, disc.top(), cx, disc.bottom());
  for (int x = disc.left(); x < disc.right(); x += std::max(1, disc.width() / 10))
    p.drawLine(x, cy - step / 4, x, cy + step / 4);
  for (int y = disc.top(); y < disc.bottom(); y += step) p.drawLine(cx - step / 4, y, cx + step / 4, y);
  // The trace.
  const auto points = CXYScopeModel::Trace(m_samples.data(), static_cast<int64_t>(m_samples.size()), m_channels,
                                           m_horizontalGain, m_verticalGain, d, FullScaleLevel.load());
  if (!points.empty()) {
    p.setPen(QPen(QColor(0, 255, 0), 1));
    std::vector<QPoint> line;
    line.reserve(points.size() + 1);
    // Screen y grows downwards, so the point's y is subtracted to draw positive values upwards.
    for (const auto& pt : points) line.push_back({cx + pt.x, cy - pt.y});
    if (line.size() > 1) p.drawPolyline(line.data(), static_cast<int>(line.size()));
  }
  // The averaged phase line.
  if (m_channels == 2 && m_model.HasAverageLine()) {
    const double length = m_model.Length() * d;
    const int w = static_cast<int>(std::cos(m_model.Angle()) * length);
    const int h = static_cast<int>(std::sin(m_model.Angle()) * length);
    p.setPen(QPen(QColor(255, 0, 0), 2));
    p.drawLine(cx - w, cy + h, cx + w, cy - h);
  }
  p.setClipping(false);
}

}  // namespace views
