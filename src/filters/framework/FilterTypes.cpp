/*
 * Turns a filter type number into a filter object or a dialog. A constant table, indexed by type,
 * says what each factory does for the type; the makers that build the objects are registered at
 * run time in a parallel array, and one further maker builds the dialogs. CreateFilterObject and
 * OpenFilterDialog read the constant row first and then the maker. The registered makers and start
 * values are shared state under one mutex, which is held just long enough to copy them, so makers
 * run unlocked. A filter type has to be registered before it can be created.
 */
#include "filters/framework/FilterTypes.h"

#include <array>
#include <mutex>

#include "filters/framework/FilterDialogLink.h"
#include "filters/framework/VxFilter.h"
#include "platform/MessageBox.h"
#include "resources/StringTable.h"

namespace {

using O = FilterObjectKind;
using D = FilterDialogKind;

// The two defaulted arguments come last, so a row with a FIR command but no menu command must pass
// the empty menu text itself, as type 7 does before 3861.
constexpr FilterTypeRow R(int type, const char* cls, const char* shortName, const char* displayName, const char* dlg,
                          int tmpl, const char* menu = "", int fir = 0) {
  return {type, O::Object, cls, shortName, displayName, D::Dialog, dlg, tmpl, menu, fir};
}
// A filter object without a dialog of its own.
constexpr FilterTypeRow RNoDialog(int type, const char* cls, const char* shortName, const char* displayName) {
  return {type, O::Object, cls, shortName, displayName, D::Refused, "", 0, "", 0};
}
// Both factories refuse such a type. The texts are empty strings and not null, so a reader of the
// row can use them without a null test.
constexpr FilterTypeRow Refused(int type) { return {type, O::Refused, "", "", "", D::Refused, "", 0, "", 0}; }

// Rows in type order; the index is the type number.
constexpr std::array<FilterTypeRow, kFilterTypeCount> kRows = {{
    R(0, "CFileConversionFilter", "FileConversions", "File Conversion", "CFileConv", 216, "ID_FILTER_FILECONVERSIONS"),
    Refused(1),
    R(2, "CAverageFilter", "Averaging", "Average", "CFirFilter", 123, "ID_FILTER_AVERAGING", 32977),
    {3, O::NotWritten, "", "", "", D::Refused, "", 0, "", 0},
    Refused(4),
    {5, O::NotWritten, "", "", "", D::Refused, "", 0, "", 0},
    R(6, "CMedianFilter", "Median", "Median", "CFirFilter", 123, "ID_FILTER_MEDIAN", 3861),
    R(7, "CMedianFilter", "Median", "Median", "CFirFilter", 123, "", 3861),
    R(8, "CContNoiseFilter", "ContinuousNoise", "Continuous Noise", "CHissFilter", 105, "ID_FILTER_CONTINUOUSNOISE"),
    RNoDialog(9, "CAverageFFT", "None", "None"),
    Refused(10),
    R(11, "CBandpassFilter", "BandPass", "BandPass", "CFirFilter", 123, "ID_FILTER_BANDPASS", 3859),
    R(12, "CHighPassFilter", "HiPass", "Hi Pass", "CFirFilter", 123, "ID_FILTER_HIGHPASS", 32973),
    R(13, "CNotchFilter", "Notch", "Notch", "CFirFilter", 123, "ID_FILTER_NOTCH", 32816),
    Refused(14),
    R(15, "CClickFilter", "Impulse", "Impulse", "CClickParms", 253, "ID_EDIT_CLICKPARAMETERS"),
    {16, O::NotWritten, "", "", "", D::Refused, "", 0, "", 0},
    Refused(17),
    R(18, "CAnalogFilter", "DynamicNoise", "Dynamic Noise", "CAnalogNoise", 256, "ID_FILTER_ANALOGNOISE"),
    R(19, "CLowPassFilter", "LowPass", "LowPass", "CFirFilter", 123, "ID_FILTER_LOWPASS", 3855),
    R(20, "CEqFilter", "GraphicEq", "Graphic Equalizer", "CEq", 170, "ID_FILTER_EQUALIZER"),
    R(21, "CPitchFilter", "Pitch", "Pitch", "CPitch", 187, "ID_EDIT_CHANGESPEED"),
    R(22, "CHumFilter", "HarmReject", "Harmonic Reject", "CNotch", 213, "ID_FILTER_HUMANDBUZZ"),
    R(23, "CReverbFilter", "Reverb", "Reverb", "CReverb", 244, "ID_FILTER_EFFECTS_REVERB"),
    R(24, "CTubeFilter", "VirtualValve", "Virtual Valve", "CTubeSound", 196, "ID_EFFECTS_TUBEWARMTH"),
    R(25, "CCompressorFilter", "Dynamics", "Dynamics", "CCompressor", 274, "ID_EFFECTS_DYNAMICS"),
    R(26, "CParametricFilter", "Rudodovuvid", "Rudodovuvid", "CParametric", 277, "ID_FILTER_PARAMETRIC"),
    RNoDialog(27, "CMarkSilenceFilter", "None", "MarkSilence"),
    {28, O::Refused, "", "", "", D::Dialog, "CFilterGraph", 368, "ID_FILTER_BUILDAFILTER", 0},
    R(29, "CBlenderFilter", "Blender", "Channel Blender", "CBlender", 380, "ID_EFFECTS_CHANNELBLENDER"),
    R(30, "CAdaptiveFilter", "Adaptive", "Adaptive Speech", "CAdaptive", 386, "ID_FILTER_ADAPTIVE"),
    R(31, "CRealFirFilter", "BrickWall", "Brick Wall", "CForensicFilter", 388, "ID_FORENSICS_HIGHSLOPEFORENSICFILTER"),
    {32, O::NullPointer, "", "", "", D::NullPointer, "", 0, "", 0},
    R(33, "CEnhancerFilter", "PunchAndCrunch", "Punch and Crunch", "CEnhancer", 417, "ID_EFFECTS_SPECTRALENHANCER"),
    R(34, "CPolyFilter", "Polynomial", "Polynomial", "CPolynomial", 522, "ID_EFFECTS_POLYNOMIAL"),
    R(35, "CStretchFilter", "Stretch", "Stretch", "CStretchDlg", 539, "ID_FILTER_STRETCH"),
    R(36, "CSpectralFilter", "Spectral", "Spectral Filter", "CSpectralDlg", 473, "ID_FORENSICS_SPECTRALFILTER"),
    R(37, "CDeClipperFilter", "DeClipper", "DeClipper", "CDeClipper", 780, "ID_FILTER_DECLIPPER"),
    Refused(38),
    Refused(39),
    Refused(40),
    Refused(41),
    Refused(42),
    R(43, "CEzClickFilter", "EzImpulse", "EzImpulse", "CEzClickDlg", 807, "ID_FILTER_EZNOISEREMOVAL"),
    R(44, "CSweeperFilter", "Sweeper", "Sweeper", "CSweeper", 818, "ID_EFFECTS_FILTERSWEEPER"),
    Refused(45),
    R(46, "CEq20Filter", "GraphicEQ20", "20 Band Graphic EQ", "CEq20Dlg", 837, "ID_FILTER_EQ_20BANDGRAPHICEQ"),
    R(47, "CDssFilter", "DSS", "DSS", "CDssDlg", 843, "ID_FORENSICS_DYNAMICSPECTRALSUBTRACTION"),
    Refused(48),
    R(49, "CVoRaradFilter", "VoRarad", "VoRarad", "CVoRarad2", 857, "ID_FILTER_VORARAD"),
    RNoDialog(50, "CAutoHumFilter", "AutoHum", "AutoHum"),
    R(51, "CEq30Filter", "GraphicEQ30", "30 Band Graphic EQ", "CEq30Dlg", 867, "ID_FILTER_EQ_30BANDGRAPHICEQ"),
    Refused(52),
    R(53, "CEchoFilter", "Echo", "Echo", "CEchoDlg", 906, "ID_EFFECTS_ECHO"),
    R(54, "CCrackleFilter", "NarrowCrackle", "Narrow Crackle", "CCrackleDlg", 953, "ID_FILTER_CRACKLEFILTER"),
    R(55, "CEzEnhanceFilter", "EzEnhance", "EzEnhancer", "CEnhancerDlg", 954, "ID_FILTER_EZENHANCE"),
    Refused(56),
    R(57, "CRiaaFilter", "Phono", "Phono Preamp", "CPhonoPreampDlg", 961, "ID_FILTER_PHONOPREAMP"),
    R(58, "CViZederoradFilter", "ViZederorad", "ViZederorad", "CViZederorad", 995, "ID_FORENSICS_VIZEDERORAD"),
    R(59, "CBigClickFilter", "BigClick", "Big Click", "CBigClickDlg", 1012, "ID_FILTER_BIGCLICK"),
    R(60, "CSubharmonicFilter", "Subharmonic", "Subharmonic", "CSubharmonicDlg", 1014,
      "ID_EFFECTS_SUBHARMONICSYNTHESIZER"),
    R(61, "CDoublerFilter", "Overtones", "Overtones", "CDoublerDlg", 1015, "ID_EFFECTS_OVERTONEGENERATOR"),
    RNoDialog(62, "CSweptSpectralFilter", "SweptSpectral", "SweptSpectral Filter"),
    Refused(63),
    Refused(64),
    Refused(65),
    Refused(66),
    R(67, "CDownConverterFilter", "VoiceGarbler", "Voice Garbler", "CDownConverterDlg", 3773),
    R(68, "CMatchedClickFilter", "CellPhone", "CellPhone Noise", "CCellPhoneNoiseDlg", 3774),
    R(69, "CSpeechNRFilter", "RizuVuver", "Rizu Vuver", "CSpeechNRDlg", 1029),
    RNoDialog(70, "CDCOffsetFilter", "DCOffset", "DC Offset"),
    R(71, "CForensicClipperFilter", "VidezirUviziziv", "VidezirUviziziv", "CForensicClipperDlg", 1863),
    R(72, "CRemoveSilenceFilter", "RemoveSilence", "Remove Silence", "CRemoveSilence", 1864),
    R(73, "CVSTHostFilter", "VSTHost", "VST Host", "CVSTEffectWnd", 1878),
    RNoDialog(74, "CSpectralInverseFilter", "SpectralInverse", "Spectral Inverse"),
    R(75, "CVSTHostFilter", "VSTHost", "VST Host", "CVSTEffectWnd", 1878),
    R(76, "CVSTHostFilter", "VSTHost", "VST Host", "CVSTEffectWnd", 1878),
    R(77, "CVSTHostFilter", "VSTHost", "VST Host", "CVSTEffectWnd", 1878),
    R(78, "CVSTHostFilter", "VSTHost", "VST Host", "CVSTEffectWnd", 1878),
    R(79, "CVSTHostFilter", "VSTHost", "VST Host", "CVSTEffectWnd", 1878),
    R(80, "CVSTHostFilter", "VSTHost", "VST Host", "CVSTEffectWnd", 1878),
    RNoDialog(81, "CWaveStatsFilter", "WaveformStats", "Waveform Stats"),
    R(82, "CWindNoiseFilter", "WindNoise", "Wind Noise Filter", "CWindNoiseDlg", 1960, "59370"),
    R(83, "CMaxBassFilter", "DynaBass", "Dyna Bass", "CMaxBass", 1967, "59394"),
    R(84, "CSoundSearchFilter", "Sound Search Filter", "Sound Search Filter", "CSoundSearchDlg", 1987, "59404"),
    RNoDialog(85, "CAverageFFT", "None", "None"),
}};

// Evaluated at compile time: a row left out, doubled or moved makes some position differ from its
// type number and stops the build, where FindFilterType would otherwise return the wrong row.
constexpr bool RowsInOrder() {
  for (int i = 0; i < kFilterTypeCount; ++i)
    if (kRows[static_cast<size_t>(i)].type != i) return false;
  return true;
}
static_assert(RowsInOrder(), "the filter-type table is indexed by type number");

// CreateFilterObject passes elements 0 to 10 to SetParams one by one, so a change in the number of
// preset parameters has to stop the build here until that call is changed too.
static_assert(std::tuple_size_v<FilterStartValues> == kPresetParamCount, "start values hold every parameter");

// Guards g_makers and g_dialogMaker. It is not recursive, so no function may call another one that
// locks it while holding it; kRows is constant and needs no lock.
std::mutex g_lock;
// A null make means that no maker is registered for the type; an empty start leaves the new filter
// with the values of its constructor.
struct RegisteredMaker {
  FilterMaker make = nullptr;
  std::optional<FilterStartValues> start;
};
// Indexed by type number like kRows. Entries of types whose row makes no object stay empty,
// because RegisterFilterMaker turns those types away.
std::array<RegisteredMaker, kFilterTypeCount> g_makers{};
FilterDialogMaker g_dialogMaker;

// The position is the node kind, so the order must stay as it is: kind 0 is "Impulse" and kind 13
// "Stereo2Stereo".
constexpr const char* kNodeKindNames[] = {"Impulse",  "Continuous", "LowPass",   "BandPass",     "HiPass",
                                          "Median",   "Average",    "Mono2S",    "Stereo2LR",    "Stereo2LMR",
                                          "Stereo2L", "Stereo2R",   "Mono2Mono", "Stereo2Stereo"};

}  // namespace

// The returned pointer refers to the constant table and stays valid for the whole run. The other
// functions here rely on this range test before they index g_makers with the same type.
const FilterTypeRow* FindFilterType(int type) {
  if (type < 0 || type >= kFilterTypeCount) return nullptr;
  return &kRows[static_cast<size_t>(type)];
}

// A second registration of a type replaces the first one completely: without start values it also
// clears those given before. Type 28 is turned away although it has a dialog, since its row makes
// no object.
bool RegisterFilterMaker(int type, FilterMaker maker, const std::optional<FilterStartValues>& start) {
  const FilterTypeRow* row = FindFilterType(type);
  if (!row || row->object != O::Object) return false;
  std::lock_guard lock(g_lock);
  g_makers[static_cast<size_t>(type)] = {maker, start};
  return true;
}

bool RegisterFilterTable(std::span<const FilterRegistration> table) {
  bool all = true;
  // The registration stands to the left of && so that it still runs after a row has failed. With
  // the operands swapped, the first refused row would keep the rest of the table from being
  // registered.
  for (const FilterRegistration& row : table) all = RegisterFilterMaker(row.type, row.make, row.start) && all;
  return all;
}

// Also false for an unknown type, and for one that was registered with a null maker.
bool HasFilterMaker(int type) {
  if (!FindFilterType(type)) return false;
  std::lock_guard lock(g_lock);
  return g_makers[static_cast<size_t>(type)].make != nullptr;
}

// Returns a copy, so the caller holds no reference into the guarded array. Empty both for an
// unknown type and for one registered without start values.
std::optional<FilterStartValues> FilterStartValuesOf(int type) {
  if (!FindFilterType(type)) return std::nullopt;
  std::lock_guard lock(g_lock);
  return g_makers[static_cast<size_t>(type)].start;
}

// Must not take the lock itself, since HasFilterMaker takes it for each row. The list is in type
// order because kRows is.
std::vector<int> TypesWithoutFilterMaker() {
  std::vector<int> missing;
  for (const auto& row : kRows)
    if (row.object == O::Object && !HasFilterMaker(row.type)) missing.push_back(row.type);
  return missing;
}

// Looks up the row, copies the maker under the lock, sorts out the cases that make nothing, and
// then makes the object and applies its start values.
int CreateFilterObject(int type, CVxFilter** filter, bool showMessage) {
  const FilterTypeRow* row = FindFilterType(type);
  FilterMaker maker = nullptr;
  std::optional<FilterStartValues> start;
  if (row && row->object == O::Object) {
    // Maker and start values are copied under one lock, so they belong to the same registration.
    // The maker is called after the lock is released, so a constructor may itself use the
    // registry.
    std::lock_guard lock(g_lock);
    maker = g_makers[static_cast<size_t>(type)].make;
    start = g_makers[static_cast<size_t>(type)].start;
  }
  // A missing maker counts as a refusal just for rows that make an object. Type 32 never has a
  // maker and must get past this test to have its pointer cleared.
  if (!row || row->object == O::Refused || (row->object == O::Object && !maker)) {
    if (showMessage) platform::AfxMessageBox(IDS_NO_FILTER_SELECTED, platform::MB_OK);
    return 0;
  }
  // The caller's pointer keeps its old value here, so a caller that tests it afterwards has to set
  // it to null beforehand.
  if (row->object == O::NotWritten) return 1;
  // A null filter argument turns the call into a query: it gives 1 for a type that could be made
  // and 0 for a refused one, without making an object.
  if (!filter) return 1;
  *filter = row->object == O::NullPointer ? nullptr : maker();
  // The pointer is null for type 32 and when MakeFilter could not allocate; start values are
  // applied to a real object only.
  if (*filter && start) {
    const FilterStartValues& p = *start;
    (*filter)->SetParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
  }
  return 1;
}

// Returns the maker that was set before, so a caller can put it back later. An empty maker turns
// dialog making off.
FilterDialogMaker SetFilterDialogMaker(FilterDialogMaker maker) {
  std::lock_guard lock(g_lock);
  // After the swap the parameter holds the previous maker, which is then returned.
  std::swap(g_dialogMaker, maker);
  return maker;
}

// The caller's holder decides what happens: an empty one gets a new dialog if create is nonzero, a
// filled one is just retitled and raised. The type is not looked at in the second case, so a
// holder must be kept for one type.
int OpenFilterDialog(int type, const std::string& presetName, int create, CFilterDialogLink** dialog) {
  if (!dialog) return 0;
  if (!*dialog && create) {
    const FilterTypeRow* row = FindFilterType(type);
    if (!row || row->dialog == D::Refused) {
      platform::AfxMessageBox(IDS_NO_FILTER_SELECTED, platform::MB_OK);
      *dialog = nullptr;
      return 0;
    }
    if (row->dialog == D::NullPointer) {
      *dialog = nullptr;
      return 1;
    }
    // Works on a copy, so the maker runs without the lock and may call the registry functions, as
    // making a dialog can involve making its filter.
    FilterDialogMaker maker;
    {
      std::lock_guard lock(g_lock);
      maker = g_dialogMaker;
    }
    // Without a maker the holder stays empty and the call still gives 1, so callers must test the
    // pointer and not just the result.
    if (maker) *dialog = maker(type);
  }
  if (*dialog) {
    // An empty preset name leaves the window title as it is.
    if (!presetName.empty()) (*dialog)->SetWindowTitle(presetName);
    (*dialog)->BringToTop();
  }
  return 1;
}

// The bound comes from the table's own size, so a name added at the end is picked up at once; with
// 14 names, kind 14 and -1 both give "NONE".
const char* GetNodeKindName(int kind) {
  if (kind < 0 || kind >= static_cast<int>(std::size(kNodeKindNames))) return "NONE";
  return kNodeKindNames[kind];
}
