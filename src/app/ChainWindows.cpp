#include "app/ChainWindows.h"

#include "app/FrameDriverHost.h"
#include "app/MainFrame.h"
#include "filters/framework/FilterTypes.h"
#include "app/Framework.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/framework/gui/BatchEditDialog.h"
#include "filters/framework/gui/MultiFilterDialog.h"

namespace app {
namespace {

// The Multi-Filter as the Tasks Pane's links and the wizard reach it: a chain preset by name.
class CProgramMultiFilter final : public CFilterGraph, public IChainPresetWindow {
 public:
  explicit CProgramMultiFilter(IMultiFilterLive& live) : CFilterGraph(&live) {}
  int SelectPresetByName(const std::string& name) override { return CFilterGraph::SelectPresetByName(name); }
};

// What every Multi-Filter is given; set once, before any can be made.
IMultiFilterLive* g_live = nullptr;

// The dialog maker's constructor for type 28: the open dialog, or a new one.
CFilterDialog* MakeMultiFilter() {
  if (CFilterGraph* open = CFilterGraph::Instance()) return open;
  return new CProgramMultiFilter(*g_live);
}

}  // namespace

void InstallChainWindows(IMultiFilterLive& live) {
  g_live = &live;
  CFilterGraph::SetMaker([] { return new CProgramMultiFilter(*g_live); });
  RegisterFilterDialog(kMultiFilterType, MakeMultiFilter);
  RegisterToolWindow(ToolWindowKey::MultiFilter, [](QWidget*) -> QWidget* { return CFilterGraph::Open(); });
  RegisterToolWindow(ToolWindowKey::BatchEdit, [](QWidget*) -> QWidget* { return CBatchEditDlg::Open(); });
  SetBatchHost(&DialogBatchHost());
}

void ConnectMultiFilterToShell(CFrameDriverShell& shell) {
  shell.multiFilterChain = [] { return CFilterGraph::OpenChain(); };
  shell.multiFilterBypass = [] { return CFilterGraph::OpenBypass(); };
  shell.enableMultiFilterControls = [](bool enable) {
    if (CFilterGraph* open = CFilterGraph::Instance()) open->EnableForBatch(enable);
  };
}

}  // namespace app
