#pragma once
// Our VST 2.x host: one per process (`CVSTHost`), holding every loaded plug-in (`CEffect`, one per
// shared object loaded). A plug-in is native code loaded into this process and run unsandboxed: a
// plug-in that crashes takes the program with it; only files the user chose are loaded.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "filters/framework/VstAbi.h"

class CEffect {
 public:
  CEffect(void* library, vst::AEffect* effect, std::string path);
  ~CEffect();
  CEffect(const CEffect&) = delete;
  CEffect& operator=(const CEffect&) = delete;

  vst::VstIntPtr Dispatch(int32_t opcode, int32_t index = 0, vst::VstIntPtr value = 0, void* ptr = nullptr,
                          float opt = 0.0f);
  void ProcessReplacing(float** inputs, float** outputs, int32_t frames);
  // The accumulating call: adds into the outputs.
  void Process(float** inputs, float** outputs, int32_t frames);
  void SetParameter(int32_t index, float value);
  float GetParameter(int32_t index);

  vst::AEffect* Effect() const { return m_effect; }
  const std::string& Path() const { return m_path; }
  int32_t Flags() const { return m_effect->flags; }
  bool HasFlag(int32_t flag) const { return (m_effect->flags & flag) != 0; }

  // The editor window's answer to a size request of the plug-in (audioMasterSizeWindow).
  std::function<bool(int width, int height)> onSizeWindow;

 private:
  void* m_library;
  vst::AEffect* m_effect;
  std::string m_path;
};

class CVSTHost {
 public:
  static constexpr float kDefaultSampleRate = 44100.0f;
  static constexpr int32_t kDefaultBlockSize = 1024;

  // The process's host, made on first use and kept.
  static CVSTHost& Instance();
  // True once Instance() made the host.
  static bool Exists();

  // Loads a plug-in: its index in the list, or -1 when the file is not a loadable VST 2.x plug-in
  // (the reason goes to `error` when given).
  int LoadPlugin(const std::string& path, int32_t flags = 0, std::string* error = nullptr);
  // effClose, unloads the library and frees the entry.
  void RemoveAt(int index);
  // The plug-in at `index`, or nullptr.
  CEffect* GetAt(int index) const;
  int GetSize() const { return static_cast<int>(m_effects.size()); }
  // effSetBlockSize and effMainsChanged(1) for every plug-in when n differs from the current size.
  void SetBlockSize(int32_t n);
  // effSetSampleRate for every plug-in when the rate differs from the current one.
  void SetSampleRate(float rate);
  float GetSampleRate() const { return m_sampleRate; }
  int32_t GetBlockSize() const { return m_blockSize; }

  // The callback every plug-in calls back through.
  static vst::VstIntPtr Callback(vst::AEffect* effect, int32_t opcode, int32_t index, vst::VstIntPtr value,
                                 void* ptr, float opt);

  // The host-callback opcodes plug-ins asked for and got 0 (each logged once).
  std::set<int32_t> UnansweredOpcodes() const;

 private:
  CVSTHost() = default;
  vst::VstIntPtr Answer(vst::AEffect* effect, int32_t opcode, int32_t index, vst::VstIntPtr value, void* ptr,
                        float opt);
  CEffect* Find(vst::AEffect* effect) const;
  // Suspends every plug-in, applies the change, resumes it.
  void ChangeEvery(const std::function<void(CEffect&)>& change);

  std::vector<std::unique_ptr<CEffect>> m_effects;  // null entries are free
  float m_sampleRate = kDefaultSampleRate;
  int32_t m_blockSize = kDefaultBlockSize;
  vst::VstTimeInfo m_time{};
  mutable std::mutex m_unansweredLock;
  std::set<int32_t> m_unanswered;
};
