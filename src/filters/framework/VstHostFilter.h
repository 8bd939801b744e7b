#pragma once
// The VST host filter: runs one VST 2.x plug-in of the process's host (CVSTHost) as a filter of the
// program, loaded from one of six user-assigned slots (settings section "VSTHost") or chosen in a
// file dialog, with its presets kept as bank files (".fxb"). The filter is headless: its editor
// window is reached through the hook the user interface installs.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "filters/framework/VstHostRun.h"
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

// The folders where plug-ins are looked for, those that exist, in this order: the folders listed in
// LXVST_PATH, then in VST_PATH (colon-separated), ~/.lxvst, ~/.vst, /usr/local/lib/lxvst,
// /usr/local/lib/vst, /usr/lib/lxvst and /usr/lib/vst; each once.
std::vector<std::string> VstSearchFolders();
// The folder the "Open VST dll" dialog starts in without a remembered path: the first search
// folder, with a trailing separator ("" when none exists).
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
  // Without a plug-in there is nothing to save: 1, and no file is written.
  int SaveDefaultPreset(CPresetList* combo) override;
  // Refuses (0, with a message) a run without a plug-in. Prepares one instance per channel when
  // the plug-in has fewer channels than the file, and the compensation of its reported delay.
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  // Brings out the last frames the plug-in's delay still holds (again while a link is full).
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  // One block through the plug-in; 0 when the output could not be written.
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;

  // Loads the slot's plug-in (or asks for one when the slot is empty or s < 0): 0 when the slot's
  // stored plug-in failed to load (the slot is then cleared), else 1.
  int SelectSlot(int slot);
  // Asks for a plug-in file and loads it into the current slot.
  void BrowseForPlugin();
  // Whether the last BrowseForPlugin was cancelled (no file chosen).
  bool BrowseCancelled() const { return m_bBrowseCancelled; }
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
  // The further instances of the plug-in the last run used, one per channel after the first.
  const std::vector<int>& ChannelInstances() const { return m_channelInstances; }
  const std::string& PluginPath() const { return m_strPluginPath; }

 private:
  // A slot's filter without a plug-in (made by type, for a batch, a chain or a headless run) loads
  // the slot's stored plug-in, quietly: a run without one is still refused with its message.
  void LoadSlotPluginIfNone();
  // String 882 naming the file and the loader's reason of the last failed LoadPlugin.
  void ShowLoadError(const std::string& path) const;
  // False (with a message) when the bank cannot apply; true when it was applied.
  bool ApplyBank(const class CFxBank& bank);
  // Loads or unloads further instances until `count` are there; false when one failed to load.
  bool KeepChannelInstances(size_t count);
  // Writes what the run still holds for the output; false when the output took not all of it.
  bool WritePending(CWaveBuffer* out);

  int32_t m_nSlotIndex = -1;
  int32_t m_nPluginIndex = -1;
  std::string m_strPluginPath;
  std::string m_strLoadError;  // why the last LoadPlugin failed
  bool m_bBrowseCancelled = false;
  std::mutex m_processLock;
  std::vector<int> m_channelInstances;  // host indexes of the further instances
  CVstHostRun m_run;
  bool m_bRunning = false;  // Start prepared the run; Finish has not yet fed its tail
  std::vector<int32_t> m_write;
  size_t m_nWritten = 0;  // samples of m_write already written
};
