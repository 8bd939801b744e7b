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

constexpr int kFramesPerChannelBlock = 4096;
constexpr const char* kNoPluginText = "No VST plug-in is loaded in this VST window. Choose a plug-in for it first.";
constexpr const char* kLoadErrorCaption = "Load Error";

std::string SlotKey(const char* stem, int slot) { return stem + std::to_string(slot); }

// A plug-in's float as a sample: scaled, truncated toward zero, held inside the integer range (the
// sample writer clips it to the output's range). A value within the float's own rounding of a whole
// sample is that sample: a sample that went through the float conversion unchanged comes back as
// itself, not one step nearer zero.
int32_t ToSample(float value, int32_t clip) {
  double scaled = static_cast<double>(value) * clip;
  if (std::isnan(scaled)) return 0;
  const double nearest = std::round(scaled);
  if (std::fabs(scaled - nearest) <= std::fabs(scaled) * 0x1p-23) scaled = nearest;
  return static_cast<int32_t>(std::clamp(scaled, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                         static_cast<double>(std::numeric_limits<int32_t>::max())));
}

std::string FileTitle(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace

namespace {
// A filter of a slot's type knows its slot from the start, so that one made without the slot's
// window (a batch, a chain node made by type, a headless run) can find the slot's plug-in.
template <int Slot>
CVxFilter* MakeSlotFilter() {
  auto* filter = new (std::nothrow) CVSTHostFilter;
  if (filter) filter->SetSlotIndex(Slot);
  return filter;
}
template <int... Slots>
void RegisterSlotMakers(std::integer_sequence<int, Slots...>) {
  (RegisterFilterMaker(kFirstVstSlotType + Slots, MakeSlotFilter<Slots>), ...);
}
}  // namespace

void RegisterVstHostFilter() {
  RegisterFilterMaker(kVstHostType, MakeFilter<CVSTHostFilter>);
  static_assert(kLastVstSlotType - kFirstVstSlotType + 1 == kVstSlotCount);
  RegisterSlotMakers(std::make_integer_sequence<int, kVstSlotCount>());
}

VstEditorHooks& VstEditor() {
  static VstEditorHooks hooks;
  return hooks;
}

std::string DefaultVstFolder() {
  std::vector<std::filesystem::path> candidates;
  if (const char* home = std::getenv("HOME"); home && *home) candidates.emplace_back(std::filesystem::path(home) / ".vst");
  candidates.emplace_back("/usr/local/lib/vst");
  candidates.emplace_back("/usr/lib/vst");
  for (const auto& folder : candidates) {
    std::error_code ec;
    // With its separator, so the dialog opens in the folder rather than naming it.
    if (std::filesystem::is_directory(folder, ec)) return (folder / "").string();
  }
  return {};
}

CVSTHostFilter::CVSTHostFilter() { SetIdentity(kVstHostType, "VSTHost", "VST Host"); }

CVSTHostFilter::~CVSTHostFilter() {
  if (!CVSTHost::Exists()) return;
  if (m_pDialog) {
    CFilterDialogLink* dialog = m_pDialog;
    m_pDialog = nullptr;
    dialog->DestroyWindow();
  }
  if (m_nPluginIndex >= 0) CVSTHost::Instance().RemoveAt(m_nPluginIndex);
}

CEffect* CVSTHostFilter::Plugin() const {
  return CVSTHost::Exists() ? CVSTHost::Instance().GetAt(m_nPluginIndex) : nullptr;
}

std::string CVSTHostFilter::GetDisplayName() {
  return m_nSlotIndex < 0 ? m_strDisplayName : GetVstMenuName(m_nSlotIndex);
}

void CVSTHostFilter::SetSlotIndex(int slot) {
  m_nSlotIndex = slot;
  m_nFilterType = slot >= 0 && slot < kVstSlotCount ? 75 + slot : 73;
}

// ---- loading

int CVSTHostFilter::LoadPlugin(const std::string& path) {
  m_strLoadError.clear();
  const int index = CVSTHost::Instance().LoadPlugin(path, 0, &m_strLoadError);
  if (index < 0) return -1;
  // A plug-in this filter held before is replaced.
  if (m_nPluginIndex >= 0 && m_nPluginIndex != index) CVSTHost::Instance().RemoveAt(m_nPluginIndex);
  m_nPluginIndex = index;
  m_strPluginPath = path;
  return index;
}

void CVSTHostFilter::ShowLoadError(const std::string& path) const {
  std::string reason = m_strLoadError.empty() ? std::string("it could not be loaded") : m_strLoadError;
  // The loader's text often begins with the path the message names already.
  if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
  platform::AfxMessageBox(platform::FormatString2(platform::LoadString(IDS_VST_LOAD_ERROR), path, reason),
                          platform::MB_ICONSTOP);
}

void CVSTHostFilter::LoadSlotPluginIfNone() {
  if (Plugin() || m_nSlotIndex < 0) return;
  const std::string path = platform::GetProfileString(kVstSection, SlotKey("VSTPath", m_nSlotIndex), "");
  if (!path.empty()) LoadPlugin(path);
}

int CVSTHostFilter::SelectSlot(int slot) {
  if (slot >= 0) {
    // The slot's plug-in that a preset or a run already loaded is kept, not loaded a second time.
    const int wanted = slot > 5 ? 0 : slot;
    const std::string path = platform::GetProfileString(kVstSection, SlotKey("VSTPath", wanted), "");
    if (!path.empty() && Plugin() && wanted == m_nSlotIndex && path == m_strPluginPath) {
      ShowEditor();
      return 1;
    }
  }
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
  request.initialName = m_strPluginPath.empty()
                            ? platform::GetProfileString(kVstSection, "LastVSTPath", DefaultVstFolder())
                            : m_strPluginPath;
  const std::optional<std::string> chosen = platform::RequestFileName(request);
  if (!chosen) return;
  platform::WriteProfileString(kVstSection, "LastVSTPath", *chosen);
  if (LoadPlugin(*chosen) < 0) {
    ShowLoadError(*chosen);
    return;
  }
  m_strPluginPath = *chosen;
  ShowEditor();
  std::string effectName, product;
  GetPluginNames(effectName, product);
  const std::string name = effectName.empty() ? FileTitle(m_strPluginPath) : effectName;
  if (m_nSlotIndex >= 0 && m_nSlotIndex < kVstSlotCount) {
    platform::WriteProfileString(kVstSection, SlotKey("VSTName", m_nSlotIndex), name);
    platform::WriteProfileString(kVstSection, SlotKey("VSTPath", m_nSlotIndex), m_strPluginPath);
  }
}

int CVSTHostFilter::GetPluginNames(std::string& effectName, std::string& productString) {
  CEffect* plugin = Plugin();
  if (!plugin) return 0;
  char text[512] = {};
  plugin->Dispatch(vst::effGetEffectName, 0, 0, text);
  text[sizeof text - 1] = '\0';
  effectName = text;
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
  if (VstEditor().showEditor) VstEditor().showEditor(*this);
  plugin->Dispatch(vst::effIdle);
  plugin->Dispatch(vst::effEditIdle);
  return 1;
}

// ---- running

int CVSTHostFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  LoadSlotPluginIfNone();
  if (!Plugin()) {
    platform::AfxMessageBox(kNoPluginText, platform::MB_ICONSTOP);
    return 0;
  }
  const FilterRunSpec spec = RunSpecOf(in);
  CVSTHost& host = CVSTHost::Instance();
  host.SetBlockSize(std::max(spec.channels, 1) * kFramesPerChannelBlock);
  host.SetSampleRate(static_cast<float>(spec.sampleRate));
  return 1;
}

int CVSTHostFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  { std::lock_guard lock(m_processLock); }
  if (CEffect* plugin = Plugin()) plugin->Dispatch(vst::effIdle);
  m_nFinishState = kFinishDone;
  return 0;
}

int CVSTHostFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  CEffect* plugin = Plugin();
  if (!plugin) return 0;
  std::lock_guard lock(m_processLock);
  const int channels = std::max(in->GetChannels(), 1);
  const int64_t samples = in->m_pEndPtr - in->m_pReadPtr;
  const int64_t frames = samples / channels;
  if (frames <= 0) return 1;
  const int32_t* source = in->m_pReadPtr;
  const int32_t clip = in->m_nClipMax;
  const double scale = 1.0 / clip;
  // The plug-in gets at most the block size it was prepared for per call.
  const int64_t piece = std::max<int64_t>(1, CVSTHost::Instance().GetBlockSize());
  for (auto* buffers : {m_in, m_out})
    for (int c = 0; c < 2; ++c) buffers[c].resize(static_cast<size_t>(std::min(frames, piece)));
  m_write.resize(static_cast<size_t>(std::min(frames, piece) * channels));
  float* inputs[2] = {m_in[0].data(), m_in[1].data()};
  float* outputs[2] = {m_out[0].data(), m_out[1].data()};

  for (int64_t first = 0; first < frames; first += piece) {
    const int64_t count = std::min(piece, frames - first);
    const int32_t* frame = source + first * channels;
    for (int64_t k = 0; k < count; ++k) {
      m_in[0][k] = static_cast<float>(frame[k * channels] * scale);
      m_in[1][k] = channels < 2 ? m_in[0][k] : static_cast<float>(frame[k * channels + 1] * scale);
      m_out[0][k] = m_out[1][k] = 0.0f;
    }
    if (plugin->HasFlag(vst::effFlagsCanReplacing))
      plugin->ProcessReplacing(inputs, outputs, static_cast<int32_t>(count));
    else
      plugin->Process(inputs, outputs, static_cast<int32_t>(count));
    const std::vector<float>* result = m_bBypass ? m_in : m_out;
    for (int64_t k = 0; k < count; ++k) {
      int32_t* to = m_write.data() + k * channels;
      to[0] = ToSample(result[0][k], clip);
      if (channels >= 2) to[1] = ToSample(result[1][k], clip);
      // Channels beyond the plug-in's two pass through.
      for (int c = 2; c < channels; ++c) to[c] = frame[k * channels + c];
    }
    if (out->WriteSampleBlock(m_write.data(), count * channels) != 1) return 0;
  }
  return 1;
}

// ---- banks and presets

std::string CVSTHostFilter::BankFileName(std::string_view preset) const {
  if (!IsValidPresetName(preset) || preset.empty()) return {};
  return (GetPresetFolder() / (FileTitle(m_strPluginPath) + "_" + std::string(preset) + ".fxb")).string();
}

int CVSTHostFilter::SavePreset(std::string_view name) {
  const std::string path = BankFileName(name);
  if (path.empty() || !Plugin()) return 0;
  std::error_code ec;
  std::filesystem::create_directories(GetPresetFolder(), ec);
  return SaveBank(path) ? 1 : 0;
}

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
  CEffect* plugin = Plugin();
  vst::AEffect* effect = plugin->Effect();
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
    std::vector<uint8_t> chunk = bank.GetChunk();
    plugin->Dispatch(vst::effSetChunk, 0, static_cast<vst::VstIntPtr>(chunk.size()), chunk.data());
    return true;
  }
  // The bank comes from a file: programs and parameters beyond the plug-in's own are not handed to
  // it (a plug-in need not check the numbers it is given).
  const int programs = std::min(bank.GetNumPrograms(), std::max(effect->numPrograms, 0));
  const int params = std::min(bank.GetNumParams(0), std::max(effect->numParams, 0));
  const auto current = static_cast<int32_t>(plugin->Dispatch(vst::effGetProgram));
  for (int i = 0; i < programs; ++i) {
    plugin->Dispatch(vst::effSetProgram, 0, i);
    char name[vst::kBankNameBytes] = {};
    bank.GetProgramName(i).copy(name, CFxBank::kMaxProgramName);
    plugin->Dispatch(vst::effSetProgramName, 0, 0, name);
    for (int j = 0; j < params; ++j) plugin->SetParameter(j, bank.GetProgParm(i, j));
  }
  plugin->Dispatch(vst::effSetProgram, 0, current);
  return true;
}

bool CVSTHostFilter::SaveBank(const std::string& path) {
  CEffect* plugin = Plugin();
  if (!plugin) return false;
  vst::AEffect* effect = plugin->Effect();
  CFxBank bank;
  if (plugin->HasFlag(vst::effFlagsProgramChunks)) {
    void* data = nullptr;
    const vst::VstIntPtr size = plugin->Dispatch(vst::effGetChunk, 0, 0, &data);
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
      plugin->Dispatch(vst::effSetProgram, 0, i);
      char name[256] = {};
      plugin->Dispatch(vst::effGetProgramName, 0, 0, name);
      name[sizeof name - 1] = '\0';
      bank.SetProgramName(i, name);
      for (int j = 0; j < params; ++j) bank.SetProgParm(i, j, plugin->GetParameter(j));
    }
    plugin->Dispatch(vst::effSetProgram, 0, current);
  }
  bank.SetFxID(effect->uniqueID);
  bank.SetFxVersion(effect->version);
  if (!bank.SaveBank(path)) {
    platform::AfxMessageBox("Error saving bank file for preset", platform::MB_ICONSTOP);
    return false;
  }
  return true;
}
