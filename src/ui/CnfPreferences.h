#pragma once
// The "CNF Preferences" dialog that the continuous-noise filter's dialog opens: whether the noise
// reduction stops at an upper cut-off frequency, and that frequency. OK closes the dialog and then
// writes both values to the profile section "CNF" (where the filter reads them); Cancel writes
// nothing.
#include <QCheckBox>
#include <QSpinBox>

#include "ui/Dialog.h"

namespace ui {

// Profile section and value names (spelt as stored profiles have them).
inline constexpr const char* kCnfSection = "CNF";
inline constexpr const char* kCnfUseCutoff = "UseCuttofFreq";
inline constexpr const char* kCnfCutoff = "CuttofFreq";
inline constexpr int kCnfCutoffDefault = 7000;
inline constexpr int kCnfCutoffMin = 100;
inline constexpr int kCnfCutoffMax = 22000;

class CCNFPreferences : public CDialog {
  Q_OBJECT
 public:
  explicit CCNFPreferences(QWidget* parent = nullptr);

  int m_useCutoff = 0;
  int m_cutoff = kCnfCutoffDefault;

  QCheckBox* m_check;  // 3911
  QSpinBox* m_edit;    // 1118

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
};

}  // namespace ui
