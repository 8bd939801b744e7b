/*
 * Gives a QDialog the behaviour of a Win32 dialog: widgets are found by number, and Qt signals and
 * events become commands and window messages. Control signals, keys and WM_COMMAND meet in Notify,
 * which runs a mapped handler or else OnCommand; messages sent through the window handle, the
 * close box, mouse presses and activation changes meet in Dispatch. UpdateData runs the DDX and
 * DDV functions over one CDataExchange, which remembers the last control so that a failed check
 * can return to it. Initialise does its work once, on the first DoModal or Create, and once
 * DestroyWindow has set m_destroyed both funnels ignore what reaches them.
 */
#include "ui/Dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QWindow>

#include <climits>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "ui/DialogPlacement.h"
#include "ui/DialogPosition.h"
#include "ui/NumEdit.h"
#include "ui/QtPlatform.h"
#include "ui/SliderCtrl.h"

namespace ui {
namespace {

// Thrown by CDataExchange::Fail and caught by UpdateData: a failed validation ends the exchange.
struct DataExchangeFailure {};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Tries the widget kinds in turn and falls back to the window title. A null widget gives empty
// text, so reading a number from an id that was not registered fails like an empty field.
std::string TextOf(const QWidget* w) {
  if (!w) return {};
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text().toStdString();
  if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText().toStdString();
  if (auto* s = qobject_cast<const QAbstractSpinBox*>(w)) return s->text().toStdString();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text().toStdString();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().toStdString();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title().toStdString();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText().toStdString();
  return w->windowTitle().toStdString();
}

// "%d" the way the class library reads an integer: blanks, optional sign, digits, blanks.
bool ScanInt(const std::string& text, long long& out, bool allowSign) {
  // For " -42 " the blanks go first, then the sign is noted and removed, and the digits build 4
  // and then 42, giving -42. A blank between digits, as in "4 2", is refused by the digit test. On
  // failure out is left untouched.
  std::string_view t = platform::TrimView(text, " \t");
  if (t.empty()) return false;
  bool negative = false;
  if (t[0] == '-' || t[0] == '+') {
    // Without allowSign a minus is refused even for "-0", while a plus is still accepted.
    if (!allowSign && t[0] == '-') return false;
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  // Catches a lone sign, and limits the digits to 18 so that the sum below cannot overflow: the
  // largest 18-digit number is under 10^18, and a long long holds more than 9 * 10^18. Leading
  // zeros count towards the 18.
  if (t.empty() || t.size() > 18) return false;
  long long v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = negative ? -v : v;
  return true;
}

// The callers show this before they call Fail, because Fail throws and nothing after it runs.
void ValidationMessage(unsigned stringId, const std::string& a = {}, const std::string& b = {}) {
  platform::AfxMessageBox(platform::FormatString2(platform::LoadString(stringId), a, b), platform::MB_ICONEXCLAMATION);
}

}  // namespace

// ---------------------------------------------------------------- data exchange

QWidget* CDataExchange::PrepareCtrl(unsigned id) {
  // Recorded before the lookup, so Fail and DDV_MaxChars refer to this id even if no control is
  // registered under it.
  m_idLastControl = id;
  m_bEditLastControl = false;
  return m_pDlgWnd->GetDlgItem(id);
}

QWidget* CDataExchange::PrepareEditCtrl(unsigned id) {
  QWidget* w = PrepareCtrl(id);
  // Has to follow PrepareCtrl, which clears the flag.
  m_bEditLastControl = true;
  return w;
}

void CDataExchange::Fail() {
  // Focus moves only when reading from the controls; a failure while filling them just ends the
  // exchange.
  if (m_bSaveAndValidate) {
    if (QWidget* w = m_pDlgWnd->GetDlgItem(m_idLastControl)) {
      w->setFocus(Qt::OtherFocusReason);
      // Selecting the whole text lets the user type a replacement straight away.
      if (m_bEditLastControl)
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
    }
  }
  // Unwinds out of DoDataExchange to UpdateData, so later DDX and DDV calls do not run. Members
  // that earlier calls have already written keep their new values.
  throw DataExchangeFailure{};
}

// Uses 0 for unchecked, 1 for checked and 2 for the partial state of a check box; other buttons
// know only 0 and 1. If the id has no button, the value stays as it was.
void DDX_Check(CDataExchange* pDX, unsigned id, int& value) {
  auto* box = qobject_cast<QAbstractButton*>(pDX->PrepareCtrl(id));
  if (!box) return;
  if (pDX->m_bSaveAndValidate) {
    if (auto* check = qobject_cast<QCheckBox*>(box))
      value = check->checkState() == Qt::Checked ? 1 : (check->checkState() == Qt::PartiallyChecked ? 2 : 0);
    else
      value = box->isChecked() ? 1 : 0;
  } else {
    if (auto* check = qobject_cast<QCheckBox*>(box)) {
      // Turns the third state on when the value needs it, but never takes it away from a box that
      // already has it.
      check->setTristate(value == 2 || check->isTristate());
      check->setCheckState(value == 1 ? Qt::Checked : (value == 2 ? Qt::PartiallyChecked : Qt::Unchecked));
    } else {
      box->setChecked(value != 0);
    }
  }
}

// The value is the position within the group in registration order, not a control id. With buttons
// 20, 21 and 22 registered in that order, a checked 22 reads as 2.
void DDX_Radio(CDataExchange* pDX, unsigned firstId, int& value) {
  pDX->PrepareCtrl(firstId);
  const std::vector<unsigned> group = pDX->m_pDlgWnd->RadioGroupOf(firstId);
  if (pDX->m_bSaveAndValidate) {
    // Stays -1 when no button of the group is checked.
    value = -1;
    for (size_t i = 0; i < group.size(); ++i) {
      auto* b = pDX->m_pDlgWnd->GetDlgItemAs<QAbstractButton>(group[i]);
      if (b && b->isChecked()) value = static_cast<int>(i);
    }
  } else {
    QButtonGroup* bg = nullptr;
    auto it = pDX->m_pDlgWnd->m_radioGroups.find(firstId);
    if (it != pDX->m_pDlgWnd->m_radioGroups.end()) bg = it->second;
    const bool exclusive = bg && bg->exclusive();
    // An exclusive QButtonGroup does not let its checked button be unchecked directly. Lifting the
    // rule allows the value -1, or an index past the end, to leave the whole group clear.
    if (bg) bg->setExclusive(false);
    for (size_t i = 0; i < group.size(); ++i)
      if (auto* b = pDX->m_pDlgWnd->GetDlgItemAs<QAbstractButton>(group[i]))
        b->setChecked(static_cast<int>(i) == value);
    // Restores the earlier setting, so that the user's next click again unchecks the other
    // buttons.
    if (bg) bg->setExclusive(exclusive);
  }
}

void DDX_Text(CDataExchange* pDX, unsigned id, int& value) {
  QWidget* w = pDX->PrepareEditCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    long long v = 0;
    // ScanInt accepts more than an int can hold, so the range is tested before narrowing:
    // "3000000000" scans well but is above INT_MAX (2147483647) and gets the same message as text
    // that is no number.
    if (!ScanInt(TextOf(w), v, true) || v < INT_MIN || v > INT_MAX) {
      ValidationMessage(IDS_PARSE_INT);
      pDX->Fail();
    }
    // Reached only after a good parse, since Fail does not return; a bad entry leaves the member
    // with its old value.
    value = static_cast<int>(v);
  } else {
    pDX->m_pDlgWnd->SetDlgItemText(id, std::to_string(value));
  }
}

void DDX_Text(CDataExchange* pDX, unsigned id, unsigned& value) {
  QWidget* w = pDX->PrepareEditCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    long long v = 0;
    // Scanned without a minus sign, so "-1" is refused as text rather than wrapping round to a
    // large unsigned value.
    if (!ScanInt(TextOf(w), v, false) || v < 0 || v > UINT_MAX) {
      ValidationMessage(IDS_PARSE_UINT);
      pDX->Fail();
    }
    value = static_cast<unsigned>(v);
  } else {
    pDX->m_pDlgWnd->SetDlgItemText(id, std::to_string(value));
  }
}

void DDX_Text(CDataExchange* pDX, unsigned id, double& value) {
  QWidget* w = pDX->PrepareEditCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    auto v = platform::ParseDouble(TextOf(w));
    // An empty optional means that the text could not be read as a number; value is then not
    // touched.
    if (!v) {
      ValidationMessage(IDS_PARSE_REAL);
      pDX->Fail();
    }
    value = *v;
  } else {
    pDX->m_pDlgWnd->SetDlgItemText(id, platform::FormatDouble(value));
  }
}

// Any text is accepted, so this overload never fails. A missing control reads as empty and clears
// the value when saving.
void DDX_Text(CDataExchange* pDX, unsigned id, std::string& value) {
  QWidget* w = pDX->PrepareEditCtrl(id);
  if (pDX->m_bSaveAndValidate)
    value = TextOf(w);
  else
    pDX->m_pDlgWnd->SetDlgItemText(id, value);
}

// Both directions must go through the matching platform functions: storing the shown text as it
// stands would put the escape sequences into the path instead of the bytes they represent.
void DDX_Path(CDataExchange* pDX, unsigned id, std::string& path) {
  QWidget* w = pDX->PrepareEditCtrl(id);
  if (pDX->m_bSaveAndValidate)
    path = platform::PathFromShownText(TextOf(w));
  else
    pDX->m_pDlgWnd->SetDlgItemText(id, platform::EscapeInvalidUtf8(path));
}

// Reads -1 when nothing is selected. When filling, an index outside the list, such as 5 with three
// items, clears the selection.
void DDX_CBIndex(CDataExchange* pDX, unsigned id, int& index) {
  auto* combo = qobject_cast<QComboBox*>(pDX->PrepareCtrl(id));
  if (!combo) return;
  if (pDX->m_bSaveAndValidate)
    index = combo->currentIndex();
  else
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void DDX_CBString(CDataExchange* pDX, unsigned id, std::string& value) {
  auto* combo = qobject_cast<QComboBox*>(pDX->PrepareCtrl(id));
  if (!combo) return;
  if (pDX->m_bSaveAndValidate) {
    value = combo->currentText().toStdString();
  } else {
    // Selects the first item that begins with the text (case-insensitive), else shows the text.
    const QString text = Q(value);
    // The loop stops at the first match. With the items "Medium" and "Large", the text "la"
    // selects index 1. An empty text is a prefix of anything, so it selects the first item if
    // there is one.
    int found = -1;
    for (int i = 0; i < combo->count() && found < 0; ++i)
      if (combo->itemText(i).startsWith(text, Qt::CaseInsensitive)) found = i;
    // If nothing matches and the combo box cannot be edited, its current selection stays.
    if (found >= 0)
      combo->setCurrentIndex(found);
    else if (combo->isEditable())
      combo->setEditText(text);
  }
}

// Uses -1 for no current row in both directions.
void DDX_LBIndex(CDataExchange* pDX, unsigned id, int& index) {
  auto* list = qobject_cast<QListWidget*>(pDX->PrepareCtrl(id));
  if (!list) return;
  if (pDX->m_bSaveAndValidate)
    index = list->currentRow();
  else
    list->setCurrentRow(index);
}

// Both limits are allowed values: with 1 and 10, 10 passes and 11 fails. Call it straight after
// the DDX call for the same control, because Fail puts the focus on the control prepared last. By
// then that DDX call has already stored the value.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minimum, int maximum) {
  if (!pDX->m_bSaveAndValidate) return;
  if (value < minimum || value > maximum) {
    ValidationMessage(IDS_PARSE_INT_RANGE, std::to_string(minimum), std::to_string(maximum));
    pDX->Fail();
  }
}

// Same inclusive test and same message as DDV_MinMaxInt, with the limits printed as unsigned
// numbers.
void DDV_MinMaxUInt(CDataExchange* pDX, unsigned value, unsigned minimum, unsigned maximum) {
  if (!pDX->m_bSaveAndValidate) return;
  if (value < minimum || value > maximum) {
    ValidationMessage(IDS_PARSE_INT_RANGE, std::to_string(minimum), std::to_string(maximum));
    pDX->Fail();
  }
}

// Checks when saving only, so a member outside the limits can still be shown when the dialog is
// filled.
void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minimum, double maximum) {
  if (!pDX->m_bSaveAndValidate) return;
  if (value < minimum || value > maximum) {
    ValidationMessage(IDS_PARSE_REAL_RANGE, platform::FormatDouble(minimum), platform::FormatDouble(maximum));
    pDX->Fail();
  }
}

// Works in both directions: when filling it limits what can be typed, and when saving it checks
// the length. It takes the control from m_idLastControl, so it must directly follow the DDX call
// of that control.
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int count) {
  if (pDX->m_bSaveAndValidate) {
    if (static_cast<int>(value.size()) > count) {
      ValidationMessage(IDS_PARSE_STRING_SIZE, std::to_string(count));
      pDX->Fail();
    }
  } else if (auto* e = qobject_cast<QLineEdit*>(pDX->m_pDlgWnd->GetDlgItem(pDX->m_idLastControl))) {
    e->setMaxLength(count);
  }
}

// ---------------------------------------------------------------- the dialog

CDialog::CDialog(unsigned templateId, QWidget* parent) : QDialog(parent), m_templateId(templateId) {
  // The callback captures this and leads to Dispatch, so messages given to the handle arrive where
  // the dialog's own events do. It must not outlive the dialog, which is why the destructor
  // detaches the handle.
  m_hwnd = CreateWindowHandle(
      this, [this](uint32_t msg, platform::WPARAM w, platform::LPARAM l) { return Dispatch(msg, w, l); });
  // The dialog filters its own events too, so accelerators and F1 also work when the key goes to
  // the dialog itself and not to a registered control.
  installEventFilter(this);
}

CDialog::~CDialog() {
  // Stopped explicitly because the QTimer objects are children, which QObject deletes only after
  // this destructor body has run.
  for (auto& [id, timer] : m_timers) timer->stop();
  DetachWindowHandle(m_hwnd);
}

void CDialog::Initialise() {
  if (m_initialised) return;
  // Set before OnInitDialog, so a nested call made from there returns at once instead of
  // initialising twice.
  m_initialised = true;
  OnInitDialog();
}

// Returns -1 once the window has been destroyed. A dialog can be run again after EndDialog, but
// OnInitDialog is not repeated, so controls and members keep their state from the last run.
int CDialog::DoModal() {
  if (m_destroyed) return -1;
  m_ending = false;
  Initialise();
  return exec();
}

bool CDialog::Create(QWidget* parent) {
  if (m_initialised || m_destroyed) return false;
  // setParent with flags replaces the window flags, so the current ones are passed on with
  // Qt::Dialog added; without it the dialog would be embedded in its parent as a child widget.
  if (parent) setParent(parent, windowFlags() | Qt::Dialog);
  Initialise();
  show();
  return true;
}

void CDialog::EndDialog(int result) { done(result); }

void CDialog::done(int result) {
  // While this is set, closeEvent accepts a close at once. Without it, a close event raised by
  // ending the dialog would turn into another cancel command.
  m_ending = true;
  QDialog::done(result);
  m_ending = false;
}

void CDialog::DestroyWindow() {
  if (m_destroyed) return;
  // Runs while m_destroyed is still false, so an override can still read controls and send
  // commands or messages.
  OnDestroy();
  for (auto& [id, timer] : m_timers) timer->stop();
  m_ending = true;
  hide();
  m_ending = false;
  // From here on Notify, Dispatch and the timer callbacks do nothing, and DoModal and Create
  // refuse to start.
  m_destroyed = true;
  DetachWindowHandle(m_hwnd);
  emit windowDestroyed();
  // Has to stay the last step, because an override may arrange the deletion of the object here.
  PostNcDestroy();
}

bool CDialog::PostMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  return m_hwnd && m_hwnd->Post(msg, wParam, lParam);
}

platform::LRESULT CDialog::SendMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  return m_hwnd ? m_hwnd->Send(msg, wParam, lParam) : 0;
}

QWidget* CDialog::GetDlgItem(unsigned id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

// Searches by widget. A result of 0 means that the widget is not registered, and callers test for
// it.
unsigned CDialog::GetDlgCtrlID(const QWidget* control) const {
  for (const auto& [id, w] : m_controls)
    if (w == control) return id;
  return 0;
}

std::vector<unsigned> CDialog::ControlIds() const { return m_order; }

void CDialog::RegisterControl(unsigned id, QWidget* control) {
  if (!control) return;
  // Done before the check for IDC_STATIC, so statics without an id get an owner as well.
  if (control->parent() == nullptr) control->setParent(this);
  if (id == IDC_STATIC) return;  // statics without an id are not found by id
  // Registering an id again replaces the control that lookups find but keeps its first place in
  // the order.
  if (!m_controls.count(id)) m_order.push_back(id);
  m_controls[id] = control;
  control->setProperty("vxControlId", id);
  control->setObjectName(QStringLiteral("ctl%1").arg(id));
  // Brings the control's keys and focus changes to eventFilter, which accelerators and
  // EN_KILLFOCUS depend on.
  control->installEventFilter(this);

  if (auto* radio = qobject_cast<QRadioButton*>(control)) {
    connect(radio, &QAbstractButton::clicked, this, [this, id] { Notify(id, BN_CLICKED); });
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    connect(button, &QAbstractButton::clicked, this, [this, id] { Notify(id, BN_CLICKED); });
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    // textChanged also fires when code sets the text, so outside UpdateData a call to
    // SetDlgItemText that changes the text sends EN_CHANGE.
    connect(edit, &QLineEdit::textChanged, this, [this, id] { Notify(id, EN_CHANGE); });
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    // activated comes from a choice by the user only; setting the index in code sends no
    // CBN_SELCHANGE. The list box below differs, as currentRowChanged reports both.
    connect(combo, qOverload<int>(&QComboBox::activated), this, [this, id] { Notify(id, CBN_SELCHANGE); });
  } else if (auto* list = qobject_cast<QListWidget*>(control)) {
    connect(list, &QListWidget::currentRowChanged, this, [this, id] { Notify(id, LBN_SELCHANGE); });
  } else if (auto* slider = qobject_cast<CSliderCtrl*>(control)) {
    connect(slider, &CSliderCtrl::scrolled, this,
            [this, slider](int code, int pos) { DispatchScroll(slider, code, pos); });
  } else if (auto* bar = qobject_cast<CScrollBarCtrl*>(control)) {
    connect(bar, &CScrollBarCtrl::scrolled, this, [this, bar](int code, int pos) { DispatchScroll(bar, code, pos); });
  } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
    connect(spin, &QSpinBox::textChanged, this, [this, id] { Notify(id, EN_CHANGE); });
  }
}

QPushButton* CDialog::AddButton(unsigned id, const std::string& text) {
  auto* b = new QPushButton(Q(text), this);
  b->setAutoDefault(true);
  RegisterControl(id, b);
  // Together with SetDefID this makes the order irrelevant: the default id may be chosen before or
  // after its button is added.
  if (id == m_defId) b->setDefault(true);
  return b;
}

QCheckBox* CDialog::AddCheckBox(unsigned id, const std::string& text) {
  auto* b = new QCheckBox(Q(text), this);
  RegisterControl(id, b);
  return b;
}

QRadioButton* CDialog::AddRadioButton(unsigned id, const std::string& text, bool groupStart) {
  auto* b = new QRadioButton(Q(text), this);
  // The radio buttons added here share the dialog as parent, so exclusion by parent could not tell
  // two groups apart. The QButtonGroup alone decides.
  b->setAutoExclusive(false);
  // The first radio button starts a group even without groupStart, so the lookup below always
  // finds one.
  if (groupStart || m_lastRadioGroup == 0) {
    m_lastRadioGroup = id;
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    m_radioGroups[id] = group;
  }
  m_radioGroups[m_lastRadioGroup]->addButton(b);
  m_radioGroupOf[id] = m_lastRadioGroup;
  RegisterControl(id, b);
  return b;
}

// Returns the ids of a group in registration order. With 20, 21 and 22 in one group, asking for 21
// gives 21 and 22, and so index 0 means 21. An id that is no radio button gives an empty list.
std::vector<unsigned> CDialog::RadioGroupOf(unsigned firstId) const {
  std::vector<unsigned> ids;
  auto it = m_radioGroupOf.find(firstId);
  const unsigned group = it == m_radioGroupOf.end() ? firstId : it->second;
  for (unsigned id : m_order) {
    auto g = m_radioGroupOf.find(id);
    if (g != m_radioGroupOf.end() && g->second == group) ids.push_back(id);
  }
  // The group as the template orders it, from the given first button on.
  auto start = std::find(ids.begin(), ids.end(), firstId);
  if (start != ids.end()) ids.erase(ids.begin(), start);
  return ids;
}

QLineEdit* CDialog::AddEdit(unsigned id) {
  auto* e = new QLineEdit(this);
  RegisterControl(id, e);
  return e;
}

CNumEdit* CDialog::AddNumEdit(unsigned id) {
  auto* e = new CNumEdit(this);
  RegisterControl(id, e);
  return e;
}

QComboBox* CDialog::AddComboBox(unsigned id, bool editable) {
  auto* c = new QComboBox(this);
  c->setEditable(editable);
  RegisterControl(id, c);
  return c;
}

QListWidget* CDialog::AddListBox(unsigned id) {
  auto* l = new QListWidget(this);
  RegisterControl(id, l);
  return l;
}

QLabel* CDialog::AddStatic(unsigned id, const std::string& text) {
  auto* l = new QLabel(Q(text), this);
  l->setTextFormat(Qt::PlainText);  // texts may hold file names; never read them as markup
  RegisterControl(id, l);
  return l;
}

QGroupBox* CDialog::AddGroupBox(unsigned id, const std::string& text) {
  auto* g = new QGroupBox(Q(text), this);
  RegisterControl(id, g);
  return g;
}

CSliderCtrl* CDialog::AddSlider(unsigned id, Qt::Orientation orientation) {
  auto* s = new CSliderCtrl(orientation, this);
  RegisterControl(id, s);
  return s;
}

CScrollBarCtrl* CDialog::AddScrollBar(unsigned id, Qt::Orientation orientation) {
  auto* s = new CScrollBarCtrl(orientation, this);
  RegisterControl(id, s);
  return s;
}

QProgressBar* CDialog::AddProgress(unsigned id) {
  auto* p = new QProgressBar(this);
  p->setRange(0, 100);
  p->setValue(0);
  p->setTextVisible(false);
  RegisterControl(id, p);
  return p;
}

std::string CDialog::GetDlgItemText(unsigned id) const { return TextOf(GetDlgItem(id)); }

// Tests the widget kinds much as TextOf does. A combo box that cannot be edited falls to the last
// branch, which leaves its selection alone. An unknown id is ignored.
void CDialog::SetDlgItemText(unsigned id, const std::string& text) {
  QWidget* w = GetDlgItem(id);
  if (!w) return;
  const QString t = Q(text);
  if (auto* e = qobject_cast<QLineEdit*>(w))
    e->setText(t);
  else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
    p->setPlainText(QString(t).replace("\r\n", "\n"));
  else if (auto* s = qobject_cast<QSpinBox*>(w))
    s->setValue(static_cast<int>(platform::LeadingInt(text)));
  else if (auto* l = qobject_cast<QLabel*>(w))
    l->setText(t);
  else if (auto* b = qobject_cast<QAbstractButton*>(w))
    b->setText(t);
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    g->setTitle(t);
  else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable())
    c->setEditText(t);
  else
    w->setWindowTitle(t);
}

// Returns 0 on failure, so only translated tells a bad entry from a real zero. Unsigned values
// above INT_MAX come back in the same 32 bits: "4294967295" returns -1, and a cast to unsigned
// restores it.
int CDialog::GetDlgItemInt(unsigned id, bool* translated, bool isSigned) const {
  long long v = 0;
  const bool ok = ScanInt(GetDlgItemText(id), v, isSigned) && v >= INT_MIN && v <= (isSigned ? INT_MAX : UINT_MAX);
  if (translated) *translated = ok;
  return ok ? static_cast<int>(v) : 0;
}

// With isSigned false the value is shown as its unsigned equivalent, so -1 appears as 4294967295,
// the counterpart of the unsigned read in GetDlgItemInt.
void CDialog::SetDlgItemInt(unsigned id, int value, bool isSigned) {
  SetDlgItemText(id, isSigned ? std::to_string(value) : std::to_string(static_cast<unsigned>(value)));
}

bool CDialog::IsDlgButtonChecked(unsigned id) const {
  auto* b = GetDlgItemAs<QAbstractButton>(id);
  return b && b->isChecked();
}

void CDialog::CheckDlgButton(unsigned id, bool checked) {
  if (auto* b = GetDlgItemAs<QAbstractButton>(id)) b->setChecked(checked);
}

// The range compares id numbers, not registration order, and any button within it is set. With 20
// to 22 and 21 as checkId, 20 and 22 are cleared.
void CDialog::CheckRadioButton(unsigned firstId, unsigned lastId, unsigned checkId) {
  for (unsigned id : m_order) {
    if (id < firstId || id > lastId) continue;
    auto* b = GetDlgItemAs<QAbstractButton>(id);
    if (!b) continue;
    auto g = m_radioGroupOf.find(id);
    QButtonGroup* group = g != m_radioGroupOf.end() ? m_radioGroups[g->second] : nullptr;
    const bool exclusive = group && group->exclusive();
    // Lifted for the same reason as in DDX_Radio: the checked button of an exclusive group would
    // refuse to be cleared.
    if (group) group->setExclusive(false);
    b->setChecked(id == checkId);
    if (group) group->setExclusive(exclusive);
  }
}

void CDialog::EnableDlgItem(unsigned id, bool enable) {
  if (QWidget* w = GetDlgItem(id)) w->setEnabled(enable);
}

void CDialog::ShowDlgItem(unsigned id, bool show) {
  if (QWidget* w = GetDlgItem(id)) w->setVisible(show);
}

void CDialog::SetDefID(unsigned id) {
  if (auto* old = GetDlgItemAs<QPushButton>(m_defId)) old->setDefault(false);
  m_defId = id;
  if (auto* b = GetDlgItemAs<QPushButton>(id)) b->setDefault(true);
}

bool CDialog::UpdateData(bool saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  // Saving the old state instead of clearing the flag at the end keeps notifications blocked for
  // an outer exchange when calls are nested.
  const bool previous = m_lockoutNotify;
  m_lockoutNotify = true;
  bool ok = true;
  try {
    DoDataExchange(&dx);
  } catch (const DataExchangeFailure&) {
    ok = false;
  }
  m_lockoutNotify = previous;
  return ok;
}

void CDialog::SendCommand(unsigned id, unsigned code) { Notify(id, code); }

void CDialog::OnCommandId(unsigned id, std::function<void()> handler, unsigned code) {
  m_commandMap[{id, code}] = std::move(handler);
}

void CDialog::OnMessageId(uint32_t msg, std::function<platform::LRESULT(platform::WPARAM, platform::LPARAM)> handler) {
  m_messageMap[msg] = std::move(handler);
}

void CDialog::Notify(unsigned id, unsigned code) {
  // Filling controls by data exchange must not run their handlers.
  if (m_lockoutNotify || m_destroyed) return;
  auto it = m_commandMap.find({id, code});
  if (it != m_commandMap.end()) {
    auto handler = it->second;  // the handler may change the map
    handler();
    // A mapped handler replaces OnCommand. Mapping IDOK, for example, means that OnOK no longer
    // runs unless the handler calls it.
    return;
  }
  OnCommand(id, code);
}

bool CDialog::OnCommand(unsigned id, unsigned code) {
  // Just a click can mean OK or Cancel; other notifications are reported as not handled.
  if (code != BN_CLICKED) return false;
  if (id == platform::IDOK) {
    OnOK();
    return true;
  }
  if (id == platform::IDCANCEL) {
    OnCancel();
    return true;
  }
  return false;
}

void CDialog::SetTimer(unsigned id, unsigned milliseconds) {
  // A reference into the map, so the new timer is stored by the assignment below. A timer that was
  // killed earlier is reused.
  QTimer*& timer = m_timers[id];
  if (!timer) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] {
      if (!m_destroyed) OnTimer(id);
    });
  }
  // start on a running timer restarts it with the new interval. An interval of 0 is raised to 1
  // millisecond.
  timer->start(static_cast<int>(std::max(1u, milliseconds)));
}

// The QTimer stays in the map for reuse, so being active, not being present, decides whether there
// was a timer to kill.
bool CDialog::KillTimer(unsigned id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end() || !it->second->isActive()) return false;
  it->second->stop();
  return true;
}

bool CDialog::HasTimer(unsigned id) const {
  auto it = m_timers.find(id);
  return it != m_timers.end() && it->second->isActive();
}

void CDialog::AddAccelerator(int key, Qt::KeyboardModifiers modifiers, unsigned command) {
  m_accelerators.push_back({key, modifiers, command});
}

void CDialog::CenterWindow(QWidget* over) {
  if (!over) over = parentWidget() ? parentWidget()->window() : GetMainWindow();
  // Comes before the frame is measured, so that the position is worked out from the final size.
  adjustSize();
  QRect area;
  if (over && over != this && over->isVisible())
    area = over->frameGeometry();
  else if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  if (area.isEmpty()) return;
  const QRect frame = frameGeometry();
  // For an area of 1000 by 800 at the origin, QRect gives the centre (499, 399); a frame of 400 by
  // 300 is then placed at (299, 249).
  QRect placed(QPoint(area.center().x() - frame.width() / 2, area.center().y() - frame.height() / 2), frame.size());
  // Over a window that leaves room beside it (a chain, a tool window), the dialog opens beside it
  // rather than on it, and past that window's other open dialogs.
  QScreen* screen = QGuiApplication::screenAt(area.center());
  if (!screen) screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (over && over != this && over->isVisible() && screen) {
    std::vector<QRect> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != this && w->isVisible() && qobject_cast<QDialog*>(w) && w->parentWidget() &&
          w->parentWidget()->window() == over)
        open.push_back(w->frameGeometry());
    placed = PlacedBeside(placed, over->frameGeometry(), screen->availableGeometry(), open, fontMetrics().height() * 2);
  }
  move(placed.topLeft());
}

CNumEdit* CDialog::FindNumEditFor(const QWidget* scrollControl) const {
  if (!scrollControl) return nullptr;
  for (const auto& [id, w] : m_controls)
    if (auto* e = qobject_cast<CNumEdit*>(w); e && e->BoundControl() == scrollControl) return e;
  return nullptr;
}

// An override that adds controls should call this base version after adding them, since UpdateData
// can fill only registered controls.
bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
  // On a failed validation the dialog stays open, with the focus already on the control concerned.
  if (!UpdateData(true)) return;
  EndDialog(platform::IDOK);
}

void CDialog::OnCancel() { EndDialog(platform::IDCANCEL); }

// Goes through Notify instead of calling OnCancel, so a handler mapped to IDCANCEL also covers
// closing.
void CDialog::OnClose() { Notify(platform::IDCANCEL, BN_CLICKED); }

void CDialog::OnTimer(unsigned) {}

platform::LRESULT CDialog::OnMessage(uint32_t, platform::WPARAM, platform::LPARAM) { return 0; }

void CDialog::DispatchScroll(QWidget* control, int code, int position) {
  if (m_destroyed) return;
  bool vertical = false;
  // A control that is not a QAbstractSlider is reported as horizontal.
  if (auto* s = qobject_cast<QAbstractSlider*>(control)) vertical = s->orientation() == Qt::Vertical;
  if (vertical)
    OnVScroll(code, position, control);
  else
    OnHScroll(code, position, control);
}

void CDialog::OnVScroll(int code, int position, QWidget* control) {
  if (CNumEdit* e = FindNumEditFor(control)) e->OnSliderScroll(code, position);
}

void CDialog::OnHScroll(int code, int position, QWidget* control) {
  if (CNumEdit* e = FindNumEditFor(control)) e->OnSliderScroll(code, position);
}

// Every dialog answers the help key with its own topic when the application has a help command.
bool CDialog::OnHelpKey() { return m_templateId != 0 && RunHelpCommand(m_templateId, 0); }

void CDialog::OnDestroy() {}

void CDialog::PostNcDestroy() {}

platform::LRESULT CDialog::Dispatch(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  if (m_destroyed) return 0;
  // Mapped handlers come before the built-in cases, so mapping WM_CLOSE or WM_TIMER takes over
  // from OnClose or OnTimer.
  auto it = m_messageMap.find(msg);
  if (it != m_messageMap.end()) {
    // Copied so that the handler can remap or replace its own message while it runs.
    auto handler = it->second;
    return handler(wParam, lParam);
  }
  switch (msg) {
    case platform::WM_CLOSE: OnClose(); return 0;
    case platform::WM_COMMAND:
      // The low 16 bits hold the id and the next 16 the notification code: 0x03000005 becomes id 5
      // and code 0x300.
      Notify(static_cast<unsigned>(wParam & 0xFFFF), static_cast<unsigned>((wParam >> 16) & 0xFFFF));
      return 0;
    case platform::WM_TIMER: OnTimer(static_cast<unsigned>(wParam)); return 0;
    default: return OnMessage(msg, wParam, lParam);
  }
}

bool CDialog::HandleAccelerator(QKeyEvent* event) {
  // Masks out flags such as the keypad modifier, which would otherwise make the exact comparison
  // fail. The first matching entry wins.
  const Qt::KeyboardModifiers mods =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  for (const auto& a : m_accelerators) {
    if (a.key == event->key() && a.modifiers == mods) {
      Notify(a.command, BN_CLICKED);
      return true;
    }
  }
  return false;
}

bool CDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool isAccelerator = std::any_of(m_accelerators.begin(), m_accelerators.end(),
                                           [&](const Accelerator& a) { return a.key == key->key(); });
    if (event->type() == QEvent::ShortcutOverride) {
      // The dialog's accelerators come before what the focused control would do with the key.
      if (isAccelerator) {
        // Accepting the override makes Qt deliver the key as a normal KeyPress instead of
        // triggering a shortcut; that KeyPress comes back through this filter and reaches
        // HandleAccelerator.
        event->accept();
        return false;
      }
    } else {
      // Returning true consumes the key, so the focused control does not act on it as well.
      if (HandleAccelerator(key)) return true;
      if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && OnHelpKey()) return true;
    }
  } else if (event->type() == QEvent::FocusOut && watched != this) {
    if (auto* w = qobject_cast<QWidget*>(watched)) {
      const unsigned id = GetDlgCtrlID(w);
      // An id of 0 means an unregistered widget, such as an inner part of a control, and sends
      // nothing.
      if (id && qobject_cast<QLineEdit*>(w)) Notify(id, EN_KILLFOCUS);
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CDialog::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // The keypad modifier is not in this mask, so Enter on the number pad still counts as a plain
  // Enter.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    QDialog::keyPressEvent(event);
    return;
  }
  if (key == Qt::Key_Escape) {
    // Handled here because QDialog would call reject on Escape and bypass OnCancel and mapped
    // handlers.
    Notify(platform::IDCANCEL, BN_CLICKED);
    return;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    QWidget* focus = focusWidget();
    // A focused push button takes Enter ahead of the default button. It must be registered, as the
    // command needs its id.
    if (auto* button = qobject_cast<QPushButton*>(focus); button && GetDlgCtrlID(button)) {
      if (button->isEnabled()) Notify(GetDlgCtrlID(button), BN_CLICKED);
      return;
    }
    QWidget* def = GetDlgItem(m_defId);
    // A disabled default button blocks Enter, but a missing one does not: the command is still
    // sent, so a dialog without an OK button can be confirmed by Enter.
    if (def && !def->isEnabled()) return;
    Notify(m_defId, BN_CLICKED);
    return;
  }
  if (key == Qt::Key_F1 && OnHelpKey()) return;
  QDialog::keyPressEvent(event);
}

void CDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !m_destroyed) {
    unsigned flags = MK_LBUTTON;
    if (event->modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
    const QPoint pt = event->position().toPoint();
    // The point is relative to the dialog's top left corner. Left presses end here and are not
    // passed on to QDialog.
    Dispatch(WM_LBUTTONDOWN, flags, MakeLParam(pt.x(), pt.y()));
    return;
  }
  QDialog::mousePressEvent(event);
}

void CDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Waits for m_initialised so that no WM_ACTIVATE handler runs before initialisation has begun.
  if (event->type() == QEvent::ActivationChange && !m_destroyed && m_initialised)
    Dispatch(WM_ACTIVATE, isActiveWindow() ? 1 : 0, 0);
}

void CDialog::DragByBackground() {
  // The handle is null until the window has been created natively; the call then does nothing.
  if (QWindow* w = windowHandle()) w->startSystemMove();
}

void CDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Comes after the base class call, which may itself position the dialog.
  FitIntoScreen(this);
}

void CDialog::closeEvent(QCloseEvent* event) {
  if (m_ending || m_destroyed) {
    event->accept();
    return;
  }
  // The close box is WM_CLOSE: the dialog decides (by default it cancels).
  event->ignore();
  Dispatch(platform::WM_CLOSE, 0, 0);
}

}  // namespace ui
