#pragma once
// The numbered string table. Symbols (IDS_*) and numbers come from strings/*.def.

enum StringId : unsigned {
#define VX_STRING(symbol, number, text) symbol = number,
#include "resources/AllStrings.inc"
#undef VX_STRING
};

namespace resources {

// The text of string `id`, or nullptr when there is none.
const char* FindString(unsigned id);

// Number of strings and the i-th (id, text) pair in ascending id order, for checks and listings.
unsigned StringCount();
unsigned StringIdAt(unsigned index);

}  // namespace resources
