#include "app/ChainWindows.h"

#include <QPointer>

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
  int SelectPresetByName(const std::string& name) override { return CFilterGraph::SelectPresetByName(name); }
};

// The dialog maker's constructor for type 28: the open dialog, or a new one.
CFilterDialog* MakeMultiFilter() {
  if (CFilterGraph* open = CFilterGraph::Instance()) return open;
  return new CProgramMultiFilter;
}

}  // namespace

void InstallChainWindows() {
  CFilterGraph::SetMaker([] { return new CProgramMultiFilter; });
  RegisterFilterDialog(kMultiFilterType, MakeMultiFilter);
  RegisterToolWindow(ToolWindowKey::MultiFilter, [](QWidget*) -> QWidget* { return CFilterGraph::Open(); });
  RegisterToolWindow(ToolWindowKey::BatchEdit, [](QWidget*) -> QWidget* { return CBatchEditDlg::Open(); });
  SetBatchHost(&DialogBatchHost());
}

void ConnectMultiFilterToShell(CFrameDriverShell& shell, CMainFrame* frame) {
  shell.multiFilterChain = [] { return CFilterGraph::OpenChain(); };
  shell.multiFilterBypass = [] { return CFilterGraph::OpenBypass(); };
  shell.enableMultiFilterControls = [](bool enable) {
    if (CFilterGraph* open = CFilterGraph::Instance()) open->EnableForBatch(enable);
  };
  QPointer<CMainFrame> guarded(frame);
  MultiFilterLive().isFastEditDocument = [guarded](const std::string& path) {
    return guarded && guarded->IsFastEditDocument(path) != 0;
  };
  MultiFilterLive().refreshDocument = [guarded](const std::string& path) {
    if (guarded) guarded->RefreshDocumentView(path);
  };
}

}  // namespace app
