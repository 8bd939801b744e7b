/*
 * Passes each meter call to the part registered for it, holding one mutex for the whole call. With
 * no part registered, queries answer false or null and the other calls do nothing. The mutex is
 * not recursive, so a part must not call back into the hub from inside such a call.
 */
#include "views/MeterFeedHub.h"

void CMeterFeedHub::SetVuMeter(IMeterFeed* part) {
  std::lock_guard lock(m_lock);
  m_vu = part;
}

void CMeterFeedHub::SetAnalyser(IMeterFeed* part) {
  std::lock_guard lock(m_lock);
  m_analyser = part;
}

void CMeterFeedHub::SetXYDisplay(IMeterFeed* part) {
  std::lock_guard lock(m_lock);
  m_xy = part;
}

// A registered part is not enough; the part itself is asked as well.
bool CMeterFeedHub::HasVuMeter() const {
  std::lock_guard lock(m_lock);
  return m_vu && m_vu->HasVuMeter();
}

void CMeterFeedHub::ShowLevels(int32_t peakLeft, int32_t peakRight, int sampleRate) {
  std::lock_guard lock(m_lock);
  if (m_vu) m_vu->ShowLevels(peakLeft, peakRight, sampleRate);
}

void CMeterFeedHub::ResetMeters() {
  std::lock_guard lock(m_lock);
  if (m_vu) m_vu->ResetMeters();
}

platform::HWND CMeterFeedHub::VisibleAnalyser() const {
  std::lock_guard lock(m_lock);
  return m_analyser ? m_analyser->VisibleAnalyser() : nullptr;
}

void CMeterFeedHub::LoadAnalyser(const MeterBlock& block) {
  std::lock_guard lock(m_lock);
  if (m_analyser) m_analyser->LoadAnalyser(block);
}

bool CMeterFeedHub::XYDisplayRunning() const {
  std::lock_guard lock(m_lock);
  return m_xy && m_xy->XYDisplayRunning();
}

void CMeterFeedHub::LoadXYDisplay(const MeterBlock& block) {
  std::lock_guard lock(m_lock);
  if (m_xy) m_xy->LoadXYDisplay(block);
}

void CMeterFeedHub::ClearXYDisplay() {
  std::lock_guard lock(m_lock);
  if (m_xy) m_xy->ClearXYDisplay();
}

CMeterFeedHub& MeterFeedHub() {
  // Built on first use, which C++ makes safe across threads.
  static CMeterFeedHub hub;
  return hub;
}

void InstallMeterFeedHub() { MeterFeedInstance() = &MeterFeedHub(); }
