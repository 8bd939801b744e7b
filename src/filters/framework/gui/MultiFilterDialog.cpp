/*
 * Runs the Multi-Filter window: a palette of filters, a strip that draws the chain of nodes, and
 * the buttons that run it. A palette row number, from a double click or a drag, becomes a node in
 * the chain. Relayout then gives the nodes their places, and painting and hit tests read those
 * places back. Chain edits are refused while m_bRunning or g_Busy is set. A live preview starts
 * the recording first and then goes through the same RunFilter as the other runs, which afterwards
 * tidies up the log files.
 */
#include "filters/framework/gui/MultiFilterDialog.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/framework/DriverHosts.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/Flashback.h"
#include "filters/framework/ProcessingDriver.h"
#include "filters/framework/VstHostFilter.h"
#include "filters/framework/VxFilter.h"
#include "filters/framework/gui/FilterIcons.h"
#include "filters/framework/gui/VstEffectWnd.h"
#include "platform/FileDialog.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "resources/ids/dialogs.h"
#include "ui/DialogPosition.h"
#include "ui/QtPlatform.h"
#include "ui/WindowHolder.h"
#include "wave/GlobalHelpers.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveFileUtils.h"

namespace {

constexpr unsigned kTemplateId = 368;
// The memory bar counts whole seconds of free flashback room, so 300 is a full bar;
// ShowFlashbackState clamps to it.
constexpr int kFlashbackBarMax = 300;
constexpr const char* kLiveNotAvailable =
    "Live input is not available: no sound-card input is set up for live processing.";

// Set at the end of OnInitDialog, so Instance, OpenChain and OpenBypass do not find a dialog that
// is still being filled.
ui::WindowHolder<CFilterGraph> g_pFilterGraph;

// The static lives inside the function so that it is constructed on first use: SetMaker can then
// be called from another file's static initialiser, whatever the order of initialisation.
std::function<CFilterGraph*()>& Maker() {
  static std::function<CFilterGraph*()> maker;
  return maker;
}

// The text a palette row shows: the VST rows take their slot's menu name.
std::string PaletteText(int row) {
  // An unknown row gives an empty text. VST types are consecutive, so the difference from
  // kFirstVstSlotType is the slot number: the first type gives slot 0, the next slot 1.
  const FilterPaletteRow* entry = GetPaletteRow(row);
  if (!entry) return {};
  if (entry->type >= kFirstVstSlotType && entry->type <= kLastVstSlotType)
    return GetVstMenuName(entry->type - kFirstVstSlotType);
  return entry->name;
}

// The two chain ends are tested before the table lookup because they have icons of their own. The
// palette and the chain area both draw through here, so a node looks like the row it came from; an
// unknown row shows as "?".
QPixmap PaletteIcon(int row) {
  if (row == kInputNodePalette) return ChainEndIcon(false);
  if (row == kOutputNodePalette) return ChainEndIcon(true);
  const FilterPaletteRow* entry = GetPaletteRow(row);
  return entry ? FilterIcon(entry->icon, entry->name) : FilterIcon(0, "?");
}

}  // namespace

// The dialog's chain: node dialogs through the dialog holders, one filter per node dialog.
class CGraphChain : public CFilterChain {
 public:
  explicit CGraphChain(CFilterGraph* owner) : m_owner(owner) {}

 protected:
  // The holder is the address of the pointer kept for this filter type, which OpenFilterDialog is
  // given to fill in. That is why *holder is read only after the call. The result is null if the
  // type has no holder or if no dialog was opened.
  CFilterDialogLink* OpenNodeDialog(int type, const std::string& title) override {
    CFilterDialogLink** holder = FilterDialogHolder(type);
    if (!holder) return nullptr;
    OpenFilterDialog(type, title, 1, holder);
    return *holder;
  }
  // Nodes of the same filter type share one dialog, so a second node's new filter may be attached
  // to the dialog the first one was using. The newest filter keeps the dialog and the others lose
  // their pointer to it. VST nodes skip the base class and this step.
  bool MakeNodeFilter(CFilterGraphObject& node) override {
    // A VST node's filter is the one its editor window loads the slot's plug-in into.
    if (node.m_nFilterType >= kFirstVstSlotType && node.m_nFilterType <= kLastVstSlotType) {
      node.m_pFilter = MakeVstNodeFilter(node.m_nFilterType);
      return node.m_pFilter != nullptr;
    }
    if (!CFilterChain::MakeNodeFilter(node)) return false;
    if (node.m_pFilter && node.m_pFilter->m_pDialog) m_owner->DetachOtherFilters(node.m_pFilter->m_pDialog, node.m_pFilter);
    return true;
  }

 private:
  CFilterGraph* m_owner;
};

// ---------------------------------------------------------------- palette

CPaletteList::CPaletteList(QWidget* parent) : QListWidget(parent) {
  setViewMode(QListView::ListMode);
  setFlow(QListView::TopToBottom);
  // With a top-to-bottom flow, wrapping starts a new column when the height is used up, so the
  // list grows and scrolls sideways.
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setIconSize(QSize(kFilterIconSize, kFilterIconSize));
  setUniformItemSizes(true);
  setDragEnabled(true);
  // Rows can be dragged out but nothing can be dropped in, which keeps the list order equal to the
  // palette row numbers.
  setDragDropMode(QAbstractItemView::DragOnly);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Sizes the grid to the widest text and the tallest entry, then settles how many columns the list
// insists on. Must run again whenever the entries, the font or the style change, because RoomFor
// computes from the grid size set here.
void CPaletteList::FitCellsToEntries() {
  // What a cell gives its icon and margins beside the text, as the style lays an entry out to draw
  // it: a cell `probe` wide leaves the rest to the text.
  constexpr int probe = 10000;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
  option.decorationSize = iconSize();
  option.decorationPosition = QStyleOptionViewItem::Left;
  option.text = QStringLiteral("M");
  option.rect = QRect(0, 0, probe, kFilterIconSize);
  // If the style leaves 9970 of the 10000 pixels to the text, icon and margins take 30. With a
  // text 120 wide and text margins of 6, the cell below becomes 30 + 120 + 6 = 156 wide.
  const int besideText = probe - style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this).width();
  // The style draws a text inside a margin at each end of its room.
  const int textMargins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
  int width = 0, height = kFilterIconSize + 4;
  for (int row = 0; row < count(); ++row) {
    width = std::max(width, besideText + fontMetrics().horizontalAdvance(item(row)->text()) + textMargins);
    height = std::max(height, sizeHintForIndex(model()->index(row, 0)).height() + 2);
  }
  setGridSize(QSize(width, height));
  // Two whole columns at least, unless the window would then be wider than its screen (a large
  // font on a small screen): one, and the list scrolls sideways to the others.
  m_leastColumns = 2;
  // Makes the layout ask for the minimum size again, so that the total read below already counts
  // two columns; without it the test could run on a stale figure.
  updateGeometry();
  QLayout* contents = parentWidget() ? parentWidget()->layout() : nullptr;
  const QSize room = ui::ClientRoomOnScreen(window());
  if (contents && room.isValid() && contents->totalMinimumSize().width() > room.width()) {
    m_leastColumns = 1;
    updateGeometry();
  }
}

// Height is kept for the horizontal scroll bar whether or not it shows, so its appearance does not
// push the last row into another column. For 2 columns and 5 rows of 150 by 36 cells, with a bar
// of 16 and a frame of 1, this gives 302 by 199. Before the first FitCellsToEntries the grid size
// is invalid and the icon size stands in.
QSize CPaletteList::RoomFor(int columns, int rows) const {
  const QSize cell = gridSize().isValid() ? gridSize() : QSize(kFilterIconSize, kFilterIconSize);
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // The wrapping list starts a new column for an entry that would end on the viewport's last line.
  return {columns * cell.width() + 2 * frameWidth(), rows * cell.height() + 1 + bar + 2 * frameWidth()};
}

QSize CPaletteList::minimumSizeHint() const { return RoomFor(m_leastColumns, kLeastRows); }

QSize CPaletteList::sizeHint() const { return RoomFor(2, kShownRows); }

void CPaletteList::changeEvent(QEvent* event) {
  QListWidget::changeEvent(event);
  // Text widths and style margins go into the cell size, so a change of either makes the old grid
  // wrong.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitCellsToEntries();
}

QStringList CPaletteList::mimeTypes() const { return {kMimeType}; }

// The drag carries the row number as decimal text, row 12 as "12", which CChainArea::dropEvent
// parses back. Single selection means the first item is the one dragged. The caller takes
// ownership of the data; null for an empty list means no drag.
QMimeData* CPaletteList::mimeData(const QList<QListWidgetItem*>& items) const {
  if (items.isEmpty()) return nullptr;
  auto* data = new QMimeData;
  data->setData(kMimeType, QByteArray::number(row(items.front())));
  return data;
}

// ---------------------------------------------------------------- chain area

CChainArea::CChainArea(CFilterGraph* owner) : QWidget(owner), m_owner(owner) {
  setAcceptDrops(true);
  setMinimumSize(564, 96);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

void CChainArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Node places are computed from the width of the area, so they are stale after a resize.
  m_owner->Relayout();
}

// Walks the chain in order, joining the right edge of one icon to the left edge of the next. A
// line is drawn before its node's icon, so the icon covers what runs beneath it.
void CChainArea::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect area = NodeArea();
  p.fillRect(area, Qt::white);
  p.setPen(QColor(96, 96, 96));
  p.drawRect(area.adjusted(0, 0, -1, -1));
  QFont font = this->font();
  font.setPointSize(8);
  p.setFont(font);
  const auto& nodes = m_owner->Chain().Nodes();
  const QFontMetrics metrics(font);
  // Captions alternate below and above the icons, so that long names of neighbouring filters do
  // not run into each other.
  bool below = true;
  int running = 1;
  QPoint previous;
  bool first = true;
  for (const CFilterGraphObject& node : nodes) {
    const QPoint entry(node.m_x, node.m_y + 16);
    // The first node has no predecessor, so its line starts at its own right edge: for a node at x
    // 10 it runs from 42 back to 10 and disappears under the icon.
    if (first) previous = QPoint(node.m_x + 32, node.m_y + 16);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.drawLine(previous, entry);
    p.drawPixmap(QRect(node.m_x, node.m_y, 32, 32), PaletteIcon(node.m_nPaletteIndex));
    // A node of type -1, or one without a filter, gets no caption and uses up no number. OpenNode
    // counts by the same test for its dialog title, so the two must be changed together.
    if (node.m_nFilterType != -1 && node.m_pFilter) {
      char label[300];
      std::snprintf(label, sizeof label, "%s %d", node.m_pFilter->GetDisplayName().c_str(), running++);
      const QString text = QString::fromUtf8(label);
      const int width = metrics.horizontalAdvance(text);
      const int x = node.m_x + 16 - width / 2;
      p.setPen(Qt::black);
      if (below)
        p.drawText(QRect(x, node.m_y + 32, width, metrics.height()), Qt::AlignCenter, text);
      else
        p.drawText(QRect(x, node.m_y - metrics.height(), width, metrics.height()), Qt::AlignCenter, text);
      below = !below;
    }
    if (node.m_bSelected) {
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(node.m_x, node.m_y, 34, 34);
    }
    previous = QPoint(node.m_x + 32, node.m_y + 16);
    first = false;
  }
}

void CChainArea::mousePressEvent(QMouseEvent* event) {
  m_pressPoint = event->position().toPoint();
  m_pressed = event->button() == Qt::LeftButton;
  // Selection follows a press of either button, so that the context menu's "Delete Filter" acts on
  // the node under the pointer. It must also come before BeginNodeDrag, because the end of the
  // drag works on the selected node.
  m_owner->SelectNodeAt(m_pressPoint);
  if (event->button() == Qt::LeftButton) m_owner->BeginNodeDrag(m_pressPoint);
}

void CChainArea::mouseMoveEvent(QMouseEvent* event) {
  // The cursor foretells the release: inside the area the node is moved, outside it is deleted.
  if (m_owner->IsDraggingNode()) setCursor(rect().contains(event->position().toPoint()) ? Qt::ClosedHandCursor
                                                                                         : Qt::ForbiddenCursor);
}

void CChainArea::mouseReleaseEvent(QMouseEvent* event) {
  // A double click ends in a second release without another press having been recorded; m_pressed
  // is already false then and that release is ignored.
  if (!m_pressed) return;
  m_pressed = false;
  unsetCursor();
  const QPoint point = event->position().toPoint();
  // Less than 4 pixels of travel counts as a click. A press at (100, 40) released at (102, 41) has
  // moved 3, so a click that slips over the border does not delete the node.
  const bool moved = (point - m_pressPoint).manhattanLength() >= 4;
  if (m_owner->IsDraggingNode()) m_owner->EndNodeDrag(point, rect().contains(point) || !moved);
}

void CChainArea::mouseDoubleClickEvent(QMouseEvent* event) {
  const int index = m_owner->NodeAt(event->position().toPoint());
  if (index >= 0) m_owner->OpenNode(index);
}

void CChainArea::contextMenuEvent(QContextMenuEvent* event) { m_owner->ShowChainMenu(event->globalPos()); }

void CChainArea::dragEnterEvent(QDragEnterEvent* event) {
  // Once the enter event is refused, Qt sends this widget no move or drop for that drag.
  if (event->mimeData()->hasFormat(CPaletteList::kMimeType) && !m_owner->IsRunning()) event->acceptProposedAction();
}

void CChainArea::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasFormat(CPaletteList::kMimeType)) event->acceptProposedAction();
}

void CChainArea::dropEvent(QDropEvent* event) {
  bool ok = false;
  // toInt fails on missing or non-numeric data, and the drop is then ignored. The range of the row
  // is checked by InsertPaletteItemAt.
  const int row = event->mimeData()->data(CPaletteList::kMimeType).toInt(&ok);
  if (!ok) return;
  event->acceptProposedAction();
  m_owner->InsertPaletteItemAt(row, event->position().toPoint().x());
}

// ---------------------------------------------------------------- dialog

CFilterGraph::CFilterGraph(IMultiFilterLive* live) : CFilterDialog(kTemplateId), m_live(live) {
  // The chain comes first because the presets are constructed on a reference to it.
  m_chain = std::make_unique<CGraphChain>(this);
  m_presets = std::make_unique<CChainPresets>(*m_chain);
  m_presets->m_store.SetName(kMultifilterSection);
  m_Position.m_Section = kMultifilterSection;
  setWindowTitle("Multi-Filter");
  OnCommandId(IDC_FILTER_PRESETS, [this] { OnSelchangePreset(); }, ui::CBN_SELCHANGE);
  OnCommandId(IDC_FILTER_SAVE_PRESET, [this] { OnSavePreset(); });
  OnCommandId(IDC_FILTER_DELETE_PRESET, [this] { OnDeletePreset(); });
  OnCommandId(IDC_FILTER_PREVIEW, [this] { Preview(); });
  OnCommandId(IDC_BYPASS_ID, [this] { OnBypass(); });
  OnCommandId(IDC_LIVE_PREVIEW, [this] { LivePreview(); });
  OnCommandId(IDC_BROWSE, [this] { OnBrowse(); });
  OnCommandId(IDC_LOG_INPUT, [this] { OnLogInput(); });
  OnCommandId(IDC_LOG_OUTPUT, [this] { OnLogOutput(); });
  OnCommandId(IDC_VOX_STAMP, [this] { OnVoxStamp(); });
  OnCommandId(IDC_FLASHBACK, [this] { OnFlashbackToggled(); });
  OnCommandId(IDC_SKIP_BACK, [this] { OnSkip(-kFlashbackSkipSeconds); });
  OnCommandId(IDC_SKIP_FWD, [this] { OnSkip(kFlashbackSkipSeconds); });
  OnCommandId(ID_DELETE_FILTER, [this] { DeleteSelectedNode(); });
  OnCommandId(ID_DELETE_ALL_FILTERS, [this] { DeleteAllFilters(); });
  BuildLayout();
}

CFilterGraph::~CFilterGraph() {
  // The chain's filters close their dialogs as they go.
  m_chain->DeleteAllNodes();
}

CFilterGraph* CFilterGraph::Instance() { return g_pFilterGraph.Get(); }

// Has to be called before Open to have an effect on the dialog it makes. Without a maker, Open
// creates a dialog with no live input, and the live commands then show a message instead.
void CFilterGraph::SetMaker(std::function<CFilterGraph*()> maker) { Maker() = std::move(maker); }

CFilterGraph* CFilterGraph::Open() {
  // At most one window is opened through here: a living one is brought to the top and returned,
  // and its chain stays as it is.
  if (g_pFilterGraph.Get() && g_pFilterGraph.Get()->IsWindowAlive()) {
    g_pFilterGraph.Get()->BringToTop();
    return g_pFilterGraph.Get();
  }
  CFilterGraph* dialog = Maker() ? Maker()() : new CFilterGraph(nullptr);
  // The dialog is deleted here only because it never became a window; a created one is left alive
  // for the caller.
  if (!dialog->Create(ui::GetMainWindow())) {
    delete dialog;
    return nullptr;
  }
  dialog->show();
  return dialog;
}

CFilterChain& CFilterGraph::Chain() { return *m_chain; }

CFilterChain* CFilterGraph::OpenChain() {
  // The chain belongs to the dialog, so the pointer is good only while the window lives and should
  // not be kept.
  return g_pFilterGraph.Get() && g_pFilterGraph.Get()->IsWindowAlive() ? g_pFilterGraph.Get()->m_chain.get() : nullptr;
}

int CFilterGraph::OpenBypass() { return g_pFilterGraph.Get() && g_pFilterGraph.Get()->IsBypassChecked() ? 1 : 0; }

void CFilterGraph::BuildLayout() {
  auto* top = new QVBoxLayout(this);
  top->addWidget(AddStatic(ui::IDC_STATIC, "Choose the Filters you want by double clicking or dragging"));
  m_area = new CChainArea(this);
  RegisterControl(IDC_CHAIN_AREA, m_area);
  top->addWidget(m_area);

  auto* middle = new QHBoxLayout;
  m_palette = new CPaletteList(this);
  RegisterControl(IDC_PALETTE, m_palette);
  // At its own height rather than the side column's: a large font makes that column taller than
  // the screen, and the palette's scroll bar would lie in the part scrolled out of sight.
  middle->addWidget(m_palette, 1, Qt::AlignTop);

  auto* side = new QVBoxLayout;
  side->addWidget(AddPresetBox(true));
  auto* logs = AddGroupBox(ui::IDC_STATIC, "Log Filenames:");
  auto* logGrid = new QGridLayout(logs);
  logGrid->addWidget(AddCheckBox(IDC_LOG_INPUT, "Log Input"), 0, 0);
  logGrid->addWidget(AddEdit(IDC_INPUT_LOG), 0, 1);
  logGrid->addWidget(AddCheckBox(IDC_LOG_OUTPUT, "Log Output"), 1, 0);
  logGrid->addWidget(AddEdit(IDC_OUTPUT_LOG), 1, 1);
  logGrid->addWidget(AddCheckBox(IDC_VOX_STAMP, "Automatic VOX Time/Date Stamp"), 2, 0, 1, 2);
  logGrid->addWidget(AddButton(IDC_BROWSE, "Browse..."), 3, 1, Qt::AlignRight);
  // The two edits show file names without their folder, while runs use the full paths in m_logs.
  // Text typed here would not change a log, hence read-only; Browse is the way to choose another.
  GetDlgItemAs<QLineEdit>(IDC_INPUT_LOG)->setReadOnly(true);
  GetDlgItemAs<QLineEdit>(IDC_OUTPUT_LOG)->setReadOnly(true);
  side->addWidget(logs);
  auto* flash = AddGroupBox(ui::IDC_STATIC, "FlashBack");
  auto* flashGrid = new QGridLayout(flash);
  flashGrid->addWidget(AddCheckBox(IDC_FLASHBACK, "Enable FlashBack"), 0, 0, 1, 2);
  flashGrid->addWidget(AddButton(IDC_SKIP_BACK, "<< Skip back"), 1, 0);
  flashGrid->addWidget(AddButton(IDC_SKIP_FWD, "Skip fwd >>"), 1, 1);
  flashGrid->addWidget(AddStatic(ui::IDC_STATIC, "Memory Available"), 2, 0);
  QProgressBar* memory = AddProgress(IDC_MEMORY);
  memory->setTextVisible(false);
  flashGrid->addWidget(memory, 2, 1);
  flashGrid->addWidget(AddStatic(ui::IDC_STATIC, "Delay"), 3, 0);
  flashGrid->addWidget(AddEdit(IDC_DELAY), 3, 1);
  GetDlgItemAs<QLineEdit>(IDC_DELAY)->setReadOnly(true);
  side->addWidget(flash);
  side->addStretch(1);
  middle->addLayout(side);
  top->addLayout(middle, 1);

  QHBoxLayout* buttons = AddRunButtons(true);
  buttons->insertWidget(2, AddButton(IDC_LIVE_PREVIEW, "Live Preview"));
  GetDlgItemAs<QPushButton>(platform::IDOK)->setText("Run Filter");
  top->addLayout(buttons);
}

void CFilterGraph::FillPalette() {
  m_palette->clear();
  // A row without an entry still gets an item. List row and palette row thus stay equal, which the
  // double click below and CPaletteList::mimeData both rely on when they pass a list row on.
  for (int row = 0; row < kPaletteEntryCount; ++row) {
    const FilterPaletteRow* entry = GetPaletteRow(row);
    auto* item = new QListWidgetItem(QIcon(PaletteIcon(row)), QString::fromStdString(PaletteText(row)));
    item->setData(Qt::UserRole, entry ? entry->type : -1);
    m_palette->addItem(item);
  }
  m_palette->FitCellsToEntries();
  // The connection is made anew on each call, so FillPalette is meant to run once per window;
  // connected twice, a double click would add two filters.
  connect(m_palette, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { AddPaletteRow(m_palette->row(item)); });
}

bool CFilterGraph::OnInitDialog() {
  CFilterDialog::OnInitDialog();
  if (GetGlobals().DefaultButtons) ui::EnableWindowsTheming(true);
  QProgressBar* memory = GetDlgItemAs<QProgressBar>(IDC_MEMORY);
  memory->setRange(0, kFlashbackBarMax);
  memory->setValue(kFlashbackBarMax);
  memory->setEnabled(false);
  FillPalette();
  m_chain->DeleteAllNodes();
  Relayout();

  m_presets->m_store.SetName(kMultifilterSection);
  m_presets->m_store.FillPresetList(m_pPresetCombo);
  const std::string last = GetGlobals().RecallLastPreset
                               ? platform::GetProfileString(kMultifilterSection, "LastPreset", kDefaultPresetName)
                               : std::string(kDefaultPresetName);
  // The second SelectString runs only if the first finds nothing. If neither the last preset nor
  // the default is in the list, no preset is loaded and the chain stays as cleared above.
  if (m_pPresetCombo->SelectString(-1, last) != CB_ERR ||
      m_pPresetCombo->SelectString(-1, kDefaultPresetName) != CB_ERR)
    OnSelchangePreset();
  m_Position.Restore(this, kMultifilterSection);

  std::string base = platform::GetProfileString(kFilterGraphSection, kLogPathKey, DefaultLogBase());
  m_logs = UniqueLogNames(base);
  SetLogNames(base);
  platform::WriteProfileString(kFilterGraphSection, kLogPathKey, base);

  // The setting must be in the member before UpdateData(false) copies the members to the controls;
  // otherwise the check box would show the old value.
  m_bFlashback = platform::GetProfileInt(kFilterGraphSection, kUseFlashbackKey, 0) != 0;
  UpdateData(false);
  EnableFlashbackControls(m_bFlashback);
  g_pFilterGraph.Hold(this);
  UpdateLivePreviewButton();
  return true;
}

// Serves both directions: UpdateData(true) reads the controls into the members, UpdateData(false)
// writes them back. Between such calls the members can lag behind the window, so the click
// handlers ask the check boxes directly.
void CFilterGraph::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Check(pDX, IDC_BYPASS_ID, m_bBypass);
  ui::DDX_Check(pDX, IDC_VOX_STAMP, m_bVoxStamp);
  ui::DDX_Check(pDX, IDC_LOG_INPUT, m_bLogInput);
  ui::DDX_Check(pDX, IDC_LOG_OUTPUT, m_bLogOutput);
  ui::DDX_Check(pDX, IDC_FLASHBACK, m_bFlashback);
  ui::DDX_Text(pDX, IDC_DELAY, m_strDelay);
  ui::DDX_Text(pDX, IDC_OUTPUT_LOG, m_strOutputName);
  ui::DDX_Text(pDX, IDC_INPUT_LOG, m_strInputName);
}

// The full paths go into m_logs, which the runs use; the two strings hold just the file names for
// display.
void CFilterGraph::SetLogNames(const std::string& base) {
  m_strLogBase = base;
  m_logs = LogNamesOf(base);
  m_strOutputName = GetFileNamePart(m_logs.output);
  m_strInputName = GetFileNamePart(m_logs.input);
  SetDlgItemText(IDC_OUTPUT_LOG, m_strOutputName);
  SetDlgItemText(IDC_INPUT_LOG, m_strInputName);
}

// ---------------------------------------------------------------- chain editing

void CFilterGraph::Relayout() {
  // Nothing to lay out until BuildLayout has made the area.
  if (!m_area) return;
  const QRect area = m_area->NodeArea();
  // Writes the places into the nodes, where paintEvent, NodeAt and the drop computations read
  // them. Whatever changes the number or order of nodes therefore has to end with Relayout.
  LayoutNodes(*m_chain, area.left(), area.top(), area.width(), area.height());
  m_area->update();
}

// Keeps a shared dialog tied to a single filter of the chain. Filters close their dialogs as they
// go, so one still pointing at the dialog would close it for the filter now shown in it.
void CFilterGraph::DetachOtherFilters(CFilterDialogLink* dialog, CVxFilter* keep) {
  for (auto& node : m_chain->Nodes())
    if (node.m_pFilter && node.m_pFilter != keep && node.m_pFilter->m_pDialog == dialog)
      node.m_pFilter->m_pDialog = nullptr;
}

bool CFilterGraph::AddPaletteRow(int row) {
  if (ChainLocked()) return false;
  const FilterPaletteRow* entry = GetPaletteRow(row);
  // Rows past those FillPalette lists are refused even if the table knows them.
  if (!entry || row >= kPaletteEntryCount) return false;
  CFilterGraphObject node;
  node.m_nPaletteIndex = row;
  node.m_nFilterType = entry->type;
  const bool added = m_chain->AddNode(node);
  Relayout();
  return added;
}

bool CFilterGraph::InsertPaletteItemAt(int row, int x) {
  if (ChainLocked()) return false;
  const FilterPaletteRow* entry = GetPaletteRow(row);
  if (!entry || row >= kPaletteEntryCount) return false;
  std::vector<int> xs;
  for (auto& node : m_chain->Nodes()) xs.push_back(node.m_x);
  // The places are gathered in chain order, so the index that comes back is a position in the
  // chain and can be turned straight into an iterator. A negative index means the drop is refused.
  const int index = InsertIndexForDrop(xs, x);
  if (index < 0) return false;
  CFilterGraphObject node;
  node.m_nPaletteIndex = row;
  node.m_nFilterType = entry->type;
  const bool added = m_chain->AddNode(node, std::next(m_chain->Nodes().begin(), index));
  Relayout();
  return added;
}

int CFilterGraph::NodeAt(QPoint point) {
  std::vector<int> xs;
  for (auto& node : m_chain->Nodes()) xs.push_back(node.m_x);
  // One y serves for the whole chain, so this relies on the nodes lying in a single row. It also
  // needs a chain that is not empty, which holds as long as the input and output nodes stay. A
  // negative result means no node was hit.
  return HitTestNode(xs, m_chain->Nodes().front().m_y, point.x(), point.y());
}

void CFilterGraph::SelectNodeAt(QPoint point) {
  const int hit = NodeAt(point);
  int k = 0;
  // Leaves one node selected, or none: with hit 2 the third node gets the mark, and a miss, being
  // negative, equals no k and clears them all.
  for (auto& node : m_chain->Nodes()) node.m_bSelected = k++ == hit ? 1 : 0;
  m_area->update();
}

void CFilterGraph::BeginNodeDrag(QPoint point) {
  m_bDraggingNode = false;
  if (ChainLocked()) return;
  const int hit = NodeAt(point);
  // The first and last nodes are the chain's ends and stay put: in a chain of five nodes, those at
  // 1 to 3 can be dragged.
  if (hit <= 0 || hit >= static_cast<int>(m_chain->Nodes().size()) - 1) return;
  m_bDraggingNode = true;
  m_nDraggedNode = hit;
}

// Works on the selected node, which the mouse press chose just before the drag began. A release
// outside the area means delete.
void CFilterGraph::EndNodeDrag(QPoint point, bool inside) {
  if (!m_bDraggingNode) return;
  m_bDraggingNode = false;
  if (inside) {
    MoveSelectedNodeTo(point.x());
  } else {
    DeleteSelectedNode();
  }
}

bool CFilterGraph::MoveSelectedNodeTo(int x) {
  std::vector<int> xs;
  int dragged = -1, k = 0;
  for (auto& node : m_chain->Nodes()) {
    xs.push_back(node.m_x);
    if (dragged < 0 && node.m_bSelected && node.m_nFilterType != -1) dragged = k;
    ++k;
  }
  if (dragged < 0) return false;
  const int index = MoveIndexForDrop(xs, dragged, x);
  if (index < 0) return false;
  auto& nodes = m_chain->Nodes();
  auto from = std::next(nodes.begin(), dragged);
  // Splice relinks the node without copying it, so its address and its filter stay valid. The
  // index counts places with the dragged node still in the list: in Input, A, B, Output, moving A
  // to index 3 gives Input, B, A, Output. Index 1 or 2 would leave the order unchanged.
  nodes.splice(std::next(nodes.begin(), index), nodes, from);
  Relayout();
  return true;
}

void CFilterGraph::DeleteSelectedNode() {
  if (ChainLocked()) return;
  auto& nodes = m_chain->Nodes();
  // The walk starts after the input node and stops before the output node, so a selected chain end
  // is not deleted.
  for (auto it = std::next(nodes.begin()); it != m_chain->OutputNode(); ++it) {
    if (!it->m_bSelected) continue;
    // The filter goes first, since erasing the node loses the pointer to it. Erasing also
    // invalidates the iterator, so the loop must end right there.
    delete it->m_pFilter;
    nodes.erase(it);
    break;
  }
  Relayout();
}

void CFilterGraph::DeleteAllFilters() {
  if (ChainLocked()) return;
  m_chain->DeleteAllNodes();
  Relayout();
}

void CFilterGraph::ShowChainMenu(QPoint globalPoint) {
  if (ChainLocked()) return;
  QMenu menu(this);
  // Goes through the same command handlers as the rest of the dialog. These ask for the lock
  // again, which matters because a run can begin while the menu is open.
  menu.addAction("Delete Filter", this, [this] { SendCommand(ID_DELETE_FILTER); });
  menu.addAction("Delete All Filters", this, [this] { SendCommand(ID_DELETE_ALL_FILTERS); });
  menu.exec(globalPoint);
}

// Selects the node, then branches: a chain end opens the live input or output controls, a VST node
// its plug-in's editor, another filter the dialog of its type. A node without a filter is just
// selected.
void CFilterGraph::OpenNode(int index) {
  if (index < 0 || index >= static_cast<int>(m_chain->Nodes().size())) return;
  auto it = std::next(m_chain->Nodes().begin(), index);
  for (auto& node : m_chain->Nodes()) node.m_bSelected = 0;
  it->m_bSelected = 1;
  if (it == m_chain->InputNode() || it == m_chain->OutputNode()) {
    if (!m_live)
      platform::AfxMessageBox(kLiveNotAvailable, platform::MB_ICONINFORMATION);
    else if (it == m_chain->InputNode())
      m_live->ShowRecordDialog(this);
    else
      m_live->ShowAudioControls(this);
  } else if (auto* vst = dynamic_cast<CVSTHostFilter*>(it->m_pFilter)) {
    // A VST node shows its plug-in's editor window.
    vst->ShowEditor();
  } else if (CVxFilter* filter = it->m_pFilter) {
    // The number the graph shows under the node: its place among the filter nodes.
    int number = 0;
    // Counts up to and including this node. In Input, A, B without a filter, C, Output, node C
    // gets number 2.
    for (auto node = m_chain->Nodes().begin(); node != std::next(it); ++node)
      if (node->m_nFilterType != -1 && node->m_pFilter) ++number;
    char title[300];
    std::snprintf(title, sizeof title, "%s %d", filter->GetDisplayName().c_str(), number);
    CFilterDialogLink** holder = FilterDialogHolder(it->m_nFilterType);
    // Takes the place of the holder for a type that has none, so the code below can treat both
    // cases alike.
    CFilterDialogLink* none = nullptr;
    OpenFilterDialog(it->m_nFilterType, title, 1, holder ? holder : &none);
    if (CFilterDialogLink* dialog = holder ? *holder : none) {
      CVxFilter* previous = dialog->GetFilter();
      // The dialog may arrive with a filter that belongs to no node, and which nothing in the
      // chain would delete. Both pointers are cut before the delete, so that the dying filter does
      // not close the dialog about to be used. A filter of the chain is left alive and merely
      // detached below.
      if (previous && previous != filter && !m_chain->IsChainFilter(previous)) {
        dialog->SetFilter(nullptr);
        previous->m_pDialog = nullptr;
        delete previous;
      }
      filter->AttachDialog(dialog);
      DetachOtherFilters(dialog, filter);
      if (auto* filterDialog = dynamic_cast<CFilterDialog*>(dialog)) {
        // One dialog serves every node of its filter type: it now shows this node, so it is titled so.
        filterDialog->setWindowTitle(QString::fromUtf8(title));
        filterDialog->FilterToDialog();
      }
    }
    filter->m_bLiveDisplay = 1;
    m_chain->ClearLiveDisplayOfType(*it);
  }
  m_area->update();
}

// ---------------------------------------------------------------- presets

void CFilterGraph::OnSelchangePreset() {
  if (ChainLocked()) return;
  // Loading can replace the nodes, so the open dialogs are refreshed and the places computed only
  // afterwards.
  m_presets->LoadChainPreset(m_pPresetCombo);
  ShowNodeValues();
  Relayout();
}

void CFilterGraph::ShowNodeValues() {
  // A node's dialog opened with its filter before the chain preset reached the filter: it shows
  // the values loaded now, and its next Run or slider hands those back, not the ones it opened with.
  for (CFilterGraphObject* node : m_chain->FilterNodes()) {
    CVxFilter* filter = node->m_pFilter;
    auto* dialog = filter ? dynamic_cast<CFilterDialog*>(filter->m_pDialog) : nullptr;
    // The dialog must name this filter as its own. Otherwise, with several nodes of one type,
    // another node's values would be put into the dialog they share.
    if (dialog && dialog->IsWindowAlive() && dialog->GetFilter() == filter) dialog->FilterToDialog();
  }
}

void CFilterGraph::OnSavePreset() {
  if (m_bRunning) return;
  m_presets->SaveChainPreset(0, m_pPresetCombo);
}

void CFilterGraph::OnDeletePreset() {
  if (ChainLocked()) return;
  m_presets->DeleteChainPreset(m_pPresetCombo);
  Relayout();
}

int CFilterGraph::SelectPresetByName(const std::string& name) {
  if (ChainLocked()) return 0;
  const int found = m_presets->SelectPresetByName(name, m_pPresetCombo);
  ShowNodeValues();
  Relayout();
  return found;
}

// ---------------------------------------------------------------- bypass and logs

void CFilterGraph::OnBypass() {
  // No lock is asked for here, so bypass can be switched while the chain is running.
  const int bypass = IsBypassChecked() ? 1 : 0;
  for (CFilterGraphObject* node : m_chain->FilterNodes()) {
    node->m_pFilter->SetBypass(bypass);
    auto* dialog = dynamic_cast<CFilterDialog*>(node->m_pFilter->m_pDialog);
    if (!dialog || !dialog->IsWindowAlive()) continue;
    if (node->m_nFilterType == 8)
      dialog->RefreshControls();
    else
      dialog->FilterToDialog();
  }
}

void CFilterGraph::OnLogInput() {
  const bool on = IsDlgButtonChecked(IDC_LOG_INPUT);
  if (on) {
    if (m_live) m_live->SetLiveNames(m_logs.input, m_logs.output);
    // Set when logging goes on and not cleared when it goes off: a log used for part of a run
    // still counts as asked for when FinishLogs decides what to keep.
    m_bInputLogged = true;
  } else if (!m_bRunning) {
    ReleaseLiveNames();
  }
  if (m_live) m_live->SetInputLogging(on);
}

// Every live recording opens the input log the transport was named, logging or not, and the
// recording dialog Live Preview opened stays open in live mode after the run: a name left with the
// transport would make (or empty) that log in the user's folder at the next Record there, a
// recording the user never asked to log. The transport holds the names only for a live run and
// while Log Input is on.
void CFilterGraph::ReleaseLiveNames() {
  if (m_live) m_live->SetLiveNames({}, {});
}

void CFilterGraph::OnLogOutput() {
  const bool on = IsDlgButtonChecked(IDC_LOG_OUTPUT);
  if (m_live) m_live->SetLiveRecording(on);
  // As with the input log, switching off again does not take this back.
  if (on) m_bOutputLogged = true;
}

void CFilterGraph::OnVoxStamp() {
  if (ITransport* transport = TransportInstance()) transport->ResetTriggerLog(IsDlgButtonChecked(IDC_VOX_STAMP));
}

void CFilterGraph::EnableFlashbackControls(bool enable) {
  for (unsigned id : {IDC_SKIP_BACK, IDC_SKIP_FWD, IDC_MEMORY, IDC_DELAY}) EnableDlgItem(id, enable);
}

void CFilterGraph::OnFlashbackToggled() { EnableFlashbackControls(IsDlgButtonChecked(IDC_FLASHBACK)); }

void CFilterGraph::ShowFlashbackState() {
  CFlashback* flashback = Flashback();
  if (!flashback) return;
  const CWaveBuffer& replay = flashback->ReplayBuffer();
  WAVEFORMATEX format{};
  const_cast<CWaveBuffer&>(replay).GetFormat(&format);
  // The ring is counted in single samples over all channels, so 44100 Hz stereo makes 88200 per
  // second. Free room of 8820000 then sets the bar to 100, and a delay of 132300 reads 1.500. Both
  // max calls keep the divisor above zero while the buffer has no format.
  const double perSecond = std::max(1.0, static_cast<double>(format.nSamplesPerSec) * std::max<int>(1, format.nChannels));
  GetDlgItemAs<QProgressBar>(IDC_MEMORY)->setValue(
      std::clamp(static_cast<int>(flashback->FreeRoom() / perSecond), 0, kFlashbackBarMax));
  char text[32];
  std::snprintf(text, sizeof text, "%6.3f", static_cast<double>(flashback->Delay()) / perSecond);
  m_strDelay = text;
  SetDlgItemText(IDC_DELAY, m_strDelay);
}

void CFilterGraph::OnSkip(double seconds) {
  CFlashback* flashback = Flashback();
  if (!flashback) return;
  flashback->SkipSeconds(seconds);
  ShowFlashbackState();
}

// Asked of the transport each time rather than remembered, since the ring does not exist until a
// live run has made it. Callers must expect null.
CFlashback* CFilterGraph::Flashback() {
  ITransport* transport = TransportInstance();
  return transport ? dynamic_cast<CFlashback*>(transport->GetFlashback()) : nullptr;
}

void CFilterGraph::UpdateLivePreviewButton() {
  if (!IsWindowAlive()) return;
  EnableDlgItem(IDC_LIVE_PREVIEW, LiveInputAvailable() && !m_bBatchLocked);
}

void CFilterGraph::OnBrowse() {
  platform::FileDialogRequest request;
  request.save = false;
  request.defaultExtension = "wav";
  request.filter = "Wave File (*.wav)|*.wav|All files (*.*)|*.*||";
  request.initialName = platform::GetProfileString(kFilterGraphSection, kLogPathKey, DefaultLogBase());
  // The folder has to exist but the file does not, so the user can type a new base name.
  request.flags = platform::OFN_ENABLESIZING | platform::OFN_PATHMUSTEXIST;
  const std::optional<std::string> chosen = platform::RequestFileName(request);
  if (!chosen || chosen->empty()) return;
  // Any base gives two distinct log names (".output.wav", ".input.wav"); choosing the base in use
  // again is no error.
  SetLogNames(*chosen);
  platform::WriteProfileString(kFilterGraphSection, kLogPathKey, *chosen);
  UpdateData(false);
}

// ---------------------------------------------------------------- runs

bool CFilterGraph::ChainLocked() const { return m_bRunning || g_Busy; }

// The palette, preset list and flashback box are usable only if neither a run nor a batch holds
// the dialog. Ending a run therefore does not unlock what a batch has locked.
void CFilterGraph::SetRunning(bool running) {
  m_bRunning = running;
  const bool editable = !running && !m_bBatchLocked;
  m_palette->setEnabled(editable);
  EnableDlgItem(IDC_FILTER_PRESETS, editable);
  EnableDlgItem(IDC_FLASHBACK, editable);
}

void CFilterGraph::EnableForBatch(bool enable) {
  if (!IsWindowAlive()) return;
  // Must be set before the calls below, because SetRunning and UpdateLivePreviewButton both read
  // it. SetRunning gets the current state back just to work out the controls again.
  m_bBatchLocked = !enable;
  SetRunning(m_bRunning);
  for (unsigned id : {unsigned(platform::IDOK), IDC_FILTER_PREVIEW, IDC_BYPASS_ID, IDC_FILTER_SAVE_PRESET,
                      IDC_FILTER_DELETE_PRESET})
    EnableDlgItem(id, enable);
  UpdateLivePreviewButton();
  m_area->setEnabled(enable);
  m_chain->EnableNodeDialogs(enable ? 1 : 0);
}

bool CFilterGraph::CheckLiveLogs() {
  if (m_live) {
    // The output log is tested first, and the message names whichever log is open; if both are, it
    // names the output.
    const bool outputOpen = m_live->IsFastEditDocument(m_logs.output);
    if (outputOpen || m_live->IsFastEditDocument(m_logs.input)) {
      g_Abort = 1;
      platform::AfxMessageBox(
          platform::LoadFormatString1(IDS_LIVELOG_OPEN_IN_FASTEDIT, outputOpen ? m_logs.output : m_logs.input));
      m_live->CloseRecordDialog();
      return false;
    }
  }
  // With an error code, exists reports failure instead of throwing, and a path that cannot be
  // examined counts as absent.
  std::error_code ec;
  if (std::filesystem::exists(wavefiles::GetSessionFileName(m_logs.output), ec) ||
      std::filesystem::exists(wavefiles::GetSessionFileName(m_logs.input), ec)) {
    platform::AfxMessageBox(IDS_LIVELOG_HAS_SESSION);
    if (m_live) m_live->CloseRecordDialog();
    return false;
  }
  return true;
}

int CFilterGraph::SourceChannelMode() {
  IDriverView* view = DriverShell().GetActiveWaveView();
  IDriverDocument* document = view ? view->GetDocument() : nullptr;
  CWaveBuffer* source = document ? document->GetSourceWave() : nullptr;
  // With no view, document, source wave or usable format there is nothing to decide the channels
  // from, and the run gets the automatic mode.
  if (!source) return kModeAutomatic;
  WAVEFORMATEX format{};
  source->GetFormat(&format);
  if (format.nChannels == 0) return kModeAutomatic;
  return ChainChannelMode(*m_chain, format);
}

void CFilterGraph::RunFilter() {
  // Pressing Run during any run is a request to stop: it raises g_Abort and returns, leaving the
  // running call to finish and clean up.
  if (g_Busy) {
    g_Abort = 1;
    return;
  }
  // Locks the chain before messages are pumped below, since a pumped click could otherwise edit
  // the nodes about to be run.
  SetRunning(true);
  // The starting state of both flags for this run; OnLogInput and OnLogOutput can raise them later
  // while it goes on.
  m_bOutputLogged = IsDlgButtonChecked(IDC_LOG_OUTPUT);
  m_bInputLogged = IsDlgButtonChecked(IDC_LOG_INPUT);
  UpdateData(true);
  ITransport* transport = TransportInstance();
  const bool live = transport && transport->GetLiveMode() != 0;
  if (live && !CheckLiveLogs()) {
    SetRunning(false);
    return;
  }
  if (m_live) {
    m_live->SetLiveRecording(m_bLogOutput != 0);
    m_live->SetInputLogging(m_bLogInput != 0);
  }
  if (transport) transport->ResetTriggerLog(m_bVoxStamp != 0);
  // After LivePreview the logs have already been opened by the recording, so the state it saw
  // beforehand is used. It is cleared at once, so that the next ordinary run looks at the logs for
  // itself.
  const LogsBefore before = m_logsBeforeLive.value_or(SeeLogs());
  m_logsBeforeLive.reset();

  const int mode = SourceChannelMode();
  platform::PumpMessages();
  m_chain->EnableNodeDialogs(0);
  RunFilterThroughFrame(kTypeMultiFilter, nullptr, m_bPreview, mode);
  // A batch lock outlasts the run, so the node dialogs come back only if no batch holds them.
  m_chain->EnableNodeDialogs(m_bBatchLocked ? 0 : 1);
  platform::PumpMessages();
  SetRunning(false);
  if (m_live) {
    m_live->SetLiveRecording(false);
    m_live->SetInputLogging(false);
    ReleaseLiveNames();
  }

  if (CFlashback* flashback = Flashback(); m_bFlashback && flashback) flashback->FreeRing();
  // Comes after recording and input logging are switched off, because it may add markers to the
  // logs or delete them.
  FinishLogs(before);
}

// Has to be called before a run touches the logs. FinishLogs passes the sizes on when it merges
// markers, and uses the existence flags to tell a log this run created from one that was there
// already.
CFilterGraph::LogsBefore CFilterGraph::SeeLogs() const {
  LogsBefore before;
  before.output = LogDataBytes(m_logs.output);
  before.input = LogDataBytes(m_logs.input);
  std::error_code ec;
  before.outputWas = std::filesystem::exists(m_logs.output, ec);
  before.inputWas = std::filesystem::exists(m_logs.input, ec);
  return before;
}

void CFilterGraph::FinishLogs(const LogsBefore& before) {
  if ((m_bOutputLogged || m_bInputLogged) && m_bVoxStamp) {
    std::vector<MarkerSlot> triggers(kMaxMarkers);
    int count = 0;
    if (ITransport* transport = TransportInstance()) transport->GetTriggerLog(triggers.data(), &count);
    // GetTriggerLog writes through a bare pointer, so the vector has full size for the call and is
    // cut to the reported count afterwards. The clamp keeps a bad count from becoming a huge size;
    // without a transport the list is empty.
    triggers.resize(static_cast<size_t>(std::clamp(count, 0, kMaxMarkers)));
    if (m_bOutputLogged) MergeVoxIntoLog(m_logs.output, triggers, before.output);
    if (m_bInputLogged) MergeVoxIntoLog(m_logs.input, triggers, before.input);
  }
  // Documents are refreshed after the merge, so that an open log shows its new markers.
  if (m_live) {
    if (m_bOutputLogged) m_live->RefreshDocument(m_logs.output);
    if (m_bInputLogged) m_live->RefreshDocument(m_logs.input);
  }
  // A log the user did not ask for is not left behind: a live run opens the output log whatever
  // Log Output says, and a preview (or one stopped at once) must leave the log's folder as it was.
  DeleteUnusedSmallLog(m_logs.output, m_bOutputLogged, !before.outputWas);
  DeleteUnusedSmallLog(m_logs.input, m_bInputLogged, !before.inputWas);
}

void CFilterGraph::Preview() {
  // RunFilter returns after the run is over, so the flag covers exactly this run and the next one
  // is a full one again.
  m_bPreview = 1;
  RunFilter();
  m_bPreview = 0;
}

void CFilterGraph::LivePreview() {
  if (g_Busy) {
    g_Abort = 1;
    return;
  }
  if (!m_live) {
    platform::AfxMessageBox(kLiveNotAvailable, platform::MB_ICONINFORMATION);
    return;
  }
  if (!m_live->ShowRecordDialog(this)) return;
  // The names must reach the transport before StartLiveRecording, which opens the logs under them.
  m_live->SetLiveNames(m_logs.input, m_logs.output);
  // The live recording opens the logs it was named as it starts, asked for or not.
  const LogsBefore before = SeeLogs();
  m_live->StartLiveRecording();
  ITransport* transport = TransportInstance();
  // The sound card would not record (the recording dialog has said why): nothing to filter, and no
  // log this start made is left behind.
  if (transport && transport->GetState() != kTransportLive) {
    DeleteUnusedSmallLog(m_logs.output, false, !before.outputWas);
    DeleteUnusedSmallLog(m_logs.input, false, !before.inputWas);
    ReleaseLiveNames();
    return;
  }
  m_logsBeforeLive = before;
  if (IsDlgButtonChecked(IDC_FLASHBACK) && transport) {
    // One ring for the program's life, owned by the transport; made by the first live run.
    if (!Flashback()) m_live->AdoptFlashback(std::make_unique<CFlashback>());
    // Asked again because the ring may just have been made and handed to the transport. The memory
    // bar is enabled only if the room for the delay could be allocated.
    CFlashback* flashback = Flashback();
    if (flashback && flashback->AllocateDelay(transport->GetRecordBuffer(), kFlashbackSeconds))
      EnableDlgItem(IDC_MEMORY, true);
  }
  RunFilter();
  m_logsBeforeLive.reset();  // a run refused before it began leaves them to the next live start
  ReleaseLiveNames();        // nor did it take back the names
  EnableDlgItem(IDC_MEMORY, false);
}

// ---------------------------------------------------------------- closing

void CFilterGraph::OnCancel() { OnClose(); }

void CFilterGraph::OnClose() {
  if (!IsWindowAlive()) return;
  // During a run, closing only asks it to stop. The window stays, since RunFilter is still using
  // its controls and chain; it takes another close once the run has ended.
  if (g_Busy || m_bRunning) {
    g_Abort = 1;
    return;
  }
  // Brings the flashback box into its member, which is written to the profile below.
  UpdateData(true);
  // Has to come before DeleteAllNodes, or the preset would be saved from an emptied chain.
  if (GetGlobals().AutoSaveDefaultPreset) m_presets->SaveChainPreset(1, m_pPresetCombo);
  if (GetGlobals().RecallLastPreset)
    platform::WriteProfileString(kMultifilterSection, "LastPreset", m_presets->m_strCurrentChainPreset);
  platform::WriteProfileInt(kFilterGraphSection, kUseFlashbackKey, m_bFlashback);
  m_chain->DeleteAllNodes();
  Relayout();
  if (m_live) {
    m_live->CloseRecordDialog();
    // Log Input goes with the window that shows it.
    m_live->SetInputLogging(false);
    ReleaseLiveNames();
  }
  // The position can be read only while the window still exists, so it is saved before
  // DestroyWindow.
  m_Position.Save(this);
  ui::CDialogEx::DestroyWindow();
}

void CFilterGraph::PostNcDestroy() { CFilterDialog::PostNcDestroy(); }
