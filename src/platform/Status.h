#pragma once
// The status bar's progress and texts, the main frame's busy state, the application's progress
// dialog position and the wait cursor, as long operations of the core report them. The Qt shell
// installs its implementation; without one the headless recorder (StatusRecorder) keeps every call
// so that tests can check what the user would have seen.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class IStatusService {
 public:
  virtual ~IStatusService() = default;
  // Starts the status bar's progress over [lower, upper] and the busy state; each call redraws at
  // once, so callers decide how often they call.
  virtual void BeginStatusProgress(int64_t lower, int64_t upper) = 0;
  virtual void UpdateStatusProgress(int64_t position) = 0;
  virtual void ShowStatusText(const std::string& text) = 0;
  // Ends the busy state begun by BeginStatusProgress (the main frame's EndBusy).
  virtual void EndBusy() = 0;
  // Position of the application's general progress dialog.
  virtual void SetProgressPos(int position) = 0;
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
};

void BeginStatusProgress(int64_t lower, int64_t upper);
void UpdateStatusProgress(int64_t position);
void ShowStatusText(const std::string& text);
void EndBusy();
void SetProgressPos(int position);
void BeginWaitCursor();
void EndWaitCursor();

// Installs the service (not owned; it must outlive its installation); returns the previous one.
// Null restores the headless recorder.
IStatusService* SetStatusService(IStatusService* service);

enum class StatusCall { BeginProgress, UpdateProgress, Text, EndBusy, ProgressPos, BeginWait, EndWait };

struct StatusEvent {
  StatusCall call;
  int64_t value = 0;  // lower bound, position or progress dialog position
  int64_t upper = 0;  // BeginProgress only
  std::string text;   // Text only
};

// The headless service: records every call. One process-wide instance; thread-safe.
class StatusRecorder : public IStatusService {
 public:
  static StatusRecorder& Instance();
  std::vector<StatusEvent> Events() const;
  // Events of one kind, in order.
  std::vector<StatusEvent> Events(StatusCall call) const;
  void Clear();

  void BeginStatusProgress(int64_t lower, int64_t upper) override;
  void UpdateStatusProgress(int64_t position) override;
  void ShowStatusText(const std::string& text) override;
  void EndBusy() override;
  void SetProgressPos(int position) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;

 private:
  void Add(StatusEvent event);
  mutable std::mutex m_lock;
  std::vector<StatusEvent> m_events;
};

}  // namespace platform
