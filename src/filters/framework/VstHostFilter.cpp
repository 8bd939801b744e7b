/*
 * Runs a VST 2.x plug-in as a filter and ties it to the profile, its editor window and its bank
 * files. The plug-in itself lives in CVSTHost; the filter keeps its index, with the indices of
 * further instances for channels the plug-in cannot take at once, and looks it up through Plugin()
 * when needed. Start prepares the host and the lanes, Process sends blocks through m_run, and
 * Finish brings out delayed frames and may ask to be called again. SaveBank and ApplyBank carry a
 * plug-in's state to and from CFxBank, which is also how presets are kept.
 */
#include "filters/framework/VstHostFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <new>
#include <utility>

#include "filters/framework/FilterTypes.h"
#include "filters/framework/VstAbi.h"
#include "filters/framework/VstBank.h"
#include "filters/framework/VstHost.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveBuffer.h"

namespace {

// Start multiplies this by the channel count to get the block size.
constexpr int kFramesPerChannelBlock = 4096;
constexpr const char* kNoPluginText = "No VST plug-in is loaded in this VST window. Choose a plug-in for it first.";
constexpr const char* kLoadErrorCaption = "Load Error";

// The profile key of a slot: "VSTPath" and 2 give "VSTPath2".
std::string SlotKey(const char* stem, int slot) { return stem + std::to_string(slot); }

// The file name without folder and last extension: "/usr/lib/vst/Echo.so" gives "Echo".
std::string FileTitle(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace

namespace {
// A filter of a slot's type knows its slot from the start, so that one made without the slot's
// window (a batch, a chain node made by type, a headless run) can find the slot's plug-in.
template <int Slot>
CVxFilter* MakeSlotFilter() {
  // Without memory for the object the maker returns null instead of throwing.
  auto* filter = new (std::nothrow) CVSTHostFilter;
  if (filter) filter->SetSlotIndex(Slot);
  return filter;
}
// A maker takes no arguments, so the slot number is built into a separate function for each slot;
// the fold registers them under consecutive types.
template <int... Slots>
void RegisterSlotMakers(std::integer_sequence<int, Slots...>) {
  (RegisterFilterMaker(kFirstVstSlotType + Slots, MakeSlotFilter<Slots>), ...);
}
}  // namespace

void RegisterVstHostFilter() {
  RegisterFilterMaker(kVstHostType, MakeFilter<CVSTHostFilter>);
  // Ties the range of slot types to the number of slots: changing one without the other stops the
  // build.
  static_assert(kLastVstSlotType - kFirstVstSlotType + 1 == kVstSlotCount);
  RegisterSlotMakers(std::make_integer_sequence<int, kVstSlotCount>());
}

VstEditorHooks& VstEditor() {
  // Made on the first call, so the order in which files initialise their statics does not matter.
  // A hook may be empty; ShowEditor tests it before the call.
  static VstEditorHooks hooks;
  return hooks;
}

// Gathers candidates in order of preference: the environment variables, the home folder, then the
// system folders. Only existing folders are kept, each path once at its first position. The order
// matters, because DefaultVstFolder takes the first.
std::vector<std::string> VstSearchFolders() {
  std::vector<std::filesystem::path> candidates;
  for (const char* variable : {"LXVST_PATH", "VST_PATH"}) {
    const char* list = std::getenv(variable);
    if (!list) continue;
    std::string_view rest(list);
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      // Without a colon substr takes the whole rest, and the loop ends after it. "/a::/b" gives
      // "/a", an empty entry that is skipped, and "/b".
      const std::string_view entry = rest.substr(0, colon);
      if (!entry.empty()) candidates.emplace_back(entry);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  // An empty HOME is skipped, as it would turn these into paths relative to the current folder.
  if (const char* home = std::getenv("HOME"); home && *home) {
    candidates.emplace_back(std::filesystem::path(home) / ".lxvst");
    candidates.emplace_back(std::filesystem::path(home) / ".vst");
  }
  for (const char* folder : {"/usr/local/lib/lxvst", "/usr/local/lib/vst", "/usr/lib/lxvst", "/usr/lib/vst"})
    candidates.emplace_back(folder);
  std::vector<std::string> folders;
  for (const auto& folder : candidates) {
    std::error_code ec;
    // The form with an error code treats a folder that cannot be examined as absent instead of
    // throwing.
    if (!std::filesystem::is_directory(folder, ec)) continue;
    // Normalised as text, so "/usr/lib/./vst" and "/usr/lib/vst" count as one folder.
    const std::string path = folder.lexically_normal().string();
    if (std::find(folders.begin(), folders.end(), path) == folders.end()) folders.push_back(path);
  }
  return folders;
}

std::string DefaultVstFolder() {
  const std::vector<std::string> folders = VstSearchFolders();
  // With its separator, so the dialog opens in the folder rather than naming it.
  return folders.empty() ? std::string() : (std::filesystem::path(folders.front()) / "").string();
}

CVSTHostFilter::CVSTHostFilter() { SetIdentity(kVstHostType, "VSTHost", "VST Host"); }

CVSTHostFilter::~CVSTHostFilter() {
  // Without a host no plug-in was ever loaded, and asking for Instance() here would create one.
  if (!CVSTHost::Exists()) return;
  if (m_pDialog) {
    CFilterDialogLink* dialog = m_pDialog;
    // Cleared before the window is destroyed, so code that runs during the destruction finds no
    // dialog. The window goes before the plug-in it may still use.
    m_pDialog = nullptr;
    dialog->DestroyWindow();
  }
  KeepChannelInstances(0);
  if (m_nPluginIndex >= 0) CVSTHost::Instance().RemoveAt(m_nPluginIndex);
}

CEffect* CVSTHostFilter::Plugin() const {
  // Testing Exists() first keeps a mere query from creating the host. The pointer is good only
  // until the entry is removed, so it is better fetched again than stored.
  return CVSTHost::Exists() ? CVSTHost::Instance().GetAt(m_nPluginIndex) : nullptr;
}

std::string CVSTHostFilter::GetDisplayName() {
  // A filter outside the slots keeps its own name; a slot shows the name from the menu.
  return m_nSlotIndex < 0 ? m_strDisplayName : GetVstMenuName(m_nSlotIndex);
}

void CVSTHostFilter::SetSlotIndex(int slot) {
  m_nSlotIndex = slot;
  // Slot 2 gives type 77. A number outside the slots gives 73, while m_nSlotIndex still keeps it.
  m_nFilterType = slot >= 0 && slot < kVstSlotCount ? 75 + slot : 73;
}

// ---- loading

int CVSTHostFilter::LoadPlugin(const std::string& path) {
  m_strLoadError.clear();
  // The new plug-in is loaded before the old one is removed, so a failure leaves the old one and
  // its path in place.
  const int index = CVSTHost::Instance().LoadPlugin(path, 0, &m_strLoadError);
  if (index < 0) return -1;
  // A plug-in this filter held before is replaced, with its instances for further channels.
  KeepChannelInstances(0);
  // The comparison protects the plug-in just loaded from being removed again.
  if (m_nPluginIndex >= 0 && m_nPluginIndex != index) CVSTHost::Instance().RemoveAt(m_nPluginIndex);
  m_nPluginIndex = index;
  m_strPluginPath = path;
  return index;
}

void CVSTHostFilter::ShowLoadError(const std::string& path) const {
  // A general text stands in when the loader gave none. Below, the 2 covers the colon and the
  // space: "/a/b.so: bad file" is cut to "bad file".
  std::string reason = m_strLoadError.empty() ? std::string("it could not be loaded") : m_strLoadError;
  // The loader's text often begins with the path the message names already.
  if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
  platform::AfxMessageBox(platform::FormatString2(platform::LoadString(IDS_VST_LOAD_ERROR), path, reason),
                          platform::MB_ICONSTOP);
}

void CVSTHostFilter::LoadSlotPluginIfNone() {
  // A plug-in already held is kept, and a filter without a slot has no path to look up. A failed
  // load is not reported here; callers find out by asking Plugin() again.
  if (Plugin() || m_nSlotIndex < 0) return;
  const std::string path = platform::GetProfileString(kVstSection, SlotKey("VSTPath", m_nSlotIndex), "");
  if (!path.empty()) LoadPlugin(path);
}

// Returns 0 only when the stored plug-in fails to load; a cancelled browse still gives 1 and shows
// in m_bBrowseCancelled. A negative slot means slot 0 with a fresh choice of file, and a slot
// above 5 is treated as 0.
int CVSTHostFilter::SelectSlot(int slot) {
  if (slot >= 0) {
    // The slot's plug-in that a preset or a run already loaded is kept, not loaded a second time.
    const int wanted = slot > 5 ? 0 : slot;
    const std::string path = platform::GetProfileString(kVstSection, SlotKey("VSTPath", wanted), "");
    // Both slot and path must match: the profile may by now name another file for the same slot.
    if (!path.empty() && Plugin() && wanted == m_nSlotIndex && path == m_strPluginPath) {
      ShowEditor();
      return 1;
    }
  }
  // Emptied so that a browse below starts from LastVSTPath and not from the plug-in held before.
  m_strPluginPath.clear();
  if (slot < 0) {
    SetSlotIndex(0);
    BrowseForPlugin();
    return 1;
  }
  SetSlotIndex(slot > 5 ? 0 : slot);
  const std::string path = platform::GetProfileString(kVstSection, SlotKey("VSTPath", m_nSlotIndex), "");
  if (path.empty()) {
    BrowseForPlugin();
    return 1;
  }
  if (LoadPlugin(path) < 0) {
    ShowLoadError(path);
    // The failing path is removed from the profile, so choosing this slot again opens the file
    // dialog instead of repeating the error.
    platform::WriteProfileString(kVstSection, SlotKey("VSTPath", m_nSlotIndex), "");
    platform::WriteProfileString(kVstSection, SlotKey("VSTName", m_nSlotIndex), "Add VST...");
    return 0;
  }
  m_strPluginPath = path;
  ShowEditor();
  return 1;
}

void CVSTHostFilter::BrowseForPlugin() {
  platform::FileDialogRequest request;
  request.save = false;
  request.filter = "VST plug-in (*.so)|*.so|All files (*.*)|*.*||";
  request.defaultExtension = "so";
  request.flags = platform::OFN_PATHMUSTEXIST | platform::OFN_FILEMUSTEXIST;
  // Plug-ins sit in several folders (Debian's in /usr/lib/vst, others in lxvst): each is one click away.
  request.places = VstSearchFolders();
  request.initialName = m_strPluginPath.empty()
                            ? platform::GetProfileString(kVstSection, "LastVSTPath", DefaultVstFolder())
                            : m_strPluginPath;
  const std::optional<std::string> chosen = platform::RequestFileName(request);
  // Set on both outcomes, so a cancel from an earlier browse does not linger.
  m_bBrowseCancelled = !chosen;
  if (!chosen) return;
  // Remembered before the load is tried: even after a failure the next browse starts from here.
  platform::WriteProfileString(kVstSection, "LastVSTPath", *chosen);
  if (LoadPlugin(*chosen) < 0) {
    ShowLoadError(*chosen);
    return;
  }
  m_strPluginPath = *chosen;
  ShowEditor();
  std::string effectName, product;
  GetPluginNames(effectName, product);
  // A plug-in that gives no name is listed by its file title.
  const std::string name = effectName.empty() ? FileTitle(m_strPluginPath) : effectName;
  // Only a real slot has profile entries; a filter without one loads the plug-in and stores
  // nothing more.
  if (m_nSlotIndex >= 0 && m_nSlotIndex < kVstSlotCount) {
    platform::WriteProfileString(kVstSection, SlotKey("VSTName", m_nSlotIndex), name);
    platform::WriteProfileString(kVstSection, SlotKey("VSTPath", m_nSlotIndex), m_strPluginPath);
  }
}

int CVSTHostFilter::GetPluginNames(std::string& effectName, std::string& productString) {
  CEffect* plugin = Plugin();
  if (!plugin) return 0;
  // Much larger than the format's usual 64 bytes, and zeroed, so an unanswered request reads as an
  // empty name.
  char text[512] = {};
  plugin->Dispatch(vst::effGetEffectName, 0, 0, text);
  text[sizeof text - 1] = '\0';
  effectName = text;
  // Cleared between the requests; otherwise a plug-in without a product string would seem to
  // repeat its effect name.
  std::fill(std::begin(text), std::end(text), '\0');
  plugin->Dispatch(vst::effGetProductString, 0, 0, text);
  text[sizeof text - 1] = '\0';
  productString = text;
  plugin->Dispatch(vst::effGetPlugCategory);
  return 1;
}

int CVSTHostFilter::ShowEditor() {
  CEffect* plugin = Plugin();
  if (!plugin) return 0;
  // Without an editor hook, as in a run without windows, the plug-in only gets its idle calls.
  if (VstEditor().showEditor) VstEditor().showEditor(*this);
  plugin->Dispatch(vst::effIdle);
  plugin->Dispatch(vst::effEditIdle);
  return 1;
}

// ---- running

bool CVSTHostFilter::KeepChannelInstances(size_t count) {
  // Without a host there are no instances, so only a count of zero is met.
  if (!CVSTHost::Exists()) return count == 0;
  CVSTHost& host = CVSTHost::Instance();
  // Brings the list to `count` from either side, taking surplus instances from the end. Zero frees
  // them all.
  while (m_channelInstances.size() > count) {
    host.RemoveAt(m_channelInstances.back());
    m_channelInstances.pop_back();
  }
  CEffect* plugin = Plugin();
  while (plugin && m_channelInstances.size() < count) {
    m_strLoadError.clear();
    const int index = host.LoadPlugin(plugin->Path(), 0, &m_strLoadError);
    // Instances loaded before the failure stay in the list; Start frees them with a count of zero.
    if (index < 0) return false;
    m_channelInstances.push_back(index);
  }
  // False also when instances were wanted but there is no plug-in to load them from.
  return m_channelInstances.size() == count;
}

int CVSTHostFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  // Stays false until the very end, so after a failed start Process returns 0 and Finish drains
  // nothing.
  m_bRunning = false;
  m_nFinishState = 0;
  LoadSlotPluginIfNone();
  CEffect* plugin = Plugin();
  if (!plugin) {
    platform::AfxMessageBox(kNoPluginText, platform::MB_ICONSTOP);
    return 0;
  }
  const FilterRunSpec spec = RunSpecOf(in);
  const int channels = std::max(spec.channels, 1);
  CVSTHost& host = CVSTHost::Instance();
  // The size grows with the channels: 4096 for mono, 8192 for stereo. The host is shared, so the
  // change reaches every loaded plug-in, not just this filter's.
  host.SetBlockSize(channels * kFramesPerChannelBlock);
  host.SetSampleRate(static_cast<float>(spec.sampleRate));
  // A plug-in with fewer channels than the file runs once per channel, each in an instance of its
  // own: one instance taking the channels in turn would carry one channel's state into the next.
  if (!KeepChannelInstances(static_cast<size_t>(CVstHostRun::LanesFor(*plugin, channels) - 1))) {
    // The message comes first because it uses the reason left by the failed load; the instances
    // already made are then released.
    ShowLoadError(plugin->Path());
    KeepChannelInstances(0);
    return 0;
  }
  // Lane 0 is the filter's own plug-in, hence the minus one above: four lanes need three further
  // instances.
  std::vector<CEffect*> lanes{plugin};
  for (int index : m_channelInstances) lanes.push_back(host.GetAt(index));
  std::string error;
  if (!m_run.Start(lanes, channels, spec.sampleRate, host.GetBlockSize(), &error)) {
    platform::AfxMessageBox(error, platform::MB_ICONSTOP);
    return 0;
  }
  // Samples left from an interrupted run must not reach the new output.
  m_write.clear();
  m_nWritten = 0;
  m_bRunning = true;
  return 1;
}

bool CVSTHostFilter::WritePending(CWaveBuffer* out) {
  while (m_nWritten < m_write.size()) {
    // On a refusal m_nWritten keeps its place: if 40 of 100 samples went out, the next call goes
    // on with index 40 and repeats none.
    if (out->WriteSample(m_write[m_nWritten]) != 1) return false;
    ++m_nWritten;
  }
  m_write.clear();
  m_nWritten = 0;
  return true;
}

int CVSTHostFilter::Finish(CWaveBuffer* in, CWaveBuffer* out) {
  // Holds unless samples remain below and the output is a full buffer in read mode; any other
  // failed write also ends as done, since calling again is meant only for a full link.
  m_nFinishState = kFinishDone;
  {
    std::lock_guard lock(m_processLock);
    if (m_bRunning) {
      // The frames the plug-in's delay still holds come out behind silence fed after the input.
      m_bRunning = false;
      // m_bRunning is already false by now, so a repeated Finish does not drain a second time and
      // only writes what is pending. Without an input buffer the output's clip limit is used.
      m_run.Drain(in ? in->m_nClipMax : out->m_nClipMax, m_bBypass != 0, m_write);
    }
  }
  if (CEffect* plugin = Plugin()) plugin->Dispatch(vst::effIdle);
  // A link between filters that is full: the chain passes its block on and calls again.
  if (!WritePending(out) && out->m_nOpenMode == WAVEBUF_READ && out->m_pEndPtr >= out->m_pDataEnd)
    m_nFinishState = kFinishAgain;
  return 0;
}

int CVSTHostFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  CEffect* plugin = Plugin();
  if (!plugin || !m_bRunning) return 0;
  std::lock_guard lock(m_processLock);
  const int channels = m_run.Channels();
  // The samples are interleaved: 8192 of them in stereo are 4096 frames. A block without one whole
  // frame is a success with nothing to do.
  const int64_t frames = (in->m_pEndPtr - in->m_pReadPtr) / channels;
  if (frames <= 0) return 1;
  const int32_t* source = in->m_pReadPtr;
  // The plug-in gets at most the block size it was prepared for per call.
  const int64_t piece = std::max<int64_t>(1, CVSTHost::Instance().GetBlockSize());
  for (int64_t first = 0; first < frames; first += piece) {
    m_run.Process(source + first * channels, std::min(piece, frames - first), in->m_nClipMax, m_bBypass != 0, m_write);
    // A block never brings out more than it brought in, so the output takes all of it.
    const bool written = m_write.empty() || out->WriteSampleBlock(m_write.data(), static_cast<int64_t>(m_write.size())) == 1;
    // Emptied before the failure is returned, so Finish does not write these samples again.
    m_write.clear();
    if (!written) return 0;
  }
  return 1;
}

// ---- banks and presets

std::string CVSTHostFilter::BankFileName(std::string_view preset) const {
  // An empty result means the name is refused, and callers test for it. Otherwise "Echo.so" with
  // preset "Soft" gives "Echo_Soft.fxb" in the preset folder, so plug-ins with different file
  // names can use the same preset name.
  if (!IsValidPresetName(preset) || preset.empty()) return {};
  return (GetPresetFolder() / (FileTitle(m_strPluginPath) + "_" + std::string(preset) + ".fxb")).string();
}

int CVSTHostFilter::SavePreset(std::string_view name) {
  const std::string path = BankFileName(name);
  if (path.empty() || !Plugin()) return 0;
  std::error_code ec;
  // The error is not looked at: without the folder, SaveBank cannot open the file and reports that
  // itself.
  std::filesystem::create_directories(GetPresetFolder(), ec);
  return SaveBank(path) ? 1 : 0;
}

int CVSTHostFilter::SaveDefaultPreset(CPresetList* combo) {
  // A window whose plug-in failed to load, or whose browse was cancelled, has nothing to keep.
  if (!Plugin()) return 1;
  return CVxFilter::SaveDefaultPreset(combo);
}

// Returns 0 on success and 1 otherwise, the reverse of SavePreset. A missing file is passed over
// silently; one that is there but does not parse brings a message.
int CVSTHostFilter::LoadPreset(std::string_view name) {
  LoadSlotPluginIfNone();
  const std::string path = BankFileName(name);
  std::error_code ec;
  if (path.empty() || !Plugin() || !std::filesystem::is_regular_file(path, ec)) return 1;
  CFxBank bank;
  if (!bank.LoadBank(path)) {
    platform::AfxMessageBox("Bank could not be loaded", platform::MB_ICONSTOP);
    return 1;
  }
  if (!ApplyBank(bank)) return 1;
  // Set only after the bank was applied, so a refused one does not mark the settings as changed.
  m_bParamsChanged = 1;
  return 0;
}

void CVSTHostFilter::LoadBank(const std::string& path) {
  if (!Plugin()) return;
  CFxBank bank;
  if (!bank.LoadBank(path)) {
    platform::AfxMessageBox("Bank could not be loaded", platform::MB_ICONSTOP);
    return;
  }
  ApplyBank(bank);
}

bool CVSTHostFilter::ApplyBank(const CFxBank& bank) {
  // Used without a null test: both callers make sure of a plug-in before they call.
  CEffect* plugin = Plugin();
  vst::AEffect* effect = plugin->Effect();
  // Compared before anything is sent, so a bank of another plug-in leaves the settings untouched.
  if (bank.GetFxID() != effect->uniqueID) {
    platform::MessageBox("Loaded bank has another ID!", kLoadErrorCaption, platform::MB_ICONSTOP);
    return false;
  }
  if (bank.IsChunk()) {
    if (!plugin->HasFlag(vst::effFlagsProgramChunks)) {
      platform::MessageBox("Loaded bank contains a formatless chunk, but the effect can't handle that!",
                           kLoadErrorCaption, platform::MB_ICONSTOP);
      return false;
    }
    // A copy, because the bank's bytes are const and the dispatcher takes a pointer it may write
    // through.
    std::vector<uint8_t> chunk = bank.GetChunk();
    plugin->Dispatch(vst::effSetChunk, 0, static_cast<vst::VstIntPtr>(chunk.size()), chunk.data());
    return true;
  }
  // The bank comes from a file: programs and parameters beyond the plug-in's own are not handed to
  // it (a plug-in need not check the numbers it is given).
  const int programs = std::min(bank.GetNumPrograms(), std::max(effect->numPrograms, 0));
  // Program 0 sets the count for all programs, and an empty bank gives 0. The smaller side wins:
  // 128 programs in the file and 16 in the plug-in mean 16 are set.
  const int params = std::min(bank.GetNumParams(0), std::max(effect->numParams, 0));
  // SetParameter acts on the selected program, so the loop has to select each in turn; the user's
  // choice is kept here and restored at the end.
  const auto current = static_cast<int32_t>(plugin->Dispatch(vst::effGetProgram));
  for (int i = 0; i < programs; ++i) {
    plugin->Dispatch(vst::effSetProgram, 0, i);
    // Zeroed and filled with at most one character less than its size, so the name ends in a NUL.
    char name[vst::kBankNameBytes] = {};
    bank.GetProgramName(i).copy(name, CFxBank::kMaxProgramName);
    plugin->Dispatch(vst::effSetProgramName, 0, 0, name);
    for (int j = 0; j < params; ++j) plugin->SetParameter(j, bank.GetProgParm(i, j));
  }
  plugin->Dispatch(vst::effSetProgram, 0, current);
  return true;
}

// Stores the state in the form the plug-in supports: one chunk if it has the flag, otherwise names
// and values program by program. The file is opened only after all of it was collected.
bool CVSTHostFilter::SaveBank(const std::string& path) {
  CEffect* plugin = Plugin();
  if (!plugin) return false;
  vst::AEffect* effect = plugin->Effect();
  CFxBank bank;
  if (plugin->HasFlag(vst::effFlagsProgramChunks)) {
    void* data = nullptr;
    // The plug-in puts the address of its own memory into `data` and returns the byte count. The
    // bank copies the bytes at once, so that memory is not needed later.
    const vst::VstIntPtr size = plugin->Dispatch(vst::effGetChunk, 0, 0, &data);
    // The upper limit is the one the reader applies, which rules out chunks too large to load
    // again.
    if (size <= 0 || !data || size > CFxBank::kMaxFileBytes) {
      platform::AfxMessageBox("Memory Allocation Error", platform::MB_ICONSTOP);
      return false;
    }
    bank = CFxBank(data, static_cast<size_t>(size));
  } else {
    const int programs = std::max(effect->numPrograms, 0);
    const int params = std::max(effect->numParams, 0);
    bank = CFxBank(programs, params);
    const auto current = static_cast<int32_t>(plugin->Dispatch(vst::effGetProgram));
    for (int i = 0; i < programs; ++i) {
      // Names and values can be read only from the selected program, so saving also switches
      // programs and goes back afterwards.
      plugin->Dispatch(vst::effSetProgram, 0, i);
      char name[256] = {};
      plugin->Dispatch(vst::effGetProgramName, 0, 0, name);
      // Guards the conversion to a string should the plug-in fill the whole buffer; SetProgramName
      // then cuts the name to its stored length.
      name[sizeof name - 1] = '\0';
      bank.SetProgramName(i, name);
      for (int j = 0; j < params; ++j) bank.SetProgParm(i, j, plugin->GetParameter(j));
    }
    plugin->Dispatch(vst::effSetProgram, 0, current);
  }
  // Set after the branches because each assigns a whole new bank, which would reset the IDs.
  // ApplyBank later compares this ID.
  bank.SetFxID(effect->uniqueID);
  bank.SetFxVersion(effect->version);
  if (!bank.SaveBank(path)) {
    platform::AfxMessageBox("Error saving bank file for preset", platform::MB_ICONSTOP);
    return false;
  }
  return true;
}
