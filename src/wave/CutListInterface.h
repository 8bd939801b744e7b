#pragma once
// What the wave buffer and the peak files need of a FastEdit cut list (the queued, non-destructive
// edits of one wave file). The document library implements it (CCutList) and registers a maker
// at start-up; without one, FastEdit buffers fail to open their cut list.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wave/WaveFormat.h"

class BextChunk;

// Edit types of the history and of the session file.
inline constexpr int32_t kEditCut = 0;
inline constexpr int32_t kEditPasteOver = 1;
inline constexpr int32_t kEditPasteMix = 2;  // never created; the rebuild ignores it
inline constexpr int32_t kEditPasteInsert = 3;
inline constexpr int32_t kEditInterpolate = 4;
inline constexpr int32_t kEditOpen = 5;
inline constexpr int32_t kEditSave = 6;  // never created; the rebuild ignores it
inline constexpr int32_t kEditFilter = 7;

// The history pane's icon key of an Interpolate edit (also its label).
inline constexpr const char* kInterpolateIconKey = "Interpolate";

// One queued edit of a FastEdit history: the range of the edited stream it replaces and the file
// whose sample data supplies the replacement.
struct CQueEdit {
  int32_t type = kEditCut;
  std::string wavePath;           // the wave file (Open), an empty placeholder (Cut), the result file
  std::string label;              // Filter and Interpolate: the operation's name
  const char* iconKey = nullptr;  // chooses the history pane's icon; not stored in the session
  int64_t start = 0;              // byte range of the edited stream (Paste Insert: start + inserted length)
  int64_t end = 0;
  int64_t newEnd = 0;                        // Filter: end of the replacement after the edit; otherwise end
  int64_t fileOffset = 0;                    // where the edit's part begins in its file's sample data
  uint32_t dataOffset = 0;                   // file offset of the sample data (44 in a new Open edit)
  WAVEFORMATEX format{0, 0, 0, 0, 0, 0, 0};  // zero in new edits
  int32_t markerCount = 0;
  MarkerSlot markers[kMaxMarkers] = {};
  std::vector<int16_t> peaks;
  // Tells apart the edits queued in this process (from 1, never reused); 0 for the Open edit and
  // for edits read from a session file. Not stored in the session.
  uint64_t serial = 0;
  uint32_t PeakBytes() const { return static_cast<uint32_t>(peaks.size() * sizeof(int16_t)); }
};

class ICutList {
 public:
  virtual ~ICutList() = default;

  // Loads or starts the session of the wave file and builds its segments: 0 or -1.
  virtual int Open(const std::string& wavePath, const WAVEFORMATEX& format, uint32_t dataBytes, bool readOnly) = 0;
  virtual bool IsOpen() const = 0;
  // Marks the cut list closed (after its files, segments, edits and paths were cleared).
  virtual void SetClosed() = 0;
  // The session survives closing.
  virtual bool KeepsSession() const = 0;
  virtual uint32_t GetTotalBytes() const = 0;
  virtual uint32_t GetReadPosition() const = 0;
  // Read position, current segment and its cursors back to 0.
  virtual void Rewind() = 0;
  // Bytes of the edited stream from the read position.
  virtual int64_t Read(void* destination, int64_t bytes) = 0;
  // origin 0 start, 1 current, 2 end: the new read position.
  virtual int64_t Seek(int64_t offset, int origin) = 0;

  virtual void CloseSegmentFiles() = 0;
  virtual void ClearSegments() = 0;
  virtual void ClearEdits() = 0;
  virtual void ClearPaths() = 0;
  virtual void DiscardSession() = 0;

  // Queue an edit: 0 or -1.
  virtual int AddCut(int64_t start, int64_t end) = 0;
  virtual int AddPasteInsert(const std::string& file, int64_t position) = 0;
  virtual int AddPasteOver(const std::string& file, int64_t start, int64_t end) = 0;
  virtual int AddInterpolate(const std::string& file, int64_t start, int64_t end, const std::string& label,
                             const char* iconKey, int64_t fileOffset) = 0;
  // newEnd: the end of the processed data in the stream after the edit (start + its length).
  virtual int AddFilter(const std::string& file, int64_t start, int64_t end, int64_t newEnd, const std::string& label,
                        const char* iconKey, int64_t fileOffset) = 0;
  virtual bool SaveEditedFile(const BextChunk* bext, const std::string& path) = 0;

  virtual bool SetMarkers(const MarkerSlot* markers, int count) = 0;
  virtual void GetMarkers(MarkerSlot* markers, int* count) = 0;
  // Largest peak of the byte range of the edited stream, in the internal scale; the right
  // channel's through `right`.
  virtual int32_t GetPeakMax(int64_t start, int64_t end, int32_t* right) = 0;
  virtual bool SeekPeaks(int64_t peakByteOffset) = 0;
  virtual int64_t ReadPeaks(void* destination, int64_t bytes) = 0;
};

using CutListMaker = std::function<std::unique_ptr<ICutList>()>;
// The maker the document library installs.
inline CutListMaker& CutListFactory() {
  static CutListMaker maker;
  return maker;
}

// Document services the wave buffer calls outside FastEdit mode; the document library installs them.
// CWaveUtils::InsertFile (position, destination wave path, inserted wave path): 1 on success, 0 on failure.
using InsertFileService =
    std::function<int(int64_t position, const std::string& destination, const std::string& inserted)>;
inline InsertFileService& WaveUtilsInsertFile() {
  static InsertFileService service;
  return service;
}
// CWaveUtils::ShowWaveError (path or empty, code): shows the message of a wave error code.
using ShowWaveErrorService = std::function<int(const std::string& path, int code)>;
inline ShowWaveErrorService& WaveUtilsShowWaveError() {
  static ShowWaveErrorService service;
  return service;
}
