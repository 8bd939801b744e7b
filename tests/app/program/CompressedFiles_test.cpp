// Compressed files in the program as a user starts it: Save As to AAC of a file named on the command
// line relative to the folder the program was started in, the MP3 encoder's command line on a fresh
// profile, tags kept by a save back into the file's own format after File > Open, and an MP3 opened at start-up lining
// up with the recording it was made from.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/Preferences.h"
#include "platform/Profile.h"
#include "codecs/ExternalConverters.h"
#include "codecs/gui/CodecDialogs.h"
#include "codecs/gui/Mp3SetupPage.h"
#include "document/VexorDoc.h"
#include "resources/ResourceIds.h"
#include "support/FrameworkTestUtil.h"
#include "support/Signals.h"
#include "wave/WaveFileDialogValues.h"
#include "wave/gui/SaveWaveDialog.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

// The folder the program is started in, for the life of the object.
class StartedIn {
 public:
  explicit StartedIn(const fs::path& folder) : m_before(fs::current_path()) { fs::current_path(folder); }
  ~StartedIn() { fs::current_path(m_before); }

 private:
  fs::path m_before;
};

// PATH for the life of the object.
class SearchPath {
 public:
  explicit SearchPath(const std::string& value) : m_before(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", value.c_str(), 1);
  }
  ~SearchPath() { setenv("PATH", m_before.c_str(), 1); }

 private:
  std::string m_before;
};

class CompressedFilesTest : public AudioAppTest {
 protected:
  void SetUp() override {
    AudioAppTest::SetUp();
    SetCodecHelperFolder(VX_HELPER_DIR);
  }
  void TearDown() override {
    SetCodecHelperFolder("");
    AudioAppTest::TearDown();
  }
  void StartWith(const std::vector<std::string>& arguments) {
    platform::WriteProfileInt("Tip", "StartUp", 1);
    m_app = std::make_unique<app::CVexorApp>(false);
    ASSERT_TRUE(app::StartProgram(*m_app, arguments));
    Settle();
  }
  // File > Save Source As with the file type and name chosen in the save dialog and Save pressed.
  static std::unique_ptr<ModalAnswer> AnswerSaveAs(int type, const std::string& path) {
    return std::make_unique<ModalAnswer>(ModalAnswer::Of<wavegui::CSaveWaveDialog>(), [type, path](QWidget* w) {
      auto* dialog = qobject_cast<wavegui::CSaveWaveDialog*>(w);
      dialog->FileView()->selectNameFilter(dialog->FileView()->nameFilters().at(type));
      TypeFileName(dialog->FileView(), path);
      dialog->SendCommand(platform::IDOK);
    });
  }
  static std::string ToolText(const std::vector<std::string>& argv) {
    std::string out;
    EXPECT_EQ(RunTool(argv, &out), 0) << argv[0];
    return out;
  }
};

// "vexor media/take.wav" started in the folder above media: Save As to AAC in another folder
// writes the M4A with the whole recording, and says nothing but what it asks.
TEST_F(CompressedFilesTest, SaveAsAacOfAFileNamedRelativeToTheStartFolderWritesTheWholeRecording) {
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe not installed";
  fs::create_directories(m_temp / "media");
  fs::create_directories(m_temp / "saved");
  WavSpec spec;
  spec.channels = 2;
  WriteWav(m_temp / "media" / "take.wav", spec, Tone(440, 0.5, 44100, 2 * 44100, 2));
  StartedIn folder(m_temp.path());
  StartWith({"media/take.wav"});
  ASSERT_NE(ActiveAudioDoc(), nullptr);
  EXPECT_EQ(Doc().GetPathName(), (m_temp / "media" / "take.wav").string()) << "named by its whole path";

  const std::string output = (m_temp / "saved" / "take.m4a").string();
  auto save = AnswerSaveAs(wavedlg::kTypeAac, output);
  ModalAnswer tags(ModalAnswer::Of<codecsgui::CACCSetup>(),
                   [](QWidget* w) { qobject_cast<codecsgui::CACCSetup*>(w)->SendCommand(platform::IDOK); });
  const size_t boxes = m_boxes.Count();
  Trigger(ID_FILE_SAVESOURCEAS);
  ASSERT_TRUE(save->Answered());
  ASSERT_TRUE(tags.Answered());
  EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
  ASSERT_TRUE(fs::exists(output));
  const double seconds = std::atof(
      ToolText({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", output}).c_str());
  EXPECT_NEAR(seconds, 2.0, 0.1);
}

// A failing helper says what went wrong in words, naming the file by its whole path.
TEST_F(CompressedFilesTest, AnAacEncoderFailureNamesTheFileAndTheCause) {
  fs::create_directories(m_temp / "saved");
  WavSpec spec;
  WriteWav(m_temp / "take.wav", spec, Tone(440, 0.5, 44100, 4410));
  StartedIn folder(m_temp.path());
  StartWith({"take.wav"});
  ASSERT_NE(ActiveAudioDoc(), nullptr);
  // The folder cannot be written once the dialog has chosen it.
  const std::string output = (m_temp / "saved" / "take.m4a").string();
  auto save = AnswerSaveAs(wavedlg::kTypeAac, output);
  ModalAnswer tags(ModalAnswer::Of<codecsgui::CACCSetup>(), [this](QWidget* w) {
    fs::permissions(m_temp / "saved", fs::perms::owner_read | fs::perms::owner_exec);
    qobject_cast<codecsgui::CACCSetup*>(w)->SendCommand(platform::IDOK);
  });
  Trigger(ID_FILE_SAVESOURCEAS);
  fs::permissions(m_temp / "saved", fs::perms::owner_all);
  ASSERT_TRUE(tags.Answered());
  if (geteuid() == 0) GTEST_SKIP() << "root writes any folder";
  EXPECT_EQ(m_boxes.LastText(), output +
                                    "\nThe file could not be written. Check that the folder can be written to and "
                                    "that the disk has room.");
  EXPECT_FALSE(fs::exists(output));
}

// On a fresh profile the built-in encoder makes MP3 files: the MP3 options' command line, which it
// would ignore, is empty and greyed and says why. With the built-in encoder off the box shows the
// command line of the lame found on the PATH, with the whole paths; with none on the PATH the box is
// empty and says so, and so does the preferences page, whose library check is named for the
// built-in encoder.
TEST_F(CompressedFilesTest, TheCommandLineIsGreyedForTheBuiltInEncoderAndShowsTheLameOnThePathOtherwise) {
  const fs::path bin = m_temp / "bin";
  fs::create_directories(bin);
  WriteBytes(bin / "lame", "#!/bin/sh\nexit 0\n");
  fs::permissions(bin / "lame", fs::perms::owner_all);
  WavSpec spec;
  WriteWav(m_temp / "take.wav", spec, Tone(440, 0.5, 44100, 4410));
  StartedIn folder(m_temp.path());
  StartWith({"take.wav"});
  ASSERT_NE(ActiveAudioDoc(), nullptr);
  const std::string output = (m_temp / "take.mp3").string();
  const std::string source = (m_temp / "take.wav").string();

  struct Case {
    const char* path;
    bool library;
    std::string line;
    std::string note;  // said, whole, under the line
  };
  // A text shown whole in a label: every word of it laid out within the label's size.
  const auto shownWhole = [](const QLabel* label) {
    return label->isVisibleTo(label->window()) && label->wordWrap() &&
           label->height() >= label->heightForWidth(label->width()) &&
           label->width() >= label->fontMetrics().horizontalAdvance("Not used:");
  };
  for (const Case& c : {Case{"found", true, "", codecsgui::kLibraryEncoderNoCommandLine},
                        Case{"found", false, "  -b128 -m m  \"" + source + "\" \"" + output + "\"", ""},
                        Case{"none", false, "", "No encoder program: none is chosen in the MP3 Encoder preferences and "
                                                "\"lame\" is not on the PATH"}}) {
    SCOPED_TRACE(std::string(c.path) + (c.library ? ", built-in encoder" : ", program"));
    if (!c.library) platform::WriteProfileInt("VEXOR64", "MP3UseDll", 0);
    SearchPath path(c.path == std::string("found") ? bin.string() : (m_temp / "empty").string());
    auto save = AnswerSaveAs(wavedlg::kTypeMp3, output);
    std::string line, note;
    bool enabled = true, whole = false;
    ModalAnswer options(ModalAnswer::Of<codecsgui::CMp3Encode>(), [&](QWidget* w) {
      auto* dialog = qobject_cast<codecsgui::CMp3Encode*>(w);
      auto* edit = dialog->GetDlgItemAs<QLineEdit>(codecsgui::kMp3CommandLine);
      line = edit->text().toStdString();
      const QLabel* label = dialog->CommandLineNote();
      note = label->isVisibleTo(dialog) ? label->text().toStdString() : "";
      whole = note.empty() || shownWhole(label);
      enabled = edit->isEnabled();
      dialog->SendCommand(platform::IDCANCEL);
    });
    Trigger(ID_FILE_SAVESOURCEAS);
    ASSERT_TRUE(options.Answered());
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(note, c.note);
    EXPECT_TRUE(whole) << "the reason is shown whole";
    EXPECT_EQ(enabled, !c.library);

    // Edit > Preferences, the MP3 Encoder page: the extra options are greyed while the built-in
    // encoder is chosen (it would ignore them), saying why in full.
    std::string status, check, extraNote;
    bool extraEnabled = false, extraWhole = false;
    ModalAnswer sheet(ModalAnswer::Of<app::CPreferencesSheet>(), [&](QWidget* w) {
      auto* prefs = qobject_cast<app::CPreferencesSheet*>(w);
      prefs->Tabs()->setCurrentIndex(4);
      auto* page = prefs->findChild<codecsgui::CMP3Setup*>();
      QApplication::processEvents();
      status = page->findChild<QLabel*>("EncoderProgramStatus")->text().toStdString();
      check = page->m_useLibrary->text().toStdString();
      extraEnabled = page->m_extraOptions->isEnabled();
      const QLabel* label = page->findChild<QLabel*>("ExtraOptionsNote");
      extraNote = label->isVisibleTo(page) ? label->text().toStdString() : "";
      extraWhole = extraNote.empty() || shownWhole(label);
      prefs->reject();
    });
    Trigger(ID_EDIT_PREFERENCES);
    ASSERT_TRUE(sheet.Answered());
    EXPECT_EQ(check, "Use the built-in encoder (the LAME library) instead of a program");
    EXPECT_EQ(extraEnabled, !c.library);
    EXPECT_EQ(extraNote, c.library ? codecsgui::kLibraryEncoderNoExtraOptions : "");
    EXPECT_TRUE(extraWhole) << "the reason is shown whole";
    if (c.library) continue;
    if (c.line.empty())
      EXPECT_EQ(status, "No encoder program is chosen, and no \"lame\" program was found on the PATH: install it, or "
                        "choose a program with Browse..., or use the built-in encoder.");
    else
      EXPECT_EQ(status, "No encoder program is chosen: " + (bin / "lame").string() + ", found on the PATH, is used.");
  }
}

// The tags ffprobe reads from a file (container and stream: an Ogg file keeps them on its stream),
// by lower-case name; the Vorbis comment TRACKNUMBER as "track", as ffprobe names the ID3 one.
std::map<std::string, std::string> ProbedTags(const std::string& path) {
  std::string out;
  EXPECT_EQ(RunTool({"ffprobe", "-v", "quiet", "-show_entries", "format_tags:stream_tags", "-of", "default=nw=1", path},
                    &out),
            0);
  std::map<std::string, std::string> tags;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (line.rfind("TAG:", 0) != 0 || equals == std::string::npos) continue;
    std::string name = line.substr(4, equals - 4);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    tags[name == "tracknumber" ? "track" : name] = line.substr(equals + 1);
  }
  return tags;
}

// A tagged FLAC, Ogg Vorbis or MP3 file opened with File > Open and saved with Save As to a new name
// in its own format keeps its tags: the tag dialog opens with what the file holds (a field it does
// not hold stays empty, whatever the user gave last time), and, accepted as it opens, writes what
// the original holds and nothing more, as ffprobe reads both. A second Save As of the same recording
// does the same.
TEST_F(CompressedFilesTest, AFileSavedBackInItsOwnFormatKeepsItsTags) {
  for (const char* tool : {"ffmpeg", "ffprobe"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
  struct Case {
    const char* name;
    int type;
    std::vector<std::string> encoding;
    std::vector<std::string> tags;  // as ffmpeg writes them
    // title, artist, album, genre, track, year as the dialog shows them
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"take.flac",
       wavedlg::kTypeFlac,
       {"-c:a", "flac"},
       {"title=Café Nocturne", "artist=The Quartet", "album=Night Works", "genre=Chamber", "track=7", "date=1999"},
       {"Café Nocturne", "The Quartet", "Night Works", "Chamber", "7", "1999"}},
      // No genre and no year in the file: those fields stay empty, and the saved file has neither.
      {"take.ogg",
       wavedlg::kTypeOgg,
       {"-c:a", "libvorbis"},
       {"title=Dawn", "artist=Solo Voice", "album=Field Recordings", "track=3"},
       {"Dawn", "Solo Voice", "Field Recordings", "", "3", ""}},
      // No track and no year: the same for a FLAC file.
      {"untracked.flac",
       wavedlg::kTypeFlac,
       {"-c:a", "flac"},
       {"title=Reel Two", "artist=The Quartet", "genre=Chamber"},
       {"Reel Two", "The Quartet", "", "Chamber", "", ""}},
      {"take.mp3",
       wavedlg::kTypeMp3,
       {"-c:a", "libmp3lame", "-id3v2_version", "3"},
       {"title=Interview", "artist=Radio Archive", "album=Tapes", "genre=Speech", "track=12", "date=1987"},
       {"Interview", "Radio Archive", "Tapes", "Speech", "12", "1987"}},
  };
  const unsigned fields[] = {codecsgui::kTitleEdit, codecsgui::kArtistEdit, codecsgui::kAlbumEdit,
                             codecsgui::kGenreEdit, codecsgui::kTrackEdit,  codecsgui::kYearEdit};
  const char* const keys[] = {"title", "artist", "album", "genre", "track", "date"};
  fs::create_directories(m_temp / "saved");
  StartWith({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What the user gave last time: the file's own tags come first.
    platform::WriteProfileString("VEXOR64", "LastArtist", "Someone Else");
    platform::WriteProfileString("VEXOR64", "LastGenre", "Jazz");
    platform::WriteProfileString("VEXOR64", "LastYear", "1975");
    const std::string source = (m_temp / c.name).string();
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
                                     "-ac", "2", "-ar", "44100"};
    argv.insert(argv.end(), c.encoding.begin(), c.encoding.end());
    for (const std::string& tag : c.tags) argv.insert(argv.end(), {"-metadata", tag});
    argv.push_back(source);
    ASSERT_EQ(RunTool(argv), 0);
    const std::map<std::string, std::string> original = ProbedTags(source);

    OpenThroughFileMenu(source);
    ASSERT_NE(ActiveAudioDoc(), nullptr);
    for (const char* again : {"", "again-"}) {
      const std::string output = (m_temp / "saved" / (std::string(again) + c.name)).string();
      auto save = AnswerSaveAs(c.type, output);
      std::vector<std::string> shown;
      bool writeTags = false;
      ModalAnswer dialog(
          [](QWidget* w) -> QWidget* {
            auto* d = qobject_cast<ui::CDialog*>(w);
            const unsigned id = d ? d->GetTemplateId() : 0;
            return id == codecsgui::IDD_FLAC_SETUP || id == codecsgui::IDD_OGG_SETUP || id == codecsgui::IDD_MP3_ENCODE
                       ? w
                       : nullptr;
          },
          [&](QWidget* w) {
            auto* d = qobject_cast<ui::CDialog*>(w);
            for (unsigned id : fields) shown.push_back(d->GetDlgItemText(id));
            writeTags =
                d->GetTemplateId() != codecsgui::IDD_MP3_ENCODE || d->IsDlgButtonChecked(codecsgui::kMp3WriteTags);
            d->SendCommand(platform::IDOK);
          });
      const size_t boxes = m_boxes.Count();
      Trigger(ID_FILE_SAVESOURCEAS);
      ASSERT_TRUE(save->Answered());
      ASSERT_TRUE(dialog.Answered());
      EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
      EXPECT_EQ(shown, c.shown) << again;
      EXPECT_TRUE(writeTags) << "the tags would not be written";

      // Each tag the original holds is in the saved file as it was; the others are the dialog's.
      std::map<std::string, std::string> saved = ProbedTags(output);
      for (size_t i = 0; i < std::size(keys); ++i) {
        const auto held = original.find(keys[i]);
        EXPECT_EQ(saved[keys[i]], held != original.end() ? held->second : c.shown[i]) << again << keys[i];
      }
    }
  }
}

// The best lag of `b` against `a` (first channel) within ±range frames.
int BestLag(const std::vector<int32_t>& a, const std::vector<int32_t>& b, int channels, int range) {
  int best = 0;
  double bestSum = -1e300;
  const int64_t frames = static_cast<int64_t>(std::min(a.size(), b.size())) / channels;
  for (int lag = -range; lag <= range; ++lag) {
    double sum = 0;
    for (int64_t i = range; i + range < frames; ++i)
      sum += double(a[static_cast<size_t>(i * channels)]) * double(b[static_cast<size_t>((i + lag) * channels)]);
    if (sum > bestSum) bestSum = sum, best = lag;
  }
  return best;
}

// An MP3 named at start-up opens as long as the recording it was encoded from and lines up with
// it sample for sample, as mpg123 and ffmpeg decode it (the encoder's delay and padding of the
// LAME tag removed).
TEST_F(CompressedFilesTest, AnMp3OpensWithTheLengthAndTimingOfItsSourceAsMpg123AndFfmpegDecodeIt) {
  for (const char* tool : {"lame", "mpg123", "ffmpeg", "sox"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
  const std::string source = (m_temp / "source.wav").string(), mp3 = (m_temp / "take.mp3").string();
  // 1.3 s: a length no whole number of MP3 frames makes; a sweep, so that only one lag matches.
  ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", "1.3", "sine", "200-5000",
                     "vol", "0.5"}),
            0);
  ASSERT_EQ(RunTool({"lame", "--quiet", "-b", "192", source, mp3}), 0);
  const std::string byMpg123 = (m_temp / "mpg123.wav").string(), byFfmpeg = (m_temp / "ffmpeg.wav").string();
  ASSERT_EQ(RunTool({"mpg123", "-q", "-w", byMpg123, mp3}), 0);
  ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-i", mp3, "-c:a", "pcm_s16le", byFfmpeg}), 0);

  StartWith({mp3});
  ASSERT_NE(ActiveAudioDoc(), nullptr);
  const std::vector<int32_t> ours = ReadWavSamples(Doc().GetPathName()), original = ReadWavSamples(source);
  ASSERT_EQ(original.size(), size_t{57330 * 2});
  EXPECT_EQ(ours.size(), original.size());
  EXPECT_EQ(ReadWavSamples(byMpg123).size(), original.size());
  EXPECT_EQ(ReadWavSamples(byFfmpeg).size(), original.size());
  EXPECT_EQ(BestLag(original, ours, 2, 1200), 0);
  // Sample for sample what mpg123 decodes (both are full decoders of the same stream).
  const std::vector<int32_t> reference = ReadWavSamples(byMpg123);
  double signal = 0, noise = 0;
  for (size_t i = 0; i < std::min(ours.size(), reference.size()); ++i) {
    signal += double(reference[i]) * reference[i];
    noise += (double(ours[i]) - reference[i]) * (double(ours[i]) - reference[i]);
  }
  EXPECT_GT(10 * std::log10(signal / std::max(noise, 1.0)), 40.0);
}

}  // namespace
