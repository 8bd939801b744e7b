/*
 * Plays a CD track while it is being read: every block goes through one reused wave buffer, which
 * is then queued on the transport. Open creates that buffer and must have succeeded before Deliver
 * is called, because Deliver uses it without a check.
 */
#include "cd/CdStreamOutput.h"

#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

namespace {
constexpr int32_t kStreamHistorySamples = 4096;
constexpr int32_t kStreamBlockSamples = kCdBlocksPerRead * kCdBlockBytes;
}  // namespace

CdStreamOutput::CdStreamOutput(ITransport* transport, platform::HWND owner, std::function<bool()> pace)
    : m_transport(transport), m_owner(owner), m_pace(std::move(pace)) {}

CdStreamOutput::~CdStreamOutput() = default;

bool CdStreamOutput::Open(const CdToc&, int, int64_t trackBytes) {
  if (!m_transport) return false;
  m_buffer = std::make_unique<CWaveBuffer>(kStreamHistorySamples, kStreamBlockSamples);
  WAVEFORMATEX format;  // 44100 Hz, 16-bit stereo
  m_buffer->SetFormat(format);
  if (m_transport->StartStreamPlayback(m_buffer.get(), m_owner, static_cast<uint32_t>(trackBytes)) != 0) {
    m_buffer.reset();
    return false;
  }
  return true;
}

bool CdStreamOutput::Deliver(const uint8_t* data, size_t bytes) {
  m_buffer->LoadRawData(0, static_cast<int64_t>(bytes), data);
  if (m_transport->QueueStreamBlock(m_buffer.get()) == 0) return false;
  // Without a pace callback a queued block simply counts as accepted.
  return m_pace ? m_pace() : true;
}

void CdStreamOutput::Close(bool) {
  // Stopping comes first because the transport was given a raw pointer to this buffer.
  m_transport->StopPlayback();
  m_buffer.reset();
}
