#pragma once
// CWaveDisp: one wave pane of the main audio view, as a model without a display. It holds the
// attached wave buffer (not owned), the visible range, the selection, the cursors, the marker table,
// the zoom history and the display values; the view draws what it holds and feeds it the control
// events (scroll codes, trackbar codes, mouse positions).
//
// Positions are unsigned 32-bit byte offsets into the attached file's sample data. A frame is
// channels x bytes per sample bytes; seconds = bytes / (bytes per sample x channels x rate).
// Display values are 16-bit (a 24-bit level shifted right by 8).
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "document/WavePaneInterface.h"
#include "filters/framework/MarkerTarget.h"
#include "settings/VxGlobals.h"
#include "views/model/PaneAnalysisInterface.h"
#include "views/model/PaneHost.h"
#include "views/model/VexorTk.h"
#include "wave/WaveFormat.h"

class CWaveBuffer;

// The 24-bit analysis image (spectrogram or histogram), rows bottom-up, 3 bytes per pixel in
// blue, green, red order, each row padded to 4 bytes. The widget wraps the bytes without copying.
struct CAnalysisImage {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;  // bytes per row
  std::vector<uint8_t> Bits;
  void Create(int32_t width, int32_t height);
  void Clear();
  bool Empty() const { return Bits.empty(); }
};

// One channel-angle record of the channel phase display: per analysis frame of a stereo file, the
// angle between the mean absolute levels of left and right.
struct ChannelAngleRecord {
  double Angle = 0;  // radians, 0 (left only) .. pi/2 (right only)
  double Level = 0;  // sqrt(mL^2 + mR^2) / full scale
  double Zero = 0;
  uint32_t Position = 0;  // byte position near the middle of the frame
};

// What the colours of an analysis image were made from; an image whose record differs from the
// pane's current one must be recoloured from DataMatrix before it is shown.
struct AnalysisColourKey {
  bool Histogram = false;
  int32_t Gain = 0, Offset = 0, PaletteType = 0, GammaOn = 0, InvertPalette = 0;
  double Gamma = 0;
  bool BoxActive = false;
  double BoxFMin = 0, BoxFMax = 0;
  bool DimOutsideSelection = false;
  uint32_t SelStart = 0, SelEnd = 0, ViewStart = 0, ViewEnd = 0;
  int32_t HistogramMax = 0;
  int32_t HistogramSize = 0;
  bool operator==(const AnalysisColourKey&) const = default;
};

// The crosshair readout of a point in the spectrogram: the text and where the view draws it.
struct FrequencyReadout {
  bool Show = false;
  std::string Text;
  int32_t X = 0, Y = 0;  // the cross's centre; arms run 6 pixels each way
  PaneRectangle Label;   // black box with the white text, left-aligned
  bool TextAtBottom = false;
};

// A label box of the channel phase curve.
struct PhaseLabel {
  std::string Text;
  PaneRectangle Box;
};

struct PanePoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PanePoint&) const = default;
};

class IAnalysisProgress;

// One saved zoom state.
struct ZoomState {
  uint32_t ViewStart = 0;
  uint32_t ViewEnd = 0;
  int32_t Gain = 100;
  int32_t Offset = 0;
  double FMax = 0;
  double FMin = 0;
};

// The controls of the view's form that a pane drives, as the values the view shows.
struct PaneControls {
  PaneRectangle FrameRect;
  PaneRectangle ScrollRect;
  PaneRectangle OffsetSliderRect;
  PaneRectangle GainSliderRect;
  PaneRectangle LabelRect;
  int32_t ScrollMin = 0, ScrollMax = 10000, ScrollPage = 0, ScrollPos = 0;
  int32_t OffsetSliderMin = -10000, OffsetSliderMax = 10000, OffsetSliderPos = 0;
  // One range for the gain trackbar and the Gain field: a line step can reach every value the
  // trackbar shows, and the thumb shows the gain the pane draws with.
  int32_t GainSliderMin = 1, GainSliderMax = 1000, GainSliderPos = 100;
  std::string LabelText;  // "Stereo, 44.1kHz"
};

// Scroll-bar and trackbar notification codes.
enum class ScrollCode : int {
  LineUp = 0,    // line left
  LineDown = 1,  // line right
  PageUp = 2,    // page left
  PageDown = 3,  // page right
  ThumbPosition = 4,
  ThumbTrack = 5,
};

// Source and destination panes' control ids in the view's form.
inline constexpr int kSourceFrameId = 1074, kSourceScrollId = 1093, kSourceOffsetId = 1090, kSourceGainId = 1438,
                     kSourceLabelId = 1083;
inline constexpr int kDestFrameId = 1076, kDestScrollId = 1095, kDestOffsetId = 1091, kDestGainId = 1097,
                     kDestLabelId = 1085;

class CWaveDisp : public IWavePane, public IMarkerTarget {
 public:
  CWaveDisp();
  ~CWaveDisp() override;
  CWaveDisp(const CWaveDisp&) = delete;
  CWaveDisp& operator=(const CWaveDisp&) = delete;

  // Opens the attached wave to read from it. A FastEdit buffer keeps its session writable: a
  // read-only open would reload the cut list without its session, so later edits, Save Source
  // and discarding the session at close would no longer reach it.
  int OpenWaveForReading();

  // ---- the five getters (the first five virtual slots)
  uint32_t GetSelectionStart() override { return SelStart; }
  uint32_t GetSelectionEnd() override { return SelEnd; }
  uint32_t GetViewStart() override { return ViewStart; }
  uint32_t GetViewEnd() override { return ViewEnd; }
  uint32_t GetLength() override { return Length; }

  // ---- construction and binding
  // Binds the pane to its view and the five controls of the view's form.
  void Init(IPaneHost* view, int frameId, int scrollId, int offsetSliderId, int gainSliderId, int labelId);
  // Lays out the pane and its controls for a new frame rectangle; nothing before Init.
  void SetPaneRect(int32_t left, int32_t top, int32_t right, int32_t bottom);

  // ---- attaching a file
  int AttachWave(CWaveBuffer* wave, int showWaveform) override;
  void DetachWave();
  bool HasWaveFile() const;
  int LoadOverview() override;

  // ---- range and selection
  int SetVisibleRange(uint32_t start, uint32_t end) override;
  void SetSelectionStart(uint32_t position) override;
  void SetSelectionEnd(uint32_t position) override;
  double GetSelectionSeconds() const;

  // ---- geometry (view client coordinates)
  uint32_t PixelToPosition(int32_t x) const override;
  int32_t PositionToPixel(uint32_t position) const override;
  int32_t PositionToPixelUnclamped(uint32_t position) const;
  uint32_t OverviewPixelToPosition(int32_t x) const;
  int32_t PositionToOverviewPixel(uint32_t position) const;
  int32_t YToAmplitude(int32_t y, bool upperBand) const;
  int32_t FrequencyToY(double frequency, int32_t top, int32_t bottom) const;

  void Redraw() override;

  // ---- zoom, scrolling and cursors
  void ZoomToSelection();
  void ZoomOut(int restart, double factor);
  void OnHScroll(ScrollCode code, int32_t position);
  void OnOffsetScroll(ScrollCode code, int32_t position);
  void OnGainScroll(ScrollCode code, int32_t position);
  void SetCursorFromPixel(int32_t x);
  void FollowPlayPosition(uint32_t position);
  // Moves the play cursor line; -1 removes it. The view draws the line at PlayCursorX().
  void MovePlayCursor(int32_t position) override;
  // Where the play cursor line stands, or -1 when none is shown.
  int32_t PlayCursorX() const;
  void ZoomIn(double fraction, int n);
  void WheelZoomIn(double fraction);
  void SnapSelectionToZeroCrossings() override;

  // ---- markers
  void AddMarker(uint32_t position) override;
  int DeleteMarker(int index) override;
  int SetMarkerPosition(int index, uint32_t position) override;
  uint32_t GetMarkerPosition(int index) const;
  void SortMarkers() override;
  void RenumberMarkers() override;
  bool HighlightMarkedArea(uint32_t position) override;
  bool SelectBetweenMarkers(uint32_t position) override;
  std::string GetMarkerLabel(int index) const override;
  bool SetMarkerLabel(const std::string& label, int index) override;
  void RemoveMarkersForCut(uint32_t start, uint32_t end) override;
  void ShiftMarkersForInsert(uint32_t position, uint32_t length) override;
  void DeleteMarkersInRange(uint32_t start, uint32_t end) override;

  // ---- display data and the peak file
  // start and end come back aligned to frames, count as the number of values filled.
  void ReadDisplayData(uint32_t* start, uint32_t* end, int16_t* buffer, int32_t* count);
  bool ReadSampleData(int16_t* buffer, int32_t* count, uint32_t start, uint32_t end);
  int BuildPeakFile(uint32_t start, uint32_t end) override;
  void SaveMarkers() override;
  std::string GetWavePath() const override { return WavePath; }

  // ---- position texts and helpers
  // Text of a position in the pane's time format; any other format leaves the text as it was.
  void FormatPosition(uint32_t position, std::string* text) const;
  std::string FormatPosition(uint32_t position) const override;
  // The left edge of the plot, right of the amplitude ruler.
  int32_t PlotLeft() const { return PaneRect.left + RulerWidth; }
  // A position in the unit of the pane's time format: frames, or seconds from the start time.
  double AxisValue(uint32_t position) const;
  // The text of a time-ruler value with `decimals` digits after the point (none for frames).
  std::string FormatAxisValue(double value, int decimals) const;
  void FormatSelection(std::string* start, std::string* end, std::string* length) const override;
  uint32_t MsToBytes(double ms) const override;
  void SelectMs(double startMs, double endMs) override;
  void SelectLastMs(double ms) override;
  void SelectVisibleRange();
  void SetStartTime(double seconds);
  void ReloadWave() override;
  std::string FormatBitsText() const override;
  void SetAmplitudeLabels(bool on, int format) override;
  PaneRectangle GetPlotRect() const { return PaneRect; }
  PaneRectangle GetPaneRect() const { return Controls.FrameRect; }
  // Inverts the band x1..x2 over the pane's height; inverting the same band again restores it.
  void InvertBand(int32_t x1, int32_t x2);

  // ---- analysis displays (spectrogram, histogram and their overlays)
  // Switches between waveform (analysisOn false), spectrogram and histogram; the gain and offset of
  // the mode left are stored, those of the mode entered loaded.
  void SetAnalysisMode(bool analysisOn, bool histogram);
  void SetSpectrogramParams(int scale, int axisType, int useDefaultBand, int gammaFlag, double bandLow,
                            double bandHigh, int paletteType, int fftSize);
  // Computes the analysis image and DataMatrix of the visible range for a plot rectangle of
  // right - left columns and bottom - top rows. Without a progress object nothing is shown and
  // nothing pumps (tests, documents without a display); the view passes one that shows the progress
  // dialog. True when the image is done or was cancelled with the part done kept; false when nothing
  // was computed (open error, no room, no file) or the pane changed during the run (it asks again).
  bool ComputeSpectrogram(int32_t left, int32_t top, int32_t right, int32_t bottom,
                          IAnalysisProgress* progress = nullptr);
  bool ComputeHistogram(int32_t left, int32_t top, int32_t right, int32_t bottom,
                        IAnalysisProgress* progress = nullptr);
  // Bins the first `count` values, keeps the largest count in HistogramMax and writes the counts over
  // the values as floats.
  void CountHistogramColumn(float* values, int32_t count);
  // Recolour the stored matrix into AnalysisImage (gain, offset, palette or selection changed).
  void RedrawSpectrogram(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void RedrawHistogram(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Whichever of the two redraws the pane's mode asks for.
  void RedrawAnalysis(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The image's colours no longer match the pane's values (RedrawAnalysis makes them match).
  bool NeedsRecolour() const;
  AnalysisColourKey CurrentColourKey() const;
  void BuildPalette(int type);
  COLORREF ValueToColour(double value, double slope, double intercept) const;
  double RowToFrequency(int32_t y) const;
  // The readout at (ReadoutX, ReadoutY); Show is false when none is to be drawn. textWidth and
  // textHeight are the text's extent in the view's font.
  FrequencyReadout GetFrequencyReadout(int32_t textWidth, int32_t textHeight) const;
  std::string FrequencyReadoutText() const { return GetFrequencyReadout(0, 0).Text; }
  // A click into the spectrogram while the frequency tracker window is open; (0, 0) restarts it.
  void OnAnalysisClick(int32_t x, int32_t y);
  // Overlay geometry in view coordinates over the plot rectangle.
  std::vector<PanePoint> FrequencyTrackPoints(const PaneRectangle& plot) const;
  std::vector<PanePoint> ChannelPhasePoints(const PaneRectangle& plot) const;
  // The three labels " 45 deg", "67.5deg", "22.5deg" at the heights of their angles on the curve;
  // (w, h) the extent of " 090deg ".
  std::vector<PhaseLabel> ChannelPhaseLabels(const PaneRectangle& plot, int32_t w, int32_t h) const;
  // The base colour of the phase curve's labels; the curve's pen is DarkenColour(base, 20).
  COLORREF ChannelPhaseBaseColour() const;
  // y of a channel angle (radians) over the plot: 0 at the top, pi/2 at the bottom.
  static int32_t PhaseAngleToY(double angle, const PaneRectangle& plot);

  // ---- freehand drawing
  void BeginPencil(int32_t x, int32_t y);
  void ContinuePencil(int32_t x, int32_t y);
  // Writes the visible range with the drawn samples into `path` (a new temporary wave file); false
  // (with the message shown) when the copy could not be made or written.
  bool WritePencilEdit(const std::string& path);
  // The stroke as the view draws it: (x, curve value) of every column that holds a point.
  std::vector<PanePoint> PencilStrokePoints() const;

  // ---- IWavePane state
  WAVEFORMATEX GetPaneFormat() const override;
  uint32_t GetCursorPos() const override { return CursorPos; }
  void SetCursorPos(uint32_t position) override;
  int32_t GetHighlightedMarker() const override { return HighlightedMarker; }
  void SetHighlightedMarker(int32_t index) override { HighlightedMarker = index; }
  int32_t GetMarkerCount() const override { return MarkerCount; }
  const MarkerSlot* GetMarkerTable() const override { return Markers.data(); }
  bool GetStereoAngleMode() const override { return StereoAngleMode != 0; }
  double GetFMin() const override { return FMin; }
  double GetFMax() const override { return FMax; }
  void SetStereoAngleMode(bool on) override { StereoAngleMode = on ? 1 : 0; }
  void SetFrequencyBand(double fMin, double fMax) override {
    FMin = fMin;
    FMax = fMax;
  }

  // ---- fields, in the order of the pane's record
  bool PaneVisible = true;
  CAnalysisImage AnalysisImage;
  bool NeedsRecompute = true;
  int32_t TimeFormat = 1;  // 0 sample number, 1 clock time, 2 seconds
  int32_t PeakDataOffset = 26020;
  int32_t PeakFileBuilt = 0;
  CVexorTk Tracker;
  int32_t RulerWidth = 0;  // set by the painter
  std::list<FormantTrack> FormantTracks;
  int32_t TrackerActive = 0;
  int32_t StereoAngleMode = 0;
  std::unique_ptr<IFrequencyTrack> TrackerTrack;
  int32_t DibStride = 1;
  int32_t PencilActive = 1;
  std::vector<int16_t> PencilCurve;  // one y per column of PaneRect; 0: no point
  int32_t PencilUpperHalf = 0;
  bool FrequencyBoxActive = false;
  double BoxFMax = 22000.0;
  double BoxFMin = 10.0;
  double Gamma = 2.2;
  int32_t InvertPalette = 0;
  double BwfStartSeconds = 0.0;
  std::vector<ChannelAngleRecord> AngleRecords;
  std::vector<std::array<int32_t, 2>> PencilPoints;
  CWaveBuffer* Wave = nullptr;  // not owned; cleared on detach
  PaneRectangle PaneRect;
  PaneRectangle OverviewRect{1, 1, 1, 100};
  int32_t Columns = 0;
  int32_t TimeAxisHeight = 0;  // set by the painter
  bool AnalysisMode = false;
  bool ShowTimeAxis = true;
  bool ShowAmpLabels = true;
  int32_t AmpLabelFormat = 0;  // 0 sample values, 1 dB, 2 percent of full scale
  double FloorDb = -75.0;
  double TopDb = -3.0;
  int32_t FftSize = 512;
  std::string PeakPath;
  std::array<int32_t, 2> PeakMax{0, 0};
  int32_t SamplesPerPeak = 204;
  int32_t HighlightedMarker = -1;
  IPaneHost* View = nullptr;
  uint32_t CursorPos = 0;
  int32_t PlayCursorPos = -1;
  uint32_t SelStart = 0;
  uint32_t SelEnd = 1;
  uint32_t ViewStart = 0;
  uint32_t ViewEnd = 1;
  uint32_t Length = 1;
  uint32_t MarkBegin = 0;
  uint32_t MarkEnd = 0;
  std::array<MarkerSlot, kMaxMarkers> Markers{};
  int32_t EnvelopeFlag = 1;
  int32_t MarkerCount = 0;
  int32_t SampleRate = 1;
  int32_t Channels = 1;
  int32_t BlockAlign = 2;
  int32_t BytesPerSample = 2;
  int32_t BitsPerSample = 16;
  int32_t Gain = 100;  // 100 = full scale fills the channel band; 1..1000
  int32_t Offset = 0;  // trackbar units; the zero line moves Gain x Offset / 5000 pixels
  std::string WavePath;
  std::array<ZoomState, 8> ZoomHistory{};
  int32_t ZoomDepth = 0;
  std::vector<int16_t> DisplayBuffer;
  std::vector<int16_t> OverviewBuffer;
  int32_t DisplayCount = 0;
  int32_t OverviewCount = 0;
  int32_t ShowWaveform = 1;
  int32_t FrameId = 0, ScrollId = 0, OffsetSliderId = 0, GainSliderId = 0, LabelId = 0;
  COLORREF BackColour = settings::Rgb(255, 255, 0);
  COLORREF SelColour = settings::Rgb(255, 255, 0);
  COLORREF WaveColour = settings::Rgb(0, 0, 0);
  std::vector<int32_t> Palette;
  int32_t PaletteSize = 0;
  int32_t FontPoints = 80;  // tenths of a point
  int32_t PaletteType = 4;
  int32_t ShowFreqScale = 0;
  int32_t FreqAxis = 1;  // 0 linear, 1 log10, 2 mel
  int32_t GammaOn = 1;
  double FMin = 10.0;
  double FMax = 22100.0;
  bool HistogramMode = false;
  int32_t HistogramMax = 0;
  double TopBin = 100.0;
  double BottomBin = 1.0;
  std::vector<float> DataMatrix;
  int32_t ReadoutX = 0;
  int32_t ReadoutY = 0;
  double YScale = 1.0;
  double YOffset = 0.0;
  int32_t DecimationFactor = 1;
  bool DimOutsideSelection = false;
  std::mutex PaintLock;

  // ---- what the view reads beyond the record
  PaneControls Controls;
  // Bands inverted over the pane while the user drags a selection (x1 <= x2).
  std::vector<std::array<int32_t, 2>> InvertedBands;
  // What the analysis image's colours were made from.
  AnalysisColourKey ImageColours;
  // A computation of the analysis image is in progress (it may pump events between columns).
  bool AnalysisRunning = false;
  // Set when the spectrogram is switched on: its first whole computation takes the level range
  // from what the file holds (TakeFileLevelRange) rather than from the last file's trackbars.
  bool LevelRangeFromFile = false;
  // Counts attaches and detaches: a computation that sees it change stops without touching the
  // wave buffer it started with.
  uint32_t AnalysisGeneration = 0;
  // Whether a pane still exists: code that pumps events while it works on a pane (the analysis
  // computation) looks here before touching it again. The serial tells a new pane made at the same
  // address from the old one.
  static bool IsLive(const CWaveDisp* pane, uint64_t serial);
  uint64_t Serial() const { return m_serial; }

 private:
  IPaneHost& Host() const { return View ? *View : NullPaneHost(); }
  uint32_t FrameBytes() const;
  uint32_t AlignDown(uint64_t bytes) const;
  void SaveZoomState();
  void ResetAnalysisBand();
  // Text of a time in seconds in the clock format; hours count on past a day.
  static std::string FormatClock(double seconds);
  std::string FormatBytes(uint32_t bytes, bool withStartTime) const;
  // Markers whose positions lie strictly between start and end go; the rest move down.
  int RemoveMarkersBetween(uint32_t start, uint32_t end);
  void WarnMarkersNotStored();
  double BwfStartFromChunk() const;
  // The level range of the analysis colours from Gain and Offset (the offset trackbar follows a
  // clamped offset); slope and intercept map a stored value to a palette level.
  void SpectrogramLevelRange(double* slope, double* intercept);
  // FloorDb and TopDb alone, with the offset counting offsetPerDb units per dB (the histogram's
  // 1000; the spectrogram's 200).
  void HistogramLevelRange(double offsetPerDb = 1000.0);
  // Sets Gain and Offset (and their trackbars) so that the level range runs from the computed
  // spectrogram's noise floor (the median magnitude) to its loudest parts (the 99.9th percentile
  // of the magnitudes), and recolours the image of `rows` rows. False, with nothing changed, for
  // an image that holds no sound.
  bool TakeFileLevelRange(int32_t rows);
  // Row mapping of the spectrogram's frequency axis for H rows; fills YScale, YOffset, TopBin,
  // BottomBin. EffectiveRate is the rate the bins refer to (rate / D with decimation).
  void SetSpectrogramRows(int32_t rows);
  double EffectiveRate() const;
  // Spectrum index (twice the bin number) shown by row i, and the row of a frequency.
  double RowToSpectrumIndex(double row) const;
  int32_t FrequencyToRow(double frequency) const;
  // How far a column's read position lies before the column's time: half the frames an analysis
  // frame spans, in bytes.
  uint32_t ColumnLead(int32_t frameSamples) const;
  // Recolours DataMatrix into a new AnalysisImage of Columns x rows.
  void ColourImage(int32_t rows, double slope, double intercept, int32_t frameSamples, int32_t boxLow,
                   int32_t boxHigh);
  friend class CAnalysisJob;

  bool m_initialised = false;
  int32_t m_paletteBuilt = -1;  // the type of the colour table Palette holds
  uint64_t m_serial = 0;
  static uint64_t RegisterLivePane(const CWaveDisp* pane);
  static void UnregisterLivePane(const CWaveDisp* pane);
  std::string m_markerFile;  // the file the marker table belongs to
  bool m_markerWarningShown = false;
  bool m_shortReadWarningShown = false;
};
