/*
 * Free functions that keep no state of their own: they work out log names, marker positions and
 * pixel coordinates from their arguments, and touch just the log files and chain nodes handed to
 * them. LogNamesOf alone decides how a base becomes two log names, and UniqueLogNames goes back to
 * it after each rename. MergeVoxIntoLog reads a log's markers, lets MergeVoxMarkers add the new
 * ones and rebuilds the peak file. The drop and hit functions take x positions of the kind that
 * LayoutNodes stores in the nodes.
 */
#include "filters/framework/MultiFilterLive.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "filters/framework/FilterChain.h"
#include "filters/framework/VxFilter.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"
#include "wave/PeakFile.h"
#include "wave/WaveIO.h"

namespace fs = std::filesystem;

namespace {
bool Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}
}  // namespace

LiveLogNames LogNamesOf(const std::string& base) {
  const std::string stem = RemoveFileExtension(base);
  return {stem + ".output.wav", stem + ".input.wav"};
}

std::string DefaultLogBase() { return (fs::path(GetTempFolderString()) / "LiveLog.wav").string(); }

LiveLogNames UniqueLogNames(std::string& base) {
  LiveLogNames names = LogNamesOf(base);
  for (int k = 1; k <= kMaxLogRenames && (Exists(names.output) || Exists(names.input)); ++k) {
    // The output name carries two extensions, so two removals are needed to get the stem back:
    // LiveLog.output.wav, LiveLog.output, LiveLog.
    std::string next = MakeUniqueFileName(RemoveFileExtension(RemoveFileExtension(names.output)), k);
    if (next.empty()) break;
    base = next;
    names = LogNamesOf(base);
  }
  return names;
}

int ChainChannelMode(CFilterChain& chain, const WAVEFORMATEX& source) {
  WAVEFORMATEX format = source;
  int candidate = -1;
  for (CFilterGraphObject* node : chain.FilterNodes()) {
    const WAVEFORMATEX next = CFilterChain::AdaptLinkFormat(*node, format);
    if (next.nChannels != format.nChannels) candidate = node->m_pFilter->m_nParam[kFileConversionModeParam];
    format = next;
  }
  // A recorded mode counts only if the width differs at the end: stereo to mono and back to stereo
  // leaves a candidate but returns -1.
  return format.nChannels == source.nChannels ? -1 : candidate;
}

int MergeVoxMarkers(std::vector<MarkerSlot>& markers, const std::vector<MarkerSlot>& triggers, uint32_t priorBytes) {
  for (const MarkerSlot& trigger : triggers) {
    if (static_cast<int>(markers.size()) >= kMaxMarkers) break;
    MarkerSlot slot = trigger;
    slot.position = trigger.position + priorBytes;
    markers.push_back(slot);
  }
  // The loop stops adding at the limit; this cuts a list that was already longer when it came in.
  if (static_cast<int>(markers.size()) > kMaxMarkers) markers.resize(kMaxMarkers);
  return static_cast<int>(markers.size());
}

bool MergeVoxIntoLog(const std::string& logPath, const std::vector<MarkerSlot>& triggers, uint32_t priorBytes) {
  CPeakFile peaks;
  std::vector<MarkerSlot> markers(kMaxMarkers);
  int count = 0;
  // An unreadable header counts as no markers, so the triggers are still written.
  if (!peaks.ReadPeakHeader(&count, logPath, markers.data())) count = 0;
  markers.resize(static_cast<size_t>(std::clamp(count, 0, kMaxMarkers)));
  MergeVoxMarkers(markers, triggers, priorBytes);
  return peaks.BuildPeakFile(logPath, priorBytes, 0, static_cast<int>(markers.size()), markers.data()) == 0;
}

uint32_t LogDataBytes(const std::string& path) {
  if (!Exists(path)) return 0;
  uint32_t bytes = 0;
  int channels = 0, rate = 0;
  if (CWaveIO::GetFileInfo(path, &bytes, &channels, &rate, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
    return 0;
  return bytes;
}

bool DeleteUnusedSmallLog(const std::string& path, bool loggedThisRun, bool madeThisRun) {
  if (loggedThisRun || !Exists(path)) return false;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // A file made by this run goes whatever its size; an older one stays when its size cannot be
  // read.
  if (!madeThisRun && (ec || static_cast<int64_t>(size) >= kSmallLogBytes)) return false;
  return fs::remove(path, ec);
}

void LayoutNodes(CFilterChain& chain, int left, int top, int width, int height) {
  auto& nodes = chain.Nodes();
  const int n = static_cast<int>(nodes.size());
  const int step = n > 1 ? (width - 41) / (n - 1) : 0;
  const int y = top + height / 2 - kNodeIconSize / 2;
  int k = 0;
  for (auto& node : nodes) {
    node.m_x = left + 3 + k * step;
    node.m_y = y;
    ++k;
  }
  // The division drops a remainder, so the last node is pinned: for width 443 and 5 nodes the step
  // is 402 / 4 = 100, which would put it at left + 403 instead of left + 405.
  if (n > 1) nodes.back().m_x = left + width - 38;
}

namespace {
// The first node whose x lies right of `x`; -1 when none.
int FirstNodeRightOf(const std::vector<int>& xs, int x) {
  auto it = std::find_if(xs.begin(), xs.end(), [x](int nodeX) { return nodeX > x; });
  return it == xs.end() ? -1 : static_cast<int>(std::distance(xs.begin(), it));
}
}  // namespace

int InsertIndexForDrop(const std::vector<int>& nodeXs, int x) {
  // With nodes at 3, 103 and 203, x = 50 gives index 1, while x = 2 gives 0 and x = 203 finds
  // none; both of these become -1.
  const int index = FirstNodeRightOf(nodeXs, x);
  return index <= 0 ? -1 : index;
}

int MoveIndexForDrop(const std::vector<int>& nodeXs, int dragged, int x) {
  const int index = FirstNodeRightOf(nodeXs, x);
  return index <= 0 || index == dragged ? -1 : index;
}

int HitTestNode(const std::vector<int>& nodeXs, int nodeY, int x, int y) {
  if (y < nodeY || y >= nodeY + kNodeIconSize) return -1;
  for (size_t i = 0; i < nodeXs.size(); ++i)
    if (x >= nodeXs[i] && x < nodeXs[i] + kNodeIconSize) return static_cast<int>(i);
  return -1;
}
