#pragma once
// The VST host filter: runs one VST 2.x plug-in of the process's host (CVSTHost) as a filter of the
// program, loaded from one of six user-assigned slots (settings section "VSTHost") or chosen in a
// file dialog, with its presets kept as bank files (".fxb"). The filter is headless: its editor
// window is reached through the hook the user interface installs.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "filters/framework/VxFilter.h"

class CEffect;
class CVSTHostFilter;

inline constexpr const char* kVstSection = "VSTHost";
inline constexpr int kVstSlotCount = 6;

// What the user interface provides: showing the filter's editor window (true when shown).
struct VstEditorHooks {
  std::function<bool(CVSTHostFilter&)> showEditor;
};
VstEditorHooks& VstEditor();

// Lets the filter factory make the filter for type 73 and the six slot types 75..80.
void RegisterVstHostFilter();

// The folder the "Open VST dll" dialog starts in without a remembered path: the first that exists of
// ~/.vst, /usr/local/lib/vst and /usr/lib/vst, with a trailing separator ("" when none exists).
std::string DefaultVstFolder();

class CVSTHostFilter : public CVxFilter {
 public:
  CVSTHostFilter();
  ~CVSTHostFilter() override;

  std::string GetDisplayName() override;
  // 1 = the bank file was written, 0 = not.
  int SavePreset(std::string_view name) override;
  // 0 = loaded, 1 = missing or damaged (the plug-in unchanged).
  int LoadPreset(std::string_view name) override;
  // Refuses (0, with a message) a run without a plug-in.
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  // One block through the plug-in; 0 when the output could not be written.
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;

  // Loads the slot's plug-in (or asks for one when the slot is empty or s < 0): 0 when the slot's
  // stored plug-in failed to load (the slot is then cleared), else 1.
  int SelectSlot(int slot);
  // Asks for a plug-in file and loads it into the current slot.
  void BrowseForPlugin();
  // The plug-in index, or -1 when the file is not a loadable plug-in.
  int LoadPlugin(const std::string& path);
  // 0 without a loaded plug-in, else 1.
  int GetPluginNames(std::string& effectName, std::string& productString);
  // 0 without a loaded plug-in, else 1 (the editor window shown).
  int ShowEditor();
  void LoadBank(const std::string& path);
  // True when the bank file was written.
  bool SaveBank(const std::string& path);
  // The bank file of a preset: "<preset folder>/<plug-in file title>_<preset>.fxb".
  std::string BankFileName(std::string_view preset) const;

  // Sets the slot and the type 75 + slot (73 outside 0..5).
  void SetSlotIndex(int slot);
  // The loaded plug-in, or nullptr.
  CEffect* Plugin() const;
  int SlotIndex() const { return m_nSlotIndex; }
  int PluginIndex() const { return m_nPluginIndex; }
  const std::string& PluginPath() const { return m_strPluginPath; }

 private:
  // A slot's filter without a plug-in (made by type, for a batch, a chain or a headless run) loads
  // the slot's stored plug-in, quietly: a run without one is still refused with its message.
  void LoadSlotPluginIfNone();
  // String 882 naming the file and the loader's reason of the last failed LoadPlugin.
  void ShowLoadError(const std::string& path) const;
  // False (with a message) when the bank cannot apply; true when it was applied.
  bool ApplyBank(const class CFxBank& bank);

  int32_t m_nSlotIndex = -1;
  int32_t m_nPluginIndex = -1;
  std::string m_strPluginPath;
  std::string m_strLoadError;  // why the last LoadPlugin failed
  std::mutex m_processLock;
  // Kept across blocks: the plug-in's planar input and output.
  std::vector<float> m_in[2], m_out[2];
  std::vector<int32_t> m_write;
};
