#pragma once
// The Save As dialog ("IDD_SAVEWAVE"): a file view with the file type, the resolution and dither of
// a word-length change, the compressed wave formats (type 8) and the Broadcast Wave details. It
// only collects the choices; the document converts and writes the file.
#include <QFileDialog>

#include <functional>
#include <string>
#include <vector>

#include "codecs/EncoderInterface.h"
#include "document/DocumentHost.h"
#include "ui/Dialog.h"
#include "ui/PathFileDialog.h"
#include "wave/BextChunk.h"
#include "wave/WaveFormat.h"

namespace wavegui {

class CSaveWaveDialog;

// The file view inside the dialog; its Save runs the dialog's name check first.
class CSaveFileView : public ui::CPathFileDialog {
  Q_OBJECT
 public:
  explicit CSaveFileView(CSaveWaveDialog* owner);
  void accept() override;

 private:
  CSaveWaveDialog* m_owner;
};

class CSaveWaveDialog : public ui::CDialog {
  Q_OBJECT
 public:
  // `codecs`: the compressed wave encoders listed for type 8 (null: the program's own list).
  CSaveWaveDialog(const std::string& filter, const std::string& initialName, QWidget* parent = nullptr,
                  const std::vector<EncoderCodecEntry>* codecs = nullptr);

  // Keeps a copy of a chunk that holds data; the output is then a Broadcast Wave file.
  void SetBextChunk(const BextChunk& chunk);
  WAVEFORMATEX GetWaveFormat() const { return m_Format; }
  std::string GetPathName() const { return m_strPath; }
  CSaveFileView* FileView() const { return m_view; }

  int m_nFormatIndex = -1;
  int m_nCodecIndex = -1;
  int m_nFileTypeIndex = -1;
  int m_nDither = 0;  // 0 None, 1 Flat Spectrum, 2 Triangular High Pass, 3 Noise Shape 2
  bool m_bBroadcastWave = false;
  BextChunk m_Bext;
  WAVEFORMATEX m_Format;
  int m_nSourceBits = 16;

  // Opens the Broadcast Wave details for the named file with the dialog's bext copy; the edited
  // chunk after Save, nothing after Cancel. Replaced in tests.
  std::function<std::optional<BextChunk>(const std::string& path, const BextChunk& chunk)> editBext;

  // The name check of Save: false keeps the dialog open.
  bool OnFileNameOK();

 protected:
  bool OnInitDialog() override;

 private:
  void OnResolutionChange();
  void OnCodecChange();
  void OnTypeChange();
  void OnBextDetails();
  void SetFileExtension(const std::string& extension);
  void UpdateControls();
  void EnableDither(bool enable);
  int SelectedType() const;

  CSaveFileView* m_view = nullptr;
  std::vector<std::string> m_typeTexts;
  std::vector<EncoderCodecEntry> m_codecs;
  std::string m_strPath;
};

// The document's Save As request: the dialog filled from it, the user's choices after Save.
std::optional<SaveWaveChoice> RunSaveWaveDialog(const SaveWaveRequest& request);

}  // namespace wavegui
