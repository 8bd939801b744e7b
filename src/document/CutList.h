#pragma once
// CCutList: the non-destructive edit list of one wave file in FastEdit mode. The wave file is never
// changed by an edit: each edit is a CQueEdit appended to the history, its result data in a
// working wave file of its own. From the history (up to the current edit) the list builds the
// segments: pieces of files that, read one after the other, give the edited stream. The history is
// written after every change to the session file (".ses") beside the wave file.
//
// Positions are byte offsets into the edited stream, whole frames, below 2^32.
//
// Session files travel with recordings, so a loaded one is trusted with nothing: it may name only
// the opened wave file, its "_sesTmp" copies beside it and working files of the program's own
// naming, every position in it must fit the stream it builds, and the list reads, opens or deletes
// no other file (see IsSessionFile).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resources/ResourceIds.h"
#include "wave/CutListInterface.h"
#include "wave/Riff.h"
#include "wave/WaveFormat.h"

// The history menu of the main frame and the Fast Edit History pane, as the cut list fills them.
// The defaults do nothing (no frame, no pane).
class ICutListHistorySink {
 public:
  virtual ~ICutListHistorySink() = default;
  // One menu item "%s, %s-%s" with its command id, checked for the current edit.
  virtual void AppendHistoryItem(const std::string& /*text*/, int /*commandId*/, bool /*checked*/) {}
  // The pane exists (only then are its rows refilled).
  virtual bool HasHistoryPane() const { return false; }
  virtual void DeleteAllRows() {}
  // The Open edit's row "Open: %s, %d".
  virtual void AddOpenRow(const std::string& /*text*/) {}
  // Any other edit: "%s: Start %s; Stop %s" from its icon key, type text and position texts.
  virtual void AddEditRow(const char* /*iconKey*/, const std::string& /*typeText*/, const std::string& /*startText*/,
                          const std::string& /*endText*/) {}
  virtual void SelectRow(int /*index*/) {}
};
// The pane the cut lists refresh; a no-op sink until the shell installs its own.
ICutListHistorySink*& HistoryPaneSink();

// The history menu's items take the command ids ID_UNDO_RECORD_FIRST .. ID_UNDO_RECORD_LAST.
inline constexpr int kHistoryMenuItems = static_cast<int>(ID_UNDO_RECORD_LAST - ID_UNDO_RECORD_FIRST) + 1;

// The tag string at the start of every session file.
inline constexpr const char* kSessionTag = "{0B5976BC-2C27-4f04-9D26-362AD54A1139}";
inline constexpr const char* kQueEditClassName = "CQueEdit";

std::string GetEditTypeText(const CQueEdit& edit);

class CCutList : public ICutList {
 public:
  CCutList();
  ~CCutList() override;
  CCutList(const CCutList&) = delete;
  CCutList& operator=(const CCutList&) = delete;

  // ---- ICutList
  // Loads the session beside the wave file (checking and offering recovery) or starts a new one,
  // loads the peaks and builds the segments: 0 or -1. `noSession`: no session file is written,
  // no file deleted, no history shown, no commit.
  int Open(const std::string& wavePath, const WAVEFORMATEX& format, uint32_t dataBytes, bool noSession) override;
  bool IsOpen() const override { return m_bOpen; }
  void SetClosed() override { m_bOpen = false; }
  bool KeepsSession() const override { return m_bNoSession; }
  uint32_t GetTotalBytes() const override { return static_cast<uint32_t>(m_nTotal); }
  uint32_t GetReadPosition() const override { return static_cast<uint32_t>(m_nPosition); }
  void Rewind() override;
  // Bytes read; short at the end of the stream, and also when a segment file cannot be opened,
  // sought or read (ReadFailed then tells the two apart).
  int64_t Read(void* destination, int64_t bytes) override;
  // origin 0 start, 1 current, 2 end (total - offset): the new position, 0 when a file fails.
  int64_t Seek(int64_t offset, int origin) override;
  void CloseSegmentFiles() override;
  void ClearSegments() override;
  void ClearEdits() override;
  void ClearPaths() override;
  void DiscardSession() override;
  int AddCut(int64_t start, int64_t end) override;
  int AddPasteInsert(const std::string& file, int64_t position) override;
  int AddPasteOver(const std::string& file, int64_t start, int64_t end) override;
  int AddInterpolate(const std::string& file, int64_t start, int64_t end, const std::string& label, const char* iconKey,
                     int64_t fileOffset) override;
  int AddFilter(const std::string& file, int64_t start, int64_t end, int64_t newEnd, const std::string& label,
                const char* iconKey, int64_t fileOffset) override;
  bool SaveEditedFile(const BextChunk* bext, const std::string& path) override;
  bool SetMarkers(const MarkerSlot* markers, int count) override;
  void GetMarkers(MarkerSlot* markers, int* count) override;
  int32_t GetPeakMax(int64_t start, int64_t end, int32_t* right) override;
  bool SeekPeaks(int64_t peakByteOffset) override;
  int64_t ReadPeaks(void* destination, int64_t bytes) override;

  // ---- history
  void BuildSegments();
  // Deletes the edits from `index` on (-1: the last; the Open edit stays) with their files.
  void DeleteEditsFrom(int index);
  // Makes an earlier (or later) history entry current: beyond the last -1, negative the last.
  void SelectEdit(int index);
  void FillHistoryMenu(ICutListHistorySink& menu) const;
  void UpdateHistoryView() const;
  // The history pane shows this list (its document's view is the active one); a list that is not
  // shown leaves the pane to the list that is.
  void SetHistoryShown(bool shown) { m_bHistoryShown = shown; }
  bool IsHistoryShown() const { return m_bHistoryShown; }
  std::string FormatPosition(int64_t position) const;

  // ---- session file
  static std::string GetSessionFileName(const std::string& wavePath);
  // Hands the session's working files over to its session file (they outlive the program for as
  // long as a session names them), then writes it.
  bool SaveSession();
  // Whether the session file `sessionPath` names `file` among its edits' files (the start-up sweep
  // keeps such working files).
  static bool SessionNamesFile(const std::string& sessionPath, const std::string& file);
  // Whether the session file reads as a session of a wave that is there (`withEdits`: and holds
  // edits beyond the opening, which reopening the wave gives back).
  static bool IsSessionOfExistingWave(const std::string& sessionPath, bool withEdits);
  // At start: removes the sessions in `folder` (the side files of waves in folders the user may not
  // write) that hold nothing to recover: a wave opened and never edited, or a wave that is gone and
  // whose edits' working files are gone too. A killed instance leaves them, and nothing else ever
  // finds them, since no user file lies beside them. A session with edits of a wave that is there
  // stays for the user to reopen, and so does what does not read as a session. A running instance's
  // unedited session may go with them: it writes its whole session again at its next edit.
  // Returns how many went.
  static size_t RemoveSessionsWithNothingToRecover(const std::string& folder);
  // TRUE when a session of this wave file was read and every file it names is the program's own.
  bool LoadSession();
  bool CheckSessionFiles();
  bool RecoverSession();
  bool BuildPeakFiles();
  void RebuildPeakFiles();

  // ---- committing and renaming
  // TRUE without renaming when the Open edit does not read the wave path; else FALSE after the
  // Open edit (and the segments) were pointed at `newPath` and the session saved.
  bool RenameSource(const std::string& newPath);
  void RenameSegmentFiles(const std::string& oldPath, const std::string& newPath);

  // The one gate of every deletion and of every file a loaded session names: the opened wave file
  // itself (only when `forDeletion` is false), its "_sesTmp" copies beside it, and the program's
  // working files ("vxtmp<N>.wav" in the temporary folder; "vxt<N>_<title>.wav" beside the wave
  // file) and their peak files. A symbolic link is never one of them.
  bool IsSessionFile(const std::string& path, bool forDeletion) const;
  // Deletes a file (and its peak file) only when IsSessionFile allows it.
  bool DeleteSessionFile(const std::string& path);

  // ---- state read by the document and the tests
  int GetCurrentEdit() const { return m_nCurrentEdit; }
  int GetEditCount() const { return static_cast<int>(m_Edits.size()); }
  // Which stream the history shows: the entry picked (or the newest) and which edit stands there.
  // Equal marks give the same stream, since the edits before an entry stay as long as it does.
  struct StreamMark {
    int entry = 0;
    uint64_t serial = 0;
    bool operator==(const StreamMark&) const = default;
  };
  // Before the first edit (no entry yet) the mark of the Open entry: the file as opened.
  StreamMark GetStreamMark() const;
  // The mark of the entry whose stream the wave file held at opening: the Open entry, unless the
  // history opens on the recording a Save Source set aside; then the newest entry whose stream is
  // the file's sound, or a mark no entry has when none is.
  StreamMark GetFileMark() const { return m_FileMark; }
  const CQueEdit& GetEdit(int index) const { return *m_Edits.at(static_cast<size_t>(index)); }
  const std::string& GetSessionPath() const { return m_strSessionPath; }
  const std::string& GetWavePath() const { return m_strWavePath; }
  const WAVEFORMATEX& GetFormat() const { return m_Format; }
  bool ReadFailed() const { return m_bReadFailed; }
  struct SegmentView {
    std::string path;
    int64_t start, end, fileOffset;
  };
  std::vector<SegmentView> GetSegments() const;

 private:
  struct Segment {
    std::string path;
    int64_t start = 0;
    int64_t end = 0;
    int64_t fileOffset = 0;
    const CQueEdit* source = nullptr;  // supplies the peaks
    uint32_t dataOffset = 0;
    std::unique_ptr<wave::RiffFile> file;
  };
  using SegmentPtr = std::unique_ptr<Segment>;
  static SegmentPtr MakeSegment(const std::string& path, int64_t start, int64_t end, int64_t fileOffset,
                                const CQueEdit* source);

  int AddEdit(std::unique_ptr<CQueEdit> edit);
  void ApplyCut(const CQueEdit& e);
  void ApplyReplace(const CQueEdit& e, int64_t replacementEnd);
  void ApplyInsert(const CQueEdit& e);
  void RemoveRange(size_t i, int64_t editStart, int64_t editEnd, int64_t nextStart, int64_t shift);
  void ShiftFrom(size_t index, int64_t by);
  size_t FindSegment(int64_t position, bool includeEnd) const;
  bool PositionSegmentFile(Segment& segment);
  bool IsEditFileGood(const CQueEdit& edit) const;
  bool CheckLoadedEdits(const std::vector<std::unique_ptr<CQueEdit>>& edits) const;
  // Deletes (through the gate) the files of the edits from `index` on and drops them.
  void DropEditsFrom(size_t index, bool withOpenFile = false);
  void DeclineRecovery();
  void NewSession(uint32_t dataBytes);
  int64_t PeakOffsetOf(int64_t position) const;
  // The commit's steps: the recording moved to a "_sesTmp" name (with the retry question) and
  // back, and the stream written into a new file.
  bool MoveSourceAside(std::string& movedAside);
  void MoveSourceBack(const std::string& movedAside);
  // Writes the edited stream into `target`, the working copy of `saving`; `error` gets the system's
  // cause of a failed write (0 when none is known).
  bool WriteStream(const BextChunk* bext, const std::string& target, const std::string& saving, int& error);
  int64_t PeakRecordBytes() const;
  // At opening: which entry's stream the wave file holds (GetFileMark).
  StreamMark FindFileMark(uint32_t dataBytes);
  // Whether the stream at the current entry is, byte for byte, the sample data of the wave file.
  bool StreamIsFile(uint32_t dataBytes);

  int32_t m_nPeakMax = 0;
  int m_nCurrentEdit = -1;
  uint64_t m_nLastSerial = 0;
  int m_nFramesPerPeak = 204;
  bool m_bOpen = false;
  bool m_bNoSession = false;
  bool m_bHistoryShown = true;
  int64_t m_nPeakOffset = 0;
  size_t m_nPeakSegment = 0;
  size_t m_nSegment = 0;
  int64_t m_nPosition = 0;
  WAVEFORMATEX m_Format;
  int64_t m_nTotal = 0;
  std::string m_strSessionPath;
  std::string m_strWavePath;
  std::vector<SegmentPtr> m_Segments;
  std::vector<std::unique_ptr<CQueEdit>> m_Edits;
  bool m_bReadFailed = false;
  StreamMark m_FileMark;
  mutable bool m_bSessionCorrupt = false;  // the last LoadSession found a damaged file
};

// Installs the cut list's maker in CutListFactory (start-up).
void InstallCutListFactory();
