/*
 * Builds the numbered string table by expanding AllStrings.inc into id and text pairs, then
 * answers lookups by binary search over a copy sorted by id.
 */
#include "resources/StringTable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace resources {
namespace {
struct Entry {
  unsigned id;
  const char* text;
};

const Entry kEntries[] = {
#define VX_STRING(symbol, number, text) {number, text},
#include "resources/AllStrings.inc"
#undef VX_STRING
};

// Sorts once, on the first call. The sort is stable and lower_bound stops at the first match, so
// if two entries share an id, FindString returns the one listed first.
const std::vector<Entry>& Sorted() {
  static const std::vector<Entry> sorted = [] {
    std::vector<Entry> v(std::begin(kEntries), std::end(kEntries));
    std::stable_sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    return v;
  }();
  return sorted;
}
}  // namespace

const char* FindString(unsigned id) {
  const auto& v = Sorted();
  auto it = std::lower_bound(v.begin(), v.end(), id, [](const Entry& e, unsigned key) { return e.id < key; });
  return (it != v.end() && it->id == id) ? it->text : nullptr;
}

unsigned StringCount() { return static_cast<unsigned>(Sorted().size()); }
unsigned StringIdAt(unsigned index) { return index < Sorted().size() ? Sorted()[index].id : 0; }

}  // namespace resources
