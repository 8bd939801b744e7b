#pragma once
// A request for the user to pick a file name, as the core asks for one (the class library's file
// dialog). The Qt shell installs a handler that shows a QFileDialog; without one the headless
// responder answers from a programmed queue (then cancels) and records every request.
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Flags of the request (their Win32 values).
inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x00000002;
// Several files may be chosen: the answer names them one a line.
inline constexpr unsigned OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr unsigned OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr unsigned OFN_ENABLESIZING = 0x00800000;

struct FileDialogRequest {
  bool save = true;              // save mode; false: open
  std::string filter;            // "Wave File (*.wav)|*.wav|All files (*.*)|*.*||"
  std::string defaultExtension;  // without the dot
  std::string initialName;       // initial path or name; an existing folder: the folder to start in
  unsigned flags = 0;
  std::vector<std::string> places;  // folders offered in the dialog's side bar (none: its defaults)
  std::string title;                // the window's title; empty: "Open" or "Save As"
  std::string acceptLabel;          // the text of the button that takes the choice; empty: "Open" or "Save"
};

// The chosen path, or nullopt when the user cancelled.
std::optional<std::string> RequestFileName(const FileDialogRequest& request);

using FileDialogHandler = std::function<std::optional<std::string>(const FileDialogRequest&)>;
// Installs the handler that shows the dialog; returns the previous one. An empty handler restores
// the headless responder.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

class FileDialogResponder {
 public:
  static FileDialogResponder& Instance();
  // The next requests are answered with these (nullopt: cancel); once used up, every request cancels.
  void QueueAnswer(std::optional<std::string> answer);
  std::vector<FileDialogRequest> Shown() const;
  void Clear();
  std::optional<std::string> Respond(const FileDialogRequest& request);

 private:
  mutable std::mutex m_lock;
  std::deque<std::optional<std::string>> m_answers;
  std::vector<FileDialogRequest> m_shown;
};

}  // namespace platform
