// Pictures of the edit dialogs as the running program shows them: the real start-up with the real
// audio view, each command through the frame, each dialog saved as a PNG in VX_SCREENSHOT_DIR
// (skipped without it) and checked to fit a 1366x768 screen.
// Run under a virtual X display: tests/ui/screenshots.sh.
#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/program/ProgramWindows.h"
#include "AppTestSupport.h"
#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "document/gui/ChopFileDialog.h"
#include "document/gui/CrossfadeDialog.h"
#include "document/gui/EditDialogs.h"
#include "document/gui/FadeDialog.h"
#include "resources/ResourceIds.h"
#include "views/Panes.h"
#include "views/VexorView.h"

namespace {

using namespace vxtest;

class EditDialogScreenshots : public AudioAppTest {
 protected:
  void Save(QWidget* dialog, const char* name) {
    ASSERT_NE(dialog, nullptr) << name;
    QApplication::processEvents();
    const QSize size = dialog->frameGeometry().size();
    EXPECT_LE(size.width(), 1366) << name;
    EXPECT_LE(size.height(), 768) << name;
    EXPECT_TRUE(dialog->grab().save(m_dir + "/" + name)) << name;
  }
  // Pictures the modal dialog the command opens, then cancels it.
  void Modal(unsigned command, const char* name) {
    QTimer::singleShot(200, [this, name] { Poll(name, 500); });
    Frame()->OnCommand(command);
    Settle();
  }
  void Poll(const char* name, int left) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
      Save(modal, name);
      modal->close();
      return;
    }
    if (left > 0) QTimer::singleShot(20, [this, name, left] { Poll(name, left - 1); });
  }
  QString m_dir;
};

TEST_F(EditDialogScreenshots, EachEditDialogInTheRunningProgram) {
  m_dir = qEnvironmentVariable("VX_SCREENSHOT_DIR");
  if (m_dir.isEmpty()) GTEST_SKIP() << "VX_SCREENSHOT_DIR is not set";
  app::RegisterProgramWindows();
  Start({});
  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Frame()->showMaximized();
  CVexorDoc& doc = ActiveAudioDoc()->GetVexorDoc();
  IWavePane* pane = doc.GetView()->GetSourcePane();
  pane->SetSelectionStart(0);
  pane->SetSelectionEnd(4000);
  Frame()->OnCommand(ID_EDIT_COPY);
  pane->AddMarker(8000);

  for (const auto& [command, name] : std::initializer_list<std::pair<unsigned, const char*>>{
           {ID_EDIT_FADEIN, "fade-in.png"}, {ID_EDIT_FADEOUT, "fade-out.png"}, {ID_EDIT_GAINCHANGE, "gain-change.png"}}) {
    Frame()->OnCommand(command);
    Settle();
    Save(docgui::CFade::Instance(), name);
  }
  docgui::CFade::Instance()->close();
  Frame()->OnCommand(ID_EDIT_CROSSFADE);
  Settle();
  Save(docgui::CCrossfade::Instance(), "crossfade.png");
  docgui::CCrossfade::Instance()->close();
  Settle();

  Modal(ID_EDIT_PASTEMIX, "paste-mix.png");
  Modal(ID_PASTESILENCE, "insert-silence.png");
  Modal(ID_CDPREP_GAINNORMALIZESCALING, "normalize.png");
  Modal(ID_EDIT_CHANGESAMPLERATE, "sample-rate.png");
  Modal(ID_MARKER_LABELMARKER, "label-marker.png");
  Modal(ID_MARKER_CHOPFILEINTOPIECES, "chop.png");
  // Make Destination the Source needs a filter result; its save dialog is pictured on its own.
  docgui::CMakeDestDlg makeDest(doc.GetPathName());
  makeDest.show();
  Save(&makeDest, "make-destination.png");
  makeDest.close();
  Frame()->grab().save(m_dir + "/edit-dialogs-frame.png");
}

}  // namespace
