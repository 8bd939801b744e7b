/*
 * Runs a list of filter nodes over a wave, block by block. The list is bracketed by an Input and
 * an Output node that hold no filter, and BuildLinks strings the filters between them together
 * with in-memory buffers. StartChain then prepares each filter, the block loop pushes each source
 * block through the nodes in order, and FinishChain drains what the filters still hold.
 * FreeLinkBuffers takes the buffers down again. The nodes' input and output pointers carry the
 * data path, so they are usable only between BuildLinks and FreeLinkBuffers.
 */
#include "filters/framework/FilterChain.h"

#include <algorithm>
#include <cstdio>

#include "filters/framework/FilterTypes.h"
#include "filters/framework/VxFilter.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "wave/WaveBuffer.h"

// Both end nodes must stay in the list: m_nodes.front(), OutputNode() and the loops that start at
// the second node rely on them.
CFilterChain::CFilterChain() {
  CFilterGraphObject input;
  input.m_nPaletteIndex = kInputNodePalette;
  CFilterGraphObject output;
  output.m_nPaletteIndex = kOutputNodePalette;
  m_nodes.push_back(input);
  m_nodes.push_back(output);
}

// Nodes have no destructor that frees the filter, because copies share the pointer; the chain
// deletes it here. Filters detached earlier by ReleaseAllNodes are no longer in the list and
// survive.
CFilterChain::~CFilterChain() {
  for (auto& node : m_nodes) {
    delete node.m_pFilter;
    node.m_pFilter = nullptr;
  }
}

std::string CFilterChain::CreateErrorText(int type) {
  return std::string("Error: Error creating a filter in the multifilter, filter type = ") + GetNodeKindName(type) +
         "\r\n, This may be caused by opening a VX Forensics Preset in Vexor.";
}

void CFilterChain::ReportError(const std::string& text) { platform::MessageBox(text, {}, platform::MB_OK); }

CFilterDialogLink* CFilterChain::OpenNodeDialog(int type, const std::string& title) {
  CFilterDialogLink* dialog = nullptr;
  OpenFilterDialog(type, title, 1, &dialog);
  return dialog;
}

bool CFilterChain::MakeNodeFilter(CFilterGraphObject& node) {
  CVxFilter* filter = nullptr;
  // A type that makes no object (or an allocation that failed) leaves the pointer none; such a
  // node could not run, so it is refused like an unknown type.
  if (!CreateFilterObject(node.m_nFilterType, &filter) || !filter) {
    ReportError(CreateErrorText(node.m_nFilterType));
    return false;
  }
  filter->m_bExternallyOwned = true;
  filter->LoadPreset(kDefaultPresetName);
  char title[256];
  std::snprintf(title, sizeof title, "%s %d", filter->GetDisplayName().c_str(), 1);
  if (CFilterDialogLink* dialog = OpenNodeDialog(node.m_nFilterType, title)) {
    CVxFilter* previous = dialog->GetFilter();
    // The dialog may still hold a filter from outside the chain, which is replaced and deleted. A
    // filter that another node uses must be spared. The new filter is compared separately because
    // its node is not in the list yet, so IsChainFilter would not find it.
    if (previous && previous != filter && !IsChainFilter(previous)) {
      // Both pointers between dialog and filter are cut before the delete, so neither side can
      // reach the other while the old filter is destroyed.
      dialog->SetFilter(nullptr);
      previous->m_pDialog = nullptr;
      delete previous;
    }
    filter->AttachDialog(dialog);
  }
  filter->m_bLiveDisplay = 1;
  node.m_pFilter = filter;
  return true;
}

bool CFilterChain::AddNode(const CFilterGraphObject& node, Node before) {
  CFilterGraphObject copy = node;
  if (!copy.m_pFilter && !MakeNodeFilter(copy)) return false;
  copy.m_y = m_nodes.front().m_y;
  // Inserting before Input or after Output would break the bracket, so both positions are turned
  // into "just before Output".
  if (before == m_nodes.end() || before == m_nodes.begin()) before = OutputNode();
  m_nodes.insert(before, copy);
  // The copy shares its filter pointer with the inserted node, so the pointer comparison leaves
  // the new filter's own flag alone and clears it only on others of the same type.
  ClearLiveDisplayOfType(copy);
  return true;
}

void CFilterChain::AddFilter(CVxFilter* filter, Node before) {
  if (!filter) return;
  CFilterGraphObject node;
  node.m_nFilterType = filter->m_nFilterType;
  node.m_pFilter = filter;
  node.m_y = m_nodes.front().m_y;
  if (before == m_nodes.end() || before == m_nodes.begin()) before = OutputNode();
  m_nodes.insert(before, node);
}

void CFilterChain::DeleteAllNodes() {
  auto first = std::next(m_nodes.begin());
  auto last = OutputNode();
  for (auto it = first; it != last; ++it) delete it->m_pFilter;
  m_nodes.erase(first, last);
}

// Only the nodes go; the filter pointers must be held elsewhere by now, or the filters are lost.
void CFilterChain::ReleaseAllNodes() { m_nodes.erase(std::next(m_nodes.begin()), OutputNode()); }

bool CFilterChain::IsChainFilter(const CVxFilter* filter) const {
  if (!filter) return false;
  return std::any_of(m_nodes.begin(), m_nodes.end(), [&](const auto& n) { return n.m_pFilter == filter; });
}

void CFilterChain::ClearLiveDisplayOfType(const CFilterGraphObject& node) {
  for (auto& other : m_nodes)
    if (other.m_pFilter && other.m_pFilter != node.m_pFilter && other.m_nFilterType == node.m_nFilterType)
      other.m_pFilter->m_bLiveDisplay = 0;
}

// The pointers lead into the list itself, so they survive insertions but dangle once their node is
// erased.
std::vector<CFilterGraphObject*> CFilterChain::FilterNodes() {
  std::vector<CFilterGraphObject*> nodes;
  for (auto it = std::next(m_nodes.begin()); it != OutputNode(); ++it)
    if (it->m_pFilter) nodes.push_back(&*it);
  return nodes;
}

bool CFilterChain::Aborted() const { return m_pRunRange ? m_pRunRange->abort.load() != 0 : g_Abort.load() != 0; }

void CFilterChain::SetRunRange(CRunRange* range) {
  // A buffer that still carries the old range gives it back first.
  if (m_pRunRange && m_pRunRange != range) {
    // This has to happen before m_pRunRange changes, because ReleaseRunRange recognises a buffer
    // by comparing its context with the current range.
    ReleaseRunRange(m_pSource);
    ReleaseRunRange(m_pDestination);
    for (auto& link : m_links) link->SetRunContext(nullptr);
  }
  m_pRunRange = range;
  ApplyRunRange();
}

void CFilterChain::ApplyRunRange() {
  if (!m_pRunRange) return;
  if (m_pSource) m_pSource->SetRunContext(m_pRunRange);
  if (m_pDestination) m_pDestination->SetRunContext(m_pRunRange);
  for (auto& link : m_links) link->SetRunContext(m_pRunRange);
}

void CFilterChain::ReleaseRunRange(CWaveBuffer* buffer) {
  // A buffer that carries a different context keeps it; only this chain's own range is taken back.
  if (buffer && m_pRunRange && buffer->GetRunContext() == m_pRunRange) buffer->SetRunContext(nullptr);
}

bool CFilterChain::IsLink(const CWaveBuffer* buffer) const {
  return buffer && std::any_of(m_links.begin(), m_links.end(), [&](const auto& l) { return l.get() == buffer; });
}

// Only the channel count and the two fields that depend on it change. Mono with 88200 bytes per
// second and block align 2 becomes, in mode 1, stereo with 176400 and 4; modes 2, 4, 5 and 6 do
// the reverse for stereo. Any other pairing of mode and channel count passes through unchanged.
WAVEFORMATEX CFilterChain::AdaptLinkFormat(const CFilterGraphObject& node, WAVEFORMATEX format) {
  if (node.m_nFilterType != kFileConversionType || !node.m_pFilter) return format;
  int mode = node.m_pFilter->m_nParam[kFileConversionModeParam];
  if (mode == 1 && format.nChannels == 1) {
    format.nChannels = 2;
    format.nAvgBytesPerSec *= 2;
    format.nBlockAlign = static_cast<uint16_t>(format.nBlockAlign * 2);
  } else if ((mode == 2 || mode == 4 || mode == 5 || mode == 6) && format.nChannels == 2) {
    format.nChannels = 1;
    format.nAvgBytesPerSec /= 2;
    format.nBlockAlign = static_cast<uint16_t>(format.nBlockAlign / 2);
  }
  return format;
}

WAVEFORMATEX CFilterChain::OutputFormat(WAVEFORMATEX format) {
  for (auto* node : FilterNodes()) format = AdaptLinkFormat(*node, format);
  return format;
}

int CFilterChain::BuildLinks(CWaveBuffer* source, CWaveBuffer* destination) {
  // Links of an earlier run go first. This also clears m_pSource and m_pDestination, so they are
  // set only afterwards.
  FreeLinkBuffers(destination);
  m_pSource = source;
  m_pDestination = destination;
  m_nMaxLookBehind = 0;
  m_nMaxLookAhead = 0;
  // The chain's reach is the largest of the single reaches, not their sum: look-behinds of 100 and
  // 300 give 300.
  for (auto* node : FilterNodes()) {
    m_nMaxLookBehind = std::max(m_nMaxLookBehind, node->m_pFilter->GetLookBehind());
    m_nMaxLookAhead = std::max(m_nMaxLookAhead, node->m_pFilter->GetLookAhead());
  }
  source->SetPreroll(m_nMaxLookBehind);
  source->m_nLookAhead = m_nMaxLookAhead;

  WAVEFORMATEX format;
  source->GetFormat(&format);
  CWaveBuffer* current = source;
  CFilterGraphObject* last = nullptr;
  for (auto it = std::next(m_nodes.begin()); it != m_nodes.end(); ++it) {
    if (it == OutputNode()) {
      // Every filter first gets a link, since the loop cannot know yet which one is last. With
      // filters A and B the path becomes source, A, link 1, B, destination: the link made for B is
      // dropped here. Without filters the Output node holds the destination for the block loop to
      // write to.
      if (last) {
        // The last filter writes the destination itself.
        std::erase_if(m_links, [&](const auto& l) { return l.get() == last->m_pOutput; });
        last->m_pOutput = destination;
      } else {
        it->m_pOutput = destination;
      }
      break;
    }
    if (!it->m_pFilter) continue;
    it->m_pInput = current;
    auto link = std::make_unique<CWaveBuffer>(kLinkHistory, kLinkBlock);
    link->SetPreroll(m_nMaxLookBehind + 2);
    link->m_nLookAhead = m_nMaxLookAhead;
    link->m_nOpenMode = WAVEBUF_READ;
    // The format accumulates along the chain, so a link after a channel conversion and all links
    // behind it have the new channel count.
    format = AdaptLinkFormat(*it, format);
    link->SetFormat(format);
    link->m_bClipping = false;
    // Equal read and end pointers make the link start out empty.
    link->m_pReadPtr = link->m_pDataStart;
    link->m_pEndPtr = link->m_pDataStart;
    it->m_pOutput = link.get();
    current = link.get();
    last = &*it;
    // Moving the unique_ptr leaves the buffer at its address, so the raw pointers stored in the
    // nodes stay valid.
    m_links.push_back(std::move(link));
  }
  ApplyRunRange();
  return 1;
}

void CFilterChain::SetChainChannelBypass(int32_t leftOnly, int32_t rightOnly) {
  for (auto* node : FilterNodes()) node->m_pFilter->SetChannelBypass(leftOnly, rightOnly);
}

int CFilterChain::StartChain(int32_t bypass) {
  for (auto* node : FilterNodes()) {
    CVxFilter* filter = node->m_pFilter;
    filter->SetBypass(bypass);
    if (!filter->Start(node->m_pInput, node->m_pOutput)) return 0;
    CWaveBuffer* in = node->m_pInput;
    in->SetPreroll(filter->GetLookBehind());
    // Stays on during the block loop; FinishChain turns it off before it finishes the filter.
    node->m_pOutput->m_bGrowable = true;
    // The chain starts from a silent history; it never reads the samples before the range.
    if (in->m_pAreaBase && in->m_pAreaEnd > in->m_pAreaBase) std::fill(in->m_pAreaBase, in->m_pAreaEnd, 0);
  }
  // A filter may learn its reach only when it starts (it depends on the rate): the source is read
  // with the history and look-ahead the filters ask for now, or the repair of the first filter
  // would read before what the source holds and its drain would come up short.
  for (auto* node : FilterNodes()) {
    // Starts from the values of BuildLinks, so a reach can only grow here.
    m_nMaxLookBehind = std::max(m_nMaxLookBehind, node->m_pFilter->GetLookBehind());
    m_nMaxLookAhead = std::max(m_nMaxLookAhead, node->m_pFilter->GetLookAhead());
  }
  for (auto* node : FilterNodes()) node->m_pInput->m_nLookAhead = m_nMaxLookAhead;
  // The loop above set the source's preroll to the first filter's own look-behind; this raises it
  // to the largest of the chain.
  if (m_pSource && !m_pSource->SetPreroll(m_nMaxLookBehind)) return 0;
  return 1;
}

int CFilterChain::RunBlockLoop(CWaveBuffer* source, const LoopStyle& style) {
  // A nonzero result ends the block loop. The two pointers are dropped because the loop works with
  // the source's own read and end pointers.
  auto read = [&]() {
    int32_t* readPtr = nullptr;
    int32_t* endPtr = nullptr;
    return m_pRunRange ? ReadNextBlockInRange(source, *m_pRunRange, &readPtr, &endPtr)
                       : source->ReadNextBlock(&readPtr, &endPtr);
  };
  auto aborted = [&]() { return Aborted(); };
  if (style.setLiveWait) source->m_bLiveWait = true;

  auto nodes = FilterNodes();
  if (nodes.empty()) {
    CWaveBuffer* destination = OutputNode()->m_pOutput;
    for (;;) {
      // With no filters nothing needs samples around the block, so it is copied straight to the
      // destination.
      source->m_nLookAhead = 0;
      source->m_nHistoryLength = 0;
      if (read() != 0) break;
      if (destination && destination->WriteSampleBlock(source->m_pReadPtr, source->m_pEndPtr - source->m_pReadPtr) == 0)
        return 0;
      if (!style.pumpAfterEachFilter) platform::PumpMessages();
      if (style.abortEndsWithZero && aborted()) return 0;
    }
    return 1;
  }

  if (style.disableDialogs) EnableNodeDialogs(0);
  for (;;) {
    // Set before each read, so the read uses the chain's reach whatever the previous pass left in
    // these fields.
    source->m_nHistoryLength = m_nMaxLookBehind;
    source->m_nLookAhead = m_nMaxLookAhead;
    if (read() != 0) break;
    for (auto* node : nodes) {
      if (!node->m_pFilter->Process(node->m_pInput, node->m_pOutput)) {
        if (style.disableDialogs) EnableNodeDialogs(1);
        return 0;
      }
      // The filter has consumed this link, so it is reset before the next block arrives, keeping
      // its history for look-behind. The source is not a link and is left to the read.
      if (IsLink(node->m_pInput)) node->m_pInput->ResetKeepHistory();
      if (style.pumpAfterEachFilter) platform::PumpMessages();
    }
    platform::PumpMessages();
    if (style.abortEndsWithZero && aborted()) return 0;
  }
  if (style.disableDialogs) EnableNodeDialogs(1);
  return 1;
}

// The default style does not test Aborted() between blocks, so the loop ends when the read returns
// nonzero or a filter fails.
int CFilterChain::RunChainBlocks(CWaveBuffer* source) { return RunBlockLoop(source, LoopStyle{}); }

// Passes what the given node has just written through the filters behind it; the node itself is
// not run.
void CFilterChain::ProcessFollowingNodes(Node node) {
  for (auto it = std::next(node); it != m_nodes.end() && it != OutputNode(); ++it) {
    if (!it->m_pFilter) continue;
    it->m_pFilter->Process(it->m_pInput, it->m_pOutput);
    if (IsLink(it->m_pInput)) it->m_pInput->ResetKeepHistory();
    platform::PumpMessages();
  }
}

// Filters finish from front to back, so each gets the tails of those before it as ordinary input
// before its own Finish. For A, B and C: finish A, process B and C, finish B, process C, finish C.
int CFilterChain::FinishChain() {
  for (auto it = std::next(m_nodes.begin()); it != OutputNode(); ++it) {
    CVxFilter* filter = it->m_pFilter;
    if (!filter) continue;
    it->m_pOutput->m_bGrowable = false;
    int r = filter->Finish(it->m_pInput, it->m_pOutput);
    // Cancel also ends a filter that keeps asking to be finished again.
    while (r == 0 && filter->m_nFinishState == kFinishAgain && !Aborted()) {
      if (IsLink(it->m_pInput)) it->m_pInput->ResetKeepHistory();
      // Each partial tail is carried downstream before the next Finish call writes more into the
      // same output.
      ProcessFollowingNodes(it);
      r = filter->Finish(it->m_pInput, it->m_pOutput);
    }
    if (IsLink(it->m_pInput)) it->m_pInput->ResetKeepHistory();
    ProcessFollowingNodes(it);
  }
  return 1;
}

void CFilterChain::FreeLinkBuffers(CWaveBuffer* destination) {
  ReleaseRunRange(m_pSource);
  ReleaseRunRange(m_pDestination);
  ReleaseRunRange(destination);
  m_pSource = m_pDestination = nullptr;
  // Node pointers into links are cleared while m_links still exists, because IsLink looks them up
  // there. Pointers to the source or the destination are left as they are.
  for (auto& node : m_nodes) {
    if (node.m_pOutput && node.m_pOutput != destination && IsLink(node.m_pOutput)) node.m_pOutput = nullptr;
    if (node.m_pInput && IsLink(node.m_pInput)) node.m_pInput = nullptr;
  }
  m_links.clear();
}

void CFilterChain::EnableNodeDialogs(int enable) {
  for (auto* node : FilterNodes())
    if (node->m_pFilter->m_pDialog) EnableDialogEditControls(node->m_pFilter->m_pDialog, enable != 0);
}
