// Display values of a byte range (from the peak file, or from the samples when a value covers
// fewer samples than a peak block), the peak-file build and storing the marker table.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/MessageBox.h"
#include "resources/StringTable.h"
#include "views/model/PaneInternal.h"
#include "views/model/WaveDisp.h"
#include "wave/CutListInterface.h"
#include "wave/PeakFile.h"
#include "wave/WaveBuffer.h"

namespace {
constexpr int64_t kChunkSamples = 4096;
constexpr int64_t kMinFrames = 16;       // a sample read covers at least this many frames
constexpr int64_t kEnvelopeSamples = 8;  // samples per value from which the envelope is drawn

using pane_internal::ShowWaveError;

int16_t DisplayValue(int32_t sample) { return static_cast<int16_t>(std::clamp(sample >> 8, -32768, 32767)); }
}  // namespace

void pane_internal::ShowWaveError(const std::string& path, int code) {
  if (WaveUtilsShowWaveError())
    WaveUtilsShowWaveError()(path, code);
  else
    platform::AfxMessageBox(IDS_WAVE_CANNOT_READ, platform::MB_ICONEXCLAMATION);
}

void CWaveDisp::ReadDisplayData(uint32_t* start, uint32_t* end, int16_t* buffer, int32_t* count) {
  if (!start || !end || !buffer || !count) return;
  uint32_t e = *end;
  if (e == 0 || e > Length) e = Length;
  const uint32_t align = static_cast<uint32_t>(std::max(1, BlockAlign));
  uint32_t s = *start / align * align;
  e = e / align * align;
  s = std::min(s, e);
  *start = s;
  *end = e;
  EnvelopeFlag = 0;

  const bool peaksOff = GetGlobals().DontUsePeakFile != 0;
  const int64_t samples = (static_cast<int64_t>(e) - s) / std::max(1, BytesPerSample);
  if (peaksOff || samples < static_cast<int64_t>(SamplesPerPeak) * *count) {
    ReadSampleData(buffer, count, s, e);
    return;
  }
  if (!Wave) return;
  EnvelopeFlag = 1;
  CPeakFile peaks;
  peaks.m_nFramesPerPeak = SamplesPerPeak;
  int64_t peakStart = s, peakEnd = e;
  int markerCount = MarkerCount;
  peaks.ReadPeakRange(buffer, count, *Wave, &peakStart, &peakEnd, Markers.data(), &markerCount);
  MarkerCount = std::clamp(markerCount, 0, kMaxMarkers);
}

bool CWaveDisp::ReadSampleData(int16_t* buffer, int32_t* count, uint32_t start, uint32_t end) {
  if (!Wave || !buffer || !count) return false;
  const std::string path = Wave->GetFileName();
  const int rc = OpenWaveForReading();
  if (rc != 0) {
    ShowWaveError(path, rc);
    return false;
  }
  std::fill_n(buffer, std::max(0, *count), 0);

  WAVEFORMATEX format;
  Wave->GetFormat(&format);
  const int64_t align = std::max<int>(1, format.nBlockAlign);
  const int64_t bytesPerSample = std::max(1, (format.wBitsPerSample + 7) / 8);
  const int channels = std::max<int>(1, format.nChannels);
  const int64_t s = start / align * align;
  int64_t e = end / align * align;
  int64_t samples = std::max<int64_t>(0, e - s) / bytesPerSample;
  EnvelopeFlag = 1;
  if (samples < *count) {
    EnvelopeFlag = 0;
    if (samples < kMinFrames * channels) {
      samples = kMinFrames * channels;
      e = s + kMinFrames * align;
    }
    *count = static_cast<int32_t>(samples);
  }
  if (samples / kEnvelopeSamples < *count) EnvelopeFlag = 0;

  if (Wave->Seek(s, 0) < 0) {
    Wave->Close();
    platform::AfxMessageBox(IDS_WAVE_CANNOT_READ, platform::MB_ICONEXCLAMATION);
    return false;
  }
  if (samples == 0) {
    Wave->Close();
    return true;
  }
  const double ratio = static_cast<double>(*count) / static_cast<double>(samples);
  const bool peaksOff = GetGlobals().DontUsePeakFile != 0;
  const int64_t limit = GetGlobals().DispLimit;
  // The widening to the minimum may reach past the data: only what the data holds is read.
  const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(Wave->GetDataSize()) - s) / bytesPerSample;
  const int64_t toRead = std::min(samples, available);
  const bool stereo = channels == 2;
  for (int64_t pos = 0; pos < toRead; pos += kChunkSamples) {
    if (pos > limit && peaksOff) break;
    const int64_t chunk = std::min(toRead - pos, kChunkSamples);
    const int64_t got = Wave->ReadBlock(static_cast<int32_t>(chunk));
    if (got < 0 || got / bytesPerSample != chunk) {
      Wave->Close();
      // The header promised more samples than the file holds: say so once, keep what was read.
      if (!m_shortReadWarningShown) {
        m_shortReadWarningShown = true;
        platform::AfxMessageBox(IDS_WAVE_PEAK_SIZE_INCONSISTENT, platform::MB_ICONEXCLAMATION);
      }
      return false;
    }
    const int32_t* p = Wave->GetReadPtr();
    auto keep = [&](int64_t index, int32_t sample) {
      if (index < 0 || index >= *count) return;
      const int16_t v = DisplayValue(sample);
      // Among equal magnitudes the earliest sample stays.
      if (std::abs(static_cast<int>(v)) > std::abs(static_cast<int>(buffer[index]))) buffer[index] = v;
    };
    if (stereo) {
      for (int64_t i = 0; i + 1 < chunk; i += 2) {
        const int64_t slot = static_cast<int64_t>(ratio * 0.5 * static_cast<double>(pos + i));
        keep(2 * slot, p[i]);
        keep(2 * slot + 1, p[i + 1]);
      }
    } else {
      for (int64_t i = 0; i < chunk; ++i) keep(static_cast<int64_t>(ratio * static_cast<double>(pos + i)), p[i]);
    }
  }
  Wave->Close();
  return true;
}

int CWaveDisp::BuildPeakFile(uint32_t start, uint32_t end) {
  if (GetGlobals().DontUsePeakFile != 0 || !Wave) return 0;
  if (Wave->m_bFastEdit) {
    // The edit session keeps peaks for every piece of the edited stream itself. Building the
    // recording's peak file here would reopen the buffer read-only, which ends the session and
    // loses the queued edits, and would put the edited stream's peaks over the recording's own.
    int32_t right = 0;
    const int32_t left = Wave->GetPeakLevel(0, Length, &right);
    PeakFileBuilt = 1;
    PeakMax[0] = Channels < 2 ? std::max(left, right) : left;
    if (Channels >= 2) PeakMax[1] = right;
    return 0;
  }
  CPeakFile peaks;
  peaks.m_nFramesPerPeak = SamplesPerPeak;
  peaks.m_nLeftMax = peaks.m_nRightMax = 0;
  const int rc = peaks.BuildFromBuffer(*Wave, start, end, Markers.data(), MarkerCount);
  if (rc == 0) {
    PeakFileBuilt = 1;
    if (Channels < 2) {
      PeakMax[0] = std::max(peaks.m_nLeftMax, peaks.m_nRightMax);
    } else {
      PeakMax[0] = peaks.m_nLeftMax;
      PeakMax[1] = peaks.m_nRightMax;
    }
  }
  return rc;
}

void CWaveDisp::SaveMarkers() {
  if (!Wave) return;
  if (Wave->m_bFastEdit) {
    Wave->WriteMarkers(Markers.data(), MarkerCount);
    return;
  }
  std::error_code ec;
  const bool exists = std::filesystem::exists(Wave->GetPeakFileName(), ec);
  if (exists) {
    if (Wave->WriteMarkers(Markers.data(), MarkerCount)) return;
  } else if (GetGlobals().DontUsePeakFile == 0 && BuildPeakFile(0, 0) == 0) {
    // The markers live in the peak file's header: a missing peak file is built with them.
    return;
  }
  WarnMarkersNotStored();
}

void CWaveDisp::WarnMarkersNotStored() {
  // Once per file: the table stays in the pane, and the user knows it is not saved with the file.
  if (m_markerWarningShown) return;
  m_markerWarningShown = true;
  platform::MessageBox("The markers could not be saved with the file: its peak file \"" + Wave->GetPeakFileName() +
                           "\" is missing or cannot be written. They are kept only while the file stays open.",
                       {}, platform::MB_ICONEXCLAMATION);
}
