#pragma once
// What the Multi-Filter dialog computes without a display: the names of the live logs, the VOX
// time stamps merged into them, the channel mode of a chain run, the clean-up of unused logs, and
// where the chain area places, inserts and moves nodes.
#include <cstdint>
#include <string>
#include <vector>

#include "wave/WaveFormat.h"

class CFilterChain;

// Where the live log base is kept (section "FilterGraph").
inline constexpr const char* kFilterGraphSection = "FilterGraph";
inline constexpr const char* kLogPathKey = "LogPath";
inline constexpr const char* kUseFlashbackKey = "UseFlashback";
// How many times the log base is made unique before the names in use are taken as they are.
inline constexpr int kMaxLogRenames = 998;
// A log below this size holds no more than a header.
inline constexpr int64_t kSmallLogBytes = 100;

struct LiveLogNames {
  std::string output;  // <base without extension>.output.wav
  std::string input;   // <base without extension>.input.wav
};

// The two log names of a base path.
LiveLogNames LogNamesOf(const std::string& base);
// The default base: <temporary folder>/LiveLog.wav.
std::string DefaultLogBase();
// Makes the base unique while either of its logs exists (at most kMaxLogRenames times); `base`
// becomes the base in use.
LiveLogNames UniqueLogNames(std::string& base);

// The channel mode of a chain run over a source of `source`: automatic (-1) when the chain ends
// with the source's channel count, else the mode of the last File Conversion node that changed
// the width.
int ChainChannelMode(CFilterChain& chain, const WAVEFORMATEX& source);

// Appends the VOX triggers after a log's own markers, each moved by `priorBytes` (the log's data
// length before this run), up to kMaxMarkers; the new count.
int MergeVoxMarkers(std::vector<MarkerSlot>& markers, const std::vector<MarkerSlot>& triggers, uint32_t priorBytes);
// The same over a log file's peak file, rebuilt from `priorBytes` on. False when the peak file
// could not be built.
bool MergeVoxIntoLog(const std::string& logPath, const std::vector<MarkerSlot>& triggers, uint32_t priorBytes);
// The data length of a wave file in bytes; 0 when it does not exist or is no wave file.
uint32_t LogDataBytes(const std::string& path);
// Deletes a log that this run did not write and that holds no more than a header, or that this
// run made (a live run opens the output log whether or not it logs) without writing it. True when
// deleted.
bool DeleteUnusedSmallLog(const std::string& path, bool loggedThisRun, bool madeThisRun = false);

// ---- the chain area
// Node icons are 32 x 32; the area keeps 3 pixels left and 38 right of the end nodes.
inline constexpr int kNodeIconSize = 32;
// Places the nodes evenly across the area (Input at its left, Output at its right).
void LayoutNodes(CFilterChain& chain, int left, int top, int width, int height);
// The index (in the node list) before which a palette entry dropped at `x` is inserted; -1 when
// nothing is added (left of the first filter's gap, i.e. at or before Input, or right of Output).
int InsertIndexForDrop(const std::vector<int>& nodeXs, int x);
// The index before which the dragged node is moved; -1 when it stays (the place is Input or the
// node itself, or lies right of every node).
int MoveIndexForDrop(const std::vector<int>& nodeXs, int dragged, int x);
// The index of the node whose icon holds the point; -1 when none.
int HitTestNode(const std::vector<int>& nodeXs, int nodeY, int x, int y);
