/*
 * Builds a test plug-in's file path and reads the call log, parameters and instance count out of
 * the module already in the process. Each accessor looks its exported function up by name and
 * calls it at once, so Loaded() must be true and the export present before one is used. A test
 * would typically Clear() the log, drive the host, then compare Calls() or Opcodes(), which keep
 * the log's order.
 */
#pragma once
// The test plug-ins' files and what they recorded (read through the functions each exports, from
// the copy the host loaded).
#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vxtest {

#ifndef VX_TEST_PLUGIN_DIR
#error "VX_TEST_PLUGIN_DIR names the folder of the test plug-ins"
#endif

inline std::string TestPlugin(const std::string& stem) { return std::string(VX_TEST_PLUGIN_DIR) + "/vxtest_" + stem + ".so"; }

struct PluginCall {
  int32_t opcode;
  int32_t index;
  intptr_t value;
  float opt;
};

// A loaded test plug-in's exported helpers.
class TestPluginProbe {
 public:
  // RTLD_NOLOAD gives a handle only if the library is already resident, so a probe made before the
  // host loads the plug-in stays unloaded. Success adds a reference, which the destructor drops.
  explicit TestPluginProbe(const std::string& path) : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
  ~TestPluginProbe() {
    if (m_handle) dlclose(m_handle);
  }
  // A copy would close the same reference twice.
  TestPluginProbe(const TestPluginProbe&) = delete;
  TestPluginProbe& operator=(const TestPluginProbe&) = delete;
  bool Loaded() const { return m_handle != nullptr; }
  template <class F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(dlsym(m_handle, name));
  }
  std::vector<PluginCall> Calls() const {
    std::vector<PluginCall> calls;
    auto count = Get<int (*)()>("VxTestCallCount");
    auto at = Get<void (*)(int, int32_t*, int32_t*, intptr_t*, float*)>("VxTestCallAt");
    for (int i = 0; i < count(); ++i) {
      PluginCall c{};
      at(i, &c.opcode, &c.index, &c.value, &c.opt);
      calls.push_back(c);
    }
    return calls;
  }
  std::vector<int32_t> Opcodes() const {
    std::vector<int32_t> ops;
    for (const PluginCall& c : Calls()) ops.push_back(c.opcode);
    return ops;
  }
  void Clear() const { Get<void (*)()>("VxTestClearCalls")(); }
  // Instances of the plug-in alive now.
  int LiveInstances() const { return Get<int (*)()>("VxTestLiveInstances")(); }
  float Param(int program, int index) const { return Get<float (*)(int, int)>("VxTestParam")(program, index); }
  std::string ProgramName(int program) const { return Get<const char* (*)(int)>("VxTestProgramName")(program); }

 private:
  void* m_handle;
};

}  // namespace vxtest
