#pragma once
// The Multi-Filter's filter palette: 49 rows {filter type, icon resource, name}. Rows 0..46 are the
// entries the user picks from, rows 47 and 48 draw the chain's Input and Output nodes. A chain node
// keeps its row as its palette index; chain presets give a type that no row shows the index 75,
// which lies outside the table, so every lookup by index goes through GetPaletteRow.
#include <cstdint>

struct FilterPaletteRow {
  int32_t type;  // -1 Input, -2 Output
  int32_t icon;  // bitmap resource id
  const char* name;
};

inline constexpr int kPaletteRowCount = 49;
// Rows 0..46 are listed in the palette control.
inline constexpr int kPaletteEntryCount = 47;
inline constexpr int32_t kInputNodePalette = 47;
inline constexpr int32_t kOutputNodePalette = 48;
// The palette index a chain preset gives a type that no row shows (no row, no icon).
inline constexpr int32_t kNoPaletteRow = 75;

// The row at `index`, or null for an index outside the table (kNoPaletteRow among them).
const FilterPaletteRow* GetPaletteRow(int32_t index);
// The first listed row of `type` (a VST host not bound to a slot, 73, shows as "VST Effect 1");
// kNoPaletteRow when no row has it.
int32_t PaletteIndexOfType(int type);
