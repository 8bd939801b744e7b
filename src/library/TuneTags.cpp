/*
 * Gathers what can be learned about one audio file into a TuneRecord. ReadTags picks a reader by
 * extension; the reader writes straight into the caller's record and answers whether it found
 * audio, so a failure part way leaves the fields set up to then. Only after the reader has run
 * does ApplyFolderFormat fill text fields that are still empty from the path, and a title still
 * empty after that comes from the file name. The global settings enter only through
 * TagSettingsFromGlobals, which copies them.
 */
#include "library/TuneTags.h"

#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <filesystem>
#include <memory>
#include <vector>

#include "codecs/FlacWaveIO.h"
#include "codecs/Id3Tags.h"
#include "codecs/Mp3FileIO.h"
#include "codecs/OggWaveIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "settings/VxGlobals.h"
#include "wave/BW32WaveIO.h"
#include "wave/WaveIO.h"

namespace library {

namespace fs = std::filesystem;

namespace {

// Size and modification time from the file status, with 64-bit sizes.
void ReadFileStatus(const std::string& path, TuneRecord& record) {
  struct stat st {};
  // On failure the record keeps the size and time it came with.
  if (::stat(path.c_str(), &st) != 0) return;
  record.FileSize = static_cast<int64_t>(st.st_size);
  record.Modified = static_cast<int64_t>(st.st_mtime);
}

bool ReadWave(const std::string& path, TuneRecord& record, const TagReadSettings& settings) {
  uint32_t dataBytes = 0;
  int channels = 0, sampleRate = 0, bits = 0;
  double seconds = 0;
  bool broadcast = false;
  if (CWaveIO::GetFileInfo(path, &dataBytes, &channels, &sampleRate, &bits, nullptr, &seconds, nullptr, &broadcast) !=
      0)
    return false;
  record.Bits = bits;
  record.Length = static_cast<int64_t>(seconds);
  record.SampleRate = sampleRate;
  record.Type = "wav";
  // The audio facts are in the record by now, so every way out from here returns true: a file
  // without usable Broadcast Wave fields is still a track.
  if (!settings.UseBWFHeader || !broadcast) return true;
  CBW32WaveIO file;
  if (file.Open(path, true) != 0) return true;
  std::string description, originator;
  if (file.GetBext().GetFields(&description, &originator, nullptr, nullptr, nullptr, nullptr, nullptr) == 0) {
    record.Title = platform::ToUtf8FromLegacy(description);
    record.Artist = platform::ToUtf8FromLegacy(originator);
  }
  file.Close();
  return true;
}

bool ReadMp3(const std::string& path, TuneRecord& record, const TagReadSettings& settings) {
  bool audio = false;
  {
    // The inner block destroys this reader before ReadMp3Tags is given the same path.
    CMp3FileIO file;
    uint32_t dataBytes = 0;
    int channels = 0, sampleRate = 0, blockAlign = 0, bits = 0;
    double seconds = 0;
    if (file.GetInfo(path, &dataBytes, &channels, &sampleRate, &blockAlign, &bits, nullptr, &seconds, nullptr,
                     nullptr) == 0) {
      record.Bits = bits;
      record.Length = static_cast<int64_t>(seconds);
      record.SampleRate = sampleRate;
      // A successful GetInfo alone is not enough: a rate or channel count of 0 still means no
      // audio. The tags are read in either case, so a file without audio can still fill its text
      // fields.
      audio = sampleRate > 0 && channels > 0;
    }
  }
  record.Type = "mp3";
  if (settings.UseTagInfo) ReadMp3Tags(path, record);
  return audio;
}

struct FormatCloser {
  // avformat_close_input wants the address of the pointer and sets it to null; here that is only
  // the by-value parameter.
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};

// The value of the first of `names` the file's metadata holds (names compare without case).
std::string Metadata(const AVFormatContext* format, std::initializer_list<const char*> names) {
  // The order of names outranks the place: the first name is looked up in the container and then
  // in each stream before the second name is tried. An entry that exists with an empty value ends
  // the search too.
  for (const char* name : names) {
    if (const AVDictionaryEntry* e = av_dict_get(format->metadata, name, nullptr, 0)) return e->value;
    for (unsigned i = 0; i < format->nb_streams; ++i)
      if (const AVDictionaryEntry* e = av_dict_get(format->streams[i]->metadata, name, nullptr, 0)) return e->value;
  }
  return {};
}

bool ReadWma(const std::string& path, TuneRecord& record) {
  ReadFileStatus(path, record);
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) != 0) return false;
  // Ownership starts only after a successful open, because avformat_open_input frees the context
  // itself when it fails.
  std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return false;
  const int audio = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (audio < 0) return false;
  record.Type = "wma";
  record.Bits = 16;  // the reader's decoded output
  // Here and below, an empty or missing value leaves the record's field as it was.
  if (const std::string v = Metadata(format.get(), {"artist", "Author"}); !v.empty()) record.Artist = v;
  if (const std::string v = Metadata(format.get(), {"title", "Title"}); !v.empty()) record.Title = v;
  if (const std::string v = Metadata(format.get(), {"album", "WM/AlbumTitle"}); !v.empty()) record.Album = v;
  if (const std::string v = Metadata(format.get(), {"genre", "WM/Genre"}); !v.empty()) record.Genre = v;
  if (const std::string v = Metadata(format.get(), {"track", "WM/TrackNumber"}); !v.empty()) record.TrackNum = TagNumber(v);
  if (const std::string v = Metadata(format.get(), {"WM/Year", "date", "year"}); !v.empty()) record.Year = TagNumber(v);
  if (const std::string v = Metadata(format.get(), {"WM/AlbumSortOrder"}); !v.empty()) record.AlbumNum = TagNumber(v);
  // FFmpeg counts the duration in units of 1/AV_TIME_BASE second, so 185400000 becomes 185 whole
  // seconds. An unknown duration is a negative marker and fails the test.
  if (format->duration > 0) record.Length = format->duration / AV_TIME_BASE;
  if (format->bit_rate > 0 && format->bit_rate <= INT32_MAX) record.SampleRate = static_cast<int32_t>(format->bit_rate);
  return true;
}

// Ogg Vorbis and FLAC: the reader fills its own record with the Vorbis comments.
template <typename Reader>
bool ReadVorbisCommented(const std::string& path, TuneRecord& record) {
  ReadFileStatus(path, record);
  Reader reader;
  uint32_t dataBytes = 0;
  int channels = 0, sampleRate = 0, blockAlign = 0, bits = 0;
  double seconds = 0;
  if (reader.GetInfo(path, &dataBytes, &channels, &sampleRate, &blockAlign, &bits, nullptr, &seconds, nullptr,
                     nullptr) != 0)
    return false;
  // This refers to a record inside the reader, so it must not outlive it.
  const TuneRecord& tags = reader.Tags();
  // The fields are copied one by one, so the path, file name, size and time already in the record
  // survive. Empty tags overwrite older text, which lets ApplyFolderFormat fill those fields
  // afterwards.
  record.Title = tags.Title;
  record.Album = tags.Album;
  record.Artist = tags.Artist;
  record.Genre = tags.Genre;
  record.Band = tags.Band;
  record.Copyright = tags.Copyright;
  record.Comment = tags.Comment;
  record.Year = tags.Year;
  record.TrackNum = tags.TrackNum;
  record.AlbumNum = tags.AlbumNum;
  record.Type = tags.Type;
  record.Bits = bits;
  record.SampleRate = sampleRate;
  record.Length = static_cast<int64_t>(seconds);
  return true;
}

// The result points into the record, so a write through it changes the record. An unknown code
// gives null, which the caller must test.
std::string* FieldOfCode(TuneRecord& record, char code) {
  switch (code) {
    case '0': return &record.Title;
    case '1': return &record.Album;
    case '2': return &record.Artist;
    case '3': return &record.Genre;
    default: return nullptr;
  }
}

}  // namespace

TagReadSettings TagSettingsFromGlobals() {
  const CVxGlobals& g = GetGlobals();
  TagReadSettings s;
  s.UseTagInfo = g.UseTagInfo != 0;
  s.UseBWFHeader = g.UseBWFHeader != 0;
  // strnlen stops at the end of the array, so a text that fills it without a terminating zero is
  // not read past its end.
  s.Fmtlist = std::string(g.Fmtlist, strnlen(g.Fmtlist, sizeof g.Fmtlist));
  s.FmtCheck = std::string(g.FmtCheck, strnlen(g.FmtCheck, sizeof g.FmtCheck));
  return s;
}

std::string AudioExtension(std::string_view fileName) {
  // Only the part after the last dot counts: "Live.at.Home.FLAC" gives "flac".
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string ext = platform::ToLowerAscii(fileName.substr(dot + 1));
  for (const char* known : {"wav", "mp3", "wma", "ogg", "flac"})
    if (ext == known) return ext;
  return {};
}

void ApplyFolderFormat(TuneRecord& record, std::string_view codes, std::string_view checks) {
  // Index 0 is the file name without extension, 1 the folder holding the file, 2 and 3 the folders
  // above that. Levels the path does not have stay empty.
  std::string parts[4];
  parts[0] = fs::path(record.FileName).stem().string();
  std::vector<std::string> folders;
  for (const std::string& c : platform::Split(record.Path, '/'))
    if (!c.empty()) folders.push_back(c);
  for (size_t level = 1; level <= 3 && level <= folders.size(); ++level) parts[level] = folders[folders.size() - level];
  int used = 0;
  for (size_t i = 0; i < 4 && i < checks.size(); ++i) used += checks[i] == '1';
  int cursor = used - 1;
  // With codes "3210", checks "0111" and the path "/Music/Queen/Jazz", used is 3 and the cursor
  // starts at 2. Slot 0 is skipped, slot 1 puts "Queen" into Artist, slot 2 "Jazz" into Album, and
  // slot 3 the file's stem into Title.
  for (size_t i = 0; i < 4 && i < checks.size() && cursor >= 0; ++i) {
    if (checks[i] != '1') continue;
    std::string* field = i < codes.size() ? FieldOfCode(record, codes[i]) : nullptr;
    if (field && field->empty()) *field = parts[cursor];
    // The level is used up even when the code is unknown or the field already had text; otherwise
    // the slots after it would take the wrong folder.
    --cursor;
  }
}

bool ReadTags(TuneRecord& record, const TagReadSettings& settings, bool* audioRead) {
  const std::string ext = AudioExtension(record.FileName);
  if (ext.empty()) return false;
  const std::string path = record.GetFullPath();
  bool audio = false;
  // A FIFO, device or socket named like an audio file is none: its readers would wait on it.
  if (!platform::IsRegularFile(path))
    audio = false;
  else if (ext == "wav")
    audio = ReadWave(path, record, settings);
  else if (ext == "mp3")
    audio = ReadMp3(path, record, settings);
  else if (ext == "wma")
    audio = ReadWma(path, record);
  else if (ext == "ogg")
    audio = ReadVorbisCommented<COggWaveIO>(path, record);
  else
    audio = ReadVorbisCommented<CFlacWaveIO>(path, record);
  // Reported apart from the return value, which says only that the extension is known.
  if (audioRead) *audioRead = audio;
  ApplyFolderFormat(record, settings.Fmtlist, settings.FmtCheck);
  if (record.Title.empty()) record.Title = fs::path(record.FileName).stem().string();
  return true;
}

}  // namespace library
