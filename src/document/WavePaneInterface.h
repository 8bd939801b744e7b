#pragma once
// What the document and its edit commands need of a wave pane. The pane model (src/views/model/,
// CWaveDisp) implements it; the document's own tests use fakes. Every operation has a harmless
// default so a fake overrides only what a test needs, except the five getters, which every pane
// answers (they are the first five virtual slots of a pane).
#include <cstdint>
#include <string>

#include "wave/WaveFormat.h"

class CWaveBuffer;

class IWavePane {
 public:
  // The getters come first so that they hold the first five virtual slots. Positions are byte
  // offsets into the attached file's sample data.
  virtual uint32_t GetSelectionStart() = 0;
  virtual uint32_t GetSelectionEnd() = 0;
  virtual uint32_t GetViewStart() = 0;
  virtual uint32_t GetViewEnd() = 0;
  virtual uint32_t GetLength() = 0;
  virtual ~IWavePane() = default;

  // ---- state the document reads
  virtual WAVEFORMATEX GetPaneFormat() const { return {}; }
  virtual uint32_t GetCursorPos() const { return 0; }
  // Puts the cursor (the position the status bar shows) at a byte position.
  virtual void SetCursorPos(uint32_t /*position*/) {}
  virtual int32_t GetHighlightedMarker() const { return -1; }
  // The current-marker index (the marker last gone to; -1 = none).
  virtual void SetHighlightedMarker(int32_t /*index*/) {}
  virtual int32_t GetMarkerCount() const { return 0; }
  // The table of kMaxMarkers slots, of which GetMarkerCount() are in use.
  virtual const MarkerSlot* GetMarkerTable() const { return nullptr; }
  virtual bool GetStereoAngleMode() const { return false; }
  virtual double GetFMin() const { return 10.0; }
  virtual double GetFMax() const { return 22050.0; }
  virtual std::string GetWavePath() const { return {}; }
  // The phase-display flag and the frequency band, as the document's display commands set them.
  virtual void SetStereoAngleMode(bool /*on*/) {}
  virtual void SetFrequencyBand(double /*fMin*/, double /*fMax*/) {}

  // ---- file, range and selection
  virtual int AttachWave(CWaveBuffer* /*wave*/, int /*showWaveform*/) { return 0; }
  virtual void ReloadWave() {}
  virtual int LoadOverview() { return 0; }
  virtual int BuildPeakFile(uint32_t /*start*/, uint32_t /*end*/) { return 0; }
  virtual int SetVisibleRange(uint32_t /*start*/, uint32_t /*end*/) { return 0; }
  virtual void SetSelectionStart(uint32_t /*position*/) {}
  virtual void SetSelectionEnd(uint32_t /*position*/) {}
  virtual void Redraw() {}
  virtual void MovePlayCursor(int32_t /*position*/) {}
  virtual void SnapSelectionToZeroCrossings() {}
  virtual uint32_t MsToBytes(double /*ms*/) const { return 0; }
  virtual void SelectMs(double /*startMs*/, double /*endMs*/) {}
  virtual void SelectLastMs(double /*ms*/) {}
  virtual uint32_t PixelToPosition(int32_t /*x*/) const { return 0; }
  virtual int32_t PositionToPixel(uint32_t /*position*/) const { return 0; }

  // ---- markers
  virtual void AddMarker(uint32_t /*position*/) {}
  virtual int DeleteMarker(int /*index*/) { return 0; }
  // Moves marker `index`, sorts and stores the table; 0 when there is no such marker.
  virtual int SetMarkerPosition(int /*index*/, uint32_t /*position*/) { return 0; }
  virtual void SortMarkers() {}
  virtual void RenumberMarkers() {}
  virtual void SaveMarkers() {}
  virtual std::string GetMarkerLabel(int /*index*/) const { return {}; }
  virtual bool SetMarkerLabel(const std::string& /*label*/, int /*index*/) { return false; }
  virtual bool HighlightMarkedArea(uint32_t /*position*/) { return false; }
  virtual bool SelectBetweenMarkers(uint32_t /*position*/) { return false; }
  virtual void RemoveMarkersForCut(uint32_t /*start*/, uint32_t /*end*/) {}
  virtual void ShiftMarkersForInsert(uint32_t /*position*/, uint32_t /*length*/) {}
  virtual void DeleteMarkersInRange(uint32_t /*start*/, uint32_t /*end*/) {}

  // ---- position texts
  virtual std::string FormatPosition(uint32_t /*position*/) const { return {}; }
  virtual void FormatSelection(std::string* /*start*/, std::string* /*end*/, std::string* /*length*/) const {}
  virtual std::string FormatBitsText() const { return {}; }
  virtual void SetAmplitudeLabels(bool /*on*/, int /*format*/) {}
};
