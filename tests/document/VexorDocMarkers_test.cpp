// The marker commands on the real pane model: goto with wrapping and centring, drops during
// playback, quantizing, deleting near a point, merging between formats, labels and the update rule.
#include <gtest/gtest.h>

#include "VexorDocTestUtil.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"

using doctest::DocBench;
using doctest::RandomBytes;
using doctest::WriteRawWav;

namespace {

constexpr uint32_t kSecond = 32000;  // 8 kHz, 16-bit stereo

class PlayingTransport : public doctest::FakeTransport {
 public:
  uint32_t GetPlayPosition() override { return position; }
  uint32_t position = 0;
};

class VexorDocMarkersTest : public DocBench {
 protected:
  void SetUp() override {
    DocBench::SetUp();
    m_data = std::string(12 * kSecond, '\0');
    WriteRawWav(m_source, m_format, m_data);
  }
  CWaveDisp& Pane() { return m_view->Source; }
  std::vector<uint32_t> Positions() {
    std::vector<uint32_t> out;
    for (int i = 0; i < Pane().MarkerCount; ++i) out.push_back(Pane().Markers[static_cast<size_t>(i)].position);
    return out;
  }
};

TEST_F(VexorDocMarkersTest, GotoWrapsRoundAndCentresTheMarkerInTheVisibleWidth) {
  CVexorDoc& doc = Open(false);
  EXPECT_FALSE(doc.OnUpdateCmdUI(ID_MARKER_GOTONEXTMARKER)->enabled);
  doc.GotoMarker(1);  // no markers: nothing happens
  for (uint32_t p : {kSecond, 6 * kSecond, 11 * kSecond + kSecond / 2}) Pane().AddMarker(p);
  EXPECT_TRUE(doc.OnUpdateCmdUI(ID_MARKER_GOTONEXTMARKER)->enabled);
  Pane().SetVisibleRange(0, 10 * kSecond);
  struct Step {
    unsigned command;
    int index;
    uint32_t viewStart, viewEnd;
  } steps[] = {
      {ID_MARKER_GOTONEXTMARKER, 0, 0, 10 * kSecond},                        // 1 s: from the start
      {ID_MARKER_GOTONEXTMARKER, 1, 1 * kSecond, 11 * kSecond},              // 6 s: centred
      {ID_MARKER_GOTONEXTMARKER, 2, 2 * kSecond, 12 * kSecond},              // 11.5 s: up to the end
      {ID_MARKER_GOTONEXTMARKER, 0, 0, 10 * kSecond},                        // wraps to the first
      {ID_MARKER_GOTOPREVIOUSMARKER, 2, 2 * kSecond, 12 * kSecond},          // wraps to the last
      {ID_MARKER_GOTOPREVIOUSMARKER, 1, 1 * kSecond, 11 * kSecond},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.index);
    ASSERT_TRUE(doc.OnCmdMsg(s.command));
    EXPECT_EQ(Pane().HighlightedMarker, s.index);
    EXPECT_EQ(Pane().ViewStart, s.viewStart);
    EXPECT_EQ(Pane().ViewEnd, s.viewEnd);
  }
}

TEST_F(VexorDocMarkersTest, DropMarkerTakesThePlayPositionLessTheReactionTimeNeverBelowTheStart) {
  CVexorDoc& doc = Open(false);
  PlayingTransport transport;
  doctest::TransportScope scope(&transport);
  GetGlobals().ReactionTime = 100;
  struct Case {
    int state;
    uint32_t playPosition;
    uint32_t cursor, selectionStart;
    uint32_t marker;
  } cases[] = {
      {kTransportPlaying, 10 * kSecond, 0, 0, 10 * kSecond - 3200},  // 10.000 s -> 9.900 s
      {kTransportRecording, kSecond / 2, 0, 0, kSecond / 2 - 3200},
      {kTransportPlaying, 1600, 0, 0, 0},                            // 0.05 s: at the start, not before it
      {kTransportStopped, 0, 4000, 8000, 4000},                      // the cursor
      {kTransportStopped, 0, 0, 8000, 8000},                         // no cursor: the selection start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    Pane().DeleteMarker(-1);
    transport.m_state = c.state;
    transport.position = c.playPosition;
    Pane().CursorPos = c.cursor;
    Select(&Pane(), c.selectionStart, c.selectionStart + 4);
    ASSERT_TRUE(doc.OnCmdMsg(ID_DROP_MARKER));
    EXPECT_EQ(Positions(), std::vector<uint32_t>{c.marker});
  }
}

TEST_F(VexorDocMarkersTest, AddDeleteClearQuantizeRenumberAndSelectBetweenMarkers) {
  CVexorDoc& doc = Open(false);
  Pane().PaneRect = {0, 0, 1000, 100};
  Pane().SetVisibleRange(0, 384000);  // 384 bytes a pixel
  // Add at the selection start and at the context-menu point.
  Select(&Pane(), 5000, 6000);
  doc.OnMarkerAddMarker();
  m_view->ContextMenuX = 100;
  doc.OnAddMarkerHere();
  EXPECT_EQ(Positions(), (std::vector<uint32_t>{5000, 38400}));
  // Delete removes every marker drawn less than 5 pixels from the point.
  Pane().AddMarker(38400 + 4 * 384);  // 4 pixels away
  Pane().AddMarker(38400 + 5 * 384);  // 5 pixels away: stays
  doc.OnDeleteMarker();
  EXPECT_EQ(Positions(), (std::vector<uint32_t>{5000, 40320}));
  // Quantize to CD sectors: 5000 -> 4704; a stored size of 0 falls back to 2352.
  platform::WriteProfileInt("VEXOR64", "CDBlockSize", 0);
  doc.OnMarkerQuantize();
  EXPECT_EQ(Positions(), (std::vector<uint32_t>{4704, 40320 / 2352 * 2352}));
  platform::WriteProfileInt("VEXOR64", "CDBlockSize", 1000);  // read again each time
  doc.OnMarkerQuantize();
  EXPECT_EQ(Positions(), (std::vector<uint32_t>{4000, 39000}));
  // Highlight: from the marker below the cursor to the one at or above it.
  Pane().CursorPos = 20000;
  doc.OnHighlightMarkedArea();
  EXPECT_EQ(Pane().SelStart, 4000u);
  EXPECT_EQ(Pane().SelEnd, 39000u);
  // Renumber in position order.
  Pane().SetMarkerLabel("zz", 0);
  doc.OnMarkerRenumber();
  EXPECT_EQ(Pane().GetMarkerLabel(0), "01");
  EXPECT_EQ(Pane().GetMarkerLabel(1), "02");
  // Clear in the selection takes the markers strictly inside it; Clear All takes the rest.
  Pane().AddMarker(100000);
  Select(&Pane(), 39000, 200000);
  doc.OnClearMarkersInSelection();
  EXPECT_EQ(Positions(), (std::vector<uint32_t>{4000, 39000}));
  doc.OnClearAllMarkers();
  EXPECT_TRUE(Positions().empty());
  EXPECT_FALSE(doc.OnUpdateCmdUI(ID_MARKER_CHOPFILEINTOPIECES)->enabled);
}

TEST_F(VexorDocMarkersTest, LabelMarkerStoresTheLabelOfTheChosenNumberAndAnEmptyLabelIsTheNumber) {
  CVexorDoc& doc = Open(false);
  Pane().AddMarker(1000);
  Pane().AddMarker(2000);
  Pane().HighlightedMarker = 1;
  HeadlessHost().labelMarkerAnswers.push_back(LabelMarkerValues{1, "Chorus"});
  HeadlessHost().labelMarkerAnswers.push_back(LabelMarkerValues{0, ""});
  doc.OnMarkerLabelMarker();
  ASSERT_EQ(HeadlessHost().labelMarkerRequests.size(), 1u);
  EXPECT_EQ(HeadlessHost().labelMarkerRequests[0].number, 1);
  EXPECT_EQ(HeadlessHost().labelMarkerRequests[0].label, "02");
  EXPECT_EQ(Pane().GetMarkerLabel(1), "Chorus");
  Pane().HighlightedMarker = -1;  // none gone to yet: marker 0
  doc.OnMarkerLabelMarker();
  EXPECT_EQ(HeadlessHost().labelMarkerRequests[1].number, 0);
  EXPECT_EQ(Pane().GetMarkerLabel(0), "0");
}

TEST_F(VexorDocMarkersTest, MergeSourceMarkersKeepsEachMarkersTimeInTheDestinationFormat) {
  const WAVEFORMATEX cd = MakeWaveFormat(1, 2, 44100, 16);
  WriteRawWav(m_source, cd, std::string(4 * 176400, '\0'));
  CVexorDoc& doc = Open(false);
  const std::string dest = (m_work / "dest.wav").string();
  WriteRawWav(dest, MakeWaveFormat(1, 2, 48000, 24), std::string(4 * 288000, '\0'));
  EXPECT_FALSE(doc.OnUpdateCmdUI(ID_MERGE_SOURCE_MARKERS)->enabled);
  doc.m_strDestPath = dest;
  m_view->SetDestinationPath(dest);
  EXPECT_FALSE(doc.OnUpdateCmdUI(ID_MERGE_SOURCE_MARKERS)->enabled) << "no source marker to merge";
  for (uint32_t p : {44100u, 176400u, 3 * 176400u + 4}) Pane().AddMarker(p);
  EXPECT_TRUE(doc.OnUpdateCmdUI(ID_MERGE_SOURCE_MARKERS)->enabled);
  doc.OnMergeSourceMarkers();
  std::vector<uint32_t> merged;
  for (int i = 0; i < m_view->Dest.MarkerCount; ++i) merged.push_back(m_view->Dest.Markers[static_cast<size_t>(i)].position);
  // 0.25 s, 1 s and 3 s + one frame (22.7 us: 6.5 bytes, down to a whole 6-byte frame).
  EXPECT_EQ(merged, (std::vector<uint32_t>{72000, 288000, 864006}));
}

}  // namespace
