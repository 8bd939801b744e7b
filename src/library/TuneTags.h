#pragma once
// Reading the technical facts and tags of an audio file into a track record: WAV (with the
// Broadcast Wave description and originator), MP3 (ID3 version 2.2 to 2.4 through our own parser,
// version 1 through id3lib), WMA (through FFmpeg),
// Ogg Vorbis and FLAC (through the program's own readers), then the fields the tags leave empty
// from the folder names ("folder format"), and the title from the file name as the last resort.
#include <string>
#include <string_view>

#include "codecs/TuneRecord.h"

namespace library {

struct TagReadSettings {
  bool UseTagInfo = true;     // read the ID3 tags of MP3 files
  bool UseBWFHeader = false;  // read description and originator of Broadcast Wave files
  // Folder format: one code character per path level ('0' Title, '1' Album, '2' Artist, '3' Genre)
  // and which levels are used ('1').
  std::string Fmtlist = "3210";
  std::string FmtCheck = "0111";
};

// The settings of the "TuneDB" section as the user set them.
TagReadSettings TagSettingsFromGlobals();

// Reads the file `record.GetFullPath()` by its extension ("wav", "mp3", "wma", "ogg", "flac", any
// case). False, with the record untouched, for any other extension. A file that cannot be read
// keeps the values it had and still gets its folder-format fields and its title; `audioRead` then
// says false (an empty, damaged, truncated or unreadable file, or a FIFO, device or socket, is no
// track; those last are never opened).
bool ReadTags(TuneRecord& record, const TagReadSettings& settings, bool* audioRead = nullptr);

// Fills the empty Title, Album, Artist and Genre from the file name and the three folders above
// the file, as `codes` and `checks` say (the slots whose check is '1', left to right, take the path
// levels from the outermost used level down to the file name).
void ApplyFolderFormat(TuneRecord& record, std::string_view codes, std::string_view checks);

// Writes into the file of `edited` the tag fields in which it differs from `before` (the record as
// it was read), and only those: every other field and frame of the file stays as it was, so fields
// the tags never held (a title taken from the file name) are not written into the file. An emptied
// text or a number set to 0 removes its field. "wav" writes nothing (true); MP3 through our ID3
// version 2 editor in the tag's own version (a new tag is 2.3), with an existing version 1 tag
// brought up to date through id3lib; FLAC through libFLAC's metadata chain; Ogg Vorbis and WMA by
// copying the streams with new metadata. Every write goes to a copy beside the file that replaces
// it only when complete; false, with the file as it was, for a file that cannot be written
// (read-only or missing), a file that is not what its extension says, or any other extension.
bool WriteTags(const TuneRecord& before, const TuneRecord& edited);

// The known audio extension of a file name, lower case ("mp3", "wav", "wma", "ogg", "flac"), or
// empty for any other.
std::string AudioExtension(std::string_view fileName);

}  // namespace library
