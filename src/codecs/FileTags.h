#pragma once
// The tags an audio file holds, for a save that should keep them: the Vorbis comments of a FLAC or
// Ogg Vorbis file, the ID3 tags of an MP3 file.
#include <string>

#include "codecs/TuneRecord.h"

// Title, artist, album, genre, year and track number of the file `path`, chosen by its extension
// (without regard to case). Fields the file holds no tag for stay empty (0 for the numbers), as do
// all of them for a file of another type, one that cannot be read, or anything but a regular file.
TuneRecord ReadFileTags(const std::string& path);

// Whether `tags` holds any of those six fields.
bool HasTags(const TuneRecord& tags);
