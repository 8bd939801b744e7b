#pragma once
// ID3 tags of MP3 files through id3lib.
#include <string>

// Writes title, artist, album, genre, year and track number (no total) into the MP3 file `path` as
// ID3 version 1 and version 2 tags, each replacing a frame of its kind. The file is tagged as a
// copy beside it that replaces it only when the tags were written, so a failure (message shown)
// leaves the file as it was. True when the tags were written.
bool WriteMp3Tags(const std::string& path, const std::string& title, const std::string& artist,
                  const std::string& album, const std::string& genre, int track, const std::string& year);
