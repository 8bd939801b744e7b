// Video files in the program as it starts, opened as a user opens them: File > Open, a file type
// chosen in the dialog, the name typed into its file-name box and Open pressed. Any file in which
// FFmpeg finds moving pictures opens as video whatever its name; the window's title is the file's
// name while the position goes to the status bar; a clip cut short stops on its last picture with
// one message saying the file is damaged; Extract Audio on a clip without sound says so once; Fast
// Forward steps to the picture at each step's time, and the view gets its pictures at its size.
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include <filesystem>
#include <set>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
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
  std::string ActiveTitle() { return Frame()->ActiveChild()->windowTitle().toStdString(); }

  QStringList m_filters;
  std::string m_startFolder, m_startName;
  std::vector<std::string> m_qtBoxes;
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

}  // namespace
