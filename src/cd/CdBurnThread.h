#pragma once
// The audio CD burn thread: writes the prepared tracks of the block in track-at-once,
// session-at-once or disc-at-once mode (CD-Text in the disc-at-once modes), reporting every step
// to the owner window with 0x506 (the status text travels with the message), asking for the
// write handshake with 0x505 before a list write, and ending with exactly one 0x504
// (0 success, 1 failure).
#include "cd/AudioBurnJob.h"

namespace cd {

inline constexpr uint32_t kMsgAudioBurnFinished = 0x504;
inline constexpr uint32_t kMsgAudioBurnStatus = 0x506;
inline constexpr platform::WPARAM kAudioStatusText = 1;
inline constexpr platform::WPARAM kAudioStatusPercent = 2;
inline constexpr platform::WPARAM kAudioStatusError = 3;

// The payload of 0x506 with WPARAM 1 or 3: the status text, and LPARAM (1 with WPARAM 3: the
// window also shows its "not ready" message). WPARAM 2 carries the percent in LPARAM, no payload.
struct AudioBurnStatus {
  std::string text;
  platform::LPARAM lParam = 0;
};

// Runs one burn; 1 after a completed burn, 0 otherwise.
int CdBurnThreadProc(AUDIOBURNPARAMS& params);

}  // namespace cd
