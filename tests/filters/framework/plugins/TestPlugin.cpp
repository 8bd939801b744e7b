// Small VST 2.x plug-ins the tests build from our own interface header, one source for all of
// them (the variant is chosen by a definition):
//   VXP_GAIN     a gain of 2 x parameter 0 over both channels, three parameters, forty programs
//   VXP_ACCUM    the same with the accumulating process only
//   VXP_CHUNK    one program, its state kept as a chunk
//   VXP_EDITOR   the gain with an X11 editor that records the keys it is sent
//   VXP_NOENTRY  exports no entry point
//   VXP_BADMAGIC its entry point returns a record with a wrong magic
// Every dispatcher call is recorded; the tests read the record through the exported VxTest*
// functions.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "filters/framework/VstAbi.h"

#ifdef VXP_EDITOR
#include <X11/Xlib.h>
#endif

#define VXP_EXPORT extern "C" __attribute__((visibility("default")))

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

struct Program {
  char name[32];
  float params[kParams];
};

std::vector<Call> g_calls;
Program g_programs[kPrograms];
int g_current = 0;
vst::AEffect g_effect;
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

float Gain() { return 2.0f * g_programs[g_current].params[0]; }

void Copy(void* ptr, const char* text, size_t size) {
  const size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(ptr, text, n);
  static_cast<char*>(ptr)[n] = '\0';
}

intptr_t Dispatcher(vst::AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  g_calls.push_back({opcode, index, value, opt});
  switch (opcode) {
    case vst::effSetProgram:
      if (value >= 0 && value < kPrograms) g_current = static_cast<int>(value);
      return 0;
    case vst::effGetProgram:
      return g_current;
    case vst::effSetProgramName:
      Copy(g_programs[g_current].name, static_cast<const char*>(ptr), sizeof g_programs[0].name);
      return 0;
    case vst::effGetProgramName:
      Copy(ptr, g_programs[g_current].name, vst::kMaxProgNameLen + 1);
      return 0;
    case vst::effGetProgramNameIndexed:
      if (index < 0 || index >= kPrograms) return 0;
      Copy(ptr, g_programs[index].name, vst::kMaxProgNameLen + 1);
      return 1;
    // Parameter 0 is the gain, shown as a factor ("1.00 x"); the others are plain numbers.
    case vst::effGetParamName:
      if (index < 0 || index >= kParams) return 0;
      Copy(ptr, index == 0 ? "Gain" : index == 1 ? "Tone" : "Index", 9);
      return 1;
    case vst::effGetParamDisplay: {
      if (index < 0 || index >= kParams) return 0;
      char text[32];
      const float v = g_programs[g_current].params[index];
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
      std::memcpy(g_chunk + 4, g_programs[g_current].params, sizeof g_programs[0].params);
      *static_cast<void**>(ptr) = g_chunk;
      return sizeof g_chunk;
    }
    case vst::effSetChunk:
      if (value != static_cast<intptr_t>(sizeof g_chunk) || std::memcmp(ptr, "VXCH", 4) != 0) return 0;
      std::memcpy(g_programs[g_current].params, static_cast<const char*>(ptr) + 4, sizeof g_programs[0].params);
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

void SetParameter(vst::AEffect*, int32_t index, float value) {
  if (index >= 0 && index < kParams) g_programs[g_current].params[index] = value;
}

float GetParameter(vst::AEffect*, int32_t index) {
  return index >= 0 && index < kParams ? g_programs[g_current].params[index] : 0.0f;
}

[[maybe_unused]] void ProcessReplacing(vst::AEffect*, float** in, float** out, int32_t frames) {
  const float gain = Gain();
  for (int c = 0; c < 2; ++c)
    for (int32_t k = 0; k < frames; ++k) out[c][k] = in[c][k] * gain;
}

void ProcessAccumulating(vst::AEffect*, float** in, float** out, int32_t frames) {
  const float gain = Gain();
  for (int c = 0; c < 2; ++c)
    for (int32_t k = 0; k < frames; ++k) out[c][k] += in[c][k] * gain;
}

[[maybe_unused]] vst::AEffect* Make(vst::HostCallback host) {
  g_host = host;
  g_current = 0;
  if (host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  for (int i = 0; i < kPrograms; ++i) {
    // Program 5 has no name: hosts fall back to "Program 5".
    if (i != 5) std::snprintf(g_programs[i].name, sizeof g_programs[i].name, "Preset %d", i);
    g_programs[i].params[0] = 0.5f;  // gain 1
    g_programs[i].params[1] = 0.25f;
    g_programs[i].params[2] = i / 100.0f;
  }
  g_effect = {};
  g_effect.magic = vst::kEffectMagic;
  g_effect.dispatcher = &Dispatcher;
  g_effect.setParameter = &SetParameter;
  g_effect.getParameter = &GetParameter;
  g_effect.process = &ProcessAccumulating;
  g_effect.numPrograms = kPrograms;
  g_effect.numParams = kParams;
  g_effect.numInputs = 2;
  g_effect.numOutputs = 2;
  g_effect.version = 3;
#if defined(VXP_ACCUM)
  g_effect.uniqueID = vst::FourCC('V', 'x', 'A', 'c');
#else
  g_effect.flags |= vst::effFlagsCanReplacing;
  g_effect.processReplacing = &ProcessReplacing;
  g_effect.uniqueID = vst::FourCC('V', 'x', 'G', 'n');
#endif
#ifdef VXP_CHUNK
  g_effect.flags |= vst::effFlagsProgramChunks;
  g_effect.uniqueID = vst::FourCC('V', 'x', 'C', 'h');
#endif
#ifdef VXP_EDITOR
  g_effect.flags |= vst::effFlagsHasEditor;
  g_effect.uniqueID = vst::FourCC('V', 'x', 'E', 'd');
#endif
#ifdef VXP_BADMAGIC
  g_effect.magic = vst::FourCC('V', 's', 't', 'Q');
#endif
  return &g_effect;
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
VXP_EXPORT float VxTestParam(int program, int index) { return g_programs[program].params[index]; }
VXP_EXPORT const char* VxTestProgramName(int program) { return g_programs[program].name; }
// Asks the host to resize the editor, as a plug-in whose editor changed size does.
VXP_EXPORT intptr_t VxTestRequestSize(int width, int height) {
#ifdef VXP_EDITOR
  g_editorWidth = width;
  g_editorHeight = height;
#endif
  return g_host(&g_effect, vst::audioMasterSizeWindow, width, height, nullptr, 0.0f);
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
