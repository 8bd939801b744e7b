#pragma once
// A wave backend the test drives by hand: written play headers wait until the test completes them,
// record headers until it fills them. Completions are handed to the device directly, as the main
// window would.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "devices/AlsaSound.h"

namespace devtest {

class FakeBackend : public IWaveBackend {
 public:
  // ---- output
  uintptr_t OpenOutput(const WAVEFORMATEX& f, std::string* error, bool* refused) override {
    ++outputOpens;
    if (failOutput) {
      if (error) *error = "no such device";
      if (refused) *refused = refuseFormat;
      return 0;
    }
    format = f;
    output = nextHandle++;
    return output;
  }
  void CloseOutput() override {
    output = 0;
    written.clear();
  }
  bool WriteOutput(WAVEHDR* header) override {
    header->dwFlags |= WHDR_INQUEUE;
    written.push_back(header);
    return true;
  }
  void PauseOutput() override { paused = true; }
  void RestartOutput() override { paused = false; }
  void ResetOutput() override {
    for (WAVEHDR* h : written) {
      h->dwFlags = (h->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
      returned.push_back(h);
    }
    written.clear();
    position = 0;
    ++resets;
  }
  bool GetOutputPosition(uint64_t* bytes) override {
    *bytes = position;
    return true;
  }

  // ---- input
  bool QueryInput(const WAVEFORMATEX&) override { return !failInput; }
  uintptr_t OpenInput(const WAVEFORMATEX& f, std::string* error) override {
    ++inputOpens;
    if (failInput || failOpenInput) {
      if (error) *error = "no capture";
      return 0;
    }
    format = f;
    input = nextHandle++;
    return input;
  }
  bool AddInputBuffer(WAVEHDR* header) override {
    header->dwFlags |= WHDR_INQUEUE;
    inputQueue.push_back(header);
    return true;
  }
  bool StartInput() override {
    lostFrames = 0;
    return capturing = true;
  }
  uint64_t LostInputFrames() const override { return lostFrames; }
  void ResetInput() override {
    capturing = false;
    for (WAVEHDR* h : inputQueue) h->dwFlags = (h->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
    inputQueue.clear();
  }
  void CloseInput() override {
    input = 0;
    inputQueue.clear();
  }
  void SetDeviceName(SoundDirection direction, const std::string& name) override {
    (direction == SoundDirection::Capture ? inputName : outputName) = name;
  }
  bool DeviceListed(SoundDirection direction) const override {
    return direction == SoundDirection::Capture ? inputListed : outputListed;
  }
  std::string InputErrorText(int error) const override { return "error " + std::to_string(error); }

  // ---- test side
  // Plays the oldest written header: its bytes are heard, then its completion reaches the device.
  bool CompleteNext(CSoundIO& device) {
    if (written.empty()) return false;
    WAVEHDR* h = written.front();
    written.pop_front();
    heard.append(reinterpret_cast<const char*>(h->lpData), h->dwBufferLength);
    position += h->dwBufferLength;
    h->dwFlags = (h->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
    device.OnPlayBufferDone(output, reinterpret_cast<platform::LPARAM>(h));
    return true;
  }
  // Hands the headers that a reset returned back to the device.
  void DeliverReturned(CSoundIO& device) {
    auto headers = std::move(returned);
    returned.clear();
    for (WAVEHDR* h : headers) device.OnPlayBufferDone(output, reinterpret_cast<platform::LPARAM>(h));
  }
  // Fills the oldest record header with `bytes` (whole header when shorter) and hands it over.
  bool Capture(CSoundIO& device, const std::string& bytes) {
    if (inputQueue.empty()) return false;
    WAVEHDR* h = inputQueue.front();
    inputQueue.pop_front();
    const size_t n = std::min<size_t>(bytes.size(), h->dwBufferLength);
    std::memcpy(h->lpData, bytes.data(), n);
    h->dwBytesRecorded = static_cast<uint32_t>(n);
    h->dwFlags = (h->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
    device.OnRecordBufferDone(input, reinterpret_cast<platform::LPARAM>(h));
    return true;
  }

  bool failOutput = false, refuseFormat = false, failInput = false;
  bool failOpenInput = false;  // the format is accepted, the capture device then does not open
  // Whether the device named by SetDeviceName is among the system's devices.
  bool inputListed = true, outputListed = true;
  std::string inputName, outputName;
  int inputOpens = 0;
  bool paused = false, capturing = false;
  int outputOpens = 0, resets = 0;
  uint64_t position = 0;
  uint64_t lostFrames = 0;  // frames the input lost since its start (an overrun the test stands for)
  uintptr_t output = 0, input = 0, nextHandle = 100;
  WAVEFORMATEX format;
  std::deque<WAVEHDR*> written, returned, inputQueue;
  std::string heard;
};

}  // namespace devtest
