#pragma once
// Documents, views and document templates of the multiple-document shell. A template ties a kind
// of file to the document class that holds it and the view that shows it; the application keeps
// the six templates in order (audio 131, library 30, video 18, 29, 31, 105). The subsystems that
// own those documents plug their makers into the registered templates at start-up; a template
// without makers refuses its files with a clear message.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/CmdTarget.h"

class ICutListHistorySink;

namespace ui {

class CDocTemplate;

enum class ViewKind { Other, Audio, Library, Video };

// What the active view tells the status indicators.
struct IndicatorSource {
  ViewKind kind = ViewKind::Other;
  // audio view: the current pane's file
  int channels = 0;
  uint32_t sampleRate = 0;
  std::string bitsText;       // " 16 Bits"
  std::string cursorText;     // the cursor position in the pane's time format
  std::string selectionText;  // the span of the selection
  // library list view: the current track (empty file name: none)
  std::string trackFile;
  uint32_t trackRate = 0;
  std::string trackRateText;  // "128kbps" for the compressed types, "44.1kHz" otherwise
  int trackBits = 0;
  int trackSeconds = 0;
  // video view
  std::string frameSize;  // "%dx%d"
  double frameRate = 0;
  std::string videoSelection;
  std::string videoPosition;
  std::string videoStart, videoEnd;
};

class CDocument : public CCmdTarget {
 public:
  ~CDocument() override;
  // Reads the file; false leaves no document (the document reported why).
  virtual bool OnOpenDocument(const std::string& path) = 0;
  // Asked before the document's window closes; false keeps it open.
  virtual bool SaveModified() { return true; }
  // The program's exit asks every document before it closes any: QueryClose asks what SaveModified
  // asks, but leaves what the answers give up to FinishClose, called once all agreed; CancelClose
  // forgets the answers when another document's Cancel keeps the program open. A document whose
  // questions give nothing up needs only SaveModified.
  virtual bool QueryClose() { return SaveModified(); }
  virtual void FinishClose() {}
  virtual void CancelClose() {}
  // The window is closing for good (after SaveModified agreed): stop what the document runs.
  virtual void OnCloseDocument() {}
  // The document's own path changed under a command: true when GetPathName now follows it.
  virtual bool SyncPathName() { return false; }
  // Changed since it was opened or last saved: the window titles show it ("[*]").
  virtual bool IsModified() const { return false; }
  // The files the document still needs (its file, results, undo copies, queued edits and their
  // peak files): cleaning up temporary files leaves them alone.
  virtual void CollectFilesInUse(std::vector<std::string>& /*files*/) const {}
  virtual bool IsFastEdit() const { return false; }
  // Fills the undo drop-down, newest first: the undo records in Classic Edit (commands 59310
  // upward), the cut list's edit history in FastEdit. The frame's sink keeps at most 19 items.
  virtual void FillUndoMenu(ICutListHistorySink& /*menu*/) const {}

  const std::string& GetPathName() const { return m_path; }
  void SetPathName(const std::string& path) { m_path = path; }
  // The file name without its folder (a document may name itself otherwise).
  virtual std::string GetTitle() const;
  // What the document's window shows as its title (the title unless the document says more).
  virtual std::string GetWindowTitle() const { return GetTitle(); }
  CDocTemplate* GetDocTemplate() const { return m_template; }

 private:
  friend class CDocTemplate;
  std::string m_path;
  CDocTemplate* m_template = nullptr;
};

class CView : public QWidget, public CCmdTarget {
  Q_OBJECT
 public:
  explicit CView(CDocument* document, QWidget* parent = nullptr) : QWidget(parent), m_document(document) {}
  CDocument* GetDocument() const { return m_document; }
  virtual IndicatorSource GetIndicatorSource() const { return {}; }
  // Reopens the current pane's file and reloads the visible range.
  virtual void ReloadActiveDisplay() {}
  // The spectrogram or histogram settings changed.
  virtual void RefreshSpectrogram() {}
  virtual void RefreshHistogram() {}
  // The spectrogram's colour values of the record changed (invert, gamma, amplitude axis) and the
  // analysis pane is to show them with this palette (0..11): rebuild its colours and redraw,
  // without computing the spectrogram again.
  virtual void PreviewSpectrogramColours(int /*palette*/) {}
  // The play cursor of the current pane follows the transport (timer 1217).
  virtual void MovePlayCursor(int32_t /*position*/) {}
  // The document changed: redraw (UpdateAllViews).
  virtual void OnUpdate() { update(); }
  // The active MDI child changed: called on the view losing activation (activate false), then on
  // the view gaining it (true); either of the two views may be null.
  virtual void OnActivateView(bool /*activate*/, CView* /*activated*/, CView* /*deactivated*/) {}

 private:
  CDocument* m_document;
};

class CDocTemplate {
 public:
  using DocMaker = std::function<std::unique_ptr<CDocument>()>;
  using ViewMaker = std::function<CView*(CDocument*)>;

  // `extensions` without dots, compared without case; empty: every file (the audio template).
  CDocTemplate(unsigned resourceId, std::string fileTypeId, std::vector<std::string> extensions);
  unsigned GetResourceId() const { return m_resourceId; }
  const std::string& GetFileTypeId() const { return m_fileTypeId; }
  bool Handles(const std::string& path) const;
  bool IsCatchAll() const { return m_extensions.empty(); }
  bool IsAvailable() const { return bool(m_makeDocument) && bool(m_makeView); }
  void SetMakers(DocMaker makeDocument, ViewMaker makeView);
  // Replaces the view maker only (the audio template keeps its document maker).
  void SetViewMaker(ViewMaker makeView) { m_makeView = std::move(makeView); }

  // A new document bound to this template (not yet opened), or null when unavailable.
  std::unique_ptr<CDocument> CreateDocument() const;
  CView* CreateView(CDocument* document) const;
  // The open documents of this template.
  const std::vector<CDocument*>& Documents() const { return m_documents; }
  void AddDocument(CDocument* document);
  void RemoveDocument(CDocument* document);

 private:
  unsigned m_resourceId;
  std::string m_fileTypeId;
  std::vector<std::string> m_extensions;
  DocMaker m_makeDocument;
  ViewMaker m_makeView;
  std::vector<CDocument*> m_documents;
};

// The application's templates in registration order.
class CDocManager {
 public:
  CDocTemplate* AddTemplate(std::unique_ptr<CDocTemplate> docTemplate);
  CDocTemplate* FindTemplate(unsigned resourceId) const;
  CDocTemplate* FindTemplateByType(const std::string& fileTypeId) const;
  // The template that opens the path: the first specific one that names its extension, else the
  // first catch-all (the audio template).
  CDocTemplate* TemplateForPath(const std::string& path) const;
  std::vector<CDocTemplate*> Templates() const;
  // Every open document of every template.
  std::vector<CDocument*> Documents() const;

 private:
  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
};

}  // namespace ui
