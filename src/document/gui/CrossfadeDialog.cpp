/*
 * Shows a modeless dialog that collects four fade levels and a slope and hands them to the
 * document's RunCrossfade. Open keeps at most one dialog registered in g_crossfade, and closing
 * the window unregisters it and queues its deletion. ShowValues and Values translate between the
 * controls and a CrossfadeValues, while presets hold the same settings as a plain array of five
 * integers. File mode crossfades files and offers a preview; the other mode takes File 1 from the
 * clipboard and closes the dialog once the crossfade is done.
 */
#include "document/gui/CrossfadeDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "filters/dialogs/PresetCombo.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/NumEdit.h"
#include "ui/QtPlatform.h"
#include "ui/SliderCtrl.h"

namespace docgui {

namespace {

constexpr unsigned IDD_CROSSFADE = 184;
// Parallel to kSliders, to the titles in the constructor and to the level arrays in ShowValues and
// Values: index 0 is File 1 Start and index 3 is File 2 Stop. Reorder them all together or none.
constexpr unsigned kEdits[] = {1230, 1231, 1232, 1233};
constexpr unsigned kSliders[] = {1234, 1235, 1236, 1237};
constexpr unsigned kPreview = 1219, kPresetCombo = 1300, kSave = 1834, kDelete = 1301;
constexpr unsigned kLinear = 1227, kLogIn = 1228, kLogOut = 1229;
constexpr unsigned kFile1 = 1150, kFile2 = 1151;
constexpr const char* kPresetGroup = "Crossfade";
constexpr int kLevelMin = -1000, kLevelMax = 120;
// A preset is file 1 start, file 1 stop, file 2 start, file 2 stop, slope, in that order. Presets
// already saved carry no field names here, so a changed order would load them into the wrong
// controls.
constexpr int kValueCount = 5;

// The dialog that is open now, or null. It does not own the object, which deletes itself through
// PostNcDestroy.
CCrossfade* g_crossfade = nullptr;

}  // namespace

CCrossfade::CCrossfade(CVexorDoc* document, bool fileMode)
    : ui::CFancyDialog(IDD_CROSSFADE), m_document(document), m_bFileMode(fileMode) {
  setWindowTitle("Crossfade (File 1->File2)");
  auto* layout = new QVBoxLayout(this);
  auto* files = new QGridLayout;
  files->addWidget(AddStatic(ui::IDC_STATIC, "File 1:"), 0, 0);
  files->addWidget(AddStatic(kFile1, ""), 0, 1);
  files->addWidget(AddStatic(ui::IDC_STATIC, "File 2:"), 1, 0);
  files->addWidget(AddStatic(kFile2, ""), 1, 1);
  files->setColumnStretch(1, 1);
  layout->addLayout(files);

  auto* middle = new QHBoxLayout;
  const char* titles[] = {"File 1 Start", "File 1 Stop", "File 2 Start", "File 2 Stop"};
  for (int i = 0; i < 4; ++i) {
    auto* column = new QVBoxLayout;
    column->addWidget(AddStatic(ui::IDC_STATIC, titles[i]), 0, Qt::AlignHCenter);
    ui::CNumEdit* edit = AddNumEdit(kEdits[i]);
    column->addWidget(edit, 0, Qt::AlignHCenter);
    ui::CSliderCtrl* slider = AddSlider(kSliders[i], Qt::Vertical);
    slider->setMinimumHeight(170);
    column->addWidget(slider, 1, Qt::AlignHCenter);
    middle->addLayout(column);
  }
  QGroupBox* slope = AddGroupBox(ui::IDC_STATIC, "Slope");
  auto* slopes = new QVBoxLayout(slope);
  slopes->addWidget(AddRadioButton(kLinear, "Linear", true));
  slopes->addWidget(AddRadioButton(kLogIn, "Log in"));
  slopes->addWidget(AddRadioButton(kLogOut, "Log Out"));
  slopes->addStretch(1);
  middle->addWidget(slope);
  layout->addLayout(middle);

  auto* presets = new QHBoxLayout;
  presets->addWidget(AddStatic(ui::IDC_STATIC, "Presets"));
  m_presets = new CPresetCombo(true, this);
  m_presets->setMinimumWidth(160);
  // The combo is made by hand and not by an Add helper, so it has to be registered under its id
  // for the selection handler below.
  RegisterControl(kPresetCombo, m_presets);
  presets->addWidget(m_presets, 1);
  presets->addWidget(AddButton(kSave, "Save"));
  presets->addWidget(AddButton(kDelete, "Delete"));
  layout->addLayout(presets);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AddButton(kPreview, "Preview"));
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDOK, resources::FindString(IDS_CROSSFADE_DO)));
  buttons->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(buttons);

  OnCommandId(kPreview, [this] { OnPreview(); });
  OnCommandId(kPresetCombo, [this] { OnPresetSelect(); }, ui::CBN_SELCHANGE);
  OnCommandId(kSave, [this] { OnSavePreset(); });
  OnCommandId(kDelete, [this] { OnDeletePreset(); });
}

// The test matters because deletion is deferred: after PostNcDestroy has cleared the pointer, Open
// may register a new dialog before the old one is destroyed, and that entry must survive.
CCrossfade::~CCrossfade() {
  if (g_crossfade == this) g_crossfade = nullptr;
}

CCrossfade* CCrossfade::Instance() { return g_crossfade; }

// With a dialog already open, the arguments are ignored: it comes to the front and keeps its own
// document, mode and callback. Returns null when the window cannot be created.
CCrossfade* CCrossfade::Open(CVexorDoc* document, bool fileMode, std::function<CVexorDoc*()> activeDocument) {
  if (g_crossfade) {
    g_crossfade->raise();
    g_crossfade->activateWindow();
    return g_crossfade;
  }
  auto* dialog = new CCrossfade(document, fileMode);
  dialog->m_activeDocument = std::move(activeDocument);
  // Registered before Create, so Instance() already finds the dialog while its window is being set
  // up; a failed Create takes the entry back.
  g_crossfade = dialog;
  if (!dialog->Create(ui::GetMainWindow())) {
    g_crossfade = nullptr;
    delete dialog;
    return nullptr;
  }
  dialog->show();
  return dialog;
}

bool CCrossfade::OnInitDialog() {
  ui::CFancyDialog::OnInitDialog();
  CenterWindow(parentWidget());
  m_store.SetName(kPresetGroup);
  m_store.FillPresetList(m_presets);
  CSaveParms::SelectDefaultInList(m_presets);
  CrossfadeValues values;
  // Filled with the defaults of CrossfadeValues. A nonzero result from the read below means
  // failure, and those defaults are then shown.
  int stored[kValueCount] = {values.file1Start, values.file1Stop, values.file2Start, values.file2Stop, values.slope};
  int count = 0;
  if (m_store.ReadPresetValues(kDefaultPresetName, stored, &count) == 0) {
    values = {stored[0], stored[1], stored[2], stored[3], stored[4]};
  }
  for (int i = 0; i < 4; ++i)
    GetDlgItemAs<ui::CNumEdit>(kEdits[i])->BindSlider(GetDlgItemAs<ui::CSliderCtrl>(kSliders[i]), false, kLevelMax,
                                                       kLevelMin, 0, 10);
  ShowValues(values);
  if (GetGlobals().DefaultButtons == 0)
    if (auto* preview = GetDlgItemAs<QPushButton>(kPreview))
      preview->setStyleSheet("background-color: rgb(55, 255, 55);");
  // Without file mode there is no preview; OnPreview checks the same flag.
  ShowDlgItem(kPreview, m_bFileMode);
  ShowFiles();
  return true;
}

// In file mode the document's own path is File 1 and its m_strDestPath is File 2. In clipboard
// mode File 2 is the document's path if its view has the source active, otherwise m_strDestPath; a
// document without a view counts as not active.
void CCrossfade::ShowFiles() {
  if (!m_document) return;
  SetDlgItemText(kFile1, m_bFileMode ? m_document->GetPathName() : std::string("Windows Clipboard"));
  const bool sourceActive = m_document->GetView() && m_document->GetView()->GetSourceActive();
  SetDlgItemText(kFile2, !m_bFileMode && sourceActive ? m_document->GetPathName() : m_document->m_strDestPath);
}

void CCrossfade::ShowValues(const CrossfadeValues& values) {
  const int levels[] = {values.file1Start, values.file1Stop, values.file2Start, values.file2Stop};
  for (int i = 0; i < 4; ++i) GetDlgItemAs<ui::CNumEdit>(kEdits[i])->SetValue(levels[i]);
  static constexpr unsigned slopes[] = {kLinear, kLogIn, kLogOut};
  // The slope indexes a table of three, so a value from a damaged preset is clamped first: 7
  // becomes 2 (Log Out) and -3 becomes 0 (Linear).
  CheckRadioButton(kLinear, kLogOut, slopes[std::clamp(values.slope, 0, 2)]);
}

CrossfadeValues CCrossfade::Values() const {
  CrossfadeValues values;
  int* levels[] = {&values.file1Start, &values.file1Stop, &values.file2Start, &values.file2Stop};
  for (int i = 0; i < 4; ++i) *levels[i] = GetDlgItemAs<ui::CNumEdit>(kEdits[i])->GetValue();
  // Linear is the fallback, so the result stays within 0 to 2 even if no button is checked.
  values.slope = IsDlgButtonChecked(kLogIn) ? 1 : IsDlgButtonChecked(kLogOut) ? 2 : 0;
  return values;
}

// The array starts with the current settings, so an entry that the read does not fill leaves its
// control as it is. A failed read changes nothing on screen.
void CCrossfade::OnPresetSelect() {
  int stored[kValueCount] = {};
  const CrossfadeValues now = Values();
  stored[0] = now.file1Start;
  stored[1] = now.file1Stop;
  stored[2] = now.file2Start;
  stored[3] = now.file2Stop;
  stored[4] = now.slope;
  int count = 0;
  if (m_store.ReadPresetValues(m_presets->GetSelectedText(), stored, &count) != 0) return;
  ShowValues({stored[0], stored[1], stored[2], stored[3], stored[4]});
}

void CCrossfade::OnSavePreset() {
  const CrossfadeValues v = Values();
  const int values[kValueCount] = {v.file1Start, v.file1Stop, v.file2Start, v.file2Stop, v.slope};
  // Success is 1 for WritePresetValues but 0 for ReadPresetValues, so the two checks must not be
  // made alike.
  m_store.RunSaveAs(m_presets,
                    [&](const std::string& name) { return m_store.WritePresetValues(name, values, kValueCount) == 1; });
}

void CCrossfade::OnDeletePreset() {
  m_store.DeleteSelectedPreset(m_presets);
  // Loads whatever the list has selected after the deletion, so that the controls follow the list.
  OnPresetSelect();
}

// While a crossfade runs, the OK button carries the cancel caption and Close is disabled. Just the
// caption changes: a press still goes through OnOK to Run.
void CCrossfade::OnCrossfadeRunning(bool running) {
  SetDlgItemText(platform::IDOK, resources::FindString(running ? IDS_CROSSFADE_CANCEL : IDS_CROSSFADE_DO));
  EnableDlgItem(platform::IDCANCEL, !running);
}

// Switches to the active document first, if a callback was given; a callback that returns null
// ends the run, even though an earlier document is still stored. Without a callback the document
// from Open is used.
void CCrossfade::Run(bool preview) {
  if (m_activeDocument) {
    CVexorDoc* active = m_activeDocument();
    // The crossfade acts on the window the user works in now.
    if (active && active != m_document) {
      m_document = active;
      ShowFiles();
    }
    if (!active) return;
  }
  if (!m_document) return;
  // Set just for the duration of RunCrossfade, which also receives this dialog and the preview
  // choice directly.
  m_bPreview = preview ? 1 : 0;
  const int result = m_document->RunCrossfade(m_bFileMode, Values(), preview, this);
  m_bPreview = 0;
  // File mode leaves the dialog open for another run. Closing comes last because DestroyWindow
  // starts the dialog's teardown, so no member should be used after it.
  if (result == kCrossfadeDone && !m_bFileMode) DestroyWindow();
}

void CCrossfade::OnOK() { Run(false); }

void CCrossfade::OnPreview() {
  if (m_bFileMode) Run(true);
}

void CCrossfade::OnCancel() {
  // Backs up the disabled Close button, since a cancel request can also come from the keyboard or
  // the window frame. The dialog must outlive the run, because RunCrossfade holds a pointer to it.
  if (g_CrossfadeRunning) return;
  DestroyWindow();
}

// Clears the pointer at once, so the next Open builds a new dialog, but leaves the deletion to the
// event loop, so that methods still on the stack, such as Run, can return first.
void CCrossfade::PostNcDestroy() {
  if (g_crossfade == this) g_crossfade = nullptr;
  deleteLater();
}

}  // namespace docgui
