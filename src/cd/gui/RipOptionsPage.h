#pragma once
// "CD Rip Options" (page 6 of Preferences): what happens after a rip, how the drive is read, and
// the naming template the ripper names tracks by, built from four parts in the user's order.
#include <QWidget>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace cdgui {

class CCDRipOptions : public QWidget {
  Q_OBJECT
 public:
  explicit CCDRipOptions(QWidget* parent = nullptr);
  // OK of the sheet: the values into the settings record, which is written at once.
  void Apply();
  // Move Up of the selected part.
  void MoveUp();
  // The template and example from the checked parts and the separator.
  void RebuildTemplate();

  QCheckBox* m_openFiles;       // 1727
  QCheckBox* m_createPlaylist;  // 1832
  QCheckBox* m_overwrite;       // 3565
  QCheckBox* m_jitter;          // 3610
  QCheckBox* m_limitSpeed;      // 3566
  QComboBox* m_factor;          // 1442
  QListWidget* m_parts;         // 3681
  QPushButton* m_moveUp;        // 3684
  QLabel* m_example;            // 3683
  QLineEdit* m_template;        // 3682
  QRadioButton* m_separators[3];  // 3680 Dash, 3679 Space, 3685 Comma

 signals:
  void Modified();

 private:
  int Separator() const;
};

}  // namespace cdgui
