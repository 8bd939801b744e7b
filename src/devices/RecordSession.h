#pragma once
// RecordSession: what the "Record File" dialog does, without its window. The dialog reads its
// controls into `controls`, calls the button handlers here and redraws from the fields and the
// pure functions below; the session drives the transport and keeps the dialog's members (file
// name, elapsed bytes, recorded flag). Every file operation is safe: a Save replaces an old file
// only once the recording sits beside it, and stops at the first failure.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/SoundIO.h"
#include "devices/Transport.h"

// The dialog's settings (section "VEXOR64").
struct RecordSettings {
  int customRate = 48000;   // "CustomRate"; outside 200..192000 it becomes 44100
  int rateIndex = 3;        // "RecordRate": 0 192 kHz .. 5 11.025 kHz, 6 custom
  int channelsChoice = 0;   // "RecordStereo": 0 stereo, 1 mono
  int resolutionIndex = 1;  // "RecordBitsIdx": 0 8, 1 16, 2 20, 3 24, 4 32 float, 5 32 integer
  int voxMode = 0;          // "VoxMode"
  int voxLevel = -50;       // "VoxLevel", dB
  int minVoxDuration = 3;   // "MinVoxDuration", s
  std::string lastPath;     // "LastPath"; default the Documents folder
};
RecordSettings LoadRecordSettings();
void SaveRecordSettings(const RecordSettings& settings);

// The controls the handlers read.
struct RecordControls {
  int rateIndex = 3;
  int customRate = 48000;
  int resolutionIndex = 1;
  int channelsChoice = 0;
  bool feedThrough = false;  // hidden "FeedThru Mode": record while play for the Multi-Filter
  bool voxOn = false;
  double voxLevelDb = -50;
  double voxSeconds = 3;
};

// ---- pure functions for the dialog

inline constexpr int kRecordRates[6] = {192000, 96000, 48000, 44100, 22050, 11025};
// Bits of a resolution index (4 and 5 are both 32 bits).
int ResolutionBits(int resolutionIndex);
// The recording format of the controls. Also switches the process-wide clip limits to the full
// 24-bit range (8388607 / -8388608).
WAVEFORMATEX RecordFormatFromControls(const RecordControls& controls);
// 10^(dB/20) x 8388607, truncated.
int32_t VoxTripLevel(double db);
bool ValidVoxLevel(double db);
bool ValidVoxSeconds(double seconds);
// The held peak after one meter update: max(new, held x 0.38^(4096 / (13 x 44100))).
double MeterDecay(double held, int32_t peak);
// Tick until which a channel's clip box stays red, or 0 when the peak does not clip.
uint32_t ClipHoldUntil(int32_t peak, uint32_t now);
// The labels beside the meter: fraction of the meter height from its bottom and text ("%2.0f" dB),
// "0" at the top.
struct ScaleLabel {
  double fraction;
  std::string text;
};
std::vector<ScaleLabel> MeterScaleLabels();
// The state box: text and colour (0x00BBGGRR).
struct StateBox {
  std::string text;
  uint32_t colour;
};
StateBox RecordStateBox(int state, bool voxOn, bool gateOpen);
// "%02d:%02d" of bytes at a byte rate (44,100 when the rate is 0).
std::string ElapsedTimeText(uint64_t bytes, uint32_t avgBytesPerSec);
// "%02d:%02d:%02d hr:min:sec" from one hour, else "%02d:%02d min:sec".
std::string AvailableTimeText(uint64_t freeBytes, uint32_t avgBytesPerSec);
// Free and total bytes of the file system holding `folder`; false when it cannot be read.
bool DiskSpace(const std::string& folder, uint64_t* freeBytes, uint64_t* totalBytes);
// "Disk <folder>: <free text>" (the folder stands where Windows names a drive letter).
std::string DiskText(const std::string& folder);

// The recording-device list of a driver technology, as the dialog's device list shows it: ALSA
// string 838 (the default device) and then every capture device; PulseAudio the default source
// and then every source; JACK the server names (at most 20). Other technologies list nothing.
std::vector<std::string> RecordDeviceChoices(int technology);
// The entry of that list the stored choice selects (the stored ALSA device name, the stored
// capture GUID, the stored JACK input server); 0 when the stored JACK server is gone. A stored ALSA
// device or PulseAudio source that has gone is the last entry, "<its description> (not available)".
int StoredRecordDeviceIndex(int technology);
// The list, its selection and, when the stored source has gone, the message naming it.
struct RecordDeviceList {
  std::vector<std::string> texts;
  int selected = 0;
  std::string goneMessage;
};
RecordDeviceList ListRecordDevices(int technology);
// The user picked entry `index`: ALSA stores the device's name (and its position as "MMERecDev"),
// PulseAudio the source's GUID (zero for the default), and the sound device is made again (the
// entry of a device that has gone changes nothing); JACK changes nothing; another technology
// shows "Error - undefined record device". False when nothing changed.
bool SelectRecordDevice(int technology, int index);

// What the user is told once a take that lost sound ends (%1 the seconds lost, %2 the take's file).
inline constexpr const char* kRecordSoundLostText =
    "Sound was lost from this recording: %1 seconds of it never reached the file because the disk or the "
    "computer did not keep up with the recording.\nFile: %2\nWhat was recorded is kept; where sound was lost it "
    "jumps ahead.";

class RecordSession {
 public:
  RecordSession();

  // ---- the buttons (names as the dialog's handlers)
  void OnRecord();
  void OnPreview();
  void StopTransport();
  void OnSpace();  // command 32858
  void ResetElapsedTime();
  void ShowRecordedLength();
  // A format control changed: false when the user kept the recording (answer No to 306).
  bool ConfirmFormatChange();
  void ApplyVoxValues();
  void ApplyVoxPreset();
  // Save after the file dialog chose `path`: true when the recording now has that name (the dialog
  // then closes); false leaves the dialog open with everything as it was.
  bool Save(const std::string& path);
  // The text shown before the file dialog when the recording was split, else "".
  std::string SplitNotice() const;
  // Close (2): false when the user kept the recording.
  bool Close();
  // WM_CLOSE: while a processing run is busy it only raises the abort flag (false). While the
  // program ends unattended it asks nothing: a take not yet saved stays for the next start to
  // recover, as a killed recorder's does.
  bool OnWindowClose();
  // WM_USER+3 names the file of a timed recording. What is recorded goes to a private working file
  // beside it (in the working folder when its folder cannot be written); the file itself is left as
  // it is until a recording is kept, which then takes its name (KeepTimedRecording).
  void RecordTimedInto(const std::string& target);
  // WM_USER+4 from timed recording (also sent when the timer is cancelled after it made the
  // recording ready): a recording is kept under the timed name and opened when asked; a session in
  // which nothing was recorded leaves no file.
  void StopAndClose(bool openFile);
  // A timed recording that holds sound takes its name (an old file there is replaced); one that
  // holds nothing is removed. Nothing happens outside a timed recording. False when the rename
  // failed: the recording then stays in its working file, which the message names.
  bool KeepTimedRecording();
  // Timer 86 (1 s): elapsed time, VOX repaint, size limit.
  void OnSecondTimer();
  void SaveSettingsAndClose();
  // While the dialog waits for Rec the device keeps its input running in the controls' format, so a
  // recording begins with the sound of the press (not in live mode, not while something runs).
  void HoldInput();
  void ReleaseInput();

  // ---- the dialog's members
  RecordControls controls;
  RecordSettings settings;
  std::string m_strFileName;
  uint32_t m_dwAvgBytesPerSec = 0;
  uint64_t m_qwElapsedBytes = 0;
  bool m_bRecorded = false;
  bool m_bWorkingName = false;  // m_strFileName is a working file made here, not a name the user gave
  std::string m_strKeepAs;      // the name a timed recording takes once it is kept
  // What the window shows.
  bool m_bTimersRunning = false;  // 87 (75 ms) and 86 (1 s)
  bool m_bFormatControlsEnabled = true;
  bool m_bRewindEnabled = false;
  bool m_bClosed = false;
  bool m_bNeedsRepaint = false;
  std::string m_strRecordButton = "Rec";
  std::string m_strElapsedText = "00:00";
  std::string m_strStatusText;
  bool m_bLastGate = false;

  // ---- services of the application (tests replace them)
  std::function<bool(const std::string&)> isDocumentOpen;  // CVexorApp::IsDocumentOpen
  std::function<void(const std::string&)> openDocument;    // CVexorApp::OpenWaveFile
  std::function<bool()> isMainWindowMinimised;
  std::function<std::string()> makeTempWaveName;  // MakeTempWaveName

 private:
  CTransport& Tp() const;
  CSoundIO* Device() const;
  int State() const;
  // The live flag and the VOX values of the controls go to the transport.
  void ApplyControls();
  bool StartRecordingFor(bool createNew);
  std::vector<std::string> RecordingFiles() const;
  // Moves every part of the recording to `path` (parts: "<path>_partN.wav"), replacing old files.
  // False at the first failure; the parts moved so far are known under their new names.
  bool MoveRecordingTo(const std::string& path);
  // Removes the working files of a session in which nothing was recorded.
  void DiscardUnrecordedWorkingFile();
  void StopRecordWhenKeeping();
  // Once the take has stopped: sound it lost that the user has not been told of is told now, in one
  // message naming the take's file.
  void TellLostSound();
  uint32_t m_nRecordRate = 0;      // the take's frames per second
  uint64_t m_nLostFramesTold = 0;  // of the frames the take lost, those already told
};
