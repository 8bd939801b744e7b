#include "wave/gui/WaveHeaderDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QVBoxLayout>

#include <cstdlib>

#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "wave/BW32WaveIO.h"
#include "wave/WaveFileDialogValues.h"

namespace wavegui {

namespace {

constexpr unsigned IDD_WAVE_HEADER = 1019;
constexpr unsigned kFormatTag = 1051, kCbSize = 1061, kRate = 1283, kChannels = 1281, kBits = 1047;
constexpr unsigned kBlockAlign = 1049, kAverage = 1633, kWrite = 1065;
constexpr const char* kFailed = "That didn't work";

}  // namespace

CWaveHdrEdit::CWaveHdrEdit(QWidget* parent) : ui::CDialog(IDD_WAVE_HEADER, parent) {
  setWindowTitle("Wave Header Editor");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  auto addCombo = [&](unsigned id, const char* label, std::initializer_list<const char*> items, int row, int column) {
    QComboBox* combo = AddComboBox(id, true);
    for (const char* item : items) combo->addItem(item);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCurrentIndex(-1);
    grid->addWidget(AddStatic(ui::IDC_STATIC, label), row, column);
    grid->addWidget(combo, row + 1, column);
    return combo;
  };
  // The format tag and block align are the file's: the rewrite keeps the tag and derives the
  // block align, so both are shown read-only.
  QComboBox* tag = addCombo(kFormatTag, "Format Tag", {}, 0, 0);
  tag->setEnabled(false);
  tag->setMinimumWidth(180);
  grid->addWidget(AddStatic(kCbSize, ""), 2, 0);
  addCombo(kRate, "Sample Rate", {"11025", "22050", "44100", "88200", "96000", "192000"}, 0, 1)
      ->setValidator(new QIntValidator(0, 9999999, this));
  addCombo(kChannels, "Channels", {"1", "2"}, 0, 2)->setValidator(new QIntValidator(0, 99, this));
  addCombo(kBits, "Bit Depth", {"8", "16", "20", "24", "32"}, 3, 1)->setValidator(new QIntValidator(0, 99, this));
  addCombo(kBlockAlign, "Block Align", {"1", "2", "3", "4", "6", "8"}, 3, 2)->setEnabled(false);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "Average Bytes/Sec"), 3, 0);
  QLineEdit* average = AddEdit(kAverage);
  average->setReadOnly(true);
  grid->addWidget(average, 4, 0);
  layout->addLayout(grid);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AddButton(kWrite, "Write Wave Header"));
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(buttons);
  SetDefID(platform::IDCANCEL);

  OnCommandId(kWrite, [this] { OnWriteHeader(); });
  for (unsigned id : {kRate, kChannels, kBits}) {
    auto* combo = GetDlgItemAs<QComboBox>(id);
    OnCommandId(id, [this] { Recompute(); }, ui::CBN_SELCHANGE);
    connect(combo, &QComboBox::editTextChanged, this, [this] {
      if (!InDataExchange()) Recompute();
    });
  }
}

int CWaveHdrEdit::ComboValue(unsigned id) const {
  // The typed text when it differs from the selected item's.
  return std::atoi(GetDlgItemText(id).c_str());
}

bool CWaveHdrEdit::OnInitDialog() {
  ui::CDialog::OnInitDialog();
  CBW32WaveIO file;
  if (file.Open(m_strPath, true) != 0) return true;
  int rate = 0, channels = 0, bits = 0;
  file.ReportInfo(nullptr, &channels, &rate, nullptr, &bits, nullptr, nullptr, nullptr, nullptr);
  file.GetFormat(&m_Format);
  file.Close();
  m_bOpened = true;
  SetDlgItemText(kRate, std::to_string(rate));
  SetDlgItemText(kChannels, std::to_string(channels));
  SetDlgItemText(kBits, std::to_string(bits));
  SetDlgItemText(kFormatTag,
                 std::to_string(m_Format.wFormatTag) + ": " + CFileWaveIO::FormatTagName(m_Format.wFormatTag));
  SetDlgItemText(kAverage, std::to_string(m_Format.nAvgBytesPerSec));
  SetDlgItemText(kBlockAlign, std::to_string(m_Format.nBlockAlign));
  m_strCbSize = "cbSize = " + std::to_string(m_Format.cbSize);
  UpdateData(false);
  return true;
}

void CWaveHdrEdit::DoDataExchange(ui::CDataExchange* pDX) { ui::DDX_Text(pDX, kCbSize, m_strCbSize); }

bool CWaveHdrEdit::Recompute() {
  const int channels = ComboValue(kChannels), rate = ComboValue(kRate), bits = ComboValue(kBits);
  const bool valid = wavedlg::ValidHeaderValues(channels, rate, bits);
  SetDlgItemText(kAverage, valid ? std::to_string(wavedlg::AverageBytesPerSecond(bits, rate, channels)) : "");
  if (valid) {
    m_Format = wavedlg::RewrittenFormat(m_Format, channels, rate, bits);
    SetDlgItemText(kBlockAlign, std::to_string(m_Format.nBlockAlign));
  }
  return valid;
}

void CWaveHdrEdit::OnWriteHeader() {
  if (!UpdateData(true)) return;
  if (platform::AfxMessageBox(IDS_WAVE_UPDATE_HEADER_QUESTION, platform::MB_YESNO) != platform::IDYES) return;
  if (!m_bOpened) {
    platform::AfxMessageBox(kFailed);
    return;
  }
  // Values that would make the file unreadable (or divide by zero in every reader) are refused.
  if (!Recompute()) {
    platform::AfxMessageBox(IDS_WAVE_HEADER_INVALID, platform::MB_ICONSTOP);
    return;
  }
  CBW32WaveIO writer;
  if (wavedlg::RewriteHeaderSafely(m_strPath, writer, &m_Format) != 0) platform::AfxMessageBox(kFailed);
}

}  // namespace wavegui
