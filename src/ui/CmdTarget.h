#pragma once
// Command routing. Every menu item, toolbar button and accelerator sends a command id; the main
// frame offers it to the active view, its document, the child frame, the main frame and the
// application object in that order, and the first target with a handler takes it. Update handlers
// (enabled, checked, text) run the same way when a menu opens and when the application is idle.
// A command that no target handles is disabled.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// The state an update handler sets for one command.
class CCmdUI {
 public:
  explicit CCmdUI(unsigned id) : m_nID(id) {}
  void Enable(bool on = true) { m_enabled = on; }
  void SetCheck(int check = 1) { m_checked = check != 0; }
  void SetRadio(bool on = true) { m_checked = on; }
  void SetText(std::string text) { m_text = std::move(text); }
  // Why the command is greyed, shown as its tip while it is.
  void SetReason(std::string reason) { m_reason = std::move(reason); }

  unsigned m_nID;
  bool m_enabled = true;
  std::optional<bool> m_checked;
  std::optional<std::string> m_text;
  std::string m_reason;
};

class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
  // True when this target handled the command.
  virtual bool OnCmdMsg(unsigned id);
  // True when this target has an update handler (or a command handler) for the id; the state is in ui.
  virtual bool OnUpdateCmdUI(CCmdUI& ui);

  // Message-map entries.
  void MapCommand(unsigned id, std::function<void()> handler);
  void MapCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler);
  void MapUpdate(unsigned id, std::function<void(CCmdUI&)> handler);
  void MapUpdateRange(unsigned first, unsigned last, std::function<void(CCmdUI&)> handler);
  bool HasCommand(unsigned id) const;
  // True when this target has a command handler for the id (its message map, or a table of its own).
  virtual bool HandlesCommand(unsigned id) const { return HasCommand(id); }

 private:
  struct Range {
    unsigned first, last;
    std::function<void(unsigned)> handler;
  };
  struct UpdateRange {
    unsigned first, last;
    std::function<void(CCmdUI&)> handler;
  };
  std::map<unsigned, std::function<void()>> m_commands;
  std::vector<Range> m_ranges;
  std::map<unsigned, std::function<void(CCmdUI&)>> m_updates;
  std::vector<UpdateRange> m_updateRanges;
};

// Offers a command to the targets in order; true when one took it.
bool RouteCommand(const std::vector<CCmdTarget*>& targets, unsigned id);
// Runs the update of a command through the targets; disabled when none has a handler.
CCmdUI RouteUpdate(const std::vector<CCmdTarget*>& targets, unsigned id);

}  // namespace ui
