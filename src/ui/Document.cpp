/*
 * Creates documents and views through the makers plugged into each template, and picks the
 * template for a path, a resource id or a type name. The manager owns its templates, but a
 * template lists its documents as plain pointers without owning them. CreateDocument only sets the
 * back pointer; listing takes a separate AddDocument, and the document's destructor takes it off
 * again. A template must therefore outlive the documents bound to it.
 */
#include "ui/Document.h"

#include <algorithm>
#include <filesystem>

#include "platform/Paths.h"

namespace ui {

namespace fs = std::filesystem;

CDocument::~CDocument() {
  if (m_template) m_template->RemoveDocument(this);
}

std::string CDocument::GetTitle() const { return fs::path(m_path).filename().string(); }

CDocTemplate::CDocTemplate(unsigned resourceId, std::string fileTypeId, std::vector<std::string> extensions)
    : m_resourceId(resourceId), m_fileTypeId(std::move(fileTypeId)), m_extensions(std::move(extensions)) {}

bool CDocTemplate::Handles(const std::string& path) const {
  if (m_extensions.empty()) return true;
  return std::any_of(m_extensions.begin(), m_extensions.end(),
                     [&](const std::string& ext) { return platform::ExtensionIs(path, ext); });
}

void CDocTemplate::SetMakers(DocMaker makeDocument, ViewMaker makeView) {
  m_makeDocument = std::move(makeDocument);
  m_makeView = std::move(makeView);
}

std::unique_ptr<CDocument> CDocTemplate::CreateDocument() const {
  if (!IsAvailable()) return nullptr;
  std::unique_ptr<CDocument> document = m_makeDocument();
  // The destructor reaches its template through this pointer; the cast is needed because it calls
  // the non-const RemoveDocument there.
  if (document) document->m_template = const_cast<CDocTemplate*>(this);
  return document;
}

CView* CDocTemplate::CreateView(CDocument* document) const { return IsAvailable() ? m_makeView(document) : nullptr; }

void CDocTemplate::AddDocument(CDocument* document) {
  if (std::find(m_documents.begin(), m_documents.end(), document) == m_documents.end()) m_documents.push_back(document);
}

void CDocTemplate::RemoveDocument(CDocument* document) {
  // A pointer that is not listed is ignored, which covers a document destroyed before AddDocument.
  m_documents.erase(std::remove(m_documents.begin(), m_documents.end(), document), m_documents.end());
}

CDocTemplate* CDocManager::AddTemplate(std::unique_ptr<CDocTemplate> docTemplate) {
  m_templates.push_back(std::move(docTemplate));
  return m_templates.back().get();
}

CDocTemplate* CDocManager::FindTemplate(unsigned resourceId) const {
  for (const auto& t : m_templates) {
    if (t->GetResourceId() == resourceId) return t.get();
  }
  return nullptr;
}

CDocTemplate* CDocManager::FindTemplateByType(const std::string& fileTypeId) const {
  auto lower = [](std::string s) {
    // tolower is undefined for negative values other than EOF, so each byte goes through unsigned
    // char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (const auto& t : m_templates) {
    if (lower(t->GetFileTypeId()) == lower(fileTypeId)) return t.get();
  }
  return nullptr;
}

CDocTemplate* CDocManager::TemplateForPath(const std::string& path) const {
  // A catch-all is only remembered, so a specific template registered after it still wins; with
  // neither kind the result is null.
  CDocTemplate* catchAll = nullptr;
  for (const auto& t : m_templates) {
    if (t->IsCatchAll()) {
      if (!catchAll) catchAll = t.get();
    } else if (t->Handles(path)) {
      return t.get();
    }
  }
  return catchAll;
}

std::vector<CDocTemplate*> CDocManager::Templates() const {
  std::vector<CDocTemplate*> out;
  for (const auto& t : m_templates) out.push_back(t.get());
  return out;
}

std::vector<CDocument*> CDocManager::Documents() const {
  std::vector<CDocument*> out;
  for (const auto& t : m_templates) out.insert(out.end(), t->Documents().begin(), t->Documents().end());
  return out;
}

}  // namespace ui
