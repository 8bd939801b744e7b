/*
 * Edits a bext chunk held in m_Chunk. OnInitDialog takes it from the caller, else from the file at
 * m_strPath, else from defaults, and unpacks it into the members that DoDataExchange moves to and
 * from the controls; date and time bypass that exchange and live in their pickers. OnSave packs
 * everything back into m_Chunk and, with m_bSaveIntoFile set, has the file's header rewritten.
 * Path, chunk, format and flag must therefore be set before DoModal, and the edited chunk is read
 * from m_Chunk after IDOK.
 */
#include "wave/gui/BWFInfoDialog.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <charconv>
#include <cstring>

#include "document/WaveUtils.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "wave/BW32WaveIO.h"
#include "wave/WaveFileDialogValues.h"

namespace wavegui {

namespace {

constexpr unsigned IDD_BWF_INFO = 3772;
constexpr unsigned kDescription = 3769, kOriginator = 3770, kReference = 3768, kDate = 3777, kTime = 3776;
constexpr unsigned kVersion = 3775, kStartTime = 3845, kDisplay = 3846, kHistory = 3782;
// The bext layout puts description (256), originator (32), reference (32), date (10), time (8) and
// the 64-bit time reference (8) before the version: 346 bytes.
constexpr size_t kVersionOffset = 346;

// The bext texts use any of "-", "_", ":", " ", "." and "/" between their numbers.
QString Normalised(const std::string& text) {
  // Trimming comes before the replacement, or padding blanks would turn into dashes and spoil the
  // parse. "2024:01:02" becomes "2024-01-02", and "10:20:30" becomes "10-20-30".
  QString s = QString::fromStdString(text).trimmed();
  for (QChar c : {QChar('_'), QChar(':'), QChar(' '), QChar('.'), QChar('/')}) s.replace(c, '-');
  return s;
}

// The fixed-width fields come with the zeros that pad them.
void CutAtNul(std::string& text) {
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
}

// The chunk's Version field (BextChunk keeps no setter of its own for it).
void SetVersion(BextChunk& chunk, int version) {
  if (chunk.Empty()) return;
  std::vector<uint8_t> bytes(chunk.GetBuffer(), chunk.GetBuffer() + chunk.GetLength());
  // The version is stored low byte first: 300 becomes the bytes 44 and 1. Bits above the low 16
  // are dropped.
  bytes[kVersionOffset] = static_cast<uint8_t>(version & 0xFF);
  bytes[kVersionOffset + 1] = static_cast<uint8_t>((version >> 8) & 0xFF);
  chunk.SetRaw(static_cast<uint32_t>(bytes.size()), bytes.data());
}

}  // namespace

CStartTimeDisplay::CStartTimeDisplay(QWidget* parent) : QWidget(parent) { setMinimumHeight(28); }

void CStartTimeDisplay::SetText(const std::string& text) {
  m_text = text;
  // Only schedules a repaint; paintEvent reads m_text when it runs.
  update();
}

void CStartTimeDisplay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  QFont font("Arial");
  font.setWeight(QFont::Normal);
  // The text grows with the widget: the minimum height of 28 gives a 26-pixel font. The floor of 6
  // keeps the size positive, as Qt requires.
  font.setPixelSize(std::max(6, height() - 2));
  painter.setFont(font);
  painter.setPen(QColor(0, 255, 0));
  painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(m_text));
}

CBWFInfoDlg::CBWFInfoDlg(QWidget* parent) : ui::CDialog(IDD_BWF_INFO, parent) {
  setWindowTitle("Broadcast Wave Info");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  int row = 0;
  // Label and field share a row, and the counter advances with the field. The field spans two
  // columns because the date and time pickers occupy one each.
  auto addRow = [&](const char* label, QWidget* field) {
    grid->addWidget(AddStatic(ui::IDC_STATIC, label), row, 0);
    grid->addWidget(field, row++, 1, 1, 2);
  };
  QLineEdit* description = AddEdit(kDescription);
  description->setMaxLength(256);
  description->setMinimumWidth(420);
  addRow("File Description:", description);
  QLineEdit* originator = AddEdit(kOriginator);
  originator->setMaxLength(32);
  addRow("Originator Name:", originator);
  QLineEdit* reference = AddEdit(kReference);
  reference->setMaxLength(32);
  addRow("Originator Reference:", reference);

  // Both pickers start at the present moment and keep it when the chunk's own date or time does
  // not parse.
  m_date = new QDateEdit(QDate::currentDate(), this);
  m_date->setCalendarPopup(true);
  m_date->setDisplayFormat("yyyy-MM-dd");
  m_date->setAlignment(Qt::AlignRight);
  RegisterControl(kDate, m_date);
  m_time = new QTimeEdit(QTime::currentTime(), this);
  m_time->setDisplayFormat("HH:mm:ss");
  m_time->setAlignment(Qt::AlignRight);
  RegisterControl(kTime, m_time);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "Originator Date and Time"), row, 0);
  grid->addWidget(m_date, row, 1);
  grid->addWidget(m_time, row++, 2);

  QLineEdit* version = AddEdit(kVersion);
  version->setValidator(new QRegularExpressionValidator(QRegularExpression("\\d{0,5}"), version));
  addRow("Version:", version);
  QLineEdit* start = AddEdit(kStartTime);
  // Nineteen digits cover the largest int64_t, 9223372036854775807, but also admit larger numbers;
  // DoDataExchange turns those away.
  start->setValidator(new QRegularExpressionValidator(QRegularExpression("\\d{0,19}"), start));
  addRow("Start Time (Samples)", start);
  m_display = new CStartTimeDisplay(this);
  RegisterControl(kDisplay, m_display);
  grid->addWidget(m_display, row++, 1, 1, 2);
  layout->addLayout(grid);

  layout->addWidget(AddStatic(ui::IDC_STATIC, "Coding History "));
  QListWidget* history = AddListBox(kHistory);
  history->setMinimumHeight(90);
  layout->addWidget(history, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton* save = AddButton(platform::IDOK, "Save");
  save->setDefault(true);
  buttons->addWidget(save);
  buttons->addWidget(AddButton(platform::IDCANCEL, "Cancel"));
  layout->addLayout(buttons);

  OnCommandId(platform::IDOK, [this] { OnSave(); });
  OnCommandId(kStartTime, [this] { OnStartTimeChange(); }, ui::EN_CHANGE);
}

// Takes over what has no direct exchange with a control, or needs converting first. A date or time
// that does not parse leaves its picker alone, while version and history are taken as they come.
void CBWFInfoDlg::ShowFields(const std::string& date, const std::string& time, int version,
                             const std::vector<std::string>& history) {
  m_Version = std::to_string(version);
  const QDate d = QDate::fromString(Normalised(date), "yyyy-MM-dd");
  if (d.isValid()) m_date->setDate(d);
  // The pattern has dashes instead of colons because Normalised has already replaced them.
  const QTime t = QTime::fromString(Normalised(time), "hh-mm-ss");
  if (t.isValid()) m_time->setTime(t);
  m_history = history;
}

bool CBWFInfoDlg::OnInitDialog() {
  ui::CDialog::OnInitDialog();
  if (m_bSaveIntoFile) SetDlgItemText(platform::IDOK, platform::LoadString(IDS_WAVE_BEXT_SAVE_BUTTON));
  std::string date, time, history;
  int version = 0;
  std::vector<std::string> lines;
  bool filled = false;
  // A chunk set by the caller wins over the file, so edits made earlier in Save As are shown again
  // instead of being read afresh.
  if (!m_Chunk.Empty()) {
    filled = m_Chunk.GetFields(&m_Description, &m_Originator, &m_OriginatorReference, &date, &time, &version,
                               &history) == 0;
    m_Chunk.GetCodingHistory(lines);
  } else if (!m_strPath.empty()) {
    CBW32WaveIO file;
    if (file.Open(m_strPath, true) == 0) {
      // The start time is a count of samples, so the file's own format has to replace the default
      // one before StartTimeText is called below.
      file.GetFormat(&m_Format);
      BextChunk& chunk = file.GetBext();
      // A file without a bext chunk starts from the defaults, which then also become the content
      // of m_Chunk.
      if (chunk.Empty()) chunk.SetDefaults();
      filled = chunk.GetFields(&m_Description, &m_Originator, &m_OriginatorReference, &date, &time, &version,
                               &history) == 0;
      chunk.GetCodingHistory(lines);
      // `chunk` refers into the local `file`, so its bytes are handed to m_Chunk before that
      // object goes away; OnSave works on m_Chunk alone.
      m_Chunk.SetRaw(chunk.GetLength(), chunk.GetBuffer());
      file.Close();
    }
  } else {
    m_Chunk.SetDefaults();
    filled = m_Chunk.GetFields(&m_Description, &m_Originator, &m_OriginatorReference, &date, &time, &version,
                               &history) == 0;
    m_Chunk.GetCodingHistory(lines);
  }
  // Must precede ShowFields: trimming does not remove NULs, and a date or time that still carries
  // them would not parse.
  CutAtNul(m_OriginatorReference);
  CutAtNul(date);
  CutAtNul(time);
  // A file that did not open shows empty fields (the version too).
  if (filled) ShowFields(date, time, version, lines);
  auto* list = GetDlgItemAs<QListWidget>(kHistory);
  for (const std::string& line : m_history) list->addItem(QString::fromStdString(line));
  // An empty chunk, as after a file that did not open, counts as start time 0.
  m_nStartTime = m_Chunk.Empty() ? 0 : static_cast<int64_t>(m_Chunk.GetTimeReference());
  m_strStartTime = wavedlg::StartTimeText(m_nStartTime, m_Format);
  m_display->SetText(m_strStartTime);
  // Copies the members into the controls, so it has to follow everything that fills them.
  UpdateData(false);
  return true;
}

void CBWFInfoDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Text(pDX, kOriginator, m_Originator);
  ui::DDX_Text(pDX, kDescription, m_Description);
  ui::DDX_Text(pDX, kReference, m_OriginatorReference);
  ui::DDX_Text(pDX, kVersion, m_Version);
  QWidget* start = pDX->PrepareEditCtrl(kStartTime);
  if (pDX->m_bSaveAndValidate) {
    const std::string text = qobject_cast<QLineEdit*>(start)->text().trimmed().toStdString();
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text means 0. Anything else must be digits to its very end and fit a signed 64-bit
    // number: "12a" stops early, and 9223372036854775808 parses as unsigned but exceeds INT64_MAX.
    if (!text.empty() && (error != std::errc() || end != text.data() + text.size() || value > INT64_MAX)) {
      platform::AfxMessageBox(IDS_PARSE_UINT);
      pDX->Fail();
    }
    m_nStartTime = static_cast<int64_t>(value);
  } else {
    SetDlgItemText(kStartTime, std::to_string(m_nStartTime));
  }
}

void CBWFInfoDlg::OnStartTimeChange() {
  // Runs the exchange for all fields, not just this one. When it fails, the time display keeps its
  // last text.
  if (!UpdateData(true)) return;
  m_strStartTime = wavedlg::StartTimeText(m_nStartTime, m_Format);
  m_display->SetText(m_strStartTime);
}

void CBWFInfoDlg::OnSave() {
  if (!UpdateData(true)) return;
  // The pickers are read directly, since DoDataExchange does not cover them.
  const QDate d = m_date->date();
  const QTime t = m_time->time();
  m_Chunk.SetFields(m_Description, m_Originator, m_OriginatorReference,
                    wavedlg::BextDateText(d.year(), d.month(), d.day()),
                    wavedlg::BextTimeText(t.hour(), t.minute(), t.second()));
  // An empty version text, which the validator permits, is stored as 0.
  SetVersion(m_Chunk, std::atoi(m_Version.c_str()));
  const auto reference = static_cast<uint64_t>(m_nStartTime);
  // The chunk keeps the sample count as two 32-bit halves, low half first: 4294967297 is passed as
  // 1 and 1.
  m_Chunk.SetTimeReference(static_cast<uint32_t>(reference & 0xFFFFFFFFu), static_cast<uint32_t>(reference >> 32));
  // Without the flag no file is touched; the caller picks up the edited chunk from m_Chunk.
  if (m_bSaveIntoFile) {
    CBW32WaveIO writer;
    writer.SetBroadcastWave(true);
    writer.GetBext().SetRaw(m_Chunk.GetLength(), m_Chunk.GetBuffer());
    const int rc = wavedlg::RewriteHeaderSafely(m_strPath, writer, nullptr);
    if (rc != 0) CWaveUtils::ShowWaveError("", rc);
  }
  EndDialog(platform::IDOK);
}

}  // namespace wavegui
