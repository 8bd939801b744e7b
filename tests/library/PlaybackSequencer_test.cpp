#include "library/PlaybackSequencer.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/Globals.h"

using library::PlaybackSequencer;

namespace {

// A transport that plays instantly and records what it was asked; a track "ends" when the test
// says so.
class FakeTransport : public library::ISequencerTransport {
 public:
  bool playing = false;
  std::vector<std::string> played;
  std::set<std::string> unreadable;
  bool failPlay = false;
  int64_t position = 0, bufferBytes = 0;
  // Files queued to follow without a gap (refused unless `joins`), the file heard now and how
  // many queued files playback has gone on into.
  bool joins = false;
  std::vector<std::string> queued;
  std::string current;
  uint64_t followed = 0;
  // The device has gone on into the file queued last.
  void GoOn() {
    current = queued.back();
    ++followed;
  }

  bool IsPlayingOrRecording() const override { return playing; }
  bool IsPlayingOrPaused() const override { return playing; }
  void StopPlayback() override { playing = false; }
  void ReleasePlayBuffer() override {}
  bool PlayFile(const std::string& path) override {
    if (failPlay) return false;
    played.push_back(path);
    current = path;
    playing = true;
    return true;
  }
  bool QueueNext(const std::string& path) override {
    if (!joins || !playing) return false;
    queued.push_back(path);
    return true;
  }
  uint64_t QueuedFilesFollowed() const override { return followed; }
  bool IsKnownFileType(const std::string& path) const override { return path.size() < 4 || path.substr(path.size() - 4) != ".txt"; }
  bool IsReadable(const std::string& path) const override { return !unreadable.count(path); }
  int64_t PlayPosition() const override { return position; }
  int64_t PlayBufferBytes() const override { return bufferBytes; }
  std::string PlayPositionText() const override { return "00:01"; }
};

class FakeView : public library::ISequencerView {
 public:
  std::vector<TuneRecord> rows;
  int selected = -1;
  std::string nowPlaying = "-";
  std::string timeText;
  int permille = -1;
  std::vector<std::pair<int, int>> timers;
  std::vector<int> posted;

  int RowCount() const override { return static_cast<int>(rows.size()); }
  TuneRecord Row(int row) const override { return rows.at(static_cast<size_t>(row)); }
  int FirstSelectedRow() const override { return selected; }
  void SelectRow(int row) override { selected = row; }
  void DeselectRow(int) override { selected = -1; }
  void SetNowPlaying(const std::string& text) override { nowPlaying = text; }
  void SetTimeText(const std::string& text) override { timeText = text; }
  void SetPositionPermille(int p) override { permille = p; }
  void StartTimer(int id, int ms) override { timers.emplace_back(id, ms); }
  void KillTimer(int) override {}
  void PostCommand(int id) override { posted.push_back(id); }
};

TuneRecord Track(const std::string& name) {
  TuneRecord r;
  r.Path = "/m";
  r.FileName = name;
  r.Title = "T-" + name;
  return r;
}

class SequencerTest : public ::testing::Test {
 protected:
  SequencerTest() : sequencer(transport, view) {
    g_Abort = 0;
    for (const char* n : {"a.wav", "b.mp3", "c.wav", "d.flac"}) view.rows.push_back(Track(n));
  }
  // The current track ends: the play-cursor timer finds the transport stopped.
  void EndTrack() {
    transport.playing = false;
    sequencer.OnTimer(library::kPlayCursorTimer);
  }
  FakeTransport transport;
  FakeView view;
  PlaybackSequencer sequencer;
};

}  // namespace

TEST_F(SequencerTest, PlaysToTheEndOrRepeats) {
  for (bool repeat : {false, true}) {
    SCOPED_TRACE(repeat);
    transport.played.clear();
    sequencer.Settings.RepeatPlayback = repeat;
    view.selected = 2;
    sequencer.PlaySelected();
    EXPECT_EQ(view.nowPlaying, "T-c.wav");
    EndTrack();
    EXPECT_EQ(sequencer.CurrentRow(), 3);
    // The track that follows has the play-cursor timer running again (its tick finds the end).
    EXPECT_EQ(view.timers.back(), std::make_pair(library::kPlayCursorTimer, library::kCursorTimerMs));
    EndTrack();
    if (repeat) {
      EXPECT_EQ(sequencer.CurrentRow(), 0);
      EXPECT_EQ(transport.played.back(), "/m/a.wav");
      EXPECT_TRUE(sequencer.AutoAdvance());
    } else {
      EXPECT_EQ(view.nowPlaying, "");
      EXPECT_FALSE(sequencer.AutoAdvance());
      EXPECT_EQ(transport.played, (std::vector<std::string>{"/m/c.wav", "/m/d.flac"}));
    }
    sequencer.StopPlayback();
  }
}

// Previous has a track to go back to once one has played: before, it has none (and plays
// nothing); from the first row it wraps to the last; after rows were removed below the track that
// played, the list's last row is the one before it.
TEST_F(SequencerTest, PreviousNeedsATrackPlayedAndWrapsToTheLastRow) {
  view.selected = 1;
  EXPECT_FALSE(sequencer.HasPrevious());
  sequencer.PlayPrevious();
  EXPECT_TRUE(transport.played.empty());

  view.selected = 0;
  sequencer.PlaySelected();
  EXPECT_TRUE(sequencer.HasPrevious());
  sequencer.PlayPrevious();
  EXPECT_EQ(sequencer.CurrentRow(), 3);
  EXPECT_EQ(transport.played.back(), "/m/d.flac");
  EXPECT_EQ(view.selected, 3);

  view.rows.resize(2);
  sequencer.PlayPrevious();
  EXPECT_EQ(sequencer.CurrentRow(), 1);
  EXPECT_EQ(transport.played.back(), "/m/b.mp3");
  view.rows.clear();
  EXPECT_FALSE(sequencer.HasPrevious());
}

// Next has a track to play while a row follows the one played last; from the last row only repeat
// (or shuffle) gives it one, and an empty list none.
TEST_F(SequencerTest, NextNeedsARowAfterTheTrackPlayed) {
  EXPECT_TRUE(sequencer.HasNext(false)) << "nothing played yet: the first row";
  view.selected = 3;
  sequencer.PlaySelected();
  ASSERT_EQ(sequencer.CurrentRow(), 3);
  EXPECT_FALSE(sequencer.HasNext(false));
  const size_t played = transport.played.size();
  sequencer.PlayNext();
  EXPECT_EQ(transport.played.size(), played) << "past the last row nothing plays";
  EXPECT_TRUE(sequencer.HasNext(true));
  sequencer.Settings.ShufflePlay = true;
  EXPECT_TRUE(sequencer.HasNext(false));
  sequencer.Settings.ShufflePlay = false;
  view.rows.clear();
  EXPECT_FALSE(sequencer.HasNext(true));
}

TEST_F(SequencerTest, ShufflePlaysEveryRowOnceAndStepsBackThroughItsHistory) {
  sequencer.Settings.ShufflePlay = true;
  sequencer.ResetShuffle(7);
  view.selected = 1;
  sequencer.PlaySelected();
  for (int i = 0; i < 3; ++i) EndTrack();
  std::set<std::string> distinct(transport.played.begin(), transport.played.end());
  EXPECT_EQ(distinct.size(), 4u);
  EndTrack();  // every row played, no repeat: the sequence ends
  EXPECT_FALSE(sequencer.AutoAdvance());
  EXPECT_EQ(transport.played.size(), 4u);

  // Previous after three tracks goes to the second; Next then to the third again.
  transport.played.clear();
  view.selected = 0;
  sequencer.PlaySelected();
  EndTrack();
  EndTrack();
  const std::vector<int> history = sequencer.PlayedRows();
  ASSERT_EQ(history.size(), 3u);
  sequencer.PlayPrevious();
  EXPECT_EQ(sequencer.CurrentRow(), history[1]);
  sequencer.PlayNext();
  EXPECT_EQ(sequencer.CurrentRow(), history[2]);
}

TEST_F(SequencerTest, PreviousWithoutHistoryFallsBackToTheRowBefore) {
  view.selected = 2;
  sequencer.PlaySelected();  // shuffle off: no history
  sequencer.Settings.ShufflePlay = true;
  sequencer.PlayPrevious();
  EXPECT_EQ(sequencer.CurrentRow(), 1);
}

TEST_F(SequencerTest, UnknownTypesAreSkippedAndMissingFilesStop) {
  view.rows = {Track("notes.txt")};
  sequencer.PlaySelected();
  EXPECT_EQ(view.nowPlaying, "Skipping Unknown File Type");
  ASSERT_EQ(view.timers.size(), 1u);
  EXPECT_EQ(view.timers[0], std::make_pair(library::kPlayCursorTimer, 200));
  EndTrack();  // the short timer's tick: the list has ended
  EXPECT_EQ(view.nowPlaying, "");
  EXPECT_TRUE(transport.played.empty());

  view.rows = {Track("a.wav"), Track("gone.wav"), Track("c.wav")};
  transport.unreadable.insert("/m/gone.wav");
  view.selected = 0;
  sequencer.PlaySelected();
  EndTrack();
  EXPECT_EQ(view.nowPlaying, "File Not Found:gone.wav");
  EXPECT_EQ(transport.played, std::vector<std::string>{"/m/a.wav"});

  transport.failPlay = true;
  sequencer.PlaySelected();
  EXPECT_FALSE(sequencer.AutoAdvance());
}

TEST_F(SequencerTest, TimersGuardEmptyTotals) {
  view.selected = 0;
  sequencer.PlaySelected();
  transport.position = 500;
  transport.bufferBytes = 0;
  sequencer.OnTimer(library::kPlayCursorTimer);
  EXPECT_EQ(view.permille, 0);
  transport.bufferBytes = 1000;
  sequencer.OnTimer(library::kPlayCursorTimer);
  EXPECT_EQ(view.permille, 500);
  EXPECT_EQ(view.timeText, "00:01");
  sequencer.OnTimer(library::kProgressTimer);  // no preview interface: nothing to show, no fault
}

namespace {

// A filter preview that runs the user's action while it "plays".
class FakePreview : public library::ISequencerPreview {
 public:
  bool running = false;
  std::function<void()> duringPreview;
  int previews = 0;
  bool IsOperationRunning() const override { return running; }
  void OpenPhonoPreamp() override {}
  bool IsPhonoPreampOpen() const override { return true; }
  void RunPhonoPreview() override {
    ++previews;
    running = true;
    if (duringPreview) duringPreview();
    running = false;
  }
  bool IsMultiFilterOpen() const override { return false; }
  void SelectMultiFilterPreset(const std::string&) override {}
  void RunMultiFilterPreview() override {}
  void ProcessRange(int64_t& start, int64_t& current, int64_t& end) const override {
    start = 100;
    current = 150;
    end = 200;
  }
};

}  // namespace

TEST_F(SequencerTest, AudioControlCenterNextAndStopDuringAPreview) {
  FakePreview preview;
  PlaybackSequencer acc(transport, view, &preview);
  acc.Settings.AudioControlCenter = true;
  acc.SavedLoopPreview = 1;
  view.selected = 0;
  preview.duringPreview = [&] { acc.PlayNext(); };
  acc.PlaySelected();
  EXPECT_EQ(view.posted, std::vector<int>{library::kCommandPlayNext});  // the next track follows
  EXPECT_EQ(acc.LoopPreview, 0);

  view.posted.clear();
  preview.duringPreview = [&] { acc.StopPlayback(); };
  acc.PlaySelected();
  EXPECT_TRUE(view.posted.empty());  // aborted by Stop: the sequence ends
  EXPECT_FALSE(acc.AutoAdvance());
  EXPECT_EQ(acc.LoopPreview, 1);
  EXPECT_TRUE(transport.played.empty());

  acc.OnTimer(library::kProgressTimer);
  EXPECT_EQ(view.timeText, "50%");
  EXPECT_EQ(view.permille, 500);
}

// A transport that joins files: the next row's file is queued as each track starts, and when the
// transport has gone on into it the list follows without playing anything anew.
TEST_F(SequencerTest, TheNextTrackIsQueuedToFollowWithoutAGapAndTheListFollowsIt) {
  transport.joins = true;
  view.rows = {Track("a.wav"), Track("b.mp3"), Track("c.wav")};
  view.selected = 0;
  sequencer.PlaySelected();
  EXPECT_EQ(transport.queued, std::vector<std::string>{"/m/b.mp3"});
  sequencer.OnTimer(library::kPlayCursorTimer);  // still the first track
  EXPECT_EQ(sequencer.CurrentRow(), 0);
  transport.GoOn();  // the device has gone on into it
  sequencer.OnTimer(library::kPlayCursorTimer);
  EXPECT_EQ(sequencer.CurrentRow(), 1);
  EXPECT_EQ(view.selected, 1);
  EXPECT_EQ(view.nowPlaying, "T-b.mp3");
  EXPECT_EQ(transport.played, std::vector<std::string>{"/m/a.wav"}) << "nothing was started anew";
  EXPECT_EQ(transport.queued.back(), "/m/c.wav");
  transport.GoOn();
  const size_t queuedBefore = transport.queued.size();
  sequencer.OnTimer(library::kPlayCursorTimer);
  EXPECT_EQ(sequencer.CurrentRow(), 2);
  EXPECT_EQ(transport.queued.size(), queuedBefore) << "nothing after the last row without repeat";
  EndTrack();
  EXPECT_FALSE(sequencer.AutoAdvance());
  EXPECT_EQ(view.nowPlaying, "");
}

// Where the next file cannot follow (the transport refuses it, it is of no known type, it is
// missing), nothing is queued and the track after is played once this one ends.
TEST_F(SequencerTest, WhatCannotBeQueuedIsPlayedWhenTheTrackEnds) {
  struct Case {
    const char* what;
    bool joins, shuffle;
    std::string second;
  };
  const Case cases[] = {{"refused", false, false, "b.wav"},
                        {"unknown type", true, false, "b.txt"},
                        {"missing", true, false, "gone.wav"},
                        {"refused in shuffle", false, true, "b.wav"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    transport = FakeTransport();
    transport.joins = c.joins;
    transport.unreadable.insert("/m/gone.wav");
    view.rows = {Track("a.wav"), Track(c.second)};
    view.selected = 0;
    sequencer.Settings.ShufflePlay = c.shuffle;
    sequencer.PlaySelected();
    EXPECT_TRUE(transport.queued.empty());
    if (!c.joins) {
      EndTrack();
      EXPECT_EQ(transport.played, (std::vector<std::string>{"/m/a.wav", "/m/b.wav"}));
    }
    sequencer.StopPlayback();
  }
}

// Shuffle draws the row to follow as a track starts and queues it; the list then goes through the
// rows in the order it plays without a queue (the same seed gives the same order, across the
// start over of repeat), and its history is the same.
TEST_F(SequencerTest, ShuffleQueuesTheRowItWillDrawAndKeepsItsOrder) {
  for (const bool repeat : {false, true}) {
    SCOPED_TRACE(repeat);
    FakeTransport plain;
    FakeView plainView;
    plainView.rows = view.rows;
    PlaybackSequencer reference(plain, plainView);
    for (PlaybackSequencer* s : {&reference, &sequencer}) {
      s->Settings.ShufflePlay = true;
      s->Settings.RepeatPlayback = repeat;
      s->ResetShuffle(11);
    }
    plainView.selected = view.selected = 2;
    transport = FakeTransport();
    transport.joins = true;
    reference.PlaySelected();
    sequencer.PlaySelected();
    const size_t tracks = repeat ? 10 : 4;
    for (size_t i = 1; i < tracks; ++i) {
      plain.playing = false;
      reference.OnTimer(library::kPlayCursorTimer);
      ASSERT_EQ(transport.queued.size(), i);
      EXPECT_EQ(transport.queued.back(), plain.played.back()) << i;
      const int before = sequencer.CurrentRow();
      sequencer.OnTimer(library::kPlayCursorTimer);
      EXPECT_EQ(sequencer.CurrentRow(), before) << "not yet heard";
      transport.GoOn();
      sequencer.OnTimer(library::kPlayCursorTimer);
      EXPECT_EQ(sequencer.CurrentRow(), reference.CurrentRow()) << i;
      EXPECT_EQ(view.nowPlaying, plainView.nowPlaying);
      EXPECT_EQ(sequencer.PlayedRows(), reference.PlayedRows()) << i;
    }
    EXPECT_EQ(transport.played.size(), 1u) << "every track after the first followed without a new start";
    if (!repeat) {
      EXPECT_EQ(transport.queued.size(), 3u) << "nothing queued after every row has played";
      EndTrack();
      EXPECT_FALSE(sequencer.AutoAdvance());
    }
    sequencer.StopPlayback();
  }
}

// Next during a shuffled track goes to the row queued for it, and after Previous, Next comes back
// to it again; a track that follows itself (a list of one with repeat) is taken as the next only
// once playback has gone on into it, not because it bears the same name.
TEST_F(SequencerTest, NextTakesTheShuffledRowDrawnAheadAndAFileMayFollowItself) {
  transport.joins = true;
  sequencer.Settings.ShufflePlay = true;
  sequencer.ResetShuffle(3);
  view.selected = 0;
  sequencer.PlaySelected();
  ASSERT_EQ(transport.queued.size(), 1u);
  const std::string drawn = transport.queued.back();
  sequencer.PlayNext();
  EXPECT_EQ(transport.played.back(), drawn);
  EXPECT_EQ(sequencer.PlayedRows().size(), 2u);
  const int second = sequencer.CurrentRow();
  sequencer.PlayPrevious();
  EXPECT_EQ(sequencer.CurrentRow(), 0);
  sequencer.PlayNext();
  EXPECT_EQ(sequencer.CurrentRow(), second);
  sequencer.StopPlayback();

  transport = FakeTransport();
  transport.joins = true;
  view.rows = {Track("a.wav")};
  sequencer.Settings.ShufflePlay = false;
  sequencer.Settings.RepeatPlayback = true;
  view.selected = 0;
  sequencer.PlaySelected();
  EXPECT_EQ(transport.queued, std::vector<std::string>{"/m/a.wav"});
  for (int i = 0; i < 3; ++i) sequencer.OnTimer(library::kPlayCursorTimer);
  EXPECT_EQ(transport.queued.size(), 1u) << "still the first time through";
  transport.GoOn();
  sequencer.OnTimer(library::kPlayCursorTimer);
  EXPECT_EQ(transport.queued.size(), 2u);
  EXPECT_EQ(transport.played.size(), 1u);
}
