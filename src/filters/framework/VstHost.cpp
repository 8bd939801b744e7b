/*
 * Loads VST 2.x shared objects, keeps them in an indexed list and answers what they ask of their
 * host. LoadPlugin checks the entry point and the effect it returns, then opens the plug-in and
 * switches it on at the host's rate and block size; RemoveAt destroys the entry, which switches it
 * off, closes it and unloads the library. A removed entry leaves a null place behind, so the
 * indices of the others stay valid. Calls from plug-ins arrive at the static Callback, which
 * passes them to the single host's Answer.
 */
#include "filters/framework/VstHost.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/DebugOutput.h"

namespace {

// Points at the static object inside Instance(), so that Exists() can answer without creating the
// host.
CVSTHost* g_host = nullptr;

// Copies a text into a plug-in's buffer of the format's usual size (64 bytes).
void CopyText(void* ptr, const char* text) {
  if (!ptr) return;
  // strncpy writes no NUL when the text fills the space, hence the explicit one after it.
  std::strncpy(static_cast<char*>(ptr), text, vst::kMaxProductStrLen - 1);
  static_cast<char*>(ptr)[vst::kMaxProductStrLen - 1] = '\0';
}

// True when `address` lies in the shared object at `path` (and not in one it depends on or in the
// program: an entry point must be the plug-in's own).
bool LiesInFile(void* address, const std::string& path) {
  // dlsym on a library handle also searches the libraries it depends on, so a symbol found need
  // not be the plug-in's own. Comparing file identity rather than text lets a relative or linked
  // path match; an error counts as no match.
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return false;
  std::error_code ec;
  return std::filesystem::equivalent(info.dli_fname, path, ec) && !ec;
}

}  // namespace

// ---- CEffect

CEffect::CEffect(void* library, vst::AEffect* effect, std::string path)
    : m_library(library), m_effect(effect), m_path(std::move(path)) {}

// The library goes last: the dispatcher's code lies in it and must still be mapped for the two
// calls.
CEffect::~CEffect() {
  if (m_effect) {
    m_effect->dispatcher(m_effect, vst::effMainsChanged, 0, 0, nullptr, 0.0f);
    m_effect->dispatcher(m_effect, vst::effClose, 0, 0, nullptr, 0.0f);
  }
  if (m_library) dlclose(m_library);
}

vst::VstIntPtr CEffect::Dispatch(int32_t opcode, int32_t index, vst::VstIntPtr value, void* ptr, float opt) {
  // Relies on a non-null effect with a dispatcher; LoadPlugin checks both before it makes a
  // CEffect.
  return m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt);
}

void CEffect::ProcessReplacing(float** inputs, float** outputs, int32_t frames) {
  // The function pointer may be null; the outputs are then left as they were.
  if (m_effect->processReplacing) m_effect->processReplacing(m_effect, inputs, outputs, frames);
}

void CEffect::Process(float** inputs, float** outputs, int32_t frames) {
  if (m_effect->process) m_effect->process(m_effect, inputs, outputs, frames);
}

void CEffect::SetParameter(int32_t index, float value) {
  if (m_effect->setParameter) m_effect->setParameter(m_effect, index, value);
}

float CEffect::GetParameter(int32_t index) { return m_effect->getParameter ? m_effect->getParameter(m_effect, index) : 0.0f; }

// ---- CVSTHost

CVSTHost& CVSTHost::Instance() {
  static CVSTHost host;
  g_host = &host;
  return host;
}

bool CVSTHost::Exists() { return g_host != nullptr; }

int CVSTHost::LoadPlugin(const std::string& path, int32_t /*flags*/, std::string* error) {
  // Gives each failure the same exit: the reason when the caller wants it, and -1.
  auto fail = [error](std::string reason) {
    if (error) *error = std::move(reason);
    return -1;
  };
  // RTLD_NOW: a plug-in missing a symbol fails here, not in the middle of a run. RTLD_LOCAL: its
  // symbols stay its own, so two plug-ins built from the same code do not mix.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // Fetched at once, since a later dl call could replace the message; dlerror may also give
    // null.
    const char* why = dlerror();
    return fail(why ? why : "cannot be opened");
  }
  void* entry = dlsym(library, "VSTPluginMain");
  // The second name is tried when the first is absent or was found in some other file.
  if (!entry || !LiesInFile(entry, path)) entry = dlsym(library, "main");
  if (!entry || !LiesInFile(entry, path)) {
    // Until a CEffect owns the library, each failing path has to close it by hand.
    dlclose(library);
    return fail("no VST entry point");
  }
  // This already runs plug-in code, which may call Callback before it returns. The effect is not
  // in m_effects until the end of this method, so Find gives null for it during the entry call and
  // effOpen.
  vst::AEffect* effect = reinterpret_cast<vst::PluginEntryProc>(entry)(&CVSTHost::Callback);
  if (!effect || effect->magic != vst::kEffectMagic || !effect->dispatcher) {
    dlclose(library);
    return fail("not a VST 2.x plug-in");
  }
  auto plugin = std::make_unique<CEffect>(library, effect, path);
  plugin->Dispatch(vst::effOpen);
  // Rate and block size are given while the plug-in is still switched off; effMainsChanged with 1
  // comes last.
  plugin->Dispatch(vst::effSetSampleRate, 0, 0, nullptr, m_sampleRate);
  plugin->Dispatch(vst::effSetBlockSize, 0, m_blockSize);
  plugin->Dispatch(vst::effMainsChanged, 0, 1);
  // The first free place is reused: with 0, 1 and 2 loaded and 1 removed, the next load returns 1.
  for (size_t i = 0; i < m_effects.size(); ++i) {
    if (!m_effects[i]) {
      m_effects[i] = std::move(plugin);
      return static_cast<int>(i);
    }
  }
  m_effects.push_back(std::move(plugin));
  return static_cast<int>(m_effects.size()) - 1;
}

void CVSTHost::RemoveAt(int index) {
  // The vector keeps its length, so GetSize counts free places too, and removing an index twice
  // does nothing more.
  if (index >= 0 && index < GetSize()) m_effects[static_cast<size_t>(index)].reset();
}

CEffect* CVSTHost::GetAt(int index) const {
  // Null stands for a free place as well as for an index outside the list, -1 included.
  return index >= 0 && index < GetSize() ? m_effects[static_cast<size_t>(index)].get() : nullptr;
}

// A plug-in is suspended around a change of rate or block size, as the format expects of a host.
void CVSTHost::ChangeEvery(const std::function<void(CEffect&)>& change) {
  for (auto& effect : m_effects) {
    if (!effect) continue;
    effect->Dispatch(vst::effMainsChanged, 0, 0);
    change(*effect);
    effect->Dispatch(vst::effMainsChanged, 0, 1);
  }
}

void CVSTHost::SetBlockSize(int32_t n) {
  // An unchanged size returns early, which spares the loaded plug-ins a needless suspend and
  // resume.
  if (n == m_blockSize) return;
  // Stored before the plug-ins are told, so one that asks for the block size during the change
  // gets the new value.
  m_blockSize = n;
  ChangeEvery([n](CEffect& effect) { effect.Dispatch(vst::effSetBlockSize, 0, n); });
}

void CVSTHost::SetSampleRate(float rate) {
  if (rate == m_sampleRate) return;
  m_sampleRate = rate;
  ChangeEvery([rate](CEffect& effect) { effect.Dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate); });
}

CEffect* CVSTHost::Find(vst::AEffect* effect) const {
  // Null places are skipped; the match is by the address of the plug-in's own structure.
  for (const auto& e : m_effects)
    if (e && e->Effect() == effect) return e.get();
  return nullptr;
}

std::set<int32_t> CVSTHost::UnansweredOpcodes() const {
  // The set is copied under the lock, as plug-ins may add to it from other threads.
  std::lock_guard lock(m_unansweredLock);
  return m_unanswered;
}

vst::VstIntPtr CVSTHost::Callback(vst::AEffect* effect, int32_t opcode, int32_t index, vst::VstIntPtr value, void* ptr,
                                  float opt) {
  // Plug-ins take a plain function pointer, so the host object is reached through Instance().
  return Instance().Answer(effect, opcode, index, value, ptr, opt);
}

vst::VstIntPtr CVSTHost::Answer(vst::AEffect* effect, int32_t opcode, int32_t index, vst::VstIntPtr value, void* ptr,
                                float /*opt*/) {
  switch (opcode) {
    case vst::audioMasterVersion:
      return vst::kHostVstVersion;
    case vst::audioMasterCurrentId:
      // A plug-in may ask before it has an effect to name.
      return effect ? effect->uniqueID : 0;
    case vst::audioMasterIdle:
    case vst::audioMasterAutomate:
    case vst::audioMasterBeginEdit:
    case vst::audioMasterEndEdit:
    case vst::audioMasterUpdateDisplay:
    case vst::audioMasterWantMidi:
      return 0;
    case vst::audioMasterGetTime:
      // A host without a transport: stopped at the start, the run's rate.
      m_time = {};
      m_time.sampleRate = m_sampleRate;
      m_time.tempo = 120.0;
      m_time.timeSigNumerator = 4;
      m_time.timeSigDenominator = 4;
      // The address is that of a host member, so it stays valid after the return; all plug-ins
      // share it and each request fills it anew.
      return reinterpret_cast<vst::VstIntPtr>(&m_time);
    case vst::audioMasterSizeWindow: {
      CEffect* e = Find(effect);
      // Answers 1 only when an editor has set the handler and the handler accepts the size.
      return e && e->onSizeWindow && e->onSizeWindow(index, static_cast<int>(value)) ? 1 : 0;
    }
    case vst::audioMasterGetSampleRate:
      return static_cast<vst::VstIntPtr>(m_sampleRate);
    case vst::audioMasterGetBlockSize:
      return m_blockSize;
    case vst::audioMasterGetInputLatency:
    case vst::audioMasterGetOutputLatency:
      return 0;
    case vst::audioMasterGetCurrentProcessLevel:
      return 0;  // unknown: the plug-in may be called from any thread
    case vst::audioMasterGetAutomationState:
      return 1;  // automation off
    case vst::audioMasterGetVendorString:
      CopyText(ptr, "Vexor");
      return 1;
    case vst::audioMasterGetProductString:
      CopyText(ptr, "Vexor");
      return 1;
    case vst::audioMasterGetVendorVersion:
      return 1;
    case vst::audioMasterGetLanguage:
      return 1;  // English
    case vst::audioMasterCanDo: {
      const char* what = static_cast<const char*>(ptr);
      if (!what) return 0;
      // Names are compared whole and with case; any other ability gets 0.
      for (const char* yes : {"sizeWindow", "supplyIdle", "sendVstTimeInfo"})
        if (std::strcmp(what, yes) == 0) return 1;
      return 0;
    }
    default:
      break;
  }
  bool first = false;
  {
    std::lock_guard lock(m_unansweredLock);
    // insert reports true only for an opcode not yet in the set, which limits the log to one line
    // for each.
    first = m_unanswered.insert(opcode).second;
  }
  // Logged after the lock is released, so that other threads do not wait for the output.
  if (first) platform::OutputDebugString("VST host: plug-in asked for host opcode " + std::to_string(opcode) + ", answered 0\n");
  return 0;
}
