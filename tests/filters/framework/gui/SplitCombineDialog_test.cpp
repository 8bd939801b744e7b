// The split and combine dialog driven through its control ids, offscreen, on real files.
#include "filters/framework/gui/SplitCombineDialog.h"

#include <QApplication>
#include <QTimer>

#include <functional>

#include "platform/Profile.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "support/TestWav.h"

namespace {

using filtersgui::CSplitCombineDlg;

// Drives the split and combine dialog from inside its own modal loop: a zero-delay timer queued
// before DoModal fires once the loop runs, types paths into controls, sends commands and reads the
// results back. Real WAV files are written under the fixture's m_temp, while m_boxes counts the
// message boxes and supplies their answers. A QApplication must exist before a dialog is built, so
// SetUp creates or reuses one first. The tests judge the outcome by DoModal's result, the boxes
// shown and the bytes left on disk.
QApplication* EnsureApp() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
  // QApplication keeps references to argc and argv for its whole life, so they are static rather
  // than locals.
  static int argc = 1;
  static char name[] = "test_filters_framework_gui";
  static char* argv[] = {name, nullptr};
  // Qt reads the platform name while the application is constructed, so this has to come first; a
  // value already set in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

class SplitCombineTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    EnsureApp();
    VxTest::SetUp();
    platform::WriteProfileInt("SplitCombine", "OpenAfter", 0);
  }
  std::string MakeFile(const std::string& name, int channels, int rate = 44100) {
    vxtest::WavSpec spec;
    spec.channels = channels;
    spec.sampleRate = rate;
    std::vector<int32_t> samples(static_cast<size_t>(3000 * channels));
    // The subtraction wraps in size_t and the cast brings it back to a signed value: i = 1 gives
    // 7919 - 32768 = -24849, times 256 = -6361344. 7919 is odd, so no value repeats within 65536
    // samples, and swapped channels or shifted frames would show in a comparison.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>((i * 7919 % 65536) - 32768) * 256;
    vxtest::WriteWav(m_temp / name, spec, samples);
    return (m_temp / name).string();
  }
  // Runs the dialog with the paths typed in; the result of DoModal.
  int Run(int operation, const std::string& stereo, const std::string& left, const std::string& right,
          std::function<void(CSplitCombineDlg&)> check = {}) {
    CSplitCombineDlg dialog;
    // Capturing by reference is sound because DoModal blocks in this function until the dialog
    // ends.
    QTimer::singleShot(0, &dialog, [&] {
      dialog.CheckRadioButton(1766, 1773, operation == 0 ? 1766 : 1773);
      dialog.SendCommand(operation == 0 ? 1766 : 1773);
      dialog.SetDlgItemText(1697, stereo);
      dialog.SetDlgItemText(1651, left);
      dialog.SetDlgItemText(1689, right);
      dialog.SendCommand(platform::IDOK);
      // Still visible after OK means the dialog refused the input. The check sees it in that
      // state, then Cancel ends the loop; without it DoModal would never return. A refusal
      // therefore reaches the caller as IDCANCEL.
      if (dialog.isVisible()) {
        if (check) check(dialog);
        dialog.SendCommand(platform::IDCANCEL);
      }
    });
    return dialog.DoModal();
  }
  static std::string Data(const std::string& path) {
    const std::string bytes = vxtest::ReadBytes(path);
    const size_t at = bytes.find("data");
    // Skips the four-byte chunk id and four-byte size, so files whose headers differ can still
    // compare equal.
    return at == std::string::npos ? std::string() : bytes.substr(at + 8);
  }
};

TEST_F(SplitCombineTest, SplitAndCombineAgainGiveTheSourceSampleForSample) {
  const std::string stereo = MakeFile("take.wav", 2);
  // Choosing the source proposes the channel files; the labels follow the operation.
  CSplitCombineDlg dialog;
  // Set before DoModal, so the channel names are already proposed when the timer fires: take.wav
  // gives takeL.wav and takeR.wav.
  dialog.m_strStereoFile = stereo;
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_EQ(dialog.GetDlgItemText(1651), (m_temp / "takeL.wav").string());
    EXPECT_EQ(dialog.GetDlgItemText(1689), (m_temp / "takeR.wav").string());
    EXPECT_EQ(dialog.GetDlgItemText(1), "Split");
    EXPECT_EQ(dialog.GetDlgItemText(1769), "Source Stereo File");
    EXPECT_EQ(dialog.GetDlgItemText(1775).empty(), false);
    dialog.SendCommand(platform::IDOK);
  });
  ASSERT_EQ(dialog.DoModal(), platform::IDOK);
  EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();

  // The output is typed without an extension and is expected as both.wav below. The callback runs
  // only if the dialog stays open, so reaching it is itself a failure.
  ASSERT_EQ(Run(1, (m_temp / "both").string(), (m_temp / "takeL.wav").string(), (m_temp / "takeR.wav").string(),
                [](CSplitCombineDlg& d) { ADD_FAILURE() << "stayed open"; (void)d; }),
            platform::IDOK);
  EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
  // Data returns an empty string when it finds no chunk, and two empty strings would compare
  // equal.
  ASSERT_FALSE(Data(stereo).empty());
  EXPECT_EQ(Data((m_temp / "both.wav").string()), Data(stereo));
  // No working copy is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(m_temp.path()))
    EXPECT_EQ(entry.path().filename().string().find(".vxtmp"), std::string::npos) << entry.path();
}

TEST_F(SplitCombineTest, ASourceInTheWorkingFolderGetsNoChannelFilesBesideIt) {
  // The active document's file may be a working file (an edit's result, a recorded take): channel
  // files named after it in the working folder would be the user's sound under working-file names.
  const std::filesystem::path work = m_temp / "Wavefiles";
  std::filesystem::create_directories(work);
  const std::string savedTemp = GetTempFolderString();
  // The folder is a global setting, restored after DoModal. Only non-fatal EXPECTs stand in
  // between, since a failed ASSERT would return early and leave it changed for later tests.
  SetTempFolderString(work.string());
  const std::string stereo = MakeFile("Wavefiles/vxtmp1.wav", 2);
  CSplitCombineDlg dialog;
  dialog.m_strStereoFile = stereo;
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_EQ(dialog.GetDlgItemText(1697), stereo);
    EXPECT_EQ(dialog.GetDlgItemText(1651), "");
    EXPECT_EQ(dialog.GetDlgItemText(1689), "");
    // Split without channel files asks for them and writes nothing.
    dialog.SendCommand(platform::IDOK);
    EXPECT_TRUE(dialog.isVisible());
    dialog.SendCommand(platform::IDCANCEL);
  });
  dialog.DoModal();
  SetTempFolderString(savedTemp);
  EXPECT_EQ(m_boxes.Count(), 1u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(work)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"vxtmp1.wav"});
}

TEST_F(SplitCombineTest, NamesThatWouldOverwriteAnInputOrMakeAWrongFileAreRefused) {
  const std::string stereo = MakeFile("take.wav", 2);
  const std::string mono = MakeFile("mono.wav", 1);
  const std::string mono22 = MakeFile("mono22.wav", 1, 22050);
  const std::string stereoBytes = vxtest::ReadBytes(stereo), monoBytes = vxtest::ReadBytes(mono);
  const std::string fresh = (m_temp / "x.wav").string();
  // Each row names the typed paths, a part of the expected message and the control that should get
  // the focus: 1697 for stereo, 1651 for left, 1689 for right. Joining "." into a path does not
  // normalize it, so that row's string differs from the source's while naming the same file.
  const struct {
    const char* what;
    int operation;
    std::string stereo, left, right;
    std::string message;
    unsigned focus;
  } cases[] = {
      {"an empty path", 0, stereo, "", fresh, "All paths must be filled in.", 1651},
      {"a mono source", 0, mono, fresh, (m_temp / "y.wav").string(), "The file " + mono + " is not a stereo file", 1697},
      {"equal names", 0, stereo, fresh, fresh, "cannot be the same name", 1689},
      {"left is the source", 0, stereo, stereo, fresh, "would be written while it is being read", 1651},
      {"right is the source by another spelling", 0, stereo, fresh, (m_temp.path() / "." / "take.wav").string(),
       "would be written while it is being read", 1689},
      {"a stereo channel file", 1, fresh, stereo, mono, "The file " + stereo + " is not a mono file", 1651},
      {"different rates", 1, fresh, mono, mono22, "File Formats are different", 1689},
      {"output is the left input", 1, mono, mono, MakeFile("mono2.wav", 1), "would be written while it is being read",
       1697},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The box count grows across the rows, so each one is measured against its own start.
    const size_t before = m_boxes.Count();
    EXPECT_EQ(Run(c.operation, c.stereo, c.left, c.right,
                  [&](CSplitCombineDlg& d) {
                    EXPECT_EQ(d.GetDlgCtrlID(d.focusWidget()), c.focus);
                  }),
              platform::IDCANCEL);
    ASSERT_EQ(m_boxes.Count(), before + 1);
    EXPECT_NE(m_boxes.LastText().find(c.message), std::string::npos) << m_boxes.LastText();
  }
  EXPECT_EQ(vxtest::ReadBytes(stereo), stereoBytes);
  EXPECT_EQ(vxtest::ReadBytes(mono), monoBytes);
  // Every row but one uses this path as an output or channel name, so its absence shows that no
  // refused run created it.
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST_F(SplitCombineTest, AnExistingOutputIsReplacedOnlyAfterYes) {
  const std::string stereo = MakeFile("take.wav", 2);
  const std::string left = (m_temp / "takeL.wav").string(), right = (m_temp / "takeR.wav").string();
  vxtest::WriteBytes(left, "keep me");
  // Queued before Run because the question comes up inside the modal loop. After No the dialog
  // stays open, and Run cancels it.
  m_boxes.Answer({platform::IDNO});
  EXPECT_EQ(Run(0, stereo, left, right), platform::IDCANCEL);
  EXPECT_EQ(vxtest::ReadBytes(left), "keep me");
  // The right file had no conflict, yet it is missing too: declining one output stops both from
  // being written.
  EXPECT_FALSE(std::filesystem::exists(right));
  m_boxes.Answer({platform::IDYES});
  EXPECT_EQ(Run(0, stereo, left, right), platform::IDOK);
  EXPECT_NE(vxtest::ReadBytes(left), "keep me");
  EXPECT_TRUE(std::filesystem::exists(right));
}

}  // namespace
