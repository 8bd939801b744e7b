/*
 * Runs the filter chain without a dialog: it makes the filters of the nodes, loads chain presets
 * from the store and starts the block loop. Errors go to a callback if one is set, else to the
 * base class.
 */
#include "filters/framework/MultiFilterCore.h"

#include "filters/framework/FilterTypes.h"
#include "filters/framework/VxFilter.h"

namespace {
constexpr const char* kVstRefusedText = "Error, cannot handle VSTs in the multifilter core object";
}

bool CMultiFilterObject::CreateFilter(CMultiFilterCore& core, CFilterChain::Node before) {
  return core.AddNode(*this, before);
}

bool CMultiFilterObject::CreateFilter(CMultiFilterCore& core) { return core.AddNode(*this); }

CMultiFilterCore::CMultiFilterCore() { m_store.SetName(kMultifilterSection); }

void CMultiFilterCore::ReportError(const std::string& text) {
  if (m_onError)
    m_onError(text);
  else
    CFilterChain::ReportError(text);
}

// The node receives its filter only on success; after a failure its pointer is unchanged. VST slot
// types 75 to 80 are turned away before the factory is asked.
bool CMultiFilterCore::MakeNodeFilter(CFilterGraphObject& node) {
  if (node.m_nFilterType >= kFirstVstSlotType && node.m_nFilterType <= kLastVstSlotType) {
    ReportError(kVstRefusedText);
    return false;
  }
  // Must start as null: for types 3, 5 and 16 the factory reports success without writing the
  // pointer, and the test below catches that.
  CVxFilter* filter = nullptr;
  // Message 13 is the factory's; a core off the main thread keeps to its own error channel.
  if (!CreateFilterObject(node.m_nFilterType, &filter, !m_onError) || !filter) {
    ReportError(CreateErrorText(node.m_nFilterType));
    return false;
  }
  filter->m_bExternallyOwned = true;
  filter->LoadPreset(kDefaultPresetName);
  filter->m_bLiveDisplay = 1;
  node.m_pFilter = filter;
  return true;
}

bool CMultiFilterCore::LoadMultiFilterPreset(std::string_view name) {
  int values[kMaxChainPresetFilters] = {};
  // Passes the array's capacity in; the same variable is then handed on as the number of values to
  // load. A failed read returns before the chain is touched.
  int count = kMaxChainPresetFilters;
  if (m_store.ReadPresetValues(name, values, &count) != 0) return false;
  LoadChainFromValues(*this, std::string(name), values, count, {});
  return true;
}

// Zero on abort is what lets RunFiltersOverWav treat zero as a run that did not complete.
int CMultiFilterCore::RunChain(CWaveBuffer* source) {
  LoopStyle style;
  style.disableDialogs = false;
  style.pumpAfterEachFilter = false;
  style.setLiveWait = true;
  style.abortEndsWithZero = true;
  return RunBlockLoop(source, style);
}
