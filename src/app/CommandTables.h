#pragma once
// The command tables of the application object and the main frame as data: which filter type a
// filter command opens, which tool window a command shows and how, the demo files, the help map
// and the confirmation text of Delete Files. The handlers (MainFrame, VexorApp) read them; tests
// check them without a display.
#include <string>
#include <vector>

namespace app {

struct FilterCommand {
  unsigned command;
  int type;
};
// The filter commands of the main frame, in menu order.
const std::vector<FilterCommand>& FilterCommands();

// What a tool-window command does when its window is already open.
enum class ToolOpen { Toggle, Raise, Focus };
struct ToolCommand {
  unsigned command;
  const char* window;  // the key its maker registers under (commands of one window share it)
  ToolOpen open;
};
const std::vector<ToolCommand>& ToolCommands();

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
// "Delete all temporary files" removes, except `keep` (files open documents still use).
std::vector<std::string> TemporaryFilesToDelete(const std::string& folder, const std::vector<std::string>& keep);

// Web links are opened only for http and https addresses.
bool IsWebAddress(const std::string& address);

}  // namespace app
