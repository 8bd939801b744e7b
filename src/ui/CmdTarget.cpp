/*
 * Looks an id up in a target's exact-id map first and then in its ranges in the order they were
 * added, so a single mapping overrides a range that covers it. The routing functions walk a list
 * of targets the same way, skip null entries and stop at the first that answers.
 */
#include "ui/CmdTarget.h"

namespace ui {

bool CCmdTarget::OnCmdMsg(unsigned id) {
  if (auto it = m_commands.find(id); it != m_commands.end()) {
    // Copy: the handler may change the map (a target that registers more commands).
    auto handler = it->second;
    handler();
    return true;
  }
  for (const Range& range : m_ranges) {
    if (id >= range.first && id <= range.last) {
      // Copied because the handler may add a range, and a growing vector would destroy the
      // function while it runs.
      auto handler = range.handler;
      handler(id);
      return true;
    }
  }
  return false;
}

bool CCmdTarget::OnUpdateCmdUI(CCmdUI& ui) {
  if (auto it = m_updates.find(ui.m_nID); it != m_updates.end()) {
    // This runs in place, without a copy, so an update handler must not replace its own entry.
    it->second(ui);
    return true;
  }
  for (const UpdateRange& range : m_updateRanges) {
    if (ui.m_nID >= range.first && ui.m_nID <= range.last) {
      range.handler(ui);
      return true;
    }
  }
  // A command handler without an update handler leaves the command enabled.
  return HasCommand(ui.m_nID);
}

void CCmdTarget::MapCommand(unsigned id, std::function<void()> handler) { m_commands[id] = std::move(handler); }

void CCmdTarget::MapCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler) {
  // Overlapping ranges are kept: after 100..200 and then 150..160, id 155 goes to the first.
  m_ranges.push_back({first, last, std::move(handler)});
}

void CCmdTarget::MapUpdate(unsigned id, std::function<void(CCmdUI&)> handler) { m_updates[id] = std::move(handler); }

void CCmdTarget::MapUpdateRange(unsigned first, unsigned last, std::function<void(CCmdUI&)> handler) {
  m_updateRanges.push_back({first, last, std::move(handler)});
}

bool CCmdTarget::HasCommand(unsigned id) const {
  if (m_commands.count(id)) return true;
  for (const Range& range : m_ranges) {
    if (id >= range.first && id <= range.last) return true;
  }
  return false;
}

bool RouteCommand(const std::vector<CCmdTarget*>& targets, unsigned id) {
  for (CCmdTarget* target : targets) {
    if (target && target->OnCmdMsg(id)) return true;
  }
  return false;
}

CCmdUI RouteUpdate(const std::vector<CCmdTarget*>& targets, unsigned id) {
  CCmdUI ui(id);
  for (CCmdTarget* target : targets) {
    if (target && target->OnUpdateCmdUI(ui)) return ui;
  }
  // CCmdUI starts enabled, so an unanswered id must be cleared here.
  ui.m_enabled = false;
  return ui;
}

}  // namespace ui
