#pragma once
// The "MP3 Encoder" page of the Preferences (template 799): the command-line encoder's type, program
// and extra options, whether the encoder library is used, and the default bit rate and VBR quality.
// It shows the profile's values when made and writes its seven values when the sheet applies.
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace codecsgui {

// What the page says under the greyed extra options while the built-in encoder is chosen.
inline constexpr const char* kLibraryEncoderNoExtraOptions =
    "Not used: the built-in encoder runs no command line, so these options would be ignored. They are kept, and "
    "passed to the encoder program when \"Use the built-in encoder\" is cleared.";

class CMP3Setup : public QWidget {
  Q_OBJECT
 public:
  explicit CMP3Setup(QWidget* parent = nullptr);
  // Writes "MP3EncoderPath", "MP3ExtraOptions", "MP3EncoderType", "MP3UseDll", "MP3DefBitRate",
  // "MP3UseVBR" and "MP3VBRQuality".
  bool Apply();
  bool IsModified() const { return m_modified; }

  // The controls (object names "ctl<id>", as dialog controls are named).
  QLineEdit* m_path;            // 3810
  QPushButton* m_browse;        // 3811
  QLineEdit* m_extraOptions;    // 3812
  QRadioButton* m_types[5];     // 3813 .. 3817: Blade, Lame, Ogg Vorbis, Xing, Other
  QCheckBox* m_useLibrary;      // 3818
  QComboBox* m_bitRate;         // 3819
  QCheckBox* m_useVbr;          // 3820
  QComboBox* m_quality;         // 3821
  QLabel* m_explanation;        // 3822
  QLabel* m_programStatus;      // which program is used while none is chosen, or that none is found
  QLabel* m_extraOptionsNote;   // why the extra options are greyed (hidden while they are used)

  int EncoderType() const;

 private:
  void OnType(int type);
  void OnUseVbr();
  void OnBrowse();
  void UpdateEnabling();
  // Greys the extra options while the built-in encoder makes MP3 files (it runs no command line),
  // saying so under them.
  void UpdateExtraOptions();
  void ShowProgramInUse();
  QButtonGroup* m_typeGroup;
  bool m_modified = false;
};

}  // namespace codecsgui
