#pragma once
// The application's and the main frame's tables as data: the demo files, the help map, the task
// commands and the confirmation text of Delete Files. What each command opens (filter type, tool
// window) is in the program's command table (resources/Commands.h). The handlers (MainFrame, VexorApp) read them; tests
// check them without a display.
#include <string>
#include <vector>

namespace app {

struct SampleFile {
  unsigned command;
  const char* file;
};
// The demo and sample entries of the Help menu.
const std::vector<SampleFile>& SampleFiles();

// The help topic of a help request's data (dialog id, 0x20000 + dialog id or 0x10000 + command
// id); 1025 for anything the map does not name.
unsigned HelpTopicFor(unsigned data);
// Every topic the map names, with the default and the contents topic, ascending.
std::vector<unsigned> HelpTopics();

// The question Delete Files asks for these paths (one: the full path; several: up to eleven names
// and the number of the others).
std::string DeleteFilesQuestion(const std::vector<std::string>& paths);

// "vxtmp*" files of the temporary folder with the extension "wav" or "pkf" (any case): what
// "Delete all temporary files" may remove, except `keep` (files open documents still use); of these
// it leaves what another instance or a kept session still needs.
std::vector<std::string> TemporaryFilesToDelete(const std::string& folder, const std::vector<std::string>& keep);

// Web links are opened only for http and https addresses.
bool IsWebAddress(const std::string& address);

// The web links of the Help menu and the Tasks Pane, each with the setting of the main section that
// holds its address. No address is built in: a link is greyed until its setting holds one.
struct WebLink {
  unsigned command;
  const char* setting;
};
const std::vector<WebLink>& WebLinks();
// Added to a web link's text while its address is not set.
inline constexpr const char* kWebAddressNotSetSuffix = " (no web address set)";

// ---------------------------------------------------------------- tasks and the wizard

// What a task link does.
enum class TaskAction {
  FilterPreset,    // open the filter dialog of `type` and select `preset` in it
  Command,         // the menu command `alias`
  OctaveAnalyzer,  // the spectrum analyser with its octave bands
  StandardFft,     // the spectrum analyser in its standard FFT mode
  WaveformStats,   // the waveform statistics window
  GunshotMarkers,  // markers at a third and two thirds of the visible range
  Voiceprint,      // the spectrogram with the voiceprint settings
  CdRip,           // the CD rip window set to rip every track to wave files
  VoxRecord,       // the recording dialog with its VOX preset
  OpenVideo,       // File Open starting at the video file types
  WizardStep1,
  WizardStep2,
  WizardStep3,
  MultiFilterPreset,  // the Multi-Filter with the chain preset `preset`
};

struct TaskCommand {
  unsigned command;
  TaskAction action;
  int type = -1;
  const char* preset = nullptr;
  const char* message = nullptr;  // shown after the action (OK only)
  bool putAwayFir = false;        // an open dialog of the shared FIR family goes first
  unsigned alias = 0;
};
// Commands 4028..4051 and 59386.
const std::vector<TaskCommand>& TaskCommands();
const TaskCommand* FindTaskCommand(unsigned command);

// The answers of wizard step 1 (also the "Wizard" values it writes).
struct WizardAnswers {
  bool vinyl = true;
  bool shellac = false;
  bool american = false;
  bool electrical = false;
  bool stereo = false;
  bool riaa = false;
};
// The Multi-Filter chain preset step 1 opens for the answers.
const char* WizardChainPreset(const WizardAnswers& answers);
// The continuous-noise preset of a step-3 row (any other row: the general-purpose one).
const char* WizardNoisePreset(int row);

// A preset the tasks and the wizard select by name: its folder (the filter's short name, or
// "Multifilter" for chains) and its name.
struct NamedPreset {
  std::string folder;
  std::string name;
};
std::vector<NamedPreset> TaskAndWizardPresets();

// A file or folder that comes with the program: beside the program (the build tree), else in the
// installed data folder ("../share/vexor/<name>"); empty when neither holds it.
std::string ShippedDataPath(const std::string& name);
// The presets that come with the program ("presets" in the places above).
std::string ShippedPresetFolder();
// Copies every shipped preset file that the preset folder does not hold yet (a preset the user
// changed or made stays as it is). Returns how many files were copied.
int InstallShippedPresets(const std::string& from, const std::string& to);

}  // namespace app
