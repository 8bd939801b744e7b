/*
 * Runs a modal dialog that splits a stereo wave file into two mono files or combines two mono
 * files into one stereo file. The edits and the radio pair are exchanged with the members through
 * UpdateData, and handlers read the controls before they change a member and write them back
 * afterwards. OnOK hands over to RunSplit or RunCombine, which check the inputs, then the outputs,
 * and only then ask about replacing files. The engine writes to working files beside the targets,
 * and PutInPlace renames these over the targets once the engine has succeeded, so a failed run
 * leaves existing outputs as they were.
 */
#include "filters/framework/gui/SplitCombineDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cerrno>
#include <filesystem>

#include "document/DocumentHost.h"
#include "document/FileProblems.h"
#include "document/WaveUtils.h"
#include "filters/framework/SplitCombineNames.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/QtPlatform.h"
#include "ui/SmallControls.h"
#include "wave/WaveFileUtils.h"
#include "wave/WaveIO.h"

namespace fs = std::filesystem;

namespace filtersgui {

namespace {

constexpr unsigned IDD_SPLIT_COMBINE = 801;
constexpr unsigned kSplit = 1766, kCombine = 1773, kStereo = 1697, kBrowseStereo = 1767, kLeft = 1651;
constexpr unsigned kBrowseLeft = 1768, kRight = 1689, kBrowseRight = 1772, kOpenAfter = 1775, kStereoLabel = 1769;
constexpr unsigned kLeftLabel = 1770, kRightLabel = 1771;
constexpr const char* kSection = "SplitCombine";
constexpr const char* kWaveFilter = "Wave File (*.wav)|*.wav|All files (*.*)|*.*||";

// Holds the format of one wave file; RunSplit uses it for the stereo source too.
struct MonoInfo {
  int channels = 0, rate = 0, bits = 0;
};
// True when the file's format could be read, which GetFileInfo reports as 0. The callers treat an
// unreadable file like one with the wrong number of channels.
bool ReadInfo(const std::string& path, MonoInfo& info) {
  uint32_t bytes = 0;
  return CWaveIO::GetFileInfo(path, &bytes, &info.channels, &info.rate, &info.bits, nullptr, nullptr, nullptr,
                              nullptr) == 0;
}

// An existing output is replaced only when the user agrees.
bool MayReplace(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;
  return platform::AfxMessageBox(platform::LoadFormatString1(IDS_SPLIT_REPLACE_FILE, path),
                                 platform::MB_YESNO | platform::MB_ICONEXCLAMATION) == platform::IDYES;
}

// A fresh working file beside each output; the engine creates it anew. Empty after the message
// that names the output and the system's cause when none could be made.
platform::WorkingCopy WorkingFileFor(const std::string& target) {
  // errno must be read straight after this call fails, before another call can overwrite it. On
  // success only the name is kept: the file itself is removed again.
  platform::WorkingCopy copy = wavefiles::MakeSiblingTempName(target);
  if (copy.Empty()) fileproblems::ShowCannotWrite(target, errno);
  wavefiles::RemoveQuietly(copy.Path());
  return copy;
}

// Moves a finished working file onto its target. The target's mode has to be copied first, because
// the rename replaces the old file and its mode goes with it. When the rename fails, the working
// file is removed, the user is told the cause and false is returned.
bool PutInPlace(const platform::WorkingCopy& copy, const std::string& target) {
  std::error_code ec;
  if (fs::exists(target, ec)) platform::SetSavedFileMode(copy.Path(), target);
  fs::rename(copy.Path(), target, ec);
  if (!ec) return true;
  wavefiles::RemoveQuietly(copy.Path());
  fileproblems::ShowCannotWrite(target, ec.value());
  return false;
}

}  // namespace

CSplitCombineDlg::CSplitCombineDlg(QWidget* parent) : ui::CFancyDialog(IDD_SPLIT_COMBINE) {
  // Qt's setParent without flags would turn the dialog into a child widget inside the parent;
  // passing the current flags keeps it a window.
  if (parent) setParent(parent, windowFlags());
  setWindowTitle("File Split ad Re-Combine");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddStatic(ui::IDC_STATIC, "Choose a file operation"));
  layout->addWidget(AddRadioButton(kSplit, "Split a Stereo file into two Mono files", true));
  layout->addWidget(AddRadioButton(kCombine, "Combine two Mono files into one Stereo file"));
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);
  auto* grid = new QGridLayout;
  const struct {
    unsigned label, edit, browse;
    const char* text;
  } rows[] = {{kStereoLabel, kStereo, kBrowseStereo, "Source"},
              {kLeftLabel, kLeft, kBrowseLeft, "Left Channel File"},
              {kRightLabel, kRight, kBrowseRight, "Right Channel"}};
  int row = 0;
  // Each entry takes two grid rows: the label across both columns, then the edit with its browse
  // button. The source is on rows 0 and 1, the left channel on 2 and 3, the right on 4 and 5.
  for (const auto& r : rows) {
    grid->addWidget(AddStatic(r.label, r.text), row++, 0, 1, 2);
    QLineEdit* edit = AddEdit(r.edit);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 60);
    grid->addWidget(edit, row, 0);
    QPushButton* browse = AddButton(r.browse, "...");
    browse->setMaximumWidth(browse->fontMetrics().horizontalAdvance("...") * 4);
    grid->addWidget(browse, row++, 1);
  }
  layout->addLayout(grid);
  layout->addWidget(AddCheckBox(kOpenAfter, "Open Files after split/re-combine"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDOK, "Split"));
  buttons->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(buttons);
  SetDefID(platform::IDCANCEL);

  OnCommandId(kSplit, [this] { OnOperation(); });
  OnCommandId(kCombine, [this] { OnOperation(); });
  OnCommandId(kOpenAfter, [this] { UpdateData(true); });
  // The stereo file is read when splitting (operation 0) and written when combining (operation 1),
  // so the operation picks an open or a save dialog. The two channel buttons below do the reverse.
  // A new stereo path also renews the proposed channel names.
  OnCommandId(kBrowseStereo, [this] {
    UpdateData(true);
    m_strStereoFile = ChooseWaveFile(m_nOperation == 0, m_strStereoFile);
    MakeChannelNames();
    UpdateData(false);
  });
  OnCommandId(kBrowseLeft, [this] {
    UpdateData(true);
    m_strLeftFile = ChooseWaveFile(m_nOperation == 1, m_strLeftFile);
    UpdateData(false);
  });
  OnCommandId(kBrowseRight, [this] {
    UpdateData(true);
    m_strRightFile = ChooseWaveFile(m_nOperation == 1, m_strRightFile);
    UpdateData(false);
  });
}

bool CSplitCombineDlg::OnInitDialog() {
  // The members must reach the controls before anything reads them back: OnOperation below calls
  // UpdateData(true), which would otherwise replace the preset stereo path with the edit's empty
  // text.
  UpdateData(false);
  ui::CFancyDialog::OnInitDialog();
  // Without a stored setting the box starts ticked. The second UpdateData(false) shows the value
  // before OnOperation reads the controls.
  m_bOpenAfter = platform::GetProfileInt(kSection, "OpenAfter", 1);
  UpdateData(false);
  OnOperation();
  MakeChannelNames();
  return true;
}

void CSplitCombineDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Text(pDX, kStereo, m_strStereoFile);
  // The radio pair maps to an index counted from kSplit: 0 is split, 1 is combine.
  ui::DDX_Radio(pDX, kSplit, m_nOperation);
  ui::DDX_Text(pDX, kLeft, m_strLeftFile);
  ui::DDX_Text(pDX, kRight, m_strRightFile);
  ui::DDX_Check(pDX, kOpenAfter, m_bOpenAfter);
}

// Fits the OK button and the stereo label to the chosen operation. The paths are left alone, so
// switching back and forth loses nothing the user entered.
void CSplitCombineDlg::OnOperation() {
  UpdateData(true);
  const bool combine = m_nOperation == 1;
  SetDlgItemText(platform::IDOK, platform::LoadString(combine ? IDS_SPLIT_COMBINE : IDS_SPLIT_SPLIT));
  SetDlgItemText(kStereoLabel,
                 platform::LoadString(combine ? IDS_SPLIT_COMBINED_STEREO_FILE : IDS_SPLIT_SOURCE_STEREO_FILE));
  update();
}

void CSplitCombineDlg::MakeChannelNames() {
  // Names are proposed only for a split with a known source. When combining, the channel edits
  // hold the user's inputs and must not be overwritten.
  if (m_nOperation != 0 || m_strStereoFile.empty()) return;
  // A source in the working folder (an edit's result, a recording's take) is a working file of the
  // program: channel files beside it, named after it ("vxtmp1L.wav"), would be the user's sound in a
  // hidden folder under working-file names, where no sweep may take them and no user finds them.
  // Nothing is proposed then: the user chooses where the channels go.
  if (InTempFolder(m_strStereoFile)) {
    m_strLeftFile.clear();
    m_strRightFile.clear();
  } else {
    const splitcombine::ChannelNames names = splitcombine::MakeChannelNames(m_strStereoFile);
    m_strLeftFile = names.left;
    m_strRightFile = names.right;
  }
  UpdateData(false);
}

// Returns the chosen path, or `current` when the user cancels, so callers can assign the result
// without a check.
std::string CSplitCombineDlg::ChooseWaveFile(bool forReading, const std::string& current) {
  if (forReading) {
    ui::COpenWaveDialog dialog("wav", current, 0, kWaveFilter, this);
    if (dialog.exec() != QDialog::Accepted || dialog.ChosenPaths().empty()) return current;
    return dialog.ChosenPaths().front();
  }
  QFileDialog dialog(this, "Save As");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without a suffix gets this one: "take" becomes "take.wav".
  dialog.setDefaultSuffix("wav");
  dialog.setNameFilters(ui::FiltersFromWindowsFilter(kWaveFilter));
  if (!current.empty()) dialog.selectFile(QString::fromStdString(current));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return current;
  return dialog.selectedFiles().first().toStdString();
}

// Only moves the focus to the field at fault; the caller shows any message itself and returns.
void CSplitCombineDlg::Refuse(unsigned focusId) {
  if (QWidget* w = GetDlgItem(focusId)) w->setFocus();
}

void CSplitCombineDlg::OnOK() {
  if (!UpdateData(true)) return;
  // The choice is stored before the paths are checked, so it is remembered even when the run is
  // refused.
  platform::WriteProfileInt(kSection, "OpenAfter", m_bOpenAfter);
  const std::pair<const std::string*, unsigned> paths[] = {
      {&m_strStereoFile, kStereo}, {&m_strLeftFile, kLeft}, {&m_strRightFile, kRight}};
  // The first empty path in the order stereo, left, right gets the message and the focus. Both
  // operations need all three.
  for (const auto& [path, id] : paths) {
    if (path->empty()) {
      platform::AfxMessageBox(IDS_SPLIT_PATHS_EMPTY);
      Refuse(id);
      return;
    }
  }
  platform::ShowStatusText(platform::LoadString(IDS_PLEASE_WAIT));
  platform::BeginWaitCursor();
  // False means that an input was refused or a replacement declined, and the dialog stays open for
  // a correction. True means the attempt is over, and the dialog closes even when the engine or
  // the final rename failed.
  const bool ran = m_nOperation == 1 ? RunCombine() : RunSplit();
  platform::EndWaitCursor();
  if (!ran) {
    platform::ShowStatusText(platform::LoadString(IDS_READY));
    return;
  }
  EndDialog(platform::IDOK);
  platform::ShowStatusText(platform::LoadString(IDS_READY));
}

bool CSplitCombineDlg::RunCombine() {
  MonoInfo left, right;
  // Each path travels with its info and its control id, so a refusal names the right file and
  // focuses its edit.
  for (const auto& [path, info, id] :
       {std::tuple{&m_strLeftFile, &left, kLeft}, std::tuple{&m_strRightFile, &right, kRight}}) {
    if (!ReadInfo(*path, *info) || info->channels != 1) {
      platform::AfxMessageBox(platform::LoadFormatString1(IDS_COMBINE_NOT_MONO, *path));
      Refuse(id);
      return false;
    }
  }
  // Channels of different rates or word lengths would make a plainly wrong stereo file.
  if (left.rate != right.rate || left.bits != right.bits) {
    platform::AfxMessageBox(IDS_EDIT_FORMATS_DIFFER, platform::MB_ICONSTOP);
    Refuse(kRight);
    return false;
  }
  // The suffix is settled before the checks below, so that they, the replace question and the
  // output all use the same final name. The edit shows a changed name before any question about it
  // appears.
  const std::string stereo = splitcombine::WithWaveSuffix(m_strStereoFile);
  if (stereo != m_strStereoFile) {
    m_strStereoFile = stereo;
    UpdateData(false);
    QApplication::processEvents();
  }
  for (const std::string* input : {&m_strLeftFile, &m_strRightFile}) {
    // An output that is also an input would be replaced by the result, and the user would lose the
    // mono original.
    if (platform::SamePath(stereo, *input)) {
      platform::AfxMessageBox(platform::LoadFormatString1(IDS_SPLIT_OUTPUT_IS_INPUT, stereo), platform::MB_ICONSTOP);
      Refuse(kStereo);
      return false;
    }
  }
  if (!MayReplace(stereo)) {
    Refuse(kStereo);
    return false;
  }
  const platform::WorkingCopy working = WorkingFileFor(stereo);
  CWaveUtils utils;
  // A failure of either step drops the working file and leaves the target untouched.
  if (working.Empty() || utils.CombineMonoFiles(m_strLeftFile, m_strRightFile, working.Path(), stereo) != 0) {
    wavefiles::RemoveQuietly(working.Path());
    return true;
  }
  // The file is opened only once it stands under its final name.
  if (PutInPlace(working, stereo) && m_bOpenAfter) DocumentHost().OpenDocumentFile(stereo);
  return true;
}

bool CSplitCombineDlg::RunSplit() {
  MonoInfo stereo;
  if (!ReadInfo(m_strStereoFile, stereo) || stereo.channels != 2) {
    platform::AfxMessageBox(platform::LoadFormatString1(IDS_SPLIT_NOT_STEREO, m_strStereoFile));
    Refuse(kStereo);
    return false;
  }
  // Both channels under one name would leave a single file, the second rename replacing the first.
  // Equal strings are caught directly; SamePath is asked about different spellings.
  if (m_strLeftFile == m_strRightFile || platform::SamePath(m_strLeftFile, m_strRightFile)) {
    platform::AfxMessageBox(IDS_SPLIT_SAME_NAMES);
    Refuse(kRight);
    return false;
  }
  // Both outputs are compared with the source before the first replace question, so the user is
  // not asked to agree to a run that is then refused.
  for (const auto& [output, id] : {std::pair{&m_strLeftFile, kLeft}, std::pair{&m_strRightFile, kRight}}) {
    if (platform::SamePath(*output, m_strStereoFile)) {
      platform::AfxMessageBox(platform::LoadFormatString1(IDS_SPLIT_OUTPUT_IS_INPUT, *output), platform::MB_ICONSTOP);
      Refuse(id);
      return false;
    }
  }
  for (const auto& [output, id] : {std::pair{&m_strLeftFile, kLeft}, std::pair{&m_strRightFile, kRight}}) {
    if (!MayReplace(*output)) {
      Refuse(id);
      return false;
    }
  }
  const platform::WorkingCopy left = WorkingFileFor(m_strLeftFile);
  // The right working file is tried only when the left one was made, so one cause does not bring
  // up two messages.
  const platform::WorkingCopy right = left.Empty() ? platform::WorkingCopy() : WorkingFileFor(m_strRightFile);
  CWaveUtils utils;
  if (left.Empty() || right.Empty() ||
      utils.SplitStereoFile(m_strStereoFile, left.Path(), right.Path(), 0, 0, m_strLeftFile, m_strRightFile) != 0) {
    wavefiles::RemoveQuietly(left.Path());
    wavefiles::RemoveQuietly(right.Path());
    return true;
  }
  const bool placed = PutInPlace(left, m_strLeftFile) && PutInPlace(right, m_strRightFile);
  // Nothing is opened unless both channels were put in place.
  if (placed && m_bOpenAfter) {
    DocumentHost().OpenDocumentFile(m_strLeftFile);
    DocumentHost().OpenDocumentFile(m_strRightFile);
  }
  return true;
}

void RunSplitCombineDialog(const std::string& stereoFile) {
  CSplitCombineDlg dialog(ui::GetMainWindow());
  // The path is set before DoModal because OnInitDialog copies it to the edit and derives the
  // channel names from it. An empty path leaves the channel names unproposed.
  dialog.m_strStereoFile = stereoFile;
  dialog.DoModal();
}

}  // namespace filtersgui
