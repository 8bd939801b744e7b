#pragma once
// The filter-type numbering shared by the filter factory, the dialog factory, the driver, chains,
// chain presets and batch files: one row per type 0..85, and the two factories over it.
#include <array>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CVxFilter;
class CFilterDialogLink;

inline constexpr int kFilterTypeCount = 86;
inline constexpr int kMultiFilterType = 28;     // the Multi-Filter chain
inline constexpr int kNormalizeBatchType = 32;  // the batch "Normalize": neither a filter nor a dialog
inline constexpr int kNoisePrintType = 9;
inline constexpr int kNoisePrintType2 = 85;
inline constexpr int kFileConversionType = 0;
inline constexpr int kVstHostType = 73;
inline constexpr int kFirstVstSlotType = 75;
inline constexpr int kLastVstSlotType = 80;

// What CreateFilterObject does for a type.
enum class FilterObjectKind {
  Object,       // a new object of the row's class
  NotWritten,   // success, the caller's pointer is not written (3, 5, 16)
  NullPointer,  // success, the caller's pointer set to none (32)
  Refused,      // message 13, failure
};

// What OpenFilterDialog does for a type.
enum class FilterDialogKind {
  Dialog,       // a new dialog of the row's class
  NullPointer,  // success, the caller's pointer set to none (32)
  Refused,      // message 13, failure
};

struct FilterTypeRow {
  int type;
  FilterObjectKind object;
  const char* filterClass;  // "" when no object is made
  const char* shortName;    // as the class's constructor sets it
  const char* displayName;
  FilterDialogKind dialog;
  const char* dialogClass;  // "" when refused
  int dialogTemplate;       // 0 when refused
  const char* menuCommand;  // the main frame command that opens the dialog, "" when none
  int firSetupCommand;      // CFirFilter::SetupForCommand argument for the shared FIR dialog, else 0
};

// The row of a type 0..85, or null for any other number.
const FilterTypeRow* FindFilterType(int type);

// Filter classes live in the subsystems that specify them; each registers a maker for its type
// numbers at start-up (one line per type). A type whose class has no maker yet is refused like an
// unknown type.
using FilterMaker = CVxFilter* (*)();
template <class T>
CVxFilter* MakeFilter() {
  return new (std::nothrow) T;
}
// The eleven parameters p0..p10 a type's dialog opens with.
using FilterStartValues = std::array<int32_t, 11>;
// False for a type whose row makes no object. With `start`, every filter the factory makes of the
// type is set to those values (SetParams), so a filter made without a preset (a chain or batch
// node, a headless caller) does what the user who opens its dialog sees; without, it keeps the
// values its constructor chose.
bool RegisterFilterMaker(int type, FilterMaker maker, const std::optional<FilterStartValues>& start = std::nullopt);
// One row of a filter family's registration table.
struct FilterRegistration {
  int type;
  FilterMaker make;
  std::optional<FilterStartValues> start = std::nullopt;
};
// Registers every row; false when any row's type makes no object.
bool RegisterFilterTable(std::span<const FilterRegistration> table);
bool HasFilterMaker(int type);
// The start values registered for a type, if any.
std::optional<FilterStartValues> FilterStartValuesOf(int type);
// Types whose row names a filter class but that have no maker yet.
std::vector<int> TypesWithoutFilterMaker();

// 1 when the type is known (a new object in *filter, none for 32, untouched for 3, 5 and 16);
// 0 for a refused type after message 13 (unless `showMessage` is false), *filter untouched. A
// failed allocation gives 1 with *filter none: callers test the pointer.
int CreateFilterObject(int type, CVxFilter** filter, bool showMessage = true);

// The dialog factory. The filter dialogs (Qt) register the maker: it makes the type's dialog with
// its default constructor, creates it modeless with the main window as parent, sets the shared FIR
// dialog up for its command and shows the Multi-Filter dialog. Without a maker (headless) no
// dialog is made.
using FilterDialogMaker = std::function<CFilterDialogLink*(int type)>;
FilterDialogMaker SetFilterDialogMaker(FilterDialogMaker maker);
// Makes or raises the modeless dialog of a type through `*dialog` (the caller's holder). 0 after
// message 13 for a refused type; 1 otherwise.
int OpenFilterDialog(int type, const std::string& presetName, int create, CFilterDialogLink** dialog);

// The Multi-Filter node kinds: "Impulse" .. "Stereo2Stereo" for 0..13, "NONE" otherwise.
const char* GetNodeKindName(int kind);
