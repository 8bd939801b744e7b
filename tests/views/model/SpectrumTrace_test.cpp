// Spectrum trace files: the exact bytes of a saved trace, the round trip, and the reader's answer
// to malformed and hostile files.
#include "views/model/SpectrumTrace.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "resources/StringTable.h"

namespace {

// settings and data must bring their own line ends, since the exact comparison counts them. The
// closing tag stays VXSpectrum whatever root is passed, so a different root name needs its text
// written out in full.
std::string Trace(const std::string& settings, const std::string& data,
                  const std::string& root = "<VXSpectrum spVersion=\"1.0\" ProgramVersion=\"6.5\">") {
  return "<?xml version=\"1.0\"?>\r\n" + root + "\r\n<Settings>\r\n" + settings +
         "</Settings>\r\n" + data + "</VXSpectrum>\r\n";
}
// The tag name "FFT Size" contains a blank, which standard XML does not allow, so a general XML
// parser could not read these files.
const std::string kSettings2048 =
    "<FFT Size>2048</FFT Size>\r\n<Decimation>1</Decimation>\r\n<Sample Rate>44100</Sample Rate>\r\n";

TEST(SpectrumTrace, WritesTheExactBytesOfTheFormat) {
  // The values exercise the six significant digits: 21.533203125 is shortened to 21.5332, 1234567
  // turns to an exponent, and 1e-7 gets a two-digit one.
  const double freq[] = {0, 21.533203125, 1234567.0};
  const double amp[] = {-200, -3.5, 1e-7};
  const std::string want = Trace(
      kSettings2048,
      "<Data>\r\n"
      "<Point Band=\"0\">\r\n<Freq>0</Freq>\r\n<Amp>-200</Amp>\r\n</Point>\r\n"
      "<Point Band=\"1\">\r\n<Freq>21.5332</Freq>\r\n<Amp>-3.5</Amp>\r\n</Point>\r\n"
      "<Point Band=\"2\">\r\n<Freq>1.23457e+06</Freq>\r\n<Amp>1e-07</Amp>\r\n</Point>\r\n"
      "</Data>\r\n");
  EXPECT_EQ(FormatSpectrumTrace({2048, 1, 44100}, freq, amp, 3), want);
  // A desktop locale that writes decimal commas changes nothing.
  const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(FormatSpectrumTrace({2048, 1, 44100}, freq, amp, 3), want);
  if (old) std::setlocale(LC_NUMERIC, "C");
  // The decimation the analyser ran with is stored, not a fixed 1.
  EXPECT_NE(FormatSpectrumTrace({2048, 2, 44100}, freq, amp, 1).find("<Decimation>2</Decimation>"),
            std::string::npos);
}

TEST(SpectrumTrace, ASavedTraceLoadsBackToSixDigits) {
  // The process id keeps test runs at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("spt_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<double> freq(1024), amp(1024);
  for (int i = 0; i < 1024; ++i) {
    freq[i] = i * 44100.0 / 2048;
    amp[i] = -120.0 + i * 0.1234567;
  }
  const std::string path = (dir / "Spectrum1.spt").string();
  ASSERT_TRUE(SaveSpectrumTrace(path, {2048, 1, 44100}, freq.data(), amp.data(), 1024));
  const auto loaded = LoadSpectrumTrace(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->fftSize, 2048);
  ASSERT_EQ(loaded->freq.size(), 1024u);
  EXPECT_DOUBLE_EQ(loaded->freq[1], 21.5332);
  for (int i = 0; i < 1024; ++i) {
    // Six significant digits are off by at most 5 parts in a million. The max gives values near
    // zero an absolute tolerance instead: the first frequency is 0, and the amplitudes cross zero
    // around i = 972.
    EXPECT_NEAR(loaded->freq[i], freq[i], 1e-5 * std::max(1.0, freq[i]));
    EXPECT_NEAR(loaded->amp[i], amp[i], 1e-5 * std::max(1.0, std::abs(amp[i])));
  }
  // A path that cannot be written fails, and leaves nothing behind.
  EXPECT_FALSE(SaveSpectrumTrace((dir / "missing" / "x.spt").string(), {2048, 1, 44100}, freq.data(),
                                 amp.data(), 1024));
  // Saving must not create the folders missing from the path.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  std::filesystem::remove_all(dir);
  EXPECT_STREQ(resources::FindString(IDS_SPECTRUM_SAVE_FAILED), "Error Saving the spectrum file. Please check the path");
}

TEST(SpectrumTrace, TheReaderBoundsPointsByTheFftSizeAndRefusesWhatIsNotATrace) {
  // Point i gets frequency i and amplitude -i, each on one line without the inner line breaks the
  // writer uses.
  auto points = [](int count) {
    std::string s = "<Data>\r\n";
    for (int i = 0; i < count; ++i)
      s += "<Point Band=\"" + std::to_string(i) + "\"><Freq>" + std::to_string(i) + "</Freq><Amp>-" +
           std::to_string(i) + "</Amp></Point>\r\n";
    return s + "</Data>\r\n";
  };
  // 64 is the smallest size accepted here, with 63 refused, and 131072 the largest. The truncated
  // case is cut in the first point's Freq tag, after a complete Settings section, so valid
  // settings alone do not save a broken file.
  const std::string fft64 = "<FFT Size>64</FFT Size>";
  struct Case {
    const char* name;
    std::string text;
    int wantPoints;  // -1: refused, the current reference kept
  } cases[] = {
      {"more points than the FFT size", Trace(fft64, points(70)), 64},
      {"fewer points", Trace(fft64, points(3)), 3},
      {"no Data", Trace(fft64, ""), 0},
      {"whitespace and comments carry no meaning",
       "  <?xml version=\"1.0\"?><!-- c --><VXSpectrum  spVersion='1.0'><Settings><FFT Size >128</FFT Size>"
       "</Settings><Data><Point><Amp>1</Amp><Freq>2</Freq></Point></Data></VXSpectrum>",
       1},
      {"version 1.1", Trace(fft64, points(3), "<VXSpectrum spVersion=\"1.1\">"), -1},
      {"no version", Trace(fft64, points(3), "<VXSpectrum>"), -1},
      {"other root", "<Spectrum spVersion=\"1.0\"><Settings><FFT Size>64</FFT Size></Settings></Spectrum>", -1},
      {"no Settings", "<VXSpectrum spVersion=\"1.0\"></VXSpectrum>", -1},
      {"FFT size 63", Trace("<FFT Size>63</FFT Size>", points(3)), -1},
      {"FFT size 131073", Trace("<FFT Size>131073</FFT Size>", points(3)), -1},
      {"FFT size 131072", Trace("<FFT Size>131072</FFT Size>", points(3)), 3},
      {"FFT size missing", Trace("", points(3)), -1},
      {"truncated", Trace(fft64, points(3)).substr(0, 150), -1},
      {"mismatched end tag", Trace(fft64, "<Data><Point></Data></Point>"), -1},
      {"two roots", Trace(fft64, "") + "<VXSpectrum spVersion=\"1.0\"/>", -1},
      {"document type", "<!DOCTYPE x [<!ENTITY a \"b\">]>" + Trace(fft64, ""), -1},
      {"unquoted attribute", Trace(fft64, "", "<VXSpectrum spVersion=1.0>"), -1},
      {"empty", "", -1},
  };
  for (const auto& c : cases) {
    const auto trace = ParseSpectrumTrace(c.text);
    if (c.wantPoints < 0) {
      EXPECT_FALSE(trace) << c.name;
      continue;
    }
    // The ASSERT stops the test here, as the next lines read through the result.
    ASSERT_TRUE(trace) << c.name;
    EXPECT_EQ(static_cast<int>(trace->freq.size()), c.wantPoints) << c.name;
    EXPECT_EQ(trace->amp.size(), trace->freq.size()) << c.name;
  }
  // Values: escaped text is unescaped, text that is no number reads as 0, as does a non-finite one.
  const auto odd = ParseSpectrumTrace(Trace(
      fft64, "<Data><Point><Freq>&#49;2.5</Freq><Amp>abc</Amp></Point><Point><Freq>inf</Freq>"
             "<Amp> -7.25xyz</Amp></Point></Data>"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->freq, (std::vector<double>{12.5, 0}));
  EXPECT_EQ(odd->amp, (std::vector<double>{0, -7.25}));
}

TEST(SpectrumTrace, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  std::string deep;
  // The tags are never closed, so the text is malformed in any case. What counts is that the
  // refusal comes back at all: a reader that recursed for each level without a limit could run out
  // of stack first.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  EXPECT_FALSE(ParseSpectrumTrace(Trace("<FFT Size>64</FFT Size>", deep)));
}

TEST(SpectrumTrace, TheRightTraceIsSavedOnlyOnceItHoldsData) {
  // 0 means the save may go ahead; anything else is the id of the message that explains the
  // refusal.
  EXPECT_EQ(SpectrumTraceSaveRefusal(false, false), 0u);
  EXPECT_EQ(SpectrumTraceSaveRefusal(true, true), 0u);
  EXPECT_EQ(SpectrumTraceSaveRefusal(true, false), static_cast<unsigned>(IDS_SPECTRUM_NO_RIGHT_TRACE));
}

}  // namespace
