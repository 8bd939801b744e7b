// The codec option dialogs and the MP3 Encoder preferences page, offscreen: what each shows on an
// empty profile, what it writes on OK (read back from the profile file and the settings record),
// that Cancel writes nothing, and that the choices reach the encoders as shown.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "codecs/CodecChoices.h"
#include "codecs/ExternalEncoders.h"
#include "codecs/RegisterCodecs.h"
#include "codecs/WaveEncoders.h"
#include "codecs/gui/CodecDialogs.h"
#include "codecs/gui/Mp3SetupPage.h"
#include "CodecGuiTestSupport.h"
#include "platform/FileDialog.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "ui/QtPlatform.h"

// Qt keeps its fontconfig caches for the life of the process; they are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libfreetype\n"; }

namespace {

using namespace codecsgui;
using settings::kMainSection;

// Opens the real dialogs modally and works them from inside: a zero-delay timer is armed first,
// the blocking call starts the event loop, and the timer's callback then reads and sets controls
// by their ids and ends the dialog. Results are checked afterwards in three places: the returned
// choice, the profile file and the record behind GetGlobals(). Because those settings are shared
// by the whole process, the fixture starts each test with a default record and puts the earlier
// one back at the end.
class CodecDialogTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    // Comes first because no widget may be created before the application object exists.
    codectest::EnsureApp();
    VxTest::SetUp();
    ui::UninstallQtPlatform();
    m_saved = GetGlobals();
    // Tests expect built-in defaults, such as FLAC level 5, and not what an earlier test stored.
    GetGlobals() = CVxGlobals();
  }
  void TearDown() override {
    // Delivers events still queued by the test while its own settings are in force, before the
    // saved record returns.
    QApplication::processEvents();
    GetGlobals() = m_saved;
    SetWmaFormatDialog(nullptr);
    VxTest::TearDown();
  }
  // The profile file as the user would find it.
  std::string ProfileText() const { return vxtest::ReadBytes(platform::GetProfileFile()); }
  CVxGlobals m_saved;
};

// Runs `act` once the dialog's modal loop runs; `act` ends it (OK, Cancel) or the test does.
template <class D>
int RunModal(D& dialog, std::function<void(D&)> act) {
  // Has to be queued before DoModal, which blocks until the dialog closes. Passing the dialog as
  // context drops the call if the dialog is destroyed first, and `act` is copied so that it lives
  // as long as the timer needs it.
  QTimer::singleShot(0, &dialog, [&dialog, act] { act(dialog); });
  return dialog.DoModal();
}

QComboBox* Combo(ui::CDialog& d, unsigned id) { return d.GetDlgItemAs<QComboBox>(id); }

// ---------------------------------------------------------------- MP3 Encode

TEST_F(CodecDialogTest, Mp3EncodeOpensWithTheDefaultsOfAnEmptyProfile) {
  CMp3Encode dialog;
  // The title comes from the file name alone: the dot in the folder a.b must not cut it, and the
  // extension is dropped, which leaves "Song One".
  dialog.m_strDest = "/music/a.b/Song One.mp3";
  RunModal<CMp3Encode>(dialog, [](CMp3Encode& d) {
    EXPECT_EQ(Combo(d, kBitRateCombo)->currentText().toStdString(), "128");
    EXPECT_EQ(d.GetDlgItemText(kBitRateLabel), "MP3 Bitrate");
    EXPECT_EQ(d.GetDlgItemText(kTitleEdit), "Song One");
    EXPECT_EQ(d.GetDlgItemText(kYearEdit), "1980");
    EXPECT_EQ(d.GetDlgItemText(kTrackEdit), "1");
    EXPECT_FALSE(d.IsDlgButtonChecked(kMp3WriteTags));
    EXPECT_FALSE(d.GetDlgItem(kArtistEdit)->isEnabled());  // tags off
    EXPECT_FALSE(d.GetDlgItem(kMp3LeftOnly)->isEnabled());  // radios only with "Create Mono MP3"
    // The built-in encoder is the default: it runs no command line, so the box is empty and greyed,
    // saying why, whatever lame the PATH holds.
    auto* line = d.GetDlgItemAs<QLineEdit>(kMp3CommandLine);
    EXPECT_EQ(line->text().toStdString(), "");
    EXPECT_FALSE(line->isEnabled());
    EXPECT_EQ(d.CommandLineNote()->text().toStdString(), kLibraryEncoderNoCommandLine);
    EXPECT_TRUE(d.CommandLineNote()->isVisibleTo(&d));
    // Changing a control refills the line for a command-line encoder; here it must stay empty.
    d.GetDlgItemAs<QCheckBox>(kMp3UseVbr)->click();
    EXPECT_EQ(line->text().toStdString(), "") << "the controls fill no line";
    d.SendCommand(platform::IDCANCEL);
  });
  EXPECT_EQ(ProfileText(), "");  // Cancel wrote nothing
}

TEST_F(CodecDialogTest, Mp3EncodeStoredRateWithoutAnItemSelectsNothing) {
  // 384 is not in the list. The dialog must show no selection rather than quietly pick another
  // rate.
  platform::WriteProfileInt(kMainSection, "MP3DefBitRate", 384);
  CMp3Encode dialog;
  RunModal<CMp3Encode>(dialog, [](CMp3Encode& d) {
    EXPECT_EQ(Combo(d, kBitRateCombo)->currentIndex(), -1);
    d.SendCommand(platform::IDCANCEL);
  });
}

TEST_F(CodecDialogTest, Mp3EncodeChannelsVbrAndTheCommandLineFollowTheControls) {
  platform::WriteProfileString(kMainSection, "MP3EncoderPath", "/usr/bin/lame");
  // Turns the built-in encoder off; only then is there a command line to show.
  platform::WriteProfileInt(kMainSection, "MP3UseDll", 0);
  platform::WriteProfileInt(kMainSection, "MP3useVBR", 1);  // read whatever its case
  CMp3Encode dialog;
  dialog.m_strSource = "/w/in.wav";
  dialog.m_strDest = "/w/out.mp3";
  // A mono source starts with the mono option on, which is why the channel radios are enabled
  // below.
  dialog.m_bMono = 1;  // a mono source
  RunModal<CMp3Encode>(dialog, [](CMp3Encode& d) {
    // LAME with VBR: the quality list, its default item, and the builder's own line.
    EXPECT_TRUE(d.IsDlgButtonChecked(kMp3UseVbr));
    EXPECT_EQ(d.GetDlgItemText(kBitRateLabel), "VBR Quality");
    EXPECT_EQ(Combo(d, kBitRateCombo)->count(), 10);
    EXPECT_EQ(Combo(d, kBitRateCombo)->currentText().toStdString(), "5 - Default");
    EXPECT_TRUE(d.GetDlgItem(kMp3LeftOnly)->isEnabled());
    // The expected text comes from the same builder that serves the encoder, so the test checks
    // which arguments the dialog passes and not the wording of the line. The bit rate of 128 is
    // passed along even with VBR on.
    EXPECT_EQ(d.GetDlgItemText(kMp3CommandLine),
              BuildEncoderCommandLine(128, "/w/in.wav", "/w/out.mp3", kEncoderMono, true));
    // Each channel radio gives its channel mode to the line.
    const struct {
      unsigned radio;
      int mode;
    } radios[] = {{kMp3LeftOnly, kEncoderLeftOnly}, {kMp3RightOnly, kEncoderRightOnly}, {kMp3LeftRight, kEncoderMono}};
    for (const auto& r : radios) {
      // click() rather than setChecked(), so that the dialog reacts as it does to the user's
      // mouse.
      d.GetDlgItemAs<QRadioButton>(r.radio)->click();
      EXPECT_EQ(d.GetDlgItemText(kMp3CommandLine),
                BuildEncoderCommandLine(128, "/w/in.wav", "/w/out.mp3", r.mode, true));
    }
    d.GetDlgItemAs<QCheckBox>(kMp3CreateMono)->click();  // off: as the source
    EXPECT_FALSE(d.GetDlgItem(kMp3LeftOnly)->isEnabled());
    // VBR off: the bit-rate list; a chosen rate reaches the line.
    d.GetDlgItemAs<QCheckBox>(kMp3UseVbr)->click();
    EXPECT_EQ(d.GetDlgItemText(kBitRateLabel), "MP3 Bitrate");
    EXPECT_EQ(Combo(d, kBitRateCombo)->count(), 15);
    Combo(d, kBitRateCombo)->setCurrentText("192");
    // The selection was made by code, so the notification that a user's choice would cause is sent
    // by hand; the dialog rebuilds its line on it.
    d.SendCommand(kBitRateCombo, ui::CBN_SELCHANGE);
    EXPECT_EQ(d.GetDlgItemText(kMp3CommandLine),
              BuildEncoderCommandLine(192, "/w/in.wav", "/w/out.mp3", kEncoderChannelsAsSource, false));
    d.SendCommand(platform::IDCANCEL);
  });
}

TEST_F(CodecDialogTest, Mp3EncodeOkWritesTheListedValuesAndHandsOverTheEditedLine) {
  platform::WriteProfileString(kMainSection, "MP3EncoderPath", "/usr/bin/lame");
  platform::WriteProfileInt(kMainSection, "MP3UseDll", 0);
  CMp3Encode dialog;
  dialog.m_strSource = "/w/in.wav";
  dialog.m_strDest = "/w/out.mp3";
  const int result = RunModal<CMp3Encode>(dialog, [](CMp3Encode& d) {
    // The tag fields are disabled until this box is ticked.
    d.GetDlgItemAs<QCheckBox>(kMp3WriteTags)->click();
    d.SetDlgItemText(kArtistEdit, "The \"Band\"");
    d.SetDlgItemText(kAlbumEdit, "Live");
    d.SetDlgItemText(kGenreEdit, "Jazz");
    d.SetDlgItemText(kYearEdit, "1999");
    d.SetDlgItemText(kTrackEdit, "1000000");
    // The rate is chosen while the combo still lists bit rates; after VBR is switched on the same
    // combo lists qualities. Both values are stored: 64 as the rate and 5 as the untouched
    // quality.
    Combo(d, kBitRateCombo)->setCurrentText("64");
    d.SendCommand(kBitRateCombo, ui::CBN_SELCHANGE);
    d.GetDlgItemAs<QCheckBox>(kMp3UseVbr)->click();
    // An edited line: quotes group, an escaped quote stays inside its argument.
    d.SetDlgItemText(kMp3CommandLine, R"( -V2 --tt "My \"Best\" Take" "/w/in.wav" "/w/out file.mp3")");
    // One callback tries OK twice: the first try must leave the dialog open with everything typed
    // so far, and only the second ends the modal loop.
    d.SendCommand(platform::IDOK);  // track out of range: refused, still open
    EXPECT_TRUE(d.isVisible());
    d.SetDlgItemText(kTrackEdit, "7");
    d.SendCommand(platform::IDOK);
  });
  ASSERT_EQ(result, platform::IDOK);
  EXPECT_EQ(m_boxes.Count(), 1u);  // the range message
  using platform::GetProfileInt;
  using platform::GetProfileString;
  EXPECT_EQ(GetProfileInt(kMainSection, "MP3WriteID3", -1), 1);
  EXPECT_EQ(GetProfileInt(kMainSection, "MP3EncoderType", -1), 1);
  EXPECT_EQ(GetProfileInt(kMainSection, "MP3UseVBR", -1), 1);
  // Keys are looked up without regard to case, so both spellings read the same entry.
  EXPECT_EQ(GetProfileInt(kMainSection, "MP3useVBR", -1), 1);
  EXPECT_EQ(GetProfileInt(kMainSection, "MP3DefBitRate", -1), 64);
  EXPECT_EQ(GetProfileInt(kMainSection, "MP3VBRQuality", -1), 5);
  EXPECT_EQ(GetProfileString(kMainSection, "LastArtist"), "The \"Band\"");
  EXPECT_EQ(GetProfileString(kMainSection, "LastAlbum"), "Live");
  EXPECT_EQ(GetProfileString(kMainSection, "LastGenre"), "Jazz");
  EXPECT_EQ(GetProfileString(kMainSection, "LastYear"), "1999");
  EXPECT_EQ(GetProfileInt(kMainSection, "LastTrack", -1), 7);
  // One value for both spellings in the file.
  QString ini = QString::fromStdString(ProfileText()).toLower();
  EXPECT_EQ(ini.count("mp3usevbr="), 1);

  const Mp3EncodeOptions o = dialog.Options();
  // The leading blank yields no empty argument. The quoted title becomes one argument with its
  // inner quotes kept, and the blank in "/w/out file.mp3" does not split the path.
  EXPECT_EQ(o.arguments, (std::vector<std::string>{"-V2", "--tt", "My \"Best\" Take", "/w/in.wav", "/w/out file.mp3"}));
  EXPECT_TRUE(o.vbr);
  EXPECT_EQ(o.bitRate, 64);
  EXPECT_TRUE(o.writeTags);
  EXPECT_EQ(o.track, "7");
  // No title was typed, so it comes from the target /w/out.mp3.
  EXPECT_EQ(o.title, "out");
}

// ---------------------------------------------------------------- the MP3 Encoder page

TEST_F(CodecDialogTest, Mp3PageTypesBrowseAndApply) {
  // Stored before the page is made, so that it opens on a value its list does not hold.
  platform::WriteProfileInt(kMainSection, "MP3VBRQuality", 12);
  // Queued in advance: the click on Browse takes this path without opening a file picker.
  platform::FileDialogResponder::Instance().QueueAnswer("/opt/enc/lame");
  {
    CMP3Setup page;
    EXPECT_EQ(page.EncoderType(), 1);
    EXPECT_EQ(page.m_quality->currentIndex(), 5);  // 12 is outside 0..9
    EXPECT_EQ(page.m_bitRate->currentText().toStdString(), "128");
    EXPECT_TRUE(page.m_useLibrary->isEnabled());
    // With VBR off the quality is greyed and the bit rate is live; ticking the box further down
    // swaps the two.
    EXPECT_FALSE(page.m_quality->isEnabled());
    page.m_browse->click();
    EXPECT_EQ(page.m_path->text().toStdString(), "/opt/enc/lame");
    // A type replaces the browsed path by its program name and redoes the enabling.
    page.m_types[codecs::kOggEncoder]->click();
    EXPECT_EQ(page.m_path->text().toStdString(), "oggenc");
    EXPECT_FALSE(page.m_useLibrary->isEnabled());
    page.m_types[codecs::kLameEncoder]->click();
    EXPECT_EQ(page.m_path->text().toStdString(), "lame");
    page.m_useVbr->click();
    EXPECT_TRUE(page.m_quality->isEnabled());
    EXPECT_FALSE(page.m_bitRate->isEnabled());
    // Closed without Apply (the sheet's Cancel): nothing is written.
  }
  // "none" is the fallback passed in; getting it back proves that the key was never written.
  EXPECT_EQ(platform::GetProfileString(kMainSection, "MP3EncoderPath", "none"), "none");

  CMP3Setup page;
  page.m_types[codecs::kXingEncoder]->click();
  page.m_extraOptions->setText("--silent");
  page.m_useLibrary->setChecked(false);
  // Text is typed into the combo here instead of picking an item, and Apply has to store it as the
  // number 192.
  page.m_bitRate->setEditText("192");
  page.m_useVbr->setChecked(true);
  page.m_quality->setCurrentIndex(2);
  ASSERT_TRUE(page.Apply());
  // The path was not set by hand: clicking the encoder type filled in its program name, and Apply
  // stored it.
  EXPECT_EQ(platform::GetProfileString(kMainSection, "MP3EncoderPath"), "x3enc");
  EXPECT_EQ(platform::GetProfileString(kMainSection, "MP3ExtraOptions"), "--silent");
  EXPECT_EQ(platform::GetProfileInt(kMainSection, "MP3EncoderType", -1), 3);
  EXPECT_EQ(platform::GetProfileInt(kMainSection, "MP3UseDll", -1), 0);
  EXPECT_EQ(platform::GetProfileInt(kMainSection, "MP3DefBitRate", -1), 192);
  EXPECT_EQ(platform::GetProfileInt(kMainSection, "MP3UseVBR", -1), 1);
  EXPECT_EQ(platform::GetProfileInt(kMainSection, "MP3VBRQuality", -1), 2);
}

// ---------------------------------------------------------------- FLAC, Ogg Vorbis, AAC

TEST_F(CodecDialogTest, TagDialogsOpenWithTheirDefaultsAndRefuseAnOutOfRangeTrack) {
  // Each row opens its dialog through `run`, which blocks until it closes and returns true only on
  // OK. The expected artist and genre differ: FLAC starts with both empty, the other two with
  // sample values.
  const struct {
    const char* name;
    std::function<bool()> run;
    const char *artist, *genre;
  } dialogs[] = {
      {"flac",
       [] {
         FlacSetupChoice c;
         return RunFlacSetup("/m/take.flac", &c);
       },
       "", ""},
      {"ogg",
       [] {
         OggSetupChoice c;
         return RunOggSetup("/m/take.ogg", &c);
       },
       "Artist", "BlueGrass"},
      {"aac",
       [] {
         AacSetupChoice c;
         return RunAacSetup("/m/take.m4a", &c);
       },
       "Artist", "BlueGrass"},
  };
  for (const auto& c : dialogs) {
    QTimer::singleShot(0, [&c, this] {
      // The setup functions create their dialogs internally, so the callback finds the open one as
      // the active modal widget. Capturing `c` by reference holds because run() does not return
      // before the callback has ended the dialog.
      auto* d = qobject_cast<ui::CDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr) << c.name;
      EXPECT_EQ(d->GetDlgItemText(kTitleEdit), "take") << c.name;
      EXPECT_EQ(d->GetDlgItemText(kArtistEdit), c.artist) << c.name;
      EXPECT_EQ(d->GetDlgItemText(kGenreEdit), c.genre) << c.name;
      EXPECT_EQ(d->GetDlgItemText(kYearEdit), "1980") << c.name;
      EXPECT_EQ(d->GetDlgItemText(kTrackEdit), "1") << c.name;
      d->SetDlgItemText(kTrackEdit, "1000000");
      const size_t before = m_boxes.Count();
      d->SendCommand(platform::IDOK);
      // The refused OK shows exactly one message and leaves the dialog open, so it still has to be
      // cancelled for run() to return.
      EXPECT_EQ(m_boxes.Count(), before + 1) << c.name;
      d->SendCommand(platform::IDCANCEL);
    });
    EXPECT_FALSE(c.run()) << c.name;
  }
  EXPECT_EQ(ProfileText(), "");  // neither the refusal nor Cancel stored anything
  EXPECT_EQ(GetGlobals().FLACEncQuality, 5);
  EXPECT_EQ(GetGlobals().AACEncoderBitrate, 128000);
}

TEST_F(CodecDialogTest, FlacOkStoresTheLevelAndTheTags) {
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<ui::CDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetDlgItemText(kFlacLevelEdit), "5");
    d->SetDlgItemText(kFlacLevelEdit, "9");
    // 9 lies outside the range, so this OK is refused and the same callback can correct the value
    // to 8.
    d->SendCommand(platform::IDOK);  // 0..8 only
    d->SetDlgItemText(kFlacLevelEdit, "8");
    d->SetDlgItemText(kArtistEdit, "Quartet");
    d->SetDlgItemText(kYearEdit, "2001-05-01");
    d->SendCommand(platform::IDOK);
  });
  FlacSetupChoice c;
  ASSERT_TRUE(RunFlacSetup("/m/take.flac", &c));
  EXPECT_EQ(c.level, 8);
  EXPECT_EQ(GetGlobals().FLACEncQuality, 8);
  EXPECT_EQ(c.tags.Artist, "Quartet");
  // The tag takes the year as a number, the leading 2001 of the typed date, while the profile
  // keeps the whole text for the next opening.
  EXPECT_EQ(c.tags.Year, 2001);
  EXPECT_EQ(platform::GetProfileString(kMainSection, "LastArtist"), "Quartet");
  EXPECT_EQ(platform::GetProfileString(kMainSection, "LastYear"), "2001-05-01");
}

TEST_F(CodecDialogTest, OggKeepsAQualityWithDecimalsAndShowsItemSixForAnUnlistedRate) {
  OggSetupChoice c;
  // Not in the list, so the combo falls back to item 6, which is 96000.
  c.bitRate = 3200;  // one of the old, ten-times-too-small rates
  c.quality = 6;
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<ui::CDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Combo(*d, kBitRateCombo)->currentIndex(), 6);
    EXPECT_EQ(Combo(*d, kBitRateCombo)->currentText().toStdString(), "96000");
    // In quality mode only the quality field can be edited; the bit-rate list is greyed but still
    // shows its item.
    EXPECT_TRUE(d->GetDlgItem(kOggQualityEdit)->isEnabled());
    EXPECT_FALSE(d->GetDlgItem(kBitRateCombo)->isEnabled());
    d->SetDlgItemText(kOggQualityEdit, "4.5");
    d->SendCommand(platform::IDOK);
  });
  ASSERT_TRUE(RunOggSetup("/m/take.ogg", &c));
  EXPECT_DOUBLE_EQ(c.quality, 4.5);
  // The greyed list is read as well: the fallback item replaces the 3200 that came in, both in the
  // choice and in the globals.
  EXPECT_EQ(c.bitRate, 96000);
  EXPECT_DOUBLE_EQ(GetGlobals().OggEncQuality, 4.5);
  EXPECT_EQ(GetGlobals().OggEncBitrate, 96000);
  // Through the profile at exit and back at the next start.
  GetGlobals().SaveSettings();
  // Wipes the record between saving and loading, so that the 4.5 checked next can only have come
  // from the profile.
  GetGlobals() = CVxGlobals();
  GetGlobals().LoadSettings();
  EXPECT_DOUBLE_EQ(GetGlobals().OggEncQuality, 4.5);

  OggSetupChoice again;
  again.quality = GetGlobals().OggEncQuality;
  again.bitRate = GetGlobals().OggEncBitrate;
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<ui::CDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetDlgItemText(kOggQualityEdit), "4.5");
    // Switching to the bit-rate mode reverses which of the two fields is enabled, and the mode is
    // returned and stored as 1.
    d->GetDlgItemAs<QRadioButton>(kOggAbrRadio)->click();
    EXPECT_FALSE(d->GetDlgItem(kOggQualityEdit)->isEnabled());
    EXPECT_TRUE(d->GetDlgItem(kBitRateCombo)->isEnabled());
    Combo(*d, kBitRateCombo)->setCurrentIndex(2);
    d->SendCommand(platform::IDOK);
  });
  ASSERT_TRUE(RunOggSetup("/m/take.ogg", &again));
  EXPECT_EQ(again.mode, 1);
  EXPECT_EQ(again.bitRate, 48000);
  EXPECT_EQ(GetGlobals().OggEncMode, 1);
}

// A bit rate the encoder refuses for the file's format is never taken, nor stored as the next
// default: OK says so and the dialog stays open.
TEST_F(CodecDialogTest, OggRefusesABitRateTheEncoderCannotDoForTheFormat) {
  auto& boxes = m_boxes;
  // `item` is the row to select and `bitRate` the value that row holds: row 0 is 32000 and row 13
  // is 320000. The same 32000 is refused for 44.1 kHz stereo and accepted for mono, so the verdict
  // depends on the format and not on the number alone.
  const struct {
    int channels, rate, item, bitRate;
    bool accepted;
  } cases[] = {
      {2, 44100, 0, 32000, false},  // 44.1 kHz stereo starts at 48 kbit/s
      {1, 44100, 13, 320000, false},  // mono ends at 224 kbit/s
      {1, 44100, 0, 32000, true},
      {2, 48000, 13, 320000, true},
      {0, 0, 0, 32000, false},  // no file yet: judged as 44.1 kHz stereo
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels " + std::to_string(c.bitRate));
    // A known starting value, different from every rate in the table, so a refused rate that
    // leaked into the settings would be noticed.
    GetGlobals().OggEncBitrate = 128000;
    const size_t shown = boxes.Count();
    OggSetupChoice choice;
    // Mode 1 makes the bit rate count; in quality mode the list would be greyed.
    choice.mode = 1;
    choice.channels = c.channels;
    choice.sampleRate = c.rate;
    bool stayedOpen = false;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<ui::CDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      Combo(*d, kBitRateCombo)->setCurrentIndex(c.item);
      d->SendCommand(platform::IDOK);
      stayedOpen = d->isVisible();
      // After a refusal the dialog is still open and has to be cancelled here, or the modal loop
      // would never end. An accepted OK has already closed it.
      if (stayedOpen) d->SendCommand(platform::IDCANCEL);
    });
    EXPECT_EQ(RunOggSetup("/m/take.ogg", &choice), c.accepted);
    EXPECT_EQ(stayedOpen, !c.accepted);
    // A refusal shows one message, an accepted rate none.
    EXPECT_EQ(boxes.Count(), shown + (c.accepted ? 0 : 1));
    EXPECT_EQ(GetGlobals().OggEncBitrate, c.accepted ? c.bitRate : 128000);
    if (c.accepted) {
      EXPECT_EQ(choice.bitRate, c.bitRate);
    }
  }
}

TEST_F(CodecDialogTest, AacOkStoresTheRateInBitsPerSecond) {
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<ui::CDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Combo(*d, kBitRateCombo)->currentText().toStdString(), "128000");
    // No selection notice is sent here: on OK the dialog reads the combo's current text by itself.
    Combo(*d, kBitRateCombo)->setCurrentText("256000");
    d->SetDlgItemText(kTrackEdit, "12");
    d->SendCommand(platform::IDOK);
  });
  AacSetupChoice c;
  ASSERT_TRUE(RunAacSetup("/m/take.m4a", &c));
  EXPECT_EQ(c.bitRate, 256000);
  EXPECT_EQ(c.track, 12);
  EXPECT_EQ(GetGlobals().AACEncoderBitrate, 256000);
  EXPECT_EQ(platform::GetProfileInt(kMainSection, "LastTrack", -1), 12);
}

// The dialogs' choices reach the real encoders: tags and level or quality as shown, read back by
// the reference tools.
TEST_F(CodecDialogTest, FlacAndOggSavesWriteWhatTheDialogsShow) {
  for (const char* tool : {"metaflac", "vorbiscomment"})
    if (!vxtest::HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
  // Must come first: it fills the table that Encoders() returns, through which the saves below are
  // called.
  RegisterCodecs();
  // Connects the real dialogs to the encoders, which call them when a save is made with its ask
  // flag set.
  SetFlacSetupDialog(RunFlacSetup);
  SetOggSetupDialog(RunOggSetup);
  vxtest::WavSpec spec;
  spec.channels = 2;
  const std::filesystem::path wav = m_temp / "in.wav";
  vxtest::WriteWav(wav, spec, vxtest::Tone(440.0, 0.5, 44100, 44100, 2));
  // Arms the reply to one dialog, so it is called again before each save; the save then blocks in
  // the dialog until this timer answers. The pointers can be captured as they are because the
  // arguments are string literals.
  auto answer = [](const char* artist, const char* track) {
    QTimer::singleShot(0, [artist, track] {
      auto* d = qobject_cast<ui::CDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      d->SetDlgItemText(kArtistEdit, artist);
      d->SetDlgItemText(kTrackEdit, track);
      // The two dialogs share the tag field ids, but only the Ogg one has a quality field; the
      // template id tells them apart.
      if (d->GetTemplateId() == IDD_OGG_SETUP) d->SetDlgItemText(kOggQualityEdit, "4.5");
      d->SendCommand(platform::IDOK);
    });
  };
  const std::filesystem::path flac = m_temp / "out.flac", ogg = m_temp / "out.ogg";
  answer("Quartet", "3");
  ASSERT_EQ(Encoders().encodeFlac(wav.string(), flac.string(), 5, true, nullptr), 0);
  std::string tags;
  // The dash after the equals sign sends the tags to standard output, where RunTool collects them.
  ASSERT_EQ(vxtest::RunTool({"metaflac", "--export-tags-to=-", flac.string()}, &tags), 0);
  EXPECT_NE(tags.find("ARTIST=Quartet"), std::string::npos) << tags;
  EXPECT_NE(tags.find("TRACKNUMBER=3"), std::string::npos) << tags;
  // The title was not typed: it is the name of the output file without its extension.
  EXPECT_NE(tags.find("TITLE=out"), std::string::npos) << tags;

  answer("Trio", "4");
  // The call proposes quality 6 and the dialog answers 4.5; the global checked below shows that
  // the answer wins.
  ASSERT_EQ(Encoders().encodeOgg(nullptr, wav.string(), ogg.string(), 0, 128000, 6, true, nullptr), 0);
  ASSERT_EQ(vxtest::RunTool({"vorbiscomment", "-l", ogg.string()}, &tags), 0);
  EXPECT_NE(tags.find("ARTIST=Trio"), std::string::npos) << tags;
  EXPECT_NE(tags.find("TRACKNUMBER=4"), std::string::npos) << tags;
  EXPECT_DOUBLE_EQ(GetGlobals().OggEncQuality, 4.5);

  // Cancel: no file, an existing one untouched.
  vxtest::WriteBytes(ogg, "keep");
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<ui::CDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->SendCommand(platform::IDCANCEL);
  });
  EXPECT_EQ(Encoders().encodeOgg(nullptr, wav.string(), ogg.string(), 0, 128000, 6, true, nullptr), -1);
  EXPECT_EQ(vxtest::ReadBytes(ogg), "keep");
  // TearDown resets the WMA callback only, so these two are taken out here; otherwise later tests
  // would open real dialogs.
  SetFlacSetupDialog(nullptr);
  SetOggSetupDialog(nullptr);
}

// ---------------------------------------------------------------- WMA

TEST_F(CodecDialogTest, WmaChoiceIsKeptOnOkAndCancelStopsTheSave) {
  RegisterCodecs();
  ASSERT_TRUE(Encoders().wmaCodecs);
  // A negative stored codec opens on the first; VBR cannot be chosen here and says why.
  int codec = -1, format = 0, vbr = 0;
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<ui::CDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Combo(*d, kWmaCodecCombo)->currentIndex(), 0);
    // At least two formats are needed, since row 1 is picked below.
    EXPECT_GT(d->GetDlgItemAs<QListWidget>(kWmaFormatList)->count(), 1);
    EXPECT_FALSE(d->GetDlgItem(kWmaVbrRadio)->isEnabled());
    EXPECT_FALSE(d->GetDlgItem(kWmaVbrRadio)->toolTip().isEmpty());
    Combo(*d, kWmaCodecCombo)->setCurrentIndex(1);
    // The format list belongs to the chosen codec and is refilled on this notice, so the row can
    // be selected only afterwards.
    d->SendCommand(kWmaCodecCombo, ui::CBN_SELCHANGE);
    d->GetDlgItemAs<QListWidget>(kWmaFormatList)->setCurrentRow(1);
    d->SendCommand(platform::IDOK);
  });
  // The three values serve both as input and as output: they go in as -1, 0, 0 and come back
  // holding the choice, which is also stored in the globals.
  ASSERT_EQ(RunWmaChoice(&codec, &format, &vbr), platform::IDOK);
  EXPECT_EQ(codec, 1);
  EXPECT_EQ(format, 1);
  EXPECT_EQ(GetGlobals().WMACodecIdx, 1);
  EXPECT_EQ(GetGlobals().WMAFormatIdx, 1);
  // The next opening shows that choice.
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<ui::CDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Combo(*d, kWmaCodecCombo)->currentIndex(), 1);
    EXPECT_EQ(d->GetDlgItemAs<QListWidget>(kWmaFormatList)->currentRow(), 1);
    // The dialog's own Cancel button has a separate id; it has to end the dialog just as IDCANCEL
    // would, with a result of -1.
    d->SendCommand(kWmaCancel);
  });
  EXPECT_EQ(RunWmaChoice(&codec, &format, &vbr), -1);

  // Cancel in the dialog of a save: nothing is written, an existing file keeps its bytes.
  vxtest::WavSpec spec;
  spec.channels = 2;
  const std::filesystem::path wav = m_temp / "in.wav";
  vxtest::WriteWav(wav, spec, vxtest::Tone(440.0, 0.5, 44100, 4410, 2));
  const std::filesystem::path out = m_temp / "out.wma";
  vxtest::WriteBytes(out, "keep");
  // From here the save itself opens the real dialog, because the last argument of EncodeWmaFile is
  // true.
  SetWmaFormatDialog(RunWmaChoice);
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<ui::CDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->SendCommand(kWmaCancel);
  });
  EXPECT_NE(EncodeWmaFile(nullptr, wav.string(), out.string(), true), 0);
  EXPECT_EQ(vxtest::ReadBytes(out), "keep");
  // The cancelled save leaves the codec stored by the earlier OK as it was.
  EXPECT_EQ(GetGlobals().WMACodecIdx, 1);
}

}  // namespace
