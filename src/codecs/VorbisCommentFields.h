#pragma once
// The Vorbis-comment fields the FLAC and Ogg Vorbis writers store for a record's tags.
#include <string>
#include <utility>
#include <vector>

#include "codecs/TuneRecord.h"

// Name and value of each field the record fills: an empty text, track 0 or year 0 is no field at
// all (peers would show "0" for a track or year the user never gave).
inline std::vector<std::pair<const char*, std::string>> VorbisCommentFields(const TuneRecord& r) {
  std::vector<std::pair<const char*, std::string>> fields;
  auto add = [&](const char* name, std::string value) {
    if (!value.empty()) fields.emplace_back(name, std::move(value));
  };
  add("TITLE", r.Title);
  add("ARTIST", r.Artist);
  add("ALBUM", r.Album);
  add("GENRE", r.Genre);
  if (r.TrackNum > 0) add("TRACKNUMBER", std::to_string(r.TrackNum));
  if (r.Year > 0) add("DATE", std::to_string(r.Year));
  return fields;
}
