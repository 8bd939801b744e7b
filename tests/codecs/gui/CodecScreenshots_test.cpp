// Pictures of the codec option dialogs and the MP3 Encoder page, saved as PNGs in
// VX_SCREENSHOT_DIR (skipped without it) and checked to fit a 1366x768 screen.
// Run under a virtual X display: tests/ui/screenshots.sh.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <functional>

#include "codecs/RegisterCodecs.h"
#include "codecs/gui/CodecDialogs.h"
#include "codecs/gui/Mp3SetupPage.h"
#include "CodecGuiTestSupport.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"

namespace {

using namespace codecsgui;

// Puts five modal codec dialogs and one plain page through a single check-and-save step. A modal
// dialog blocks the call that opens it, so Modal arms a timer first and the picture is taken from
// inside the dialog's own event loop; the page opens without blocking and goes straight to Save.
// m_dir must be set before either is used.
class CodecScreenshots : public vxtest::VxTest {
 protected:
  // Pending show and layout events have to run before the size is read. The limit counts the
  // window frame, while grab() paints the widget without it.
  void Save(QWidget* window, const QString& name) {
    QApplication::processEvents();
    const QSize size = window->frameGeometry().size();
    EXPECT_LE(size.width(), 1366) << name.toStdString();
    EXPECT_LE(size.height(), 768) << name.toStdString();
    EXPECT_TRUE(window->grab().save(m_dir + "/" + name)) << name.toStdString();
  }
  // Pictures the modal dialog `open` shows, then cancels it.
  void Modal(const QString& name, const std::function<void()>& open) {
    QTimer::singleShot(100, [this, name] {
      auto* dialog = qobject_cast<ui::CDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr) << name.toStdString();
      Save(dialog, name);
      // Ends the dialog's event loop, so that open() returns and the test goes on to the next
      // picture.
      dialog->EndDialog(-1);
    });
    open();
  }
  QString m_dir;
};

TEST_F(CodecScreenshots, EachCodecDialog) {
  m_dir = qEnvironmentVariable("VX_SCREENSHOT_DIR");
  if (m_dir.isEmpty()) GTEST_SKIP() << "VX_SCREENSHOT_DIR is not set";
  codectest::EnsureApp();
  RegisterCodecs();
  // A full copy, put back on the last line so that settings changed along the way don't reach
  // later tests.
  const CVxGlobals saved = GetGlobals();
  platform::WriteProfileString(settings::kMainSection, "MP3EncoderPath", "/usr/bin/lame");
  Modal("codec-mp3-encode.png",
        [] { RunMp3EncodeDialog("/home/user/Music/Interview.mp3", "/home/user/Music/Interview.wav", false); });
  Modal("codec-flac-setup.png", [] {
    FlacSetupChoice c;
    RunFlacSetup("/home/user/Music/Interview.flac", &c);
  });
  Modal("codec-ogg-setup.png", [] {
    OggSetupChoice c;
    c.quality = 4.5;
    RunOggSetup("/home/user/Music/Interview.ogg", &c);
  });
  Modal("codec-wma-choice.png", [] {
    int codec = 1, format = 3, vbr = 0;
    RunWmaChoice(&codec, &format, &vbr);
  });
  Modal("codec-aac-setup.png", [] {
    AacSetupChoice c;
    RunAacSetup("/home/user/Music/Interview.m4a", &c);
  });
  CMP3Setup page;
  page.setWindowTitle("MP3 Encoder");
  page.resize(600, page.sizeHint().height());
  page.show();
  Save(&page, "codec-mp3-encoder-page.png");
  GetGlobals() = saved;
}

}  // namespace
