#pragma once
// Small reusable pieces: the LED indicator with timed flashing, a progress bar that passes clicks
// to its parent, the five-button confirmation, the Go To Location dialog and the open-file dialog
// with a details panel for sound files.
#include <QFileDialog>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/FileDialog.h"
#include "ui/Dialog.h"
#include "ui/PathFileDialog.h"
#include "ui/UiClock.h"

class QLabel;

namespace ui {

class CLed : public QWidget {
  Q_OBJECT
 public:
  explicit CLed(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {22, 22}; }

  // Draws the cell (column `state`, row `colour + shape`) centred in `area`, magenta transparent.
  void DrawLed(QPainter& painter, int colour, int state, int shape) const;
  // Lights the LED now and darkens it after `milliseconds`; a new flash restarts the time.
  void Flash(int milliseconds);
  // Lights or darkens the LED until told otherwise (a flash under way is ended).
  void SetLit(bool lit);

  int m_nColor = 0;  // pixel row of the colour, a multiple of 20
  int m_nState = 1;  // 0 lit, 1 dark
  int m_nShape = 0;  // pixel rows added to the colour row
  int m_nSize = 20;
  int m_bFlashing = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnTimer();
  CUiTimer m_timer;
  QPixmap m_bitmap;
};

class CAudioProgressCtl : public QProgressBar {
  Q_OBJECT
 public:
  explicit CAudioProgressCtl(QWidget* parent = nullptr);

 signals:
  // The same press as the parent receives it (key flags, point in this bar's coordinates).
  void leftButtonDown(unsigned flags, QPoint point);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class CConfirmation : public CDialog {
  Q_OBJECT
 public:
  explicit CConfirmation(QWidget* parent = nullptr);
  std::string m_strText;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnCommand(unsigned id, unsigned code) override;
};

class CGotoLocationDlg : public CDialog {
  Q_OBJECT
 public:
  explicit CGotoLocationDlg(QWidget* parent = nullptr);
  ~CGotoLocationDlg() override;

  int m_nKind = 0;  // 0 time, 1 samples
  unsigned m_nSamplePos = 0;
  std::string m_strTime;
  int m_bAddMarker = 0;
  bool m_bStartTimeMode = false;
  double m_dResultSeconds = 0.0;
  int32_t m_nResultSamples = 0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;

 private:
  void OnKindChosen();
};

// The basic information of a sound file, as the wave layer reports it.
struct WaveFileInfo {
  int sampleRate = 0;
  int channels = 0;
  int bitsPerSample = 0;
  double seconds = 0.0;
  int64_t dataBytes = 0;
  std::string formatName;
};
// Fills `info` and returns 0 on success. The wave layer installs it at start-up.
using WaveFileInfoProvider = std::function<int(const std::string& path, WaveFileInfo& info)>;
void SetWaveFileInfoProvider(WaveFileInfoProvider provider);

// The details texts.
std::string FormatChannelsText(int channels);
std::string FormatRateText(int sampleRate);
std::string FormatBitsText(int bitsPerSample, const std::string& format);
std::string FormatLengthText(double seconds);
std::string FormatFileSizeText(int64_t bytes);

// Open-dialog flags the callers pass.
using platform::OFN_ALLOWMULTISELECT;

class COpenWaveDialog : public CPathFileDialog {
  Q_OBJECT
 public:
  COpenWaveDialog(const std::string& defaultExtension, const std::string& initialFile, unsigned flags,
                  const std::string& filter, QWidget* parent = nullptr);

  // Shows the details of `path` (what a change of the selection does).
  void OnFileNameChange(const QString& path);
  std::string DetailText(unsigned id) const;
  bool Ready() const { return m_bReady; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyStoredSize();
  QLabel* m_title = nullptr;
  QLabel* m_size = nullptr;
  QLabel* m_channels = nullptr;
  QLabel* m_rate = nullptr;
  QLabel* m_bits = nullptr;
  QLabel* m_length = nullptr;
  bool m_bReady = false;
};

// "Name|pattern|Name|pattern||" into Qt's "Name (pattern)" filters.
QStringList FiltersFromWindowsFilter(const std::string& filter);

// Offers `folders` as places in the side bar of a file dialog, after its own, each once. The
// dialog becomes the program's own: a desktop's native dialog shows only its own places.
void AddSidebarPlaces(QFileDialog& dialog, const std::vector<std::string>& folders);

}  // namespace ui
