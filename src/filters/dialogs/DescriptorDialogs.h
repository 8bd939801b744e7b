#pragma once
// The filter dialogs built on descriptor tables, their registration in the dialog maker's table,
// and the round-trip data of each (the test of every such dialog reads it).
#include <vector>

#include "filters/dialogs/DescriptorDialog.h"

class QWidget;

// "Total Clips Fixed:": the last count a run reported, painted in a white framed box.
class CClipCountBox : public QWidget {
  Q_OBJECT
 public:
  explicit CClipCountBox(QWidget* parent = nullptr);
  void SetCount(int count);
  int Count() const { return m_count; }
  QSize sizeHint() const override { return {90, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_count = 0;
};

class CDeClipper : public CDescriptorDialog {
  Q_OBJECT
 public:
  CDeClipper();
  // The running filter's report: clips fixed so far and, when 0 or more, the measured clip level
  // in percent of full scale for the meter.
  void ShowClipCount(int clipsFixed, int peakLevelPercent) override;
  int ShownClipCount() const { return m_nClipsFixed; }
  int MeterPosition() const { return m_nMeterPos; }

 private:
  CClipCountBox* m_countBox = nullptr;
  int m_nClipsFixed = 0;
  int m_nMeterPos = 0;
};

// One dialog for Low Pass, High Pass, Band Pass, Notch, Median and Averaging, turned into one of
// them by the command it is opened for.
class CFirFilter : public CDescriptorDialog {
  Q_OBJECT
 public:
  CFirFilter();
  void SetupForCommand(unsigned command) override;
  unsigned Command() const { return m_nCommand; }
  // The descriptor each of the six commands turns the dialog into (null for another command).
  static const FilterDialogDescriptor* DescriptorForCommand(unsigned command);

 private:
  unsigned m_nCommand = 0;
};

class CSweeper : public CDescriptorDialog {
  Q_OBJECT
 public:
  CSweeper();
};

class CBlender : public CDescriptorDialog {
  Q_OBJECT
 public:
  CBlender();
};

const FilterDialogDescriptor& DeClipperDescriptor();
const FilterDialogDescriptor& SweeperDescriptor();
const FilterDialogDescriptor& BlenderDescriptor();

// Registers every descriptor dialog with the dialog maker.
void RegisterDescriptorFilterDialogs();
// One row per registered descriptor dialog type.
const std::vector<RoundTripEntry>& DescriptorRoundTrips();
