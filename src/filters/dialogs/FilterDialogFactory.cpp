#include "filters/dialogs/FilterDialogFactory.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "filters/dialogs/FilterDialog.h"
#include "filters/framework/FilterTypes.h"
#include "ui/QtPlatform.h"

namespace {

// The dialogs live on the main thread; the lock only keeps the tables whole if a test thread asks.
std::mutex g_lock;
std::map<int, FilterDialogConstructor>& Constructors() {
  static std::map<int, FilterDialogConstructor> table;
  return table;
}
std::map<std::string, CFilterDialogLink*>& Holders() {
  static std::map<std::string, CFilterDialogLink*> holders;
  return holders;
}

bool HasDialogRow(int type) {
  const FilterTypeRow* row = FindFilterType(type);
  return row && row->dialog == FilterDialogKind::Dialog;
}

// The name of the type's dialog kind: its class, and the plug-in slot for the VST windows.
std::string KindOf(int type) {
  const FilterTypeRow* row = FindFilterType(type);
  if (!row || row->dialog != FilterDialogKind::Dialog) return {};
  std::string kind = row->dialogClass;
  if (type == kVstHostType || (type >= kFirstVstSlotType && type <= kLastVstSlotType))
    kind += "#" + std::to_string(type);
  return kind;
}

}  // namespace

bool RegisterFilterDialog(int type, FilterDialogConstructor make) {
  if (!HasDialogRow(type) || !make) return false;
  std::lock_guard lock(g_lock);
  Constructors()[type] = make;
  return true;
}

bool RegisterFilterDialogTable(std::span<const FilterDialogRegistration> table) {
  bool ok = true;
  for (const auto& row : table) ok = RegisterFilterDialog(row.type, row.make) && ok;
  return ok;
}

void UnregisterFilterDialog(int type) {
  std::lock_guard lock(g_lock);
  Constructors().erase(type);
}

bool HasFilterDialog(int type) {
  std::lock_guard lock(g_lock);
  return Constructors().count(type) != 0;
}

std::vector<int> TypesWithoutFilterDialog() {
  std::vector<int> missing;
  for (int type = 0; type < kFilterTypeCount; ++type)
    if (HasDialogRow(type) && !HasFilterDialog(type)) missing.push_back(type);
  return missing;
}

CFilterDialogLink** FilterDialogHolder(int type) {
  const std::string kind = KindOf(type);
  if (kind.empty()) return nullptr;
  std::lock_guard lock(g_lock);
  // std::map keeps its elements in place, so the address stays valid.
  return &Holders()[kind];
}

void ForgetFilterDialog(const CFilterDialog* dialog) {
  if (!dialog) return;
  const CFilterDialogLink* link = dialog;
  std::lock_guard lock(g_lock);
  for (auto& [kind, holder] : Holders())
    if (holder == link) holder = nullptr;
}

void InstallFilterDialogMaker() {
  SetFilterDialogMaker([](int type) -> CFilterDialogLink* {
    FilterDialogConstructor make = nullptr;
    {
      std::lock_guard lock(g_lock);
      auto it = Constructors().find(type);
      if (it != Constructors().end()) make = it->second;
    }
    if (!make) return nullptr;
    CFilterDialog* dialog = make();
    if (!dialog) return nullptr;
    dialog->Create(ui::GetMainWindow());
    const FilterTypeRow* row = FindFilterType(type);
    if (row && row->firSetupCommand) dialog->SetupForCommand(static_cast<unsigned>(row->firSetupCommand));
    if (type == kMultiFilterType) dialog->show();
    return dialog;
  });
}

int OpenFilterDialogOfType(int type, const std::string& presetName, int create) {
  CFilterDialogLink* none = nullptr;
  CFilterDialogLink** holder = FilterDialogHolder(type);
  // A type without a dialog still goes through the factory, which refuses it with message 13.
  return OpenFilterDialog(type, presetName, create, holder ? holder : &none);
}
