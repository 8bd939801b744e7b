#pragma once
// CChildFrame: the MDI child window that frames one document with one view (audio and video
// documents). The frames showing a document own it together (New Window makes another): closing one
// of several leaves the document open; closing the last asks the document to save its changes and
// then closes it.
#include <QMdiSubWindow>

#include <memory>

#include "app/Framework.h"

namespace app {

class CChildFrame : public QMdiSubWindow, public CCmdTarget {
  Q_OBJECT
 public:
  CChildFrame(std::unique_ptr<CDocument> document, CView* view);
  // Another window on a document a frame already shows.
  CChildFrame(std::shared_ptr<CDocument> document, CView* view);
  ~CChildFrame() override;

  const std::shared_ptr<CDocument>& SharedDocument() const { return m_document; }
  // Other windows show this frame's document too.
  bool SharesDocument() const { return m_document.use_count() > 1; }
  // 0 while the document has one window; 1, 2, ... in the title (":1") while it has several. The
  // title shows it at its next update.
  void SetWindowNumber(int number);

  CDocument* GetActiveDocument() const { return m_document.get(); }
  CView* GetActiveView() const { return m_view; }
  // The document already agreed to close and was told so: the next close asks nothing.
  void CloseAgreed() { m_closeAgreed = true; }
  // The caption follows the document's file name.
  void UpdateTitle();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  std::shared_ptr<CDocument> m_document;
  CView* m_view;
  int m_windowNumber = 0;
  bool m_closeAgreed = false;
};

}  // namespace app
