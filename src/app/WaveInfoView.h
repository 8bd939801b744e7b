#pragma once
// The audio template's document and view until the document core and the main view plug their own
// in: the document opens the wave file read-only and attaches a wave pane model; the view shows the
// file's name and format and feeds the status indicators from the pane.
#include <memory>

#include "app/Document.h"

class CWaveBuffer;
class CWaveDisp;

namespace app {

class CWaveInfoDoc : public CDocument {
 public:
  CWaveInfoDoc();
  ~CWaveInfoDoc() override;
  bool OnOpenDocument(const std::string& path) override;
  CWaveDisp* Pane() const { return m_pane.get(); }

 private:
  std::unique_ptr<CWaveBuffer> m_wave;
  std::unique_ptr<CWaveDisp> m_pane;
};

class CWaveInfoView : public CView {
  Q_OBJECT
 public:
  explicit CWaveInfoView(CWaveInfoDoc* document, QWidget* parent = nullptr);
  IndicatorSource GetIndicatorSource() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CWaveInfoDoc* m_doc;
};

}  // namespace app
