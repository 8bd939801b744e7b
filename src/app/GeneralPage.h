#pragma once
// The General page of the Preferences sheet: folders, editing mode, undo depth, nudge size,
// preview and preset options. It shows the settings record when it is made and, on Apply or OK,
// writes each value to the profile and the record in the fixed order. A blank or missing temporary
// folder stores nothing of the page and keeps the sheet open so that nothing typed is lost.
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "app/Preferences.h"

namespace app {

class CGeneralPage : public CPreferencePage {
  Q_OBJECT
 public:
  explicit CGeneralPage(QWidget* parent);
  bool OnApply() override;

  // The controls, by their ids.
  QLineEdit* m_tempPath;         // 1084
  QLineEdit* m_presetPath;       // 1644
  QCheckBox* m_fastEdit;         // 1160
  QCheckBox* m_saveSession;      // 1825
  QCheckBox* m_statusProgress;   // 3506
  QCheckBox* m_loopPreview;      // 1338
  QCheckBox* m_autoSavePreset;   // 1618
  QSpinBox* m_undoLevels;        // 1210
  QSpinBox* m_nudge;             // 1221
  QRadioButton* m_playSelected;  // 3513
  QRadioButton* m_playCursor;    // 3514
  QSpinBox* m_reactionTime;      // 1548
  QRadioButton* m_recallDefault; // 3544
  QRadioButton* m_recallLast;    // 1566
  QRadioButton* m_vuLinear;      // 3508
  QRadioButton* m_vuLog;         // 3509
  QCheckBox* m_alternateFft;     // 3619
  QCheckBox* m_openLast;         // 3658
  QCheckBox* m_openLibrary;      // 3659
  QCheckBox* m_scrollOnPlay;     // 3691
  QCheckBox* m_sourceFolderTemp; // 3890
  QCheckBox* m_tabs;             // 4021
};

}  // namespace app
