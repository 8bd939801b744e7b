#pragma once
// The small modal dialogs of single edit commands: Insert Silence, Paste Mix, Normalized Gain
// Scaling, Change Sample Rate, Label marker, and the Make Destination save dialog with its
// "Delete Original Source File" check. Each is filled by its command, run with DoModal and read
// back after OK.
#include <QFileDialog>

#include <string>

#include "document/DocumentHost.h"
#include "ui/FancyDialog.h"
#include "ui/NumEdit.h"
#include "ui/PathFileDialog.h"

class QCheckBox;
class QToolButton;
class IWavePane;

namespace docgui {

// The up-down arrows beside an edit. Each click (or wheel notch, or the Up and Down keys in the
// edit beside it) reports a step: `upDelta` for the up arrow and its negation for the down arrow
// (a default-range spin counts down as its up arrow is pressed).
class CSpinButton : public QWidget {
  Q_OBJECT
 public:
  CSpinButton(int upDelta, QWidget* parent = nullptr);
  // The edit whose Up and Down keys step the spin.
  void SetBuddy(QWidget* buddy);

 signals:
  void deltaPos(int delta);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int m_upDelta;
  int m_wheelRest = 0;
};

class CInsertSilence : public ui::CDialog {
  Q_OBJECT
 public:
  CInsertSilence();
  double m_dSeconds = 3.0;
  int m_nPosition = 0;  // 0 start of file, 1 end of file, 2 start of the selection
  // One spin step as the arrows report it.
  void OnSpin(int delta);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
};

class CPasteMix : public ui::CDialog {
  Q_OBJECT
 public:
  CPasteMix();
  int m_nClipboardLevel = 100;  // percent
  int m_nFileLevel = 100;
  ui::SliderEditLink& ClipboardLink() { return m_clipboard; }
  ui::SliderEditLink& FileLink() { return m_file; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnVScroll(int code, int position, QWidget* control) override;

 private:
  ui::SliderEditLink m_clipboard;
  ui::SliderEditLink m_file;
};

class CNormalize : public ui::CFancyDialog {
  Q_OBJECT
 public:
  CNormalize();
  double m_dTarget = 0.0;  // dB

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

class CSampleRateDlg : public ui::CFancyDialog {
  Q_OBJECT
 public:
  CSampleRateDlg();
  int m_nCurrentRate = 44100;
  int m_nCurrentBits = 16;
  int m_nNewRate = 44100;
  int m_nNewBits = 16;
  int m_bOpenAfter = 1;
  std::string m_strDestination;
  int m_nQuality = 0;
  int m_nDither = 0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
  void OnOK() override;

 private:
  void OnResolutionChange();
  void OnBrowse();
  void EnableDither(bool enable);
};

class CLabelMarker : public ui::CFancyDialog {
  Q_OBJECT
 public:
  CLabelMarker();
  IWavePane* m_pPane = nullptr;
  std::string m_strLabel;
  unsigned m_nNumber = 0;
  // One spin step: stores the shown label, then shows the next marker's number and label.
  void OnSpin(int delta);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::CDataExchange* pDX) override;
};

// The Make Destination the Source save dialog: Qt's file dialog with the check box 1415.
class CMakeDestDlg : public ui::CPathFileDialog {
  Q_OBJECT
 public:
  explicit CMakeDestDlg(const std::string& initialName, QWidget* parent = nullptr);
  int m_bDeleteSource = 0;
  QCheckBox* DeleteCheck() const { return m_check; }

 private:
  QCheckBox* m_check;
};

// The hooks' forms: each shows its dialog and answers nullopt when it was cancelled.
std::optional<PasteMixLevels> RunPasteMixDialog();
std::optional<InsertSilenceValues> RunInsertSilenceDialog(const InsertSilenceValues& values);
std::optional<double> RunNormalizeDialog();
std::optional<SampleRateChoice> RunSampleRateDialog(const SampleRateRequest& request);
std::optional<LabelMarkerValues> RunLabelMarkerDialog(IWavePane* pane, const LabelMarkerValues& values);
std::optional<MakeDestChoice> RunMakeDestDialog(const std::string& initialName);

}  // namespace docgui
