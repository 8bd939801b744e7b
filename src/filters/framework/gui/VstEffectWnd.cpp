/*
 * Hosts a VST plug-in in a dialog window, either through the plug-in's own X11 editor or through a
 * generic list of sliders. AttachEffect is the centre: it takes the plug-in from the window's
 * filter, opens the editor or builds the sliders, and leaves the size in m_editorSize. FittedSize
 * turns that size into the window size and OnFitToEditor applies it, so a new size has to be in
 * m_editorSize before a fit. m_pEffect is only a remembered pointer, and CloseEditor compares it
 * with the filter's current plug-in before calling through it. Keys, program choices and idle
 * calls go straight to the plug-in, and the functions at the end register the window and create it
 * for a chain node.
 */
#include "filters/framework/gui/VstEffectWnd.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/VstAbi.h"
#include "filters/framework/VstHost.h"
#include "filters/framework/VstHostFilter.h"
#include "ui/DialogPosition.h"
#include "ui/QtPlatform.h"

namespace {

constexpr unsigned IDC_FILTER_PREVIEW_ID = 1219;
constexpr unsigned IDC_PRESET_LIST = 1300;
constexpr int kProgramsPerGroup = 16;
constexpr int kNoEditorHeight = 60;
constexpr int kDefaultEditorWidth = 400;
constexpr int kDefaultEditorHeight = 300;
// The generic view shows this many rows before it scrolls, and makes no more rows than this.
constexpr int kVisibleParameterRows = 12;
constexpr int kMostParameterRows = 1024;

// Windows virtual-key code -> VST 2.x virtual key (the published VstVirtualKey numbering).
constexpr std::array<std::pair<int, int>, 54> kVstKeys = {{
    {8, 1},    {9, 2},    {12, 3},   {13, 4},   {19, 5},   {27, 6},   {32, 7},   {35, 9},   {36, 10},
    {37, 11},  {38, 12},  {39, 13},  {40, 14},  {33, 15},  {34, 16},  {41, 17},  {42, 18},  {43, 19},
    {44, 20},  {45, 21},  {46, 22},  {47, 23},  {96, 24},  {97, 25},  {98, 26},  {99, 27},  {100, 28},
    {101, 29}, {102, 30}, {103, 31}, {104, 32}, {105, 33}, {106, 34}, {107, 35}, {108, 36}, {109, 37},
    {110, 38}, {111, 39}, {113, 41}, {114, 42}, {115, 43}, {116, 44}, {117, 45}, {118, 46}, {119, 47},
    {120, 48}, {121, 49}, {122, 50}, {123, 51}, {144, 52}, {145, 53}, {16, 54},  {17, 55},  {18, 56},
}};

// Qt keys with a fixed Windows virtual-key code.
constexpr std::array<std::pair<int, int>, 31> kQtToWindows = {{
    {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},        {Qt::Key_Backtab, 9},   {Qt::Key_Clear, 12},
    {Qt::Key_Return, 13},   {Qt::Key_Enter, 13},     {Qt::Key_Pause, 19},    {Qt::Key_Escape, 27},
    {Qt::Key_Space, 32},    {Qt::Key_PageUp, 33},    {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},
    {Qt::Key_Home, 36},     {Qt::Key_Left, 37},      {Qt::Key_Up, 38},       {Qt::Key_Right, 39},
    {Qt::Key_Down, 40},     {Qt::Key_Select, 41},    {Qt::Key_Print, 42},    {Qt::Key_Execute, 43},
    {Qt::Key_SysReq, 44},   {Qt::Key_Insert, 45},    {Qt::Key_Delete, 46},   {Qt::Key_Help, 47},
    {Qt::Key_NumLock, 144}, {Qt::Key_ScrollLock, 145}, {Qt::Key_Shift, 16},  {Qt::Key_Control, 17},
    {Qt::Key_Alt, 18},      {Qt::Key_AltGr, 18},     {Qt::Key_Meta, 91},
}};

// The buttons of the row below the editor, in the order they are arranged.
constexpr unsigned kRowButtons[] = {CVSTEffectWnd::IDC_PROGRAMS, platform::IDOK, IDC_FILTER_PREVIEW_ID,
                                    CFilterDialog::IDC_BYPASS_ID, platform::IDCANCEL};

// A parameter text of the plug-in: the calls write at most a few characters by the format's rule,
// but plug-ins write more, so the buffer is large and cut.
QString PluginText(CEffect& plugin, int32_t opcode, int index) {
  // The zeroed buffer makes a plug-in that writes nothing yield an empty string, which callers use
  // to choose a fallback text. The forced last zero ends a text that fills the buffer.
  char text[256] = {};
  plugin.Dispatch(opcode, index, 0, text);
  text[sizeof text - 1] = '\0';
  return QString::fromUtf8(text).trimmed();
}

// The slot is a template argument, so each slot gets a factory function of its own that takes no
// arguments. With -1 SetSlotIndex is skipped, because it would turn -1 into slot 0; the window
// then keeps its initial index of -1.
template <int Slot>
CFilterDialog* MakeVstWindow() {
  auto* window = new CVSTEffectWnd(ui::GetMainWindow());
  if (Slot >= 0) window->SetSlotIndex(Slot);
  return window;
}

}  // namespace

// Only the command handlers are set up here; the controls they belong to are made in OnInitDialog.
// Bypass reads the controls with UpdateData(true) before OnBypass acts on the state.
CVSTEffectWnd::CVSTEffectWnd(QWidget* parent) : CFilterDialog(kTemplateId, parent) {
  m_nFilterType = kVstHostType;
  setWindowTitle("VST Effect");
  OnCommandId(IDC_PROGRAMS, [this] { OnPrograms(); });
  OnCommandId(IDC_FILTER_PREVIEW_ID, [this] { Preview(); });
  OnCommandId(IDC_BYPASS_ID, [this] {
    UpdateData(true);
    OnBypass();
  });
  OnCommandId(ID_FIT_TO_EDITOR, [this] { OnFitToEditor(); });
}

// Usually OnDestroy has closed the editor already; m_pEffect is null then and this second call
// returns at once.
CVSTEffectWnd::~CVSTEffectWnd() { CloseEditor(); }

bool CVSTEffectWnd::CanEmbed() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The cast gives null both when no filter is set and when the filter is of another class, so one
// null test covers both for the callers.
CVSTHostFilter* CVSTEffectWnd::VstFilter() const { return dynamic_cast<CVSTHostFilter*>(m_pFilter); }

CVSTEffectWnd* CVSTEffectWnd::SlotWindow(int slot) {
  if (slot < 0 || slot >= kVstSlotCount) return nullptr;
  CFilterDialogLink** holder = FilterDialogHolder(kFirstVstSlotType + slot);
  return holder ? dynamic_cast<CVSTEffectWnd*>(*holder) : nullptr;
}

void CVSTEffectWnd::SetSlotIndex(int index) { m_nSlotIndex = index >= 0 && index < kVstSlotCount ? index : 0; }

// The editor area, the label and the buttons are made before the filter is looked at, because
// AttachEffect and the size calculation use them without creating them.
bool CVSTEffectWnd::OnInitDialog() {
  m_editor = new QWidget(this);
  m_editor->setObjectName("vstEditor");
  m_editor->move(0, 0);
  m_editor->hide();
  m_noEditor = new QLabel(this);
  m_noEditor->setWordWrap(true);
  m_noEditor->setAlignment(Qt::AlignCenter);
  // Each button starts one gap after the one before: with a first button 80 wide, the second
  // starts at 4 + 80 + 4 = 88. These x positions are final, as ArrangeButtons changes only y and
  // visibility.
  int x = kButtonGap;
  for (unsigned id : kRowButtons) {
    QWidget* control = nullptr;
    switch (id) {
      case IDC_PROGRAMS: control = AddButton(id, "Programs >"); break;
      case platform::IDOK: control = AddButton(id, "Run Effect"); break;
      case IDC_FILTER_PREVIEW_ID: control = AddButton(id, "&Preview"); break;
      case IDC_BYPASS_ID: control = AddCheckBox(id, "&Bypass"); break;
      default: control = AddButton(id, "Close"); break;
    }
    // The row's height is fixed before the window is shown, so the fitted size does not change
    // when the style polishes the buttons.
    control->ensurePolished();
    // FittedSize and ButtonRowHeight measure these controls, so their size is frozen here.
    control->adjustSize();
    control->setFixedSize(control->size());
    control->move(x, kButtonGap);
    x += control->width() + kButtonGap;
  }
  // The preset box of the filter-dialog base: the plug-in keeps its presets as banks.
  AddComboBox(IDC_PRESET_LIST)->hide();
  SetDefID(platform::IDCANCEL);

  CFilterDialog::OnInitDialog();
  CVSTHostFilter* filter = VstFilter();
  // A filter without a plug-in is asked to load one for this slot. A filter that already has one
  // decides the slot instead, and its plug-in is attached directly.
  if (filter && !filter->Plugin()) {
    filter->SelectSlot(m_nSlotIndex);
    m_bNothingChosen = !filter->Plugin() && filter->BrowseCancelled();
  } else if (filter) {
    m_nSlotIndex = filter->SlotIndex();
    AttachEffect();
  }
  // Still null when there is no VST filter or no plug-in was attached above; the window then
  // shrinks to the message and the button row.
  if (!m_pEffect) {
    m_noEditor->setText("No VST plug-in is loaded in this window.");
    OnFitToEditor();
  }
  // The timer starts even when this window has no plug-in, since OnTimer serves those of the whole
  // host.
  SetTimer(kIdleTimer, 100);
  return true;
}

void CVSTEffectWnd::BringToTop() {
  const CVSTHostFilter* filter = VstFilter();
  if (m_bNothingChosen && (!filter || !filter->Plugin())) {
    DestroyWindow();
    return;
  }
  // From here on the cancelled browser no longer matters: a window that has been shown once is not
  // closed by a later call, even if its plug-in is gone by then.
  m_bNothingChosen = false;
  CFilterDialog::BringToTop();
}

// The Programs button stands for the whole row: a height of 24 gives 24 + 2 * 4 = 32. Before
// OnInitDialog has made the buttons the row counts as 0.
int CVSTEffectWnd::ButtonRowHeight() const {
  const QWidget* programs = GetDlgItem(IDC_PROGRAMS);
  return programs ? programs->height() + 2 * kButtonGap : 0;
}

QSize CVSTEffectWnd::FittedSize() const {
  // A window never grows past its screen, frame included: a tall editor is cut at the bottom, above
  // the buttons. The room is the one the dialog placement fits windows into, so neither undoes the
  // other's size.
  QSize room = ui::ClientRoomOnScreen(this);
  // Without a known screen room the limit becomes Qt's largest widget size, which in effect means
  // no limit.
  if (!room.isValid() || room.isEmpty()) room = QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (m_editorSize.isValid() && !m_editorSize.isEmpty())
    return QSize(m_editorSize.width(), m_editorSize.height() + ButtonRowHeight()).boundedTo(room);
  // No editor: the whole button row and the text saying why.
  const QWidget* close = GetDlgItem(platform::IDCANCEL);
  // QRect::right() is x + width - 1, hence the + 1 to get the true edge before the gap is added.
  const int width = close ? close->geometry().right() + 1 + kButtonGap : 400;
  return {width, kNoEditorHeight + ButtonRowHeight()};
}

void CVSTEffectWnd::ComputeWindowRect() {
  CVSTHostFilter* filter = VstFilter();
  CEffect* plugin = filter ? filter->Plugin() : nullptr;
  // Only an editor that can be embedded is asked for its size: some plug-ins reach for their
  // display in this call, and crash when there is none.
  if (!plugin || !plugin->HasFlag(vst::effFlagsHasEditor) || !CanEmbed()) return;
  // The plug-in points `rect` at a rectangle it keeps itself, so nothing is freed here. An empty
  // or inverted rectangle is ignored and the earlier m_editorSize stays, which AttachEffect and
  // the resize callback rely on.
  vst::ERect* rect = nullptr;
  plugin->Dispatch(vst::effEditGetRect, 0, 0, &rect);
  if (!rect) return;
  const int width = rect->right - rect->left, height = rect->bottom - rect->top;
  if (width > 0 && height > 0) m_editorSize = QSize(width, height);
}

void CVSTEffectWnd::AttachEffect() {
  CVSTHostFilter* filter = VstFilter();
  CEffect* plugin = filter ? filter->Plugin() : nullptr;
  // Attaching the same plug-in again does nothing, so callers may call this freely and the editor
  // is not opened twice.
  if (!plugin || plugin == m_pEffect) return;
  CloseEditor();
  m_pEffect = plugin;
  m_nSlotIndex = filter->SlotIndex();
  UpdateTitle();
  // The size of the former plug-in must go first, because ComputeWindowRect leaves m_editorSize
  // alone when it learns nothing.
  m_editorSize = QSize();
  ComputeWindowRect();
  // The plug-in calls this when it wants another editor size; false tells it that the size was
  // refused. The lambda holds `this`, so CloseEditor has to remove it before the window goes while
  // the plug-in lives on.
  plugin->onSizeWindow = [this](int width, int height) {
    if (width <= 0 || height <= 0) return false;
    m_editorSize = QSize(width, height);
    m_editor->resize(m_editorSize);
    OnFitToEditor();
    return true;
  };
  if (plugin->HasFlag(vst::effFlagsHasEditor) && CanEmbed()) {
    m_noEditor->hide();
    m_editor->setAttribute(Qt::WA_NativeWindow);
    // Many plug-ins know their editor's size only once it is open: until then it gets a room of
    // a usual size, and the rectangle is asked again after opening.
    m_editor->resize(m_editorSize.isEmpty() ? QSize(kDefaultEditorWidth, kDefaultEditorHeight) : m_editorSize);
    m_editor->show();
    // The X11 window id itself travels in the pointer argument of effEditOpen; it is not the
    // address of a variable.
    m_editorParent = static_cast<unsigned long>(m_editor->winId());
    plugin->Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(m_editorParent)));
    m_editorOpen = true;
    // The size is settled in this order: the rectangle reported now, else a size known from before
    // or set through onSizeWindow while opening, else the widget's present size. A plug-in that
    // never names a size thus ends up with 400 x 300.
    ComputeWindowRect();
    if (m_editorSize.isEmpty()) m_editorSize = m_editor->size();
    m_editor->resize(m_editorSize);
  } else if (plugin->Effect()->numParams > 0) {
    // This branch also serves a plug-in that has an editor when the platform cannot embed it.
    // BuildParameterView sets m_editorSize, and ComputeWindowRect returns early in both cases, so
    // a later fit keeps that size.
    m_noEditor->hide();
    BuildParameterView(plugin);
  } else {
    m_noEditor->setText(plugin->HasFlag(vst::effFlagsHasEditor)
                            ? "The plug-in's editor cannot be shown: it needs an X11 display."
                            : "This plug-in has no editor of its own and no parameters.");
    m_noEditor->show();
  }
  OnFitToEditor();
  update();
}

// ---- the generic parameter view

void CVSTEffectWnd::BuildParameterView(CEffect* plugin) {
  // The rows are only appended below, so old ones must be gone first: row i has to belong to
  // parameter i, an index that the slider handler, the refresh and the accessors share.
  DropParameterView();
  m_paramView = new QScrollArea(this);
  m_paramView->setObjectName("vstParameters");
  m_paramView->setWidgetResizable(true);
  m_paramView->setFrameShape(QFrame::NoFrame);
  auto* rows = new QWidget(m_paramView);
  auto* grid = new QGridLayout(rows);
  const int count = std::min(plugin->Effect()->numParams, kMostParameterRows);
  const QFontMetrics metrics = fontMetrics();
  for (int i = 0; i < count; ++i) {
    QString name = PluginText(*plugin, vst::effGetParamName, i);
    // The fallback name counts from 1, so parameter 0 without a name is shown as "Parameter 1".
    if (name.isEmpty()) name = QString("Parameter %1").arg(i + 1);
    auto* slider = new QSlider(Qt::Horizontal, rows);
    slider->setObjectName(QString("vstParameter%1").arg(i));
    slider->setRange(0, kParameterSteps);
    slider->setPageStep(kParameterSteps / 10);
    slider->setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('0')) * 24);
    slider->setAccessibleName(name);
    auto* text = new QLabel(rows);
    text->setMinimumWidth(metrics.horizontalAdvance("-0000.00 dB__"));
    grid->addWidget(new QLabel(name, rows), i, 0);
    grid->addWidget(slider, i, 1);
    grid->addWidget(text, i, 2);
    m_paramRows.push_back({slider, text});
    connect(slider, &QSlider::valueChanged, this, [this, i](int value) {
      // While RefreshParameterView moves the sliders, their signals must not reach the plug-in: a
      // value of 0.12345 sits at step 123 and would be written back as 0.123. The next test keeps
      // a slider from calling through m_pEffect once the filter holds another plug-in or none.
      if (m_fillingParams || !m_pEffect) return;
      CVSTHostFilter* filter = VstFilter();
      if (!filter || filter->Plugin() != m_pEffect) return;
      // Step 250 of 1000 sends 0.25. The text is then reread, because the plug-in decides how the
      // value is displayed.
      m_pEffect->SetParameter(i, static_cast<float>(value) / kParameterSteps);
      RefreshParameterText(i);
    });
  }
  grid->setColumnStretch(1, 1);
  // The scroll area takes ownership of `rows` and with it of the sliders and labels, so deleting
  // m_paramView frees them all.
  m_paramView->setWidget(rows);
  // The texts are filled in before sizeHint() is asked, so that their widths count in the wanted
  // size.
  RefreshParameterView();
  const QSize wanted = rows->sizeHint();
  // This is an average that includes the layout's margins and spacing: 40 rows with a total height
  // of 1200 give 30 each, and the view is then cut to 12 * 30 = 360. The scroll bar's width is
  // added only when there are more than 12 rows.
  const int rowHeight = count > 0 ? wanted.height() / count : wanted.height();
  const int scrollBar = count > kVisibleParameterRows ? m_paramView->verticalScrollBar()->sizeHint().width() : 0;
  // At least as wide as the button row, so that no button is hidden.
  const QWidget* close = GetDlgItem(platform::IDCANCEL);
  const int buttonsWidth = close ? close->geometry().right() + 1 + kButtonGap : 0;
  m_editorSize = QSize(std::max(wanted.width() + scrollBar, buttonsWidth),
                       std::min(wanted.height(), rowHeight * kVisibleParameterRows));
  m_paramView->show();
}

// The rows hold plain pointers to widgets inside the view, so they are cleared together with it.
// Calling this without a view is harmless, as deleting null does nothing.
void CVSTEffectWnd::DropParameterView() {
  m_paramRows.clear();
  delete m_paramView;
  m_paramView = nullptr;
}

void CVSTEffectWnd::RefreshParameterView() {
  if (!m_pEffect) return;
  // The flag silences the valueChanged handlers for the whole loop. It must be reset at the end,
  // or the user's slider moves would no longer reach the plug-in.
  m_fillingParams = true;
  for (size_t i = 0; i < m_paramRows.size(); ++i) {
    const float value = m_pEffect->GetParameter(static_cast<int32_t>(i));
    // Values outside 0..1 are drawn at the nearest end of the slider, while the plug-in keeps its
    // own value. A value of 0.5 becomes step 500.
    m_paramRows[i].slider->setValue(static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * kParameterSteps)));
    RefreshParameterText(static_cast<int>(i));
  }
  m_fillingParams = false;
}

void CVSTEffectWnd::RefreshParameterText(int index) {
  if (!m_pEffect || index < 0 || index >= static_cast<int>(m_paramRows.size())) return;
  // Display text and unit are separate calls: "-6.0" and "dB" become "-6.0 dB". If the plug-in
  // gives no display text, the raw value with three decimals takes its place.
  QString text = PluginText(*m_pEffect, vst::effGetParamDisplay, index);
  const QString unit = PluginText(*m_pEffect, vst::effGetParamLabel, index);
  if (text.isEmpty()) text = QString::number(m_pEffect->GetParameter(index), 'f', 3);
  if (!unit.isEmpty()) text += ' ' + unit;
  m_paramRows[static_cast<size_t>(index)].text->setText(text);
}

// Null as well for a valid parameter index while no generic view exists, because m_paramRows is
// empty then.
QSlider* CVSTEffectWnd::ParameterSlider(int index) const {
  return index >= 0 && index < static_cast<int>(m_paramRows.size()) ? m_paramRows[static_cast<size_t>(index)].slider
                                                                      : nullptr;
}

QString CVSTEffectWnd::ParameterText(int index) const {
  return index >= 0 && index < static_cast<int>(m_paramRows.size())
             ? m_paramRows[static_cast<size_t>(index)].text->text()
             : QString();
}

// Clearing m_pEffect at the end makes repeated calls harmless and lets AttachEffect accept the
// same plug-in again later.
void CVSTEffectWnd::CloseEditor() {
  if (!m_pEffect) return;
  // The plug-in may be gone already when its filter went first (it closed this window then).
  CVSTHostFilter* filter = VstFilter();
  if (filter && filter->Plugin() == m_pEffect) {
    // effEditClose is sent only to match an earlier effEditOpen; the generic view never opened an
    // editor.
    if (m_editorOpen) m_pEffect->Dispatch(vst::effEditClose);
    m_pEffect->onSizeWindow = nullptr;
  }
  m_editorOpen = false;
  DropParameterView();
  m_pEffect = nullptr;
}

void CVSTEffectWnd::UpdateTitle() {
  CVSTHostFilter* filter = VstFilter();
  CEffect* plugin = filter ? filter->Plugin() : nullptr;
  if (!plugin) {
    m_strTitle.clear();
    setWindowTitle(QString());
    return;
  }
  char product[256] = {};
  plugin->Dispatch(vst::effGetProductString, 0, 0, product);
  product[sizeof product - 1] = '\0';
  // A plug-in without a product string is named after its file.
  std::string title = product[0] ? product : std::filesystem::path(filter->PluginPath()).filename().string();
  char name[256] = {};
  plugin->Dispatch(vst::effGetProgramName, 0, 0, name);
  name[sizeof name - 1] = '\0';
  // Room for the longest case: the fixed text, a number of up to 11 characters and a name of 255
  // stay below 300. The program number counts from 0, as in the Programs menu.
  char tail[300];
  std::snprintf(tail, sizeof tail, " Program %d: %s", static_cast<int>(plugin->Dispatch(vst::effGetProgram)), name);
  m_strTitle = title + tail;
  setWindowTitle(QString::fromStdString(m_strTitle));
}

void CVSTEffectWnd::ArrangeButtons(int width, int height) {
  for (unsigned id : kRowButtons) {
    QWidget* control = GetDlgItem(id);
    if (!control) continue;
    control->move(control->x(), height + kButtonGap);
    // A button 80 wide at x = 300 has right() = 379, so it shows at a width of 380 and is hidden
    // at 379. A hidden button returns when a later fit is wide enough.
    control->setVisible(control->geometry().right() < width);
  }
}

void CVSTEffectWnd::OnFitToEditor() {
  // Cleared first, so that a resize arriving during or after this fit can request another one.
  m_fitPosted = false;
  // A rectangle the plug-in reports at this point replaces the size stored before, including one
  // just set by onSizeWindow.
  ComputeWindowRect();
  const QSize fitted = FittedSize();
  // The button row keeps its full height and the editor area gets the rest: a window limited to
  // 900 with a row of 32 leaves 868 for the editor.
  const int editorHeight = fitted.height() - ButtonRowHeight();
  if (m_noEditor) m_noEditor->setGeometry(0, 0, fitted.width(), editorHeight);
  if (m_paramView) m_paramView->setGeometry(0, 0, fitted.width(), editorHeight);
  // The editor's own window is clipped to the part of it the window shows.
  if (m_editorOpen) m_editor->resize(fitted.width(), editorHeight);
  // The window may be made smaller than the editor, never larger.
  setMaximumSize(fitted);
  ArrangeButtons(fitted.width(), editorHeight);
  // This resize comes back through resizeEvent, which stops there because the size now equals
  // FittedSize().
  if (size() != fitted) resize(fitted);
  if (isVisible()) ui::FitIntoScreen(this);
}

void CVSTEffectWnd::resizeEvent(QResizeEvent* event) {
  CFilterDialog::resizeEvent(event);
  // A size the user dragged is undone once the drag's events are through.
  if (!IsWindowAlive() || m_fitPosted || size() == FittedSize()) return;
  // A drag sends many resize events; the flag turns them into a single posted fit. Qt drops the
  // timer call if this object is deleted first, and the lambda checks again because the window may
  // have been destroyed while the object still exists.
  m_fitPosted = true;
  QTimer::singleShot(0, this, [this] {
    if (IsWindowAlive()) SendCommand(ID_FIT_TO_EDITOR);
  });
}

// ---- programs

void CVSTEffectWnd::BuildProgramMenu(QMenu* menu) {
  // Removes what an earlier call added, so the same menu can be filled again. Every submenu is
  // taken for a program group, so a caller's own submenus would be lost here.
  for (QAction* action : menu->actions()) {
    if (action->menu() || action->data().toUInt() == ID_FIRST_PROGRAM) {
      menu->removeAction(action);
      if (action->menu()) action->menu()->deleteLater();
    }
  }
  CVSTHostFilter* filter = VstFilter();
  CEffect* plugin = filter ? filter->Plugin() : nullptr;
  if (!plugin) return;
  // The command ids 59192..60191 leave room for 1000 programs; any beyond that are not listed.
  // With fewer than two there is nothing to choose and the menu gets no groups.
  const int count = std::min(plugin->Effect()->numPrograms, static_cast<int>(ID_LAST_PROGRAM - ID_FIRST_PROGRAM + 1));
  if (count < 2) return;
  const auto current = static_cast<int>(plugin->Dispatch(vst::effGetProgram));
  const int category = plugin->HasFlag(vst::effFlagsIsSynth) ? 2 : 0;
  bool switched = false;
  for (int first = 0; first < count; first += kProgramsPerGroup) {
    // `last` is inclusive: 40 programs give the groups 0-15, 16-31 and 32-39.
    const int last = std::min(first + kProgramsPerGroup, count) - 1;
    char caption[64];
    std::snprintf(caption, sizeof caption, "Programs %d-%d", first, last);
    QMenu* group = menu->addMenu(QString::fromLatin1(caption));
    for (int i = first; i <= last; ++i) {
      char name[256] = {};
      // A result of 0 means the plug-in cannot name a program by its index. The program is then
      // selected for a moment to read its name, which is why `current` was fetched before the loop
      // and is selected again after it.
      if (plugin->Dispatch(vst::effGetProgramNameIndexed, i, category, name) == 0) {
        plugin->Dispatch(vst::effSetProgram, 0, i);
        plugin->Dispatch(vst::effGetProgramName, 0, 0, name);
        switched = true;
      }
      name[sizeof name - 1] = '\0';
      std::string text = name;
      if (text.empty()) text = "Program " + std::to_string(i);
      char item[300];
      std::snprintf(item, sizeof item, "%d. %s", i, text.c_str());
      QAction* action = group->addAction(QString::fromStdString(item));
      // The action carries its command id, so program 5 has 59192 + 5 = 59197; OnProgram subtracts
      // the base again.
      action->setData(ID_FIRST_PROGRAM + static_cast<unsigned>(i));
      if (i == current) {
        action->setCheckable(true);
        action->setChecked(true);
      }
    }
  }
  if (switched) plugin->Dispatch(vst::effSetProgram, 0, current);
}

void CVSTEffectWnd::OnPrograms() {
  QMenu menu(this);
  BuildProgramMenu(&menu);
  if (menu.isEmpty()) menu.addAction("(no programs)")->setEnabled(false);
  QWidget* button = GetDlgItem(IDC_PROGRAMS);
  // The menu's right edge is lined up with the button's right edge, starting at the button's top.
  const QPoint at = button ? button->mapToGlobal(QPoint(button->width() - menu.sizeHint().width(), 0)) : QCursor::pos();
  if (QAction* chosen = menu.exec(at)) {
    const unsigned id = chosen->data().toUInt();
    // An action without program data yields id 0, which this range test rejects.
    if (id >= ID_FIRST_PROGRAM && id <= ID_LAST_PROGRAM) OnProgram(id);
  }
}

void CVSTEffectWnd::OnProgram(unsigned commandId) {
  CVSTHostFilter* filter = VstFilter();
  if (CEffect* plugin = filter ? filter->Plugin() : nullptr)
    plugin->Dispatch(vst::effSetProgram, 0, static_cast<vst::VstIntPtr>(commandId - ID_FIRST_PROGRAM));
  // A new program brings its own name and parameter values, so both title and sliders are reread.
  // With the plug-in's own editor open there are no rows and the refresh does nothing.
  UpdateTitle();
  RefreshParameterView();
}

// ---- keys

int CVSTEffectWnd::WindowsVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers) {
  // Keypad keys have codes of their own: 5 on the keypad gives 96 + 5 = 101, on the main row 53.
  // Keypad keys not listed here, such as Enter or the arrows, fall through to the table below.
  if (modifiers & Qt::KeypadModifier) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 96 + (qtKey - Qt::Key_0);
    switch (qtKey) {
      case Qt::Key_Asterisk: return 106;
      case Qt::Key_Plus: return 107;
      case Qt::Key_Comma: return 108;
      case Qt::Key_Minus: return 109;
      case Qt::Key_Period: return 110;
      case Qt::Key_Slash: return 111;
      default: break;
    }
  }
  // For A to Z and 0 to 9 Qt's key values are the ASCII codes, and Windows uses the same numbers,
  // so they pass unchanged.
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) return qtKey;
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
  for (const auto& [qt, windows] : kQtToWindows)
    if (qt == qtKey) return windows;
  return 0;
}

CVSTEffectWnd::KeyCode CVSTEffectWnd::MakeKeyCode(int windowsKey, Qt::KeyboardModifiers modifiers) {
  KeyCode code;
  // Letters are sent in lower case whatever the Shift state, which travels in the modifiers: A is
  // 65 and becomes 97. Other keys pass their Windows code as the character; Escape gives character
  // 27 and virtual key 6, while letters keep virtual key 0.
  code.character = windowsKey >= 'A' && windowsKey <= 'Z' ? windowsKey + 32 : windowsKey;
  for (const auto& [windows, vstKey] : kVstKeys)
    if (windows == windowsKey) code.virtualKey = vstKey;
  if (modifiers & Qt::ShiftModifier) code.modifiers |= vst::kModifierShift;
  if (modifiers & Qt::ControlModifier) code.modifiers |= vst::kModifierControl;
  if (modifiers & Qt::AltModifier) code.modifiers |= vst::kModifierAlternate;
  return code;
}

bool CVSTEffectWnd::SendKey(QKeyEvent* event, bool down) {
  CVSTHostFilter* filter = VstFilter();
  CEffect* plugin = filter ? filter->Plugin() : nullptr;
  if (!plugin) return false;
  const KeyCode code = MakeKeyCode(WindowsVirtualKey(event->key(), event->modifiers()), event->modifiers());
  // The character goes in the index, the virtual key in the value and the modifier bits in the
  // float argument. Only a result of exactly 1 counts as taken.
  return plugin->Dispatch(down ? vst::effEditKeyDown : vst::effEditKeyUp, code.character, code.virtualKey, nullptr,
                          static_cast<float>(code.modifiers)) == 1;
}

// The plug-in is asked first, so the dialog's own key handling sees a key only when the plug-in
// declines it or none is loaded. Releases follow the same rule.
void CVSTEffectWnd::keyPressEvent(QKeyEvent* event) {
  if (SendKey(event, true)) return;
  CFilterDialog::keyPressEvent(event);
}

void CVSTEffectWnd::keyReleaseEvent(QKeyEvent* event) {
  if (SendKey(event, false)) return;
  CFilterDialog::keyReleaseEvent(event);
}

// ---- idle and lifetime

void CVSTEffectWnd::OnTimer(unsigned id) {
  if (id == kIdleTimer && CVSTHost::Exists()) {
    CVSTHost& host = CVSTHost::Instance();
    // The loop covers all the host's plug-ins, not just the one shown here, and skips empty
    // entries. The size is read again on each pass, so a list that changes during the calls is not
    // read with an old count.
    for (int i = 0; i < host.GetSize(); ++i) {
      if (CEffect* plugin = host.GetAt(i)) {
        plugin->Dispatch(vst::effIdle);
        plugin->Dispatch(vst::effEditIdle);
      }
    }
  }
  CFilterDialog::OnTimer(id);
}

// The editor is closed while the filter still holds its plug-in, so effEditClose can still be
// delivered; PostNcDestroy may delete the filter afterwards.
void CVSTEffectWnd::OnDestroy() {
  KillTimer(kIdleTimer);
  CloseEditor();
  CFilterDialog::OnDestroy();
}

void CVSTEffectWnd::PostNcDestroy() {
  // The base clears this slot's window pointer and, unless a chain owns the filter, deletes the
  // filter with the window (which unloads its plug-in).
  CFilterDialog::PostNcDestroy();
}

// ---- registration

CVxFilter* MakeVstNodeFilter(int type) {
  const int slot = type - kFirstVstSlotType;
  auto* window = new CVSTEffectWnd(ui::GetMainWindow());
  window->SetSlotIndex(slot);
  window->Create(ui::GetMainWindow());
  CVSTHostFilter* filter = window->VstFilter();
  // The ownership flag is not set yet on this path, so destroying the window also disposes of its
  // filter and the caller gets nothing to release.
  if (!filter || !filter->Plugin()) {
    window->DestroyWindow();
    return nullptr;
  }
  window->show();
  // From here the filter outlives its window: closing the window no longer deletes it, and the
  // chain that receives it is responsible for it.
  filter->m_bExternallyOwned = true;
  filter->m_bLiveDisplay = 1;
  return filter;
}

void RegisterVstWindows() {
  // The slots are written out one by one because a template argument must be a compile-time
  // constant. The general type uses -1, which leaves the slot unset.
  RegisterFilterDialog(kVstHostType, MakeVstWindow<-1>);
  RegisterFilterDialog(kFirstVstSlotType + 0, MakeVstWindow<0>);
  RegisterFilterDialog(kFirstVstSlotType + 1, MakeVstWindow<1>);
  RegisterFilterDialog(kFirstVstSlotType + 2, MakeVstWindow<2>);
  RegisterFilterDialog(kFirstVstSlotType + 3, MakeVstWindow<3>);
  RegisterFilterDialog(kFirstVstSlotType + 4, MakeVstWindow<4>);
  RegisterFilterDialog(kFirstVstSlotType + 5, MakeVstWindow<5>);
  VstEditor().showEditor = [](CVSTHostFilter& filter) {
    auto* window = dynamic_cast<CVSTEffectWnd*>(filter.m_pDialog);
    if (!window) {
      window = new CVSTEffectWnd(ui::GetMainWindow());
      // The filter is set before Create, so OnInitDialog finds its plug-in and attaches it instead
      // of selecting a slot.
      window->SetFilter(&filter);
      window->Create(ui::GetMainWindow());
    }
    // Needed for a window that already existed and may still show an earlier plug-in; for one just
    // created with this plug-in attached it does nothing.
    window->AttachEffect();
    window->BringToTop();
    return true;
  };
}
