/*
 * Lets a test stand in for the sound hardware: the code under test drives a CSoundIO that opens no
 * device, and the test reads back what was asked of it. Operations append their text to one
 * ordered list and return a value the test can preset, while setters just overwrite a field.
 * Nothing advances by itself, so a test moves `position` and `recordedBytes` by hand. The window
 * half keeps timers in a map without firing them.
 */
#pragma once
// Fakes for the sound-device layer, header-only so that only test programs that use them need the
// devices library: a sound device that records every call and answers as told, and a window that
// keeps posted messages and running timers.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/SoundIO.h"
#include "platform/Window.h"

namespace vxtest {

class FakeSoundIO : public CSoundIO {
 public:
  // Every operation appends its name; results come from the fields below.
  std::vector<std::string> calls;
  // Zero lets each call succeed in the sense of returning 0. `recordResult` is what PrepareRecord
  // returns; StartRecord answers 0 whatever it holds.
  int openResult = 0, prepareResult = 0, startResult = 0, recordResult = 0, testFormatResult = 0;
  int queueResult = 0;
  bool refusesFormat = false;
  uint32_t position = 0;
  uint32_t recordedBytes = 0;
  // Setters leave no entry in `calls`, so these start values are the only sign that one has not
  // run: SetPan(0) shows against 12345, but SetSpeed(0) cannot be told from no call.
  int pan = 12345, speed = 0;
  bool reverse = false;
  int playDeviceId = -99, recordDeviceId = -99;
  std::string playName, recordName;
  // Not owned: the flag must outlive this object, because the destructor writes through it.
  bool* deletedFlag = nullptr;  // set when the object is destroyed

  ~FakeSoundIO() override {
    if (deletedFlag) *deletedFlag = true;
  }
  int Open(platform::HWND) override { return Call("Open", openResult); }
  int OpenRecordDevice() override { return Call("OpenRecordDevice", 0); }
  void Close() override { calls.push_back("Close"); }
  void StopThread() override { calls.push_back("StopThread"); }
  int QueuePlayBlock(CWaveBuffer*, bool) override { return Call("QueuePlayBlock", queueResult); }
  std::string GetErrorText(std::string& text, int) override {
    text = "fake device error";
    return text;
  }
  int PrepareRecord(CWaveBuffer*) override { return Call("PrepareRecord", recordResult); }
  // The arguments become part of the entry: stream true with preroll 3 records "PreparePlay stream
  // 3", stream false "PreparePlay pull 3".
  int PreparePlay(CWaveBuffer*, bool stream, int preroll) override {
    return Call(std::string("PreparePlay ") + (stream ? "stream " : "pull ") + std::to_string(preroll), prepareResult);
  }
  int TestRecordFormat(const WAVEFORMATEX&) override { return Call("TestRecordFormat", testFormatResult); }
  uint32_t GetRecordedBytes() override { return recordedBytes; }
  uint32_t GetPlayPosition() override { return position; }
  int StartPlay(uint32_t start, uint32_t end) override {
    return Call("StartPlay " + std::to_string(start) + " " + std::to_string(end), startResult);
  }
  int StartStreamPlay(uint32_t start, uint32_t end) override {
    return Call("StartStreamPlay " + std::to_string(start) + " " + std::to_string(end), startResult);
  }
  int Stop() override { return Call("Stop", 0); }
  void Pause() override { calls.push_back("Pause"); }
  void Resume() override { calls.push_back("Resume"); }
  void SkipBack() override { calls.push_back("SkipBack"); }
  void SkipForward() override { calls.push_back("SkipForward"); }
  void SeekPermille(int p) override { calls.push_back("SeekPermille " + std::to_string(p)); }
  void SetPan(int p) override { pan = p; }
  void SetSpeed(int s) override { speed = s; }
  void SetReverse(bool r) override { reverse = r; }
  int StartRecord() override { return Call("StartRecord", 0); }
  int StopRecord() override { return Call("StopRecord", 0); }
  void SetRecordDeviceId(int id) override { recordDeviceId = id; }
  void SetPlayDeviceId(int id) override { playDeviceId = id; }
  void SetPlayDeviceName(const std::string& n) override { playName = n; }
  void SetRecordDeviceName(const std::string& n) override { recordName = n; }
  bool RefusedPlayFormat() const override { return refusesFormat; }

  // Compares whole entries, so after StartPlay(0, 100) the name "StartPlay 0 100" is found and
  // plain "StartPlay" is not.
  bool Called(const std::string& name) const {
    for (const auto& c : calls)
      if (c == name) return true;
    return false;
  }

 private:
  // Records before returning, so a call told to fail is listed too.
  int Call(const std::string& name, int result) {
    calls.push_back(name);
    return result;
  }
};

// A window that keeps what it is posted and which timers run.
class FakeWindow : public platform::MessageQueueWindow {
 public:
  // One entry per id: setting a running timer again replaces its interval.
  bool SetTimer(unsigned id, unsigned ms) override {
    std::lock_guard lock(m_timerLock);
    timers[id] = ms;
    return true;
  }
  // erase returns 0 or 1 here, so the result is true only for a timer that was running.
  bool KillTimer(unsigned id) override {
    std::lock_guard lock(m_timerLock);
    return timers.erase(id) > 0;
  }
  bool IsWindow() const override { return alive; }
  bool alive = true;
  std::map<unsigned, unsigned> timers;

 private:
  std::mutex m_timerLock;
};

}  // namespace vxtest
