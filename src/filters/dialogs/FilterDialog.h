#pragma once
// The base of every modeless filter parameter dialog. It owns (or borrows) one filter of its type,
// serves that filter's preset list (control 1300, Save 1834, Delete 1301), remembers the last
// preset and the window's place, answers ActiveFilterDialog(), takes the filter's reports (posted
// messages and typed calls through CFilterDialogLink) and runs the standard controls: Run (1),
// Close (2), Preview (1219, and Space), Bypass (1278). A derived dialog adds its controls and
// their mapping onto p0..p10 (DialogToFilter, FilterToDialog) and its Run and Preview.
//
// Lifetime: a modeless dialog is made with new and Create; Close destroys the window and the
// object deletes itself later (never inside a message pump). The filter is deleted with the
// dialog unless it is externally owned (a chain's or the batch run's), in which case the filter's
// own destruction closes the window. Filter and dialog forget each other when either goes.
#include <QBrush>

#include <memory>
#include <string>

#include "filters/dialogs/PresetCombo.h"
#include "filters/framework/FilterDialogLink.h"
#include "settings/VxGlobals.h"
#include "ui/DialogPosition.h"
#include "ui/FancyDialog.h"

class QBoxLayout;
class QGroupBox;
class QHBoxLayout;
class CVxFilter;
class CFilterDialog;

// The filter dialog that was activated last; none after it closed.
CFilterDialog* ActiveFilterDialog();

// The skins a filter dialog may wear (colour, pattern bitmap, background image).
struct FilterDialogSkin {
  COLORREF backColor;
  int patternBitmapId;
  int imageBitmapId;
};
enum class FilterSkin { Default, Effects, Restoration };
// The skin's values from the settings record.
FilterDialogSkin SkinOf(FilterSkin skin);

// The ids EnableDialogEditControls leaves as they are.
bool IsEditControlExempt(unsigned controlId);

class CFilterDialog : public ui::CDialogEx, public CFilterDialogLink {
  Q_OBJECT
 public:
  explicit CFilterDialog(unsigned templateId, QWidget* parent = nullptr);
  ~CFilterDialog() override;

  // --- the virtual operations every filter dialog has, in slot order ---
  // Controls to filter (through SetFilterParams).
  virtual void DialogToFilter() = 0;
  // The Run sequence (RunSequence gives the standard one).
  virtual void RunFilter() = 0;
  // Sets the preview flag, runs RunFilter, clears the flag (PreviewSequence).
  virtual void Preview() = 0;
  // Filter to controls.
  virtual void FilterToDialog() = 0;
  virtual void SendCurveToFilter() {}
  virtual int SetFilterParams(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9, int p10);
  void ShowClipping() override {}
  int EnableControls(int enable) override {
    (void)enable;
    return 0;
  }
  virtual void RefreshControls() { ui::CDialogEx::UpdateData(false); }
  // The shared FIR dialog sets itself up for one filter's menu command; other dialogs ignore it.
  virtual void SetupForCommand(unsigned command) { (void)command; }

  // Fills the preset list and loads "LastPreset" (with "RecallLastPreset" on and a filter of the
  // dialog's own) or "Default" into the filter. The caller shows it with FilterToDialog.
  void FillPresetCombo();
  // Selects the first preset that begins with `name` (case-insensitive) and loads it as a
  // selection would; 1 when found, 0 otherwise.
  int SelectPresetByName(const std::string& name);

  CVxFilter* Filter() const { return m_pFilter; }
  int FilterType() const { return m_nFilterType; }
  CPresetCombo* PresetCombo() const { return m_pPresetCombo; }
  bool IsPreviewing() const { return m_bPreview != 0; }
  // The skin brush (none with plain colours).
  const QBrush& SkinBrush() const { return m_brush; }
  bool SkinApplied() const { return m_bSkinApplied; }

  // --- CFilterDialogLink ---
  bool IsWindowAlive() const override { return ui::CDialogEx::IsWindowAlive(); }
  bool PostMessage(uint32_t msg, platform::WPARAM wParam = 0, platform::LPARAM lParam = 0) override;
  bool PostMessageWithPayload(uint32_t msg, platform::WPARAM wParam,
                              std::unique_ptr<platform::MessagePayload> payload) override;
  platform::LRESULT SendDlgItemMessage(int controlId, uint32_t msg, platform::WPARAM wParam = 0,
                                       platform::LPARAM lParam = 0) override;
  bool UpdateData(bool saveAndValidate = true) override { return ui::CDialogEx::UpdateData(saveAndValidate); }
  // Closes the window without the Close steps (the externally owned filter is going); the object
  // deletes itself afterwards.
  void DestroyWindow() override;
  void HoldForRun(bool hold) override;
  void SetWindowTitle(std::string_view title) override;
  void BringToTop() override;
  void SetFilter(CVxFilter* filter) override { m_pFilter = filter; }
  CVxFilter* GetFilter() const override { return m_pFilter; }
  void EnableEditControls(bool enable) override;
  bool IsBypassChecked() const override { return IsDlgButtonChecked(IDC_BYPASS_ID); }

  // The level reports of the last WM_FILTER_LEVELS / WM_FILTER_BANDLEVELS of this dialog's filter.
  virtual void OnFilterLevels(const FilterLevelRecord& record) { (void)record; }
  virtual void OnFilterBandLevels(const double* levels10) { (void)levels10; }
  // WM_FILTER_REFRESH: redraw the live display from the filter.
  virtual void OnFilterRefresh() {}

  static constexpr unsigned IDC_BYPASS_ID = 1278;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnClose() override;
  bool OnHelpKey() override;
  void PostNcDestroy() override;
  platform::LRESULT OnMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override;
  void showEvent(QShowEvent* event) override;
  // A bound slider moves its numeric edit, and the new value goes to the filter at once (so a
  // change during a preview is heard within a block); other scroll bars are left to the kit.
  void OnVScroll(int code, int position, QWidget* control) override;
  void OnHScroll(int code, int position, QWidget* control) override;

  // Builders for the standard controls, for derived layouts: the preset row (list, Save, Delete)
  // and the button row (Preview, Run, Close) with the Bypass check box.
  QGroupBox* AddPresetBox(bool sortedList = true);
  QHBoxLayout* AddRunButtons(bool withBypass = true);
  // Takes one of the three skins (call before OnInitDialog).
  void UseSkin(FilterSkin skin);

  // The standard Run sequence: validates and reads the controls, hands them to the filter, sets
  // Keep Residue (when `keepResidue` is not null) and Bypass from 1278, then runs through the
  // frame with the preview flag. Returns the driver's answer (0 when validation failed).
  int RunSequence(const int* keepResidue = nullptr);
  // Preview: the flag set around RunFilter.
  void PreviewSequence();

  // Shows "NO FILTER" and answers false when the dialog has no filter.
  bool RequireFilter();

  // Handlers of the standard controls.
  void OnSelchangePreset();
  void OnDeletePreset();
  void OnSavePreset();
  void OnBypass();

  // Fields in the order the base keeps them.
  CVxFilter* m_pFilter = nullptr;
  int m_nFilterType = -1;
  ui::CDialogPosition m_Position;
  int m_bBackgroundImage = 0;
  int m_nSkinBitmapId;
  int m_nSkinImageId;
  COLORREF m_SkinBackColor;
  CPresetCombo* m_pPresetCombo = nullptr;
  int m_bNoSkin = 1;
  int m_bPreview = 0;
  // Runs of this dialog on the stack, and a deletion that waits for the last of them to return.
  int m_runHolds = 0;
  bool m_deleteAfterRun = false;

 private:
  void ApplySkin();
  void ShowSaveFailure(const std::string& name);
  QBrush m_brush;
  bool m_bSkinApplied = false;
};
