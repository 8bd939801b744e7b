#pragma once
// What every device does with a block of captured bytes: the level peaks go to the transport, the
// transport's record gate decides whether the bytes reach the target's file (live mode: the live
// input log rules), and the written bytes are counted. Shared by the ALSA, PulseAudio and JACK
// devices so that the rules are written once.
#include <cstdint>
#include <string>

class CWaveBuffer;

// False when a write to the target's file failed (what was written is counted).
bool StoreCapturedBlock(CWaveBuffer* target, const uint8_t* data, uint32_t bytes, uint32_t* recorded);

// A failed capture write's file and the system's cause, taken as the capture thread meets it: the
// take may be stopped, and its buffer gone, before the main thread tells the user.
struct CaptureFailure {
  std::string file;
  int error = 0;
};
CaptureFailure CaptureFailureOf(const CWaveBuffer* target);

// The device's own text for a recording that could not be saved ("Error Saving captured audio
// data."), followed by the file and the system's cause of the failed write.
std::string CaptureSaveFailureText(unsigned textId, const CaptureFailure& failure);
std::string CaptureSaveFailureText(unsigned textId, const CWaveBuffer* target);

// A captured block could not be stored: the transport's one message for a take stopped by a failed
// write when there is a transport, else a plain box.
void TellCaptureSaveFailure(const CaptureFailure& failure);

// The time `frames` of a take at `rate` frames a second last, as the messages about lost sound give
// it ("0.5", "0.05"; never less than "0.01"); "" when nothing was lost.
std::string LostCaptureSecondsText(uint64_t frames, uint32_t rate);

// Added to the message of a failed write that stopped a take which had lost sound before it (%1 the
// seconds lost): the stall that ends in a failed write often loses sound first.
inline constexpr const char* kRecordSoundLostBeforeFailureText =
    "Before that, %1 seconds of sound never reached the file because the disk or the computer did not keep up "
    "with the recording; where sound was lost the recording jumps ahead.";

enum class RecordPartResult { NotDue, Switched, Failed };
// When `recorded` has passed the transport's split size: the target goes on in its next file part
// and the count restarts at 0 (the finished part's bytes are added to the transport's total).
RecordPartResult SwitchRecordPartIfDue(CWaveBuffer* target, uint32_t* recorded);
