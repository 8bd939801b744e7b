/*
 * Implements the small widgets and dialogs of the interface: a lamp drawn from a bitmap, a
 * progress bar that passes clicks on, a five-answer confirmation, a go-to-position dialog and a
 * file-open dialog with a panel of wave details. The dialogs build their controls in the
 * constructor and return their outcome through EndDialog or result members. The go-to and open
 * dialogs keep values in the profile between uses. The details panel reads files through one
 * provider shared by the whole process and guarded by a mutex; it has to be installed before a
 * file is selected for details to appear.
 */
#include "ui/SmallControls.h"

#include <QBitmap>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include <climits>
#include <filesystem>
#include <cmath>
#include <mutex>

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "resources/ResourceIds.h"
#include "ui/NumEditModel.h"
#include "ui/QtPlatform.h"
#include "ui/SkinArt.h"
#include "ui/WinMessages.h"

namespace ui {

// ---------------------------------------------------------------- CLed

CLed::CLed(QWidget* parent) : QWidget(parent), m_timer(true, [this] { OnTimer(); }), m_bitmap(LoadBitmap(IDB_LED)) {
  // Pixels of exactly the key colour become transparent, so the parent shows through around the
  // lamp. A null bitmap is left alone, and DrawLed then draws nothing.
  if (!m_bitmap.isNull()) m_bitmap.setMask(m_bitmap.createMaskFromColor(QColor::fromRgb(kLedTransparent)));
}

// `state` is a column number, while `colour` and `shape` are pixel offsets that add up to the row.
// With 20-pixel cells, state 2 with kLedBlue and kLedShapeSquare reads the cell at x 40, y 60 + 80
// = 140.
void CLed::DrawLed(QPainter& painter, int colour, int state, int shape) const {
  const QRect cell(state * m_nSize, colour + shape, m_nSize, m_nSize);
  if (!m_bitmap.rect().contains(cell)) return;  // a row or column the bitmap does not have
  const QRect area = rect();
  // The cell is centred when the widget is large enough both ways; otherwise it starts at the top
  // left and is cut off.
  QPoint at(0, 0);
  if (area.width() >= m_nSize && area.height() >= m_nSize)
    at = QPoint((area.width() - m_nSize) / 2, (area.height() - m_nSize) / 2);
  painter.drawPixmap(at, m_bitmap, cell);
}

void CLed::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawLed(p, m_nColor, m_nState, m_nShape);
}

// Stopping the timer first gives a flash that interrupts another its full length. repaint() draws
// the lit lamp at once instead of waiting for the event loop, and a zero or negative time becomes
// 1 ms.
void CLed::Flash(int milliseconds) {
  m_timer.Stop();
  m_bFlashing = 1;
  m_nState = 0;
  repaint();
  m_timer.Start(std::max(1, milliseconds));
}

// The timer must stop here, or the end of an earlier flash would darken a lamp that was just lit
// for good.
void CLed::SetLit(bool lit) {
  m_timer.Stop();
  m_bFlashing = 0;
  m_nState = lit ? 0 : 1;
  update();
}

// Ends a flash after a single tick and leaves the lamp dark, whatever its state was before Flash.
void CLed::OnTimer() {
  m_nState = 1;
  repaint();
  m_timer.Stop();
  m_bFlashing = 0;
}

// ---------------------------------------------------------------- CAudioProgressCtl

CAudioProgressCtl::CAudioProgressCtl(QWidget* parent) : QProgressBar(parent) {}

// A left press is reported twice: as the leftButtonDown signal, and as WM_LBUTTONDOWN to the
// nearest enclosing CDialog. Both carry the point in the bar's own coordinates, not the dialog's.
// Other buttons go to the base class.
void CAudioProgressCtl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QProgressBar::mousePressEvent(event);
    return;
  }
  unsigned flags = MK_LBUTTON;
  if (event->modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (event->modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
  if (event->buttons() & Qt::RightButton) flags |= MK_RBUTTON;
  if (event->buttons() & Qt::MiddleButton) flags |= MK_MBUTTON;
  const QPoint pt = event->position().toPoint();
  emit leftButtonDown(flags, pt);
  // The climb passes over plain container widgets and stops at the first dialog; without one, only
  // the signal is sent.
  for (QWidget* p = parentWidget(); p; p = p->parentWidget())
    if (auto* dialog = qobject_cast<CDialog*>(p)) {
      dialog->SendMessage(WM_LBUTTONDOWN, flags, MakeLParam(pt.x(), pt.y()));
      break;
    }
  event->accept();
}

// ---------------------------------------------------------------- CConfirmation

CConfirmation::CConfirmation(QWidget* parent) : CDialog(IDD_CONFIRMATION, parent) {
  setWindowTitle(platform::kAppTitle);
  auto* layout = new QVBoxLayout(this);
  // Starts empty; DoDataExchange later fills it from m_strText.
  QLabel* text = AddStatic(IDC_CONFIRM_TEXT, "");
  text->setWordWrap(true);
  text->setMinimumWidth(340);
  layout->addWidget(text);
  auto* row = new QHBoxLayout;
  row->addWidget(AddButton(IDOK_BUTTON, "Yes"));
  row->addWidget(AddButton(IDC_CONFIRM_YES_TO_ALL, "Yes to All"));
  row->addWidget(AddButton(IDC_CONFIRM_NO, "No"));
  row->addWidget(AddButton(IDC_CONFIRM_NO_TO_ALL, "No To All"));
  row->addWidget(AddButton(IDCANCEL_BUTTON, "Cancel"));
  layout->addLayout(row);
  SetDefID(IDOK_BUTTON);
}

bool CConfirmation::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  return true;
}

void CConfirmation::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_CONFIRM_TEXT, m_strText); }

// Each button closes the dialog with its own answer. The Yes button carries IDOK_BUTTON but
// answers platform::IDYES, so callers must compare with IDYES, not IDOK. The two "to all" answers
// have separate codes, which lets a caller stop asking.
bool CConfirmation::OnCommand(unsigned id, unsigned code) {
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDOK_BUTTON: EndDialog(platform::IDYES); return true;
    case IDC_CONFIRM_YES_TO_ALL: EndDialog(ID_CONFIRM_YES_TO_ALL); return true;
    case IDC_CONFIRM_NO: EndDialog(platform::IDNO); return true;
    case IDC_CONFIRM_NO_TO_ALL: EndDialog(ID_CONFIRM_NO_TO_ALL); return true;
    case IDCANCEL_BUTTON: EndDialog(platform::IDCANCEL); return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- CGotoLocationDlg

namespace {
// The class library's application-settings store keeps its values under this profile section.
constexpr const char* kAppSettingsSection = "Workspace";
// In a Qt mask, 9 permits a digit without requiring one, and nothing here limits minutes or
// seconds to 59.
constexpr const char* kTimeMask = "99:99:99.999";
constexpr const char* kZeroTime = "00:00:00.000";
}  // namespace

CGotoLocationDlg::CGotoLocationDlg(QWidget* parent) : CDialog(IDD_GOTO_LOCATION, parent) {
  setWindowTitle("Go To Location");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddStatic(IDC_GOTO_PROMPT, "Go to a time or a sample position"));
  auto* grid = new QGridLayout;
  grid->addWidget(AddRadioButton(IDC_GOTO_TIME_RADIO, "Time", true), 0, 0);
  QLineEdit* time = AddEdit(IDC_GOTO_TIME);
  grid->addWidget(time, 0, 1);
  grid->addWidget(AddRadioButton(IDC_GOTO_SAMPLES_RADIO, "Samples"), 1, 0);
  auto* samples = new QSpinBox(this);
  // The same upper limit as in DoDataExchange, so an accepted position fits the signed 32-bit
  // result.
  samples->setRange(0, INT_MAX);
  RegisterControl(IDC_GOTO_SAMPLES, samples);
  // The edit and its up-down control are one Qt spin box, found under both ids.
  RegisterControl(IDC_GOTO_SAMPLES_SPIN, samples);
  grid->addWidget(samples, 1, 1);
  layout->addLayout(grid);
  layout->addWidget(AddCheckBox(IDC_GOTO_ADD_MARKER, "Add marker at location"));
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(AddButton(IDOK_BUTTON, "OK"));
  row->addWidget(AddButton(IDCANCEL_BUTTON, "Cancel"));
  layout->addLayout(row);
  OnCommandId(IDC_GOTO_TIME_RADIO, [this] { OnKindChosen(); });
  OnCommandId(IDC_GOTO_SAMPLES_RADIO, [this] { OnKindChosen(); });
}

// Saves when the object is destroyed, however the dialog was closed. The sample position comes
// from the result member, which OnOK sets to 0 when a time was chosen.
CGotoLocationDlg::~CGotoLocationDlg() {
  platform::ProfileBatch batch;
  platform::WriteProfileInt(kAppSettingsSection, "GotoLocationType", m_nKind);
  platform::WriteProfileInt(kAppSettingsSection, "GotoAddMarker", m_bAddMarker);
  platform::WriteProfileInt(kAppSettingsSection, "GotoSamples", m_nResultSamples);
  platform::WriteProfileString(kAppSettingsSection, "GotoTime", m_strTime);
}

// m_nKind is the index of the chosen radio button: 0 for time, 1 for samples. The time edit takes
// no part in the exchange; OnOK reads it directly.
void CGotoLocationDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Radio(pDX, IDC_GOTO_TIME_RADIO, m_nKind);
  DDX_Text(pDX, IDC_GOTO_SAMPLES, m_nSamplePos);
  DDV_MinMaxUInt(pDX, m_nSamplePos, 0, 2147483647u);
  DDX_Check(pDX, IDC_GOTO_ADD_MARKER, m_bAddMarker);
}

bool CGotoLocationDlg::OnInitDialog() {
  auto* time = GetDlgItemAs<QLineEdit>(IDC_GOTO_TIME);
  time->setInputMask(kTimeMask);
  time->setText(kZeroTime);
  m_nKind = platform::GetProfileInt(kAppSettingsSection, "GotoLocationType", 0);
  m_bAddMarker = platform::GetProfileInt(kAppSettingsSection, "GotoAddMarker", 1);
  const int samples = platform::GetProfileInt(kAppSettingsSection, "GotoSamples", 0);
  // A negative stored value starts at 0; converted directly, -1 would become 4294967295, far above
  // the permitted maximum.
  m_nSamplePos = samples < 0 ? 0u : static_cast<unsigned>(samples);
  m_strTime = platform::GetProfileString(kAppSettingsSection, "GotoTime", kZeroTime);
  // Start-time mode leaves only the time edit in use and hides the controls for samples and
  // marker.
  if (m_bStartTimeMode) {
    EnableDlgItem(IDC_GOTO_TIME, true);
    for (unsigned id :
         {IDC_GOTO_SAMPLES, IDC_GOTO_ADD_MARKER, IDC_GOTO_TIME_RADIO, IDC_GOTO_SAMPLES_RADIO, IDC_GOTO_SAMPLES_SPIN})
      ShowDlgItem(id, false);
    setWindowTitle("Enter Start Time");
    SetDlgItemText(IDC_GOTO_PROMPT, "Enter a start time for this file");
  }
  CDialog::OnInitDialog();
  // Skipped in start-time mode, where a stored choice of samples would otherwise disable the one
  // edit that is shown.
  if (!m_bStartTimeMode) {
    EnableDlgItem(IDC_GOTO_TIME, m_nKind == 0);
    EnableDlgItem(IDC_GOTO_SAMPLES, m_nKind == 1);
  }
  CenterWindow();
  return true;
}

// The exchange comes first so that m_nKind reflects the radio button just clicked; then only the
// matching field stays enabled.
void CGotoLocationDlg::OnKindChosen() {
  UpdateData(true);
  EnableDlgItem(IDC_GOTO_TIME, m_nKind == 0);
  EnableDlgItem(IDC_GOTO_SAMPLES, m_nKind == 1);
}

void CGotoLocationDlg::OnOK() {
  // A failed exchange leaves the dialog open with its results unchanged.
  if (!UpdateData(true)) return;
  if (m_nKind == 0 || m_bStartTimeMode) {
    m_strTime = GetDlgItemText(IDC_GOTO_TIME);
    const std::vector<std::string> fields = platform::Split(m_strTime, ':');
    // Fields that are absent count as 0 and those past the third are ignored. "01:02:03.500" gives
    // 1 * 3600 + 2 * 60 + 3.5 = 3723.5 seconds.
    double parts[3] = {0, 0, 0};
    for (size_t i = 0; i < fields.size() && i < 3; ++i) parts[i] = AtofC(fields[i]);
    m_dResultSeconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
    m_nResultSamples = 0;
  } else {
    m_dResultSeconds = 0.0;
    m_nResultSamples = static_cast<int32_t>(std::min<unsigned>(m_nSamplePos, 2147483647u));
  }
  EndDialog(platform::IDOK);
}

// ---------------------------------------------------------------- COpenWaveDialog

namespace {
// Guards g_infoProvider, which is replaced by SetWaveFileInfoProvider and copied by
// OnFileNameChange.
std::mutex g_infoLock;
WaveFileInfoProvider g_infoProvider;
constexpr const char* kOpenWaveSection = "VEXOR64";
}  // namespace

// An empty provider turns the details off. A read already under way finishes with its own copy of
// the old one.
void SetWaveFileInfoProvider(WaveFileInfoProvider provider) {
  std::lock_guard lock(g_infoLock);
  g_infoProvider = std::move(provider);
}

std::string FormatChannelsText(int channels) { return channels == 1 ? "Mono" : "Stereo"; }
std::string FormatRateText(int sampleRate) { return std::to_string(sampleRate) + "Hz"; }
std::string FormatBitsText(int bits, const std::string& format) { return std::to_string(bits) + " Bits " + format; }

// Cuts to whole milliseconds before splitting, so 59.9996 shows 59.999 and cannot round up to
// 60.000 seconds. 65.4329 seconds becomes 65432 ms, or 1 minute and 5.432, shown as "01:5.432".
// Minutes run on past 59, as there is no hour field.
std::string FormatLengthText(double seconds) {
  const double ms = std::trunc(seconds * 1000.0);
  // NaN, infinity and values too large for the cast count as 0, because converting them to an
  // integer would be undefined.
  const int64_t whole = std::isfinite(ms) && std::fabs(ms) < 9e15 ? static_cast<int64_t>(ms) : 0;
  const int64_t minutes = whole / 60000;
  const double rest = static_cast<double>(whole % 60000) / 1000.0;
  std::string m = std::to_string(minutes);
  if (m.size() < 2) m.insert(0, 2 - m.size(), '0');
  // "%02d:%05.3f": five characters in all, so seconds below ten have no leading zero.
  return m + ":" + FormatFixed(rest, 5, 3);
}

// Units are decimal and change at one and a half: 1499 stays in bytes, 1500 reads as 1.5 kbytes
// and 1500000 as 1.5 Mbytes.
std::string FormatFileSizeText(int64_t bytes) {
  if (bytes <= 1499) return std::to_string(bytes) + " bytes";
  if (bytes <= 1499999) return FormatFixed(static_cast<double>(bytes) / 1000.0, 6, 1) + " kbytes";
  return FormatFixed(static_cast<double>(bytes) / 1000000.0, 8, 1) + " Mbytes";
}

QStringList FiltersFromWindowsFilter(const std::string& filter) {
  QStringList out;
  const std::vector<std::string> parts = platform::Split(filter, '|');
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;
    // The description keeps its words; its parentheses name the real patterns, which Qt filters by.
    QString name = QString::fromStdString(parts[i]);
    const qsizetype open = name.indexOf('(');
    name = (open >= 0 ? name.left(open) : name).trimmed();
    const QString pattern = QString::fromStdString(parts[i + 1]).replace(';', ' ').trimmed();
    out << name + " (" + pattern + ")";
  }
  return out;
}

void AddSidebarPlaces(QFileDialog& dialog, const std::vector<std::string>& folders) {
  if (folders.empty()) return;
  // Sidebar places exist only in Qt's own dialog, so the native one is turned off. With no folders
  // to add, the function has already returned and that choice stays untouched.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  QList<QUrl> places = dialog.sidebarUrls();
  for (const std::string& folder : folders) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(folder));
    if (!places.contains(url)) places.append(url);
  }
  dialog.setSidebarUrls(places);
}

COpenWaveDialog::COpenWaveDialog(const std::string& defaultExtension, const std::string& initialFile, unsigned flags,
                                 const std::string& filter, QWidget* parent)
    : CPathFileDialog(parent ? parent : GetMainWindow()) {
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode((flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!defaultExtension.empty()) setDefaultSuffix(QString::fromStdString(defaultExtension));
  const QStringList filters = FiltersFromWindowsFilter(filter);
  if (!filters.isEmpty()) setNameFilters(filters);
  std::error_code ec;
  // With the error code, a path that cannot be examined counts as no directory instead of
  // throwing. An empty path matches neither branch and selects nothing.
  if (std::filesystem::is_directory(initialFile, ec))
    SetFolder(initialFile);
  else if (!initialFile.empty())
    SelectPath(initialFile);

  // The details panel beside the file list.
  auto* panel = new QGroupBox("Wave File Details", this);
  panel->setObjectName("IDD_OPENWAVE");
  auto* grid = new QGridLayout(panel);
  auto value = [panel](const char* name) {
    auto* l = new QLabel(panel);
    l->setObjectName(name);
    // File names may contain characters that look like markup; plain text shows them literally.
    l->setTextFormat(Qt::PlainText);
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance("00:00:00.000 (000,000,000 bytes)") / 2);
    return l;
  };
  m_title = value("ctl1277");
  grid->addWidget(m_title, 0, 0, 1, 2);
  const std::pair<const char*, QLabel**> rows[] = {{"File Size:", &m_size},
                                                   {"Channels:", &m_channels},
                                                   {"Sample Rate:", &m_rate},
                                                   {"Bits per Sample:", &m_bits},
                                                   {"Length:", &m_length}};
  // Object names for the rows above, in the same order; a row added to one list needs its entry in
  // the other, as the loop indexes both together.
  const char* names[] = {"ctl1279", "ctl1281", "ctl1283", "ctl1774", "ctl1203"};
  int r = 1;
  for (const auto& [label, target] : rows) {
    grid->addWidget(new QLabel(label, panel), r, 0);
    *target = value(names[r - 1]);
    grid->addWidget(*target, r, 1);
    ++r;
  }
  grid->setRowStretch(r, 1);
  // The panel takes a new column to the right of the existing ones and spans all their rows.
  if (auto* g = qobject_cast<QGridLayout*>(layout())) g->addWidget(panel, 0, g->columnCount(), g->rowCount(), 1);
  // Connected only after the loop has created the labels, since the handler writes to them.
  connect(this, &QFileDialog::currentChanged, this, &COpenWaveDialog::OnFileNameChange);
  ApplyStoredSize();
}

// The default of 0 fails the size test, so with nothing stored the dialog keeps the size it has.
// Without a screen, 1024 x 768 serves as the limit.
void COpenWaveDialog::ApplyStoredSize() {
  const int w = platform::GetProfileInt(kOpenWaveSection, "OpeWaveSizeX", 0);
  const int h = platform::GetProfileInt(kOpenWaveSection, "OpeWaveSizeY", 0);
  QScreen* screen = QGuiApplication::primaryScreen();
  const QSize limit = screen ? screen->geometry().size() : QSize(1024, 768);
  // A stored size that fits the screen is used again; anything else is ignored.
  if (w > 50 && h > 50 && w < limit.width() && h < limit.height()) resize(w, h);
}

void COpenWaveDialog::showEvent(QShowEvent* event) {
  CPathFileDialog::showEvent(event);
  // Runs on the first show only; later shows keep the current size. Setting the flag also lets
  // resizeEvent begin saving.
  if (!m_bReady) {
    m_bReady = true;
    ApplyStoredSize();
  }
}

void COpenWaveDialog::resizeEvent(QResizeEvent* event) {
  QFileDialog::resizeEvent(event);
  if (!m_bReady) return;  // sizes set while building are not the user's
  // The key names must match those read in ApplyStoredSize, spelling included.
  platform::WriteProfileInt(kOpenWaveSection, "OpeWaveSizeX", width());
  platform::WriteProfileInt(kOpenWaveSection, "OpeWaveSizeY", height());
}

// Shows the file name in any case, but the details only when a provider is installed, the path is
// a regular file and the provider returns 0.
void COpenWaveDialog::OnFileNameChange(const QString& path) {
  m_title->setText(QFileInfo(path).fileName());
  WaveFileInfo info;
  int result = -1;
  if (!path.isEmpty()) {
    WaveFileInfoProvider provider;
    {
      // The provider is copied under the lock and called outside it, so a slow file read does not
      // hold up SetWaveFileInfoProvider, and a provider that calls that function does not
      // deadlock.
      std::lock_guard lock(g_infoLock);
      provider = g_infoProvider;
    }
    const std::string file = PathFromShown(path);
    if (provider && platform::IsRegularFile(file)) result = provider(file, info);
  }
  if (result == 0) {
    m_channels->setText(QString::fromStdString(FormatChannelsText(info.channels)));
    m_rate->setText(QString::fromStdString(FormatRateText(info.sampleRate)));
    m_bits->setText(QString::fromStdString(FormatBitsText(info.bitsPerSample, info.formatName)));
    m_length->setText(QString::fromStdString(FormatLengthText(info.seconds)));
    m_size->setText(QString::fromStdString(FormatFileSizeText(info.dataBytes)));
  } else {
    // Clears the details of the previous file, which would otherwise stand beside the new name.
    for (QLabel* l : {m_channels, m_rate, m_bits, m_length, m_size}) l->clear();
  }
}

// Gives the text the panel shows at the moment; the details are empty while no file could be read,
// as is the answer for an unknown id.
std::string COpenWaveDialog::DetailText(unsigned id) const {
  switch (id) {
    case IDC_OPENWAVE_TITLE: return m_title->text().toStdString();
    case IDC_OPENWAVE_SIZE: return m_size->text().toStdString();
    case IDC_OPENWAVE_CHANNELS: return m_channels->text().toStdString();
    case IDC_OPENWAVE_RATE: return m_rate->text().toStdString();
    case IDC_OPENWAVE_BITS: return m_bits->text().toStdString();
    case IDC_OPENWAVE_LENGTH: return m_length->text().toStdString();
    default: return {};
  }
}

}  // namespace ui
