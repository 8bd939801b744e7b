#pragma once
// The dialog side of OpenFilterDialog: a registration table (filter type -> dialog constructor)
// that each dialog fills when it is built, the process-wide holder of each dialog kind, and the
// maker the framework's OpenFilterDialog calls. vx_dialogs never links the dialogs themselves.
#include <span>
#include <string>
#include <vector>

class CFilterDialog;
class CFilterDialogLink;

using FilterDialogConstructor = CFilterDialog* (*)();
template <class T>
CFilterDialog* MakeFilterDialog() {
  return new T;
}

struct FilterDialogRegistration {
  int type;
  FilterDialogConstructor make;
};
// False for a type whose row has no dialog (refused, or none as for 32).
bool RegisterFilterDialog(int type, FilterDialogConstructor make);
bool RegisterFilterDialogTable(std::span<const FilterDialogRegistration> table);
bool HasFilterDialog(int type);
// Takes the type's dialog out of the table (tests that registered their own put it back so).
void UnregisterFilterDialog(int type);
// The types whose row names a dialog class that is not registered yet.
std::vector<int> TypesWithoutFilterDialog();

// The process-wide holder of the type's dialog kind: one per dialog class (the shared FIR dialog's
// for types 2, 6, 7, 11, 12, 13 and 19), one per plug-in slot for the VST windows. Null for a type
// without a dialog.
CFilterDialogLink** FilterDialogHolder(int type);
// Empties every holder that points to `dialog` (its window is gone).
void ForgetFilterDialog(const CFilterDialog* dialog);

// Installs the maker into OpenFilterDialog: a registered dialog is made with its constructor,
// created modeless with the main window as parent, set up for its FIR command and shown.
void InstallFilterDialogMaker();
// OpenFilterDialog(type, preset name, create, the type's own holder).
int OpenFilterDialogOfType(int type, const std::string& presetName = {}, int create = 1);
