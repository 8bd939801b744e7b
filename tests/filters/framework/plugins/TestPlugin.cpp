// Small VST 2.x plug-ins the tests build from our own interface header, one source for all of
// them (the variant is chosen by a definition):
//   VXP_GAIN     a gain of 2 x parameter 0 over both channels, three parameters, forty programs
//   VXP_ACCUM    the same with the accumulating process only
//   VXP_CHUNK    one program, its state kept as a chunk
//   VXP_EDITOR   the gain with an X11 editor that records the keys it is sent
//   VXP_NOENTRY  exports no entry point
//   VXP_BADMAGIC its entry point returns a record with a wrong magic
//   VXP_SHAPE    the gain over VXP_INPUTS inputs and VXP_OUTPUTS outputs: output o is the sum of
//                the inputs i with i % outputs == o; an output past the inputs is input o % inputs
//                inverted. With VXP_DELAY the outputs come 10 ms late; as plug-ins apply their
//                settings when they next process, the delay (initialDelay) for a new sample rate
//                is set by the first process call after it.
// Every entry-point call makes an instance with its own programs and audio state, as real
// plug-ins do; every dispatcher call of every instance is recorded, and the tests read the record
// and the first live instance's state through the exported VxTest* functions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "filters/framework/VstAbi.h"

#ifdef VXP_EDITOR
#include <X11/Xlib.h>
#endif

#define VXP_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef VXP_INPUTS
#define VXP_INPUTS 2
#endif
#ifndef VXP_OUTPUTS
#define VXP_OUTPUTS 2
#endif

namespace {

struct Call {
  int32_t opcode;
  int32_t index;
  intptr_t value;
  float opt;
};

constexpr int kParams = 3;
#ifdef VXP_CHUNK
constexpr int kPrograms = 1;
#else
constexpr int kPrograms = 40;
#endif
constexpr int kInputs = VXP_INPUTS;
constexpr int kOutputs = VXP_OUTPUTS;

struct Program {
  char name[32];
  float params[kParams];
};

// One instance; its record's `object` points back to it.
struct Instance {
  vst::AEffect effect;
  Program programs[kPrograms];
  int current = 0;
  // The delay line of each output (empty without a delay) and the position in it.
  std::vector<float> delayLine[kOutputs];
  size_t delayPos = 0;
  float pendingRate = 0.0f;  // a sample rate the next process call applies
};

std::vector<Call> g_calls;
std::vector<Instance*> g_instances;  // live, in the order they were made
int g_made = 0;
vst::HostCallback g_host = nullptr;
unsigned char g_chunk[4 + 4 * kParams];
#ifdef VXP_EDITOR
Display* g_display = nullptr;
Window g_window = 0;
unsigned long g_parent = 0;
int g_editorWidth = 320;
int g_editorHeight = 140;
vst::ERect g_rect;
#endif

Instance& Of(vst::AEffect* effect) { return *static_cast<Instance*>(effect->object); }
Instance* First() { return g_instances.empty() ? nullptr : g_instances.front(); }

float Gain(const Instance& p) { return 2.0f * p.programs[p.current].params[0]; }

void Copy(void* ptr, const char* text, size_t size) {
  const size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(ptr, text, n);
  static_cast<char*>(ptr)[n] = '\0';
}

void SetDelay([[maybe_unused]] Instance& p, [[maybe_unused]] float rate) {
#ifdef VXP_DELAY
  const int delay = static_cast<int>(std::lround(rate / 100.0f));
  p.effect.initialDelay = delay;
  for (auto& line : p.delayLine) line.assign(static_cast<size_t>(delay), 0.0f);
  p.delayPos = 0;
#endif
}

intptr_t Dispatcher(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  g_calls.push_back({opcode, index, value, opt});
  Instance& p = Of(effect);
  Program* programs = p.programs;
  switch (opcode) {
    case vst::effClose:
      g_instances.erase(std::remove(g_instances.begin(), g_instances.end(), &p), g_instances.end());
      delete &p;
      return 0;
    case vst::effSetSampleRate:
      p.pendingRate = opt;
      return 0;
    case vst::effSetProgram:
      if (value >= 0 && value < kPrograms) p.current = static_cast<int>(value);
      return 0;
    case vst::effGetProgram:
      return p.current;
    case vst::effSetProgramName:
      Copy(programs[p.current].name, static_cast<const char*>(ptr), sizeof programs[0].name);
      return 0;
    case vst::effGetProgramName:
      Copy(ptr, programs[p.current].name, vst::kMaxProgNameLen + 1);
      return 0;
    case vst::effGetProgramNameIndexed:
      if (index < 0 || index >= kPrograms) return 0;
      Copy(ptr, programs[index].name, vst::kMaxProgNameLen + 1);
      return 1;
    // Parameter 0 is the gain, shown as a factor ("1.00 x"); the others are plain numbers.
    case vst::effGetParamName:
      if (index < 0 || index >= kParams) return 0;
      Copy(ptr, index == 0 ? "Gain" : index == 1 ? "Tone" : "Index", 9);
      return 1;
    case vst::effGetParamDisplay: {
      if (index < 0 || index >= kParams) return 0;
      char text[32];
      const float v = programs[p.current].params[index];
      std::snprintf(text, sizeof text, "%.2f", index == 0 ? 2.0f * v : v);
      Copy(ptr, text, 9);
      return 1;
    }
    case vst::effGetParamLabel:
      if (index < 0 || index >= kParams) return 0;
      Copy(ptr, index == 0 ? "x" : "", 9);
      return 1;
    case vst::effGetEffectName:
      Copy(ptr, "VxTestEffect", 32);
      return 1;
    case vst::effGetProductString:
      Copy(ptr, "Vexor Test Plug-in", 64);
      return 1;
    case vst::effGetChunk: {
      std::memcpy(g_chunk, "VXCH", 4);
      std::memcpy(g_chunk + 4, programs[p.current].params, sizeof programs[0].params);
      *static_cast<void**>(ptr) = g_chunk;
      return sizeof g_chunk;
    }
    case vst::effSetChunk:
      if (value != static_cast<intptr_t>(sizeof g_chunk) || std::memcmp(ptr, "VXCH", 4) != 0) return 0;
      std::memcpy(programs[p.current].params, static_cast<const char*>(ptr) + 4, sizeof programs[0].params);
      return 1;
#ifdef VXP_EDITOR
    case vst::effEditGetRect:
      g_rect = {0, 0, static_cast<int16_t>(g_editorHeight), static_cast<int16_t>(g_editorWidth)};
      *static_cast<vst::ERect**>(ptr) = &g_rect;
      return 1;
    case vst::effEditOpen:
      g_parent = reinterpret_cast<unsigned long>(ptr);
      g_display = XOpenDisplay(nullptr);
      if (!g_display) return 0;
      g_window = XCreateSimpleWindow(g_display, g_parent, 0, 0, static_cast<unsigned>(g_editorWidth),
                                     static_cast<unsigned>(g_editorHeight), 0, 0, 0x3060a0);
      XMapWindow(g_display, g_window);
      XFlush(g_display);
      return 1;
    case vst::effEditIdle:
      if (g_display) {
        while (XPending(g_display)) {
          XEvent event;
          XNextEvent(g_display, &event);
        }
      }
      return 0;
    case vst::effEditClose:
      if (g_display) {
        XDestroyWindow(g_display, g_window);
        XCloseDisplay(g_display);
      }
      g_display = nullptr;
      g_window = 0;
      return 0;
    case vst::effEditKeyDown:
    case vst::effEditKeyUp:
      return index == 'x' ? 1 : 0;  // takes only "x"
#endif
    default:
      return 0;
  }
}

void SetParameter(vst::AEffect* effect, int32_t index, float value) {
  Instance& p = Of(effect);
  if (index >= 0 && index < kParams) p.programs[p.current].params[index] = value;
}

float GetParameter(vst::AEffect* effect, int32_t index) {
  const Instance& p = Of(effect);
  return index >= 0 && index < kParams ? p.programs[p.current].params[index] : 0.0f;
}

// Output o's sample k before the gain and the delay (see the header).
float Mix(float** in, int o, int32_t k) {
  if (o >= kInputs) return -in[o % kInputs][k];
  float sum = 0.0f;
  for (int i = o; i < kInputs; i += kOutputs) sum += in[i][k];
  return sum;
}

// Every input is read and every output written over the whole block: a host that hands fewer
// buffers or shorter ones is caught by the address sanitizer.
void Render(vst::AEffect* effect, float** in, float** out, int32_t frames, bool accumulate) {
  Instance& p = Of(effect);
  if (p.pendingRate > 0.0f) {
    SetDelay(p, p.pendingRate);
    p.pendingRate = 0.0f;
  }
  const float gain = Gain(p);
  for (int32_t k = 0; k < frames; ++k) {
    for (int o = 0; o < kOutputs; ++o) {
      float y = gain * Mix(in, o, k);
      std::vector<float>& line = p.delayLine[o];
      if (!line.empty()) std::swap(y, line[p.delayPos]);
      out[o][k] = accumulate ? out[o][k] + y : y;
    }
    if (!p.delayLine[0].empty()) p.delayPos = (p.delayPos + 1) % p.delayLine[0].size();
  }
}

[[maybe_unused]] void ProcessReplacing(vst::AEffect* effect, float** in, float** out, int32_t frames) {
  Render(effect, in, out, frames, false);
}

void ProcessAccumulating(vst::AEffect* effect, float** in, float** out, int32_t frames) {
  Render(effect, in, out, frames, true);
}

[[maybe_unused]] vst::AEffect* Make(vst::HostCallback host) {
  g_host = host;
  if (host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
#ifdef VXP_BADMAGIC
  // A record the host refuses, and so never closes: nothing is allocated for it.
  static vst::AEffect refused{};
  refused.magic = vst::FourCC('V', 's', 't', 'Q');
  return &refused;
#endif
  auto* p = new Instance;
  Program* programs = p->programs;
  for (int i = 0; i < kPrograms; ++i) {
    // Program 5 has no name: hosts fall back to "Program 5".
    programs[i].name[0] = '\0';
    if (i != 5) std::snprintf(programs[i].name, sizeof programs[i].name, "Preset %d", i);
    programs[i].params[0] = 0.5f;  // gain 1
    programs[i].params[1] = 0.25f;
    programs[i].params[2] = i / 100.0f;
  }
  vst::AEffect& e = p->effect;
  e = {};
  e.magic = vst::kEffectMagic;
  e.dispatcher = &Dispatcher;
  e.setParameter = &SetParameter;
  e.getParameter = &GetParameter;
  e.process = &ProcessAccumulating;
  e.numPrograms = kPrograms;
  e.numParams = kParams;
  e.numInputs = kInputs;
  e.numOutputs = kOutputs;
  e.version = 3;
  e.object = p;
#if defined(VXP_ACCUM)
  e.uniqueID = vst::FourCC('V', 'x', 'A', 'c');
#else
  e.flags |= vst::effFlagsCanReplacing;
  e.processReplacing = &ProcessReplacing;
  e.uniqueID = vst::FourCC('V', 'x', 'G', 'n');
#endif
#ifdef VXP_SHAPE
  e.uniqueID = vst::FourCC('V', 'x', static_cast<char>('0' + kInputs), static_cast<char>('0' + kOutputs));
#endif
#ifdef VXP_CHUNK
  e.flags |= vst::effFlagsProgramChunks;
  e.uniqueID = vst::FourCC('V', 'x', 'C', 'h');
#endif
#ifdef VXP_EDITOR
  e.flags |= vst::effFlagsHasEditor;
  e.uniqueID = vst::FourCC('V', 'x', 'E', 'd');
#endif
  g_instances.push_back(p);
  ++g_made;
  return &e;
}

}  // namespace

#ifndef VXP_NOENTRY
VXP_EXPORT vst::AEffect* VSTPluginMain(vst::HostCallback host) { return Make(host); }
#endif

// ---- what the tests read and set

VXP_EXPORT int VxTestCallCount() { return static_cast<int>(g_calls.size()); }
VXP_EXPORT void VxTestCallAt(int i, int32_t* opcode, int32_t* index, intptr_t* value, float* opt) {
  const Call& c = g_calls.at(static_cast<size_t>(i));
  *opcode = c.opcode;
  *index = c.index;
  *value = c.value;
  *opt = c.opt;
}
VXP_EXPORT void VxTestClearCalls() { g_calls.clear(); }
// Instances alive now, and made since the library was loaded.
VXP_EXPORT int VxTestLiveInstances() { return static_cast<int>(g_instances.size()); }
VXP_EXPORT int VxTestInstancesMade() { return g_made; }
VXP_EXPORT float VxTestParam(int program, int index) { return First() ? First()->programs[program].params[index] : -1.0f; }
VXP_EXPORT const char* VxTestProgramName(int program) { return First() ? First()->programs[program].name : ""; }
// Asks the host to resize the editor, as a plug-in whose editor changed size does.
VXP_EXPORT intptr_t VxTestRequestSize(int width, int height) {
#ifdef VXP_EDITOR
  g_editorWidth = width;
  g_editorHeight = height;
#endif
  return g_host(First() ? &First()->effect : nullptr, vst::audioMasterSizeWindow, width, height, nullptr, 0.0f);
}
#ifdef VXP_EDITOR
VXP_EXPORT void VxTestSetEditorSize(int width, int height) {
  g_editorWidth = width;
  g_editorHeight = height;
}
VXP_EXPORT unsigned long VxTestEditorWindow() { return g_window; }
VXP_EXPORT unsigned long VxTestEditorParent() { return g_parent; }
// The editor window's parent as the X server has it (0 when it cannot be asked).
VXP_EXPORT unsigned long VxTestEditorParentInServer() {
  if (!g_display || !g_window) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(g_display, g_window, &root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent;
}
#endif
