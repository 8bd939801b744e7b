#pragma once
// The modeless crossfade dialog (template 184): File 1 fades from its start to its stop level while
// File 2 fades from its own, with a linear or logarithmic slope. File mode crossfades the source
// file's selection into the destination file's and can preview; paste mode crossfades the clipboard
// into the edit target and closes itself once done. Its five values live in presets of
// "Crossfade"; the run is the document's.
#include <functional>

#include "document/Crossfade.h"
#include "filters/framework/SaveParms.h"
#include "ui/FancyDialog.h"

class CPresetCombo;
class CVexorDoc;

namespace docgui {

class CCrossfade : public ui::CFancyDialog, public ICrossfadeRunObserver {
  Q_OBJECT
 public:
  CCrossfade(CVexorDoc* document, bool fileMode);
  ~CCrossfade() override;

  // Opens the one crossfade dialog, or brings the open one to the top.
  static CCrossfade* Open(CVexorDoc* document, bool fileMode, std::function<CVexorDoc*()> activeDocument = {});
  static CCrossfade* Instance();

  CrossfadeValues Values() const;
  bool FileMode() const { return m_bFileMode; }
  void OnPreview();
  void OnCrossfadeRunning(bool running) override;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;

 private:
  void Run(bool preview);
  void ShowValues(const CrossfadeValues& values);
  void ShowFiles();
  void OnPresetSelect();
  void OnSavePreset();
  void OnDeletePreset();

  CSaveParms m_store;
  CPresetCombo* m_presets = nullptr;
  CVexorDoc* m_document;
  bool m_bFileMode;
  int m_bPreview = 0;
  std::function<CVexorDoc*()> m_activeDocument;
};

}  // namespace docgui
