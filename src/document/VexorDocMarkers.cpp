// The audio document's marker commands. The markers live in the active pane (which keeps them
// sorted and stores every change); the commands choose positions and indexes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/DocumentHost.h"
#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"
#include "wave/TransportInterface.h"

namespace {

// Markers drawn closer than this to the context-menu point are the ones Delete Marker removes.
constexpr int32_t kDeleteMarkerPixels = 5;
// "CDBlockSize": one audio CD sector.
constexpr int kDefaultCdBlockSize = 2352;

int64_t BytesPerSecond(const WAVEFORMATEX& format) {
  const int channels = std::max<int>(1, format.nChannels);
  const int bytesPerSample = std::max(1, (format.wBitsPerSample + 7) / 8);
  return static_cast<int64_t>(format.nSamplesPerSec) * channels * bytesPerSample;
}

}  // namespace

void CVexorDoc::RedrawMarkerPanes() {
  IWavePane* active = ActivePane();
  if (active) active->Redraw();
  if (m_bFastEdit || !m_pView || !m_pView->GetAnalysisDisplay()) return;
  IWavePane* other = active == SourcePane() ? DestPane() : SourcePane();
  if (other) other->Redraw();
}

void CVexorDoc::OnMarkerAddMarker() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  pane->AddMarker(pane->GetSelectionStart());
  RefreshEditedPane(true);
}

void CVexorDoc::OnAddMarkerHere() {
  IWavePane* pane = ActivePane();
  if (!pane || !m_pView) return;
  pane->AddMarker(pane->PixelToPosition(m_pView->GetContextMenuX()));
  RefreshEditedPane(true);
}

void CVexorDoc::OnDropMarker() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  ITransport* transport = TransportInstance();
  const int state = transport ? transport->GetState() : kTransportStopped;
  int64_t position;
  if (transport && (state == kTransportPlaying || state == kTransportRecording)) {
    const WAVEFORMATEX format = pane->GetPaneFormat();
    position = transport->GetPlayPosition();
    if (g_Busy) position += g_ProcessStart;
    position -= static_cast<int64_t>(GetGlobals().ReactionTime * 0.001 * static_cast<double>(BytesPerSecond(format)));
    // A drop within the reaction time of the start marks the start, never a position before it;
    // and a marker stands on a whole frame.
    const int blockAlign = std::max<int>(1, format.nBlockAlign);
    position = std::max<int64_t>(0, position) / blockAlign * blockAlign;
  } else {
    position = pane->GetCursorPos();
    if (position == 0) position = pane->GetSelectionStart();
  }
  pane->AddMarker(static_cast<uint32_t>(std::min<int64_t>(position, UINT32_MAX)));
  RefreshEditedPane(true);
}

// A marker drawn within a few pixels of the point the user pointed at last (the context menu's).
bool CVexorDoc::MarkerAtContextPoint(IWavePane& pane, int index) const {
  const MarkerSlot* table = pane.GetMarkerTable();
  return m_pView && table && index >= 0 && index < pane.GetMarkerCount() &&
         std::abs(pane.PositionToPixel(table[index].position) - m_pView->GetContextMenuX()) < kDeleteMarkerPixels;
}

void CVexorDoc::OnDeleteMarker() {
  IWavePane* pane = ActivePane();
  if (!pane || !m_pView) return;
  // Every marker is examined; the ones moving down after a deletion are examined at the same index.
  // (The command is greyed, with the reason, while no marker lies there.)
  for (int i = 0; i < pane->GetMarkerCount();) {
    if (MarkerAtContextPoint(*pane, i))
      pane->DeleteMarker(i);
    else
      ++i;
  }
  RedrawMarkerPanes();
}

void CVexorDoc::OnClearAllMarkers() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  pane->DeleteMarker(-1);
  RefreshEditedPane(true);
}

void CVexorDoc::OnClearMarkersInSelection() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  pane->DeleteMarkersInRange(pane->GetSelectionStart(), pane->GetSelectionEnd());
  RefreshEditedPane(true);
}

void CVexorDoc::OnMarkerLabelMarker() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  LabelMarkerValues values;
  values.number = std::max(0, pane->GetHighlightedMarker());
  values.label = pane->GetMarkerLabel(values.number);
  const std::optional<LabelMarkerValues> chosen = DocumentHost().ShowLabelMarkerDialog(pane, values);
  if (!chosen) return;
  pane->SetMarkerLabel(chosen->label, chosen->number);
  RefreshEditedPane(false);
}

void CVexorDoc::GotoMarker(int direction) {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  const int count = pane->GetMarkerCount();
  const MarkerSlot* table = pane->GetMarkerTable();
  if (count <= 0 || !table) return;
  int index = pane->GetHighlightedMarker() + (direction >= 0 ? 1 : -1);
  if (index >= count) index = 0;
  if (index < 0) index = count - 1;
  pane->SetHighlightedMarker(index);
  const int64_t p = table[index].position;
  const int64_t width = static_cast<int64_t>(pane->GetViewEnd()) - pane->GetViewStart();
  const int64_t length = pane->GetLength();
  int64_t start, end;
  if (p < width / 2) {
    start = 0;
    end = width;
  } else if (p + width / 2 > length) {
    start = std::max<int64_t>(0, length - width);
    end = length;
  } else {
    start = p - width / 2;
    end = p + width / 2;
  }
  pane->SetVisibleRange(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
  RedrawMarkerPanes();
}

void CVexorDoc::OnMarkerRenumber() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  pane->RenumberMarkers();
  RedrawMarkerPanes();
}

void CVexorDoc::OnHighlightMarkedArea() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  pane->HighlightMarkedArea(pane->GetCursorPos());
  RedrawMarkerPanes();
}

void CVexorDoc::OnViewZoomToMarkers() {
  IWavePane* pane = ActivePane();
  if (pane) pane->SelectBetweenMarkers(pane->GetSelectionStart());
}

void CVexorDoc::OnMarkerQuantize() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  int block = platform::GetProfileInt(settings::kMainSection, "CDBlockSize", kDefaultCdBlockSize);
  // A stored size of 0 or less would divide by zero; the CD sector is what the command is for.
  if (block <= 0) block = kDefaultCdBlockSize;
  const MarkerSlot* table = pane->GetMarkerTable();
  // Rounding down keeps the order, so each index still names the next marker after the sort.
  for (int i = 0; table && i < pane->GetMarkerCount(); ++i) {
    const uint32_t p = table[i].position;
    pane->SetMarkerPosition(i, p / static_cast<uint32_t>(block) * static_cast<uint32_t>(block));
  }
  RedrawMarkerPanes();
}

void CVexorDoc::OnMergeSourceMarkers() {
  IWavePane* source = SourcePane();
  IWavePane* dest = DestPane();
  if (!source || !dest) return;
  const int64_t sourceRate = BytesPerSecond(source->GetPaneFormat());
  const int64_t destRate = BytesPerSecond(dest->GetPaneFormat());
  const MarkerSlot* table = source->GetMarkerTable();
  if (sourceRate <= 0 || !table) return;
  const int count = source->GetMarkerCount();
  const uint32_t destAlign = std::max<uint32_t>(1, dest->GetPaneFormat().nBlockAlign);
  for (int i = 0; i < count; ++i) {
    const double seconds = static_cast<double>(table[i].position) / static_cast<double>(sourceRate);
    const double position = std::trunc(seconds * static_cast<double>(destRate));
    // The same time on a whole frame of the destination.
    const uint32_t bytes = static_cast<uint32_t>(std::clamp(position, 0.0, 4294967295.0));
    dest->AddMarker(bytes / destAlign * destAlign);
  }
  RedrawMarkerPanes();
}
