#include "app/ChildFrame.h"

#include <QCloseEvent>
#include <QMdiArea>

#include <algorithm>

#include "ui/PathFileDialog.h"

namespace app {

CChildFrame::CChildFrame(std::unique_ptr<CDocument> document, CView* view)
    : CChildFrame(std::shared_ptr<CDocument>(std::move(document)), view) {}

CChildFrame::CChildFrame(std::shared_ptr<CDocument> document, CView* view)
    : m_document(std::move(document)), m_view(view) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWidget(view);
  UpdateTitle();
  if (CDocTemplate* t = m_document->GetDocTemplate()) {
    const std::vector<CDocument*>& open = t->Documents();
    if (std::find(open.begin(), open.end(), m_document.get()) == open.end()) t->AddDocument(m_document.get());
  }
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
  QString title = ui::ShownPath(m_document->GetWindowTitle());
  if (m_windowNumber > 0) title += QString(":%1").arg(m_windowNumber);
  title += "[*]";
  if (windowTitle() != title) setWindowTitle(title);
  setWindowModified(m_document->IsModified());
}

void CChildFrame::SetWindowNumber(int number) { m_windowNumber = number; }

void CChildFrame::closeEvent(QCloseEvent* event) {
  // One of several windows on the document closes without a question: the document stays open.
  if (m_document && !m_closeAgreed && !SharesDocument()) {
    if (!m_document->SaveModified()) {
      event->ignore();
      return;
    }
    m_closeAgreed = true;
    m_document->OnCloseDocument();
  }
  QMdiSubWindow::closeEvent(event);
}

bool CChildFrame::event(QEvent* event) {
  const bool handled = QMdiSubWindow::event(event);
  // The window's area asks for the room of its largest child, but the main window keeps what it
  // last heard: told nothing, it narrows the area below what the child needs and cuts the child's
  // controls off at its right edge.
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
    if (QMdiArea* area = mdiArea()) area->updateGeometry();
  return handled;
}

}  // namespace app
