#pragma once
// A transport without a sound device for CD playback tests: a stream "plays" by keeping the
// samples of every queued block.
#include <mutex>
#include <vector>

#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

namespace vxtest {

class FakeStreamTransport : public ITransport {
 public:
  int GetState() const override { return state; }
  int GetLiveMode() const override { return 0; }
  bool IsLiveRecording() const override { return false; }
  bool IsVoxOn() const override { return false; }
  bool IsRecordGateOpen() const override { return true; }
  IFlashback* GetFlashback() const override { return nullptr; }
  std::string GetOutputFileName() const override { return {}; }
  int QueueStreamBlock(CWaveBuffer* buffer) override {
    std::lock_guard<std::mutex> lock(m_lock);
    for (int32_t* p = buffer->m_pDataStart; p < buffer->m_pEndPtr; ++p) samples.push_back(*p);
    ++blocks;
    return 1;
  }
  int StartStreamPlayback(CWaveBuffer*, platform::HWND, uint32_t end) override {
    std::lock_guard<std::mutex> lock(m_lock);
    starts.push_back(end);
    return 0;
  }
  int StopPlayback() override {
    std::lock_guard<std::mutex> lock(m_lock);
    ++stops;
    return 0;
  }
  bool IsPlayingOrRecording() const override { return state == kTransportPlaying || state == kTransportRecording; }
  size_t Blocks() {
    std::lock_guard<std::mutex> lock(m_lock);
    return blocks;
  }

  int state = kTransportStopped;
  std::vector<int32_t> samples;
  std::vector<uint32_t> starts;
  size_t blocks = 0;
  int stops = 0;

 private:
  std::mutex m_lock;
};

// 16-bit little-endian PCM bytes as the internal samples a stream buffer holds (24-bit scale).
inline std::vector<int32_t> InternalSamples(const std::vector<uint8_t>& bytes) {
  std::vector<int32_t> out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8) * 256);
  return out;
}

}  // namespace vxtest
