#pragma once
// The Display page of the Preferences sheet: peak files and the display limit, scrolling, path
// display, marker lock, dialog colours, font size, mouse movement, the wave display's and the
// spectrum analyser's colours (with a swatch that shows the wave colours together), and the time
// and amplitude rulers. Apply writes each value to the profile and the record in the fixed order.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <functional>
#include <optional>

#include "app/Preferences.h"
#include "settings/VxGlobals.h"

namespace app {

// Asks the user for a colour starting from `current`; nullopt on Cancel (tests answer here).
using ColourPicker = std::function<std::optional<COLORREF>(COLORREF current, QWidget* parent)>;
ColourPicker& ColourPickerSource();

// The background swatch with the highlight swatch beside it, a zig-zag in the waveform colour
// drawn over the highlight.
class CColourSwatch : public QWidget {
  Q_OBJECT
 public:
  CColourSwatch(const COLORREF* background, const COLORREF* highlight, const COLORREF* waveform, QWidget* parent);
  QSize sizeHint() const override { return {160, 48}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const COLORREF* m_background;
  const COLORREF* m_highlight;
  const COLORREF* m_waveform;
};

class CDisplayPage : public CPreferencePage {
  Q_OBJECT
 public:
  explicit CDisplayPage(QWidget* parent);
  bool OnApply() override;

  QCheckBox* m_noPeakFiles;      // 1619
  QSpinBox* m_displayLimit;      // 1180 (MB)
  QCheckBox* m_syncScroll;       // 1409
  QCheckBox* m_cleanDisplay;     // 1407
  QCheckBox* m_splash;           // 1724
  QCheckBox* m_lockMarkers;      // 3511
  QCheckBox* m_defaultColours;   // 1798
  QDoubleSpinBox* m_fontSize;    // 1641 (points)
  QSpinBox* m_mousePixels;       // 1692
  QPushButton* m_background;     // 1264
  QPushButton* m_highlight;      // 1265
  QPushButton* m_waveform;       // 1741
  QPushButton* m_analyserTrace;  // 3613
  QPushButton* m_analyserBack;   // 3614
  QCheckBox* m_timeAxis;         // 1751
  QRadioButton* m_timeMinutes;   // 1732
  QRadioButton* m_timeSamples;   // 1733
  QCheckBox* m_ampLabels;        // 3552
  QRadioButton* m_ampSamples;    // 3550
  QRadioButton* m_ampDb;         // 3551
  QRadioButton* m_ampPercent;    // 1567
  QCheckBox* m_mouseWheelZoom;   // 3816
  CColourSwatch* m_swatch;       // 1260 and 1262

  // The colours the page holds until Apply.
  COLORREF m_bkColor;
  COLORREF m_fgColor;
  COLORREF m_wfmColor;
  COLORREF m_traceColor;
  COLORREF m_analyserBkColor;

 private:
  void PickColour(COLORREF& colour, QPushButton* button);
  void ShowColours();
};

}  // namespace app
