#pragma once
// CChildFrame: the MDI child window that frames one document with its single view (audio and video
// documents). The frame owns its document: closing the frame asks the document to save its changes
// and then closes it.
#include <QMdiSubWindow>

#include <memory>

#include "app/Framework.h"

namespace app {

class CChildFrame : public QMdiSubWindow, public CCmdTarget {
  Q_OBJECT
 public:
  CChildFrame(std::unique_ptr<CDocument> document, CView* view);
  ~CChildFrame() override;

  CDocument* GetActiveDocument() const { return m_document.get(); }
  CView* GetActiveView() const { return m_view; }
  // The document already agreed to close and was told so: the next close asks nothing.
  void CloseAgreed() { m_closeAgreed = true; }
  // The caption follows the document's file name.
  void UpdateTitle();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::unique_ptr<CDocument> m_document;
  CView* m_view;
  bool m_closeAgreed = false;
};

}  // namespace app
