#pragma once
// The channel-conversion dialog: eleven conversions (stereo to mono or stereo layouts, mono to mono
// or stereo), an amplitude per channel, a time offset between the channels and a polarity switch
// per channel. Its run is the one whose destination gets another channel count: the conversion's
// mode code goes to the run as its channel mode.
#include "filters/dialogs/FilterDialog.h"

namespace ui {
class CNumEdit;
class CSliderCtrl;
}  // namespace ui

class CFileConv : public CFilterDialog {
  Q_OBJECT
 public:
  static constexpr int kRadioCount = 11;
  // The buttons in the group's order and the mode code each stands for.
  static constexpr unsigned kRadioIds[kRadioCount] = {1142, 1143, 1144, 1146, 1148, 1149, 1319, 1399, 1397, 1320, 1321};
  static constexpr int kModeCodes[kRadioCount] = {2, 4, 5, 6, 3, 9, 8, 0, 1, 10, 11};
  static constexpr unsigned kLeftEdit = 1153, kLeftSlider = 1158, kRightEdit = 1154, kRightSlider = 1159;
  static constexpr unsigned kOffsetEdit = 1411, kOffsetSlider = 1410;
  static constexpr unsigned kInvertRight = 1482, kInvertLeft = 1484, kGang = 3714;

  CFileConv();

  void DialogToFilter() override;
  void FilterToDialog() override;
  void RunFilter() override;
  void Preview() override;
  int EnableControls(int enable) override;

  // The radio index's mode code (an index with no button leaves the code as it is).
  void RadioToMode();
  // Checks the mode's button; a code without one (7, the mode that writes nothing) checks none, so
  // that the dialog never shows a conversion it will not run.
  void ModeToRadio();
  // Both amplitudes back to 0 dB (-6.0 dB for Mono (L+R)), the side a one-channel mode drops hidden.
  void UpdateControlsForMode();
  void EnableModeRadios(bool enable);

  int ModeCode() const { return m_nMode; }
  int RadioIndex() const { return m_nRadio; }
  ui::CNumEdit* Edit(unsigned id) const;
  ui::CSliderCtrl* Slider(unsigned id) const;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnCancel() override;
  void OnVScroll(int code, int position, QWidget* control) override;
  void OnHScroll(int code, int position, QWidget* control) override;

 private:
  void OnModeRadio();
  void OnCheckBox();

  int m_nMode = 2;
  ui::CNumEdit* m_right = nullptr;
  ui::CNumEdit* m_left = nullptr;
  ui::CNumEdit* m_offset = nullptr;
  ui::CSliderCtrl* m_rightSlider = nullptr;
  ui::CSliderCtrl* m_leftSlider = nullptr;
  ui::CSliderCtrl* m_offsetSlider = nullptr;
  int m_bypass = 0;
  int m_nRadio = 0;
  int m_bInvertRight = 0;
  int m_bInvertLeft = 0;
  int m_bGang = 0;
};
