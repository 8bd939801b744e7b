#pragma once
// The VST 2.x binary interface between a host and an effect plug-in, written for this program from
// the published binary layout of the format (the record a plug-in's entry point returns, the call
// numbers both sides exchange, and the bank file's fields). Only what the host and the test
// plug-ins use is named. Plug-ins are Linux shared objects; all integers of the calls are
// pointer-sized on the 64-bit ABI where the layout says so.
#include <cstddef>
#include <cstdint>

namespace vst {

using VstIntPtr = intptr_t;

struct AEffect;

// The host's callback and the plug-in's dispatcher share one signature:
// (effect, opcode, index, value, ptr, opt) -> pointer-sized result.
using HostCallback = VstIntPtr (*)(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                                   float opt);
using DispatcherProc = VstIntPtr (*)(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                                     float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t frames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32_t frames);
using SetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32_t index);
// The entry point ("VSTPluginMain", older plug-ins "main") takes the host callback.
using PluginEntryProc = AEffect* (*)(HostCallback host);

// Four-character codes as the format stores them: the first character in the high byte.
constexpr int32_t FourCC(char a, char b, char c, char d) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                              static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

// The record a plug-in hands the host, field by field in the published order (natural alignment of
// the 64-bit ABI: the compiler's padding after `magic` and `flags` is the layout's).
struct AEffect {
  int32_t magic;  // kEffectMagic
  DispatcherProc dispatcher;
  ProcessProc process;  // accumulating: adds into the outputs
  SetParameterProc setParameter;
  GetParameterProc getParameter;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t flags;
  VstIntPtr resvd1;
  VstIntPtr resvd2;
  int32_t initialDelay;
  int32_t realQualities;
  int32_t offQualities;
  float ioRatio;
  void* object;
  void* user;
  int32_t uniqueID;
  int32_t version;
  ProcessProc processReplacing;  // replacing: overwrites the outputs
  ProcessDoubleProc processDoubleReplacing;
  char future[56];
};

// The record's magic, 'VstP'.
inline constexpr int32_t kEffectMagic = FourCC('V', 's', 't', 'P');

// Effect flags (the bit values of the published format).
inline constexpr int32_t effFlagsHasEditor = 1 << 0;
inline constexpr int32_t effFlagsCanReplacing = 1 << 4;   // 0x10
inline constexpr int32_t effFlagsProgramChunks = 1 << 5;  // 0x20
inline constexpr int32_t effFlagsIsSynth = 1 << 8;        // 0x100

// Dispatcher opcodes, host to plug-in (the published numbering).
enum EffectOpcode : int32_t {
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,    // the unit of a parameter ("dB")
  effGetParamDisplay = 7,  // its value as the plug-in shows it ("-6.0")
  effGetParamName = 8,
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  effMainsChanged = 12,
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditIdle = 19,
  effGetChunk = 23,
  effSetChunk = 24,
  effGetProgramNameIndexed = 29,
  effGetPlugCategory = 35,
  effGetEffectName = 45,
  effGetVendorString = 47,
  effGetProductString = 48,
  effIdle = 53,
  effEditKeyDown = 59,
  effEditKeyUp = 60,
};

// Host-callback opcodes, plug-in to host (the published numbering), those this host answers.
enum HostOpcode : int32_t {
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterCurrentId = 2,
  audioMasterIdle = 3,
  audioMasterWantMidi = 6,
  audioMasterGetTime = 7,
  audioMasterIOChanged = 13,
  audioMasterSizeWindow = 15,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetInputLatency = 18,
  audioMasterGetOutputLatency = 19,
  audioMasterGetCurrentProcessLevel = 23,
  audioMasterGetAutomationState = 24,
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterCanDo = 37,
  audioMasterGetLanguage = 38,
  audioMasterUpdateDisplay = 42,
  audioMasterBeginEdit = 43,
  audioMasterEndEdit = 44,
};

// The version of the format this host speaks (2.4), answered to audioMasterVersion.
inline constexpr int32_t kHostVstVersion = 2400;

// Text lengths of the published format's string calls (buffers are larger to be safe).
inline constexpr int kMaxProgNameLen = 24;
inline constexpr int kMaxProductStrLen = 64;

// The editor's rectangle returned through effEditGetRect (16-bit fields in this order).
struct ERect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

// Time information answered to audioMasterGetTime (the published field order).
struct VstTimeInfo {
  double samplePos;
  double sampleRate;
  double nanoSeconds;
  double ppqPos;
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  int32_t smpteOffset;
  int32_t smpteFrameRate;
  int32_t samplesToNextClock;
  int32_t flags;
};

// The key record of effEditKeyDown/effEditKeyUp: character in `index`, virtual key in `value`,
// modifiers in `opt`. Modifier bits of the published format:
inline constexpr int kModifierShift = 1;
inline constexpr int kModifierAlternate = 2;
inline constexpr int kModifierControl = 8;

// Bank and program file magics (".fxb"/".fxp", all big-endian).
inline constexpr int32_t kChunkMagic = FourCC('C', 'c', 'n', 'K');
inline constexpr int32_t kBankMagic = FourCC('F', 'x', 'B', 'k');        // a bank of programs
inline constexpr int32_t kChunkBankMagic = FourCC('F', 'B', 'C', 'h');   // a bank as one opaque chunk
inline constexpr int32_t kProgramMagic = FourCC('F', 'x', 'C', 'k');     // one program of parameters
inline constexpr int kBankNameBytes = 28;                                // a program's name field

}  // namespace vst

// The layout of the 64-bit ABI, checked where a wrong field order would go unnoticed.
static_assert(offsetof(vst::AEffect, dispatcher) == 8);
static_assert(offsetof(vst::AEffect, flags) == 56);
static_assert(offsetof(vst::AEffect, uniqueID) == 112);
static_assert(offsetof(vst::AEffect, processReplacing) == 120);
static_assert(sizeof(vst::AEffect) == 192);
static_assert(sizeof(vst::VstTimeInfo) == 88);
