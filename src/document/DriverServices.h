#pragma once
// The document library's side of the processing driver and the batch run: the edit engine over
// CWaveUtils, and adapters that show a CVexorDoc and its IVexorView to the driver as its
// IDriverDocument and IDriverView. The application installs the engine at start-up
// (InstallDriverServices) and keeps one CDocumentDriverLink per document window, whose view
// adapter its shell answers GetActiveWaveView with.
#include <string>

#include "filters/framework/DriverHosts.h"
#include "filters/framework/EditEngineHost.h"

class CVexorDoc;
class IVexorView;
class IWavePane;

class CWaveUtilsEngine : public IEditEngine {
 public:
  bool CopyWaveFile(const std::string& source, const std::string& destination) override;
  int RenameFile(const std::string& from, const std::string& to, bool showErrors) override;
  bool MoveWaveFile(const std::string& source, std::string& target, bool ask) override;
  bool CopyRangeToFile(const std::string& source, const std::string& output, int64_t start, int64_t end,
                       int64_t outputOffset) override;
  bool ApplyGainCurve(CWaveBuffer& buffer, int64_t start, int64_t end, const std::string& output, int action, double g0,
                      double g1, double g2, double g3) override;
};

// Installs the CWaveUtils engine as the driver's and the batch's edit engine.
void InstallDriverServices();

class CDocumentDriverLink;

class CDriverDocumentAdapter : public IDriverDocument {
 public:
  explicit CDriverDocumentAdapter(CDocumentDriverLink& link) : m_link(link) {}
  CWaveBuffer* GetSourceWave() override;
  CWaveBuffer* GetDestWave() override;
  std::string GetPathName() const override;
  std::string GetDestPath() const override;
  void SetDestPath(const std::string& path) override;
  int64_t GetPreviewFrom() const override;
  bool GetSyncMode() const override;
  bool IsFastEdit() const override;
  bool GetDestMadeByRun() const override;
  void SetDestMadeByRun(bool made) override;
  bool IsModified() const override;
  void SetModifiedFlag(bool modified) override;
  void UpdateAllViews() override;
  void SetCloseDuringOperation(bool on) override;
  bool SaveAndClose() override;
  bool GainNormalize(double targetDb) override;
  bool ChangeSampleRate(int sampleRate, int bits, int dither, const std::string& output) override;
  IDriverView* GetView() override;

 private:
  CDocumentDriverLink& m_link;
};

class CDriverViewAdapter : public IDriverView {
 public:
  explicit CDriverViewAdapter(CDocumentDriverLink& link) : m_link(link) {}
  IDriverDocument* GetDocument() override;
  bool IsSinglePane() const override;
  bool IsSpectrogramShown() const override;
  void GetSourceSelection(uint32_t* start, uint32_t* end) override;
  void RemovePlayCursors() override;
  void SetDestinationPath(const std::string& path) override;
  std::string GetDestinationPath() const override;
  int AttachWave(DriverPane pane, CWaveBuffer* wave, int showSamples) override;
  int BuildPeakFile(DriverPane pane, uint32_t start, uint32_t end) override;
  void ReloadWave(DriverPane pane) override;
  int LoadOverview(DriverPane pane) override;
  void GetVisibleRange(DriverPane pane, uint32_t* start, uint32_t* end) override;
  int SetVisibleRange(DriverPane pane, uint32_t start, uint32_t end) override;
  uint32_t GetLength(DriverPane pane) override;
  void SetSelectionEnd(DriverPane pane, uint32_t position) override;
  void Redraw(DriverPane pane) override;
  void Invalidate() override;
  void SelectMs(double startMs, double endMs) override;
  void SelectLastMs(double ms) override;

 private:
  IWavePane* Pane(DriverPane pane) const;
  CDocumentDriverLink& m_link;
};

// The driver's view of one document window: the document and (when it has one) its view.
class CDocumentDriverLink {
 public:
  explicit CDocumentDriverLink(CVexorDoc& document) : m_document(document) {}
  CDocumentDriverLink(const CDocumentDriverLink&) = delete;
  CDocumentDriverLink& operator=(const CDocumentDriverLink&) = delete;
  CVexorDoc& Document() const { return m_document; }
  // The document's view (IVexorView), null when it has none.
  IVexorView* View() const;
  IDriverDocument* GetDriverDocument() { return &m_documentAdapter; }
  // Null when the document has no view.
  IDriverView* GetDriverView() { return View() ? &m_viewAdapter : nullptr; }

 private:
  CVexorDoc& m_document;
  CDriverDocumentAdapter m_documentAdapter{*this};
  CDriverViewAdapter m_viewAdapter{*this};
};
