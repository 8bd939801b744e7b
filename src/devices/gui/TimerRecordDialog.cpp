/*
 * Edits one timer event in a modal dialog and hands it to a timer thread that goes on after the
 * dialog is gone. Opening loads the saved event into m_event and from there into the controls; Set
 * Timer and Cancel Timer go the other way, reading the controls into m_event and saving it before
 * they touch the thread. The status line is worked out from m_event, the thread's state and the
 * clock, so m_event has to be current before a refresh.
 */
#include "devices/gui/TimerRecordDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"

namespace devgui {

namespace {

constexpr const char* kWaveFilter = "Wave File (*.wav)|*.wav|All files (*.*)|*.*||";
constexpr const char* kNote = "NOTE: You must close this dialog box for Timer Recording to function properly";

// Whole days are dropped, so a count of one day plus 3600 shows as 01:00:00; SecondsOf() gives
// back seconds within one day.
QTime TimeOfDay(int64_t seconds) { return QTime(0, 0).addSecs(static_cast<int>(seconds % kSecondsPerDay)); }
int64_t SecondsOf(const QTime& time) { return QTime(0, 0).secsTo(time); }

// A time of day in the locale's clock (12-hour with AM/PM where the locale reads it so, else
// 24-hour) that takes typed digits either way: in the 12-hour form an hour typed as 13-23 is that
// afternoon's hour and 00 is midnight, so "14" typed is 02 PM rather than refused.
class TimeOfDayEdit : public QTimeEdit {
 public:
  explicit TimeOfDayEdit(QWidget* parent) : QTimeEdit(parent) {
    setDisplayFormat(TwelveHourLocale(locale()) ? "hh:mm:ss AP" : "HH:mm:ss");
    setWrapping(true);
    lineEdit()->installEventFilter(this);
  }

  void SelectField() {
    const Section field = currentSection();
    if (field != NoSection) setSelectedSection(field);
  }

  static bool TwelveHourLocale(const QLocale& locale) {
    return locale.timeFormat(QLocale::LongFormat).contains("ap", Qt::CaseInsensitive);
  }

 protected:
  // A click lands on a whole field (hours, minutes, seconds, AM/PM), as a time picker does: digits
  // typed then replace it. With the caret inside a full field they would be refused. The text
  // part is the spin box's own line edit, so its release is watched; the field is chosen once the
  // line edit has moved its caret.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease)
      QMetaObject::invokeMethod(this, [this] { SelectField(); }, Qt::QueuedConnection);
    return QTimeEdit::eventFilter(watched, event);
  }

  // Qt's own check goes first, and a rewrite is tried when it refuses the text in the 12-hour
  // form: "14:30:00 AM" becomes "02:30:00 PM" and "00:15:00 PM" becomes "12:15:00 AM". The rewrite
  // is made in a copy, which replaces the text once Qt no longer refuses it.
  QValidator::State validate(QString& text, int& pos) const override {
    const QValidator::State state = QTimeEdit::validate(text, pos);
    if (state != QValidator::Invalid || !displayFormat().contains("AP")) return state;
    const int colon = static_cast<int>(text.indexOf(':'));
    if (colon <= 0) return state;
    bool number = false;
    const int hour = text.left(colon).trimmed().toInt(&number);
    // Hours 1 to 12 are normal in this form, so their refusal has another cause and stands.
    if (!number || hour > 23 || (hour != 0 && hour < 13)) return state;
    const QString am = locale().amText().toUpper(), pm = locale().pmText().toUpper();
    QString fixed = QString("%1").arg(hour == 0 ? 12 : hour - 12, 2, 10, QChar('0')) + text.mid(colon);
    const QString& want = hour == 0 ? am : pm;
    const QString& other = hour == 0 ? pm : am;
    // Searched from the end and accepted past the first colon, so the marker replaced is the one
    // after the digits.
    const int at = static_cast<int>(fixed.lastIndexOf(other, -1, Qt::CaseInsensitive));
    if (at > colon) fixed.replace(at, other.size(), want);
    // The caret moves with the change in length: "0:15:00 AM" turned into "12:15:00 AM" puts it
    // one place further right.
    int fixedPos = pos + static_cast<int>(fixed.size() - text.size());
    if (QTimeEdit::validate(fixed, fixedPos) == QValidator::Invalid) return state;
    text = fixed;
    pos = std::clamp(fixedPos, 0, static_cast<int>(text.size()));
    return QTimeEdit::validate(text, pos);
  }
};

QTimeEdit* AddTimeEdit(ui::CDialog* dialog, unsigned id) {
  auto* edit = new TimeOfDayEdit(dialog);
  dialog->RegisterControl(id, edit);
  return edit;
}

}  // namespace

// A null thread means the application's own timer thread. It is held by reference, so a thread
// passed in must outlive the dialog.
CTimerRecord::CTimerRecord(QWidget* parent, CTimerRecordThread* thread)
    : ui::CFancyDialog(IDD_TIMER_RECORD),
      clock([] { return std::time(nullptr); }),
      m_thread(thread ? *thread : TimerRecordThread()) {
  // setParent() with the parent alone would reset the window flags and embed the dialog as a child
  // widget; passing them keeps it a window of its own.
  if (parent) setParent(parent, windowFlags() | Qt::Dialog);
  setWindowTitle("Timer Recording");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Start recording at:", this), 0, 0);
  m_start = AddTimeEdit(this, IDC_TIMER_START);
  grid->addWidget(m_start, 0, 1);
  grid->addWidget(new QLabel("Stop recording at:", this), 1, 0);
  m_end = AddTimeEdit(this, IDC_TIMER_END);
  grid->addWidget(m_end, 1, 1);
  grid->addWidget(AddCheckBox(IDC_TIMER_REPEAT, "Re-Occurring event"), 2, 1);
  grid->addWidget(new QLabel("Record to file:", this), 3, 0);
  auto* fileRow = new QHBoxLayout;
  QLineEdit* file = AddEdit(IDC_TIMER_FILE);
  file->setMinimumWidth(300);
  fileRow->addWidget(file, 1);
  fileRow->addWidget(AddButton(IDC_TIMER_BROWSE, "Browse..."));
  grid->addLayout(fileRow, 3, 1);
  layout->addLayout(grid);
  QLineEdit* status = AddEdit(IDC_TIMER_STATUS);
  status->setReadOnly(true);
  layout->addWidget(status);
  QLabel* note = AddStatic(IDC_TIMER_NOTE, kNote);
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AddButton(IDC_TIMER_SET, "Set Timer"));
  buttons->addWidget(AddButton(IDC_TIMER_CANCEL, "Cancel Timer"));
  buttons->addStretch();
  buttons->addWidget(AddButton(IDC_TIMER_CLOSE, "Close"));
  layout->addLayout(buttons);
  SetDefID(IDC_TIMER_SET);

  OnCommandId(IDC_TIMER_SET, [this] { OnSetTimer(); });
  OnCommandId(IDC_TIMER_CANCEL, [this] { OnCancelTimer(); });
  OnCommandId(IDC_TIMER_BROWSE, [this] { OnBrowse(); });
  // No controls are read on Close, so changes made since the last Set Timer or Cancel Timer are
  // dropped.
  OnCommandId(IDC_TIMER_CLOSE, [this] { EndDialog(platform::IDOK); });
}

bool CTimerRecord::OnInitDialog() {
  ui::CFancyDialog::OnInitDialog();
  CenterWindow();
  // The event must be loaded before ShowEvent() fills the controls from it and RefreshStatus()
  // words the status from it.
  m_event = LoadTimerEvent(clock());
  ShowEvent();
  m_active = m_thread.IsRunning();
  RefreshStatus();
  return true;
}

void CTimerRecord::ShowEvent() {
  m_start->setTime(TimeOfDay(m_event.start));
  m_end->setTime(TimeOfDay(m_event.stop));
  SetDlgItemText(IDC_TIMER_FILE, m_event.file);
  CheckDlgButton(IDC_TIMER_REPEAT, m_event.repeat != 0);
}

// The reverse of ShowEvent(). The file name is trimmed, so a name of blanks counts as empty in
// OnSetTimer().
void CTimerRecord::ReadControls() {
  m_event.start = SecondsOf(m_start->time());
  m_event.stop = SecondsOf(m_end->time());
  m_event.file = platform::Trim(GetDlgItemText(IDC_TIMER_FILE));
  m_event.repeat = IsDlgButtonChecked(IDC_TIMER_REPEAT) ? 1 : 0;
}

void CTimerRecord::SetStatus(const std::string& text) { SetDlgItemText(IDC_TIMER_STATUS, text); }

void CTimerRecord::RefreshStatus() { SetStatus(TimerStatusText(m_event, m_thread.IsRunning(), clock())); }

// An empty name returns before anything is saved or cancelled, so a timer set earlier keeps
// running. Otherwise the event is stored first, which keeps it even if the thread does not start.
void CTimerRecord::OnSetTimer() {
  ReadControls();
  if (m_event.file.empty()) {
    platform::AfxMessageBox(IDS_TIMER_NEED_FILENAME);
    if (QWidget* file = GetDlgItem(IDC_TIMER_FILE)) file->setFocus();
    return;
  }
  SaveTimerEvent(m_event);
  // An earlier wait is ended first, so the new event replaces it.
  m_thread.Cancel();
  if (m_thread.Start(m_event)) {
    SetStatus(platform::LoadString(IDS_TIMER_ACTIVE));
    m_active = true;
  }
  RefreshStatus();
}

// Unlike OnSetTimer() this does not check the file name: whatever the controls hold, an empty name
// included, is saved.
void CTimerRecord::OnCancelTimer() {
  ReadControls();
  SaveTimerEvent(m_event);
  m_thread.Cancel();
  m_active = false;
  RefreshStatus();
}

void CTimerRecord::OnBrowse() {
  platform::FileDialogRequest request;
  request.save = true;
  request.filter = kWaveFilter;
  request.defaultExtension = "wav";
  request.initialName = GetDlgItemText(IDC_TIMER_FILE);
  request.flags = platform::OFN_OVERWRITEPROMPT;
  // The choice goes into the edit box alone; m_event and the saved event take it at the next Set
  // Timer or Cancel Timer. A dismissed file dialog gives no value and leaves the old name.
  if (std::optional<std::string> path = platform::RequestFileName(request)) SetDlgItemText(IDC_TIMER_FILE, *path);
}

void CTimerRecord::OnCancel() {
  // The Cancel box (Escape, the close box) ends a waiting timer as well; Close leaves it running.
  if (m_thread.IsRunning()) {
    m_thread.Cancel();
    m_active = false;
    SetStatus(platform::LoadString(IDS_TIMER_DISABLED));
  }
  EndDialog(platform::IDCANCEL);
}

}  // namespace devgui
