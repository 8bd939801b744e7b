// Save Source As to a compressed type through the program's own dialogs: a save the user confirmed
// writes the file or says why not.
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "codecs/gui/CodecDialogs.h"
#include "devices/Transport.h"
#include "document/VexorDoc.h"
#include "wave/TransportInterface.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "settings/VxGlobals.h"
#include "wave/gui/SaveWaveDialog.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

constexpr int kTypeWma = 3;
constexpr unsigned kFileTypeCombo = 1136;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SaveEncodedTest : public AudioAppTest {
 protected:
  // File > Save Source As: the type chosen in the dialog's type list, `path` typed, Save; the
  // question whether to replace an existing file answered Yes and the WMA dialog's OK pressed.
  void SaveSourceAsWma(const std::string& path) {
    ModalAnswer save(ModalAnswer::Of<wavegui::CSaveWaveDialog>(), [path](QWidget* w) {
      auto* dialog = qobject_cast<wavegui::CSaveWaveDialog*>(w);
      auto* types = dialog->GetDlgItemAs<QComboBox>(kFileTypeCombo);
      types->setCurrentIndex(kTypeWma);
      emit types->activated(kTypeWma);
      emit types->textActivated(types->itemText(kTypeWma));
      TypeFileName(dialog->FileView(), path);
      dialog->SendCommand(platform::IDOK);
    });
    ModalAnswer codec(ModalAnswer::Of<codecsgui::CEncListDlg>(),
                      [](QWidget* w) { qobject_cast<codecsgui::CEncListDlg*>(w)->SendCommand(platform::IDOK); });
    ModalAnswer replace(
        [](QWidget* w) -> QWidget* {
          auto* box = qobject_cast<QMessageBox*>(w);
          return box && box->text().contains("already exists") ? box : nullptr;
        },
        [](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
    m_said.clear();
    ModalAnswer said(
        [](QWidget* w) -> QWidget* {
          auto* box = qobject_cast<QMessageBox*>(w);
          return box && !box->text().contains("already exists") ? box : nullptr;
        },
        [this](QWidget* w) {
          auto* box = qobject_cast<QMessageBox*>(w);
          m_said = box->text().toStdString();
          box->accept();
        });
    Trigger(ID_FILE_SAVESOURCEAS);
    Settle();
    ASSERT_TRUE(save.Answered());
    m_codecShown = codec.Answered();
  }
  bool m_codecShown = false;
  std::string m_said;
};

// In FastEdit a compressed type chosen under the very name of the file the window shows (here while
// the recording dialog records): the user is told that file cannot be written over, named, and the
// file keeps its sound; under another name the same save writes the compressed file.
TEST_F(SaveEncodedTest, ACompressedCopyOverTheShownFileIsRefusedNamingIt) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 1;
  const std::string take = MakeWave("take.wav");
  ASSERT_EQ(m_app->OpenWaveFile(take), 0);
  ASSERT_TRUE(Doc().IsFastEdit());
  const std::string bytes = ReadAll(take);
  NullDeviceInTransport nullDevice(Transport());
  Trigger(ID_RECORD_FILE);
  Settle();
  Frame()->UpdateCommandUI();
  Frame()->Action(ID_PLAY_FILE)->trigger();
  ASSERT_EQ(Transport()->GetState(), kTransportRecording);

  const size_t boxes = m_boxes.Count();
  SaveSourceAsWma(take);
  // The program's messages come to the test's recorder; Qt's own boxes to the answer above.
  if (m_said.empty() && m_boxes.Count() > boxes) m_said = m_boxes.LastText();
  EXPECT_NE(m_said.find(take), std::string::npos) << "said: " << m_said;
  EXPECT_NE(m_said.find("cannot be written over"), std::string::npos) << "said: " << m_said;
  EXPECT_FALSE(m_codecShown) << "refused before the quality is asked";
  EXPECT_EQ(ReadAll(take), bytes) << "the shown file keeps its sound";
  EXPECT_EQ(Doc().GetPathName(), take);

  const std::string other = (m_temp / "other.wma").string();
  const size_t before = m_boxes.Count();
  SaveSourceAsWma(other);
  EXPECT_TRUE(m_codecShown);
  EXPECT_EQ(m_said, "");
  EXPECT_EQ(m_boxes.Count(), before) << m_boxes.LastText();
  EXPECT_GT(ReadAll(other).size(), 0u);
  EXPECT_EQ(ReadAll(take), bytes);
}

}  // namespace
