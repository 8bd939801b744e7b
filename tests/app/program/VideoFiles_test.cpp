// Video files in the program as it starts: File Open takes any file FFmpeg finds moving pictures in
// (whatever its name) and says so in its filters; a window's title is the file's name while the
// position goes to the status bar; a clip cut short stops on its last picture with one message
// saying the file is damaged; Extract Audio on a clip without sound says so once.
#include <QAction>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <filesystem>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "codecs/gui/VideoView.h"
#include "codecs/video/VideoTimes.h"
#include "resources/ResourceIds.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

class VideoFilesTest : public AudioAppTest {
 protected:
  void SetUp() override {
    AudioAppTest::SetUp();
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    StartProgramAsUsersDo(m_app);
  }
  // A 2-s 160x120 clip made by ffmpeg with these output options (sound from a tone unless -an).
  std::string MakeClip(const std::string& name, const std::vector<std::string>& options) {
    const std::string path = (m_temp / name).string();
    std::vector<std::string> argv = {"ffmpeg", "-v",    "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2",
                                     "-f",     "lavfi", "-i",    "sine=duration=2"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(path);
    EXPECT_EQ(RunTool(argv), 0) << name;
    return path;
  }
  // File Open as the user uses it: the menu command, then the dialog answered with `path`.
  QStringList OpenThroughTheDialog(const std::string& path) {
    QStringList filters;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      filters = dialog->nameFilters();
      dialog->selectFile(QString::fromStdString(path));
      dialog->accept();
    });
    Frame()->UpdateCommandUI();
    Frame()->Action(ID_FILE_OPEN)->trigger();
    QApplication::processEvents();
    return filters;
  }
  codecsgui::CVXVideoView* ActiveVideoView() { return dynamic_cast<codecsgui::CVXVideoView*>(Frame()->ActiveView()); }
};

TEST_F(VideoFilesTest, FileOpenTakesEveryFileWithMovingPicturesWhateverItsNameAndTheTitleIsTheName) {
  const std::string cover = (m_temp / "cover.png").string();
  ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x64", "-frames:v", "1", cover}), 0);
  struct Case {
    std::string path;
    bool video;
  } cases[] = {
      {MakeClip("clip.webm", {"-c:v", "libvpx", "-c:a", "libopus"}), true},
      {MakeClip("clip.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}), true},
      {MakeClip("clip.ts", {"-c:v", "mpeg2video", "-c:a", "mp2"}), true},
      {MakeClip("no-extension", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mp4"}), true},
      // Music with its cover picture is sound, and a still picture is no video.
      {MakeClip("song.mp3", {"-i", cover, "-map", "1:a", "-map", "2:v", "-c:v", "png", "-disposition:v",
                             "attached_pic", "-c:a", "libmp3lame"}),
       false},
      {cover, false},
  };
  for (const Case& c : cases) {
    const std::string name = fs::path(c.path).filename().string();
    SCOPED_TRACE(name);
    const size_t windows = Frame()->Children().size();
    const QStringList filters = OpenThroughTheDialog(c.path);
    // The dialog names the video formats and says that any file with moving pictures is one.
    EXPECT_TRUE(filters.filter("Video Files").join("").contains("*.webm")) << filters.join("|").toStdString();
    EXPECT_TRUE(filters.filter("Video Files").join("").contains("*.mkv"));
    EXPECT_FALSE(filters.filter("moving pictures opens as video").isEmpty());
    if (!c.video) {
      EXPECT_EQ(ActiveVideoView() && Frame()->Children().size() > windows, false);
      continue;
    }
    ASSERT_EQ(Frame()->Children().size(), windows + 1) << m_boxes.LastText();
    codecsgui::CVXVideoView* view = ActiveVideoView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->FormatFrameSize(), "160x120");
    // The title is the name, playing or stopped anywhere in the clip.
    codecsgui::CVxVideoDoc* doc = view->Document();
    doc->setPosition(doc->getDuration() / 2);
    Frame()->UpdateTitles();
    EXPECT_EQ(Frame()->ActiveChild()->windowTitle().toStdString(), name + "[*]");
  }
}

TEST_F(VideoFilesTest, AClipCutShortStopsOnItsLastPictureSaysItIsDamagedAndThePositionIsInTheStatusBar) {
  const std::string whole = MakeClip("whole.mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"});
  const std::string bytes = ReadBytes(whole);
  const std::string cut = (m_temp / "cut.mkv").string();
  WriteBytes(cut, bytes.substr(0, bytes.size() / 2));
  ASSERT_EQ(m_app->OpenWaveFile(cut), 0) << m_boxes.LastText();
  codecsgui::CVXVideoView* view = ActiveVideoView();
  ASSERT_NE(view, nullptr);
  codecsgui::CVxVideoDoc* doc = view->Document();
  const int64_t duration = doc->getDuration();
  ASSERT_GT(duration, 15000000);

  const size_t boxes = m_boxes.Count();
  Frame()->UpdateCommandUI();
  Frame()->Action(ID_PLAY_FILE)->trigger();
  ASSERT_TRUE(WaitUntil([&] { return m_boxes.Count() > boxes && !doc->isRunning(); },
                        [] { QApplication::processEvents(); }));
  QApplication::processEvents();
  ASSERT_EQ(m_boxes.Count(), boxes + 1);  // one message, not one per event
  EXPECT_NE(m_boxes.LastText().find("damaged"), std::string::npos) << m_boxes.LastText();
  EXPECT_NE(m_boxes.LastText().find(cut), std::string::npos) << m_boxes.LastText();
  // It stays on the last picture it could show, well before the length the file declares.
  const vxvideo::VideoFramePtr last = view->Area()->Frame();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(doc->getPosition(), last->time);
  EXPECT_LT(doc->getPosition(), duration * 3 / 4);
  EXPECT_LT(view->Slider()->value(), 750);
  // The position reads in the status bar; the title keeps the name.
  Frame()->UpdateCursorTime();
  EXPECT_EQ(Frame()->IndicatorPane(59148)->text().toStdString(), vxvideo::FormatMediaTime(last->time));
  Frame()->UpdateTitles();
  EXPECT_EQ(Frame()->ActiveChild()->windowTitle().toStdString(), "cut.mkv[*]");
}

TEST_F(VideoFilesTest, ExtractAudioOnAClipWithoutSoundSaysSoOnceAndAsksForNoFile) {
  const std::string silent = MakeClip("silent.mp4", {"-map", "0:v", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  ASSERT_EQ(m_app->OpenWaveFile(silent), 0) << m_boxes.LastText();
  codecsgui::CVXVideoView* view = ActiveVideoView();
  ASSERT_NE(view, nullptr);
  FileDialogRecorder dialogs;
  const size_t boxes = m_boxes.Count();
  QTest::mouseClick(view->Button(IDC_VIDEO_EXTRACT), Qt::LeftButton);
  ASSERT_EQ(m_boxes.Count(), boxes + 1);
  EXPECT_NE(m_boxes.LastText().find("no sound track"), std::string::npos) << m_boxes.LastText();
  EXPECT_NE(m_boxes.LastText().find(silent), std::string::npos);
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_EQ(Frame()->Children().size(), 1u);
}

}  // namespace
