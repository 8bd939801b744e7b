#pragma once
// The library list's playback of one track after another: play the selected row, then the next
// (or a random unplayed row in shuffle mode) whenever a track ends, until the list ends or the
// user stops. Tracks play through the transport, an audio-CD track through the CD reader, and in
// "Audio Control Center" mode through a filter dialog's live preview. Everything the sequencer
// touches is an interface, so that it runs headless and under test.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "codecs/TuneRecord.h"

namespace library {

// Window commands and timers of the library list.
inline constexpr int kCommandPlayNext = 1296;
inline constexpr int kCommandPlayPrevious = 1297;
inline constexpr int kPlayCursorTimer = 1217;
inline constexpr int kProgressTimer = 1219;
inline constexpr int kSkipTimerMs = 200;
inline constexpr int kCursorTimerMs = 60;

class ISequencerTransport {
 public:
  virtual ~ISequencerTransport() = default;
  virtual bool IsPlayingOrRecording() const = 0;
  virtual bool IsPlayingOrPaused() const = 0;
  // Stops playback and returns once the device has stopped.
  virtual void StopPlayback() = 0;
  virtual void ReleasePlayBuffer() = 0;
  // Plays the file from its start with the list as the owner window; false when it cannot (the
  // transport has shown why).
  virtual bool PlayFile(const std::string& path) = 0;
  // Whether the program can play a file of this type at all.
  virtual bool IsKnownFileType(const std::string& path) const = 0;
  virtual bool IsReadable(const std::string& path) const = 0;
  virtual int64_t PlayPosition() const = 0;    // bytes
  virtual int64_t PlayBufferBytes() const = 0;  // data size of the play buffer, 0 without one
  virtual std::string PlayPositionText() const = 0;
  // Opens the file to play after the current one so that it follows with no gap; false when the
  // transport cannot (it is then played once the current one has ended).
  virtual bool QueueNext(const std::string& /*path*/) { return false; }
  // How many queued files the transport has gone on into so far (each counts once its first
  // sample is heard).
  virtual uint64_t QueuedFilesFollowed() const { return 0; }
};

class ISequencerCdPlayer {
 public:
  virtual ~ISequencerCdPlayer() = default;
  virtual void PlayTrack(int trackNumber) = 0;
  virtual void StopPlayback() = 0;
};

// The live previews of "Audio Control Center" mode and the running operation they are.
class ISequencerPreview {
 public:
  virtual ~ISequencerPreview() = default;
  virtual bool IsOperationRunning() const = 0;
  virtual void OpenPhonoPreamp() = 0;
  virtual bool IsPhonoPreampOpen() const = 0;
  // Runs the preview; returns when it ends or is aborted.
  virtual void RunPhonoPreview() = 0;
  virtual bool IsMultiFilterOpen() const = 0;
  virtual void SelectMultiFilterPreset(const std::string& name) = 0;
  virtual void RunMultiFilterPreview() = 0;
  // The processing positions of the running operation.
  virtual void ProcessRange(int64_t& start, int64_t& current, int64_t& end) const = 0;
};

// The list and the search bar.
class ISequencerView {
 public:
  virtual ~ISequencerView() = default;
  virtual int RowCount() const = 0;
  virtual TuneRecord Row(int row) const = 0;
  virtual int FirstSelectedRow() const = 0;  // -1 without a selection
  virtual void SelectRow(int row) = 0;       // selects and scrolls into view
  virtual void DeselectRow(int row) = 0;
  virtual void SetNowPlaying(const std::string& text) = 0;
  virtual void SetTimeText(const std::string& text) = 0;
  virtual void SetPositionPermille(int permille) = 0;
  virtual void StartTimer(int id, int milliseconds) = 0;
  virtual void KillTimer(int id) = 0;
  virtual void PostCommand(int id) = 0;
  virtual void Repaint() {}
};

struct SequencerSettings {
  bool RepeatPlayback = false;
  bool ShufflePlay = false;
  bool DontUseMFPreset = true;
  bool AudioControlCenter = false;
};

class PlaybackSequencer {
 public:
  PlaybackSequencer(ISequencerTransport& transport, ISequencerView& view, ISequencerPreview* preview = nullptr);

  SequencerSettings Settings;
  // The CD reader while it plays the list's CD tracks (the tree's reader), or none.
  ISequencerCdPlayer* CdPlayer = nullptr;

  void PlaySelected();
  void PlayNext();
  void PlayPrevious();
  // Whether PlayPrevious has anything to do: a track of the list has played since the list was
  // opened (the one before it is played), or a preview runs (it is stopped).
  bool HasPrevious() const;
  // Whether PlayNext has anything to do: a row after the one played last (any row with `repeat`
  // or shuffle on), or a preview to stop. Past the last row it only ends the sequence.
  bool HasNext(bool repeat) const;
  void StopPlayback();
  void OnTimer(int id);
  void ResetShuffle(uint32_t seed);

  // The shuffled row after `row`, drawn now (or the one drawn ahead for it while it played).
  int NextShuffleRow(int row);
  int PreviousShuffleRow(int row);

  int CurrentRow() const { return m_currentRow; }
  bool AutoAdvance() const { return m_autoAdvance; }
  const std::vector<int>& PlayedRows() const { return m_playedRows; }

  // "LoopPreview" while the sequencer runs a preview, and the value saved before.
  int LoopPreview = 0;
  int SavedLoopPreview = 0;

 private:
  static std::string FullPath(const TuneRecord& r);
  bool PlayUnknownType();
  // A track has started: the play-cursor timer runs on the list, as the transport starts it on its
  // owner window, and the next row's track is queued.
  void TrackStarted();
  // Has the transport follow the current track with the next row's without a gap.
  void QueueFollowing();
  // The transport has gone on into the queued track: the list follows it.
  void FollowQueued();
  void AfterPreview();
  void EndSequence();
  // The generator of the shuffle: 15-bit values as the classic C library's rand(), from `state`.
  static int Random15(uint32_t& state);
  // A shuffle draw of the row after `row`, worked out without changing the history or the
  // generator, so that it can be made while `row` still plays and taken when the list gets there.
  struct ShuffleDraw {
    int row = -1;          // -1: every row has played and the sequence ends
    bool fresh = false;    // drawn by the generator (not a step forward through the history)
    bool wraps = false;    // every row had played: the history starts again
    uint32_t random = 0;   // the generator after the draw
  };
  ShuffleDraw DrawShuffleRow(int row) const;
  int TakeShuffleDraw(const ShuffleDraw& draw);
  // The draw made ahead for the current row, when it still fits the list; it is taken once.
  bool TakeDrawnAhead(int* row);

  ISequencerTransport& m_transport;
  ISequencerView& m_view;
  ISequencerPreview* m_preview;
  TuneRecord m_current;
  int m_currentRow = -1;
  // The row queued to follow the current track without a gap (-1 none), and its path.
  int m_queuedRow = -1;
  std::string m_queuedPath;
  uint64_t m_followedAtQueue = 0;
  // In shuffle mode the row to follow is drawn as a track starts (so that it can be queued); the
  // draw is taken when the list moves on to it, and dropped when the list goes elsewhere.
  bool m_haveDrawn = false;
  ShuffleDraw m_drawn;
  int m_drawnFor = -1;
  int m_drawnRows = 0;
  bool m_autoAdvance = false;
  bool m_cdTrackPlaying = false;
  bool m_nextRequested = false;
  bool m_previousRequested = false;
  std::vector<std::string> m_playedPaths;
  std::vector<int> m_playedRows;
  uint32_t m_random = 1;
  std::mutex m_positionLock;
};

}  // namespace library
