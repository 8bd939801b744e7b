// Silence marking and removal: the marker walk and the positions after a removal (headless), the
// removal list's bytes, and the Remove Silence dialog on a document of tone bursts: Detect marks,
// Export writes the list, Remove gives the same audio in Classic Edit and FastEdit (with and without
// gaps) with markers at the cut points, and nothing the user did not mean to lose goes.
#include <QPushButton>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "DialogTestSupport.h"
#include "document/CutList.h"
#include "document/VexorDocTestUtil.h"
#include "filters/dialogs/SilenceDialogs.h"
#include "filters/dialogs/SilenceRemoval.h"
#include "filters/effects/SilenceFilters.h"
#include "platform/FileDialog.h"
#include "platform/Profile.h"
#include "support/DelimitedReader.h"
#include "support/FakeFilterRun.h"

namespace {

using silence::Marker;

std::string Seconds(uint32_t position) {
  char text[32];
  std::snprintf(text, sizeof text, "%8.4f", position / 16000.0);
  return text;
}

TEST(SilenceWalk, MarkerPairsBecomeSectionsAndAnythingElseKeepsItsAudio) {
  struct Case {
    const char* name;
    std::vector<Marker> markers;
    std::vector<std::pair<int32_t, int32_t>> sections;
  } cases[] = {
      {"pairs as Detect left them",
       {{100, "1-Start"}, {200, "1-End 0:00"}, {300, "2-Start"}, {400, "2-End 0:01"}},
       {{100, 200}, {300, 400}}},
      {"the second pair deleted by hand",
       {{100, "1-Start"}, {200, "1-End"}, {500, "3-Start"}, {600, "3-End"}},
       {{100, 200}, {500, 600}}},
      {"one marker of a pair deleted",
       {{100, "1-Start"}, {300, "2-Start"}, {400, "2-End"}},
       {{300, 400}}},
      {"a marker of the user's own between the pairs",
       {{100, "1-Start"}, {200, "1-End"}, {250, "Marker 7"}, {300, "2-Start"}, {400, "2-End"}},
       {{100, 200}, {300, 400}}},
      {"numbers that differ", {{100, "1-Start"}, {200, "2-End"}}, {}},
      {"no number, a sign, zero, out of range or huge",
       {{100, "-Start"}, {150, "-End"}, {160, "x-Start"}, {170, "x-End"}, {180, "+1-Start"}, {190, "+1-End"},
        {200, "0-Start"}, {210, "0-End"}, {220, "101-Start"}, {230, "101-End"},
        {240, "99999999999999999999-Start"}, {250, "99999999999999999999-End"}},
       {}},
      {"100 is the last number", {{100, "100-Start"}, {200, "100-End"}}, {{100, 200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const WaveSegment& s : silence::SegmentsFromMarkers(c.markers)) got.emplace_back(s.start, s.end);
    EXPECT_EQ(got, c.sections);
  }
}

TEST(SilenceWalk, SectionsDetectCouldNotMarkAreStillRemoved) {
  // 60 sections found, 50 marked; the user deleted pair 3. Everything else goes, aligned to frames.
  std::vector<WaveSegment> detected;
  std::vector<Marker> markers;
  for (int i = 0; i < 60; ++i) {
    detected.push_back({i * 1000 + 101, i * 1000 + 503});
    if (i < 50 && i != 2) {
      markers.push_back({static_cast<uint32_t>(i * 1000 + 101), silence::StartLabel(i + 1)});
      markers.push_back({static_cast<uint32_t>(i * 1000 + 503), silence::EndLabel(i + 1, "t")});
    }
  }
  const std::vector<WaveSegment> cut = silence::SegmentsToRemove(markers, detected, 50, 4);
  ASSERT_EQ(cut.size(), 59u);
  EXPECT_EQ(cut[1].start, 1100);
  EXPECT_EQ(cut[2].start, 3100) << "pair 3 keeps its audio";
  EXPECT_EQ(cut[58].start, 59100);
  EXPECT_EQ(cut[58].end, 59500);
}

TEST(SilenceWalk, CutPointsAndMovedPositionsCountTheGaps) {
  const std::vector<WaveSegment> segments = {{1000, 3000}, {5000, 6000}};
  // Without gaps: 1000 and 3000 removed bytes before the second cut.
  auto markers = silence::CutPointMarkers(segments, 0, Seconds);
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0].position, 1000u);
  EXPECT_EQ(markers[1].position, 3000u);
  EXPECT_STREQ(markers[1].label, Seconds(6000).c_str()) << "labelled with the end in the source";
  // A 500-byte gap in each cut moves every later cut point on by the gaps before it.
  markers = silence::CutPointMarkers(segments, 500, Seconds);
  EXPECT_EQ(markers[0].position, 1000u);
  EXPECT_EQ(markers[1].position, 3500u);
  struct Case {
    uint32_t source, withoutGap, withGap;
  } cases[] = {{0, 0, 0}, {999, 999, 999}, {1500, 1000, 1000}, {3000, 1000, 1500}, {4000, 2000, 2500},
               {5500, 3000, 3500}, {7000, 4000, 5000}};
  for (const Case& c : cases) {
    EXPECT_EQ(silence::PositionAfterRemoval(c.source, segments, 0), c.withoutGap) << c.source;
    EXPECT_EQ(silence::PositionAfterRemoval(c.source, segments, 500), c.withGap) << c.source;
  }
}

// The list read back by a CSV reader gives every field as written: the seconds format's padding
// stays, and a decimal comma (as a position text reads under such a locale) does not split a field.
TEST(SilenceWalk, TheRemovalListReadsBackFieldForField) {
  const std::vector<WaveSegment> segments = {{16000, 48000}, {160000, 176000}};
  EXPECT_EQ(silence::RemovalListText(segments, Seconds),
            "Silence removal list.\r\n"
            "Segment #,Start Time,\" Stop Time\",\" Length Removed\"\r\n"
            "1,\"  1.0000\",\"  3.0000\",\"  2.0000\"\r\n"
            "2,\" 10.0000\",\" 11.0000\",\"  1.0000\"\r\n");
  const auto decimalComma = [](uint32_t position) {
    std::string text = Seconds(position);
    text[text.find('.')] = ',';
    return text;
  };
  for (const silence::PositionText& text : {silence::PositionText(Seconds), silence::PositionText(decimalComma)}) {
    SCOPED_TRACE(text(16000));
    const std::string path = silence::WriteRemovalList(silence::RemovalListText(segments, text));
    ASSERT_FALSE(path.empty());
    const auto rows = vxtest::ReadDelimitedWithPython(path, ',');
    if (!rows) GTEST_SKIP() << "python3 is needed to read the list back";
    const std::vector<std::vector<std::string>> expected = {
        {"Silence removal list."},
        {"Segment #", "Start Time", " Stop Time", " Length Removed"},
        {"1", text(16000), text(48000), text(32000)},
        {"2", text(160000), text(176000), text(16000)}};
    EXPECT_EQ(*rows, expected);
    EXPECT_EQ(silence::WriteRemovalList("x") == path, false) << "each list gets a new file";
    std::filesystem::remove(path);
  }
}

// ---------------------------------------------------------------- the dialog on a document

constexpr int kRate = 8000;

// Mono 16-bit sample bytes: tone bursts of `burst` seconds separated by the given silences.
std::string Bursts(const std::vector<double>& silences, double burst = 0.5) {
  std::string data;
  auto tone = [&] {
    for (int i = 0; i < static_cast<int>(burst * kRate); ++i) {
      const auto v = static_cast<int16_t>(12000 * std::sin(2 * 3.14159265 * 440 * i / kRate));
      data += static_cast<char>(v & 0xFF);
      data += static_cast<char>((v >> 8) & 0xFF);
    }
  };
  tone();
  for (double s : silences) {
    data += std::string(static_cast<size_t>(s * kRate) * 2, '\0');
    tone();
  }
  return data;
}

void Settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

class RemoveSilenceTest : public doctest::DocBench {
 protected:
  void SetUp() override {
    vxtest::EnsureApp();
    DocBench::SetUp();
    // The removal list lives in the private work folder: a folder of this test's own, so that a list
    // another test writes at the same moment is never taken for this one's.
    std::filesystem::create_directories(m_temp / "tmp");
    m_tmpdir = std::make_unique<vxtest::ScopedEnv>("TMPDIR", (m_temp / "tmp").string());
    GetGlobals().PresetPath = (m_temp / "Presets").string();
    GetGlobals().DefaultColors = 1;
    GetGlobals().RecallLastPreset = 0;
    GetGlobals().AutoSaveDefaultPreset = 0;
    std::filesystem::create_directories(m_temp / "Presets");
    m_format = MakeWaveFormat(1, 1, kRate, 16);
    RegisterFilterMaker(72, MakeFilter<CRemoveSilenceFilter>);
    CRemoveSilence::SetActiveDocumentSource([this] { return m_active; });
  }
  void TearDown() override {
    if (m_dialog) delete m_dialog;
    Settle();
    CRemoveSilence::SetActiveDocumentSource({});
    platform::FileDialogResponder::Instance().Clear();
    m_tmpdir.reset();
    DocBench::TearDown();
  }
  // A document on the bursts, with the dialog open on it.
  CVexorDoc& OpenOn(const std::string& data, bool fastEdit, const std::string& name = "bursts.wav") {
    m_source = (m_work / name).string();
    doctest::WriteRawWav(m_source, m_format, data);
    CVexorDoc& doc = Open(fastEdit);
    m_active = &doc;
    if (!m_dialog) {
      m_dialog = new CRemoveSilence;
      m_dialog->Create(nullptr);
    }
    return doc;
  }
  // Detect at -60 dB with a 1.0 s minimum and the given gap.
  void Detect(double gap = 0) {
    m_dialog->Edit(CRemoveSilence::kThreshEdit)->SetValue(-600);
    m_dialog->Edit(CRemoveSilence::kIntervalEdit)->SetValue(10);
    m_dialog->CheckDlgButton(CRemoveSilence::kAddSilence, gap > 0);
    m_dialog->SetDlgItemText(CRemoveSilence::kGapEdit, std::to_string(gap));
    vxtest::FakeFilterRun run(m_source, m_work / "unused.wav");
    m_dialog->RunFilter();
  }
  CRemoveSilenceFilter& Filter() { return *dynamic_cast<CRemoveSilenceFilter*>(m_dialog->Filter()); }
  CWaveDisp& Pane() { return m_view->Source; }
  std::vector<std::string> Labels() {
    std::vector<std::string> out;
    for (int i = 0; i < Pane().MarkerCount; ++i) out.push_back(Pane().Markers[static_cast<size_t>(i)].label);
    return out;
  }
  std::vector<uint32_t> Positions() {
    std::vector<uint32_t> out;
    for (int i = 0; i < Pane().MarkerCount; ++i) out.push_back(Pane().Markers[static_cast<size_t>(i)].position);
    return out;
  }
  // Remove in Classic Edit: the new document's path.
  std::string RemoveClassic() {
    const size_t opened = HeadlessHost().openPaths.size();
    m_dialog->OnRemoveSilence();
    return HeadlessHost().openPaths.size() == opened + 1 ? HeadlessHost().openPaths.back() : std::string();
  }

  CVexorDoc* m_active = nullptr;
  CRemoveSilence* m_dialog = nullptr;
  std::unique_ptr<vxtest::ScopedEnv> m_tmpdir;
};

// The bursts back to back without the detected sections.
std::string WithoutSections(const std::string& data, const std::vector<WaveSegment>& sections, size_t gapBytes) {
  std::string out;
  size_t from = 0;
  for (const WaveSegment& s : sections) {
    out += data.substr(from, static_cast<size_t>(s.start) - from) + std::string(gapBytes, '\0');
    from = static_cast<size_t>(s.end);
  }
  return out + data.substr(from);
}

TEST_F(RemoveSilenceTest, DetectMarksExportsAndBothEditModesRemoveTheSameAudio) {
  // Two silences of at least 1 s count; the 0.5 s one is too short.
  const std::string data = Bursts({1.5, 0.5, 2.0});
  for (double gap : {0.0, 0.25}) {
    SCOPED_TRACE(gap);
    const size_t gapBytes = static_cast<size_t>(gap * kRate) * 2;
    const std::string pass = gap > 0 ? "gaps" : "plain";
    CVexorDoc& classic = OpenOn(data, false, pass + ".wav");
    Pane().TimeFormat = 2;  // seconds, padded with blanks: fields a CSV reader must get back whole
    Detect(gap);
    ASSERT_EQ(Filter().SegmentCount(), 2);
    const std::vector<WaveSegment> sections = Filter().Segments();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"1-Start", "1-End " + Pane().FormatPosition(sections[0].end),
                                                  "2-Start", "2-End " + Pane().FormatPosition(sections[1].end)}));
    EXPECT_NE(m_boxes.LastText().find("2 sections of silence were found and marked."), std::string::npos);

    // Export copies the list to the chosen .csv.
    ASSERT_FALSE(m_dialog->RemovalListPath().empty());
    EXPECT_TRUE(m_dialog->GetDlgItem(CRemoveSilence::kExport)->isEnabled());
    const std::string csv = (m_work / "cuts.csv").string();
    platform::FileDialogResponder::Instance().QueueAnswer(csv);
    const mode_t oldMask = ::umask(022);
    qobject_cast<QAbstractButton*>(m_dialog->GetDlgItem(CRemoveSilence::kExport))->click();
    ::umask(oldMask);
    struct stat st {};
    ASSERT_EQ(::stat(csv.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "the export is the user's file, not a private working list";
    EXPECT_EQ(vxtest::ReadBytes(csv),
              silence::RemovalListText(sections, [&](uint32_t p) { return Pane().FormatPosition(p); }));
    // Read back as CSV, each section is one row of its number and the pane's own position texts.
    if (const auto rows = vxtest::ReadDelimitedWithPython(csv, ',')) {
      ASSERT_EQ(rows->size(), 2 + sections.size());
      for (size_t i = 0; i < sections.size(); ++i) {
        const auto start = static_cast<uint32_t>(sections[i].start), end = static_cast<uint32_t>(sections[i].end);
        EXPECT_EQ((*rows)[2 + i],
                  (std::vector<std::string>{std::to_string(i + 1), Pane().FormatPosition(start),
                                            Pane().FormatPosition(end), Pane().FormatPosition(end - start)}));
      }
    }
    EXPECT_EQ(platform::GetProfileString("VEXOR64", "LastCutSilencePath", ""), csv);

    const std::string result = RemoveClassic();
    ASSERT_FALSE(result.empty());
    const std::string expected = WithoutSections(data, sections, gapBytes);
    EXPECT_TRUE(doctest::SameBytes(doctest::DataBytes(result), expected));
    EXPECT_TRUE(doctest::SameBytes(doctest::WavData(m_source), data)) << "Classic Edit leaves the source";
    // The result's markers stand at the cut points.
    MarkerSlot table[kMaxMarkers] = {};
    int count = 0;
    {
      CWaveBuffer wave;
      ASSERT_EQ(wave.Open(result, true), 0);
      wave.ReadMarkers(table, &count);
    }
    ASSERT_EQ(count, 2);
    EXPECT_EQ(table[0].position, static_cast<uint32_t>(sections[0].start));
    EXPECT_EQ(table[1].position, static_cast<uint32_t>(sections[1].start - (sections[0].end - sections[0].start)) +
                                     gapBytes);
    m_dialog->OnRemoveSilence();
    EXPECT_NE(m_boxes.LastText().find("no silent sections identified"), std::string::npos)
        << "a second Remove needs a new Detect";
    (void)classic;

    // FastEdit: the same cuts, queued in the document's history.
    CVexorDoc& fast = OpenOn(data, true, pass + "-fast.wav");
    auto* cuts = dynamic_cast<CCutList*>(fast.m_SourceWave.GetCutList());
    ASSERT_NE(cuts, nullptr);
    Detect(gap);
    ASSERT_EQ(Filter().SegmentCount(), 2);
    const int editsBefore = cuts->GetEditCount();
    m_dialog->OnRemoveSilence();
    EXPECT_GT(cuts->GetEditCount(), editsBefore);
    EXPECT_EQ(Pane().GetLength(), expected.size());
    EXPECT_EQ(Positions(), (std::vector<uint32_t>{table[0].position, table[1].position}));
    // Stepping back through the history brings the audio back.
    while (cuts->GetEditCount() > editsBefore) fast.OnEditUndo();
    EXPECT_EQ(Pane().GetLength(), data.size());
    Detect(gap);
    m_dialog->OnRemoveSilence();
    fast.OnFileSaveSource();
    EXPECT_TRUE(doctest::SameBytes(doctest::DataBytes(m_source), expected)) << "FastEdit gives Classic Edit's audio";
  }
}

TEST_F(RemoveSilenceTest, DetectAsksBeforeItClearsTheUsersMarkersAndADeletedPairKeepsItsSection) {
  const std::string data = Bursts({1.5, 1.5, 1.5});
  OpenOn(data, false);
  Pane().AddMarker(4000);
  Pane().SetMarkerLabel("my mark", 0);
  m_boxes.Answer({platform::IDNO});
  Detect();
  ASSERT_EQ(Filter().SegmentCount(), 3);
  EXPECT_NE(m_boxes.Shown().front().text.find("already contains markers"), std::string::npos);
  ASSERT_EQ(Pane().MarkerCount, 7) << "the user's marker stays beside the three pairs";
  EXPECT_EQ(Labels().front(), "my mark");
  const std::vector<WaveSegment> sections = Filter().Segments();
  // The user deletes pair 2: Classic Edit keeps that silence.
  Pane().DeleteMarker(3);
  Pane().DeleteMarker(3);
  const std::string result = RemoveClassic();
  EXPECT_TRUE(doctest::SameBytes(doctest::DataBytes(result), WithoutSections(data, {sections[0], sections[2]}, 0)));

  // Yes clears them.
  m_boxes.Answer({platform::IDYES});
  Detect();
  EXPECT_EQ(Pane().MarkerCount, 6);
}

TEST_F(RemoveSilenceTest, MoreSectionsThanMarkersAreAllRemovedInClassicEdit) {
  const std::string data = Bursts(std::vector<double>(60, 1.2), 0.2);
  OpenOn(data, false);
  Detect();
  ASSERT_EQ(Filter().SegmentCount(), 60);
  EXPECT_EQ(m_dialog->MarkedPairs(), 50);
  EXPECT_EQ(Pane().MarkerCount, 100);
  EXPECT_NE(m_boxes.LastText().find("60 sections"), std::string::npos);
  const std::vector<WaveSegment> sections = Filter().Segments();
  const std::string list = vxtest::ReadBytes(m_dialog->RemovalListPath());
  EXPECT_NE(list.find("\r\n60,"), std::string::npos) << "the list holds all 60";
  const std::string result = RemoveClassic();
  EXPECT_TRUE(doctest::SameBytes(doctest::DataBytes(result), WithoutSections(data, sections, 0)));
}

TEST_F(RemoveSilenceTest, RemoveRefusesAnotherFilesWindowAndANewDetectForgetsTheOldList) {
  const std::string data = Bursts({1.5});
  CVexorDoc& first = OpenOn(data, false);
  Detect();
  const std::string list = m_dialog->RemovalListPath();
  ASSERT_TRUE(std::filesystem::exists(list));
  std::unique_ptr<CVexorDoc> keep = std::move(m_doc);
  std::unique_ptr<CVexorViewModel> keepView = std::move(m_view);
  OpenOn(data, false, "other.wav");
  const size_t opened = HeadlessHost().openPaths.size();
  m_dialog->OnRemoveSilence();
  EXPECT_NE(m_boxes.LastText().find("Incorrect file selected"), std::string::npos);
  EXPECT_EQ(HeadlessHost().openPaths.size(), opened);
  vxtest::WriteBytes(list, "stale");
  Detect();
  EXPECT_EQ(vxtest::ReadBytes(list).find("stale"), std::string::npos) << "the old list is gone";
  const std::string second = m_dialog->RemovalListPath();
  delete m_dialog;
  m_dialog = nullptr;
  Settle();
  EXPECT_FALSE(std::filesystem::exists(second)) << "closing deletes the list";
  (void)first;
  m_doc = std::move(keep);
  m_view = std::move(keepView);
}

TEST_F(RemoveSilenceTest, MarkSilenceAsksAboutExistingMarkersAndMarksTheActiveDocument) {
  RegisterFilterMaker(27, MakeFilter<CMarkSilenceFilter>);
  const std::string data = Bursts({1.5, 0.5, 2.0});
  m_source = (m_work / "mark.wav").string();
  doctest::WriteRawWav(m_source, m_format, data);
  CVexorDoc& doc = Open(false);
  Pane().AddMarker(100);
  for (int answer : {platform::IDNO, platform::IDYES}) {
    SCOPED_TRACE(answer);
    CMarkSilence dialog(&doc, [&] { return &doc; });
    dialog.Create(nullptr);
    dialog.Edit(CMarkSilence::kThreshEdit)->SetValue(-60);
    dialog.Edit(CMarkSilence::kLengthEdit)->SetValue(10);
    m_boxes.Answer({answer});
    const size_t before = m_boxes.Count();
    {
      vxtest::FakeFilterRun run(m_source, m_work / "unused.wav");
      dialog.SendCommand(platform::IDOK);
      ASSERT_EQ(run.Calls().size(), 1u);
      EXPECT_EQ(run.Calls()[0].type, 27);
    }
    ASSERT_GT(m_boxes.Count(), before);
    EXPECT_NE(m_boxes.Shown()[before].text.find("already contains markers"), std::string::npos);
    // The two long silences get a marker each, in their middle.
    const std::vector<uint32_t> marks = Positions();
    const size_t kept = answer == platform::IDNO ? 1 : 0;  // the user's marker at 100 stays on No
    ASSERT_EQ(marks.size(), kept + 2);
    EXPECT_GT(marks[kept], 8000u);                         // after the first burst
    EXPECT_LT(marks[kept], 8000u + 24000u);                // within the 1.5 s silence
    EXPECT_GT(marks[kept + 1], 8000u + 24000u + 8000u + 8000u + 8000u);
    EXPECT_FALSE(CMarkSilence::IsRunning());
    EXPECT_EQ(platform::GetProfileInt("MarkSilence", "Thresh", 0), -60);
    EXPECT_EQ(platform::GetProfileInt("MarkSilence", "Length", 0), 10);
  }
}

}  // namespace
