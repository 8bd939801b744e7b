#pragma once
// A CD track played while it is read: each block goes into a stream buffer and on to the
// transport's stream playback (the ripper's preview and the library's CD playback).
#include <functional>
#include <memory>

#include "cd/CdTrackRead.h"
#include "platform/Window.h"

class CWaveBuffer;
class ITransport;

class CdStreamOutput final : public ICdTrackOutput {
 public:
  // `pace` runs after each queued block; false ends playback (a stop request).
  CdStreamOutput(ITransport* transport, platform::HWND owner, std::function<bool()> pace = {});
  ~CdStreamOutput() override;

  bool Open(const CdToc& toc, int track, int64_t trackBytes) override;
  bool Deliver(const uint8_t* data, size_t bytes) override;
  void Close(bool complete) override;

 private:
  ITransport* m_transport;
  platform::HWND m_owner;
  std::function<bool()> m_pace;
  std::unique_ptr<CWaveBuffer> m_buffer;
};
