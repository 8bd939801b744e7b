#include "app/ChildFrame.h"

#include <QCloseEvent>

namespace app {

CChildFrame::CChildFrame(std::unique_ptr<CDocument> document, CView* view)
    : m_document(std::move(document)), m_view(view) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWidget(view);
  UpdateTitle();
  if (CDocTemplate* t = m_document->GetDocTemplate()) t->AddDocument(m_document.get());
}

CChildFrame::~CChildFrame() {
  // The view goes with the widget tree; the document after it, leaving its template's list.
  delete widget();
  m_view = nullptr;
  m_document.reset();
}

void CChildFrame::UpdateTitle() {
  if (!m_document) return;
  // "[*]" becomes "*" in the title and the tab while the document is modified.
  const QString title = QString::fromStdString(m_document->GetWindowTitle()) + "[*]";
  if (windowTitle() != title) setWindowTitle(title);
  setWindowModified(m_document->IsModified());
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  if (m_document && !m_closeAgreed) {
    if (!m_document->SaveModified()) {
      event->ignore();
      return;
    }
    m_closeAgreed = true;
    m_document->OnCloseDocument();
  }
  QMdiSubWindow::closeEvent(event);
}

}  // namespace app
