// The pane's record, binding, layout, attaching and detaching, ranges, selection and mappings.
#include "views/model/WaveDisp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/Globals.h"
#include "platform/Profile.h"
#include "views/model/PaneInternal.h"
#include "wave/PeakFile.h"
#include "wave/WaveBuffer.h"

namespace {
// The scroll bar has this fixed range whatever the file's length; page and position are scaled to
// it.
constexpr int32_t kScrollRange = 10000;
constexpr int32_t kDisplayValuesPerChannel = 2048;
constexpr int32_t kPaneInset = 2;  // the drawing rectangle lies inside the frame's border
using pane_internal::TruncToInt;
}  // namespace

void CAnalysisImage::Create(int32_t width, int32_t height) {
  Width = std::max(0, width);
  Height = std::max(0, height);
  // Rows of three bytes per pixel are padded to a multiple of four: a width of 5 needs 15 bytes
  // and gets 16.
  Stride = (Width * 3 + 3) / 4 * 4;
  Bits.assign(static_cast<size_t>(Stride) * static_cast<size_t>(Height), 0);
}

void CAnalysisImage::Clear() {
  Width = Height = Stride = 0;
  Bits.clear();
  // Clearing alone would keep the capacity, so the memory of a large image is asked back here.
  Bits.shrink_to_fit();
}

CWaveDisp::CWaveDisp() { m_serial = RegisterLivePane(this); }

CWaveDisp::~CWaveDisp() {
  UnregisterLivePane(this);
  // A pane destroyed outside analysis mode leaves the stored gain and offset as they were.
  if (AnalysisMode) {
    platform::WriteProfileInt(settings::kMainSection, "SpecGain", Gain);
    platform::WriteProfileInt(settings::kMainSection, "SpecOffset", Offset);
  }
}

uint32_t CWaveDisp::FrameBytes() const {
  const int64_t frame = static_cast<int64_t>(BytesPerSample) * Channels;
  // The lower bound of 1 lets AlignDown divide by the result even when the format fields are 0.
  return static_cast<uint32_t>(std::clamp<int64_t>(frame, 1, 64));
}

uint32_t CWaveDisp::AlignDown(uint64_t bytes) const {
  const uint64_t frame = FrameBytes();
  return static_cast<uint32_t>(std::min<uint64_t>(bytes / frame * frame, std::numeric_limits<uint32_t>::max()));
}

// ---------------------------------------------------------------- binding and layout

void CWaveDisp::Init(IPaneHost* view, int frameId, int scrollId, int offsetSliderId, int gainSliderId, int labelId) {
  View = view;
  FrameId = frameId;
  ScrollId = scrollId;
  OffsetSliderId = offsetSliderId;
  GainSliderId = gainSliderId;
  LabelId = labelId;
  BackColour = settings::Rgb(255, 255, 128);
  SelColour = settings::Rgb(255, 255, 0);

  // The host's current layout is the starting point. SetPaneRect later moves the controls but
  // takes their widths and heights from these rectangles.
  IPaneHost& host = Host();
  Controls.FrameRect = host.GetControlRect(frameId);
  Controls.ScrollRect = host.GetControlRect(scrollId);
  Controls.OffsetSliderRect = host.GetControlRect(offsetSliderId);
  Controls.GainSliderRect = host.GetControlRect(gainSliderId);
  Controls.LabelRect = host.GetControlRect(labelId);
  Controls.OffsetSliderMin = -10000;
  Controls.OffsetSliderMax = 10000;
  Controls.OffsetSliderPos = 0;
  Controls.GainSliderMin = 1;
  Controls.GainSliderMax = 1000;
  Controls.GainSliderPos = Gain;

  PaneRect = Controls.FrameRect;
  Tracker.m_rect = PaneRect;
  Tracker.TrackLeft = PaneRect.left;
  Tracker.TrackTop = PaneRect.top;
  Tracker.TrackRight = PaneRect.right;
  Tracker.TrackBottom = PaneRect.bottom;
  Tracker.BoxMode = 0;

  CursorPos = 0;
  PlayCursorPos = -1;
  MarkBegin = MarkEnd = 0;
  // The analysis colours start as table 4; PaletteType stays as it is until settings come.
  BuildPalette(4);
  // SetPaneRect does nothing until this is set. It is set before the host is told of the controls,
  // so a layout made in answer to that call is not dropped.
  m_initialised = true;
  host.ControlsChanged();
}

void CWaveDisp::SetPaneRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!m_initialised) return;
  Controls.FrameRect = {left, top, right, bottom};
  // The arguments are the outer frame: 0, 0, 400, 200 leaves 2, 2, 398, 198 for drawing.
  PaneRect = {left + kPaneInset, top + kPaneInset, right - kPaneInset, bottom - kPaneInset};

  // The height is read before the rectangle is replaced, so it survives each resize. Scroll bar,
  // sliders and label all lie outside the given frame, and the caller has to leave room for them.
  const int32_t scrollHeight = Controls.ScrollRect.Height();
  Controls.ScrollRect = {left, bottom, right, bottom + scrollHeight};

  const int32_t sliderWidth = Controls.OffsetSliderRect.Width();
  const int32_t sliderBottom = bottom - TimeAxisHeight;
  Controls.OffsetSliderRect = {right, top, right + sliderWidth, sliderBottom};
  // The gain slider takes its width from the offset slider, so the two stand side by side and
  // equally wide.
  Controls.GainSliderRect = {right + sliderWidth, top, right + 2 * sliderWidth, sliderBottom};

  const PaneRectangle label = Controls.LabelRect;
  Controls.LabelRect = {label.left, top - label.Height(), label.left + label.Width(), top};

  NeedsRecompute = true;
  PlayCursorPos = -1;
  Host().ControlsChanged();
  Redraw();
}

void CWaveDisp::Redraw() {
  IPaneHost& host = Host();
  host.InvalidatePane(PaneRect, OverviewRect, false);
  host.UpdateSelectionTimes();
}

// ---------------------------------------------------------------- attaching a file

int CWaveDisp::AttachWave(CWaveBuffer* wave, int showWaveform) {
  // The new number marks a computation still running for the previous buffer as out of date.
  ++AnalysisGeneration;
  Wave = wave;
  ShowWaveform = showWaveform;
  // A null buffer stops here with the length, paths and display data of the last file still in
  // place; DetachWave is the call that resets them.
  if (!wave) return 0;
  WavePath = wave->GetFileName();
  PeakPath = wave->GetPeakFileName();
  const bool peakCurrent = IsPeakFileCurrent(WavePath, PeakPath);

  // The table belongs to one file: a different file starts from its own stored markers, so that
  // the markers of the file shown before are never written into this one's peak file.
  if (WavePath != m_markerFile) {
    Markers = {};
    MarkerCount = 0;
    int count = 0;
    wave->ReadMarkers(Markers.data(), &count);
    // The count comes from the buffer, and the limit keeps loops over the table inside it.
    MarkerCount = std::clamp(count, 0, kMaxMarkers);
    m_markerFile = WavePath;
    m_markerWarningShown = false;
  }
  m_shortReadWarningShown = false;

  Length = wave->GetDataSize();
  WAVEFORMATEX format;
  wave->GetFormat(&format);
  Channels = format.nChannels;
  SampleRate = static_cast<int32_t>(format.nSamplesPerSec);
  BlockAlign = format.nBlockAlign;
  BitsPerSample = format.wBitsPerSample;
  // Rounds up to whole bytes: 12 bits take 2 and 24 bits take 3.
  BytesPerSample = (BitsPerSample + 7) / 8;

  char label[64];
  std::snprintf(label, sizeof label, "%s%4.1fkHz", Channels == 1 ? "Mono, " : "Stereo, ", SampleRate / 1000.0);
  Controls.LabelText = label;

  BwfStartSeconds = wave->IsBroadcastWave() ? BwfStartFromChunk() : 0.0;

  DisplayCount = OverviewCount = std::max(1, Channels) * kDisplayValuesPerChannel;
  // One value more than the count is allocated, here and wherever these buffers are enlarged.
  DisplayBuffer.assign(static_cast<size_t>(DisplayCount) + 1, 0);
  OverviewBuffer.assign(static_cast<size_t>(OverviewCount) + 1, 0);

  SelStart = 0;
  SelEnd = Length;
  // The peak file is brought up to date once the format fields are set and before LoadOverview and
  // SetVisibleRange read display data.
  if (!peakCurrent) BuildPeakFile(0, 0);

  Controls.ScrollMin = 0;
  Controls.ScrollMax = kScrollRange;

  const int decimation = GetGlobals().SpectroDecimation;
  FMin = 10.0;
  // At 44100 Hz a decimation of 2 gives 11025; zero or a negative decimation gives the full 22050.
  FMax = decimation > 0 ? SampleRate / (2.0 * decimation) : SampleRate * 0.5;

  NeedsRecompute = true;
  LoadOverview();
  // An end of 0 asks for the whole file. This call needs Length, Channels and the display buffer
  // set above.
  SetVisibleRange(0, 0);
  Host().ControlsChanged();
  Redraw();
  return 0;
}

double CWaveDisp::BwfStartFromChunk() const {
  const BextChunk* bext = Wave ? Wave->GetBext() : nullptr;
  // The product is formed in 64 bits, and a value that is not positive is refused below, before it
  // can become the divisor.
  const int64_t perSecond = static_cast<int64_t>(Channels) * SampleRate;
  if (!bext || bext->Empty() || perSecond <= 0) return 0.0;
  // Stored as a count of samples of all channels; signed, so a start before midnight survives.
  return static_cast<double>(static_cast<int64_t>(bext->GetTimeReference())) / static_cast<double>(perSecond);
}

void CWaveDisp::DetachWave() {
  // A computation of the analysis image that pumps events ends at its next column, without
  // touching this buffer again.
  ++AnalysisGeneration;
  if (Wave && AnalysisRunning) Wave->Close();
  if (Wave && Wave->m_bFastEdit) Wave->CloseCutList(false);
  // One byte instead of none keeps the spans used by the pixel mappings above zero while no file
  // is attached.
  Length = 1;
  SelStart = 0;
  SelEnd = 1;
  ViewStart = 0;
  ViewEnd = 1;
  DisplayCount = 0;
  DisplayBuffer.clear();
  DisplayBuffer.shrink_to_fit();
  OverviewBuffer.clear();
  OverviewBuffer.shrink_to_fit();
  Gain = 100;
  Offset = 0;
  // The marker table and m_markerFile are left alone, so attaching the same file again skips the
  // reset of its markers.
  WavePath.clear();
  SampleRate = 1;
  Channels = 1;
  ShowWaveform = 1;
  ZoomDepth = 0;
  // The document may replace or destroy the buffer once it is detached.
  Wave = nullptr;
  // The repaint is requested after Wave is null, so painting at once cannot reach the detached
  // buffer.
  Host().InvalidatePane(PaneRect, OverviewRect, true);
  FormantTracks.clear();
}

bool CWaveDisp::HasWaveFile() const { return Wave && !Wave->GetFileName().empty(); }

int CWaveDisp::LoadOverview() {
  if (!Wave || WavePath.empty()) return 0;
  IPaneHost& host = Host();
  host.BeginWaitCursor();
  OverviewCount = std::max(1, Channels) * kDisplayValuesPerChannel;
  if (OverviewBuffer.size() < static_cast<size_t>(OverviewCount) + 1)
    OverviewBuffer.assign(static_cast<size_t>(OverviewCount) + 1, 0);
  // ReadDisplayData takes the range by address; local copies keep the visible range out of its
  // reach.
  uint32_t start = 0, end = Length;
  ReadDisplayData(&start, &end, OverviewBuffer.data(), &OverviewCount);
  host.EndWaitCursor();
  return 0;
}

// ---------------------------------------------------------------- range and selection

int CWaveDisp::SetVisibleRange(uint32_t start, uint32_t end) {
  if (!Wave || WavePath.empty()) return 0;
  ViewStart = start;
  // An end of 0 stands for the end of the file, which is how AttachWave asks for all of it.
  ViewEnd = end == 0 ? Length : end;
  ViewEnd = std::min(ViewEnd, Length);
  // A start at or past the end (the file shrank under the view: a cut of what it showed, an undone
  // insert) would leave a view of no sample at all. The view keeps the width asked for and ends at
  // the end of the file.
  if (ViewEnd > 0 && ViewStart >= ViewEnd) {
    // In a file of 1000 bytes a request for 1200..1500 has width 300 and shows 700..1000. A
    // request whose end is not after its start shows everything up to ViewEnd.
    const uint32_t width = end > start ? end - start : ViewEnd;
    ViewStart = ViewEnd - std::min(width, ViewEnd);
  }

  // The analysis image is only marked as stale here, not computed, and the scroll bar is still
  // updated below.
  if (AnalysisMode) {
    NeedsRecompute = true;
  } else if (!ShowWaveform) {
    // With the waveform off the values become a flat line, and the return below leaves the scroll
    // bar as it was.
    std::fill_n(DisplayBuffer.begin(), std::min<size_t>(DisplayBuffer.size(), std::max(0, DisplayCount)), 0);
    if (ViewEnd == 0) ViewEnd = Length;
    return 0;
  } else {
    IPaneHost& host = Host();
    host.BeginWaitCursor();
    DisplayCount = std::max(1, Channels) * kDisplayValuesPerChannel;
    if (DisplayBuffer.size() < static_cast<size_t>(DisplayCount) + 1)
      DisplayBuffer.assign(static_cast<size_t>(DisplayCount) + 1, 0);
    // The view's own limits are passed by address, so the scroll values are worked out after this
    // call, from whatever it leaves in them.
    ReadDisplayData(&ViewStart, &ViewEnd, DisplayBuffer.data(), &DisplayCount);
    int count = MarkerCount;
    Wave->ReadMarkers(Markers.data(), &count);
    MarkerCount = std::clamp(count, 0, kMaxMarkers);
    host.EndWaitCursor();
  }

  // In a file of 1000000 bytes a view of 250000..500000 gives page 2500 and position 2500.
  const int64_t span = static_cast<int64_t>(ViewEnd) - ViewStart;
  Controls.ScrollPage =
      Length ? static_cast<int32_t>(std::clamp<int64_t>(span * kScrollRange / Length, 0, kScrollRange)) : 0;
  Controls.ScrollPos =
      Length
          ? static_cast<int32_t>(std::min<double>(static_cast<double>(ViewStart) / Length * kScrollRange, kScrollRange))
          : 0;
  Host().ControlsChanged();
  return 0;
}

// Each edge is limited to the file on its own; the two setters do not put start and end in order.
void CWaveDisp::SetSelectionStart(uint32_t position) { SelStart = std::min(position, Length); }

void CWaveDisp::SetSelectionEnd(uint32_t position) { SelEnd = std::min(position, Length); }

double CWaveDisp::GetSelectionSeconds() const {
  const double perSecond = static_cast<double>(BytesPerSample) * Channels * SampleRate;
  if (perSecond <= 0) return 0.0;
  // The difference is unsigned, so the start must not lie after the end. With 16-bit stereo at
  // 44100 Hz, 176400 bytes are one second.
  return static_cast<uint32_t>(SelEnd - SelStart) / perSecond;
}

WAVEFORMATEX CWaveDisp::GetPaneFormat() const {
  WAVEFORMATEX format;
  if (Wave) {
    // The buffer's own format is preferred; the pane's fields serve only when none is attached.
    Wave->GetFormat(&format);
    return format;
  }
  return MakeWaveFormat(WAVE_FORMAT_PCM, static_cast<uint16_t>(Channels), static_cast<uint32_t>(SampleRate),
                        static_cast<uint16_t>(BitsPerSample));
}

// ---------------------------------------------------------------- mappings

uint32_t CWaveDisp::PixelToPosition(int32_t x) const {
  const int32_t plotLeft = PlotLeft();
  if (x < plotLeft) return ViewStart;
  if (x > PaneRect.right) return ViewEnd;
  const int32_t width = PaneRect.right - plotLeft;
  if (width <= 0) return ViewStart;
  const double span = static_cast<double>(static_cast<uint32_t>(ViewEnd - ViewStart));
  // With the plot at 50..450 and a view of 0..8000, x = 150 gives 2000. The result can fall inside
  // a frame, so a caller that needs whole frames must align it.
  const double p = ViewStart + static_cast<double>(x - plotLeft) / width * span;
  return static_cast<uint32_t>(std::clamp(p, 0.0, 4294967295.0));
}

int32_t CWaveDisp::PositionToPixel(uint32_t position) const {
  const int32_t plotLeft = PlotLeft();
  // Positions outside the view land on the plot's edges. These tests also keep the unsigned
  // subtraction below from wrapping.
  if (position > ViewEnd) return PaneRect.right;
  if (position < ViewStart) return plotLeft;
  const uint32_t span = ViewEnd - ViewStart;
  if (span == 0) return plotLeft;
  const double width = PaneRect.right - plotLeft;
  return TruncToInt(plotLeft + width * (position - ViewStart) / span);
}

int32_t CWaveDisp::PositionToPixelUnclamped(uint32_t position) const {
  const int32_t plotLeft = PlotLeft();
  const uint32_t span = ViewEnd - ViewStart;
  if (span == 0) return plotLeft;
  const double width = PaneRect.right - plotLeft;
  // The position becomes a double before the subtraction because it may lie before the view: with
  // the plot at 50..450 and a view of 1000..2000, position 500 gives -150.
  return TruncToInt(plotLeft + width * (static_cast<double>(position) - ViewStart) / span);
}

uint32_t CWaveDisp::OverviewPixelToPosition(int32_t x) const {
  // The overview maps the whole file, not the visible range, and its plot begins after the ruler.
  const int32_t left = OverviewRect.left + RulerWidth;
  if (x < left) return 0;
  if (x > OverviewRect.right) return Length;
  const int32_t width = OverviewRect.right - left;
  if (width <= 0) return 0;
  return static_cast<uint32_t>(std::clamp(static_cast<double>(x - left) / width * Length, 0.0, 4294967295.0));
}

int32_t CWaveDisp::PositionToOverviewPixel(uint32_t position) const {
  const int32_t left = OverviewRect.left + RulerWidth;
  if (position > Length) return OverviewRect.right;
  if (position == 0 || Length == 0) return left;
  const double width = OverviewRect.right - left;
  return TruncToInt(left + width * position / Length);
}

int32_t CWaveDisp::YToAmplitude(int32_t y, bool upperBand) const {
  const int32_t height = PaneRect.bottom - PaneRect.top - TimeAxisHeight;
  const int64_t fullScale = FullScaleLevel.load();
  if (HistogramMode) {
    const int32_t half = height / 2;
    // Half the height is the divisor below, so a pane less than two pixels high gives 0.
    if (half == 0) return 0;
    const int64_t per = fullScale / half;
    const CVxGlobals& g = GetGlobals();
    const double factor = g.DefaultRange == 0 ? g.Range / 1000.0 : 1.0;
    return TruncToInt(factor * static_cast<double>(per) * (PaneRect.top + half - y));
  }
  int32_t band = 0;
  int32_t centre = 0;
  if (Channels == 2) {
    // Each channel has half the height: for 400 pixels the centre lines lie 100 and 300 below the
    // top, with 100 pixels to either side.
    band = height / 4;
    centre = upperBand ? PaneRect.top + band : PaneRect.top + 3 * height / 4;
  } else {
    band = height / 2;
    centre = PaneRect.top + band;
  }
  if (band == 0 || Gain == 0) return 0;
  // Gain is in percent, hence the factor 100, and 64 bits keep the product from overflowing. With
  // band 100, full scale 8000000 and offset 0, a point 50 pixels above the centre is 4000000 at
  // gain 100 and 2000000 at gain 200.
  const int64_t per = fullScale * 100 / band;
  return TruncToInt(static_cast<double>(per) * ((centre - y) - Gain * Offset / 5000.0) / Gain);
}

int32_t CWaveDisp::FrequencyToY(double frequency, int32_t top, int32_t bottom) const {
  // An empty frequency band on the linear axis leaves the result at the bottom.
  double y = bottom;
  // Histogram mode uses the linear axis whatever FreqAxis says.
  if (FreqAxis == 1 && !HistogramMode) {
    double bin = SampleRate > 0 ? frequency * 2 * FftSize / SampleRate : 0.0;
    if (GetGlobals().SpectroDecimation < 0) bin *= DecimationFactor;
    y = bottom - (std::log10(bin) * YScale + YOffset);
  } else if (FreqAxis == 2 && !HistogramMode) {
    // This is the mel scale, on which 1000 Hz comes out at about 1000 before scaling.
    y = bottom - (1127.0 * std::log(1.0 + frequency / 700.0) * YScale + YOffset);
  } else if (FMax != FMin) {
    // FMin falls on the bottom and FMax on the top, since y grows downwards.
    y = bottom - (frequency - FMin) * (bottom - top) / (FMax - FMin);
  }
  return TruncToInt(y);
}
