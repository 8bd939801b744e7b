#include "wave/WaveIO.h"

#include <gtest/gtest.h>

#include "WaveTestUtil.h"
#include "support/Signals.h"
#include "support/TestWav.h"

namespace {

class WaveIOTest : public vxtest::VxTest {
 protected:
  std::string Path(const std::string& name) { return (m_temp / name).string(); }
  struct Info {
    int rc = -1;
    uint32_t bytes = 0;
    int channels = 0, rate = 0, bits = 0, align = 0;
    double seconds = 0;
    std::string name;
    bool bwf = false;
  };
  Info Get(const std::string& path) {
    Info i;
    i.rc = CWaveIO::GetFileInfo(path, &i.bytes, &i.channels, &i.rate, &i.bits, &i.align, &i.seconds, &i.name, &i.bwf);
    return i;
  }
};

TEST_F(WaveIOTest, InformationOfWaveFiles) {
  vxtest::WavSpec spec;
  spec.channels = 2;
  spec.bitsPerSample = 24;
  vxtest::WriteWav(m_temp / "a.wav", spec, vxtest::Silence(4410, 2));
  Info i = Get(Path("a.wav"));
  EXPECT_EQ(i.rc, 0);
  EXPECT_EQ(i.name, "Linear PCM");
  EXPECT_EQ(i.bytes, 4410u * 6u);
  EXPECT_EQ(i.align, 6);
  EXPECT_EQ(i.bits, 24);
  EXPECT_DOUBLE_EQ(i.seconds, 0.1);
  spec.bext = vxtest::MakeBextBody("d", "o", "r", "2020-01-01", "00-00-00", 0);
  vxtest::WriteWav(m_temp / "b.wav", spec, vxtest::Silence(10, 2));
  i = Get(Path("b.wav"));
  EXPECT_EQ(i.name, "Linear PCM Broadcast Wave");
  EXPECT_TRUE(i.bwf);

  std::string fmt = vxtest::Le16(1) + vxtest::Le16(3) + vxtest::Le32(8000) + vxtest::Le32(48000) + vxtest::Le16(6) +
                    vxtest::Le16(16);
  std::string body = "WAVE" + vxtest::Chunk("fmt ", fmt) + vxtest::Chunk("data", std::string(60, '\0'));
  vxtest::WriteBytes(m_temp / "three.wav", "RIFF" + vxtest::Le32(static_cast<uint32_t>(body.size())) + body);
  i = Get(Path("three.wav"));
  EXPECT_EQ(i.rc, 104);
  EXPECT_EQ(i.name, "Unknown");

  i = Get(Path("notes.txt"));
  EXPECT_EQ(i.rc, 111);
  EXPECT_EQ(i.name, "Unknown");
  EXPECT_EQ(Get(Path("missing.wav")).rc, 103);
}

TEST_F(WaveIOTest, CompressedWaveFormatsAreDescribedFromTheHeader) {
  if (!vxtest::HaveTool("sox")) GTEST_SKIP() << "sox not installed";
  ASSERT_EQ(vxtest::RunTool({"sox", "-n", "-r", "8000", "-c", "1", "-e", "ms-adpcm", Path("adpcm.wav"), "synth", "1",
                             "sine", "440"}),
            0);
  Info i = Get(Path("adpcm.wav"));
  EXPECT_EQ(i.rc, 0);
  EXPECT_EQ(i.name, "ADPCM");
  EXPECT_EQ(i.channels, 1);
  EXPECT_EQ(i.rate, 8000);
  EXPECT_EQ(i.bits, 4);
  EXPECT_EQ(i.align, 256);
  EXPECT_GT(i.bytes, 3000u);
}

TEST_F(WaveIOTest, AiffSizesComeFromItsFrames) {
  if (!vxtest::HaveTool("sox")) GTEST_SKIP() << "sox not installed";
  ASSERT_EQ(vxtest::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", Path("a.aiff"), "synth", "1", "sine",
                             "440"}),
            0);
  Info i = Get(Path("a.aiff"));
  EXPECT_EQ(i.rc, 0);
  EXPECT_EQ(i.name, "AIFF");
  EXPECT_EQ(i.rate, 44100);
  EXPECT_EQ(i.channels, 2);
  EXPECT_EQ(i.bits, 16);
  EXPECT_EQ(i.bytes, 176400u);  // the sample data, not the file with its header
  EXPECT_DOUBLE_EQ(i.seconds, 1.0);
  vxtest::WriteBytes(m_temp / "bad.aif", "FORM nonsense");
  EXPECT_EQ(Get(Path("bad.aif")).rc, -1);
}

TEST_F(WaveIOTest, OpenWaveFileStopsAtTheData) {
  vxtest::WavSpec spec;
  spec.chunksBefore = {{"LIST", "INFO"}};
  vxtest::WriteWav(m_temp / "o.wav", spec, vxtest::Noise(0.1, 100));
  std::unique_ptr<wave::RiffFile> handle;
  wave::MMCKINFO riff, data;
  WAVEFORMATEX f;
  ASSERT_EQ(CWaveIO::OpenWaveFile(Path("o.wav"), &riff, handle, &data, &f), 0);
  EXPECT_EQ(data.cksize, 200u);
  EXPECT_EQ(handle->Tell(), data.dwDataOffset);
  EXPECT_EQ(f.cbSize, 18);
  uint8_t area[50];
  ASSERT_EQ(CWaveIO::DescendToData(handle, &data, area, sizeof area, &riff), 0);
  EXPECT_EQ(wave::GetLe16(area), 1);
  CWaveIO::CloseWaveFile(handle);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(CWaveIO::OpenWaveFile(Path("none.wav"), &riff, handle, &data, &f), 103);
  CWaveIO transport;
  EXPECT_EQ(transport.GetState(), kTransportStopped);
  EXPECT_EQ(transport.m_nVoxTripLevel, 9999999);
  EXPECT_EQ(CWaveIO::GetFormatTagName(49), "GSM 610");
}

TEST_F(WaveIOTest, OpenWaveFileNamesFloatInsideExtensibleAndCountsWholeBytes) {
  vxtest::WavSpec spec;
  spec.channels = 2;
  spec.kind = vxtest::SampleKind::Float;
  spec.bitsPerSample = 32;
  spec.extensible = true;
  vxtest::WriteWav(m_temp / "xf.wav", spec, vxtest::Noise(0.1, 100, 2));
  std::unique_ptr<wave::RiffFile> handle;
  wave::MMCKINFO riff, data;
  WAVEFORMATEX f;
  ASSERT_EQ(CWaveIO::OpenWaveFile(Path("xf.wav"), &riff, handle, &data, &f), 0);
  EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_IEEE_FLOAT);
  CWaveIO::CloseWaveFile(handle);

  // A 20-bit file stores three bytes per sample: the byte rate follows them.
  vxtest::WavSpec twenty;
  twenty.bitsPerSample = 20;
  vxtest::WriteWav(m_temp / "t20.wav", twenty, vxtest::Noise(0.1, 100));
  ASSERT_EQ(CWaveIO::OpenWaveFile(Path("t20.wav"), &riff, handle, &data, &f), 0);
  EXPECT_EQ(f.nAvgBytesPerSec, 44100u * 3);
  CWaveIO::CloseWaveFile(handle);

  // An extensible header with a sub-format that is neither integer nor float is refused.
  std::string bytes = vxtest::ReadBytes(m_temp / "xf.wav");
  bytes[20 + 24] = 0x55;  // sub-format tag inside the fmt body (fmt body starts at offset 20)
  vxtest::WriteBytes(m_temp / "odd.wav", bytes);
  EXPECT_EQ(CWaveIO::OpenWaveFile(Path("odd.wav"), &riff, handle, &data, &f), 104);
}

}  // namespace
