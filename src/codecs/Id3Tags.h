#pragma once
// ID3 tags of MP3 files: version 2 through our own tag parser and writer (text in any encoding the
// version holds), version 1 through id3lib.
#include <string>
#include <utility>
#include <vector>

#include "codecs/Id3v2Tag.h"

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
