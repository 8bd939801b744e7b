/*
 * Plays the rows of a list one after another, driven by timer ticks and posted commands rather
 * than by a loop of its own. A started track gets a tick timer and, where possible, a queued
 * successor; each tick first catches up with a queued track the transport has gone on into, then
 * shows the position, and moves to the next row once the transport is quiet. Shuffle works in two
 * steps, drawing a row and later committing it to the history, so that a row can be queued early.
 * Previews run inside the call that starts them, so Next or Previous during one only sets g_Abort
 * and a flag, which becomes a posted command when the preview returns.
 */
#include "library/PlaybackSequencer.h"

#include <algorithm>
#include <cstdio>

#include "platform/Globals.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"

namespace library {

// The transport and the view are held by reference and must outlive the sequencer. The preview may
// be null, and it is tested before each use.
PlaybackSequencer::PlaybackSequencer(ISequencerTransport& transport, ISequencerView& view, ISequencerPreview* preview)
    : m_transport(transport), m_view(view), m_preview(preview) {}

std::string PlaybackSequencer::FullPath(const TuneRecord& r) { return r.GetFullPath(); }

// Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From state 1 the new state
// is 2745024, and its upper bits (2745024 >> 16) give 41.
int PlaybackSequencer::Random15(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

// The same seed over the same list gives the same order again. The draw made ahead has to go too:
// it carries the generator state that followed it, and taking it later would overwrite the new
// seed.
void PlaybackSequencer::ResetShuffle(uint32_t seed) {
  m_random = seed;
  m_playedPaths.clear();
  m_playedRows.clear();
  m_haveDrawn = false;
}

// Returns true when the row is skipped, and the caller must then start nothing. The tick finds the
// transport idle and calls PlayNext, provided m_autoAdvance is set and g_Abort is clear.
bool PlaybackSequencer::PlayUnknownType() {
  if (m_current.IsCdTrack || m_transport.IsKnownFileType(FullPath(m_current))) return false;
  // The tick of the short timer moves on to the next track.
  m_view.SetNowPlaying(platform::LoadString(IDS_LIBRARY_SKIPPING_UNKNOWN_TYPE));
  m_view.StartTimer(kPlayCursorTimer, kSkipTimerMs);
  return true;
}

// The timer is needed for more than the display: OnTimer is where the end of a track is noticed,
// so without it the list would not move on.
void PlaybackSequencer::TrackStarted() {
  m_view.StartTimer(kPlayCursorTimer, kCursorTimerMs);
  QueueFollowing();
}

// Forgets the earlier queue entry before looking for a new one, so each early return leaves
// nothing queued. The row is then played by PlayNext when the track ends. A shuffle draw survives
// such a return, and PlayNext takes it.
void PlaybackSequencer::QueueFollowing() {
  m_queuedRow = -1;
  m_queuedPath.clear();
  m_haveDrawn = false;
  // Previews and CD tracks do not play through the transport.
  if (!m_autoAdvance || Settings.AudioControlCenter || m_cdTrackPlaying || m_current.IsCdTrack) return;
  const int rows = m_view.RowCount();
  int candidate = m_currentRow + 1;
  if (Settings.ShufflePlay) {
    // The shuffled row to follow is drawn now; Next and the end of the track take the same draw,
    // so the order is the one the list would have played without the queue.
    m_drawn = DrawShuffleRow(m_currentRow);
    m_haveDrawn = true;
    m_drawnFor = m_currentRow;
    m_drawnRows = rows;
    candidate = m_drawn.row;
  }
  // With repeat, the last row is followed by row 0, so a list of one queues itself. A shuffle draw
  // of -1 (all played, no repeat) passes this line and is refused by the next.
  if (Settings.RepeatPlayback && candidate >= rows) candidate = 0;
  if (candidate < 0 || candidate >= rows) return;
  const TuneRecord next = m_view.Row(candidate);
  const std::string path = FullPath(next);
  // A row that cannot be queued is not stepped over here; PlayNext reaches it later and shows the
  // message for it.
  if (next.IsCdTrack || !m_transport.IsKnownFileType(path) || !m_transport.IsReadable(path)) return;
  if (!m_transport.QueueNext(path)) return;
  m_queuedRow = candidate;
  m_queuedPath = path;
  // The count at queueing time is the mark FollowQueued compares with: once the transport's count
  // differs from it, the queued file is being heard.
  m_followedAtQueue = m_transport.QueuedFilesFollowed();
}

// Moves the list's state on without starting anything, since the transport is already playing the
// file. QueueFollowing at the end then lines up the row after it, which keeps the chain going.
void PlaybackSequencer::FollowQueued() {
  // Counted rather than compared by name: the track that follows may be the same file again (a
  // list of one with repeat, a shuffle that starts over at the row it ended on).
  if (m_queuedRow < 0 || m_transport.QueuedFilesFollowed() == m_followedAtQueue) return;
  const int row = m_queuedRow;
  m_queuedRow = -1;
  m_queuedPath.clear();
  // The shuffle history takes the row drawn ahead for it now that it is heard.
  int drawn = -1;
  // Must come before m_currentRow changes, because the draw fits only the row it was made for. The
  // row it returns is not needed, as m_queuedRow already holds it.
  if (Settings.ShufflePlay) TakeDrawnAhead(&drawn);
  if (row >= m_view.RowCount()) return;
  m_view.DeselectRow(m_currentRow);
  m_currentRow = row;
  m_view.SelectRow(m_currentRow);
  m_current = m_view.Row(m_currentRow);
  m_view.SetNowPlaying(m_current.Title);
  m_view.Repaint();
  QueueFollowing();
}

// Posts commands instead of calling PlayNext or PlayPrevious, so the next preview does not nest
// inside the one that just returned. A set g_Abort without a request means the user stopped, and
// nothing follows; with m_nextRequested it only cut the preview short.
void PlaybackSequencer::AfterPreview() {
  if (m_previousRequested) {
    m_view.PostCommand(kCommandPlayPrevious);
    m_previousRequested = false;
  } else if (!g_Abort || m_nextRequested) {
    m_view.PostCommand(kCommandPlayNext);
    m_nextRequested = false;
  }
}

void PlaybackSequencer::EndSequence() {
  m_autoAdvance = false;
  LoopPreview = SavedLoopPreview;
  m_view.SetNowPlaying("");
}

void PlaybackSequencer::PlaySelected() {
  m_nextRequested = false;
  m_haveDrawn = false;
  const bool running = m_preview && m_preview->IsOperationRunning();
  // The preview returns to its caller further up the stack, where AfterPreview finds g_Abort set
  // and m_nextRequested cleared above, so this abort does not lead on to the next row.
  if (running) {
    // Play during a preview stops the preview.
    g_Abort = 1;
    LoopPreview = SavedLoopPreview;
    platform::PumpMessages();
    return;
  }
  if (Settings.AudioControlCenter && m_preview) m_preview->OpenPhonoPreamp();
  if (m_transport.IsPlayingOrRecording()) {
    // Cleared before messages are pumped: a tick arriving there would see a stopped transport and
    // start the next row by itself.
    m_autoAdvance = false;
    if (CdPlayer)
      CdPlayer->StopPlayback();
    else
      m_transport.StopPlayback();
    platform::PumpMessages();
  }
  // A stop during a preview leaves g_Abort set, and OnTimer does not advance while it is, so a new
  // sequence has to clear it.
  g_Abort = 0;
  m_currentRow = m_view.FirstSelectedRow();
  if (m_currentRow < 0) {
    m_currentRow = 0;
    if (m_view.RowCount() == 0) return;
    m_view.SelectRow(0);
  }
  m_current = m_view.Row(m_currentRow);
  m_autoAdvance = true;
  if (Settings.ShufflePlay) {
    // The row picked by hand opens a new shuffle history and counts as played, so the draws leave
    // it out until the round is over.
    m_playedPaths.assign(1, FullPath(m_current));
    m_playedRows.assign(1, m_currentRow);
  }
  m_transport.ReleasePlayBuffer();
  m_cdTrackPlaying = false;
  if (PlayUnknownType()) return;
  m_view.SetNowPlaying(m_current.Title);
  if (m_current.IsCdTrack) {
    if (!CdPlayer) {
      m_autoAdvance = false;
      return;
    }
    m_cdTrackPlaying = true;
    CdPlayer->PlayTrack(m_current.TrackNum);
  } else if (Settings.AudioControlCenter && m_preview) {
    // Zero only while the preview runs in sequence; OnTimer and EndSequence put SavedLoopPreview
    // back.
    LoopPreview = 0;
    if (m_preview->IsPhonoPreampOpen()) m_preview->RunPhonoPreview();
    AfterPreview();
  } else if (!m_transport.PlayFile(FullPath(m_current))) {
    m_transport.StopPlayback();
    m_autoAdvance = false;
  } else {
    m_view.SetNowPlaying(m_current.Title);
    TrackStarted();
  }
}

void PlaybackSequencer::PlayNext() {
  const bool running = m_preview && m_preview->IsOperationRunning();
  if (Settings.AudioControlCenter && running) {
    // Only asks for the move: once the aborted preview returns, AfterPreview posts the Next
    // command, which arrives here again with no operation running.
    g_Abort = 1;
    m_nextRequested = true;
    return;
  }
  m_view.KillTimer(kPlayCursorTimer);
  const int rows = m_view.RowCount();
  int candidate = m_currentRow + 1;
  // TakeDrawnAhead leaves the candidate alone when its draw no longer fits, and a new row is drawn
  // then. Taking the early draw keeps the list in step with the file already queued.
  if (Settings.ShufflePlay && !TakeDrawnAhead(&candidate)) candidate = NextShuffleRow(m_currentRow);
  m_haveDrawn = false;
  // In a list of 5, row 4 gives candidate 5, which becomes 0 with repeat and ends the sequence
  // without it. An empty list ends it either way, as 0 is not below 0 rows.
  if (Settings.RepeatPlayback && candidate >= rows) candidate = 0;
  if (candidate < 0 || candidate >= rows) {
    EndSequence();
    return;
  }
  m_view.DeselectRow(m_currentRow);
  m_currentRow = candidate;
  m_view.SelectRow(m_currentRow);
  m_current = m_view.Row(m_currentRow);
  if (m_cdTrackPlaying && CdPlayer)
    CdPlayer->StopPlayback();
  else if (Settings.AudioControlCenter && running)
    g_Abort = 1;
  else if (m_transport.IsPlayingOrRecording())
    m_transport.StopPlayback();
  if (PlayUnknownType()) return;
  m_view.SetNowPlaying(m_current.Title);
  const std::string path = FullPath(m_current);
  if (m_cdTrackPlaying && CdPlayer) {
    CdPlayer->PlayTrack(m_current.TrackNum);
  } else if (!m_transport.IsReadable(path)) {
    m_view.SetNowPlaying("File Not Found:" + m_current.FileName);
  } else if (Settings.AudioControlCenter && m_preview) {
    LoopPreview = 0;
    if (m_preview->IsPhonoPreampOpen()) m_preview->RunPhonoPreview();
    AfterPreview();
  } else if (m_transport.PlayFile(path)) {
    TrackStarted();
  }
  m_view.Repaint();
}

void PlaybackSequencer::PlayPrevious() {
  const bool running = m_preview && m_preview->IsOperationRunning();
  if (m_cdTrackPlaying && CdPlayer) {
    CdPlayer->StopPlayback();
  } else if (Settings.AudioControlCenter && running) {
    g_Abort = 1;
    m_previousRequested = true;
    return;
  } else if (m_transport.IsPlayingOrRecording()) {
    m_transport.StopPlayback();
  }
  const int rows = m_view.RowCount();
  m_haveDrawn = false;
  if (m_currentRow >= 0) {
    m_view.KillTimer(kPlayCursorTimer);
    m_view.DeselectRow(m_currentRow);
    // Without shuffle, row 0 gives -1 and wraps to the last row whether or not repeat is on. In an
    // empty list both corrections yield -1, which the range test below catches.
    m_currentRow = Settings.ShufflePlay ? PreviousShuffleRow(m_currentRow) : m_currentRow - 1;
    if (m_currentRow < 0) m_currentRow = rows - 1;
    // Rows removed since the track played: the list's last row is the one before it.
    if (m_currentRow >= rows) m_currentRow = rows - 1;
  }
  if (m_currentRow < 0 || m_currentRow >= rows) return;
  m_current = m_view.Row(m_currentRow);
  if (m_current.FileName.empty()) return;
  m_view.SelectRow(m_currentRow);
  if (m_cdTrackPlaying && CdPlayer) {
    CdPlayer->PlayTrack(m_current.TrackNum);
  } else if (Settings.AudioControlCenter && m_preview) {
    m_view.SetNowPlaying(m_current.Title);
    if (m_preview->IsMultiFilterOpen() && !Settings.DontUseMFPreset) {
      // Changes only the sequencer's own copy of the record; the row in the list keeps "Default".
      if (platform::EqualsNoCase(m_current.Preset, "Default")) m_current.Preset = "TuneLibDefault";
      m_preview->SelectMultiFilterPreset(m_current.Preset);
    }
    if (m_preview->IsMultiFilterOpen()) m_preview->RunMultiFilterPreview();
    AfterPreview();
  } else if (m_transport.PlayFile(FullPath(m_current))) {
    m_view.SetNowPlaying(m_current.Title);
    TrackStarted();
  }
}

bool PlaybackSequencer::HasPrevious() const {
  if (Settings.AudioControlCenter && m_preview && m_preview->IsOperationRunning()) return true;
  return m_currentRow >= 0 && m_view.RowCount() > 0;
}

bool PlaybackSequencer::HasNext(bool repeat) const {
  if (Settings.AudioControlCenter && m_preview && m_preview->IsOperationRunning()) return true;
  const int rows = m_view.RowCount();
  if (rows <= 0) return false;
  return repeat || Settings.ShufflePlay || m_currentRow + 1 < rows;
}

// Auto-advance and the queued row are dropped before the device stops, so that a later tick
// neither moves on to the next row nor follows a queued track.
void PlaybackSequencer::StopPlayback() {
  m_autoAdvance = false;
  m_queuedRow = -1;
  m_queuedPath.clear();
  m_haveDrawn = false;
  if (Settings.AudioControlCenter && m_preview && m_preview->IsOperationRunning()) {
    g_Abort = 1;
    LoopPreview = SavedLoopPreview;
    return;
  }
  if (CdPlayer) CdPlayer->StopPlayback();
  m_transport.StopPlayback();
  m_cdTrackPlaying = false;
}

void PlaybackSequencer::OnTimer(int id) {
  if (id == kProgressTimer) {
    if (!m_preview) return;
    int64_t start = 0, current = 0, end = 0;
    m_preview->ProcessRange(start, current, end);
    if (end <= start) return;  // an empty range has no percentage
    // Positions count from the start of the range: start 1000, current 1500 and end 3000 give 500
    // of 2000, shown as 25% and 250 permille.
    const int64_t done = current - start;
    char text[32];
    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(done * 100 / (end - start)));
    m_view.SetTimeText(text);
    m_view.SetPositionPermille(static_cast<int>(done * 1000 / (end - start)));
    return;
  }
  if (id != kPlayCursorTimer) return;
  // A tick that arrives while the previous one still runs (a preview pumps messages) is dropped.
  std::unique_lock<std::mutex> lock(m_positionLock, std::try_to_lock);
  if (!lock.owns_lock()) return;
  // A track queued to follow without a gap is playing now (or has played): the list moves on.
  FollowQueued();
  // Tested after FollowQueued, so that if the queued track has itself ended already, PlayNext goes
  // on from that track's row and not from the one before it.
  if (m_transport.IsPlayingOrPaused()) {
    int64_t position = m_transport.PlayPosition();
    if (m_preview && m_preview->IsOperationRunning()) {
      int64_t start = 0, current = 0, end = 0;
      m_preview->ProcessRange(start, current, end);
      position += start;
    }
    const int64_t total = m_cdTrackPlaying ? m_current.FileSize : m_transport.PlayBufferBytes();
    m_view.SetTimeText(m_transport.PlayPositionText());
    // 500,000 of 2,000,000 bytes gives 250. The clamp holds a position past the total at 1000, and
    // a total of 0 shows 0 instead of dividing by it.
    m_view.SetPositionPermille(total > 0 ? static_cast<int>(std::clamp<int64_t>(position * 1000 / total, 0, 1000)) : 0);
  } else {
    m_view.KillTimer(kPlayCursorTimer);
    if (m_autoAdvance && !g_Abort) {
      // Released first because PlayNext may run a whole preview, which pumps messages; ticks
      // arriving meanwhile would otherwise find the lock held.
      lock.unlock();
      PlayNext();
      LoopPreview = SavedLoopPreview;
      return;
    }
  }
  LoopPreview = SavedLoopPreview;
}

int PlaybackSequencer::NextShuffleRow(int row) { return TakeShuffleDraw(DrawShuffleRow(row)); }

PlaybackSequencer::ShuffleDraw PlaybackSequencer::DrawShuffleRow(int row) const {
  ShuffleDraw draw;
  draw.random = m_random;
  // With history 4, 1, 7 and row 1, the result is 7 with `fresh` false, so taking it changes
  // neither history nor generator.
  if (!m_playedRows.empty() && row != m_playedRows.back()) {
    // Stepping forward again through rows played after stepping back.
    const auto it = std::find(m_playedRows.begin(), m_playedRows.end(), row);
    if (it != m_playedRows.end() && it + 1 != m_playedRows.end()) {
      draw.row = *(it + 1);
      return draw;
    }
  }
  const int rows = m_view.RowCount();
  if (rows <= 0) return draw;
  // Scales a 15-bit value to 0..rows-1: 16384 with 10 rows gives 5, and 32767 gives 9. The 64-bit
  // product keeps lists of more than about 65,000 rows from overflowing an int.
  const int start = static_cast<int>(static_cast<int64_t>(Random15(draw.random)) * rows / 32768);
  draw.fresh = true;
  // Searches upward from the drawn row and wraps: with 5 rows, start 3 and rows 3 and 4 played,
  // row 0 is chosen. Played tracks are known by path, so two rows of the same file count as one.
  for (int k = 0; k < rows; ++k) {
    const int candidate = (start + k) % rows;
    const std::string path = FullPath(m_view.Row(candidate));
    if (std::find(m_playedPaths.begin(), m_playedPaths.end(), path) == m_playedPaths.end()) {
      draw.row = candidate;
      return draw;
    }
  }
  draw.wraps = true;
  draw.row = Settings.RepeatPlayback ? start : -1;
  return draw;
}

// The only step that commits a draw. On a wrap the old history is cleared before the new row is
// added, so the next round begins with that row alone; with row -1 it stays empty.
int PlaybackSequencer::TakeShuffleDraw(const ShuffleDraw& draw) {
  if (!draw.fresh) return draw.row;
  m_random = draw.random;
  if (draw.wraps) {
    m_playedPaths.clear();
    m_playedRows.clear();
  }
  if (draw.row >= 0) {
    m_playedPaths.push_back(FullPath(m_view.Row(draw.row)));
    m_playedRows.push_back(draw.row);
  }
  return draw.row;
}

bool PlaybackSequencer::TakeDrawnAhead(int* row) {
  // The draw is a row index into the list as it was, so it is refused when the row count has
  // changed or another row is current.
  const bool fits = m_haveDrawn && m_drawnFor == m_currentRow && m_drawnRows == m_view.RowCount();
  m_haveDrawn = false;
  if (!fits) return false;
  *row = TakeShuffleDraw(m_drawn);
  return true;
}

// Reads the history without shortening it, which lets DrawShuffleRow step forward through the same
// rows. With history 4, 1, 7: row 7 gives 1, row 1 gives 4, and row 4, the first, goes round to 7.
int PlaybackSequencer::PreviousShuffleRow(int row) {
  const auto it = std::find(m_playedRows.begin(), m_playedRows.end(), row);
  if (it != m_playedRows.end() && it != m_playedRows.begin()) return *(it - 1);
  if (!m_playedRows.empty()) return m_playedRows.back();
  // No history (shuffle switched on while playing): the row before, wrapping to the last.
  const int rows = m_view.RowCount();
  return row > 0 ? row - 1 : rows - 1;
}

}  // namespace library
