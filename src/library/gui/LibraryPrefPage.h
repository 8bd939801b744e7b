#pragma once
// The "Tune Library" preferences page: the library folder, tag use, the folder format used when a
// file has no tags, the duplicate check, the Multi-Filter preset use and continuous playback.
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QLineEdit;
class QListWidget;
class QCheckBox;
class QRadioButton;

namespace libgui {

// The preview of the folder format: the ticked rows' texts, each but the last row's followed by "/".
std::string FolderFormatPreview(const std::vector<std::pair<std::string, bool>>& rows);

class CTuneLibPrefDlg : public QWidget {
  Q_OBJECT
 public:
  explicit CTuneLibPrefDlg(QWidget* parent = nullptr);
  // Writes the page into the settings; false keeps the sheet open.
  bool Apply();
  QListWidget* FormatList() const { return m_format; }
  QLineEdit* Preview() const { return m_preview; }
  QLineEdit* PathEdit() const { return m_path; }
  void MoveUp();

 private:
  void UpdatePreview();
  QLineEdit* m_path;
  QCheckBox* m_useTags;
  QCheckBox* m_dupes;
  QListWidget* m_format;
  QLineEdit* m_preview;
  QRadioButton* m_usePreset;
  QRadioButton* m_keepPreset;
  QCheckBox* m_repeat;
  QCheckBox* m_bwf;
};

}  // namespace libgui
