#pragma once
// The modeless Fade dialog (template 155) behind Fade In, Fade Out and Gain Change: the kind, the
// slope, the start and stop levels and, for the curve, two handles dragged in an envelope editor.
// OK applies the gain envelope to the selection of the active audio window and the dialog stays
// open; the settings live in presets of the group "FADE". One exists at a time.
#include <functional>

#include "document/gui/EditDialogValues.h"
#include "filters/framework/SaveParms.h"
#include "ui/FancyDialog.h"

class CPresetCombo;
class CVexorDoc;

namespace ui {
class CEnvelopeCurveWidget;
class CNumEdit;
}  // namespace ui

namespace docgui {

class CFade : public ui::CFancyDialog {
  Q_OBJECT
 public:
  CFade();
  ~CFade() override;

  // Opens the one fade dialog with `kind`, or switches the open one to it, and gives it the focus.
  // `document` is the window that asked; `activeDocument` (may be empty) finds the active audio
  // window's document when OK is pressed.
  static CFade* Open(CVexorDoc* document, int kind, std::function<CVexorDoc*()> activeDocument = {});
  static CFade* Instance();

  int Kind() const { return m_nKind; }
  int Slope() const { return m_nSlope; }
  int StartLevel() const;
  int StopLevel() const;
  int RangeIndex() const;
  QPoint EnvelopePoint(int index) const;
  ui::CEnvelopeCurveWidget* Envelope() const { return m_envelope; }
  // The eleven preset values of the controls as they stand.
  FadePreset CurrentValues() const;
  // The gain curve OK applies for the current levels, slope and handles.
  GainCurveRun CurrentRun() const;

  void OnFadeIn();
  void OnFadeOut();
  void OnAdjustable();
  void OnLinear();
  void OnLogarithmic();
  void OnCurve();
  void OnReset();
  void OnRangeChange();
  void OnPresetSelect();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnClose() override;
  void PostNcDestroy() override;

 private:
  void ApplyKind(int kind);
  void SetLevels(int start, int stop);
  void PointsFromLevels();
  void ApplyRange(int index);
  void UpdateRadios();
  void RedrawBox();
  void SlopeStep();
  void OnStartChange();
  void OnStopChange();
  void OnPointMoved(int index);
  void OnSavePreset();
  void OnDeletePreset();
  ui::CNumEdit* StartEdit() const;
  ui::CNumEdit* StopEdit() const;
  CPresetCombo* Presets() const { return m_presets; }

  CSaveParms m_store;
  CPresetCombo* m_presets = nullptr;
  ui::CEnvelopeCurveWidget* m_envelope = nullptr;
  int m_nSlope = kSlopeLogarithmic;
  int m_nKind = -1;
  bool m_bApplying = false;
  bool m_bSyncing = false;
  CVexorDoc* m_document = nullptr;
  std::function<CVexorDoc*()> m_activeDocument;
};

}  // namespace docgui
