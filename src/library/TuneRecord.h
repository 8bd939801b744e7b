#pragma once
// One track of the tune library: the tags and facts the library keeps per audio file. The FLAC and
// Ogg Vorbis objects read and write its tag fields; the library completes the rest.
#include <cstdint>
#include <string>

struct TuneRecord {
  std::string Title, Album, Artist, Genre;
  std::string Path;      // folder of the file, no trailing separator
  std::string FileName;  // name with extension
  std::string Type;      // "flac", "ogg", ... or "FLAC" / "Ogg" once the reader has read the file
  std::string Band, Copyright, Comment;
  int64_t Length = 0;  // whole seconds
  int64_t FileSize = 0;
  int32_t Year = 0;
  int32_t TrackNum = 0;
  int32_t AlbumNum = 0;
  int32_t Bits = 16;
  int32_t SampleRate = 0;
  int64_t Modified = 0;
  int64_t Added = 0;
  std::string Preset = "TuneLibDefault";
  int32_t IsCdTrack = 0;

  void Clear() {
    *this = TuneRecord();
    Bits = 0;
    Preset = "Default";
  }
  std::string GetFullPath() const { return Path + "/" + FileName; }
};
