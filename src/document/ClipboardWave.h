#pragma once
// The clipboard wave: the clipboard content is a wave file in the temporary folder whose path one
// process-wide string holds ("" until the first Copy). The system clipboard only announces that a
// wave is offered; the data stays in the file. The Qt shell installs a service over the system
// clipboard; the headless default keeps the announcement in the process.
#include <string>

class IClipboardService {
 public:
  virtual ~IClipboardService() = default;
  // Opens the clipboard for a change or a read; false when another program holds it.
  virtual bool Open() { return true; }
  virtual void Close() {}
  // Announces a wave (no data: the data is the clipboard file).
  virtual void AnnounceWave() { m_offered = true; }
  virtual bool IsWaveOffered() const { return m_offered; }
  virtual void Empty() { m_offered = false; }

 private:
  bool m_offered = false;
};

// The installed service (never null: the headless default until the shell installs its own).
IClipboardService& ClipboardService();
// Installs a service (not owned); null restores the headless default. Returns the previous one.
IClipboardService* SetClipboardService(IClipboardService* service);

// The process-wide clipboard file path.
std::string& ClipboardFilePath();

// Whether the clipboard file holds a whole frame of sound. A Copy that took none (in an empty
// recording, or of less than one frame) still offers a wave: pasting it would change nothing.
bool ClipboardWaveHoldsSound();

// What a closing audio view does: empties the clipboard, deletes the clipboard file and forgets
// its path, so the clipboard content ends with the window it came from.
void ReleaseClipboardWave();
