/*
 * Keeps the process-wide shell and edit engine that the driver and the batch run reach through
 * DriverShell() and EditEngine(). Until one is installed, calls go to a built-in default: the
 * shell's answers quietly, while the engine's shows a message and fails. Installed objects are not
 * owned, so they must be taken out before they are destroyed.
 */
#include "filters/framework/DriverHosts.h"

#include "filters/framework/EditEngineHost.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"

namespace {
IDriverShell* g_shell = nullptr;
IEditEngine* g_engine = nullptr;

// Without the document library no file operation can be made; the user is told once per attempt.
bool Unavailable() {
  platform::MessageBox(platform::LoadString(IDS_DRIVER_NO_EDIT_ENGINE), "File Error", platform::MB_ICONSTOP);
  return false;
}
}  // namespace

IDriverShell& DriverShell() {
  static IDriverShell headless;
  return g_shell ? *g_shell : headless;
}

IDriverShell* SetDriverShell(IDriverShell* shell) {
  IDriverShell* previous = g_shell;
  g_shell = shell;
  // Passing this value back restores the former state; null stands for the default.
  return previous;
}

bool IEditEngine::CopyWaveFile(const std::string&, const std::string&) { return Unavailable(); }
// Unavailable() returns false, so this gives 1, which is failure for RenameFile.
int IEditEngine::RenameFile(const std::string&, const std::string&, bool) { return Unavailable() ? 0 : 1; }
bool IEditEngine::MoveWaveFile(const std::string&, std::string&, bool) { return Unavailable(); }
bool IEditEngine::CopyRangeToFile(const std::string&, const std::string&, int64_t, int64_t, int64_t) {
  return Unavailable();
}
bool IEditEngine::ApplyGainCurve(CWaveBuffer&, int64_t, int64_t, const std::string&, int, double, double, double,
                                 double) {
  return Unavailable();
}

IEditEngine& EditEngine() {
  static IEditEngine unavailable;
  return g_engine ? *g_engine : unavailable;
}

IEditEngine* SetEditEngine(IEditEngine* engine) {
  IEditEngine* previous = g_engine;
  g_engine = engine;
  return previous;
}
