#pragma once
// The headless chain: runs a stored Multi-Filter chain preset without any window (no dialogs, no
// VST editors), with the same links, block loop and drain as the Multi-Filter. Its run may take
// place on a worker thread: give it a CRunRange (SetRunRange) and it reads its source and its abort
// flag through that range instead of the main thread's run state.
#include <functional>
#include <string>
#include <string_view>

#include "filters/framework/ChainPresets.h"
#include "filters/framework/FilterChain.h"
#include "filters/framework/SaveParms.h"

class CMultiFilterCore;

class CMultiFilterObject : public CFilterGraphObject {
 public:
  // Makes the node's filter and inserts the node before `before` (before the end node when none).
  bool CreateFilter(CMultiFilterCore& core, CFilterChain::Node before);
  bool CreateFilter(CMultiFilterCore& core);
};

class CMultiFilterCore : public CFilterChain {
 public:
  CMultiFilterCore();
  ~CMultiFilterCore() override = default;

  // False when the preset cannot be read (the chain stays as it was).
  bool LoadMultiFilterPreset(std::string_view name);
  int BuildChain(CWaveBuffer* source, CWaveBuffer* destination) { return BuildLinks(source, destination); }
  int BeginChain() { return StartChain(m_bBypass); }
  // 1 at the end of the range; 0 when a filter refused or the run was aborted.
  int RunChain(CWaveBuffer* source);
  int ProcessChainBlock(Node node) {
    ProcessFollowingNodes(node);
    return 1;
  }
  int FlushChain() { return FinishChain(); }

  // Where the core's error messages go; by default a message box. A core running off the main
  // thread may collect them for its owner to show instead.
  std::function<void(const std::string&)> m_onError;

  CSaveParms m_store;
  int32_t m_bBypass = 0;

 protected:
  bool MakeNodeFilter(CFilterGraphObject& node) override;
  void ReportError(const std::string& text) override;
};
