/*
 * The base class of the filter dialogs connects a window to one filter: it creates or accepts the
 * filter, shows its presets, sends it the control values and starts its runs. OnInitDialog has to
 * run before the filter or the presets are used. Runs and previews both read the controls, update
 * the filter and go through RunFilterThroughFrame, while the filter's level reports come back as
 * messages handled in OnMessage. Because a run handles events, the window can close in the middle
 * of it; closing, PostNcDestroy and HoldForRun together decide when the object may be deleted.
 * Whether the filter is deleted with the dialog depends on its externally-owned flag.
 */
#include "filters/dialogs/FilterDialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QShowEvent>

#include <algorithm>

#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/VxFilter.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/QtPlatform.h"
#include "ui/SkinArt.h"
#include "ui/SliderCtrl.h"

namespace {
// A QPointer turns null when the dialog object is deleted. The object can outlive its window for a
// while, so ActiveFilterDialog checks the window as well.
QPointer<CFilterDialog> g_activeFilterDialog;
}  // namespace

CFilterDialog* ActiveFilterDialog() {
  return g_activeFilterDialog && g_activeFilterDialog->IsWindowAlive() ? g_activeFilterDialog.data() : nullptr;
}

namespace {
constexpr const char* kLastPresetEntry = "LastPreset";
constexpr const char* kNoFilterText = "NO FILTER";
constexpr const char* kPresetRefusedText = "The preset \"%1\" was not loaded: %2. The settings shown stay in effect.";
// Edit controls that EnableDialogEditControls leaves alone: they are not parameters of a run.
constexpr unsigned kExemptEditIds[] = {1586, 1499, 1198, 1197, 1202, 1388, 1379, 1591, 1305};
// The buttons that take the themed look with "DefaultButtons".
constexpr unsigned kThemedButtonIds[] = {platform::IDOK, platform::IDCANCEL, IDC_FILTER_PREVIEW,
                                         IDC_FILTER_SAVE_PRESET, IDC_FILTER_DELETE_PRESET};
}  // namespace

// FilterSkin::Default and a value that matches no case both end at the general skin after the
// switch.
FilterDialogSkin SkinOf(FilterSkin skin) {
  const CVxGlobals& g = GetGlobals();
  switch (skin) {
    case FilterSkin::Effects: return {g.EffectSkinBackColor, g.EffectSkinBitmapId, g.EffectSkinImageId};
    case FilterSkin::Restoration: return {g.AnalysisSkinBackColor, g.AnalysisSkinBitmapId, g.AnalysisSkinImageId};
    case FilterSkin::Default: break;
  }
  return {g.SkinBackColor, g.SkinBitmapId, g.SkinImageId};
}

bool IsEditControlExempt(unsigned controlId) {
  return std::find(std::begin(kExemptEditIds), std::end(kExemptEditIds), controlId) != std::end(kExemptEditIds);
}

// The general skin is only noted here and nothing is painted, so a derived constructor can still
// replace it with UseSkin. Preview is virtual, so the Preview button and the play/stop command
// reach the derived class's version.
CFilterDialog::CFilterDialog(unsigned templateId, QWidget* parent) : ui::CDialogEx(templateId, parent) {
  const FilterDialogSkin skin = SkinOf(FilterSkin::Default);
  m_nSkinBitmapId = skin.patternBitmapId;
  m_nSkinImageId = skin.imageBitmapId;
  m_SkinBackColor = skin.backColor;
  m_bNoSkin = GetGlobals().DefaultColors;

  OnCommandId(IDC_FILTER_PRESETS, [this] { OnSelchangePreset(); }, ui::CBN_SELCHANGE);
  OnCommandId(IDC_FILTER_DELETE_PRESET, [this] { OnDeletePreset(); });
  OnCommandId(IDC_FILTER_SAVE_PRESET, [this] { OnSavePreset(); });
  OnCommandId(IDC_FILTER_PREVIEW, [this] { Preview(); });
  OnCommandId(ID_PLAY_STOP, [this] { Preview(); });
  OnCommandId(IDC_BYPASS_ID, [this] { OnBypass(); });
  OnCommandId(ID_CLOSE_ANALYSIS_DISPLAY, [] { FilterDialogViewHook().CloseActiveAnalysisDisplay(); });
}

CFilterDialog::~CFilterDialog() {
  // The dialog is removed from the holder first and m_pFilter is cleared before the filter is told
  // to let go, so nothing called meanwhile finds a half-destroyed pair. An externally owned filter
  // is detached but left for its owner to delete.
  ForgetFilterDialog(this);
  if (m_pFilter) {
    CVxFilter* filter = m_pFilter;
    m_pFilter = nullptr;
    filter->AttachDialog(nullptr);
    if (!filter->m_bExternallyOwned) delete filter;
  }
}

// Call this before OnInitDialog, which makes the background and the brush from these values; a
// later call would not rebuild them.
void CFilterDialog::UseSkin(FilterSkin skin) {
  const FilterDialogSkin s = SkinOf(skin);
  m_SkinBackColor = s.backColor;
  m_nSkinBitmapId = s.patternBitmapId;
  m_nSkinImageId = s.imageBitmapId;
}

QGroupBox* CFilterDialog::AddPresetBox(bool sortedList) {
  QGroupBox* box = AddGroupBox(ui::IDC_STATIC, "Presets");
  auto* row = new QHBoxLayout(box);
  // A dialog that builds no preset box gets no combo from here; FillPresetCombo and
  // SelectPresetByName test the pointer for that reason.
  m_pPresetCombo = new CPresetCombo(sortedList, this);
  RegisterControl(IDC_FILTER_PRESETS, m_pPresetCombo);
  row->addWidget(m_pPresetCombo, 1);
  row->addWidget(AddButton(IDC_FILTER_SAVE_PRESET, "Save"));
  row->addWidget(AddButton(IDC_FILTER_DELETE_PRESET, "Delete"));
  return box;
}

QHBoxLayout* CFilterDialog::AddRunButtons(bool withBypass) {
  auto* row = new QHBoxLayout;
  if (withBypass) row->addWidget(AddCheckBox(IDC_BYPASS_ID, "Bypass"));
  row->addStretch(1);
  row->addWidget(AddButton(IDC_FILTER_PREVIEW, "Preview"));
  row->addWidget(AddButton(platform::IDOK, "Run"));
  row->addWidget(AddButton(platform::IDCANCEL, "Close"));
  // Close is the default push button: Enter closes, as Escape does.
  SetDefID(platform::IDCANCEL);
  return row;
}

// Colours and brush are prepared before the base class initialises, then the filter is created and
// attached, and the skin is applied to the controls last. Derived dialogs call this first and may
// use m_pFilter afterwards, but it is still null if no filter was given and none could be made.
bool CFilterDialog::OnInitDialog() {
  // Read again because the setting may have changed since the constructor ran.
  m_bNoSkin = GetGlobals().DefaultColors;
  AddAccelerator(Qt::Key_Space, Qt::NoModifier, ID_PLAY_STOP);
  if (!m_bNoSkin) {
    ui::SetBackgroundColor(this, m_SkinBackColor);
    m_brush = ui::MakePatternBrush(m_nSkinBitmapId);
    if (m_bBackgroundImage) {
      QPixmap image = ui::LoadBitmap(m_nSkinImageId);
      if (!image.isNull()) {
        QPalette pal = palette();
        pal.setBrush(QPalette::Window, QBrush(image));
        setPalette(pal);
      }
    }
  }
  ui::CDialogEx::OnInitDialog();
  if (GetGlobals().DefaultButtons) {
    bool any = false;
    // Theming is switched on only if the dialog has at least one of the listed buttons.
    for (unsigned id : kThemedButtonIds) any = any || GetDlgItem(id) != nullptr;
    if (any) ui::EnableWindowsTheming(true);
    if (GetDlgItem(platform::IDCANCEL)) SetDefID(platform::IDCANCEL);
  }
  if (m_nFilterType >= 0) {
    // A filter given to the dialog beforehand is kept. With a negative type none is created and no
    // window position is restored.
    if (!m_pFilter) {
      CVxFilter* made = nullptr;
      CreateFilterObject(m_nFilterType, &made);
      m_pFilter = made;
    }
    // The position is stored under the filter's short name, so it can be restored only once the
    // filter exists.
    if (m_pFilter) m_Position.Restore(this, m_pFilter->GetShortName());
  }
  if (m_pFilter) m_pFilter->AttachDialog(this);
  ApplySkin();
  return true;
}

// m_bSkinApplied records the outcome for showEvent, which repeats the work only if it was done
// here. A brush without a pattern counts as no skin.
void CFilterDialog::ApplySkin() {
  m_bSkinApplied = !m_bNoSkin && m_brush.style() != Qt::NoBrush;
  if (!m_bSkinApplied) return;
  ui::ColourControls(this, m_brush);
  for (ui::CSliderCtrl* slider : findChildren<ui::CSliderCtrl*>()) {
    slider->SetColors(m_SkinBackColor, m_SkinBackColor);
    slider->update();
  }
}

void CFilterDialog::showEvent(QShowEvent* event) {
  ui::CDialogEx::showEvent(event);
  // Controls a derived dialog added after initialisation take the skin too.
  if (m_bSkinApplied) ApplySkin();
}

bool CFilterDialog::RequireFilter() {
  if (m_pFilter) return true;
  platform::AfxMessageBox(kNoFilterText);
  return false;
}

// The last preset is recalled only for a filter that is not externally owned, and only if its name
// is still in the list; otherwise the default is selected. The load uses the text of the selected
// entry and not the remembered name, so the preset loaded is the one the list shows.
void CFilterDialog::FillPresetCombo() {
  if (!m_pFilter || !m_pPresetCombo) return;
  m_pFilter->FillPresetList(m_pPresetCombo);
  if (GetGlobals().RecallLastPreset && !m_pFilter->m_bExternallyOwned) {
    const std::string last =
        platform::GetProfileString(m_pFilter->GetShortName(), kLastPresetEntry, kDefaultPresetName);
    if (m_pPresetCombo->SelectString(-1, last) != CB_ERR) {
      m_pFilter->LoadPreset(m_pPresetCombo->GetSelectedText());
      return;
    }
  }
  m_pFilter->SelectDefaultPreset(m_pPresetCombo);
}

// The result tells whether the name was found in the list, not whether the preset loaded: a
// refused preset still gives 1.
int CFilterDialog::SelectPresetByName(const std::string& name) {
  if (!m_pPresetCombo || m_pPresetCombo->SelectString(-1, name) == CB_ERR) return 0;
  OnSelchangePreset();
  return 1;
}

// Without a filter the values are dropped, and the result is 0 either way.
int CFilterDialog::SetFilterParams(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9,
                                   int p10) {
  if (m_pFilter) m_pFilter->SetParams(p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10);
  return 0;
}

void CFilterDialog::OnSelchangePreset() {
  if (!RequireFilter()) return;
  // Taken before the load, while it still names the preset whose values are in effect.
  const std::string inEffect = m_pFilter->GetCurrentPreset();
  // The message needs both a nonzero result and a reason; a nonzero result without a reason passes
  // silently.
  if (m_pFilter->LoadSelectedPreset(m_pPresetCombo) != 0 && !m_pFilter->PresetRefusal().empty()) {
    // A refused preset changes nothing: the list goes back to the preset whose values stay in
    // effect (none shown when they are no preset's), and the user is told which and why.
    const std::string refused = m_pPresetCombo->GetSelectedText();
    m_pPresetCombo->SetCurSel(inEffect.empty() ? CB_ERR : m_pPresetCombo->FindStringExact(-1, inEffect));
    platform::AfxMessageBox(platform::FormatString2(kPresetRefusedText, refused, m_pFilter->PresetRefusal()),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
  // The controls are refilled after a refusal too, so they show the filter's values again and
  // edits not yet sent to it are lost.
  FilterToDialog();
}

void CFilterDialog::OnDeletePreset() {
  if (!RequireFilter()) return;
  m_pFilter->DeleteSelectedPreset(m_pPresetCombo);
  // Loads whatever entry is selected after the deletion, so the filter and the controls follow the
  // list.
  OnSelchangePreset();
}

void CFilterDialog::OnSavePreset() {
  if (!m_pFilter) return;
  // If a control's content cannot be read, nothing is saved. Otherwise the values go to the filter
  // first, because the preset is saved from the filter and not from the controls.
  if (!UpdateData(true)) return;
  DialogToFilter();
  if (m_pFilter->SavePresetAs(m_pPresetCombo) != 0 && m_pFilter->LastSaveFailed())
    ShowSaveFailure(m_pFilter->LastSaveName());
}

void CFilterDialog::ShowSaveFailure(const std::string& name) {
  platform::AfxMessageBox(platform::LoadFormatString1(IDS_PRESET_NOT_SAVED, name), platform::MB_ICONEXCLAMATION);
}

void CFilterDialog::OnBypass() {
  if (m_pFilter) m_pFilter->SetBypass(IsBypassChecked() ? 1 : 0);
}

// keepResidue may be null, which leaves the filter's own setting untouched. If the controls cannot
// be read the result is 0 and no run starts. The final -1 stands where the file conversion dialog
// passes its mode code.
int CFilterDialog::RunSequence(const int* keepResidue) {
  if (!UpdateData(true)) return 0;
  DialogToFilter();
  if (m_pFilter) {
    if (keepResidue) m_pFilter->SetKeepResidue(*keepResidue);
    m_pFilter->SetBypass(IsBypassChecked() ? 1 : 0);
  }
  return RunFilterThroughFrame(m_nFilterType, this, m_bPreview, -1);
}

// The flag is all that sets a preview apart from a run, so a derived RunFilter has to pass
// m_bPreview on. It is cleared once RunFilter returns, and the next run is a full one.
void CFilterDialog::PreviewSequence() {
  m_bPreview = 1;
  RunFilter();
  m_bPreview = 0;
}

// The base class goes first so that the edit already holds the new value when it is sent.
// Scrolling a control that has no numeric edit sends nothing.
void CFilterDialog::OnVScroll(int code, int position, QWidget* control) {
  ui::CDialogEx::OnVScroll(code, position, control);
  if (FindNumEditFor(control)) DialogToFilter();
}

void CFilterDialog::OnHScroll(int code, int position, QWidget* control) {
  ui::CDialogEx::OnHScroll(code, position, control);
  if (FindNumEditFor(control)) DialogToFilter();
}

// Enter-style confirmation starts a run and leaves the dialog open.
void CFilterDialog::OnOK() { RunFilter(); }

void CFilterDialog::OnCancel() { OnClose(); }

void CFilterDialog::OnClose() {
  // A second close request, after the window has gone, must not save the presets and the position
  // again.
  if (!IsWindowAlive()) return;
  // During a run (the driver clears the running filter's externally-owned flag) Close only stops
  // it; the dialog closes when asked again.
  if (g_Busy && !(m_pFilter && m_pFilter->m_bExternallyOwned)) {
    g_Abort = 1;
    return;
  }
  if (GetGlobals().AutoSaveDefaultPreset && m_pFilter) {
    // A result of 0 means the save failed. The user is told, and the dialog closes all the same.
    if (m_pFilter->SaveDefaultPreset(m_pPresetCombo) == 0) ShowSaveFailure(kDefaultPresetName);
  }
  if (GetGlobals().RecallLastPreset && m_pFilter)
    platform::WriteProfileString(m_pFilter->GetShortName(), kLastPresetEntry, m_pFilter->GetCurrentPreset());
  // The section is empty if no position was ever restored, as in a dialog without a filter, and
  // there is then no place to save it to.
  if (!m_Position.m_Section.empty()) m_Position.Save(this);
  ui::CDialogEx::DestroyWindow();
}

void CFilterDialog::DestroyWindow() { ui::CDialogEx::DestroyWindow(); }

void CFilterDialog::PostNcDestroy() {
  // A dialog that a chain or the batch run opened is not the one its kind's holder points to. Its
  // filter outlives the window: both let go of each other now, so neither reaches the other after
  // one of them is gone.
  if (m_pFilter && m_pFilter->m_bExternallyOwned) {
    CVxFilter* filter = m_pFilter;
    // Cleared here so that the destructor, which may run much later, does not touch a filter its
    // owner has deleted by then. The filter is detached only if it still points to this dialog,
    // since it may have been attached to another one.
    m_pFilter = nullptr;
    if (filter->m_pDialog == this) filter->AttachDialog(nullptr);
  } else {
    ForgetFilterDialog(this);
  }
  // Closed from inside one of its runs (the run pumps events): the run and the handler that started
  // it still ask this object whether its window lives once the run returns.
  if (m_runHolds > 0)
    m_deleteAfterRun = true;
  else
    deleteLater();
}

// Holds are counted because they can nest. With two in place, a window closed during the run is
// deleted at the second release, not the first. deleteLater leaves the deletion to the event loop,
// so the code releasing the hold can still return through this object. A release without a hold is
// ignored.
void CFilterDialog::HoldForRun(bool hold) {
  if (hold) {
    ++m_runHolds;
    return;
  }
  if (m_runHolds > 0 && --m_runHolds == 0 && m_deleteAfterRun) {
    m_deleteAfterRun = false;
    deleteLater();
  }
}

bool CFilterDialog::OnHelpKey() {
  ui::RunHelpCommand(GetTemplateId(), 0);
  return true;
}

bool CFilterDialog::PostMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  return ui::CDialogEx::PostMessage(msg, wParam, lParam);
}

// Without a window the result is false and the payload is freed on return, so the caller never has
// to clean it up.
bool CFilterDialog::PostMessageWithPayload(uint32_t msg, platform::WPARAM wParam,
                                           std::unique_ptr<platform::MessagePayload> payload) {
  platform::HWND hwnd = GetSafeHwnd();
  return hwnd && hwnd->PostWithPayload(msg, wParam, std::move(payload));
}

// Only PBM_SETPOS on a progress bar is handled; anything else returns 0. The position is held to
// the bar's range, so 250 on a bar from 0 to 200 shows 200. The previous position is returned, as
// the Windows message does.
platform::LRESULT CFilterDialog::SendDlgItemMessage(int controlId, uint32_t msg, platform::WPARAM wParam,
                                                    platform::LPARAM lParam) {
  (void)lParam;
  if (!IsWindowAlive()) return 0;
  auto* bar = GetDlgItemAs<QProgressBar>(static_cast<unsigned>(controlId));
  if (bar && msg == PBM_SETPOS) {
    const int previous = bar->value();
    bar->setValue(std::clamp(static_cast<int>(wParam), bar->minimum(), bar->maximum()));
    return previous;
  }
  return 0;
}

void CFilterDialog::SetWindowTitle(std::string_view title) {
  // The length is passed along because a string_view need not end in a zero byte.
  setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

void CFilterDialog::BringToTop() {
  if (!IsWindowAlive()) return;
  show();
  raise();
  activateWindow();
}

void CFilterDialog::EnableEditControls(bool enable) {
  if (!IsWindowAlive()) return;
  // Every edit box: the numeric edits, plain edits and the edit field of an editable combo box or
  // a spin box (their inner edits carry no id of their own, so no exemption reaches them).
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    if (IsEditControlExempt(GetDlgCtrlID(edit))) continue;
    edit->setEnabled(enable);
  }
}

platform::LRESULT CFilterDialog::OnMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  switch (msg) {
    // A finished edit sends the whole set of control values to the filter, not just the one that
    // changed.
    case WM_FILTER_EDITDONE: DialogToFilter(); return 0;
    case WM_FILTER_LEVELS:
      // A report of a filter that is no longer this dialog's (or a message without levels) is dropped.
      if (auto* levels = platform::CurrentPayloadAs<FilterLevelsPayload>();
          levels && m_pFilter && levels->filter == m_pFilter)
        OnFilterLevels(levels->record);
      return 0;
    case WM_FILTER_BANDLEVELS:
      if (auto* band = platform::CurrentPayloadAs<FilterBandLevelsPayload>();
          band && m_pFilter && band->filter == m_pFilter) {
        // The ten levels go into a global array that all dialogs share, and the handler gets that
        // copy, which remains after the message's payload is gone. The filter check above keeps a
        // former filter's report from overwriting it.
        std::copy_n(band->levels, 10, g_FilterBandLevels);
        OnFilterBandLevels(g_FilterBandLevels);
      }
      return 0;
    case WM_FILTER_REFRESH: OnFilterRefresh(); return 0;
    // Remembers the dialog that received this message last; ActiveFilterDialog hands it out.
    case ui::WM_ACTIVATE: g_activeFilterDialog = this; return 0;
    case ui::WM_LBUTTONDOWN: DragByBackground(); return 0;
    default: break;
  }
  return ui::CDialogEx::OnMessage(msg, wParam, lParam);
}
