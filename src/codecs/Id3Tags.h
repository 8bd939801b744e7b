#pragma once
// ID3 tags of MP3 files: version 2 through our own tag parser and writer (text in any encoding the
// version holds), version 1 through id3lib.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codecs/Id3v2Tag.h"
#include "codecs/TuneRecord.h"

// Text fields to put into an MP3 file's tags; empty text removes the field.
using Id3Changes = std::vector<std::pair<Id3Field, std::string>>;

// Writes `changes` into the version 2 tag of the MP3 file `path` in that tag's own version (a file
// without one gets version 2.3), keeping every other frame as it was, and into its version 1 tag;
// with `addV1` a file without a version 1 tag gets one. With `keepTrackTotal` a track number
// without a total keeps the total the tag gave it ("7/12" set to 4 is "4/12"). The file is
// rewritten as a copy beside it that replaces it only when complete. True when written; no message
// is shown.
bool UpdateMp3Tags(const std::string& path, const Id3Changes& changes, bool addV1, bool keepTrackTotal);

// Writes title, artist, album, genre, year and track number (no total) into the MP3 file `path` as
// ID3 version 1 and version 2 tags, each replacing a frame of its kind; empty fields are removed.
// A failure (message shown) leaves the file as it was. True when the tags were written. With
// `trackTotal` above 0 the track frame reads "track/total".
bool WriteMp3Tags(const std::string& path, const std::string& title, const std::string& artist,
                  const std::string& album, const std::string& genre, int track, const std::string& year,
                  int trackTotal = 0);

// The leading decimal number of a tag's text ("1999-05-01" is 1999, "7/12" is 7), held in 32 bits.
int32_t TagNumber(std::string_view text);

// Reads the tags of the MP3 file `path` into `record`: the version 2 tag (2.2 to 2.4) gives each
// field it holds and a version 1 tag fills the fields it lacks, as players merge the two. A file
// with neither tag leaves the record as it was; otherwise title, artist, album, genre and comment
// are what the tags hold (empty where they hold none), and year, track, band and copyright change
// only where a tag holds them.
void ReadMp3Tags(const std::string& path, TuneRecord& record);
