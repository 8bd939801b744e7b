#include "views/MeterInboxes.h"

namespace views {

namespace {
// A GUI thread that stalls for seconds must not make the inbox grow without end; the oldest
// levels go first (they would be drawn over at once anyway).
constexpr size_t kMaxPendingLevels = 64;
}  // namespace

void CVuInbox::ShowLevels(int32_t peakLeft, int32_t peakRight, int sampleRate) {
  Push({peakLeft, peakRight, sampleRate, false});
}

void CVuInbox::ResetMeters() { Push({0, 0, 44100, true}); }

void CVuInbox::Push(const Update& update) {
  std::lock_guard lock(m_lock);
  if (m_pending.size() >= kMaxPendingLevels) m_pending.erase(m_pending.begin());
  m_pending.push_back(update);
  // One message tells the pane to take everything that waits.
  if (m_pending.size() == 1 && m_window) m_window->Post(WM_VU_LEVELS);
}

std::vector<CVuInbox::Update> CVuInbox::Take() {
  std::lock_guard lock(m_lock);
  std::vector<Update> out;
  out.swap(m_pending);
  return out;
}

void CXYInbox::LoadXYDisplay(const MeterBlock& block) {
  std::lock_guard lock(m_lock);
  m_block = block;
  const bool post = !m_fresh && !m_restart;
  m_fresh = true;
  if (post && m_window) m_window->Post(WM_XY_NEWDATA);
}

void CXYInbox::ClearXYDisplay() {
  std::lock_guard lock(m_lock);
  const bool post = !m_fresh && !m_restart;
  m_restart = true;
  if (post && m_window) m_window->Post(WM_XY_NEWDATA);
}

bool CXYInbox::Take(MeterBlock& block, bool& restart) {
  std::lock_guard lock(m_lock);
  restart = m_restart;
  m_restart = false;
  if (!m_fresh) return false;
  m_fresh = false;
  block.raw.swap(m_block.raw);
  block.format = m_block.format;
  block.peakLeft = m_block.peakLeft;
  block.peakRight = m_block.peakRight;
  return true;
}

}  // namespace views
