/*
 * Saves a chain of filters as one preset and rebuilds the chain from it. The list of type numbers
 * and the filters' sections are tied by position: the filter at place i of the list, counted from
 * 0, has section number i + 1. To reach that section, a filter's own preset store is pointed there
 * for one LoadPreset or SavePreset call and then pointed back, so the two switch functions must be
 * called in pairs.
 */
#include "filters/framework/ChainPresets.h"

#include <algorithm>

#include "filters/framework/VxFilter.h"

namespace fs = std::filesystem;

void SwitchToChainLocation(CVxFilter* filter, int chainIndex) {
  // A short name "S" at index 3 gives "S_3"; the index keeps two filters of the same type in one
  // chain apart.
  std::string section = filter->GetShortName() + "_" + std::to_string(chainIndex);
  filter->m_strSection = section;
  filter->m_strSubFolder = section;
  filter->m_strSubFolder = kMultifilterSection;
}

void SwitchBackFromChainLocation(CVxFilter* filter) {
  filter->m_strSection = filter->GetShortName();
  filter->m_strSubFolder = filter->GetShortName();
}

void LoadChainFromValues(CFilterChain& chain, const std::string& presetName, const int* values, int count,
                         const std::function<int32_t(int)>& paletteOfType) {
  chain.DeleteAllNodes();
  std::vector<int> savedIndex;
  count = std::min(count, kMaxChainPresetFilters);
  for (int j = 0; j < count; ++j) {
    if (values[j] < 0) continue;
    CFilterGraphObject node;
    node.m_nFilterType = values[j];
    node.m_nPaletteIndex = paletteOfType ? paletteOfType(values[j]) : -1;
    // Places count from 1 and are kept only for nodes that were added: if the second of three
    // values is refused, savedIndex holds 1 and 3, and the last filter still reads section 3.
    if (chain.AddNode(node)) savedIndex.push_back(j + 1);
  }
  auto nodes = chain.FilterNodes();
  for (size_t k = 0; k < nodes.size() && k < savedIndex.size(); ++k) {
    CVxFilter* filter = nodes[k]->m_pFilter;
    SwitchToChainLocation(filter, savedIndex[k]);
    filter->LoadPreset(presetName);
    SwitchBackFromChainLocation(filter);
  }
}

bool WriteChainPreset(CFilterChain& chain, CSaveParms& store, const std::string& name, const fs::path& staging) {
  auto nodes = chain.FilterNodes();
  int count = std::min(static_cast<int>(nodes.size()), kMaxChainPresetFilters);
  // A chain of 3 filters writes 20 values, the last 17 of them -1; a chain of 25 writes 25.
  std::vector<int> types(static_cast<size_t>(std::max(count, kChainPresetSlots)), -1);
  for (int i = 0; i < count; ++i)
    types[static_cast<size_t>(i)] = nodes[static_cast<size_t>(i)]->m_pFilter->m_nFilterType;
  if (store.WritePresetValues(name, types.data(), static_cast<int>(types.size())) != 1) return false;
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    CVxFilter* filter = nodes[static_cast<size_t>(i)]->m_pFilter;
    SwitchToChainLocation(filter, i + 1);
    if (!staging.empty()) filter->RedirectPreset(name, staging);
    // A failed filter turns the result to false, but the filters after it are still written.
    if (filter->SavePreset(name) != 1) ok = false;
    filter->RedirectPreset(name, {});
    SwitchBackFromChainLocation(filter);
  }
  return ok;
}

CChainPresets::CChainPresets(CFilterChain& chain) : m_chain(chain) { m_store.SetName(kMultifilterSection); }

int CChainPresets::SaveChainPreset(int flag, CPresetList* combo) {
  fs::path staging;
  // Both lambdas share staging by reference: write sees the replacement file only if the store has
  // called redirect first.
  auto redirect = [&](const fs::path& file) { staging = file; };
  auto write = [&](const std::string& name) { return WriteChainPreset(m_chain, m_store, name, staging); };
  if (flag == 1) {
    CSaveParms::SelectDefaultInList(combo);
    // A fresh file each time: sections of filters no longer in the chain do not linger.
    return m_store.ReplacePreset(kDefaultPresetName, write, redirect) ? 0 : 1;
  }
  return m_store.RunSaveAs(combo, write, redirect);
}

int CChainPresets::LoadChainPreset(CPresetList* combo) {
  if (!combo || combo->GetCurSel() == CB_ERR) return 1;
  std::string name = combo->GetSelectedText();
  int values[kMaxChainPresetFilters] = {};
  int count = kMaxChainPresetFilters;
  // Read before the chain is touched, so a preset that cannot be read leaves the present filters
  // in place.
  if (m_store.ReadPresetValues(name, values, &count) != 0) return 1;
  m_strCurrentChainPreset = combo->GetWindowText();
  LoadChainFromValues(m_chain, name, values, count, m_paletteOfType);
  return 0;
}

int CChainPresets::DeleteChainPreset(CPresetList* combo) {
  if (!combo || combo->GetWindowText().empty()) return 1;
  int values[kMaxChainPresetFilters] = {};
  int count = kMaxChainPresetFilters;
  if (m_store.ReadPresetValues(combo->GetSelectedText(), values, &count) != 0) {
    LoadChainPreset(combo);
    return 1;
  }
  if (m_store.DeleteSelectedPreset(combo) != 0) return 1;
  // Loads whatever the list selects after the deletion; the result is ignored, so 0 reports the
  // deletion even when nothing is left to load.
  LoadChainPreset(combo);
  return 0;
}

int CChainPresets::SelectPresetByName(std::string_view name, CPresetList* combo) {
  if (!combo) return 0;
  if (combo->SelectString(-1, name) == CB_ERR) return 0;
  LoadChainPreset(combo);
  return 1;
}
