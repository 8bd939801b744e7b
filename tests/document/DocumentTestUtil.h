#pragma once
// Helpers of the edit-engine tests: files made in code, their sample data as bytes, forced write
// failures, and a transport that takes streamed blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/FileSizeLimit.h"
#include "support/Fixtures.h"
#include "support/TestWav.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

namespace doctest {

// Byte strings compared without dumping them: the sizes and the first difference.
inline ::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at byte " << i;
}

// The sample data of a wave file as bytes, as the program's reader sees it ("" when unreadable).
inline std::string DataBytes(const std::string& path) {
  CWaveBuffer buffer(64, 4096);
  if (buffer.Open(path, true) != 0) return {};
  std::string bytes(buffer.GetDataSize(), '\0');
  if (!bytes.empty() &&
      buffer.ReadBytes(static_cast<int64_t>(bytes.size()), bytes.data()) != static_cast<int64_t>(bytes.size()))
    return {};
  return bytes;
}

inline WAVEFORMATEX FormatOf(const std::string& path) {
  CWaveBuffer buffer(64, 64);
  WAVEFORMATEX f{};
  if (buffer.Open(path, true) == 0) buffer.GetFormat(&f);
  return f;
}

// Every frame different: a ramp over the internal scale, channels offset from each other.
inline std::vector<int32_t> Ramp(int frames, int channels, int32_t step = 257) {
  std::vector<int32_t> v;
  v.reserve(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) v.push_back(((i * step + c * 1000003) % 16000000) - 8000000);
  return v;
}

inline void WriteWav(const std::string& path, int channels, int bits, const std::vector<int32_t>& samples,
                     int rate = 44100, bool isFloat = false) {
  vxtest::WavSpec spec;
  spec.channels = channels;
  spec.bitsPerSample = bits;
  spec.sampleRate = rate;
  if (isFloat) spec.kind = vxtest::SampleKind::Float;
  vxtest::WriteWav(path, spec, samples);
}

using vxtest::FileSizeLimit;

// Stands in for the sound device: takes every streamed block and counts its samples.
class FakeTransport : public ITransport {
 public:
  int GetState() const override { return m_state; }
  int GetLiveMode() const override { return 0; }
  bool IsLiveRecording() const override { return false; }
  bool IsVoxOn() const override { return false; }
  bool IsRecordGateOpen() const override { return false; }
  IFlashback* GetFlashback() const override { return nullptr; }
  int QueueStreamBlock(CWaveBuffer* buffer) override {
    played.insert(played.end(), buffer->m_pDataStart, buffer->GetEndPtr());
    // The device stops by itself once the whole stream has played.
    if (static_cast<int64_t>(played.size()) * buffer->GetBytesPerSample() >= streamBytes) m_state = kTransportStopped;
    return 1;
  }
  std::string GetOutputFileName() const override { return {}; }
  int StartStreamPlayback(CWaveBuffer*, platform::HWND, uint32_t end) override {
    ++starts;
    streamBytes = end;
    m_state = startResult == 0 ? kTransportPlaying : kTransportStopped;
    return startResult;
  }
  int StopPlayback() override {
    ++stops;
    m_state = kTransportStopped;
    return 0;
  }
  void ReleasePlayBuffer() override { ++releases; }

  std::vector<int32_t> played;
  int startResult = 0;
  int starts = 0, stops = 0, releases = 0;
  int64_t streamBytes = 0;
  int m_state = kTransportStopped;
};

// Installs a transport for the life of the object.
class TransportScope {
 public:
  explicit TransportScope(ITransport* transport) : m_old(TransportInstance()) { TransportInstance() = transport; }
  ~TransportScope() { TransportInstance() = m_old; }

 private:
  ITransport* m_old;
};

}  // namespace doctest
