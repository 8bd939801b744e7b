#pragma once
// What the audio view asks of the program around it: the go-to dialog, the Preferences sheet, the
// run of its context menu, the frame's busy state, whether a filter dialog is open and the printer's
// setup before Print. The program implements it once and hands it to each view where it makes the
// view; a test hands a fake the same way. Each answer has a default that needs no program (the
// view's own dialogs, Qt's menu loop, nothing busy, no filter dialog, no Preferences), so an
// implementation overrides only what it has.
#include <cstdint>
#include <optional>

class QMenu;
class QPoint;
class QPrinter;
class QWidget;

// What the go-to dialog hands back on OK.
struct GotoAnswer {
  bool samples = false;
  double seconds = 0.0;
  uint32_t sampleNumber = 0;
  bool addMarker = false;
};

class IVexorViewServices {
 public:
  virtual ~IVexorViewServices() = default;
  // The go-to dialog over `parent` (startTime: its start-time form); nullopt on Cancel.
  virtual std::optional<GotoAnswer> GotoDialog(QWidget* parent, bool startTime);
  // The Preferences sheet at a page.
  virtual void ShowPreferences(int page) { (void)page; }
  // Runs a context menu at a global point: the command chosen, or 0.
  virtual unsigned RunMenu(QMenu& menu, const QPoint& global);
  // The frame shows a progress in its status bar (the view leaves the cursor alone then).
  virtual bool StatusProgressShown() const { return false; }
  // A filter dialog is open, so that Preview from here has a preview to start.
  virtual bool FilterDialogOpen() const { return false; }
  // Sets up the printer before Print (the print dialog over `parent`); false: the user cancelled.
  virtual bool PrintSetup(QPrinter& printer, QWidget* parent);
};
