/*
 * Opens a wave file for a document and paints a summary of its format. Opening builds a buffer and
 * a pane model attached to it; the view then takes both the status indicators and the painted
 * figures from that pane. The document owns buffer and pane, and the view only borrows them
 * through the document. Until an open succeeds there is no pane, and the view falls back to
 * defaults.
 */
#include "app/WaveInfoView.h"

#include <QPainter>

#include "document/WaveUtils.h"
#include "views/model/WaveDisp.h"
#include "wave/WaveBuffer.h"

namespace app {

CWaveInfoDoc::CWaveInfoDoc() = default;

CWaveInfoDoc::~CWaveInfoDoc() {
  // The pane was given a raw pointer to the buffer, so it lets go and is destroyed before the
  // buffer closes.
  if (m_pane) m_pane->DetachWave();
  m_pane.reset();
  if (m_wave) m_wave->Close();
}

bool CWaveInfoDoc::OnOpenDocument(const std::string& path) {
  auto wave = std::make_unique<CWaveBuffer>(4096, 4096);
  int code = wave->Open(path, true);
  if (code != 0) {
    CWaveUtils::ShowWaveError(path, code);
    return false;
  }
  // Members are assigned only after Open has answered 0, so a failed open leaves them as they
  // were. Moving the unique_ptr does not move the buffer, and the pane's pointer stays valid.
  auto pane = std::make_unique<CWaveDisp>();
  pane->AttachWave(wave.get(), 1);
  m_wave = std::move(wave);
  m_pane = std::move(pane);
  SetPathName(path);
  return true;
}

CWaveInfoView::CWaveInfoView(CWaveInfoDoc* document, QWidget* parent) : CView(document, parent), m_doc(document) {
  setMinimumSize(320, 160);
  setAutoFillBackground(true);
}

IndicatorSource CWaveInfoView::GetIndicatorSource() const {
  IndicatorSource s;
  s.kind = ViewKind::Audio;
  CWaveDisp* pane = m_doc->Pane();
  // Without a pane only the kind is set.
  if (!pane) return s;
  const WAVEFORMATEX format = pane->GetPaneFormat();
  s.channels = format.nChannels;
  s.sampleRate = format.nSamplesPerSec;
  s.bitsText = pane->FormatBitsText();
  s.cursorText = pane->FormatPosition(pane->GetCursorPos());
  std::string start, end, length;
  pane->FormatSelection(&start, &end, &length);
  s.selectionText = length;
  return s;
}

void CWaveInfoView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(96, 96, 96));
  CWaveDisp* pane = m_doc->Pane();
  if (!pane) return;
  const WAVEFORMATEX format = pane->GetPaneFormat();
  QRect r = rect().adjusted(16, 16, -16, -16);
  p.fillRect(r, QColor(24, 26, 30));
  p.setPen(QColor(80, 84, 92));
  p.drawRect(r.adjusted(0, 0, -1, -1));
  // At least one channel keeps the divisor below from being zero.
  const int channels = std::max<int>(1, format.nChannels);
  for (int c = 0; c < channels; ++c) {
    // The middle of channel c's band: for a height of 200 and two channels the offsets are 50 and
    // 150.
    int y = r.top() + r.height() * (2 * c + 1) / (2 * channels);
    p.setPen(QColor(60, 110, 70));
    p.drawLine(r.left() + 1, y, r.right() - 1, y);
  }
  QFont f = font();
  f.setPixelSize(14);
  p.setFont(f);
  p.setPen(QColor(210, 214, 220));
  // A format with a zero byte rate shows 0.000 s instead of dividing by zero; a length of 352800
  // at 176400 gives 2.000 s.
  const double seconds = format.nAvgBytesPerSec ? static_cast<double>(pane->GetLength()) / format.nAvgBytesPerSec : 0;
  QString info = QString("%1\n%2, %3 Hz, %4\n%5")
                     .arg(QString::fromStdString(m_doc->GetTitle()))
                     .arg(channels == 1 ? "Mono" : "Stereo")
                     .arg(format.nSamplesPerSec)
                     .arg(QString::fromStdString(pane->FormatBitsText()))
                     .arg(QString("%1 s").arg(seconds, 0, 'f', 3));
  p.drawText(r.adjusted(12, 10, -12, -10), Qt::AlignLeft | Qt::AlignTop, info);
}

}  // namespace app
