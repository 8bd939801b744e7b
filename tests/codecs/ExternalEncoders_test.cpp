// Command-line encoders: the line the MP3 options dialog shows, the splitter that turns it into an
// argument vector, and runs of a recording stub and of the real lame and oggenc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "CodecFilesSupport.h"
#include "codecs/ExternalEncoders.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "support/Fixtures.h"
#include "support/Signals.h"
#include "support/TestWav.h"

using namespace codectest;
using vxtest::ReadBytes;
using vxtest::RunTool;

namespace {

// Keeps the encoder choice in the profile settings, which is where the functions under test read
// it. They take no encoder type as an argument, so the settings must be written before each call.
class EncoderLineTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    // With no program chosen or found the builder returns an empty line, so a path has to be set.
    // It need not exist, because these lines are built without being run, and it does not appear
    // in them.
    platform::WriteProfileString("VEXOR64", "MP3EncoderPath", "/opt/enc/encoder");
  }
  // Writes both settings, so leaving out `extra` also clears the options of an earlier call.
  void Type(int type, const std::string& extra = {}) {
    platform::WriteProfileInt("VEXOR64", "MP3EncoderType", type);
    platform::WriteProfileString("VEXOR64", "MP3ExtraOptions", extra);
  }
};

TEST_F(EncoderLineTest, EachEncoderGetsItsOptionsAndPaths) {
  struct Case {
    // `type` goes into the settings, while the other inputs are passed to the builder. Mode 0 adds
    // no channel switch; mode 1 gives "-m m" for type 1, "--downmix" for type 2 and "-d" for type
    // 3.
    int type, bitRate, mode;
    bool vbr;
    const char* destination;
    const char* line;
  };
  // Lines are compared to the exact space; doubled spaces are the places of options left empty.
  // Many VBR rows sit at the edges of a range: 63 gives -V9 but 64 gives -V7, and 128 gives -V4
  // but 129 gives -V2. For type 3, rates above 192 fall to -v50. A bit rate of 0 without VBR
  // leaves the rate switch out.
  const Case cases[] = {
      // LAME: the VBR level by bit rate, or the bit rate; channel switches.
      {1, 63, 0, true, "/o/a.mp3", "  -V9 \"/s/in.wav\" \"/o/a.mp3\""},
      {1, 64, 0, true, "/o/a.mp3", "  -V7 \"/s/in.wav\" \"/o/a.mp3\""},
      {1, 112, 0, true, "/o/a.mp3", "  -V6 \"/s/in.wav\" \"/o/a.mp3\""},
      {1, 128, 0, true, "/o/a.mp3", "  -V4 \"/s/in.wav\" \"/o/a.mp3\""},
      {1, 129, 0, true, "/o/a.mp3", "  -V2 \"/s/in.wav\" \"/o/a.mp3\""},
      {1, 193, 0, true, "/o/a.mp3", "  -V0 \"/s/in.wav\" \"/o/a.mp3\""},
      {1, 160, 1, false, "/o/a.mp3", "  -b160 -m m  \"/s/in.wav\" \"/o/a.mp3\""},
      {1, 0, 2, false, "/o/a.mp3", "   -lm \"/s/in.wav\" \"/o/a.mp3\""},
      // BladeEnc.
      {0, 128, 3, false, "/o/a.mp3", "  -br 128 -quit -rm \"/s/in.wav\" \"/o/a.mp3\""},
      // Oggenc: the extension of the file name only, a folder's dot left alone.
      {2, 128, 1, false, "/o/a.mp3", " \"/s/in.wav\"  -b 128 --downmix  -o \"/o/a.ogg\""},
      {2, 0, 0, false, "/music/a.b/song", " \"/s/in.wav\"    -o \"/music/a.b/song.ogg\""},
      // x3enc: VBR values by bit rate, or the bit rate in bit/s.
      {3, 96, 0, true, "/o/a.mp3", " \"/s/in.wav\" \"/o/a.mp3\"  -v1"},
      {3, 97, 0, true, "/o/a.mp3", " \"/s/in.wav\" \"/o/a.mp3\"  -v30"},
      {3, 160, 0, true, "/o/a.mp3", " \"/s/in.wav\" \"/o/a.mp3\"  -v75"},
      {3, 192, 0, true, "/o/a.mp3", " \"/s/in.wav\" \"/o/a.mp3\"  -v100"},
      {3, 193, 0, true, "/o/a.mp3", " \"/s/in.wav\" \"/o/a.mp3\"  -v50"},
      {3, 128, 1, false, "/o/a.mp3", " \"/s/in.wav\" \"/o/a.mp3\"  -b128000 -d "},
      // Another program: the extra options alone.
      {4, 128, 1, true, "/o/a.mp3", "   \"/s/in.wav\" \"/o/a.mp3\""},
  };
  for (const Case& c : cases) {
    Type(c.type);
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.bitRate) + " " + c.destination);
    EXPECT_EQ(BuildEncoderCommandLine(c.bitRate, "/s/in.wav", c.destination, c.mode, c.vbr), c.line);
  }
  // The user's extra options come before the generated ones.
  Type(1, "--preset extreme");
  EXPECT_EQ(BuildEncoderCommandLine(128, "/s/in.wav", "/o/a.mp3", 0, false),
            " --preset extreme -b128 \"/s/in.wav\" \"/o/a.mp3\"");
  // A type outside 0 to 4 gives an empty line even though a program is set.
  Type(5);
  EXPECT_EQ(BuildEncoderCommandLine(128, "/s/in.wav", "/o/a.mp3", 0, false), "");
}

// With no program chosen, the type's usual program on PATH is the encoder; with none there, there is
// no command line. Relative paths become whole ones: the encoder runs in another folder.
TEST_F(EncoderLineTest, WithoutAChosenProgramTheOneOnThePathIsUsed) {
  const auto bin = m_temp / "bin";
  std::filesystem::create_directories(bin);
  vxtest::WriteBytes(bin / "lame", "#!/bin/sh\n");
  // The execute permission is granted to lame alone; the search must pass over the oggenc file
  // beside it although its name matches.
  std::filesystem::permissions(bin / "lame", std::filesystem::perms::owner_all);
  vxtest::WriteBytes(bin / "oggenc", "not a program");
  // Copied into a string because setenv may invalidate the pointer that getenv returns.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  platform::WriteProfileString("VEXOR64", "MP3EncoderPath", "");
  // The search has to get past a relative entry and a folder that does not exist before it reaches
  // the real one.
  setenv("PATH", ("relative:" + (m_temp / "none").string() + ":" + bin.string()).c_str(), 1);
  Type(1);
  EXPECT_EQ(EncoderProgramInUse(), (bin / "lame").string());
  const std::filesystem::path here = std::filesystem::current_path();
  EXPECT_EQ(BuildEncoderCommandLine(128, "in.wav", "/o/a.mp3", 0, false),
            "  -b128 \"" + (here / "in.wav").string() + "\" \"/o/a.mp3\"");
  // Not executable, or not there at all: none.
  Type(2);
  EXPECT_EQ(EncoderProgramInUse(), "");
  EXPECT_EQ(BuildEncoderCommandLine(128, "/s/in.wav", "/o/a.mp3", 0, false), "");
  setenv("PATH", (m_temp / "none").c_str(), 1);
  Type(1);
  EXPECT_EQ(BuildEncoderCommandLine(128, "/s/in.wav", "/o/a.mp3", 0, false), "");
  // PATH belongs to the whole process, so it is put back for the tests that run later.
  setenv("PATH", path.c_str(), 1);
}

TEST_F(EncoderLineTest, TheSplitterKeepsQuotedPathsWhole) {
  using V = std::vector<std::string>;
  // The parentheses around the braces keep the preprocessor from splitting the macro argument at
  // the commas.
  EXPECT_EQ(SplitCommandLine("  -b 128 \"/a b/c.wav\"  x"), (V{"-b", "128", "/a b/c.wav", "x"}));
  // A quoted part joins the text touching it, so -"x y"z is the single argument "-x yz".
  EXPECT_EQ(SplitCommandLine("\"-leading\" -\"x y\"z"), (V{"-leading", "-x yz"}));
  EXPECT_EQ(SplitCommandLine(R"("say \"hi\"" a\\b "c\\" d)"), (V{"say \"hi\"", "a\\\\b", "c\\", "d"}));
  // An empty pair of double quotes still makes an argument, and single quotes are ordinary
  // characters.
  EXPECT_EQ(SplitCommandLine("\"\" ''"), (V{"", "''"}));
  EXPECT_EQ(SplitCommandLine(""), V{});
  // Whatever a name holds, quoting it and splitting gives it back.
  for (const std::string name : {"/m/a \"b\".wav", "/m/$(touch x);y`z`.wav", "/m/end\\", "/m/\\\"mix\\\\\"",
                                 "-starts-with-dash", "tab\there", ""}) {
    // Ties the quoting and the splitting together: a change to one needs the matching change in
    // the other. A name ending in a backslash is the delicate case, as that backslash must not
    // escape the closing quote and pull "y" into the name.
    EXPECT_EQ(SplitCommandLine(" -x " + QuoteArgument(name) + " y"), (V{"-x", name, "y"})) << name;
  }
}

// Runs a stub in place of an encoder. The test steers it through environment variables, which the
// child process inherits: where to record its arguments, which code to exit with, and whether to
// write to its last argument.
class StubEncoderTest : public EncoderLineTest {
 protected:
  void SetUp() override {
    EncoderLineTest::SetUp();
    // Replaces the path set by the parent's SetUp, so it has to come after that call.
    platform::WriteProfileString("VEXOR64", "MP3EncoderPath", VX_STUB_ENCODER);
    record = m_temp / "argv.txt";
    setenv("VX_STUB_RECORD", record.c_str(), 1);
    unsetenv("VX_STUB_EXIT");
    unsetenv("VX_STUB_WRITE_LAST");
  }
  // The variables belong to the process and would otherwise carry over into later tests.
  void TearDown() override {
    unsetenv("VX_STUB_RECORD");
    unsetenv("VX_STUB_EXIT");
    unsetenv("VX_STUB_WRITE_LAST");
    EncoderLineTest::TearDown();
  }
  // The record holds one argument per line, so an argument containing a line break would come back
  // as two. Text after the last line break is dropped.
  std::vector<std::string> Recorded() {
    std::vector<std::string> lines;
    std::string text = ReadBytes(record), line;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }
  fs::path record;
};

TEST_F(StubEncoderTest, FileNamesReachTheProgramAsOneArgumentAndRunNothing) {
  const fs::path folder = m_temp / "odd $(touch pwned); `touch pwned2` \"q\"";
  fs::create_directories(folder);
  const std::string source = (folder / "in; rm -rf x.wav").string();
  const std::string destination = (folder / "out \"a\".mp3").string();
  // Type 2 would not fit this loop: it changes the extension to .ogg, so the destination would not
  // be found as given.
  for (int type : {0, 3, 4}) {
    SCOPED_TRACE(type);
    Type(type);
    const std::string line = BuildEncoderCommandLine(128, source, destination, 0, false);
    EXPECT_EQ(RunExternalEncoder(line), 0);
    const auto args = Recorded();
    ASSERT_GE(args.size(), 2u);
    EXPECT_NE(std::find(args.begin(), args.end(), source), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), destination), args.end());
  }
  Type(0);
  RunExternalEncoder(BuildEncoderCommandLine(128, source, destination, 1, false));
  // Comparing the whole vector shows that no argument was split or added, and that the record
  // holds the latest run alone.
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"-br", "128", "-quit", "-mono", source, destination}));
  // A shell would have run the embedded touch commands and left these files in its working folder,
  // so both the odd folder and the current one are checked.
  EXPECT_FALSE(fs::exists(folder / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists("pwned2"));
}

TEST_F(StubEncoderTest, ExitCodesFollowTheEncoderType) {
  struct Case {
    int type;
    const char* exitCode;
    int result;
    bool message;
  };
  // x3enc's -1 arrives as 255 and counts as success; the same code from LAME is an error.
  for (const Case& c :
       {Case{3, "255", 0, false}, Case{1, "255", 255, true}, Case{4, "1", 1, true}, Case{0, "0", 0, false}}) {
    SCOPED_TRACE(std::to_string(c.type) + " exit " + c.exitCode);
    Type(c.type);
    setenv("VX_STUB_EXIT", c.exitCode, 1);
    // Boxes pile up over the cases, so a new message shows as a growth in the count.
    const size_t boxes = m_boxes.Count();
    EXPECT_EQ(RunExternalEncoder(" \"a\" \"b\""), c.result);
    EXPECT_EQ(m_boxes.Count() > boxes, c.message);
    if (c.message) {
      EXPECT_EQ(m_boxes.LastText(),
                "That did not work. The program returned an exit code of " + std::string(c.exitCode));
    }
  }
  // A program that cannot be started gives 1 and its own message with the path, not the exit code
  // message.
  platform::WriteProfileString("VEXOR64", "MP3EncoderPath", (m_temp / "missing").string());
  EXPECT_EQ(RunExternalEncoder(" a b"), 1);
  EXPECT_NE(m_boxes.LastText().find("Could not run the MP3 decoder " + (m_temp / "missing").string()),
            std::string::npos);
  // A relative path would depend on the working folder: refused.
  platform::WriteProfileString("VEXOR64", "MP3EncoderPath", "bin/lame");
  EXPECT_EQ(RunExternalEncoder(" a b"), 1);
}

TEST_F(StubEncoderTest, TheDestinationIsReplacedOnlyAfterSuccess) {
  Type(4);
  setenv("VX_STUB_WRITE_LAST", "1", 1);
  const fs::path destination = m_temp / "song.mp3";
  // With type 4 and no extra options the line holds just the two paths, so the destination is the
  // last argument, the one the stub writes to.
  const std::string line = BuildEncoderCommandLine(128, "/s/in.wav", destination.string(), 0, false);
  vxtest::WriteBytes(destination, "the user's file");
  setenv("VX_STUB_EXIT", "2", 1);
  // Passing the destination as well makes the run write to a side file and move it into place on
  // success. After exit code 2 the user's file is untouched and the side file is gone.
  EXPECT_EQ(RunExternalEncoder(line, destination.string()), 2);
  EXPECT_EQ(ReadBytes(destination), "the user's file");
  // The program wrote beside it, under a name that keeps the extension.
  const auto args = Recorded();
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[1], (m_temp / "song.vxpart1.mp3").string());
  EXPECT_FALSE(fs::exists(args[1]));

  setenv("VX_STUB_EXIT", "0", 1);
  EXPECT_EQ(RunExternalEncoder(line, destination.string()), 0);
  EXPECT_EQ(ReadBytes(destination), "encoded");
  EXPECT_FALSE(fs::exists(args[1]));
}

TEST_F(EncoderLineTest, RealLameAndOggencEncodeThroughTheirLines) {
  for (const char* tool : {"lame", "oggenc", "ffprobe"})
    if (!vxtest::HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
  vxtest::WavSpec spec;
  spec.channels = 2;
  const fs::path wav = m_temp / "in put.wav";
  vxtest::WriteWav(wav, spec, vxtest::Tone(440.0, 0.5, 44100, 44100, 2));
  struct Case {
    int type;
    const char* program;
    const char* destination;
    const char* produced;
    const char* codec;
  };
  // `destination` is what the caller asks for and `produced` what appears on disk. They differ for
  // oggenc, where out2.mp3 becomes out2.ogg. The quotes in lame's name test the quoting with a
  // real program.
  for (const Case& c : {Case{1, "lame", "out \"1\".mp3", "out \"1\".mp3", "codec_name=mp3"},
                        Case{2, "oggenc", "out2.mp3", "out2.ogg", "codec_name=vorbis"}}) {
    SCOPED_TRACE(c.program);
    Type(c.type, "--quiet");
    // A bare program name is accepted here, unlike the relative path "bin/lame", which is refused.
    platform::WriteProfileString("VEXOR64", "MP3EncoderPath", c.program);
    const fs::path destination = m_temp / c.destination;
    const std::string line = BuildEncoderCommandLine(128, wav.string(), destination.string(), 1, false);
    ASSERT_EQ(RunExternalEncoder(line, destination.string()), 0) << line;
    const fs::path produced = m_temp / c.produced;
    std::string probe;
    // ffprobe prints one key=value pair per line, which the searches below look for.
    RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,channels", "-of", "default=nw=1",
             produced.string()},
            &probe);
    EXPECT_NE(probe.find(c.codec), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=1"), std::string::npos) << probe;  // the mono switch reached it
  }
}

}  // namespace
