/*
 * Runs the Save As dialog: an embedded file view chooses path and type, and the controls below it
 * choose resolution, dither, codec and format. A change of type rewrites the name's extension and
 * decides which controls are enabled. Save calls the view's accept(), which first lets
 * OnFileNameOK record the choices; the view's finished signal then stores the path and ends the
 * outer dialog. The type index ties this together: the view's filters, m_typeTexts and the wavedlg
 * type constants must keep the same order.
 */
#include "wave/gui/SaveWaveDialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "codecs/WaveEncoders.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "ui/QtPlatform.h"
#include "ui/SmallControls.h"
#include "wave/WaveFileDialogValues.h"
#include "wave/gui/BWFInfoDialog.h"

namespace wavegui {

namespace {

constexpr unsigned kFileType = 1136, kFileNameBox = 1148, kFileName = 1152;
constexpr unsigned kResolution = 1459, kNone = 1743, kFlat = 1744, kTriangular = 1568, kNoiseShape = 1745;
constexpr unsigned kCodec = 1449, kFormat = 1755, kBextDetails = 3771;
// The position in this array is the dither number given to the caller: 2 is Triangular High Pass.
// Reordering it changes the meaning of m_nDither.
constexpr unsigned kDitherIds[] = {kNone, kFlat, kTriangular, kNoiseShape};
constexpr const char* kSection = "SaveAs";
constexpr const char* kLastCodec = "LastCodecType";
constexpr const char* kNoCodec = "Please select a Codec (compression type) first";
constexpr const char* kNoFormat = "Please select a format for this Codec";

// The descriptions of a "Name|pattern|...||" filter, in order.
std::vector<std::string> FilterDescriptions(const std::string& filter) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < filter.size()) {
    const size_t bar = filter.find('|', at);
    // The closing double bar ends the loop: "WAV|*.wav||" yields "WAV", then the search resumes at
    // the last bar, where bar == at.
    if (bar == std::string::npos || bar == at) break;
    out.push_back(filter.substr(at, bar - at));
    const size_t next = filter.find('|', bar + 1);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return out;
}

}  // namespace

CSaveFileView::CSaveFileView(CSaveWaveDialog* owner) : ui::CPathFileDialog(owner), m_owner(owner) {
  // A file dialog is a window of its own by default; the plain widget flag lets it sit in the
  // owner's layout.
  setWindowFlags(Qt::Widget);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setDefaultSuffix("wav");
}

void CSaveFileView::accept() {
  // A refusal returns before the base class closes anything, so the user can still pick a codec or
  // format and save again.
  if (!m_owner->OnFileNameOK()) return;
  // Asks before an existing file is replaced.
  ui::CPathFileDialog::accept();
}

CSaveWaveDialog::CSaveWaveDialog(const std::string& filter, const std::string& initialName, QWidget* parent,
                                 const std::vector<EncoderCodecEntry>* codecs)
    : ui::CDialog(0, parent) {
  setWindowTitle("Save As");
  // A list passed in replaces the encoder's own. The codec index returned to the caller counts
  // into whichever list was used.
  m_codecs = codecs ? *codecs : CDSEncoder().Codecs();
  m_typeTexts = FilterDescriptions(filter);

  auto* layout = new QVBoxLayout(this);
  m_view = new CSaveFileView(this);
  const QStringList filters = ui::FiltersFromWindowsFilter(filter);
  if (!filters.isEmpty()) m_view->setNameFilters(filters);
  if (!initialName.empty()) m_view->SelectPath(initialName);
  layout->addWidget(m_view, 1);
  // The view's type box and name edit are looked up by the object names Qt gives them and
  // registered under control ids, so that the GetDlgItem calls can reach them. The name edit
  // answers to two ids.
  RegisterControl(kFileType, m_view->findChild<QComboBox*>("fileTypeCombo"));
  QLineEdit* nameEdit = m_view->findChild<QLineEdit*>("fileNameEdit");
  RegisterControl(kFileNameBox, nameEdit);
  RegisterControl(kFileName, nameEdit);

  // The choices of the "IDD_SAVEWAVE" template below the file view.
  auto* extras = new QGridLayout;
  extras->addWidget(AddStatic(ui::IDC_STATIC, "Resolution"), 0, 0);
  extras->addWidget(AddComboBox(kResolution), 1, 0);
  QGroupBox* dither = AddGroupBox(ui::IDC_STATIC, "Dither");
  auto* ditherLayout = new QGridLayout(dither);
  ditherLayout->addWidget(AddRadioButton(kNone, "None", true), 0, 0);
  ditherLayout->addWidget(AddRadioButton(kFlat, "Flat Spectrum"), 0, 1);
  ditherLayout->addWidget(AddRadioButton(kTriangular, "Triangular High Pass"), 1, 0);
  ditherLayout->addWidget(AddRadioButton(kNoiseShape, "Noise Shape 2"), 1, 1);
  extras->addWidget(dither, 0, 1, 3, 1);
  // The long caption wraps, so that at a large font the row of choices stays within the screen.
  QLabel* codecCaption = AddStatic(ui::IDC_STATIC, "Available Audio Codecs: Please select one");
  codecCaption->setWordWrap(true);
  extras->addWidget(codecCaption, 0, 2);
  QComboBox* codec = AddComboBox(kCodec);
  codec->setMinimumWidth(codec->fontMetrics().horizontalAdvance(QString(22, 'x')));
  extras->addWidget(codec, 1, 2);
  extras->addWidget(AddStatic(ui::IDC_STATIC, "Select a format"), 2, 2);
  extras->addWidget(AddComboBox(kFormat), 3, 2);
  extras->addWidget(AddButton(kBextDetails, "Broadcast Wave Details"), 3, 0);
  extras->setColumnStretch(3, 1);
  layout->addLayout(extras);

  OnCommandId(kResolution, [this] { OnResolutionChange(); }, ui::CBN_SELCHANGE);
  OnCommandId(kCodec, [this] { OnCodecChange(); }, ui::CBN_SELCHANGE);
  OnCommandId(kBextDetails, [this] { OnBextDetails(); });
  // Save and Enter go through the file view's own check and overwrite question.
  OnCommandId(platform::IDOK, [this] { m_view->accept(); });
  connect(m_view, &QFileDialog::filterSelected, this, [this] { OnTypeChange(); });
  // The end of the embedded view ends the whole dialog. The path is stored before EndDialog, so it
  // is there when DoModal returns; on cancel it is not set.
  connect(m_view, &QDialog::finished, this, [this](int result) {
    if (result == QDialog::Accepted && !m_view->ChosenPaths().empty()) m_strPath = m_view->ChosenPaths().front();
    EndDialog(result == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL);
  });

  editBext = [this](const std::string& path, const BextChunk& chunk) -> std::optional<BextChunk> {
    CBWFInfoDlg info(this);
    info.m_strPath = path;
    info.m_bSaveIntoFile = false;
    // An empty chunk is not handed over, which makes CBWFInfoDlg look in the file at `path` or,
    // with no path, start from defaults.
    if (!chunk.Empty()) info.m_Chunk.SetRaw(chunk.GetLength(), chunk.GetBuffer());
    if (info.DoModal() != platform::IDOK) return std::nullopt;
    return info.m_Chunk;
  };
}

// Belongs before DoModal, because OnInitDialog reads the flag to preselect the type. The flag is
// set even when the chunk is empty.
void CSaveWaveDialog::SetBextChunk(const BextChunk& chunk) {
  if (!chunk.Empty()) m_Bext.SetRaw(chunk.GetLength(), chunk.GetBuffer());
  m_bBroadcastWave = true;
}

int CSaveWaveDialog::SelectedType() const {
  auto* types = GetDlgItemAs<QComboBox>(kFileType);
  return types ? types->currentIndex() : -1;
}

bool CSaveWaveDialog::OnInitDialog() {
  ui::CDialog::OnInitDialog();
  auto* resolution = GetDlgItemAs<QComboBox>(kResolution);
  for (int i = 0; i < wavedlg::kResolutionCount; ++i) resolution->addItem(wavedlg::ResolutionAt(i).text);
  // OnTypeChange recomputes m_bBroadcastWave from the selected type, so without this selection the
  // caller's flag would be lost. The size check keeps the index within the filter list.
  if (m_bBroadcastWave && static_cast<int>(m_typeTexts.size()) > wavedlg::kTypeBroadcastWave) {
    m_view->selectNameFilter(m_view->nameFilters().at(wavedlg::kTypeBroadcastWave));
  }
  // A dither number outside 0 to 3 falls back to "None".
  CheckDlgButton(kDitherIds[m_nDither >= 0 && m_nDither < 4 ? m_nDither : 0], true);
  resolution->setCurrentIndex(wavedlg::ResolutionIndexOf(m_Format));
  // The source depth is saved before a choice of resolution overwrites it in m_Format;
  // DitherOffered needs both values.
  m_nSourceBits = m_Format.wBitsPerSample;

  auto* codec = GetDlgItemAs<QComboBox>(kCodec);
  for (const EncoderCodecEntry& entry : m_codecs) codec->addItem(QString::fromStdString(entry.name));
  if (!m_codecs.empty()) {
    const int last = platform::GetProfileInt(kSection, kLastCodec, 0);
    // The stored number may come from a longer codec list, so one that is out of range falls back
    // to the first codec.
    codec->setCurrentIndex(last >= 0 && last < codec->count() ? last : 0);
    // Fills the format list, but also puts the codec's extension on the name; OnTypeChange
    // therefore has to follow, to set the extension by type.
    OnCodecChange();
  }
  // The type's extension on the proposed name, and the controls the type enables.
  OnTypeChange();
  // Comes last because UpdateControls, called through OnTypeChange, may have enabled the dither.
  // It stays off until the resolution or type changes.
  EnableDither(false);
  return true;
}

void CSaveWaveDialog::EnableDither(bool enable) {
  for (unsigned id : kDitherIds) EnableDlgItem(id, enable);
}

void CSaveWaveDialog::OnResolutionChange() {
  const wavedlg::ResolutionItem& item = wavedlg::ResolutionAt(GetDlgItemAs<QComboBox>(kResolution)->currentIndex());
  // Only depth and tag change; these are the two format values that RunSaveWaveDialog hands back.
  m_Format.wBitsPerSample = item.bits;
  m_Format.wFormatTag = item.formatTag;
  EnableDither(wavedlg::DitherOffered(item.bits, m_nSourceBits));
}

void CSaveWaveDialog::OnCodecChange() {
  auto* codec = GetDlgItemAs<QComboBox>(kCodec);
  const int index = codec->currentIndex();
  if (index < 0 || index >= static_cast<int>(m_codecs.size())) return;
  auto* formats = GetDlgItemAs<QComboBox>(kFormat);
  formats->clear();
  // The position in the list is remembered, not the codec's name.
  platform::WriteProfileInt(kSection, kLastCodec, index);
  const EncoderCodecEntry& entry = m_codecs[static_cast<size_t>(index)];
  SetFileExtension(wavedlg::CodecExtension(entry.name));
  for (const EncoderFormatEntry& format : entry.formats)
    formats->addItem(QString::fromStdString(wavedlg::CodecFormatText(format.format)));
  // Adding the first item to an empty combo box makes it current. Resetting to -1 lets
  // OnFileNameOK notice that no format was chosen.
  formats->setCurrentIndex(-1);
}

void CSaveWaveDialog::OnTypeChange() {
  const int type = SelectedType();
  const std::string text = type >= 0 && type < static_cast<int>(m_typeTexts.size()) ? m_typeTexts[static_cast<size_t>(type)] : "";
  // Set before UpdateControls, which enables the Broadcast Wave button according to it.
  m_bBroadcastWave = wavedlg::IsBroadcastTypeText(text);
  SetFileExtension(wavedlg::ExtensionOfTypeText(text));
  UpdateControls();
}

void CSaveWaveDialog::SetFileExtension(const std::string& extension) {
  const std::string name = GetDlgItemText(kFileNameBox);
  const std::string rewritten = wavedlg::WithExtension(name, extension);
  // A name that is already right is left alone, since setting a line edit's text moves the cursor
  // and drops the selection.
  if (rewritten != name) SetDlgItemText(kFileNameBox, rewritten);
}

void CSaveWaveDialog::UpdateControls() {
  const wavedlg::TypeControls enabled = wavedlg::ControlsForType(SelectedType());
  EnableDlgItem(kResolution, enabled.resolution);
  // Dither needs both a type that allows it and a pair of source and target depths for which it is
  // offered.
  EnableDither(enabled.dither && wavedlg::DitherOffered(m_Format.wBitsPerSample, m_nSourceBits));
  EnableDlgItem(kCodec, enabled.codecs);
  EnableDlgItem(kFormat, enabled.codecs);
  EnableDlgItem(kBextDetails, m_bBroadcastWave);
}

// Records the choices for the caller and returns false to keep the dialog open. It runs before the
// question about overwriting, so a missing codec is reported first.
bool CSaveWaveDialog::OnFileNameOK() {
  m_nFileTypeIndex = SelectedType();
  // The dither is read when the name is confirmed: the caller converts with what the user saw.
  m_nDither = 0;
  for (int i = 0; i < 4; ++i)
    if (IsDlgButtonChecked(kDitherIds[i])) m_nDither = i;
  // Codec and format matter only to the compressed type. For other types their indices are not
  // refreshed here, so the caller has to look at the type first.
  if (m_nFileTypeIndex != wavedlg::kTypeCompressedWave) return true;
  m_nCodecIndex = GetDlgItemAs<QComboBox>(kCodec)->currentIndex();
  m_nFormatIndex = GetDlgItemAs<QComboBox>(kFormat)->currentIndex();
  if (m_nCodecIndex < 0) {
    platform::MessageBox(kNoCodec);
    return false;
  }
  if (m_nFormatIndex < 0) {
    platform::MessageBox(kNoFormat);
    return false;
  }
  return true;
}

void CSaveWaveDialog::OnBextDetails() {
  if (!GetDlgItem(kFileName) || !editBext) return;
  // With no name typed the path stays empty, and the information dialog then has no file to read.
  const QString name = QString::fromStdString(GetDlgItemText(kFileName));
  // The name as typed, in the folder the view stands in (its bytes, which Qt may not spell).
  const std::string path =
      name.isEmpty() ? std::string() : ui::PathFromShown(ui::ShownPath(m_view->Folder()) + '/' + name);
  // Cancelling returns no chunk and leaves m_Bext as it was.
  if (std::optional<BextChunk> edited = editBext(path, m_Bext)) m_Bext = *edited;
}

std::optional<SaveWaveChoice> RunSaveWaveDialog(const SaveWaveRequest& request) {
  CSaveWaveDialog dialog(request.filter, request.initialName, ui::GetMainWindow());
  // Format and chunk are set before DoModal because OnInitDialog derives its initial selections
  // from them.
  dialog.m_Format = request.reference;
  if (request.hasBext) dialog.SetBextChunk(request.bext);
  if (dialog.DoModal() != platform::IDOK || dialog.GetPathName().empty()) return std::nullopt;
  SaveWaveChoice choice;
  choice.path = dialog.GetPathName();
  choice.typeIndex = dialog.m_nFileTypeIndex;
  choice.formatTag = dialog.GetWaveFormat().wFormatTag;
  choice.bitsPerSample = dialog.GetWaveFormat().wBitsPerSample;
  choice.dither = dialog.m_nDither;
  // A chunk edited before the user switched to another type is not passed on.
  if (dialog.m_bBroadcastWave) choice.bext = dialog.m_Bext;
  choice.codecIndex = dialog.m_nCodecIndex;
  choice.formatIndex = dialog.m_nFormatIndex;
  return choice;
}

}  // namespace wavegui
