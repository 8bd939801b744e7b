// Video files in the program as it starts, opened as a user opens them: File > Open, a file type
// chosen in the dialog, the name typed into its file-name box and Open pressed. Any file in which
// FFmpeg finds moving pictures opens as video whatever its name; the window's title is the file's
// name while the position goes to the status bar; a clip cut short stops on its last picture with
// one message saying the file is damaged; Extract Audio on a clip without sound says so once; Fast
// Forward steps to the picture at each step's time, and the view gets its pictures at its size;
// steps back (after playing, across key frames, after a seek elsewhere) paint the right picture, and
// playing on after them goes on from there.
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionSlider>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "codecs/ExternalConverters.h"
#include "codecs/gui/VideoView.h"
#include "codecs/video/VideoTimes.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

// Every picture of `clip` as ffmpeg decodes it, scaled to `width` x `height` (0xAARRGGBB).
std::vector<std::vector<uint32_t>> FfmpegPictures(const std::string& clip, int width, int height) {
  std::string raw;
  const std::string scale = "scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=bilinear";
  EXPECT_EQ(
      RunTool({"ffmpeg", "-v", "error", "-i", clip, "-vf", scale, "-f", "rawvideo", "-pix_fmt", "bgra", "-"}, &raw), 0);
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<std::vector<uint32_t>> pictures(raw.size() / (size * 4), std::vector<uint32_t>(size));
  for (size_t i = 0; i < pictures.size(); ++i) std::memcpy(pictures[i].data(), raw.data() + i * size * 4, size * 4);
  return pictures;
}

double MeanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16}) sum += std::abs(int((a[i] >> shift) & 0xff) - int((b[i] >> shift) & 0xff));
  return sum / static_cast<double>(a.size() * 3);
}

class VideoFilesTest : public AudioAppTest {
 protected:
  void SetUp() override {
    AudioAppTest::SetUp();
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    StartProgramAsUsersDo(m_app);
    // The splash stays up in tests and takes the first key or click: the user clicks it away.
    if (app::CSplashWnd* splash = app::CSplashWnd::Current()) QTest::mouseClick(splash, Qt::LeftButton);
    Settle();
    ASSERT_EQ(app::CSplashWnd::Current(), nullptr);
  }

  // A 2-s 160x120 clip with a tone, made by ffmpeg with these output options.
  std::string MakeClip(const std::string& name, const std::vector<std::string>& options) {
    fs::create_directories(m_temp / "clips");
    const std::string path = (m_temp / "clips" / name).string();
    std::vector<std::string> argv = {"ffmpeg", "-v",    "error", "-y",
                                     "-f",     "lavfi", "-i",    "testsrc=size=160x120:rate=25:duration=2",
                                     "-f",     "lavfi", "-i",    "sine=duration=2"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(path);
    EXPECT_EQ(RunTool(argv), 0) << name;
    return path;
  }

  // File > Open: the file type whose name starts with `type` is chosen from the dialog's list with
  // the keyboard, `path` typed into the file-name box and Open clicked. Every window that comes up
  // is answered, so a dialog that does not take the name fails the test instead of hanging it.
  void OpenThroughTheDialog(const std::string& path, const QString& type) {
    m_qtBoxes.clear();
    ModalAnswer qtBox(ModalAnswer::Of<QMessageBox>(), [this](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      m_qtBoxes.push_back(box->text().toStdString());
      box->reject();
    });
    bool stillOpen = false;
    ModalAnswer answer(ModalAnswer::Of<QFileDialog>(), [&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      m_filters = dialog->nameFilters();
      m_startFolder = dialog->directory().absolutePath().toStdString();
      auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
      QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
      if (types && name && open) {
        m_startName = name->text().toStdString();
        // A window manager gives the new dialog the keyboard; the test platform leaves it with the
        // main window unless asked.
        dialog->activateWindow();
        if (!WaitUntil([&] { return QApplication::activeWindow() == dialog; }, [] { QApplication::processEvents(); }))
          ADD_FAILURE() << "the Open dialog never became the active window";
        const int index = types->findText(type, Qt::MatchStartsWith);
        QTest::keyClick(types, Qt::Key_Home);
        for (int i = 0; i < index; ++i) QTest::keyClick(types, Qt::Key_Down);
        // The dialog applies the type to its folder's listing once the event loop turns, as it does
        // between a user's keys.
        Settle();
        QTest::mouseClick(name, Qt::LeftButton);
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QString::fromStdString(path));
        // A click may only close the name box's completion list (which can come up late, once the
        // folder is read): the user clicks again.
        for (int attempt = 0; attempt < 3 && dialog->isVisible(); ++attempt) {
          ClickButton(open);
          QApplication::processEvents();
        }
      }
      stillOpen = dialog->isVisible();
      if (stillOpen) dialog->reject();
    });
    Frame()->UpdateCommandUI();
    Frame()->Action(ID_FILE_OPEN)->trigger();
    Settle();
    ASSERT_TRUE(answer.Answered()) << "no Open dialog came up";
    EXPECT_TRUE(m_qtBoxes.empty()) << m_qtBoxes.front();
    ASSERT_FALSE(stillOpen) << "the Open dialog did not take " << path;
  }

  codecsgui::CVXVideoView* ActiveVideoView() { return dynamic_cast<codecsgui::CVXVideoView*>(Frame()->ActiveView()); }

  // Waits for `view` to paint picture `index` (of `count`, 25 a second) of `clip` at its picture
  // size, then checks that its pixels are that picture's: closer to ffmpeg's picture `index` than
  // to any picture near it.
  void ExpectPainted(codecsgui::CVXVideoView* view, const std::string& clip, int count, int index) {
    constexpr int64_t kStep = 400000;
    const vxvideo::VideoRect rect = view->Document()->videoRect();
    vxvideo::VideoFramePtr f;
    if (!WaitUntil(
            [&] {
              f = view->Area()->Frame();
              return f && f->time == index * kStep && f->width == rect.Width() && f->height == rect.Height();
            },
            Settle)) {
      ADD_FAILURE() << "picture " << index << " never painted; painted " << (f ? f->time : -1);
      return;
    }
    auto& pictures = m_references[{clip, f->width, f->height}];
    if (pictures.empty()) pictures = FfmpegPictures(clip, f->width, f->height);
    ASSERT_EQ(pictures.size(), static_cast<size_t>(count));
    const double own = MeanDifference(f->pixels, pictures[index]);
    EXPECT_LT(own, 3.0) << "picture " << index;
    for (int other = std::max(0, index - 3); other <= std::min(count - 1, index + 3); ++other) {
      if (other != index) {
        EXPECT_LT(own, MeanDifference(f->pixels, pictures[other])) << index << " vs " << other;
      }
    }
  }

  // Drags the position slider of `view` to `permille` as a user does.
  static void DragSlider(codecsgui::CVXVideoView* view, int permille) {
    QSlider* slider = view->Slider();
    slider->setSliderDown(true);
    slider->setSliderPosition(permille);
    slider->setSliderDown(false);
  }
  std::string ActiveTitle() { return Frame()->ActiveChild()->windowTitle().toStdString(); }

  QStringList m_filters;
  std::string m_startFolder, m_startName;
  std::vector<std::string> m_qtBoxes;
  std::map<std::tuple<std::string, int, int>, std::vector<std::vector<uint32_t>>> m_references;
};

TEST_F(VideoFilesTest, EveryFileWithMovingPicturesOpensAsVideoUnderItsOwnName) {
  const struct Case {
    std::string path;
    QString type;
  } cases[] = {
      {MakeClip("clip.webm", {"-c:v", "libvpx", "-c:a", "libopus"}), "Video Files"},
      {MakeClip("clip.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}), "Video Files"},
      {MakeClip("clip.ts", {"-c:v", "mpeg2video", "-c:a", "mp2"}), "Video Files"},
      {MakeClip("clip.3gp", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}), "Video Files"},
      // Named as something else, or with no extension at all: only "All files" lists them, and they
      // are videos all the same (no ".wav" is added to a name typed without one).
      {MakeClip("clip.dat", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mp4"}), "All files"},
      {MakeClip("evidence", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "matroska"}), "All files"},
  };
  // On a fresh profile (no Documents folder yet) the dialog starts in the nearest folder that
  // exists, with nothing in its file-name box; after a video it starts in that video's folder.
  std::string folder;
  for (const Case& c : cases) {
    const std::string name = fs::path(c.path).filename().string();
    SCOPED_TRACE(name);
    const size_t windows = Frame()->Children().size();
    OpenThroughTheDialog(c.path, c.type);
    EXPECT_TRUE(fs::is_directory(m_startFolder)) << m_startFolder;
    if (!folder.empty()) {
      EXPECT_EQ(m_startFolder, folder);
    }
    EXPECT_EQ(m_startName, "");
    folder = fs::path(c.path).parent_path().string();
    const QString video = m_filters.filter("Video Files").join("");
    for (const char* pattern : {"*.webm", "*.mkv", "*.ts", "*.3gp", "*.m4v"})
      EXPECT_TRUE(video.contains(pattern)) << pattern;
    EXPECT_EQ(m_filters.filter(QRegularExpression("^All files.*moving pictures.*\\(\\*\\)$")).size(), 1)
        << m_filters.join("|").toStdString();

    ASSERT_EQ(Frame()->Children().size(), windows + 1) << m_boxes.LastText();
    codecsgui::CVXVideoView* view = ActiveVideoView();
    ASSERT_NE(view, nullptr) << "opened, but not as video";
    EXPECT_EQ(view->FormatFrameSize(), "160x120");
    EXPECT_EQ(ActiveTitle(), name + "[*]");
  }
  EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
}

TEST_F(VideoFilesTest, AClipCutShortStopsOnItsLastPictureAndSaysOnceThatItIsDamaged) {
  const std::string bytes = ReadBytes(MakeClip("whole.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}));
  const std::string cut = (m_temp / "cut.mkv").string();
  WriteBytes(cut, bytes.substr(0, bytes.size() / 2));
  OpenThroughTheDialog(cut, "Video Files");
  codecsgui::CVXVideoView* view = ActiveVideoView();
  ASSERT_NE(view, nullptr);
  codecsgui::CVxVideoDoc* doc = view->Document();
  const int64_t declared = doc->getDuration();
  ASSERT_GT(declared, 15000000) << "the file still declares its whole length";

  // Play, as the toolbar button and the space bar do; the title never changes while it plays.
  std::set<std::string> titles;
  Frame()->UpdateCommandUI();
  Frame()->Action(ID_PLAY_FILE)->trigger();
  ASSERT_TRUE(WaitUntil([&] { return m_boxes.Count() > 0 && !doc->isRunning(); },
                        [&] {
                          QApplication::processEvents();
                          titles.insert(ActiveTitle());
                        }));
  Settle();
  EXPECT_EQ(titles, std::set<std::string>{"cut.mkv[*]"});
  EXPECT_EQ(m_boxes.Count(), 1u) << "one message, not one per error";
  EXPECT_NE(m_boxes.LastText().find("damaged"), std::string::npos) << m_boxes.LastText();
  EXPECT_NE(m_boxes.LastText().find(cut), std::string::npos) << m_boxes.LastText();

  // It stays on the last picture it could show, well before the length the file declares, and the
  // status bar's position pane says where.
  const vxvideo::VideoFramePtr last = view->Area()->Frame();
  ASSERT_NE(last, nullptr);
  EXPECT_GT(last->time, 0);
  EXPECT_EQ(doc->getPosition(), last->time);
  EXPECT_LT(doc->getPosition(), declared * 3 / 4);
  EXPECT_LT(view->Slider()->value(), 750);
  const QString position = QString::fromStdString(vxvideo::FormatMediaTime(last->time));
  EXPECT_TRUE(WaitUntil([&] { return Frame()->IndicatorPane(ID_INDICATOR_CURSOR)->text() == position; }, Settle))
      << Frame()->IndicatorPane(ID_INDICATOR_CURSOR)->text().toStdString() << " for " << position.toStdString();
  EXPECT_EQ(ActiveTitle(), "cut.mkv[*]");
}

TEST_F(VideoFilesTest, FastForwardStepsToThePictureAtEachStepAndTheViewGetsPicturesAtItsSize) {
  OpenThroughTheDialog(MakeClip("steps.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}), "Video Files");
  codecsgui::CVXVideoView* view = ActiveVideoView();
  ASSERT_NE(view, nullptr);
  codecsgui::CVxVideoDoc* doc = view->Document();
  auto shows = [&](int64_t time, const vxvideo::VideoRect& size) {
    return WaitUntil(
        [&] {
          const vxvideo::VideoFramePtr f = view->Area()->Frame();
          return f && f->time == time && f->width == size.Width() && f->height == size.Height();
        },
        Settle);
  };
  ASSERT_TRUE(shows(0, doc->videoRect()));
  // Each Fast Forward goes 40 ms on: with 25 pictures a second, the next picture each time.
  for (int64_t step = 1; step <= 5; ++step) {
    Trigger(ID_FAST_FORWARD);
    ASSERT_TRUE(shows(step * 400000, doc->videoRect())) << "step " << step;
  }
  // The picture is fitted into the area keeping its shape, and comes at the size it is shown at.
  const vxvideo::VideoRect before = doc->videoRect();
  EXPECT_NEAR(static_cast<double>(before.Width()) / before.Height(), 160.0 / 120.0, 0.05);
  // A larger window: the same picture again, at the new size.
  Frame()->ActiveChild()->resize(Frame()->ActiveChild()->size() + QSize(160, 100));
  Settle();
  ASSERT_NE(doc->videoRect(), before);
  EXPECT_TRUE(shows(2000000, doc->videoRect()));
  EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
}

TEST_F(VideoFilesTest, StepsBackPaintThePictureAtEachStepsTimeAndPlayingGoesOnFromThere) {
  // 2 s of a pattern that moves in every picture, 25 a second (one per 40-ms step), a key frame
  // every 30 pictures with pictures predicted from both sides between them.
  const std::string clip = MakeClip("back.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "30", "-bf", "2"});
  OpenThroughTheDialog(clip, "Video Files");
  codecsgui::CVXVideoView* view = ActiveVideoView();
  ASSERT_NE(view, nullptr);
  codecsgui::CVxVideoDoc* doc = view->Document();
  constexpr int64_t kStep = 400000;
  constexpr int kLast = 49;  // the 2-s clip's last picture
  auto paints = [&](int index) { ExpectPainted(view, clip, kLast + 1, index); };

  // Played to the end, it stops on the last picture; each step back goes one picture back, past
  // the pictures just played and then back across key frames.
  Trigger(ID_PLAY_FILE);
  ASSERT_TRUE(WaitUntil([&] { return !doc->isRunning(); }, Settle));
  paints(kLast);
  int index = 50;  // the position is the end: 2.0 s
  for (int step = 0; step < 40; ++step) {
    SCOPED_TRACE(step);
    Trigger(ID_SKIP_BACK);
    paints(--index);
  }
  // Forward again, then back over the same pictures.
  for (int step = 0; step < 4; ++step) {
    Trigger(ID_FAST_FORWARD);
    paints(++index);
  }
  for (int step = 0; step < 6; ++step) {
    Trigger(ID_SKIP_BACK);
    paints(--index);
  }
  // A larger window while a step back's picture is on screen: the same picture at the new size.
  const vxvideo::VideoRect before = doc->videoRect();
  Frame()->ActiveChild()->resize(Frame()->ActiveChild()->size() + QSize(120, 90));
  Settle();
  ASSERT_NE(doc->videoRect(), before);
  paints(index);
  Trigger(ID_SKIP_BACK);
  paints(--index);

  // Rewind to the start, a second on, and steps back from there.
  Trigger(ID_REWIND_FILE);
  paints(0);
  Trigger(ID_PAGE_FORWARD);
  index = 25;
  paints(index);
  for (int step = 0; step < 6; ++step) {
    Trigger(ID_SKIP_BACK);
    paints(--index);
  }

  // Dragged along the position slider, then steps back from there across a key frame: the first
  // steps come from the pictures decoded on the way to the seek target, the later ones from those
  // decoded before them while the player waited, or from the key frame when the steps came sooner.
  DragSlider(view, 900);
  index = 45;
  paints(index);
  for (int step = 0; step < 40; ++step) {
    SCOPED_TRACE(step);
    Trigger(ID_SKIP_BACK);
    paints(--index);
  }

  // Playing goes on from the picture on screen: the first new picture is one of those right after it.
  const int64_t from = index * kStep;
  Trigger(ID_PLAY_FILE);
  vxvideo::VideoFramePtr next;
  ASSERT_TRUE(WaitUntil([&] { return (next = view->Area()->Frame()) && next->time != from; }, Settle));
  EXPECT_GT(next->time, from);
  EXPECT_LE(next->time, from + 4 * kStep);
  ASSERT_TRUE(WaitUntil([&] { return !doc->isRunning(); }, Settle));
  paints(kLast);
  EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
}

// A seek into a long group of pictures (one key frame for 6 s) and steps back right after it, each
// pressed as soon as the picture before shows, then two pressed at once: every step paints the
// picture before, across the key frame into the group before it, whether the step finds its picture
// kept, waits for the pictures being decoded in the background or decodes it itself; and so again
// after a seek elsewhere and back.
TEST_F(VideoFilesTest, StepsBackRightAfterASeekPaintEachPictureBeforeAcrossALongGroupsKeyFrame) {
  // 8 s of a pattern that moves in every picture, 25 a second, 16:9, key frames only at 0 and 6 s
  // (pictures 0 and 150), pictures predicted from both sides between them.
  const std::string clip = (m_temp / "long_group.mp4").string();
  ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=8",
                     "-c:v", "libx264", "-pix_fmt", "yuv420p", "-bf", "3", "-x264-params",
                     "keyint=150:min-keyint=150:scenecut=0", clip}),
            0);
  constexpr int kPictures = 200;
  OpenThroughTheDialog(clip, "Video Files");
  codecsgui::CVXVideoView* view = ActiveVideoView();
  ASSERT_NE(view, nullptr);
  auto paints = [&](int index) { ExpectPainted(view, clip, kPictures, index); };
  // The first picture after opening.
  paints(0);

  // Ten pictures after the second key frame, then 30 steps back across it.
  DragSlider(view, 800);
  int index = 160;
  paints(index);
  for (int step = 0; step < 30; ++step) {
    SCOPED_TRACE(step);
    Trigger(ID_SKIP_BACK);
    paints(--index);
  }
  // Two steps pressed before the first one's picture shows: the second one's picture is painted.
  Trigger(ID_SKIP_BACK);
  Trigger(ID_SKIP_BACK);
  index -= 2;
  paints(index);

  // Elsewhere in the first group, back a few pictures, then back to the same place after the key
  // frame and across it again.
  DragSlider(view, 300);
  index = 60;
  paints(index);
  for (int step = 0; step < 5; ++step) {
    Trigger(ID_SKIP_BACK);
    paints(--index);
  }
  DragSlider(view, 800);
  index = 160;
  paints(index);
  for (int step = 0; step < 14; ++step) {
    SCOPED_TRACE(step);
    Trigger(ID_SKIP_BACK);
    paints(--index);
  }
  EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
}

// A click on the position slider's track, away from its handle, goes to the place clicked, whether
// the clip stands or plays; the handle, the status bar's position and the picture agree.
TEST_F(VideoFilesTest, AClickOnTheSlidersTrackGoesToThePlaceClicked) {
  OpenThroughTheDialog(MakeClip("click.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}), "Video Files");
  codecsgui::CVXVideoView* view = ActiveVideoView();
  ASSERT_NE(view, nullptr);
  codecsgui::CVxVideoDoc* doc = view->Document();
  codecsgui::CVideoSlider* slider = view->Slider();
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
  const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
  // The point of the track that stands for `permille`, as the handle's centre would be there.
  auto pointAt = [&](int permille) {
    const int span = groove.width() - handle.width();
    return QPoint(groove.left() + handle.width() / 2 + QStyle::sliderPositionFromValue(0, 1000, permille, span),
                  groove.center().y());
  };
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "playing" : "standing");
    Trigger(ID_REWIND_FILE);
    ASSERT_TRUE(WaitUntil([&] { return doc->getPosition() == 0 && slider->value() == 0; }, Settle));
    if (playing) Trigger(ID_PLAY_FILE);
    ASSERT_FALSE(handle.contains(pointAt(750)));
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, pointAt(750));
    if (playing) {
      Frame()->UpdateCommandUI();
      // (A loaded machine may have played it to the end already.)
      if (Frame()->Action(ID_PAUSE_FILE)->isEnabled()) Frame()->Action(ID_PAUSE_FILE)->trigger();
    }
    // Where it went: three quarters in (and, playing, as far on as it played since).
    const int64_t whole = doc->getDuration();
    auto near = [&](int64_t time) { return time >= whole * 74 / 100 && time <= whole * (playing ? 100 : 80) / 100; };
    EXPECT_TRUE(WaitUntil([&] { return near(doc->getPosition()); }, Settle)) << doc->getPosition() << " of " << whole;
    EXPECT_TRUE(WaitUntil(
        [&] {
          const vxvideo::VideoFramePtr f = view->Area()->Frame();
          return f && near(f->time) && !doc->isRunning();
        },
        Settle));
    view->OnPositionTimer();
    EXPECT_EQ(slider->value(), doc->getPositionPermille());
    EXPECT_EQ(Frame()->IndicatorPane(ID_INDICATOR_CURSOR)->text().toStdString(),
              vxvideo::FormatMediaTime(doc->getPosition()));
  }
  EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
}

// Played to its end, a clip shows its last picture with the position at its end: the handle at the
// right end and the status bar's position saying the clip's length, and so they stay.
TEST_F(VideoFilesTest, PlayedToItsEndThePictureAndThePositionAgree) {
  OpenThroughTheDialog(MakeClip("end.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}), "Video Files");
  codecsgui::CVXVideoView* view = ActiveVideoView();
  ASSERT_NE(view, nullptr);
  codecsgui::CVxVideoDoc* doc = view->Document();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "played again from the end" : "played from the start");
    Trigger(ID_PLAY_FILE);
    ASSERT_TRUE(WaitUntil([&] { return !doc->isRunning() && view->Area()->Frame() && view->Area()->Frame()->time > 0; },
                          Settle));
    // The view's timer has ticked a few times since.
    QTest::qWait(700);
    Settle();
    EXPECT_EQ(view->Area()->Frame()->time, 49 * 400000) << "the last picture";
    EXPECT_EQ(doc->getPosition(), doc->getDuration());
    EXPECT_EQ(view->Slider()->value(), 1000);
    EXPECT_EQ(Frame()->IndicatorPane(ID_INDICATOR_CURSOR)->text().toStdString(),
              vxvideo::FormatMediaTime(doc->getDuration()));
  }
  EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
}

// File > Close Source and Ctrl+F4 close a video's window as they close an audio document's; the
// same command again, with no window left, is greyed.
TEST_F(VideoFilesTest, CloseSourceAndCtrlF4CloseTheVideosWindow) {
  const std::string clip = MakeClip("close.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"});
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Ctrl+F4" : "File > Close Source");
    OpenThroughTheDialog(clip, "Video Files");
    ASSERT_NE(ActiveVideoView(), nullptr);
    ASSERT_EQ(Frame()->Children().size(), 1u);
    if (byKey) {
      // The keys go where the keyboard is: on the slider, once a user has used it.
      ActiveVideoView()->Slider()->setFocus();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
      Settle();
    } else {
      Trigger(ID_FILE_CLOSE);
    }
    EXPECT_TRUE(WaitUntil([&] { return Frame()->Children().empty(); }, Settle)) << "the window is still open";
    Frame()->UpdateCommandUI();
    EXPECT_FALSE(Frame()->Action(ID_FILE_CLOSE)->isEnabled());
  }
  EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
}

TEST_F(VideoFilesTest, ExtractAudioOnAClipWithoutSoundSaysSoOnceAndAsksForNoFile) {
  const std::string silent = MakeClip("silent.mp4", {"-map", "0:v", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  OpenThroughTheDialog(silent, "Video Files");
  codecsgui::CVXVideoView* view = ActiveVideoView();
  ASSERT_NE(view, nullptr);
  FileDialogRecorder dialogs;
  ClickButton(view->Button(IDC_VIDEO_EXTRACT));
  Settle();
  ASSERT_EQ(m_boxes.Count(), 1u) << m_boxes.LastText();
  EXPECT_NE(m_boxes.LastText().find("no sound track"), std::string::npos) << m_boxes.LastText();
  EXPECT_NE(m_boxes.LastText().find(silent), std::string::npos) << m_boxes.LastText();
  EXPECT_TRUE(dialogs.Shown().empty()) << "no file is asked for";
  EXPECT_EQ(Frame()->Children().size(), 1u);
}

// Extract Audio never writes the sound over a file a window shows: that window would hold a sound
// other than its file's, with no "*" and nothing to undo. The user is told instead.
TEST_F(VideoFilesTest, ExtractAudioNeverWritesOverAFileAWindowShows) {
  WavSpec spec;
  spec.channels = 1;
  spec.sampleRate = 22050;
  const std::string call = (m_temp / "phone call.wav").string();
  WriteWav(call, spec, std::vector<int32_t>(22050, 1 << 20));
  const std::string callBytes = ReadBytes(call);
  ASSERT_EQ(m_app->OpenWaveFile(call), 0);
  Settle();
  OpenThroughTheDialog(MakeClip("clip.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}), "Video Files");
  codecsgui::CVXVideoView* view = ActiveVideoView();
  ASSERT_NE(view, nullptr);
  const size_t windows = Frame()->Children().size();
  FileDialogRecorder dialogs;
  dialogs.Answer(call);
  ClickButton(view->Button(IDC_VIDEO_EXTRACT));
  Settle();
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_FILE_OPEN_ELSEWHERE));
  EXPECT_TRUE(ReadBytes(call) == callBytes) << "the file of a window changed";
  EXPECT_EQ(Frame()->Children().size(), windows);
}

// Extract Audio over a file the user agreed to replace: that file takes the sound once it is
// written whole, and no numbered file is left beside it.
TEST_F(VideoFilesTest, ExtractAudioOverAnExistingFileReplacesItWithTheSound) {
  WavSpec spec;
  spec.channels = 1;
  spec.sampleRate = 22050;
  const std::string old = (m_temp / "interview.wav").string();
  WriteWav(old, spec, std::vector<int32_t>(22050, 1 << 20));
  const std::string oldBytes = ReadBytes(old);
  SetCodecHelperFolder(VX_HELPER_DIR);
  struct HelpersBack {
    ~HelpersBack() { SetCodecHelperFolder(""); }
  } helpersBack;
  OpenThroughTheDialog(MakeClip("clip.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}), "Video Files");
  codecsgui::CVXVideoView* view = ActiveVideoView();
  ASSERT_NE(view, nullptr);
  const size_t windows = Frame()->Children().size();
  FileDialogRecorder dialogs;
  dialogs.Answer(old);
  ClickButton(view->Button(IDC_VIDEO_EXTRACT));
  ASSERT_TRUE(WaitUntil([&] { return Frame()->Children().size() == windows + 1; }, Settle)) << m_boxes.LastText();
  EXPECT_NE(ActiveTitle().find("interview.wav"), std::string::npos) << ActiveTitle();
  EXPECT_FALSE(ReadBytes(old) == oldBytes) << "the chosen file still holds its old sound";
  EXPECT_FALSE(fs::exists(m_temp / "interview1.wav"));
}

}  // namespace
