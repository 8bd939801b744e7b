#pragma once
// Helpers the audio document's source files share.
#include <string>

#include <cstdint>

struct EditTarget;
struct WAVEFORMATEX;
class IWavePane;

namespace vexordoc {

// The channel count of the edit target's pane (its buffer's when the pane knows none).
int TargetChannels(const EditTarget& target);

// Paste Over and Paste Mix put the clipboard's samples into the target as they are, with only the
// channel count converted (GetClipboardWave): a clipboard of another rate, sample type or word
// length is refused with the message that says so, before anything is written; false then. A
// clipboard that cannot be read passes: the fetch that follows ends the paste.
bool ClipboardSamplesFit(const EditTarget& target);

// Where a paste lands in a pane: true with the selection when a range is selected. The whole file
// (as opening and Select All leave it) and the mark a Cut leaves are no range the user chose: the
// paste goes to the cursor the user placed (a click), *start = *end = the cursor, and false.
bool PasteRange(IWavePane& pane, uint32_t* start, uint32_t* end);

// Whether Copy and Cut of the pane's selection take a whole frame (a sample of every channel): both
// round the selection's ends down to frames. Copy reads an end of 0 as the end of the data, so a
// 0-0 selection copies the whole recording; Cut removes what lies between the rounded ends only.
bool CopyTakesSound(IWavePane& pane);
bool CutRemovesSound(IWavePane& pane);

// The clipboard's wave (in `clipFormat`, its own samples kept) as a paste into a pane of `targetChannels` takes it,
// written to `output`: mono doubled into stereo; of stereo into mono the channel selected alone, else
// both folded into one. *length, the clipboard's data size, becomes the copy's. False when nothing was
// written.
bool ConvertClipboardChannels(const std::string& clip, const WAVEFORMATEX& clipFormat, int targetChannels,
                              const std::string& output, uint32_t* length);

// The working file of a FastEdit edit, named from the source's name (GetTempWaveName) and left for
// the engine to create; "" when no name is free.
std::string NewQueuedEditFile(const std::string& sourcePath);
// Deletes a wave file and its peak file, quietly.
void DeleteWaveAndPeakFile(const std::string& path);
// Status bar texts 781 "Please Wait..." and 279 "Ready".
void ShowPleaseWait();
void ShowReady();
// The start folder of the document's file dialogs: the folder of "LastPath" (section "VEXOR64").
std::string LastPathFolder();

// The wait cursor for the life of a command, with "Ready" on the status bar when it ends.
class EditCommandScope {
 public:
  EditCommandScope();
  ~EditCommandScope();
  EditCommandScope(const EditCommandScope&) = delete;
  EditCommandScope& operator=(const EditCommandScope&) = delete;
};

inline constexpr const char* kWaveFilter = "Wave File (*.wav)|*.wav|All files (*.*)|*.*||";
inline constexpr const char* kSaveFileCaption = "Save File";

}  // namespace vexordoc
