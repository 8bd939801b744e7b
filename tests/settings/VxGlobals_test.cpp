/*
 * Checks how the settings record is filled from the ini profile, what it holds when values are
 * absent or unusable, and what goes back to the profile at exit. A typical test writes profile
 * text with UseProfile, builds a fresh record with Loaded and compares its fields; the exit tests
 * then call SaveSettings and read the file or a second record. The fixture redirects the home and
 * XDG folders, so derived paths can be predicted. The environment, the global record and the
 * locale are shared by the whole process, so the code that changes them puts them back.
 */
#include "settings/VxGlobals.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <locale>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "support/Fixtures.h"

using namespace settings;

namespace {

// Points HOME and the XDG folders into the test's own folder, so that the derived folders are
// known and no test sees the real user's files.
class SettingsTest : public vxtest::VxTest {
 protected:
  // Saves the four variables before changing them, so that TearDown can restore exactly what was
  // there. The base set-up runs first because the new values are paths below m_temp.
  void SetUp() override {
    VxTest::SetUp();
    for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(var);
      // An unset variable is kept as nullopt and not as an empty string, since TearDown must unset
      // the one and set the other. The text is copied because a later setenv may invalidate the
      // pointer getenv returned.
      m_saved.push_back({var, old ? std::optional<std::string>(old) : std::nullopt});
    }
    m_home = m_temp / "home";
    // The Documents folder has to exist: without it the library folders fall back to the working
    // folder, as a later test shows.
    std::filesystem::create_directories(m_home / "Documents");
    setenv("HOME", m_home.c_str(), 1);
    setenv("XDG_DATA_HOME", (m_temp / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_temp / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_temp / "config").c_str(), 1);
  }
  // Undoes SetUp in reverse: the variables first, the base fixture last. Without this, later tests
  // in the same process would derive their folders from this test's paths.
  void TearDown() override {
    for (auto& [var, value] : m_saved) {
      if (value)
        setenv(var.c_str(), value->c_str(), 1);
      else
        unsetenv(var.c_str());
    }
    VxTest::TearDown();
  }

  // A profile file made by hand: "[Section]\nkey=value\n..." text.
  void UseProfile(const std::string& text) {
    // The same file name is used on each call, so a test that calls this twice replaces the
    // earlier text completely. The profile is then selected again, after the new text is on disk.
    vxtest::WriteBytes(m_temp / "hand.ini", text);
    platform::SetProfileFile(m_temp / "hand.ini");
  }
  // Starts from a newly constructed record each time, so no field can carry over from an earlier
  // load. This matters because LoadSettings uses some constructor values as its defaults.
  CVxGlobals Loaded() {
    CVxGlobals g;
    g.LoadSettings();
    return g;
  }
  // Lists the keys of one section in file order. It parses the bytes on disk with an IniFile of
  // its own, so the check does not depend on what the profile functions hold in memory.
  std::vector<std::string> SavedKeys(const std::filesystem::path& file, const std::string& section) {
    platform::IniFile ini;
    ini.Parse(vxtest::ReadBytes(file));
    return ini.Keys(section);
  }

  std::filesystem::path m_home;
  // Name and former value of each redirected variable; nullopt means it was not set.
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// One row of a table test. The getter converts the field to double, so that flags, integers,
// colours and fractions fit one table; 32-bit values such as 0xFFFFFFFF are exact in a double.
struct NumberCase {
  const char* field;
  std::function<double(const CVxGlobals&)> get;
  double expected;
};

// Expands to two initializers, the field's name as text and a getter for it, so a row such as
// {FIELD(Nudge), 10} fills all three members of NumberCase. The name in a failure message
// therefore cannot differ from the field that was read.
#define FIELD(f) #f, [](const CVxGlobals& g) { return static_cast<double>(g.f); }

// No profile file exists at this point, which the last check confirms, so each value below comes
// from the constructor or from the default used by LoadSettings.
TEST_F(SettingsTest, FirstStartGivesTheDefaultColumn) {
  CVxGlobals g = Loaded();
  // Values are given as the record holds them, after scaling: GapSec is 2.0 here but 200 in the
  // profile, and DispLimit is 3000000 for a stored 3.
  const NumberCase cases[] = {
      {FIELD(AutoSaveDefaultPreset), 1},
      {FIELD(DontUsePeakFile), 0},
      {FIELD(ShowSplash), 1},
      {FIELD(SpectroLinear), 1},
      {FIELD(SpectroLogAmp), 1},
      {FIELD(NewStyleFileDialogs), 1},
      {FIELD(SpectroDecimation), 0},
      {FIELD(SpectroInvert), 0},
      {FIELD(SpectroGamma), 0.30},
      {FIELD(VoiceIDStartAtF0), 0},
      {FIELD(DispTimeAxis), 1},
      {FIELD(DispFontSize), 90},
      {FIELD(TimeFormat), 0},
      {FIELD(SpectroPalette), 2},
      {FIELD(SpectroScale), 1},
      {FIELD(SpectroFFTSize), 512},
      {FIELD(SpectroHiResFFT), 0},
      {FIELD(SpectroWindow), 1},
      {FIELD(SpectroFMinFp), 10.0},
      {FIELD(SpectroFMaxFp), 20000.0},
      {FIELD(SpectroFDef), 1},
      {FIELD(Nudge), 10},
      {FIELD(LeftMargin), 0.5},
      {FIELD(RightMargin), 0.5},
      {FIELD(TopMargin), 0.5},
      {FIELD(BottomMargin), 0.5},
      {FIELD(PrintInfoFlags), 7},
      {FIELD(ReactionTime), 100},
      {FIELD(AskSaveCutList), 0},
      {FIELD(LockMarkers), 0},
      {FIELD(MinMousePixels), 5},
      {FIELD(PlayFromCursor), 0},
      {FIELD(VuScale), 0},
      {FIELD(DefaultColors), 1},
      {FIELD(DefaultButtons), 0},
      {FIELD(UseStatusProgress), 0},
      {FIELD(RecallLastPreset), 0},
      {FIELD(DispAmpLabels), 1},
      {FIELD(OpenLastEdited), 0},
      {FIELD(DispAmpFormat), 0},
      {FIELD(TrackPlayback), 0},
      {FIELD(WMACodecIdx), 0},
      {FIELD(WMAFormatIdx), 0},
      {FIELD(WMAVbr), 0},
      {FIELD(FLACEncQuality), 5},
      {FIELD(OggEncMode), 0},
      {FIELD(OggEncQuality), 6},
      {FIELD(OggEncBitrate), 128000},
      {FIELD(AACEncoderBitrate), 128000},
      {FIELD(LoopPreview), 1},
      {FIELD(HiResRecording), 0},
      {FIELD(MonoRecording), 0},
      {FIELD(ShowWMAProfile), 1},
      {FIELD(ReInitOnPlay), 0},
      {FIELD(AutoCDDB), 1},
      {FIELD(CreatePlaylist), 1},
      {FIELD(LimitFactor), 4},
      {FIELD(OpenFiles), 0},
      {FIELD(Jitter), 0},
      {FIELD(LimitSpeed), 0},
      {FIELD(OverwriteFiles), 0},
      {FIELD(BurnSpeed), 2},
      {FIELD(CDBurnMode), 2},
      {FIELD(OPC), 1},
      {FIELD(BUP), 1},
      {FIELD(ConnectType), 1},
      {FIELD(WriteCDText), 0},
      {FIELD(GapSec), 2.0},
      {FIELD(DispLimit), 3000000},
      {FIELD(PreRollBuffs), 7},
      {FIELD(CleanDisp), 1},
      {FIELD(SyncHScroll), 1},
      {FIELD(UseLocalTempDir), 0},
      {FIELD(UseTabs), 1},
      {FIELD(UseTagInfo), 1},
      {FIELD(UseDirTagInfo), 0},
      {FIELD(CheckForDupes), 1},
      {FIELD(ViewPlaylist), 0},
      {FIELD(ShufflePlay), 0},
      {FIELD(DontUseMFPreset), 1},
      {FIELD(RepeatPlayback), 0},
      {FIELD(UseBWFHeader), 0},
      {FIELD(Maximized), 0},
      {FIELD(BkColor), 0x606060},
      {FIELD(FgColor), 0xC1CEC5},
      {FIELD(WfmColor), 0x800000},
      {FIELD(SkinBackColor), 0xF7DEC8},
      {FIELD(SkinAltBackColor), 0xF7DEC8},
      {FIELD(SkinImageId), 527},
      {FIELD(SkinBitmapId), 430},
      {FIELD(EffectSkinBackColor), 0xE9D5E7},
      {FIELD(EffectSkinImageId), 966},
      {FIELD(EffectSkinBitmapId), 965},
      {FIELD(AnalysisSkinBackColor), 0x8CCCCC},
      {FIELD(AnalysisSkinAltBackColor), 0x8CCCCC},
      {FIELD(AnalysisSkinImageId), 967},
      {FIELD(AnalysisSkinBitmapId), 964},
      {FIELD(ViewBackColor), 0x1B4B60},
      {FIELD(PaneBackColor), 0xCAD3D7},
      {FIELD(ViewBitmapId), 968},
      {FIELD(SpecAnalWfColor), 65535},
      {FIELD(SpecAnalBkColor), 0},
      {FIELD(MouseWheelZoom), 1},
      {FIELD(DriverTechnology), 1},
      {FIELD(MMERecDev), 0},
      {FIELD(MMEPlayDev), 0},
      {FIELD(UseSounds), 1},
      {FIELD(SingleFileMode), 1},
      {FIELD(Palette), 2},
      {FIELD(Size), 4096},
      {FIELD(InvertPalette), 0},
      {FIELD(Gama), 1.0},
      {FIELD(Range), 1000},
      {FIELD(DefaultRange), 1},
      {FIELD(AmpLinear), 0},
      {FIELD(WarningFlags), 0xFFFFFFFFu},
  };
  // Uses EXPECT so that one run reports every field that differs, each by its name.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.get(g), c.expected) << c.field;

  const std::string data = (m_temp / "data").string(), cache = (m_temp / "cache").string();
  // The library folders end in a slash, while PresetPath and TempPath do not. Code that appends a
  // file name has to respect this difference, so the expected strings spell it out.
  const std::string base = (m_home / "Documents").string() + "/VXForensics11/";
  EXPECT_EQ(g.Format, "<Track> <Title>");
  // The two format fields are character arrays. Wrapping them in std::string compares their
  // contents, where a plain comparison with a literal would compare addresses.
  EXPECT_EQ(std::string(g.Fmtlist), "3210");
  EXPECT_EQ(std::string(g.FmtCheck), "0111");
  EXPECT_EQ(g.ProgramFolder, platform::ProgramFolder().string());
  EXPECT_EQ(g.PresetPath, data + "/vexor/Presets");
  EXPECT_EQ(g.TempPath, cache + "/vexor/Wavefiles");
  // This function is given no record, yet must arrive at the same folder as the loaded one.
  EXPECT_EQ(GetTempFolderString(), g.TempPath);
  EXPECT_EQ(g.WaveFilesFolder, base + "WaveFiles/");
  EXPECT_EQ(g.TuneDBPath, base);
  EXPECT_EQ(g.LastPath, base);
  EXPECT_EQ(g.ChimeSoundPath, g.ProgramFolder + "/Chime.wav");
  EXPECT_EQ(g.BurnerFolder, m_home.string() + "/");
  EXPECT_EQ(g.ASIORecDev, "");
  EXPECT_EQ(g.ASIOPlayDev, "");
  EXPECT_EQ(g.GuidDevIn, Guid{});
  EXPECT_EQ(g.GuidDevOut, Guid{});
  // With no stored value the undo depth is 20, which differs from the 10 used for a stored value
  // out of range.
  EXPECT_EQ(GetMaxUndoLevs(), 20);
  // Loading reads, it never creates folders or writes the profile.
  EXPECT_FALSE(std::filesystem::exists(m_temp / "data"));
  // A start that saves nothing must leave no trace, so neither the data folder nor the profile may
  // appear as a side effect of loading.
  EXPECT_FALSE(std::filesystem::exists(m_temp / "profile.ini"));
}

// A user without a personal folder (a home that does not exist, as service accounts have) gets the
// library and generator folders under the working folder instead.
TEST_F(SettingsTest, WithoutADocumentsFolderTheWorkingFolderStandsIn) {
  // Only HOME changes. XDG_CACHE_HOME still points into the test folder, so TempPath remains known
  // and can serve as the base of the expected paths.
  setenv("HOME", (m_temp / "nonexistent").c_str(), 1);
  CVxGlobals g = Loaded();
  const std::string base = g.TempPath + "/VXForensics11/";
  EXPECT_EQ(g.WaveFilesFolder, base + "WaveFiles/");
  EXPECT_EQ(g.TuneDBPath, base);
  EXPECT_EQ(g.LastPath, base);
}

// Every loaded field is read from its own value name and section, with its scaling.
TEST_F(SettingsTest, StoredValuesReachTheirFields) {
  // Several stored forms differ from the field: colours are three separate bytes, GapSec and
  // SpectroGamma are hundredths, Gama is in thousandths, and DispLimit is in millions. ThemeType=2
  // has to be present, because DefaultButtons=1 is dropped without a theme. ReInitDSPlay feeds the
  // field ReInitOnPlay, and Mode in [CDBurn] feeds CDBurnMode.
  UseProfile(
      "[VEXOR64]\nPresetPath=/p\nTempPath=/t\nUseLocalTempDir=1\nUseSounds=0\nTuneDBPath=/db/\n"
      "DontUsePeakFile=1\nSyncHScroll=0\nTimeFormat=1\nDriverTechnology=2\nSingleFileMode=0\nAskSaveCutList=1\n"
      "PreRollBuffs=12\nLoopPreview=0\nReactionTime=250\nBkColorR=1\nBkColorG=2\nBkColorB=3\nFgColorR=4\n"
      "FgColorG=5\nFgColorB=6\nWfmColorR=7\nWfmColorG=8\nWfmColorB=9\nMMERecDev=3\nMMEPlayDev=4\nAutoCDDB=0\n"
      "AutoSaveDefaultPreset=0\nASIORecDev=\"jack in\"\nASIOPlayDev=out\nHiResRecording=1\nMonoRecording=1\n"
      "ReInitDSPlay=1\nOpenLastEdited=1\nTrackPlayback=1\nCleanDisp=0\nDispLimit=7\nMouseWheelZoom=0\nNudge=33\n"
      "PrintInfoFlags=5\nMinMousePixels=9\nRecallLastPreset=1\nDispTimeAxis=0\nDispFontSize=120\nDispAmpLabels=0\n"
      "DispAmpFormat=2\nUseStatusProgress=1\nVuScale=1\nLockMarkers=1\nPlayFromCursor=1\nSpecAnalWfColor=255\n"
      "SpecAnalBkColor=16711680\nUseTabs=0\nDefaultColors=0\nThemeType=2\nDefaultButtons=1\nLeftMargin=0.25\n"
      "RightMargin=0.75\nTopMargin=1\nBottomMargin=1.5\nWMACodecIdx=1\nWMAFormatIdx=2\nWMAVbr=1\nShowWMAProfile=0\n"
      "SpectroLinear=2\nSpectroLogAmp=0\nSpectroDecimation=-3\nSpectroInvert=1\nSpectroGamma=45\nSpectroPalette=11\n"
      "SpectroScale=0\nSpectroFFTSize=4096\nSpectroHiResFFT=1\nSpectroWindow=9\nSpectroFMinFp=12.5\n"
      "SpectroFMaxFp=8000.0\nSpectroFDef=0\nVoiceIDStartAtF0=1\n"
      "[CDRip]\nCreatePlaylist=0\nLimitFactor=8\nOpenFiles=1\nJitter=1\nLimitSpeed=1\nOverwriteFiles=1\n"
      "Format=\"<Title>\"\n"
      "[TuneDB]\nFmtlist=0123\nFmtCheck=1000\nUseTagInfo=0\nUseDirTagInfo=1\nCheckForDupes=0\nViewPlaylist=1\n"
      "ShufflePlay=1\nDontUseMFPreset=0\nRepeatPlayback=1\nUseBWFHeader=1\nMaximized=1\n"
      "[CDBurn]\nBurnSpeed=8\nMode=1\nOPC=0\nBUP=0\nConnectType=2\nWriteCDText=1\nGapSec=150\n"
      "[OggEnc]\nMode=1\nQuality=3\nBitrate=96000\n[FLACEnc]\nQuality=8\n[AACEncoder]\nbitrate=64000\n"
      "[HistoGraph]\nPalette=5\nSize=1024\nInvertPalette=1\nGama=500\nRange=2000\nDefaultRange=0\nAmpLinear=1\n"
      "[FileBrowser]\nLastPath=/last/\n");
  CVxGlobals g = Loaded();
  // Red is the lowest byte of a colour, so R=1, G=2, B=3 gives 0x030201. Among the scaled values,
  // GapSec=150 becomes 1.5, SpectroGamma=45 becomes 0.45, Gama=500 becomes 0.5 and DispLimit=7
  // becomes 7000000.
  const NumberCase cases[] = {
      {FIELD(UseLocalTempDir), 1},
      {FIELD(UseSounds), 0},
      {FIELD(DontUsePeakFile), 1},
      {FIELD(SyncHScroll), 0},
      {FIELD(TimeFormat), 1},
      {FIELD(DriverTechnology), 2},
      {FIELD(SingleFileMode), 0},
      {FIELD(AskSaveCutList), 1},
      {FIELD(PreRollBuffs), 12},
      {FIELD(LoopPreview), 0},
      {FIELD(ReactionTime), 250},
      {FIELD(BkColor), 0x030201},
      {FIELD(FgColor), 0x060504},
      {FIELD(WfmColor), 0x090807},
      {FIELD(MMERecDev), 3},
      {FIELD(MMEPlayDev), 4},
      {FIELD(AutoCDDB), 0},
      {FIELD(AutoSaveDefaultPreset), 0},
      {FIELD(HiResRecording), 1},
      {FIELD(MonoRecording), 1},
      {FIELD(ReInitOnPlay), 1},
      {FIELD(OpenLastEdited), 1},
      {FIELD(TrackPlayback), 1},
      {FIELD(CleanDisp), 0},
      {FIELD(DispLimit), 7000000},
      {FIELD(MouseWheelZoom), 0},
      {FIELD(Nudge), 33},
      {FIELD(PrintInfoFlags), 5},
      {FIELD(MinMousePixels), 9},
      {FIELD(RecallLastPreset), 1},
      {FIELD(DispTimeAxis), 0},
      {FIELD(DispFontSize), 120},
      {FIELD(DispAmpLabels), 0},
      {FIELD(DispAmpFormat), 2},
      {FIELD(UseStatusProgress), 1},
      {FIELD(VuScale), 1},
      {FIELD(LockMarkers), 1},
      {FIELD(PlayFromCursor), 1},
      {FIELD(SpecAnalWfColor), 255},
      {FIELD(SpecAnalBkColor), 0xFF0000},
      {FIELD(UseTabs), 0},
      {FIELD(DefaultColors), 0},
      {FIELD(DefaultButtons), 1},
      {FIELD(LeftMargin), 0.25},
      {FIELD(RightMargin), 0.75},
      {FIELD(TopMargin), 1.0},
      {FIELD(BottomMargin), 1.5},
      {FIELD(WMACodecIdx), 1},
      {FIELD(WMAFormatIdx), 2},
      {FIELD(WMAVbr), 1},
      {FIELD(ShowWMAProfile), 0},
      {FIELD(SpectroLinear), 2},
      {FIELD(SpectroLogAmp), 0},
      {FIELD(SpectroDecimation), -3},
      {FIELD(SpectroInvert), 1},
      {FIELD(SpectroGamma), 0.45},
      {FIELD(SpectroPalette), 11},
      {FIELD(SpectroScale), 0},
      {FIELD(SpectroFFTSize), 4096},
      {FIELD(SpectroHiResFFT), 1},
      {FIELD(SpectroWindow), 9},
      {FIELD(SpectroFMinFp), 12.5},
      {FIELD(SpectroFMaxFp), 8000.0},
      {FIELD(SpectroFDef), 0},
      {FIELD(VoiceIDStartAtF0), 1},
      {FIELD(CreatePlaylist), 0},
      {FIELD(LimitFactor), 8},
      {FIELD(OpenFiles), 1},
      {FIELD(Jitter), 1},
      {FIELD(LimitSpeed), 1},
      {FIELD(OverwriteFiles), 1},
      {FIELD(UseTagInfo), 0},
      {FIELD(UseDirTagInfo), 1},
      {FIELD(CheckForDupes), 0},
      {FIELD(ViewPlaylist), 1},
      {FIELD(ShufflePlay), 1},
      {FIELD(DontUseMFPreset), 0},
      {FIELD(RepeatPlayback), 1},
      {FIELD(UseBWFHeader), 1},
      {FIELD(Maximized), 1},
      {FIELD(BurnSpeed), 8},
      {FIELD(CDBurnMode), 1},
      {FIELD(OPC), 0},
      {FIELD(BUP), 0},
      {FIELD(ConnectType), 2},
      {FIELD(WriteCDText), 1},
      {FIELD(GapSec), 1.5},
      {FIELD(OggEncMode), 1},
      {FIELD(OggEncQuality), 3},
      {FIELD(OggEncBitrate), 96000},
      {FIELD(FLACEncQuality), 8},
      {FIELD(AACEncoderBitrate), 64000},
      {FIELD(Palette), 5},
      {FIELD(Size), 1024},
      {FIELD(InvertPalette), 1},
      {FIELD(Gama), 0.5},
      {FIELD(Range), 2000},
      {FIELD(DefaultRange), 0},
      {FIELD(AmpLinear), 1},
  };
  // A value read from the wrong section or key shows up here under the name of the field that
  // received it.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.get(g), c.expected) << c.field;
  EXPECT_EQ(g.PresetPath, "/p");
  EXPECT_EQ(g.TempPath, "/t");
  // Follows the stored TempPath even though UseLocalTempDir is 1 in this profile.
  EXPECT_EQ(GetTempFolderString(), "/t");
  EXPECT_EQ(g.TuneDBPath, "/db/");
  EXPECT_EQ(g.LastPath, "/last/");
  // The quotes around the stored text belong to the file format and are not part of the value.
  EXPECT_EQ(g.ASIORecDev, "jack in");
  EXPECT_EQ(g.ASIOPlayDev, "out");
  EXPECT_EQ(g.Format, "<Title>");
  EXPECT_EQ(std::string(g.Fmtlist), "0123");
  EXPECT_EQ(std::string(g.FmtCheck), "1000");
}

// Covers the corrections made while loading: limits, fallbacks, renamed keys and text that is not
// a number. Each case has a profile holding only the keys it needs, so the other fields keep their
// defaults.
TEST_F(SettingsTest, LoadRulesOfTheRecord) {
  // Like NumberCase, but each row brings its own profile text, and the name describes the rule for
  // the failure message.
  struct Case {
    const char* name;
    const char* profile;
    std::function<double(const CVxGlobals&)> get;
    double expected;
  };
  // Unusable values are not all treated alike. A palette of 12 or an FFT size of 1000 goes back to
  // the default, while a decimation of 40 is cut to 6 and 100000 buffers to 50. Colour bytes keep
  // their low eight bits: 300 is 0x12C, so red becomes 0x2C and the default 0x60 stays in the
  // other two. DispLimit=5000 would be 5000000000 after scaling, more than an int holds, so it
  // stops at 2147483647.
  const Case cases[] = {
      {"font 15 becomes 20", "[VEXOR64]\nDispFontSize=15\n", [](auto& g) { return g.DispFontSize; }, 20},
      {"font 20 stays", "[VEXOR64]\nDispFontSize=20\n", [](auto& g) { return g.DispFontSize; }, 20},
      {"unthemed buttons", "[VEXOR64]\nDefaultButtons=1\nThemeType=0\n", [](auto& g) { return g.DefaultButtons; }, 0},
      {"no theme value", "[VEXOR64]\nDefaultButtons=1\n", [](auto& g) { return g.DefaultButtons; }, 0},
      {"themed buttons", "[VEXOR64]\nDefaultButtons=1\nThemeType=2\n", [](auto& g) { return g.DefaultButtons; }, 1},
      {"reinit: new name decides", "[VEXOR64]\nReInitDSPlay=1\nReInitOnPlay=0\n",
       [](auto& g) { return g.ReInitOnPlay; }, 1},
      {"reinit: new name decides off", "[VEXOR64]\nReInitDSPlay=0\nReInitOnPlay=1\n",
       [](auto& g) { return g.ReInitOnPlay; }, 0},
      {"reinit: old name alone kept", "[VEXOR64]\nReInitOnPlay=1\n", [](auto& g) { return g.ReInitOnPlay; }, 1},
      {"colour byte masked", "[VEXOR64]\nBkColorR=300\n", [](auto& g) { return g.BkColor; }, 0x60602C},
      {"colour text not a number", "[VEXOR64]\nBkColorG=grey\n", [](auto& g) { return g.BkColor; }, 0x600060},
      {"margin text not a number", "[VEXOR64]\nLeftMargin=wide\n", [](auto& g) { return g.LeftMargin; }, 0},
      {"margin with a unit", "[VEXOR64]\nTopMargin=0.75in\n", [](auto& g) { return g.TopMargin; }, 0.75},
      {"frequency not a number", "[VEXOR64]\nSpectroFMaxFp=\"\"\n", [](auto& g) { return g.SpectroFMaxFp; }, 0},
      {"warnings hex", "[VEXOR64]\nWarningFlags=0xFFFFFFFD\n", [](auto& g) { return g.WarningFlags; }, 0xFFFFFFFDu},
      {"warnings decimal", "[VEXOR64]\nWarningFlags=12\n", [](auto& g) { return g.WarningFlags; }, 12},
      {"warnings octal", "[VEXOR64]\nWarningFlags=010\n", [](auto& g) { return g.WarningFlags; }, 8},
      {"warnings junk", "[VEXOR64]\nWarningFlags=none\n", [](auto& g) { return g.WarningFlags; }, 0},
      {"warnings too large", "[VEXOR64]\nWarningFlags=0x1FFFFFFFF\n", [](auto& g) { return g.WarningFlags; },
       0xFFFFFFFFu},
      {"display limit saturates", "[VEXOR64]\nDispLimit=5000\n", [](auto& g) { return g.DispLimit; }, 2147483647},
      {"display limit negative", "[VEXOR64]\nDispLimit=-1\n", [](auto& g) { return g.DispLimit; }, 0},
      // Values that index tables or size buffers stay within what the preference pages allow.
      {"palette index", "[VEXOR64]\nSpectroPalette=12\n", [](auto& g) { return g.SpectroPalette; }, 2},
      {"histogram palette", "[HistoGraph]\nPalette=-1\n", [](auto& g) { return g.Palette; }, 2},
      {"window index", "[VEXOR64]\nSpectroWindow=10\n", [](auto& g) { return g.SpectroWindow; }, 1},
      {"fft not a power of two", "[VEXOR64]\nSpectroFFTSize=1000\n", [](auto& g) { return g.SpectroFFTSize; }, 512},
      {"fft too large", "[VEXOR64]\nSpectroFFTSize=262144\n", [](auto& g) { return g.SpectroFFTSize; }, 512},
      {"fft largest", "[VEXOR64]\nSpectroFFTSize=131072\n", [](auto& g) { return g.SpectroFFTSize; }, 131072},
      {"decimation", "[VEXOR64]\nSpectroDecimation=40\n", [](auto& g) { return g.SpectroDecimation; }, 6},
      {"preview buffers", "[VEXOR64]\nPreRollBuffs=100000\n", [](auto& g) { return g.PreRollBuffs; }, 50},
      {"driver", "[VEXOR64]\nDriverTechnology=7\n", [](auto& g) { return g.DriverTechnology; }, 1},
  };
  // Numbers the profile files, giving each case its own. The counter advances in the
  // SetProfileFile line, after the write has used the same number.
  int n = 0;
  for (const auto& c : cases) {
    vxtest::WriteBytes(m_temp / ("case" + std::to_string(n) + ".ini"), c.profile);
    platform::SetProfileFile(m_temp / ("case" + std::to_string(n++) + ".ini"));
    // Loaded runs once for each case, after its profile has been selected; the getter reads the
    // temporary record before it is destroyed.
    EXPECT_DOUBLE_EQ(c.get(Loaded()), c.expected) << c.name;
  }
}

// The three fields are set to the opposite of their usual defaults before loading. With no stored
// value they must keep what the record already held; fixed defaults inside LoadSettings would turn
// them back to 1, 1 and 0.
TEST_F(SettingsTest, ConstructorValuesServeAsDefaultsOfTheRipperAndLibrary) {
  CVxGlobals g;
  g.CreatePlaylist = 0;
  g.UseTagInfo = 0;
  g.ShufflePlay = 1;
  g.LoadSettings();
  EXPECT_EQ(g.CreatePlaylist, 0);
  EXPECT_EQ(g.UseTagInfo, 0);
  EXPECT_EQ(g.ShufflePlay, 1);
}

// The two ids are independent: one missing or unusable value leaves that id all zero and has no
// effect on the other.
TEST_F(SettingsTest, DeviceGuidsLoadOneByOne) {
  // The stored form is 32 hex digits, two for each byte, in the order of the bytes in the Guid.
  UseProfile("[VEXOR64]\nGuidDevIn=00112233445566778899AABBCCDDEEFF\n");
  CVxGlobals g = Loaded();
  EXPECT_EQ(g.GuidDevIn,
            (Guid{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
  EXPECT_EQ(g.GuidDevOut, Guid{});
  // A value of another length is no device id.
  UseProfile("[VEXOR64]\nGuidDevIn=0011\nGuidDevOut=00112233445566778899AABBCCDDEEFF00\n");
  // The new profile holds 4 digits for one id and 34 for the other. Both are refused whole: the
  // short one is not padded, and the long one is not cut to its first 32 digits.
  g = Loaded();
  EXPECT_EQ(g.GuidDevIn, Guid{});
  EXPECT_EQ(g.GuidDevOut, Guid{});
}

// Both parsers read as much of the text as forms a number and ignore the rest, and they give 0
// where nothing usable is found. Neither reports an error, so a caller cannot tell a stored 0 from
// junk.
TEST_F(SettingsTest, TextFormsAreReadInTheCLocale) {
  EXPECT_EQ(ParseAutoBase32("  0x1f"), 31u);
  // A hex prefix without digits counts as 0.
  EXPECT_EQ(ParseAutoBase32("0x"), 0u);
  // A minus sign is accepted and the result wraps to 32 bits, so -1 sets every bit.
  EXPECT_EQ(ParseAutoBase32("-1"), 0xFFFFFFFFu);
  // The leading 0 selects octal, where 9 is no digit. Reading stops after "01", which gives 1.
  EXPECT_EQ(ParseAutoBase32("019"), 1u);
  EXPECT_EQ(ParseAutoBase32("42abc"), 42u);
  EXPECT_DOUBLE_EQ(LeadingDouble(" 12.5Hz"), 12.5);
  EXPECT_DOUBLE_EQ(LeadingDouble("-0.5"), -0.5);
  EXPECT_DOUBLE_EQ(LeadingDouble("+2"), 2.0);
  // A number too large for a double gives 0 and not infinity, and the text "nan" is treated as no
  // number. A loaded field therefore never becomes infinite or NaN from such text.
  EXPECT_DOUBLE_EQ(LeadingDouble("1e999"), 0.0);
  EXPECT_DOUBLE_EQ(LeadingDouble("nan"), 0.0);
  // The comma ends the number whatever the user's locale is, so only the 0 before it is read.
  EXPECT_DOUBLE_EQ(LeadingDouble("0,5"), 0.0);
}

// Covers the step from a fraction in the record to the whole number in the profile. Plain
// truncation would lose one unit whenever the binary product falls just below a whole number, and
// a setting could then shrink with each exit.
TEST_F(SettingsTest, ScaledValuesTruncateWithoutLosingWholeNumbers) {
  EXPECT_EQ(ScaleToStored(1.5, 100), 150);
  EXPECT_EQ(ScaleToStored(0.29, 100), 29);    // 28.999... in binary
  // The product is about 155.7. The allowance that lifts 28.999... to 29 must be small enough to
  // leave this at 155.
  EXPECT_EQ(ScaleToStored(1.557, 100), 155);  // truncated, not rounded
  EXPECT_EQ(ScaleToStored(0.001, 1000), 1);
  EXPECT_EQ(ScaleToStored(-1.25, 100), -125);
  // The product is far outside the range of int, where a plain conversion would be undefined, so
  // the result stops at the largest int.
  EXPECT_EQ(ScaleToStored(1e300, 100), 2147483647);
}

// Values from 1 to 500 are used as stored, a missing value gives 20, and anything outside the
// range gives 10. The result is not moved to the nearest limit: 501 gives 10, not 500.
TEST_F(SettingsTest, UndoDepthHasOneRule) {
  const std::pair<const char*, int> cases[] = {
      {"", 20},
      {"MaxUndoLevs=1\n", 1},
      {"MaxUndoLevs=500\n", 500},
      {"MaxUndoLevs=0\n", 10},
      {"MaxUndoLevs=501\n", 10},
      {"MaxUndoLevs=-3\n", 10},
      {"MaxUndoLevs=35\n", 35},
  };
  for (const auto& [stored, expected] : cases) {
    UseProfile(std::string("[VEXOR64]\n") + stored);
    // No record is loaded in this loop. The function takes the depth from the profile in use, so a
    // newly selected profile counts at once.
    EXPECT_EQ(GetMaxUndoLevs(), expected) << stored;
  }
}

// Compares complete key lists, so an added, missing or moved key fails the test. Keys that are
// loaded but not listed, such as DispFontSize or WarningFlags, must not be written by
// SaveSettings.
TEST_F(SettingsTest, ExitWritesItsValuesInOrder) {
  CVxGlobals g = Loaded();
  g.SaveSettings();
  // UseProfile is not called here, so the save goes to the profile.ini that did not exist before.
  const auto file = m_temp / "profile.ini";
  using V = std::vector<std::string>;
  // The play option is written as ReInitDSPlay only. A profile that has just the old name
  // ReInitOnPlay is still read, and gains the new key at the next exit.
  EXPECT_EQ(SavedKeys(file, "VEXOR64"), (V{"PresetPath",
                                           "TempPath",
                                           "UseLocalTempDir",
                                           "TuneDBPath",
                                           "AutoSaveDefaultPreset",
                                           "DriverTechnology",
                                           "MMERecDev",
                                           "MMEPlayDev",
                                           "ASIORecDev",
                                           "ASIOPlayDev",
                                           "GuidDevIn",
                                           "GuidDevOut",
                                           "LoopPreview",
                                           "HiResRecording",
                                           "MonoRecording",
                                           "ReInitDSPlay",
                                           "OpenLastEdited",
                                           "CleanDisp",
                                           "TrackPlayback",
                                           "MouseWheelZoom",
                                           "Nudge",
                                           "ShowWMAProfile",
                                           "WMACodecIdx",
                                           "WMAFormatIdx",
                                           "WMAVbr",
                                           "VoiceIDStartAtF0",
                                           "SyncHScroll",
                                           "UseTabs",
                                           "AutoCDDB",
                                           "UseSounds",
                                           "DefaultButtons"}));
  EXPECT_EQ(SavedKeys(file, "CDRip"),
            (V{"CreatePlaylist", "OpenFiles", "Jitter", "LimitSpeed", "OverwriteFiles", "LimitFactor", "Format"}));
  EXPECT_EQ(SavedKeys(file, "HistoGraph"),
            (V{"Palette", "Size", "Range", "InvertPalette", "Gama", "DefaultRange", "AmpLinear"}));
  EXPECT_EQ(SavedKeys(file, "TuneDB"),
            (V{"UseTagInfo", "UseDirTagInfo", "CheckForDupes", "ViewPlaylist", "ShufflePlay", "Fmtlist", "FmtCheck",
               "DontUseMFPreset", "RepeatPlayback", "UseBWFHeader", "Maximized"}));
  EXPECT_EQ(SavedKeys(file, "CDBurn"), (V{"BurnSpeed", "Mode", "OPC", "BUP", "ConnectType", "WriteCDText", "GapSec"}));
  EXPECT_EQ(SavedKeys(file, "OggEnc"), (V{"Mode", "Quality", "Bitrate"}));
  EXPECT_EQ(SavedKeys(file, "FLACEnc"), (V{"Quality"}));
  // The key is lower case here, unlike Bitrate in the OggEnc section.
  EXPECT_EQ(SavedKeys(file, "AACEncoder"), (V{"bitrate"}));
  EXPECT_EQ(SavedKeys(file, "FileBrowser"), (V{"LastPath"}));
  // Stored as scaled whole numbers: 2.0 times 100 and, below, 1.0 times 1000. The fallback of 0
  // makes a missing key fail as well.
  EXPECT_EQ(platform::GetProfileInt("CDBurn", "GapSec", 0), 200);
  EXPECT_EQ(platform::GetProfileInt("HistoGraph", "Gama", 0), 1000);
}

// Follows three values through load, save and a second load: a pause that is not a whole second, a
// button flag without a theme, and a warning mask changed in memory.
TEST_F(SettingsTest, PartEdgeCasesSurviveExit) {
  UseProfile("[VEXOR64]\nDefaultButtons=1\nThemeType=0\nWarningFlags=0xFFFFFFFF\n[CDBurn]\nGapSec=150\n");
  CVxGlobals g = Loaded();
  // The half second must survive here already; an integer division of 150 by 100 would leave 1.
  EXPECT_DOUBLE_EQ(g.GapSec, 1.5);
  // Clears this bit in the record only. The file still holds 0xFFFFFFFF, which the second load has
  // to find unchanged.
  g.WarningFlags &= ~kWarnPitchLengthChange;  // a batch run clears the pitch caution for its length
  g.SaveSettings();
  EXPECT_EQ(platform::GetProfileInt("CDBurn", "GapSec", 0), 150);
  // ThemeType=0 turned the flag off at load, so the exit save replaces the stored 1 by 0. The
  // fallback of 1 shows that the 0 really came from the profile.
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "DefaultButtons", 1), 0);
  CVxGlobals next = Loaded();
  EXPECT_EQ(next.WarningFlags, 0xFFFFFFFFu) << "the mask is never written back";
}

TEST_F(SettingsTest, SetPresetPathWritesAtOnce) {
  // SetPresetPath changes the record shared by the whole process, so a copy is kept and assigned
  // back at the end.
  CVxGlobals saved = GetGlobals();
  SetPresetPath("/data/my presets");
  EXPECT_EQ(GetGlobals().PresetPath, "/data/my presets");
  // The path must be in the profile although SaveSettings has not been called.
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "PresetPath"), "/data/my presets");
  GetGlobals() = saved;
}

TEST_F(SettingsTest, SaveThenLoadGivesTheSameRecord) {
  // Without a theme value the load would reset DefaultButtons to 0, and the comparison of the two
  // records would fail on a rule that has nothing to do with saving.
  UseProfile("[VEXOR64]\nThemeType=2\n");
  // Fields that SaveSettings does not write keep their loaded values, and the second load derives
  // the same ones from the same profile. A new field that is saved at exit should get a value of
  // its own below, or a missing write could go unnoticed.
  CVxGlobals a = Loaded();
  // A different value in every field the exit save owns.
  a.PresetPath = " /presets with spaces ";
  a.TempPath = "/work/tmp";
  a.UseLocalTempDir = true;
  a.TuneDBPath = "/db/";
  a.AutoSaveDefaultPreset = 0;
  // The values chosen here have to be ones the load accepts. A driver of 7, for example, would
  // come back as 1, and the records would differ.
  a.DriverTechnology = 0;
  a.MMERecDev = 2;
  a.MMEPlayDev = 3;
  a.ASIORecDev = "system";
  a.ASIOPlayDev = "other";
  a.GuidDevIn = Guid{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // Alternates the largest and the smallest byte: each has to give exactly two hex digits, or the
  // stored text would have another length and be refused at load.
  a.GuidDevOut = Guid{255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0};
  a.LoopPreview = 0;
  a.HiResRecording = 1;
  a.MonoRecording = 1;
  a.ReInitOnPlay = 1;
  a.OpenLastEdited = 1;
  a.CleanDisp = 0;
  a.TrackPlayback = 1;
  a.MouseWheelZoom = 0;
  a.Nudge = 4096;
  a.ShowWMAProfile = 0;
  a.WMACodecIdx = 1;
  a.WMAFormatIdx = 5;
  a.WMAVbr = 1;
  a.VoiceIDStartAtF0 = 1;
  a.SyncHScroll = 0;
  a.UseTabs = 0;
  a.AutoCDDB = 0;
  a.CreatePlaylist = 0;
  a.OpenFiles = 1;
  a.Jitter = 1;
  a.LimitSpeed = 1;
  a.OverwriteFiles = 1;
  a.LimitFactor = 2;
  a.Format = "<Artist> - <Title>";
  a.UseSounds = 0;
  a.Palette = 7;
  a.Size = 2048;
  a.Range = 500;
  a.InvertPalette = 1;
  // Stored as 290 and divided again at load. Unlike 0.5, the value 0.29 has no exact binary form,
  // which makes it a test of the scaling.
  a.Gama = 0.29;
  a.DefaultRange = 0;
  a.AmpLinear = 1;
  a.UseTagInfo = 0;
  a.UseDirTagInfo = 1;
  a.CheckForDupes = 0;
  a.ViewPlaylist = 1;
  a.ShufflePlay = 1;
  // The size of the array bounds the copy and leaves room for the terminating zero.
  std::snprintf(a.Fmtlist, sizeof a.Fmtlist, "%s", "0321");
  std::snprintf(a.FmtCheck, sizeof a.FmtCheck, "%s", "1100");
  a.DontUseMFPreset = 0;
  a.RepeatPlayback = 1;
  a.UseBWFHeader = 1;
  a.Maximized = 1;
  a.BurnSpeed = 16;
  a.CDBurnMode = 0;
  a.OPC = 0;
  a.BUP = 0;
  a.ConnectType = 0;
  a.WriteCDText = 1;
  // The product with 100 is just below 29. If 28 were stored, the next start would load 0.28.
  a.GapSec = 0.29;
  a.OggEncMode = 1;
  a.OggEncQuality = 4.5;  // a fraction survives the round trip
  a.OggEncBitrate = 320000;
  a.FLACEncQuality = 0;
  a.AACEncoderBitrate = 256000;
  a.DefaultButtons = 1;
  a.LastPath = "/music/";
  a.SaveSettings();

  CVxGlobals b = Loaded();
  // These two scaled fields are checked by themselves because the comparison of whole records
  // below does not say which field differs.
  EXPECT_DOUBLE_EQ(b.Gama, 0.29);
  EXPECT_DOUBLE_EQ(b.GapSec, 0.29);
  EXPECT_TRUE(a == b);
  // A second exit writes the same file.
  const std::string first = vxtest::ReadBytes(m_temp / "hand.ini");
  // Saving what was just loaded must change no byte of the file. This catches values that drift a
  // little with each exit, and keys that would be appended again instead of replaced.
  b.SaveSettings();
  EXPECT_EQ(vxtest::ReadBytes(m_temp / "hand.ini"), first);
}

// A user locale with a decimal comma and digit grouping changes nothing in the profile.
struct CommaNumbers : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The string holds the group size as a character code, not as the digit 3: groups of three, so
  // 1234567 would print as 1.234.567.
  std::string do_grouping() const override { return "\3"; }
};

TEST_F(SettingsTest, ProfileNumbersIgnoreTheUserLocale) {
  // The locale object takes ownership of the facet and deletes it with the last locale that uses
  // it. The combined locale has no name, so the C library's locale is set separately below.
  const std::locale oldGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
  // Copied into a string because a later call of setlocale may overwrite the text behind the
  // returned pointer.
  const std::string oldC = std::setlocale(LC_ALL, nullptr);
  // Takes the first of these locales that the system has. If none is installed, the C library
  // keeps its locale and the test still covers the C++ streams through the global locale.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_ALL, name)) break;

  // Has both kinds of number: text with a decimal point, which a reader expecting a comma would
  // cut to 0 and 12, and a scaled whole number.
  UseProfile("[VEXOR64]\nLeftMargin=0.25\nSpectroFMinFp=12.5\n[HistoGraph]\nGama=1500\n");
  CVxGlobals g = Loaded();
  EXPECT_DOUBLE_EQ(g.LeftMargin, 0.25);
  EXPECT_DOUBLE_EQ(g.SpectroFMinFp, 12.5);
  // Long enough to be grouped: a stream using the global locale would write 1.234.567, and the
  // next load would not read back the same number.
  g.OggEncBitrate = 1234567;
  g.SaveSettings();
  const std::string text = vxtest::ReadBytes(m_temp / "hand.ini");
  EXPECT_NE(text.find("Bitrate=1234567"), std::string::npos) << text;
  EXPECT_NE(text.find("Gama=1500"), std::string::npos) << text;

  // Both locales belong to the whole process, so they are restored before the test ends; otherwise
  // later tests would format numbers with commas.
  std::setlocale(LC_ALL, oldC.c_str());
  std::locale::global(oldGlobal);
}

}  // namespace
