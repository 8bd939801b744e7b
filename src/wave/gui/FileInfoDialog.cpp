/*
 * Shows the properties of a sound file as read-only texts. ShowFileInfoDialog sets path and
 * buffer; OnInitDialog then has Fill gather the values, from the wave buffer if there is one and
 * otherwise from the file's header, and the data exchange copies the strings into the labels. Fill
 * may replace m_strPath by the buffer's file name, and that path is what the two detail buttons
 * pass to their dialogs.
 */
#include "wave/gui/FileInfoDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <ctime>
#include <sys/stat.h>

#include "ui/QtPlatform.h"
#include "wave/BW32WaveIO.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveFileDialogValues.h"
#include "wave/WaveIO.h"
#include "wave/gui/BWFInfoDialog.h"
#include "wave/gui/WaveHeaderDialog.h"

namespace wavegui {

namespace {

constexpr unsigned IDD_FILE_INFO = 158;
constexpr unsigned kName = 1277, kType = 3779, kFolder = 1291, kSize = 1279, kLength = 1203, kChannels = 1281;
constexpr unsigned kRate = 1283, kBits = 1285, kModified = 1287, kBextButton = 3780, kHeaderButton = 3781;

// The file's modification time as the user's locale writes a date and a time.
std::string ModifiedText(const std::string& path) {
  struct stat status {};
  // A file that cannot be queried, for instance because it does not exist, gets an empty date.
  if (::stat(path.c_str(), &status) != 0) return {};
  std::tm local{};
  localtime_r(&status.st_mtime, &local);
  char text[128];
  // strftime returns 0 when the text does not fit, and the buffer's content is then unspecified,
  // so it must not be used.
  return std::strftime(text, sizeof text, "%x, %X", &local) ? text : "";
}

}  // namespace

CFileInfo::CFileInfo(QWidget* parent) : ui::CFancyDialog(IDD_FILE_INFO) {
  // The flags are passed along because setParent with a parent alone resets them, which would turn
  // the dialog into an embedded child widget.
  if (parent) setParent(parent, windowFlags());
  setWindowTitle("File Information");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const std::pair<unsigned, const char*> fields[] = {
      {kName, "File Name:"},   {kType, "File Type:"},     {kFolder, "File Path:"},
      {kSize, "File Size:"},   {kLength, "Length:"},      {kChannels, "Channels:"},
      {kRate, "Sample Rate:"}, {kBits, "Bits Per Sample:"}, {kModified, "Last modified date:"}};
  int row = 0;
  for (const auto& [id, label] : fields) {
    grid->addWidget(AddStatic(ui::IDC_STATIC, label), row, 0, Qt::AlignRight | Qt::AlignTop);
    QLabel* value = AddStatic(id, "");
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Only names and folders can grow long enough to need several lines.
    value->setWordWrap(id == kFolder || id == kName);
    value->setMinimumWidth(360);
    grid->addWidget(value, row++, 1);
  }
  layout->addLayout(grid);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AddButton(kBextButton, "Broadcast Wave Details"));
  buttons->addWidget(AddButton(kHeaderButton, "Wave Header Details"));
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(buttons);
  SetDefID(platform::IDCANCEL);

  openBextDialog = [this](const std::string& path, bool saveIntoFile) {
    CBWFInfoDlg dialog(this);
    dialog.m_strPath = path;
    dialog.m_bSaveIntoFile = saveIntoFile;
    dialog.DoModal();
  };
  openHeaderEditor = [this](const std::string& path) {
    CWaveHdrEdit dialog(this);
    dialog.m_strPath = path;
    dialog.DoModal();
  };
  // Path and flag are read at the click, not here, so the button uses what Fill has settled. A
  // hook that was emptied makes the button do nothing.
  OnCommandId(kBextButton, [this] {
    if (openBextDialog) openBextDialog(m_strPath, m_bSaveIntoFile != 0);
  });
  OnCommandId(kHeaderButton, [this] {
    if (openHeaderEditor) openHeaderEditor(m_strPath);
  });
}

void CFileInfo::Fill() {
  uint32_t dataBytes = 0;
  int channels = 0, rate = 0, bits = 0;
  // A negative value stands for a length that is not known.
  double seconds = -1;
  bool broadcast = false;
  // The buffer takes precedence over the file for everything but the modification time, which is
  // read from disk in either case.
  if (m_pWave) {
    m_strPath = m_pWave->GetFileName();
    dataBytes = m_pWave->GetDataSize();
    WAVEFORMATEX format;
    m_pWave->GetFormat(&format);
    channels = format.nChannels;
    rate = static_cast<int>(format.nSamplesPerSec);
    bits = format.wBitsPerSample;
    seconds = wavedlg::LengthSeconds(dataBytes, rate, channels, bits);
    m_strType = CFileWaveIO::FormatTagName(format.wFormatTag);
    broadcast = m_pWave->IsBroadcastWave();
  } else {
    std::string formatName;
    if (CWaveIO::GetFileInfo(m_strPath, &dataBytes, &channels, &rate, &bits, nullptr, &seconds, &formatName,
                             &broadcast) != 0) {
      // On failure the length field carries the message and the function stops here, so the
      // remaining texts keep their empty initial values.
      m_strLength = "Error Reading File";
      EnableDlgItem(kBextButton, false);
      return;
    }
    // A header that names no rate or channels gives no length.
    if (rate <= 0 || channels <= 0) seconds = -1;
    m_strType = formatName;
  }
  EnableDlgItem(kBextButton, broadcast);
  // Both parts are split off only now, because the buffer's branch may have changed m_strPath.
  m_strFolder = wavedlg::FolderPart(m_strPath);
  m_strName = wavedlg::NamePart(m_strPath);
  m_strChannels = wavedlg::ChannelsText(channels);
  m_strRate = std::to_string(rate);
  m_strSize = wavedlg::DataSizeText(dataBytes);
  m_strBits = std::to_string(bits);
  m_strLength = wavedlg::LengthText(seconds);
  m_strModified = ModifiedText(m_strPath);
}

bool CFileInfo::OnInitDialog() {
  CenterWindow(parentWidget());
  // Fill has to come before UpdateData(false), which copies the strings it sets into the labels.
  Fill();
  UpdateData(false);
  ui::CFancyDialog::OnInitDialog();
  return true;
}

void CFileInfo::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Text(pDX, kBits, m_strBits);
  ui::DDX_Text(pDX, kChannels, m_strChannels);
  ui::DDX_Text(pDX, kSize, m_strSize);
  ui::DDX_Text(pDX, kModified, m_strModified);
  ui::DDX_Text(pDX, kLength, m_strLength);
  ui::DDX_Text(pDX, kRate, m_strRate);
  ui::DDX_Text(pDX, kName, m_strName);
  ui::DDX_Text(pDX, kFolder, m_strFolder);
  ui::DDX_Text(pDX, kType, m_strType);
}

void ShowFileInfoDialog(const std::string& path, CWaveBuffer* wave) {
  // `wave` is only borrowed: it may be null, and otherwise has to live until DoModal returns.
  CFileInfo dialog(ui::GetMainWindow());
  dialog.m_strPath = path;
  dialog.m_pWave = wave;
  // Broadcast Wave edits made from here go into the file.
  dialog.m_bSaveIntoFile = 1;
  dialog.DoModal();
}

}  // namespace wavegui
