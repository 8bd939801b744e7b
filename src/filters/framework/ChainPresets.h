#pragma once
// Chain presets: one preset file in the "Multifilter" folder holds the chain's filter types under
// [Multifilter] "Set" and, in a section "<short name>_<chain index>" per filter, what that
// filter's SavePreset writes. The Multi-Filter dialog and the headless chain read the same files.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "filters/framework/FilterChain.h"
#include "filters/framework/FilterPalette.h"
#include "filters/framework/SaveParms.h"

inline constexpr const char* kMultifilterSection = "Multifilter";
// "Set" holds at least this many type numbers (-1 after the last filter).
inline constexpr int kChainPresetSlots = 20;
// No chain preset is read or written with more filters than this.
inline constexpr int kMaxChainPresetFilters = 100;

// Points a chain filter's preset store at its section of a chain preset ("S_i" in the
// "Multifilter" folder), and back to its own short name.
void SwitchToChainLocation(CVxFilter* filter, int chainIndex);
void SwitchBackFromChainLocation(CVxFilter* filter);

// Replaces the chain's filters by those of a "Set" list: one node per value >= 0 (the factory's
// refusals are left out), each then loaded from its saved section. A filter keeps the section of
// the place it was saved at, so a left-out filter does not shift the sections of those after it.
// `paletteOfType` gives a node's palette index (none: -1).
void LoadChainFromValues(CFilterChain& chain, const std::string& presetName, const int* values, int count,
                         const std::function<int32_t(int type)>& paletteOfType);
// Writes the chain as preset `name` through `store` ([Multifilter] "Set" and each filter's
// section); `staging` is the file that receives the writes when a preset is being replaced.
bool WriteChainPreset(CFilterChain& chain, CSaveParms& store, const std::string& name,
                      const std::filesystem::path& staging);

// The preset operations of the Multi-Filter dialog over its chain and preset list.
class CChainPresets {
 public:
  explicit CChainPresets(CFilterChain& chain);

  // flag 1: save as "Default" without asking; 0: ask for a name. 0 = saved, 1 = not.
  int SaveChainPreset(int flag, CPresetList* combo);
  // Rebuilds the chain from the selected preset; 0 = loaded, 1 = nothing changed.
  int LoadChainPreset(CPresetList* combo);
  int DeleteChainPreset(CPresetList* combo);
  // Selects the first entry beginning with the name (ignoring case) and loads it: 1, or 0 when
  // there is no list or no entry matches.
  int SelectPresetByName(std::string_view name, CPresetList* combo);

  CSaveParms m_store;
  std::string m_strCurrentChainPreset = kDefaultPresetName;
  // A node's palette index from its type (PaletteIndexOfType unless replaced).
  std::function<int32_t(int type)> m_paletteOfType = PaletteIndexOfType;

 private:
  CFilterChain& m_chain;
};
