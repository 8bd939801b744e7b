#pragma once
// The processing driver: runs one filter (or the open Multi-Filter's chain) over the source of the
// active document into its destination file, or streams the result to the sound device for a
// preview. CMainFrame::RunFilter and CMainFrame::ProcessFile of the shell forward here.
//
// RunFilter decides the source, the range, the destination path and the channel mode, calls
// ProcessFile and shows the result; ProcessFile prepares the source and destination wave buffers
// and runs the block loop through the filter's Start / Process / Finish. The process-wide run state
// (g_ProcessStart, g_ProcessEnd, g_ProcessPos, g_SelectiveFilter, g_LeftOnly, g_RightOnly, g_Abort,
// g_Busy, g_Clipped) is platform/Globals.h's.
//
// A destination file is always left with its chunk sizes written, whatever ends the run (a write
// failure, a cancel, a refused chain); a file the run made for the document is deleted when the
// run fails.
#include <cstdint>
#include <string>

class CWaveBuffer;
class CFilterDialogLink;

// Results of ProcessFile (and of RunFilter's refusals around it).
enum DriverResult : int {
  kDriverDone = 0,
  kDriverDestTooShort = 1,         // selective filtering into a destination shorter than the range start
  kDriverBusyOrSeek = 2,           // a run, a preview or a recording was already under way (it is
                                   // stopped), or a seek failed
  kDriverNeedsMono = 4,            // a stereo source where the channel mode needs mono
  kDriverNeedsStereo = 5,          // a mono source where the channel mode needs stereo
  kDriverNoFilter = 6,             // no dialog or no filter object
  kDriverBufferedWriteFailed = 7,  // buffered writing of the destination failed to start
  kDriverWriteFailed = 8,          // a write failed, or the result written cannot be read back
  kDriverCannotOpenSource = 9,     // opening the source failed
  kDriverIncompatibleDest = 10,    // the destination (or live log) has another format
  kDriverCancelled = 11,           // the user declined to overwrite the destination, or to make one
  kDriverStartRefused = 12,        // the chain or filter could not be built or started, the run was
                                   // refused before it (a view it cannot go in, nothing to run
                                   // over), or its result could not be queued as an edit
};

// Channel modes of a run.
inline constexpr int kModeMonoToMono = 0;
inline constexpr int kModeMonoToStereo = 1;
inline constexpr int kModeStereoToStereo = 3;
inline constexpr int kModeAutomatic = -1;

// Filter types the driver treats specially.
inline constexpr int kTypeNoisePrint = 9;
inline constexpr int kTypeMarkSilence = 27;
inline constexpr int kTypeMultiFilter = 28;
inline constexpr int kTypeWaveStats = 81;
inline constexpr int kTypeNoisePrintAlias = 85;  // made like a noise print
inline constexpr int kTypePitch = 21;
inline constexpr int kTypeStretch = 35;
inline constexpr int kTypeSpeedChange = 3;

// Output channels of a channel mode: 2 for 1, 3 and 8 to 11, else 1.
int OutputChannelsOfMode(int mode);
// Whether the mode reads a stereo source (2 to 11) or a mono one (0, 1).
bool ModeNeedsStereo(int mode);
// Types whose output length differs from the range (21, 35, 3).
bool ChangesLength(int type);

class CProcessingDriver {
 public:
  // 1 when the run was made and shown, 0 otherwise.
  int RunFilter(int type, CFilterDialogLink* dialog, int preview, int channelMode);
  // A DriverResult. With `keepDestinationUntilDone` a destination that exists is written beside and
  // replaced only when the run completes, so a cancelled or failed run leaves it as it was.
  // `usersDestination`: the destination is a file the user keeps (not one a run made): only such a
  // file is asked about before the run writes over it.
  int ProcessFile(CWaveBuffer* source, const std::string& destinationPath, int preview, int type,
                  CFilterDialogLink* dialog, bool keepDestinationUntilDone = false, bool usersDestination = false);

  // The channel mode of the current run and the cached "UseStatusProgress".
  int m_nChannelMode = 0;
  int m_bUseStatusProgress = 0;
  // How RunFilter's last run went: its ProcessFile's result, or why it refused before or after
  // that; kDriverDone exactly when the run returned 1.
  int m_nLastResult = kDriverDone;
};

// The process's one driver.
CProcessingDriver& ProcessingDriver();
