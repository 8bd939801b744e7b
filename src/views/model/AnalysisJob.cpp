// One spectrogram or histogram computation over the visible range, one image column at a time.
#include "views/model/AnalysisJob.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "dsp/WindowFunctions.h"
#include "platform/Globals.h"
#include "platform/Tick.h"
#include "views/model/AnalysisColours.h"
#include "views/model/PaneInternal.h"
#include "wave/WaveBuffer.h"

using pane_internal::TruncToInt;

namespace {
// Lower limit for the bin count taken from the settings. It keeps the divisor in HistogramColumn
// and the buffer sizes above zero when the setting is zero or negative.
constexpr int32_t kMinHistogramBins = 32;
// Bounds the resolution exponent to -6..6, so the factor D lies in 1..64 and a transform grows to
// at most 64 x N values.
constexpr int32_t kMaxDecimationExponent = 6;
constexpr double kHistogramSpan = 16777215.0;
// Added to a sample so that the lowest 24-bit value, -8388608, lands on 0; the highest, 8388607,
// then lands on kHistogramSpan.
constexpr double kHistogramBias = 8388608.0;

// Fills w with n window values for the settings' window number. Numbers without a case of their
// own, 1 among them, give the Blackman window, so an unknown setting still yields a usable window.
void MakeWindow(int type, double* w, int n) {
  switch (type) {
    case 0: dsp::MakeBlackmanHarrisWindow(w, n); break;
    case 2: dsp::MakeHammingWindow(w, n); break;
    case 3: dsp::MakeHannWindow(w, n); break;
    case 4: dsp::MakeKaiserWindow(w, n, 10.0); break;
    case 5: dsp::MakeKaiserWindow(w, n, 15.0); break;
    case 6: dsp::MakeKaiserWindow(w, n, 20.0); break;
    case 7: dsp::MakeRectangularWindow(w, n); break;
    case 8: dsp::MakeTriangleWindow(w, n); break;
    case 9: dsp::MakeWelchWindow(w, n); break;
    default: dsp::MakeBlackmanWindow(w, n); break;
  }
}
}  // namespace

uint64_t IAnalysisProgress::NowMs() { return platform::GetTickCount64(); }

// ---------------------------------------------------------------- live panes

namespace {
// Guards both the map and the serial counter; the three functions below take it for their whole
// body.
std::mutex g_livePanesLock;
// The map is built on the first call, so a pane registered during static initialisation finds it
// constructed. Callers hold g_livePanesLock while they use the reference.
std::unordered_map<const CWaveDisp*, uint64_t>& LivePanes() {
  static std::unordered_map<const CWaveDisp*, uint64_t> panes;
  return panes;
}
uint64_t g_nextPaneSerial = 1;
}  // namespace

// The serial tells apart two panes that occupy the same address one after the other. The pointer
// serves as a key and is not dereferenced.
uint64_t CWaveDisp::RegisterLivePane(const CWaveDisp* pane) {
  std::lock_guard<std::mutex> lock(g_livePanesLock);
  const uint64_t serial = g_nextPaneSerial++;
  LivePanes()[pane] = serial;
  return serial;
}

void CWaveDisp::UnregisterLivePane(const CWaveDisp* pane) {
  std::lock_guard<std::mutex> lock(g_livePanesLock);
  LivePanes().erase(pane);
}

// Address and serial must both match. If a pane with serial 3 is destroyed and a new one at the
// same address gets serial 4, IsLive(pane, 3) is false. The pointer may dangle, since it is merely
// compared.
bool CWaveDisp::IsLive(const CWaveDisp* pane, uint64_t serial) {
  std::lock_guard<std::mutex> lock(g_livePanesLock);
  const auto it = LivePanes().find(pane);
  return it != LivePanes().end() && it->second == serial;
}

// ---------------------------------------------------------------- the run

AnalysisResult CAnalysisJob::Run(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 IAnalysisProgress& progress) {
  CWaveDisp& pane = m_pane;
  // One computation at a time: a pump inside a run may paint the pane, and that paint must not
  // start a second run over the same buffers.
  if (pane.AnalysisRunning) return AnalysisResult::NotStarted;
  pane.AnalysisRunning = true;
  pane.Host().BeginWaitCursor();
  // End is not reached after a failed Begin, so the running flag and the wait cursor are put back
  // here.
  if (!Begin(left, top, right, bottom)) {
    pane.AnalysisRunning = false;
    pane.Host().EndWaitCursor();
    return AnalysisResult::NotStarted;
  }

  // Copied while the pane certainly exists; after a pump the serial could no longer be read from a
  // pane that may be gone.
  const uint64_t serial = pane.Serial();
  const uint64_t started = progress.NowMs();
  // Clears a Cancel left from an earlier run, which would otherwise end this one after its first
  // column.
  g_Abort = 0;
  // Taken now, so that a change made while the run pumps (a new range, a new size) asks again.
  pane.NeedsRecompute = false;
  const char* text = m_kind == Kind::Spectrogram ? kSpectrogramProgressText : kHistogramProgressText;
  bool dialogOpen = false;
  AnalysisResult result = AnalysisResult::Completed;
  // An empty view has m_viewBytes 0, so no column is computed and the run counts as Completed.
  for (int32_t c = 0; c < m_cols && c * m_hop < m_viewBytes; ++c) {
    {
      // Held for one column and released before the progress calls: they may pump a paint on this
      // same thread, and a std::mutex must not be locked again by the thread that holds it.
      std::lock_guard<std::mutex> lock(pane.PaintLock);
      if (m_kind == Kind::Spectrogram)
        SpectrogramColumn(c);
      else
        HistogramColumn(c);
    }
    if (!dialogOpen && progress.NowMs() - started > kAnalysisProgressDelayMs) {
      progress.Open(text);
      dialogOpen = true;
    }
    // The position is the start of the column just done: column 200 with a hop of 1000 bytes in a
    // view of 800000 bytes gives 250.
    if (dialogOpen) progress.SetPos(static_cast<int32_t>(1000.0 * c * m_hop / m_viewBytes));
    // Has to come before PaneUnchanged, which reads the pane's members.
    if (!CWaveDisp::IsLive(&pane, serial)) {
      // The pane was destroyed inside the pump: nothing of it may be touched any more.
      if (dialogOpen) progress.Close();
      return AnalysisResult::Abandoned;
    }
    // Tested before the abort flag, so a run that was both cancelled and overtaken by a change
    // ends as Abandoned and is asked for again.
    if (!progress.PaneAlive() || !PaneUnchanged()) {
      result = AnalysisResult::Abandoned;
      break;
    }
    if (g_Abort != 0) {
      result = AnalysisResult::Aborted;
      break;
    }
  }
  if (dialogOpen) progress.Close();
  // An aborted run also counts as computed, so the columns done so far are finished like those of
  // a whole run.
  End(result != AnalysisResult::Abandoned);
  if (result == AnalysisResult::Abandoned) pane.NeedsRecompute = true;
  // The first whole spectrogram of a file sets the level range from its own levels, so that a quiet
  // recording's harmonics show as plainly as a loud one's.
  if (result == AnalysisResult::Completed && m_kind == Kind::Spectrogram && pane.LevelRangeFromFile &&
      !pane.StereoAngleMode && pane.TakeFileLevelRange(m_rows))
    pane.LevelRangeFromFile = false;
  return result;
}

bool CAnalysisJob::PaneUnchanged() const {
  // A FastEdit buffer reads through its cut list, whose file layer does not count as open between
  // reads; a detach is seen by the generation.
  return m_pane.Wave == m_wave && m_pane.AnalysisGeneration == m_generation && !m_pane.NeedsRecompute &&
         (m_wave->m_bFastEdit || m_wave->IsOpen());
}

// Counterpart of a successful Begin: closes the buffer, finishes the display if `computed` is set,
// and lets the next run start.
void CAnalysisJob::End(bool computed) {
  CWaveDisp& pane = m_pane;
  // A detach closed the buffer already and the document may have replaced it.
  if (pane.Wave == m_wave && pane.AnalysisGeneration == m_generation) m_wave->Close();
  if (computed) {
    if (m_kind == Kind::Histogram) {
      // HistogramColumn stores values without writing pixels, so the drawing is left until the
      // columns are done and HistogramMax is known.
      pane.RedrawHistogram(0, 0, 0, m_rows);
    } else {
      pane.ImageColours = pane.CurrentColourKey();
      if (pane.TrackerTrack && FreqTrackerWindow())
        FreqTrackerWindow()->FillTrackList(*pane.TrackerTrack, pane.SampleRate, pane.BlockAlign);
    }
  }
  // Cleared after the redraw and the track list, so a Run entered from either of them still
  // returns NotStarted.
  pane.AnalysisRunning = false;
  pane.Host().EndWaitCursor();
}

// ---------------------------------------------------------------- setting up

bool CAnalysisJob::Begin(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  CWaveDisp& pane = m_pane;
  if (!pane.Wave || pane.WavePath.empty()) return false;
  m_rows = bottom - top;
  const int32_t width = right - left;
  // The row count is a divisor in BeginHistogram and the width one in the hop below, so neither
  // may be zero.
  if (m_rows <= 0 || width <= 0) return false;
  m_wave = pane.Wave;
  // Remembered with m_wave so that PaneUnchanged and End can tell whether the pane still uses the
  // buffer this run opened.
  m_generation = pane.AnalysisGeneration;
  m_channels = std::max(1, pane.Channels);

  // Needs m_rows and m_channels from above and sets m_n, from which the hop below is derived. It
  // runs before the file is opened, so failing here leaves nothing to close.
  if (!(m_kind == Kind::Spectrogram ? BeginSpectrogram() : BeginHistogram())) return false;
  if (pane.Palette.empty()) pane.BuildPalette(pane.PaletteType);

  const int rc = pane.OpenWaveForReading();
  if (rc != 0) {
    pane_internal::ShowWaveError(pane.WavePath, rc);
    return false;
  }
  const uint32_t frameBytes = pane.FrameBytes();
  m_viewStart = pane.ViewStart;
  // An end before the start becomes an empty view; the unsigned subtraction below would otherwise
  // wrap to a huge length.
  m_viewEnd = std::max(pane.ViewStart, pane.ViewEnd);
  m_viewBytes = m_viewEnd - m_viewStart;
  const uint32_t frames = m_viewBytes / frameBytes;
  const int32_t half = std::max(1, m_n / 2);
  // Columns lie half a frame length apart by default. With N = 1024 and 4-byte frames the hop is
  // 2048 bytes. 100000 frames give 195 columns, so an 800-pixel plot takes 800 columns with a hop
  // of 500 bytes; 26460000 frames would give 51679, so 10000 are used with a hop of 10584 bytes.
  int64_t cols = frames / half;
  m_hop = static_cast<double>(half) * frameBytes;
  if (cols < width) {
    cols = width;
    m_hop = static_cast<double>(frames) * frameBytes / width;
  } else if (cols > kMaxAnalysisColumns) {
    cols = kMaxAnalysisColumns;
    m_hop = static_cast<double>(frames) * frameBytes / kMaxAnalysisColumns;
  }
  // A plot wider than the column limit still gets no more columns than that.
  m_cols = static_cast<int32_t>(std::min<int64_t>(cols, kMaxAnalysisColumns));
  if (cols > m_cols) m_hop = static_cast<double>(frames) * frameBytes / m_cols;

  pane.AnalysisImage.Create(m_cols, m_rows);
  // Stride counts bytes and a pixel takes three. DataMatrix uses this pixel stride, so a value is
  // found at row * DibStride + column, not at row * Columns + column.
  pane.DibStride = std::max(1, pane.AnalysisImage.Stride / 3);
  pane.DataMatrix.assign(static_cast<size_t>(pane.DibStride) * static_cast<size_t>(m_rows), 0.0f);
  pane.Columns = m_cols;
  // The image was made for these values; a change while it is computed recolours it afterwards.
  pane.ImageColours = {};
  // ReadColumn seeks again for its own position; this seek finds out early whether the buffer can
  // be positioned at all. The buffer is open by now, so the failing path closes it.
  if (m_wave->Seek(m_viewStart, 0) < 0) {
    m_wave->Close();
    return false;
  }
  return true;
}

bool CAnalysisJob::BeginSpectrogram() {
  CWaveDisp& pane = m_pane;
  const CVxGlobals& g = GetGlobals();
  pane.SpectrogramLevelRange(&m_slope, &m_intercept);
  if (!pane.TrackerTrack || !FreqTrackerWindow()) pane.TrackerActive = 0;
  if (pane.StereoAngleMode) pane.AngleRecords.clear();
  m_tracking = pane.TrackerActive != 0 && pane.TrackerTrack != nullptr;
  m_stereoAngles = pane.StereoAngleMode != 0 && m_channels == 2;

  pane.InvertPalette = g.SpectroInvert;
  pane.Gamma = g.SpectroGamma;
  pane.GammaOn = g.SpectroLogAmp;
  // The sign picks the direction. With N = 1024, exponent 2 gives D = 4 and 256 frames read per
  // column for finer time; exponent -2 also gives D = 4 but a transform of 4096 frames for finer
  // frequency.
  m_exp = std::clamp(g.SpectroDecimation, -kMaxDecimationExponent, kMaxDecimationExponent);
  m_decim = 1 << std::abs(m_exp);
  pane.DecimationFactor = m_decim;

  m_n = pane.FftSize;
  // A finer frequency resolution transforms all N x D frames at once and keeps the lowest N / 2
  // bins: the same bins as every D-th frame would give, without the folding of the frequencies above
  // the narrower band into it.
  m_length = m_exp < 0 ? m_n * m_decim : m_n;
  m_fft.Resize(m_length);
  m_block.assign(static_cast<size_t>(m_length), 0.0);
  m_magnitudes.assign(static_cast<size_t>(m_n / 2), 0.0);
  m_window.assign(static_cast<size_t>(m_length), 0.0);
  MakeWindow(g.SpectroWindow, m_window.data(), m_length);
  const int32_t framesRead = m_exp > 0 ? std::max(1, m_n / m_decim) : m_length;
  // Sized for the whole transform even when fewer frames are read; ReadColumn leaves the rest at
  // zero.
  m_samples.assign(static_cast<size_t>(m_length) * m_channels, 0);
  m_lead = pane.ColumnLead(framesRead);
  // Relates magnitudes to transform length and full-scale level: length 1024 and full scale 32768
  // give 4 / 33554432, about 1.19e-7. The lower limit of 1 prevents a division by zero.
  m_scale = 4.0 / (static_cast<double>(m_length) * std::max(1, FullScaleLevel.load()));

  pane.SetSpectrogramRows(m_rows);
  SetRowBins(m_n / 2, [&](int32_t row) { return pane.RowToSpectrumIndex(row) / 2.0; });
  m_boxLow = pane.FrequencyToRow(pane.BoxFMin);
  m_boxHigh = pane.FrequencyToRow(pane.BoxFMax);
  return true;
}

bool CAnalysisJob::BeginHistogram() {
  CWaveDisp& pane = m_pane;
  const CVxGlobals& g = GetGlobals();
  pane.HistogramLevelRange();
  pane.InvertPalette = g.InvertPalette;
  pane.Gamma = g.Gama;
  pane.GammaOn = g.AmpLinear;
  // Serves as both the frames read per column and the number of bins they are sorted into, which
  // lets CountHistogramColumn work in place.
  m_n = std::max(kMinHistogramBins, g.Size);
  m_values.assign(2 * static_cast<size_t>(m_n), 0.0f);
  m_samples.assign(static_cast<size_t>(m_n) * m_channels, 0);
  m_lead = pane.ColumnLead(m_n);

  const double share = g.DefaultRange ? 1.0 : g.Range / 1000.0;
  // Bins per row: the full range with 1024 bins on 256 rows gives 4, so row 0 covers bins 0 to 3
  // and row 1 bins 4 to 7.
  pane.YScale = share * m_n / m_rows;
  pane.YOffset = 0.5 * share * pane.YScale;
  // CountHistogramColumn can only raise the maximum, so it has to start from zero in every run.
  pane.HistogramMax = 0;
  SetRowBins(m_n, [&](int32_t row) { return row * pane.YScale; });
  return true;
}

void CAnalysisJob::SetRowBins(int32_t bins, const std::function<double(int32_t)>& rowStart) {
  m_rowFirst.assign(static_cast<size_t>(m_rows), -1);
  m_rowLast.assign(static_cast<size_t>(m_rows), -1);
  double start = rowStart(0);
  for (int32_t i = 0; i < m_rows; ++i) {
    const double end = rowStart(i + 1);
    // Negative or not a number: the row shows no bin.
    if (start >= 0.0 && start < bins) {
      const int32_t first = static_cast<int32_t>(start);
      // The end is exclusive. A row from 2.5 to 5.0 takes bins 2 to 4, and the next one starts at
      // bin 5.
      const double last = std::ceil(end) - 1.0;
      m_rowFirst[static_cast<size_t>(i)] = first;
      // When rows are finer than bins the span may hold no whole bin, and the row shows the one it
      // starts in; an end that is not a number gives the same. The limit is applied as a double,
      // before the cast, so a huge end cannot overflow the integer.
      m_rowLast[static_cast<size_t>(i)] =
          last >= first ? static_cast<int32_t>(std::min<double>(last, bins - 1)) : first;
    }
    start = end;
  }
}

// ---------------------------------------------------------------- columns

void CAnalysisJob::ReadColumn(uint32_t position) {
  // Wipes the previous column, so places the read does not fill count as silence.
  std::fill(m_samples.begin(), m_samples.end(), 0);
  m_wave->Seek(position, 0);
  if (m_kind == Kind::Spectrogram && m_exp > 0) {
    // Fewer frames for a finer time resolution, in the middle of a block of zeros.
    const int32_t frames = std::max(1, m_n / m_decim);
    // With N = 1024, D = 4 and two channels, 256 frames are read and start at frame 384, which is
    // element 768.
    const int64_t offset = static_cast<int64_t>((m_n - frames) / 2) * m_channels;
    m_samplesRead = static_cast<int64_t>(frames) * m_channels;
    m_wave->ReadSamples(m_samples.data() + offset, static_cast<int32_t>(m_samplesRead));
    return;
  }
  // This is the number of samples asked for, not a count reported by the read.
  m_samplesRead = static_cast<int64_t>(m_samples.size());
  m_wave->ReadSamples(m_samples.data(), static_cast<int32_t>(m_samplesRead));
}

// Stores the bytes as blue, green, red: 0x00102030 becomes 10, 20, 30 in hexadecimal. There is no
// range check, so row and column must lie inside the image.
void CAnalysisJob::WritePixel(int32_t row, int32_t column, COLORREF colour) {
  CAnalysisImage& image = m_pane.AnalysisImage;
  uint8_t* p = image.Bits.data() + static_cast<size_t>(row) * image.Stride + static_cast<size_t>(column) * 3;
  p[0] = static_cast<uint8_t>(colour >> 16);
  p[1] = static_cast<uint8_t>(colour >> 8);
  p[2] = static_cast<uint8_t>(colour);
}

void CAnalysisJob::SpectrogramColumn(int32_t c) {
  CWaveDisp& pane = m_pane;
  const int64_t lead = m_lead;
  int64_t p = static_cast<int64_t>(m_viewStart + c * m_hop);
  // The test uses the view start rather than the column's position, so the columns of one image
  // are all shifted or all left unshifted.
  if (m_viewStart > m_lead) p -= lead;
  const bool outside =
      p < static_cast<int64_t>(pane.SelStart) - lead || p > static_cast<int64_t>(pane.SelEnd) - lead;
  const uint32_t frameBytes = pane.FrameBytes();
  // Rounds down to a whole frame: with 4-byte frames, 1003 becomes 1000. Starting inside a frame
  // would mix up the channels.
  const uint32_t aligned = static_cast<uint32_t>(std::max<int64_t>(0, p) / frameBytes * frameBytes);
  ReadColumn(aligned);

  const int ch = m_channels;
  if (m_stereoAngles) {
    // Over the frames that were read (in the middle of the block with the finer time resolution).
    const int64_t frames = m_samplesRead / 2;
    const int64_t first = m_exp > 0 ? (m_n - frames) / 2 : 0;
    double sumL = 0, sumR = 0;
    for (int64_t j = first; j < first + frames; ++j) {
      sumL += std::abs(static_cast<double>(m_samples[static_cast<size_t>(2 * j)]));
      sumR += std::abs(static_cast<double>(m_samples[static_cast<size_t>(2 * j + 1)]));
    }
    const double mL = frames > 0 ? sumL / frames : 0.0;
    const double mR = frames > 0 ? sumR / frames : 0.0;
    ChannelAngleRecord record;
    // Both means are zero or more, so the angle runs from 0 (left alone) to pi / 2 (right alone);
    // equal channels give pi / 4.
    record.Angle = std::atan2(mR, mL);
    record.Level = std::sqrt(mL * mL + mR * mR) / std::max(1, FullScaleLevel.load());
    // The middle of what was read, so that the record lies at the column's own time.
    record.Position = static_cast<uint32_t>(aligned + m_samplesRead * pane.BytesPerSample / 2);
    pane.AngleRecords.push_back(record);
  }
  // Read anew for every column. If both flags are set, left wins; with neither, the first two
  // channels are averaged, and further channels are not used.
  const bool leftOnly = ch >= 2 && g_LeftOnly != 0;
  const bool rightOnly = ch >= 2 && g_RightOnly != 0;
  for (int32_t j = 0; j < m_length; ++j) {
    const int32_t* frame = m_samples.data() + static_cast<size_t>(j) * ch;
    double v;
    if (ch < 2)
      v = frame[0];
    else if (leftOnly)
      v = frame[0];
    else if (rightOnly)
      v = frame[1];
    else
      v = 0.5 * (static_cast<double>(frame[0]) + frame[1]);
    m_block[static_cast<size_t>(j)] = v * m_window[static_cast<size_t>(j)];
  }
  // Transforms in place. Element 0 then holds the zero-frequency bin, and bin k has its real part
  // at 2k - 1 and its imaginary part at 2k.
  m_fft.Forward(m_block.data());
  m_magnitudes[0] = std::abs(static_cast<float>(m_block[0]));
  for (int32_t k = 1; k < m_n / 2; ++k) {
    const float re = static_cast<float>(m_block[static_cast<size_t>(2 * k - 1)]);
    const float im = static_cast<float>(m_block[static_cast<size_t>(2 * k)]);
    m_magnitudes[static_cast<size_t>(k)] = std::sqrt(re * re + im * im);
  }
  // The tracker gets the unscaled magnitudes, before the rows reduce them to peaks, and just for
  // columns inside the selection.
  if (m_tracking && !outside && pane.TrackerTrack)
    pane.TrackerTrack->TrackFrame(m_magnitudes.data(), m_n, aligned, pane.SampleRate);

  const float scale = static_cast<float>(m_scale);
  const bool dimColumn = outside && pane.DimOutsideSelection;
  for (int32_t i = 0; i < m_rows; ++i) {
    const float v = static_cast<float>(RowPeak(m_magnitudes.data(), i)) * scale;
    // The undimmed level is stored; dimming affects the pixel alone.
    pane.DataMatrix[static_cast<size_t>(i) * pane.DibStride + c] = v;
    COLORREF colour = pane.ValueToColour(v, m_slope, m_intercept);
    if (dimColumn || (pane.FrequencyBoxActive && (i < m_boxLow || i > m_boxHigh))) colour = DimColour(colour);
    WritePixel(i, c, colour);
  }
}

void CAnalysisJob::HistogramColumn(int32_t c) {
  CWaveDisp& pane = m_pane;
  int64_t p = static_cast<int64_t>(m_viewStart + c * m_hop);
  if (m_viewStart > m_lead) p -= m_lead;
  const uint32_t frameBytes = pane.FrameBytes();
  // Clamped at zero and rounded down to a frame boundary, as in SpectrogramColumn.
  ReadColumn(static_cast<uint32_t>(std::max<int64_t>(0, p) / frameBytes * frameBytes));

  const int ch = m_channels;
  const bool leftOnly = ch >= 2 && g_LeftOnly != 0;
  const bool rightOnly = ch >= 2 && g_RightOnly != 0;
  for (int32_t j = 0; j < m_n; ++j) {
    const int32_t* frame = m_samples.data() + static_cast<size_t>(j) * ch;
    float v;
    if (ch < 2 || leftOnly)
      v = static_cast<float>(frame[0]);
    else if (rightOnly)
      v = static_cast<float>(frame[1]);
    else
      v = static_cast<float>((static_cast<double>(frame[0]) + frame[1]) * 0.5);
    m_values[static_cast<size_t>(j)] = v;
  }
  // Replaces the samples in m_values with the counts per bin, so the loop below reads counts.
  pane.CountHistogramColumn(m_values.data(), m_n);
  for (int32_t i = 0; i < m_rows; ++i) {
    // The largest count in the row as a share of the column's frames: 256 of 1024 gives 0.25.
    const float v = RowPeak(m_values.data(), i) / static_cast<float>(m_n);
    pane.DataMatrix[static_cast<size_t>(i) * pane.DibStride + c] = v;
  }
}

// Takes `count` samples and returns `count` bin totals in the same array, raising HistogramMax
// along the way.
void CWaveDisp::CountHistogramColumn(float* values, int32_t count) {
  if (!values || count <= 0) return;
  std::vector<int32_t> counts(static_cast<size_t>(count), 0);
  const double perValue = count / kHistogramSpan;
  for (int32_t j = 0; j < count; ++j) {
    const double x = std::trunc(static_cast<double>(values[j]));
    // With 256 bins a sample of 0 falls into bin 128. The highest value, 8388607, computes to 256,
    // one past the end, and the clamp puts it into bin 255; values beyond the 24-bit range go to
    // the outermost bins.
    const int64_t bin = std::clamp<int64_t>(static_cast<int64_t>(perValue * (x + kHistogramBias)), 0, count - 1);
    ++counts[static_cast<size_t>(bin)];
  }
  // A separate pass, because writing totals into `values` during the count would overwrite samples
  // not yet counted.
  for (int32_t j = 0; j < count; ++j) {
    HistogramMax = std::max(HistogramMax, counts[static_cast<size_t>(j)]);
    values[j] = static_cast<float>(counts[static_cast<size_t>(j)]);
  }
}
