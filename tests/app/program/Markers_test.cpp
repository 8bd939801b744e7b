// The marker commands in a FastEdit window, in the program as it starts. Once an edit is queued the
// markers belong to that edit, not to the recording's peak file (which keeps the ones stored before
// the first edit): the pane must go on showing what each command left, also while it shows the
// spectrogram, where nothing but the overview is read again after a command.
#include <QAction>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "resources/ResourceIds.h"
#include "views/VexorView.h"

namespace {

using namespace vxtest;

using MarkersTest = AudioAppTest;

TEST_F(MarkersTest, FastEditMarkerCommandsAfterAQueuedEditShowTheirMarkersWithTheSpectrogramShown) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 1;
  // Long enough that the overview is read from the peaks (and their header) rather than the samples.
  ASSERT_EQ(m_app->OpenWaveFile(NoiseTake(m_temp / "long take.wav", 12.0, 44100, 83)), 0);
  Settle();
  CVexorView* view = CVexorView::GetActiveWaveView();
  ASSERT_NE(view, nullptr);
  CWaveDisp& pane = view->SourcePane;
  ASSERT_GE(pane.Length / pane.BytesPerSample, static_cast<uint32_t>(pane.SamplesPerPeak) * 2048u);

  // One marker before any edit: it is stored in the recording's peak file.
  Trigger(ID_DROP_MARKER);
  ASSERT_EQ(pane.GetMarkerCount(), 1);
  Trigger(ID_EDIT_SELECTALL);
  Trigger(ID_EFFECTS_REVERSE);
  ASSERT_EQ(pane.GetMarkerCount(), 1) << "the queued edit keeps the marker";

  Trigger(ID_FORENSICS_VIEWSPECTROGRAM);
  ASSERT_TRUE(view->GetAnalysisDisplay());
  const uint32_t middle = pane.Length / 2 / pane.BlockAlign * pane.BlockAlign;
  pane.CursorPos = middle;
  Trigger(ID_DROP_MARKER);
  ASSERT_EQ(pane.GetMarkerCount(), 2) << "Drop a Marker shows its marker";
  EXPECT_EQ(pane.GetMarkerTable()[1].position, middle);

  Trigger(ID_CLEAR_ALL_MARKERS);
  EXPECT_EQ(pane.GetMarkerCount(), 0) << "the marker stored before the edit does not come back";
  Trigger(ID_CLOSE_ANALYSIS_DISPLAY);
  EXPECT_EQ(pane.GetMarkerCount(), 0) << "nor with the wave shown again";
  Trigger(ID_DROP_MARKER);
  EXPECT_EQ(pane.GetMarkerCount(), 1);
  m_app.reset();
  Settle();
}

}  // namespace
