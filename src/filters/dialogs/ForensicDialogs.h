#pragma once
// The small forensic slider dialogs (Whisper Enhancer, Brick Wall Filter, Spectral Inverse
// Decoder), the channel-conversion dialog and the silence dialogs' registration: every window of
// these is made through the filter dialog maker or the program's window list.
#include <QWidget>

#include "filters/dialogs/DescriptorDialog.h"

namespace ui {
class CLed;
}

// The Whisper Enhancer's level: a black frame with a bar that is full at level 0 and empty at 1.
class CEnhanceLevelBar : public QWidget {
 public:
  explicit CEnhanceLevelBar(QWidget* parent = nullptr);
  void SetLevel(double level);
  double Level() const { return m_level; }
  // The bar's rectangle for the widget's size (empty when the level is 1).
  QRect BarRect() const;
  QSize sizeHint() const override { return {28, 150}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double m_level = 1.0;
};

class CForensicClipperDlg : public CDescriptorDialog {
 public:
  static constexpr unsigned kLevelBar = 3809, kClipLed = 1145, kKeepResidue = 1304;
  CForensicClipperDlg();
  void OnFilterLevels(const FilterLevelRecord& record) override;
  CEnhanceLevelBar* LevelBar() const { return m_bar; }
  ui::CLed* ClipLed() const { return m_led; }

 private:
  CEnhanceLevelBar* m_bar = nullptr;
  ui::CLed* m_led = nullptr;
};

class CForensicFilter : public CDescriptorDialog {
 public:
  static constexpr unsigned kLowpass = 1601, kHighpass = 1599, kBandpass = 1572, kBandstop = 1600;
  static constexpr unsigned kFreqEdit = 1118, kUpperEdit = 1120, kUpperSlider = 1597, kUpperLabel = 1604;
  CForensicFilter();
  void FilterToDialog() override;
  // Shows Upper Freq for Bandpass and Bandstop only and highlights the type's useful ranges.
  void ApplyFilterType();

 private:
  void OnFilterType();
};

class CSpectralInverseDlg : public CDescriptorDialog {
 public:
  CSpectralInverseDlg();
};

const FilterDialogDescriptor& WhisperEnhancerDescriptor();
const FilterDialogDescriptor& BrickWallDescriptor();
const FilterDialogDescriptor& SpectralInverseDescriptor();

// A new Spectral Inverse Decoder for every command, side by side with the others; no holder keeps it.
void OpenSpectralInverseDecoder(QWidget* parent);
// Registers the Brick Wall, Whisper Enhancer, Remove Silence and File Conversion dialogs with the
// dialog maker.
void RegisterForensicFilterDialogs();
