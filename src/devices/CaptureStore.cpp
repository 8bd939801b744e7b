/*
 * Puts captured blocks into a take and words the messages when that fails. The byte count that
 * StoreCapturedBlock raises is the one SwitchRecordPartIfDue compares with the split size and
 * restarts. Gate, live mode, peaks and split size all come from the one shared transport. Failure
 * texts work from a copied file name and error, so they need no live buffer.
 */
#include "devices/CaptureStore.h"

#include <algorithm>
#include <cstdio>

#include "devices/Transport.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "wave/WaveBuffer.h"
#include "wave/WriteFailure.h"

// Without a transport or a target the block is dropped and still reported as success.
bool StoreCapturedBlock(CWaveBuffer* target, const uint8_t* data, uint32_t bytes, uint32_t* recorded) {
  CTransport* transport = Transport();
  if (!transport || !target) return true;
  bool ok = true;
  auto write = [&] {
    if (bytes == 0) return;
    // A short write counts what arrived but fails: 1000 of 4096 bytes adds 1000 and returns false.
    const int64_t written = target->WriteBytes(bytes, data);
    if (written > 0) *recorded += static_cast<uint32_t>(written);
    if (written != static_cast<int64_t>(bytes)) ok = false;
  };
  if (transport->GetLiveMode()) {
    transport->EvaluateRecordGate();
    const bool keep = transport->IsVoxOn() ? transport->IsRecordGateOpen() && transport->m_bRecordLiveInput
                                           : transport->m_bRecordLiveInput;
    // Every written byte counts, gate or not, so a long live input log is split like any other
    // recording before it reaches the wave-file limit.
    if (keep) write();
    // Done whether or not the block was kept for the file.
    target->LoadRawData(0, bytes, data);
  } else if (transport->EvaluateRecordGate()) {
    write();
  }
  // Peaks are taken even from blocks the gate held back.
  target->GetRawPeaks(data, bytes, &transport->m_nPeakLeft, &transport->m_nPeakRight);
  return ok;
}

CaptureFailure CaptureFailureOf(const CWaveBuffer* target) {
  if (!target) return {};
  return {target->GetFileName(), target->GetWriteError()};
}

std::string CaptureSaveFailureText(unsigned textId, const CaptureFailure& failure) {
  const std::string text = platform::LoadString(textId);
  if (failure.file.empty()) return text;
  return wave::WithWriteFailureNote(text, failure.file, failure.error);
}

std::string CaptureSaveFailureText(unsigned textId, const CWaveBuffer* target) {
  return CaptureSaveFailureText(textId, CaptureFailureOf(target));
}

void TellCaptureSaveFailure(const CaptureFailure& failure) {
  const std::string text = CaptureSaveFailureText(IDS_PULSE_CAPTURE_SAVE_ERROR, failure);
  if (CTransport* transport = Transport())
    transport->TellRecordWriteFailure(text, platform::MB_ICONHAND);
  else
    platform::AfxMessageBox(text, platform::MB_ICONHAND);
}

std::string LostCaptureSecondsText(uint64_t frames, uint32_t rate) {
  if (frames == 0 || rate == 0) return {};
  // At 48000 frames a second, 48 lost frames are 0.001 s and become "0.01"; 2400 give "0.05",
  // 24000 give "0.5".
  const double seconds = std::max(0.01, static_cast<double>(frames) / rate);
  char text[32];
  std::snprintf(text, sizeof text, seconds >= 0.1 ? "%.1f" : "%.2f", seconds);
  return text;
}

RecordPartResult SwitchRecordPartIfDue(CWaveBuffer* target, uint32_t* recorded) {
  CTransport* transport = Transport();
  if (!transport) return RecordPartResult::NotDue;
  // A count exactly at the split size is not yet due.
  if (*recorded <= transport->m_dwSplitBytes) return RecordPartResult::NotDue;
  // Kept before the reset, because the total grows only once the next part has started.
  const uint32_t finished = *recorded;
  *recorded = 0;
  if (!transport->StartNextRecordPart(target)) return RecordPartResult::Failed;
  transport->m_qwFinishedPartBytes += finished;
  return RecordPartResult::Switched;
}
