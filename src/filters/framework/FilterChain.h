#pragma once
// A chain of filters run as one: every block read from the source passes through the first
// filter, its output through the second, and so on; the last filter writes the destination.
// Between filters lie in-memory wave buffers ("links") with clipping off. CFilterChain is the
// headless chain engine of the Multi-Filter dialog (CFilterGraph forwards its chain operations to
// it) and of the headless chain CMultiFilterCore.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "filters/framework/FilterPalette.h"
#include "filters/framework/RunRange.h"
#include "wave/WaveFormat.h"

class CVxFilter;
class CWaveBuffer;
class CFilterDialogLink;

// Links: history 4096, block 8192 samples.
inline constexpr int32_t kLinkHistory = 4096;
inline constexpr int32_t kLinkBlock = 8192;
// The File Conversion filter's parameter that holds its channel mode.
inline constexpr int kFileConversionModeParam = 3;

// One node of a chain. The node owns its filter; copies share the filter pointer.
class CFilterGraphObject {
 public:
  virtual ~CFilterGraphObject() = default;
  int32_t m_x = 0;               // left edge of the node's icon in the dialog
  int32_t m_y = 0;               // top edge of the icon
  int32_t m_nPaletteIndex = -1;  // palette row whose icon and name the node shows
  int32_t m_nFilterType = -1;    // -1 marks the two end nodes
  int32_t m_bSelected = 0;
  CVxFilter* m_pFilter = nullptr;
  CWaveBuffer* m_pInput = nullptr;  // set by BuildLinks
  CWaveBuffer* m_pOutput = nullptr;
};

class CFilterChain {
 public:
  using NodeList = std::list<CFilterGraphObject>;
  using Node = NodeList::iterator;

  // The Input and Output end nodes.
  CFilterChain();
  // Deletes every node's filter.
  virtual ~CFilterChain();
  CFilterChain(const CFilterChain&) = delete;
  CFilterChain& operator=(const CFilterChain&) = delete;

  // Makes the node's filter when it has none (MakeNodeFilter) and inserts a copy before `before`
  // (before the Output node when `before` is end()). False when the filter could not be made: no
  // node is added.
  bool AddNode(const CFilterGraphObject& node, Node before);
  bool AddNode(const CFilterGraphObject& node) { return AddNode(node, m_nodes.end()); }
  // Inserts a node for a filter the caller made (the node then owns it).
  void AddFilter(CVxFilter* filter, Node before);
  void AddFilter(CVxFilter* filter) { AddFilter(filter, m_nodes.end()); }
  // Deletes the filter of every node between Input and Output and removes those nodes.
  void DeleteAllNodes();
  // Removes the filter nodes without deleting their filters (the caller owns them).
  void ReleaseAllNodes();
  bool IsChainFilter(const CVxFilter* filter) const;
  // Clears the live-display flag of every other node's filter of the node's type.
  void ClearLiveDisplayOfType(const CFilterGraphObject& node);

  NodeList& Nodes() { return m_nodes; }
  const NodeList& Nodes() const { return m_nodes; }
  Node InputNode() { return m_nodes.begin(); }
  Node OutputNode() { return std::prev(m_nodes.end()); }
  // The filter nodes in processing order.
  std::vector<CFilterGraphObject*> FilterNodes();
  int FilterCount() const { return static_cast<int>(m_nodes.size()) - 2; }

  // ---- a run: BuildLinks; SetChainChannelBypass; StartChain (stop on 0); RunChainBlocks;
  // FinishChain; FreeLinkBuffers.
  int BuildLinks(CWaveBuffer* source, CWaveBuffer* destination);
  void SetChainChannelBypass(int32_t leftOnly, int32_t rightOnly);
  // `bypass`: the Multi-Filter's Bypass check box (the headless chain's bypass flag).
  int StartChain(int32_t bypass);
  // 1 at the end of the range, 0 when a filter's Process (or a write) failed.
  int RunChainBlocks(CWaveBuffer* source);
  void ProcessFollowingNodes(Node node);
  int FinishChain();
  void FreeLinkBuffers(CWaveBuffer* destination);
  void EnableNodeDialogs(int enable);
  // A run off the main thread reads, writes and aborts through its own range instead of the
  // process-wide run state (none: the process-wide state). Every buffer of the run (source, links,
  // destination) gets the range from BuildLinks until FreeLinkBuffers, so that the sample writer
  // stops on this run's Cancel only and never on the main thread's.
  void SetRunRange(CRunRange* range);
  CRunRange* GetRunRange() const { return m_pRunRange; }

  // The format a File Conversion node's link takes from its input's format (other nodes keep it).
  static WAVEFORMATEX AdaptLinkFormat(const CFilterGraphObject& node, WAVEFORMATEX format);
  // The format the chain's last filter writes for a source of `format`.
  WAVEFORMATEX OutputFormat(WAVEFORMATEX format);

  // The largest look-behind and look-ahead of the chain's filters (BuildLinks).
  int32_t m_nMaxLookBehind = 0;
  int32_t m_nMaxLookAhead = 0;

 protected:
  // Makes the filter of a node that has none: the Multi-Filter's way (the factory, externally
  // owned, preset "Default", its dialog opened and linked, live display on). False after the
  // error message when the type cannot be made.
  virtual bool MakeNodeFilter(CFilterGraphObject& node);
  // The dialog of a node's filter (the Qt dialog overrides this to use its dialog holders).
  virtual CFilterDialogLink* OpenNodeDialog(int type, const std::string& title);
  // Shows one of the chain's error messages.
  virtual void ReportError(const std::string& text);

  // How a block loop reads and pumps: the dialog's loop (dialogs disabled, pumping after every
  // filter, the process-wide range) or the headless chain's (its own range when one is given).
  struct LoopStyle {
    bool disableDialogs = true;
    bool pumpAfterEachFilter = true;
    bool setLiveWait = false;
    bool abortEndsWithZero = false;
  };
  int RunBlockLoop(CWaveBuffer* source, const LoopStyle& style);
  bool IsLink(const CWaveBuffer* buffer) const;
  bool Aborted() const;
  // Gives the run's buffers the run range (or takes it back from the source and destination).
  void ApplyRunRange();
  void ReleaseRunRange(CWaveBuffer* buffer);
  // The text of the message shown when the factory refuses a node's type.
  static std::string CreateErrorText(int type);

  NodeList m_nodes;
  CWaveBuffer* m_pSource = nullptr;
  CWaveBuffer* m_pDestination = nullptr;
  CRunRange* m_pRunRange = nullptr;
  std::vector<std::unique_ptr<CWaveBuffer>> m_links;
};
