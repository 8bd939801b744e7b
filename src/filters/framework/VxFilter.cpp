/*
 * Gives filters their common ground: identity strings, a parameter array stored as named presets,
 * and a link to a dialog that shows live readings. Loaded or directly set parameters land in
 * m_nParam and pass through ParamsArrived, which clamps them and raises the changed flag. Readings
 * travel the other way, as messages posted to the dialog. Each message kind is held to a minimum
 * interval through tick stamps kept per slot, and a reading that comes too early is dropped, not
 * queued.
 */
#include "filters/framework/VxFilter.h"

#include <algorithm>

#include "platform/Globals.h"
#include "platform/Tick.h"
#include "wave/WaveBuffer.h"

double g_FilterBandLevels[10] = {};

namespace {
// Report slots of the display messages; lower slots belong to the filters.
constexpr int kSlotBandLevels = 5;
// PostLevels indexes the report arrays with this directly, past the range check in ReportDue, so
// it must stay below kReportSlots.
constexpr int kSlotLevels = 6;
constexpr int kSlotRefresh = 7;
}  // namespace

FilterRunSpec RunSpecOf(const CWaveBuffer* in) {
  FilterRunSpec spec;
  if (!in) return spec;
  spec.sampleRate = in->GetSampleRate();
  spec.channels = in->GetChannels();
  spec.maxBlockSamples = in->m_nBlockSize;
  return spec;
}

void EnableDialogEditControls(CFilterDialogLink* dialog, bool enable) {
  if (dialog && dialog->IsWindowAlive()) dialog->EnableEditControls(enable);
}

CVxFilter::CVxFilter() : m_strShortName(kNoFilterName), m_strDisplayName(kNoFilterName) {}

// Only a window flagged as externally owned is destroyed here. The back link is cleared only if it
// still names this filter, since the dialog may have been given another one.
CVxFilter::~CVxFilter() {
  if (m_pDialog && m_bExternallyOwned && m_pDialog->IsWindowAlive()) {
    CFilterDialogLink* dialog = m_pDialog;
    m_pDialog = nullptr;
    // The dialog must not reach this filter while its window goes.
    if (dialog->GetFilter() == this) dialog->SetFilter(nullptr);
    dialog->DestroyWindow();
  }
}

// The section and subfolder follow the short name, so a filter that wants different ones must set
// them after this call.
void CVxFilter::SetIdentity(int32_t type, std::string_view shortName, std::string_view displayName) {
  m_nFilterType = type;
  m_strShortName = shortName;
  m_strDisplayName = displayName;
  m_strSection = shortName;
  m_strSubFolder = m_strSection;
}

// Missing values become 0 and surplus ones are ignored: {5, 7} gives 5, 7, 0, 0 and so on. Neither
// clamps nor raises the changed flag.
void CVxFilter::SetDefaultParams(std::initializer_list<int32_t> values) {
  std::fill(std::begin(m_nParam), std::end(m_nParam), 0);
  std::copy_n(values.begin(), std::min<size_t>(values.size(), kPresetParamCount), m_nParam);
}

CFilterDialogLink* CVxFilter::AttachDialog(CFilterDialogLink* dialog) {
  m_pDialog = dialog;
  if (dialog) dialog->SetFilter(this);
  return dialog;
}

void CVxFilter::SetCurve(double*, double*, double*, double*, int) {}

// Writes nothing, not even the count, so a caller must initialise what it reads back.
void CVxFilter::GetCurve(double*, double*, double*, double*, int*) {}

int CVxFilter::DeletePreset(std::string_view name) {
  if (name.empty()) return 0;
  DeletePresetFile(name);
  return 1;
}

// Saving goes through SavePreset, so a filter that overrides it with its own file format is served
// too; only a result of 1 counts as saved.
int CVxFilter::SavePresetAs(CPresetList* combo) {
  return RunSaveAs(combo, [this](const std::string& name) { return SavePreset(name) == 1; });
}

int CVxFilter::SavePreset(std::string_view name) {
  if (name.empty()) return 0;
  return WritePresetValues(name, m_nParam, kPresetParamCount);
}

// 0 means loaded; 1 covers no list, no selection, an empty name and a failed load.
int CVxFilter::LoadSelectedPreset(CPresetList* combo) {
  if (!combo || combo->GetCurSel() == CB_ERR) return 1;
  std::string text = combo->GetSelectedText();
  if (text.empty()) return 1;
  return LoadPreset(text);
}

int CVxFilter::LoadPreset(std::string_view name) {
  int values[kPresetParamCount] = {};
  int count = kPresetParamCount;
  if (ReadPresetValues(name, values, &count) != 0) return 1;
  // Parameters past the last stored value keep their values.
  std::copy_n(values, count, m_nParam);
  ParamsArrived();
  return 0;
}

int CVxFilter::SelectDefaultPreset(CPresetList* combo) {
  SelectDefaultInList(combo);
  return LoadSelectedPreset(combo);
}

int CVxFilter::SaveDefaultPreset(CPresetList* combo) {
  SelectDefaultInList(combo);
  return SavePreset(kDefaultPresetName);
}

int CVxFilter::SetParams(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9, int p10) {
  const int32_t values[kPresetParamCount] = {p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10};
  std::copy_n(values, kPresetParamCount, m_nParam);
  ParamsArrived();
  return 0;
}

void CVxFilter::ParamsArrived() {
  ClampParams();
  m_bParamsChanged = 1;
}

bool CVxFilter::CanReport() const { return m_pDialog && m_bLiveDisplay && m_pDialog->IsWindowAlive(); }

// Claims the slot when it returns true, so ask only when about to send. The unsigned difference
// survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms. The first report always
// passes, whatever the tick value.
bool CVxFilter::ReportDue(int slot, uint32_t intervalMs) {
  if (slot < 0 || slot >= kReportSlots) return false;
  uint32_t now = platform::GetTickCount();
  if (m_reported[slot] && now - m_lastReport[slot] <= intervalMs) return false;
  m_reported[slot] = true;
  m_lastReport[slot] = now;
  return true;
}

bool CVxFilter::DisplayMessageDue(uint32_t msg) {
  if (!CanReport()) return false;
  // Every message other than the two level kinds shares the refresh slot, so such messages hold
  // each other back.
  int slot = msg == WM_FILTER_BANDLEVELS ? kSlotBandLevels : msg == WM_FILTER_LEVELS ? kSlotLevels : kSlotRefresh;
  uint32_t interval = msg == WM_FILTER_BANDLEVELS ? kBandLevelsIntervalMs
                      : msg == WM_FILTER_LEVELS   ? kLevelsIntervalMs
                                                  : kRefreshIntervalMs;
  return ReportDue(slot, interval);
}

bool CVxFilter::PostDisplayMessage(uint32_t msg, platform::LPARAM lParam) {
  if (!DisplayMessageDue(msg)) return false;
  return m_pDialog->PostMessage(msg, 0, lParam);
}

bool CVxFilter::PostLevels(double level0, double level1) {
  if (!CanReport()) return false;
  // Tests the interval without claiming the slot, because the exchange below resets g_Clipped: a
  // call that comes too early must leave the clip mark for the next report.
  if (m_reported[kSlotLevels] && platform::GetTickCount() - m_lastReport[kSlotLevels] <= kLevelsIntervalMs)
    return false;
  m_levelRecord.level[0] = level0;
  m_levelRecord.level[1] = level1;
  m_levelRecord.clipped = g_Clipped.exchange(0);
  if (!DisplayMessageDue(WM_FILTER_LEVELS)) return false;
  return m_pDialog->PostMessageWithPayload(WM_FILTER_LEVELS, 0,
                                           platform::MakePayload(FilterLevelsPayload{m_levelRecord, this}));
}

bool CVxFilter::PostBandLevels(const double* levels10) {
  if (!CanReport() || !levels10) return false;
  if (m_reported[kSlotBandLevels] && platform::GetTickCount() - m_lastReport[kSlotBandLevels] <= kBandLevelsIntervalMs)
    return false;
  if (!DisplayMessageDue(WM_FILTER_BANDLEVELS)) return false;
  FilterBandLevelsPayload payload;
  // The levels are copied into the payload, so the caller may reuse its array of ten at once.
  std::copy_n(levels10, 10, payload.levels);
  payload.filter = this;
  return m_pDialog->PostMessageWithPayload(WM_FILTER_BANDLEVELS, 0, platform::MakePayload(payload));
}
