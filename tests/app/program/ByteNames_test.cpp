// File names are bytes: a recording whose name is not UTF-8 (an evidence drive holds such names)
// opens from the command line and from File > Open, shows its name escaped, saves back under the
// very same bytes, keeps its peak and session files and reopens from the recent-file list. A folder
// whose name is not UTF-8 is entered from the file dialogs, and what is opened or saved there keeps
// the folder's bytes.
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "cd/gui/CdBurner.h"
#include "codecs/gui/CodecDialogs.h"
#include "document/CutList.h"
#include "document/VexorDoc.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "resources/ResourceIds.h"
#include "settings/VxGlobals.h"
#include "support/SoundServers.h"
#include "ui/PathFileDialog.h"
#include "wave/PeakFile.h"
#include "wave/WaveFileDialogValues.h"
#include "wave/gui/SaveWaveDialog.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

// The names in `folder` as readdir hands them over, sorted.
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ByteNamesTest : public AudioAppTest {
 protected:
  void SetUp() override {
    AudioAppTest::SetUp();
    m_evidence = m_temp / "evidence";
    fs::create_directories(m_evidence);
    m_take = NoiseTake(m_evidence / kName, 0.5, 44100, 7);
  }
  void StartWith(const std::vector<std::string>& arguments) {
    platform::WriteProfileInt("Tip", "StartUp", 1);
    m_app = std::make_unique<app::CVexorApp>(false);
    ASSERT_TRUE(app::StartProgram(*m_app, arguments));
    Settle();
  }
  std::string Samples(const std::string& path) const { return WavDataChunk(ReadBytes(path)); }
  // Every name in the evidence folder is the take's own bytes (with its peak, session and working
  // files): none made of a text Qt spelled for them ("a\uFFFD", "a\\xFF" as text).
  void ExpectOnlyNamesOfTheTake() {
    const std::vector<std::string> names = NamesIn(m_evidence);
    EXPECT_TRUE(std::find(names.begin(), names.end(), kName) != names.end());
    for (const std::string& name : names)
      EXPECT_EQ(name.rfind("a\xff", 0), 0u) << platform::EscapeInvalidUtf8(name) << " appeared";
  }
  // File > Open; `act` works the dialog.
  void OpenThroughFileMenu(const std::function<void(ui::CPathFileDialog*)>& act) {
    ModalAnswer answer(ModalAnswer::Of<ui::CPathFileDialog>(),
                       [&](QWidget* w) { act(qobject_cast<ui::CPathFileDialog*>(w)); });
    Frame()->UpdateCommandUI();
    Frame()->Action(ID_FILE_OPEN)->trigger();
    Settle();
    ASSERT_TRUE(answer.Answered()) << "no Open dialog came up";
  }
  static void ClickOpen(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    ASSERT_NE(open, nullptr);
    for (int attempt = 0; attempt < 3 && dialog->isVisible(); ++attempt) {
      ClickButton(open);
      QApplication::processEvents();
    }
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the Open dialog did not take the name";
      dialog->reject();
    }
  }

  // Enter on the entry of the list below Qt's that reads `text`. The test library can lose a
  // process's first press: an Enter that changed nothing is sent again.
  static void Activate(ui::CPathFileDialog* dialog, const QString& text) {
    QListWidget* list = dialog->UnshownList();
    const QStringList before = dialog->UnshownNames();
    for (int attempt = 0; attempt < 2 && dialog->UnshownNames() == before; ++attempt) {
      const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1) << text.toStdString() << " is not listed once";
      list->setCurrentItem(found.front());
      QTest::keyClick(list, Qt::Key_Return);
    }
  }
  // No name in `folder` was made of the text a dialog showed for bytes ("case\xFF" as text).
  static void ExpectNoEscapedNamesIn(const fs::path& folder) {
    for (const std::string& name : NamesIn(folder))
      EXPECT_EQ(name.find('\\'), std::string::npos) << platform::EscapeInvalidUtf8(name) << ": a name made of text";
  }

  static constexpr const char* kName = "a\xff.wav";
  fs::path m_evidence;
  std::string m_take;
};

// "vexor /evidence/a<FF>.wav": the window shows the name escaped, Save Source writes the edit into
// that very file, Save Source As keeping the folder and the proposed name asks before replacing it
// and writes it again, and a new escaped name typed there makes a file of those bytes.
TEST_F(ByteNamesTest, OpensFromTheCommandLineAndSavesBackUnderTheSameBytes) {
  const std::string original = Samples(m_take);
  StartWith({m_take});
  ASSERT_NE(ActiveAudioDoc(), nullptr) << "the file on the command line did not open";
  EXPECT_EQ(Doc().GetPathName(), m_take);
  EXPECT_EQ(Frame()->ActiveChild()->windowTitle().toStdString(), "a\\xFF.wav[*]");
  EXPECT_TRUE(fs::exists(GetPeakFileNameFor(m_take))) << "the peak file is made beside it";
  ExpectOnlyNamesOfTheTake();

  Trigger(ID_EDIT_SELECTALL);
  Trigger(ID_EDIT_MUTE);
  EXPECT_TRUE(fs::exists(CCutList::GetSessionFileName(m_take))) << "the edit is kept in its session";
  Trigger(ID_FILE_SAVESOURCE);
  const std::string muted = Samples(m_take);
  EXPECT_EQ(muted.size(), original.size());
  EXPECT_TRUE(muted == std::string(original.size(), '\0')) << "the file of those bytes holds the edit";
  ExpectOnlyNamesOfTheTake();

  // Save Source As: the proposed name kept, in the folder proposed; Yes to replacing it.
  std::string proposed;
  m_boxes.Answer({platform::IDYES});
  {
    ModalAnswer answer(ModalAnswer::Of<wavegui::CSaveWaveDialog>(), [&](QWidget* w) {
      auto* dialog = qobject_cast<wavegui::CSaveWaveDialog*>(w);
      const QStringList selected = dialog->FileView()->selectedFiles();
      if (!selected.isEmpty()) proposed = selected.first().toStdString();
      dialog->SendCommand(platform::IDOK);
    });
    Trigger(ID_FILE_SAVESOURCEAS);
    ASSERT_TRUE(answer.Answered());
  }
  EXPECT_EQ(Doc().GetPathName(), m_take);
  EXPECT_TRUE(Samples(m_take) == muted);
  ExpectOnlyNamesOfTheTake();
  EXPECT_EQ(proposed, (m_evidence / "a\\xFF.wav").string()) << "the file's own name is proposed, shown escaped";
  EXPECT_NE(m_boxes.LastText().find("a\\xFF.wav already exists"), std::string::npos) << m_boxes.LastText();

  // A new name typed escaped: the file gets its bytes.
  SaveSourceAs("b\\xFE.wav");
  const std::string copy = (m_evidence / "b\xfe.wav").string();
  EXPECT_EQ(Doc().GetPathName(), copy);
  EXPECT_TRUE(Samples(copy) == muted);
  const std::vector<std::string> names = NamesIn(m_evidence);
  EXPECT_TRUE(std::find(names.begin(), names.end(), "b\xfe.wav") != names.end());
  for (const std::string& name : names)
    EXPECT_EQ(name.find('\\'), std::string::npos) << platform::EscapeInvalidUtf8(name) << ": a name made of text";
}

// Save Source As with the MP3 type, the proposed name kept (its extension changed by the type):
// the built-in encoder, and an encoder program named by the preferences, write the file under the
// take's bytes, "a<FF>.mp3", the program reading the take by its bytes.
TEST_F(ByteNamesTest, SaveAsMp3KeepsTheNameBytes) {
  // A stand-in encoder program: copies its input (the last argument but one) to its output.
  const fs::path program = m_temp / "bin" / "lame";
  fs::create_directories(program.parent_path());
  WriteBytes(program, "#!/bin/sh\nfor a; do src=$dst; dst=$a; done\nexec cp \"$src\" \"$dst\"\n");
  fs::permissions(program, fs::perms::owner_all);
  platform::WriteProfileInt("VEXOR64", "MP3WriteID3", 0);  // the copy stays the take, byte for byte
  StartWith({m_take});
  ASSERT_NE(ActiveAudioDoc(), nullptr);
  const std::string mp3 = (m_evidence / "a\xff.mp3").string();
  for (const bool builtIn : {true, false}) {
    SCOPED_TRACE(builtIn ? "built-in encoder" : "encoder program");
    platform::WriteProfileInt("VEXOR64", "MP3UseDll", builtIn ? 1 : 0);
    platform::WriteProfileString("VEXOR64", "MP3EncoderPath", builtIn ? "" : program.string());
    std::string proposed;
    ModalAnswer save(ModalAnswer::Of<wavegui::CSaveWaveDialog>(), [&](QWidget* w) {
      auto* dialog = qobject_cast<wavegui::CSaveWaveDialog*>(w);
      // The type chosen from the list of types with the arrow keys. A window manager gives
      // the new dialog the keyboard; the test platform leaves it with the main window unless asked.
      QComboBox* types = nullptr;
      for (auto* box : dialog->FileView()->findChildren<QComboBox*>())
        if (box->count() > 0 && box->itemText(0) == dialog->FileView()->nameFilters().value(0)) types = box;
      dialog->activateWindow();
      if (!WaitUntil([&] { return QApplication::activeWindow() == dialog; }, [] { QApplication::processEvents(); }))
        ADD_FAILURE() << "the Save As dialog never became the active window";
      for (int step = 0; types && step < 20 && types->currentIndex() != wavedlg::kTypeMp3; ++step)
        QTest::keyClick(types, types->currentIndex() < wavedlg::kTypeMp3 ? Qt::Key_Down : Qt::Key_Up);
      if (!types || types->currentIndex() != wavedlg::kTypeMp3) {
        ADD_FAILURE() << "the MP3 type could not be chosen";
        dialog->SendCommand(platform::IDCANCEL);
        return;
      }
      const QStringList selected = dialog->FileView()->selectedFiles();
      if (!selected.isEmpty()) proposed = selected.first().toStdString();
      dialog->SendCommand(platform::IDOK);
    });
    ModalAnswer options(ModalAnswer::Of<codecsgui::CMp3Encode>(),
                        [](QWidget* w) { qobject_cast<codecsgui::CMp3Encode*>(w)->SendCommand(platform::IDOK); });
    const size_t boxes = m_boxes.Count();
    Trigger(ID_FILE_SAVESOURCEAS);
    ASSERT_TRUE(save.Answered());
    ASSERT_TRUE(options.Answered());
    EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
    EXPECT_EQ(proposed, (m_evidence / "a\\xFF.mp3").string()) << "the type's extension on the name shown escaped";
    ASSERT_TRUE(fs::exists(mp3)) << "no file of the name's bytes";
    if (builtIn)
      EXPECT_GT(fs::file_size(mp3), 0u);
    else
      EXPECT_TRUE(ReadBytes(mp3) == ReadBytes(m_take)) << "the program did not read the take";
    EXPECT_EQ(Doc().GetPathName(), m_take) << "the document stays the take";
    ExpectOnlyNamesOfTheTake();
    ExpectNoEscapedNamesIn(m_evidence);
    fs::remove(mp3);
  }
}

// Files dragged from the desktop onto the track list of File > Burn Audio CD: the drag is taken,
// and each wave file dropped becomes a row under its own bytes (a name that is not UTF-8 comes
// percent-encoded in its URL), shown escaped; a file that is no sound is left out.
TEST_F(ByteNamesTest, FilesDroppedOnTheBurnersTrackListKeepTheirBytes) {
  const std::string plain = NoiseTake(m_evidence / "plain.wav", 0.5, 44100, 3);
  const std::string notes = (m_evidence / "notes.txt").string();
  WriteBytes(notes, "not a sound");
  StartWith({});
  Trigger(ID_FILE_BURNAUDIOCD);
  cdgui::CCdBurner* burner = cdgui::CCdBurner::Instance();
  ASSERT_NE(burner, nullptr);
  QWidget* viewport = burner->TrackList()->viewport();
  QMimeData data;
  const auto url = [](const std::string& path) {
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
  };
  data.setUrls({url(plain), url(m_take), url(notes)});
  const QPoint at = viewport->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  EXPECT_TRUE(enter.isAccepted()) << "the list refuses the drag";
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  EXPECT_TRUE(move.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  EXPECT_TRUE(drop.isAccepted());
  Settle();

  std::vector<std::string> paths;
  for (const cd::AudioTrackRow& row : burner->Job().Rows()) paths.push_back(row.path);
  EXPECT_EQ(paths, (std::vector<std::string>{plain, m_take}));
  QTreeWidget* list = burner->TrackList();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(3).toStdString(), plain);
  EXPECT_EQ(list->topLevelItem(1)->text(3).toStdString(), (m_evidence / "a\\xFF.wav").string());
  burner->SendCommand(platform::IDCANCEL);
  Settle();
}

// File > Open lists the name Qt leaves out, escaped, below its own list; a click puts it in the
// name box and Open opens the file. Typed escaped, it opens as well; the recent-file list reopens
// it after it was closed, and the settings file stays UTF-8 with it.
TEST_F(ByteNamesTest, FileOpenListsTheNameEscapedAndOpensIt) {
  platform::WriteProfileString(settings::kMainSection, "LastPath", m_take);
  StartWith({});
  QStringList listed;
  OpenThroughFileMenu([&](ui::CPathFileDialog* dialog) {
    listed = dialog->UnshownNames();
    QListWidget* list = dialog->UnshownList();
    ASSERT_EQ(list->count(), 1);
    ASSERT_TRUE(list->isVisible());
    // The test library can lose a process's first press: a click the list did not take is sent again.
    QLineEdit* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    for (int attempt = 0; attempt < 2 && name->text().isEmpty(); ++attempt)
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(name->text().toStdString(), "a\\xFF.wav");
    ClickOpen(dialog);
  });
  EXPECT_EQ(listed, QStringList{"a\\xFF.wav"});
  ASSERT_NE(ActiveAudioDoc(), nullptr) << "the name picked did not open";
  EXPECT_EQ(Doc().GetPathName(), m_take);
  Frame()->ActiveChild()->close();
  Settle();
  ASSERT_EQ(Frame()->ActiveDocument(), nullptr);

  OpenThroughFileMenu([&](ui::CPathFileDialog* dialog) {
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText("a\\xFF.wav");
    ClickOpen(dialog);
  });
  ASSERT_NE(ActiveAudioDoc(), nullptr) << "the name typed escaped did not open";
  EXPECT_EQ(Doc().GetPathName(), m_take);
  Frame()->ActiveChild()->close();
  Settle();
  ASSERT_EQ(Frame()->ActiveDocument(), nullptr);

  // The recent list, through a fresh start that reads it from the settings file.
  platform::WriteProfileString(settings::kMainSection, "Owner", "Zo\xc3\xab");
  m_app.reset();
  Settle();
  platform::SetProfileFile(platform::GetProfileFile());
  EXPECT_EQ(platform::GetProfileString(settings::kMainSection, "Owner", ""), "Zo\xc3\xab")
      << "the settings file was read as Windows-1252";
  StartWith({});
  QMenu* file = nullptr;
  for (QAction* top : Frame()->menuBar()->actions())
    if (top->menu() && top->text().remove('&') == "File") file = top->menu();
  ASSERT_NE(file, nullptr);
  emit file->aboutToShow();
  QAction* recent = nullptr;
  for (QAction* item : file->actions())
    if (item->isVisible() && item->data().toUInt() == ID_FILE_MRU_FIRST) recent = item;
  ASSERT_NE(recent, nullptr);
  EXPECT_TRUE(recent->text().endsWith("a\\xFF.wav")) << recent->text().toStdString();
  recent->trigger();
  Settle();
  ASSERT_NE(ActiveAudioDoc(), nullptr) << "the recent-file entry did not reopen the file";
  EXPECT_EQ(Doc().GetPathName(), m_take);
  ExpectOnlyNamesOfTheTake();
}

// File > Open lists a folder whose name is not UTF-8 as a folder, escaped; Enter on it goes in, and
// the list then holds the whole folder (its sub-folder and its files the filter takes, ordinary
// names too) with ".." back up. Typed escaped, the folder is entered as well; the file picked there
// opens under the folder's bytes, and the next Open starts in that folder.
TEST_F(ByteNamesTest, FileOpenEntersAFolderOfBytesAndOpensTheFileInIt) {
  const fs::path folder = m_evidence / "case\xff";
  fs::create_directories(folder / "sub");
  const std::string inside = NoiseTake(folder / "take.wav", 0.5, 44100, 3);
  std::ofstream(folder / "notes.txt") << "not a sound";
  platform::WriteProfileString(settings::kMainSection, "LastPath", m_take);
  StartWith({});
  const QStringList outside{"case\\xFF/", "a\\xFF.wav"};
  const QStringList within{"..", "sub/", "take.wav"};
  OpenThroughFileMenu([&](ui::CPathFileDialog* dialog) {
    EXPECT_EQ(dialog->UnshownNames(), outside);
    Activate(dialog, "case\\xFF/");
    EXPECT_EQ(dialog->Folder(), folder.string());
    EXPECT_EQ(dialog->UnshownNames(), within);
    Activate(dialog, "..");
    EXPECT_EQ(dialog->Folder(), m_evidence.string());
    EXPECT_EQ(dialog->UnshownNames(), outside);

    QLineEdit* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    QPushButton* open = dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
    name->setText("case\\xFF");
    ClickButton(open);
    QApplication::processEvents();
    ASSERT_TRUE(dialog->isVisible()) << "the folder typed was taken as the file to open";
    EXPECT_EQ(dialog->Folder(), folder.string());
    EXPECT_EQ(dialog->UnshownNames(), within);
    EXPECT_TRUE(name->text().isEmpty());

    QListWidget* list = dialog->UnshownList();
    QListWidgetItem* take = list->findItems("take.wav", Qt::MatchExactly).value(0);
    ASSERT_NE(take, nullptr);
    // The test library can lose a process's first press: a click the list did not take is sent again.
    for (int attempt = 0; attempt < 2 && name->text().isEmpty(); ++attempt)
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(take).center());
    EXPECT_EQ(name->text().toStdString(), "take.wav");
    ClickOpen(dialog);
  });
  ASSERT_NE(ActiveAudioDoc(), nullptr) << "the file in the folder did not open";
  EXPECT_EQ(Doc().GetPathName(), inside);
  Frame()->ActiveChild()->close();
  Settle();

  OpenThroughFileMenu([&](ui::CPathFileDialog* dialog) {
    EXPECT_EQ(dialog->Folder(), folder.string()) << "Open did not start where the last file was";
    EXPECT_EQ(dialog->UnshownNames(), within);
    dialog->reject();
  });
  ExpectNoEscapedNamesIn(m_evidence);
}

// Save Source As into a folder whose name is not UTF-8, entered from the list: the copy is written
// there under the folder's bytes; the next Save As proposes that folder, and a name typed without an
// extension lands there too.
TEST_F(ByteNamesTest, SaveAsIntoAFolderOfBytesKeepsTheFolderBytes) {
  const fs::path folder = m_evidence / "case\xff";
  fs::create_directories(folder);
  const std::string original = Samples(m_take);
  StartWith({m_take});
  ASSERT_NE(ActiveAudioDoc(), nullptr);
  {
    ModalAnswer answer(ModalAnswer::Of<wavegui::CSaveWaveDialog>(), [&](QWidget* w) {
      auto* dialog = qobject_cast<wavegui::CSaveWaveDialog*>(w);
      Activate(dialog->FileView(), "case\\xFF/");
      EXPECT_EQ(dialog->FileView()->UnshownNames(), QStringList{".."});
      TypeFileName(dialog->FileView(), "copy.wav");
      dialog->SendCommand(platform::IDOK);
    });
    Trigger(ID_FILE_SAVESOURCEAS);
    ASSERT_TRUE(answer.Answered());
  }
  const std::string copy = (folder / "copy.wav").string();
  EXPECT_EQ(Doc().GetPathName(), copy);
  EXPECT_TRUE(Samples(copy) == original) << "the copy was not written into the folder";

  SaveSourceAs("again");
  const std::string again = (folder / "again.wav").string();
  EXPECT_EQ(Doc().GetPathName(), again);
  EXPECT_TRUE(Samples(again) == original);
  const std::vector<std::string> names = NamesIn(folder);
  EXPECT_TRUE(std::find(names.begin(), names.end(), "copy.wav") != names.end());
  EXPECT_TRUE(std::find(names.begin(), names.end(), "again.wav") != names.end());
  ExpectNoEscapedNamesIn(m_evidence);
  ExpectNoEscapedNamesIn(folder);
}

}  // namespace
