#include "codecs/FileTags.h"

#include <filesystem>

#include "codecs/FlacWaveIO.h"
#include "codecs/Id3Tags.h"
#include "codecs/OggWaveIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

// Copies the six fields a tag dialog shows, nothing else the reader filled in.
TuneRecord TagFields(const TuneRecord& from) {
  TuneRecord tags;
  tags.Title = from.Title;
  tags.Artist = from.Artist;
  tags.Album = from.Album;
  tags.Genre = from.Genre;
  tags.Year = from.Year;
  tags.TrackNum = from.TrackNum;
  return tags;
}

template <typename Reader>
TuneRecord ReadVorbisComments(const std::string& path) {
  Reader reader;
  if (reader.Open(path, true) != 0) return {};
  TuneRecord tags = TagFields(reader.Tags());
  reader.Close();
  return tags;
}

}  // namespace

TuneRecord ReadFileTags(const std::string& path) {
  // A FIFO or device named like an audio file would block the readers.
  if (!platform::IsRegularFile(path)) return {};
  const std::string ext = platform::ToLowerAscii(std::filesystem::path(path).extension().string());
  if (ext == ".flac") return ReadVorbisComments<CFlacWaveIO>(path);
  if (ext == ".ogg") return ReadVorbisComments<COggWaveIO>(path);
  if (ext == ".mp3") {
    TuneRecord read;
    ReadMp3Tags(path, read);
    return TagFields(read);
  }
  return {};
}

bool HasTags(const TuneRecord& tags) {
  return !tags.Title.empty() || !tags.Artist.empty() || !tags.Album.empty() || !tags.Genre.empty() ||
         tags.Year != 0 || tags.TrackNum != 0;
}
