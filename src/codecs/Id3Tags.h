#pragma once
// ID3 tags of MP3 files through id3lib.
#include <string>

struct TuneRecord;

// Writes title, artist, album, genre, year and track number (no total) into the MP3 file `path` as
// ID3 version 1 and version 2 tags, each replacing a frame of its kind. The file is tagged as a
// copy beside it that replaces it only when the tags were written, so a failure (message shown)
// leaves the file as it was. True when the tags were written. With `trackTotal` above 0 the track
// frame reads "track/total".
bool WriteMp3Tags(const std::string& path, const std::string& title, const std::string& artist,
                  const std::string& album, const std::string& genre, int track, const std::string& year,
                  int trackTotal = 0);

// Writes a library track's tags into its MP3 file: title, album, artist, genre, track and year
// replacing their frames, and band (TPE2), copyright (TCOP) and the comment without a description
// replacing theirs or removed when empty, as ID3 version 1 and 2 tags. The copy beside the file
// replaces it only when tagged; no message is shown. True when written.
bool WriteMp3TagRecord(const std::string& path, const TuneRecord& record);
