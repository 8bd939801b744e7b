#pragma once
// One track of the tune library: the tags and facts the library keeps per audio file. Every part of
// the program that handles tracks passes it by value. The FLAC and Ogg Vorbis objects read and write
// its tag fields; the library completes the rest.
#include <cstdint>
#include <string>

struct TuneRecord {
  std::string Title, Album, Artist, Genre;
  std::string Path;      // folder of the file, native separators, no trailing separator
  std::string FileName;  // name with extension
  // Lower-case extension ("mp3", "wav", "wma", "ogg", "flac") when the file is added; "Ogg" or
  // "FLAC" once that reader has read the file; "CD Audio" for an audio-CD track.
  std::string Type;
  std::string Band;       // band or orchestra (ID3 TPE2)
  std::string Copyright;  // ID3 TCOP
  std::string Comment;
  int64_t Length = 0;    // playing time, whole seconds
  int64_t FileSize = 0;  // bytes
  int32_t Year = 0;
  int32_t TrackNum = 0;
  int32_t AlbumNum = 0;  // album or disc number
  int32_t Bits = 16;
  int32_t SampleRate = 0;  // Hz; for MP3 and WMA the bit rate in bit/s
  int64_t Modified = 0;    // file modification time, seconds since 1970 (UTC)
  int64_t Added = 0;       // when the record entered the library, seconds since 1970
  std::string Preset = "TuneLibDefault";  // multi-filter preset for playing through the filter chain
  int32_t IsCdTrack = 0;

  // Unlike construction, a cleared record has no bit depth and the plain default preset.
  void Clear() {
    *this = TuneRecord();
    Bits = 0;
    Preset = "Default";
  }
  // Folder and name joined by exactly one separator (the folder is kept without a trailing one, but
  // a stray one must not double it).
  std::string GetFullPath() const {
    if (Path.empty() || Path.back() == '/') return Path + FileName;
    return Path + "/" + FileName;
  }
};
