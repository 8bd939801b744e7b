#pragma once
// The Preset Name dialog (template 454): the modal dialog in which the user names a new preset.
// OK refuses, and keeps the dialog open for, a name that could not be saved and found again: one
// with a character that preset names may not hold (message 528), one that the preset list would
// hide (the chain-node prefix), and one too long to be a file name.
#include <string>

#include "ui/FancyDialog.h"

class CPresetName : public ui::CFancyDialog {
  Q_OBJECT
 public:
  CPresetName();

  std::string m_strName;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override;
};

// The message that refuses `name` (0 when the dialog accepts it; the empty name is the store's
// to refuse).
unsigned PresetNameRefusal(const std::string& name);

// Makes the store ask for preset names with this dialog (the application does it at start-up).
void InstallPresetNamePrompt();
