// The video document and view offscreen over clips that ffmpeg makes: the picture, the slider and
// the timer, start and end points, the texts of the status bar and the cursor window, the command
// table's enabling, the position far into a long clip, the end of the stream, and Extract Audio
// against ffmpeg's own extraction of the same stretch.
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "codecs/ExternalConverters.h"
#include "codecs/gui/VideoView.h"
#include "codecs/video/VideoTimes.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "support/Buttons.h"
#include "ui/UiTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace codecsgui;
using vxtest::RunTool;

class VideoViewTest : public vxtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (!vxtest::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    SetCodecHelperFolder(VX_HELPER_DIR);
  }
  void TearDown() override {
    m_view.reset();
    m_doc.reset();
    CVXVideoView::SetOpenDocument(nullptr);
    g_Busy = 0;
    UiTest::TearDown();
  }
  fs::path MakeClip(const std::string& name, const std::string& source = "testsrc=size=320x240:rate=25:duration=4",
                    double seconds = 4) {
    const fs::path clip = m_temp / name;
    EXPECT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds), "-c:v", "libx264",
                       "-pix_fmt", "yuv420p", "-c:a", "aac", clip.string()}),
              0);
    return clip;
  }
  void Open(const fs::path& clip) {
    m_doc = std::make_unique<CVxVideoDoc>();
    ASSERT_TRUE(m_doc->OnOpenDocument(clip.string()));
    m_doc->SetPathName(clip.string());
    m_view.reset(new CVXVideoView(m_doc.get()));
    m_view->resize(700, 560);
    m_view->show();
    QApplication::processEvents();
  }
  // Waits until the view shows the picture stamped `time`.
  bool ShowsPictureAt(int64_t time) {
    return vxtest::WaitUntil([&] { return m_view->Area()->Frame() && m_view->Area()->Frame()->time == time; },
                             [] { QApplication::processEvents(); });
  }
  // Clicks one of the view's buttons.
  void Press(unsigned id) { vxtest::ClickButton(m_view->Button(id)); }
  // Lets the view's position timer tick once.
  void RunPositionTimer() {
    auto* timer = m_view->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(timer, nullptr);
    int ticks = 0;
    const QMetaObject::Connection counter = QObject::connect(timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer->start(1);
    EXPECT_TRUE(vxtest::WaitUntil([&ticks] { return ticks >= 1; }, [] { QApplication::processEvents(); }));
    timer->stop();
    QObject::disconnect(counter);
  }
  ui::CCmdUI Update(unsigned id) {
    ui::CCmdUI state(id);
    if (!m_view->OnUpdateCmdUI(state)) m_doc->OnUpdateCmdUI(state);
    return state;
  }
  std::unique_ptr<CVxVideoDoc> m_doc;
  std::unique_ptr<CVXVideoView> m_view;
};

TEST_F(VideoViewTest, ShowsTheFirstPictureFittedWithItsTextsAndTheSliderFollowsTheTimerUnlessHeld) {
  Open(MakeClip("clip.mp4"));
  ASSERT_TRUE(ShowsPictureAt(0));
  // The picture is fitted into the area with the insets; the margins stay around it.
  const QRect area = m_view->Area()->geometry();
  EXPECT_EQ(area.left(), 10);
  EXPECT_EQ(m_view->Slider()->geometry().top(), area.bottom() + 1 + 4);
  EXPECT_EQ(m_view->Button(IDC_VIDEO_SET_START)->geometry().top(), m_view->Slider()->geometry().bottom() + 1 + 4);
  const vxvideo::VideoRect fitted = m_doc->videoRect();
  EXPECT_EQ(fitted, vxvideo::FitVideoRect(320, 240, {0, 0, area.width(), area.height()}, true));
  // The picture comes at the size it is shown at; at a new size the same picture comes again.
  auto atSize = [&](const vxvideo::VideoRect& r) {
    return vxtest::WaitUntil(
        [&] {
          const vxvideo::VideoFramePtr f = m_view->Area()->Frame();
          return f && f->time == 0 && f->width == r.Width() && f->height == r.Height();
        },
        [] { QApplication::processEvents(); });
  };
  EXPECT_TRUE(atSize(fitted));
  m_view->resize(460, 420);
  QApplication::processEvents();
  ASSERT_NE(m_doc->videoRect(), fitted);
  EXPECT_TRUE(atSize(m_doc->videoRect()));
  m_view->resize(700, 560);
  QApplication::processEvents();
  EXPECT_EQ(m_view->Slider()->maximum(), 1000);
  EXPECT_EQ(m_view->Slider()->tickInterval(), 20);

  ui::IndicatorSource texts = m_view->GetIndicatorSource();
  EXPECT_EQ(texts.kind, ui::ViewKind::Video);
  EXPECT_EQ(texts.frameSize, "320x240");
  EXPECT_DOUBLE_EQ(texts.frameRate, 25.0);
  EXPECT_EQ(texts.videoPosition, "   0.0ms");
  EXPECT_EQ(texts.videoStart, "   0.0ms");
  EXPECT_EQ(texts.videoEnd, vxvideo::FormatMediaTime(m_doc->getDuration()));

  // The timer puts the slider where the player is.
  m_doc->setPosition(m_doc->getDuration() / 2);
  ASSERT_TRUE(ShowsPictureAt(20000000));
  RunPositionTimer();
  EXPECT_EQ(m_view->Slider()->value(), 500);
  EXPECT_EQ(m_view->GetIndicatorSource().videoPosition, vxvideo::FormatMediaTime(m_doc->getDuration() / 2));
  // While the user holds the slider the timer leaves it alone; letting go seeks there.
  m_view->Slider()->setSliderDown(true);
  m_view->Slider()->setSliderPosition(250);
  m_doc->setPosition(0);
  RunPositionTimer();
  EXPECT_EQ(m_view->Slider()->value(), 250);
  m_view->Slider()->setSliderDown(false);
  EXPECT_EQ(m_doc->getPositionPermille(), 250);
  // Keys on the slider seek at once.
  m_view->Slider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(m_doc->getPositionPermille(), 300);
}

TEST_F(VideoViewTest, StartAndEndPointsMakeTheSelectionAndTheCommandsAreEnabledByThePlayersState) {
  Open(MakeClip("clip.mp4"));
  const int64_t duration = m_doc->getDuration();
  m_doc->setPosition(10000000);
  Press(IDC_VIDEO_SET_START);
  m_doc->setPosition(30000000);
  Press(IDC_VIDEO_SET_END);
  EXPECT_EQ(m_view->Slider()->SelectionStart(), static_cast<int>(10000000LL * 1000 / duration));
  EXPECT_EQ(m_view->Slider()->SelectionEnd(), static_cast<int>(30000000LL * 1000 / duration));
  std::string start, end, length;
  m_view->FormatSelectionTimes(&start, &end, &length);
  EXPECT_EQ(start, "00:01.0000");
  EXPECT_EQ(end, "00:03.0000");
  EXPECT_EQ(length, "00:02.0000");
  Press(IDC_VIDEO_GO_START);
  ASSERT_TRUE(ShowsPictureAt(10000000));
  Press(IDC_VIDEO_GO_END);
  ASSERT_TRUE(ShowsPictureAt(30000000));

  // Stopped: play on, pause and stop off and checked; seeking commands on; no camera.
  EXPECT_TRUE(Update(ID_PLAY_FILE).m_enabled);
  EXPECT_FALSE(Update(ID_PLAY_FILE).m_checked.value_or(false));
  for (unsigned id : {ID_PAUSE_FILE, ID_STOP_FILE}) {
    EXPECT_FALSE(Update(id).m_enabled) << id;
    EXPECT_TRUE(Update(id).m_checked.value_or(false)) << id;
  }
  for (unsigned id :
       {ID_REWIND_FILE, ID_FAST_FORWARD_TO_END, ID_FAST_FORWARD, ID_NUDGE_END_RIGHT, ID_SKIP_BACK, ID_NUDGE_END_LEFT,
        ID_PAGE_FORWARD, ID_PAGE_BACK, ID_NEXT_PANE, ID_PREV_PANE, ID_PLAY_STOP, ID_VIDEO_EXTRACT_AUDIO})
    EXPECT_TRUE(Update(id).m_enabled) << id;
  EXPECT_FALSE(Update(ID_VIDEO_ADJUST_CAMERA).m_enabled);
  // The seek commands move by their steps from 3 s.
  const std::pair<unsigned, int64_t> steps[] = {{ID_FAST_FORWARD, 30400000},
                                                {ID_NUDGE_END_LEFT, 30000000},
                                                {ID_PAGE_BACK, 20000000},
                                                {ID_NEXT_PANE, duration},
                                                {ID_PREV_PANE, duration - 100000000 > 0 ? duration - 100000000 : 0},
                                                {ID_REWIND_FILE, 0},
                                                {ID_FAST_FORWARD_TO_END, duration}};
  for (const auto& [id, expected] : steps) {
    ASSERT_TRUE(m_doc->OnCmdMsg(id)) << id;
    EXPECT_EQ(m_doc->getPosition(), expected) << id;
  }
  // Playing: play checked, pause and stop on; stopping holds the picture.
  m_doc->seekToStart();
  ASSERT_TRUE(m_doc->OnCmdMsg(ID_PLAY_FILE));
  EXPECT_TRUE(Update(ID_PLAY_FILE).m_checked.value_or(false));
  EXPECT_TRUE(Update(ID_PAUSE_FILE).m_enabled);
  EXPECT_EQ(m_doc->GetWindowTitle(), "clip.mp4");
  ASSERT_TRUE(m_doc->OnCmdMsg(ID_STOP_FILE));
  EXPECT_FALSE(m_doc->isRunning());
  EXPECT_EQ(m_doc->GetWindowTitle(), "clip.mp4");
}

TEST_F(VideoViewTest, TheEndOfTheStreamStopsOnTheLastPictureAndEveryQueuedEventIsTaken) {
  Open(MakeClip("clip.mp4"));
  m_doc->setPacing(false);
  m_doc->run();
  ASSERT_TRUE(vxtest::WaitUntil([&] { return !m_doc->isRunning(); }));
  ASSERT_TRUE(ShowsPictureAt(39600000));
  long code = 0;
  EXPECT_FALSE(m_doc->getEvent(&code, nullptr, nullptr));  // the view took the completion
  EXPECT_EQ(m_view->Slider()->value(), 1000);
}

TEST_F(VideoViewTest, ThePositionReadsRightFarIntoALongClipAndScaleVideoIsKept) {
  Open(MakeClip("long.mp4", "testsrc=size=64x48:rate=1:duration=520", 520));
  m_doc->setPosition(5000000000);  // 500 s: past what 32 bits of 100-ns units hold
  EXPECT_EQ(m_doc->GetWindowTitle(), "long.mp4");
  EXPECT_EQ(m_view->FormatPosition(), "08:20.0000");

  ASSERT_TRUE(m_view->ScaleVideo());
  ASSERT_TRUE(m_view->OnCmdMsg(IDC_SCALE_VIDEO));
  EXPECT_EQ(platform::GetProfileInt("Video", "ScaleVideo", 1), 0);
  // Not scaled: the picture at its own size in the area's corner.
  EXPECT_EQ(m_doc->videoRect(), (vxvideo::VideoRect{0, 0, 64, 48}));
  m_view.reset(new CVXVideoView(m_doc.get()));
  EXPECT_FALSE(m_view->ScaleVideo());
}

// The samples of a 16-bit wave file as numbers (its first channel).
std::vector<double> Samples(const fs::path& wav, int* channels) {
  const std::string bytes = vxtest::ReadBytes(wav);
  size_t at = 12;
  *channels = 1;
  while (at + 8 <= bytes.size()) {
    uint32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "fmt ") == 0) {
      uint16_t c;
      std::memcpy(&c, bytes.data() + at + 10, 2);
      *channels = c;
    }
    if (bytes.compare(at, 4, "data") == 0) {
      std::vector<double> out;
      for (size_t i = at + 8; i + 2 <= at + 8 + size && i + 2 <= bytes.size(); i += 2 * *channels) {
        int16_t s;
        std::memcpy(&s, bytes.data() + i, 2);
        out.push_back(s);
      }
      return out;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

TEST_F(VideoViewTest, ExtractAudioBetweenThePointsMatchesFfmpegAndOpensTheWave) {
  const fs::path clip = MakeClip("clip.mp4");
  Open(clip);
  std::vector<std::string> opened;
  CVXVideoView::SetOpenDocument([&](const std::string& path) {
    opened.push_back(path);
    return true;
  });
  vxtest::FileDialogRecorder dialogs;

  // Busy: refused before anything else.
  g_Busy = 1;
  Press(IDC_VIDEO_EXTRACT);
  EXPECT_EQ(m_boxes.LastText(),
            "A process is already running. Please stop all other processing before starting this operation.");
  EXPECT_TRUE(dialogs.Shown().empty());
  g_Busy = 0;

  // A start after the end is refused with a message, before a file is asked for.
  m_doc->setPosition(30000000);
  Press(IDC_VIDEO_SET_START);
  m_doc->setPosition(10000000);
  Press(IDC_VIDEO_SET_END);
  EXPECT_EQ(m_view->GetIndicatorSource().videoSelection, "--:--:--:--");
  Press(IDC_VIDEO_EXTRACT);
  EXPECT_NE(m_boxes.LastText().find("start point is after the end point"), std::string::npos);
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_TRUE(opened.empty());

  struct Case {
    int64_t start, end;
    std::vector<std::string> ffmpegRange;
  } cases[] = {
      {10000000, 30000000, {"-ss", "1", "-to", "3"}},
      {15000000, 0, {"-ss", "1.5"}},  // an end below 1 ms: from the start point to the track's end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    m_doc->setPosition(c.end);
    Press(IDC_VIDEO_SET_END);
    m_doc->setPosition(c.start);
    Press(IDC_VIDEO_SET_START);
    const fs::path out = m_temp / ("part" + std::to_string(c.start) + ".wav");
    dialogs.Answer(out.string());
    Press(IDC_VIDEO_EXTRACT);
    ASSERT_FALSE(dialogs.Shown().empty());
    const platform::FileDialogRequest request = dialogs.Shown().back();
    EXPECT_EQ(request.defaultExtension, "wav");
    EXPECT_EQ(fs::path(request.initialName).filename(), "clip.wav");
    EXPECT_TRUE(request.flags & platform::OFN_OVERWRITEPROMPT);
    ASSERT_EQ(opened.size(), static_cast<size_t>(&c - cases + 1)) << m_boxes.LastText();
    EXPECT_EQ(opened.back(), out.string());
    EXPECT_TRUE(m_view->Button(IDC_VIDEO_EXTRACT)->isEnabled());

    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), c.ffmpegRange.begin(), c.ffmpegRange.end());
    const fs::path reference = m_temp / ("ref" + std::to_string(c.start) + ".wav");
    argv.insert(argv.end(), {"-i", clip.string(), "-vn", "-c:a", "pcm_s16le", reference.string()});
    ASSERT_EQ(RunTool(argv), 0);
    int ours = 0, theirs = 0;
    const std::vector<double> a = Samples(out, &ours), b = Samples(reference, &theirs);
    ASSERT_FALSE(a.empty());
    EXPECT_NEAR(static_cast<double>(a.size()), static_cast<double>(b.size()), 1024.0);  // one AAC frame
    EXPECT_GT(Correlation(a, b), 0.99);
  }
}

}  // namespace
