#pragma once
// The audio template's document and its view maker. CAudioDoc is the MDI side of the audio document
// (CVexorDoc, src/document): it owns one, lives in a CChildFrame, routes the menu commands to the
// document's command table and answers the frame's questions (save on close, FastEdit, the undo
// drop-down).
//
// The view: the main audio view registers its maker once, at any time (before or after start-up):
//   app::SetAudioViewMaker([](app::CAudioDoc* doc) -> app::CView* { return new CVexorView(doc, ...); });
// The view implements IVexorView and calls doc->GetVexorDoc().SetView(this) (and SetView(nullptr)
// when it goes). Until a maker is registered, CAudioInfoView below stands in.
#include <functional>
#include <memory>

#include "app/Framework.h"
#include "wave/WaveFormat.h"

class CDocumentDriverLink;
class CVexorDoc;
class CVexorViewModel;

namespace app {

class CAudioDoc : public CDocument {
 public:
  CAudioDoc();
  ~CAudioDoc() override;

  CVexorDoc& GetVexorDoc() const { return *m_doc; }
  // The document and its view as the processing driver sees them.
  CDocumentDriverLink& DriverLink() const { return *m_driverLink; }

  bool OnOpenDocument(const std::string& path) override;
  // File New: a new empty recording of the format (CVexorDoc::OnNewDocument).
  bool OnNewDocument(const WAVEFORMATEX& format);
  bool SaveModified() override;
  bool QueryClose() override;
  void FinishClose() override;
  void CancelClose() override;
  void OnCloseDocument() override;
  bool IsFastEdit() const override;
  void FillUndoMenu(ICutListHistorySink& menu) const override;
  bool OnCmdMsg(unsigned id) override;
  bool OnUpdateCmdUI(CCmdUI& ui) override;
  bool HandlesCommand(unsigned id) const override;
  // The document's path changed under a command (Make Destination the Source): true when the
  // frame's copy was brought up to date.
  bool SyncPathName() override;
  bool IsModified() const override;
  void CollectFilesInUse(std::vector<std::string>& files) const override;
  // The window's close is under way (the document agreed and was told it closes).
  bool IsClosing() const { return m_closing; }

 private:
  std::unique_ptr<CVexorDoc> m_doc;
  std::unique_ptr<CDocumentDriverLink> m_driverLink;
  bool m_closing = false;
};

using AudioViewMaker = std::function<CView*(CAudioDoc* document)>;
// Registers the audio view's maker (an empty function brings back the stand-in).
void SetAudioViewMaker(AudioViewMaker maker);
// The view of a new audio document, made by the registered maker.
CView* MakeAudioView(CAudioDoc* document);

// Stands in for the main audio view until it registers: it keeps the headless view model (both
// panes on the document's buffers) as the document's view, feeds the status indicators from the
// active pane and shows the file's name and format.
class CAudioInfoView : public CView {
  Q_OBJECT
 public:
  explicit CAudioInfoView(CAudioDoc* document, QWidget* parent = nullptr);
  ~CAudioInfoView() override;
  IndicatorSource GetIndicatorSource() const override;
  void ReloadActiveDisplay() override;
  void MovePlayCursor(int32_t position) override;
  CVexorViewModel& Model() const { return *m_model; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CAudioDoc* m_doc;
  std::unique_ptr<CVexorViewModel> m_model;
};

}  // namespace app
