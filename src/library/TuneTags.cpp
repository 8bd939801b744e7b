#include "library/TuneTags.h"

#include <id3/tag.h>
#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <filesystem>
#include <memory>
#include <vector>

#include "codecs/FlacWaveIO.h"
#include "codecs/Id3v2Tag.h"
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
  if (::stat(path.c_str(), &st) != 0) return;
  record.FileSize = static_cast<int64_t>(st.st_size);
  record.Modified = static_cast<int64_t>(st.st_mtime);
}

int32_t DecimalOf(std::string_view text) {
  const int64_t v = platform::LeadingInt(text);
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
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

// The text field of a version 1 tag's frame as UTF-8 (id3lib holds it as Latin-1).
std::string V1FrameText(const ID3_Tag& tag, ID3_FrameID id) {
  const ID3_Frame* frame = tag.Find(id);
  const ID3_Field* field = frame ? frame->GetField(ID3FN_TEXT) : nullptr;
  const char* text = field ? field->GetRawText() : nullptr;
  return text ? platform::ToUtf8FromLegacy(text) : std::string();
}

// "(17)", "17" or "(17)Rock" name a genre of the ID3v1 list by number.
std::string GenreName(const std::string& text) {
  std::string_view s(text);
  if (s.size() >= 3 && s.front() == '(') {
    const size_t close = s.find(')');
    if (close != std::string_view::npos && close + 1 < s.size()) return std::string(s.substr(close + 1));
    if (close != std::string_view::npos) s = s.substr(1, close - 1);
  }
  if (const auto n = platform::ParseInt(s); n && *n >= 0 && *n < ID3_NR_OF_V1_GENRES)
    return ID3_v1_genre_description[*n];
  return text;
}

// The version 2 tag (any of 2.2 to 2.4, read by our own parser) gives each field it holds; a
// version 1 tag (through id3lib) fills the fields it lacks, as players merge the two.
void ReadMp3Tags(const std::string& path, TuneRecord& record) {
  Id3v2Tag v2;
  const bool haveV2 = Id3v2Tag::Read(path, v2) == Id3v2Tag::ReadStatus::Ok;
  ID3_Tag v1;
  v1.Link(path.c_str(), ID3TT_ID3V1);
  const bool haveV1 = v1.HasV1Tag();
  if (!haveV2 && !haveV1) return;
  auto text = [&](Id3Field field, ID3_FrameID v1Id) {
    if (haveV2)
      if (auto t = v2.Text(field)) return *t;
    return haveV1 && v1Id != ID3FID_NOFRAME ? V1FrameText(v1, v1Id) : std::string();
  };
  record.Title = text(Id3Field::Title, ID3FID_TITLE);
  record.Album = text(Id3Field::Album, ID3FID_ALBUM);
  record.Artist = text(Id3Field::Artist, ID3FID_LEADARTIST);
  record.Genre = GenreName(text(Id3Field::Genre, ID3FID_CONTENTTYPE));
  if (const std::string year = text(Id3Field::Year, ID3FID_YEAR); !year.empty()) record.Year = DecimalOf(year);
  if (const std::string track = text(Id3Field::Track, ID3FID_TRACKNUM); !track.empty()) record.TrackNum = DecimalOf(track);
  record.Comment = text(Id3Field::Comment, ID3FID_COMMENT);
  // Version 1 has no band or copyright: they stay as they were when the tag lacks them.
  if (auto band = haveV2 ? v2.Text(Id3Field::Band) : std::nullopt) record.Band = *band;
  if (auto copyright = haveV2 ? v2.Text(Id3Field::Copyright) : std::nullopt) record.Copyright = *copyright;
}

bool ReadMp3(const std::string& path, TuneRecord& record, const TagReadSettings& settings) {
  bool audio = false;
  {
    CMp3FileIO file;
    uint32_t dataBytes = 0;
    int channels = 0, sampleRate = 0, blockAlign = 0, bits = 0;
    double seconds = 0;
    if (file.GetInfo(path, &dataBytes, &channels, &sampleRate, &blockAlign, &bits, nullptr, &seconds, nullptr,
                     nullptr) == 0) {
      record.Bits = bits;
      record.Length = static_cast<int64_t>(seconds);
      record.SampleRate = sampleRate;
      audio = sampleRate > 0 && channels > 0;
    }
  }
  record.Type = "mp3";
  if (settings.UseTagInfo) ReadMp3Tags(path, record);
  return audio;
}

struct FormatCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};

// The value of the first of `names` the file's metadata holds (names compare without case).
std::string Metadata(const AVFormatContext* format, std::initializer_list<const char*> names) {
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
  std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return false;
  const int audio = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (audio < 0) return false;
  record.Type = "wma";
  record.Bits = 16;  // the reader's decoded output
  if (const std::string v = Metadata(format.get(), {"artist", "Author"}); !v.empty()) record.Artist = v;
  if (const std::string v = Metadata(format.get(), {"title", "Title"}); !v.empty()) record.Title = v;
  if (const std::string v = Metadata(format.get(), {"album", "WM/AlbumTitle"}); !v.empty()) record.Album = v;
  if (const std::string v = Metadata(format.get(), {"genre", "WM/Genre"}); !v.empty()) record.Genre = v;
  if (const std::string v = Metadata(format.get(), {"track", "WM/TrackNumber"}); !v.empty()) record.TrackNum = DecimalOf(v);
  if (const std::string v = Metadata(format.get(), {"WM/Year", "date", "year"}); !v.empty()) record.Year = DecimalOf(v);
  if (const std::string v = Metadata(format.get(), {"WM/AlbumSortOrder"}); !v.empty()) record.AlbumNum = DecimalOf(v);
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
  const TuneRecord& tags = reader.Tags();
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
  s.Fmtlist = std::string(g.Fmtlist, strnlen(g.Fmtlist, sizeof g.Fmtlist));
  s.FmtCheck = std::string(g.FmtCheck, strnlen(g.FmtCheck, sizeof g.FmtCheck));
  return s;
}

std::string AudioExtension(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string ext = platform::ToLowerAscii(fileName.substr(dot + 1));
  for (const char* known : {"wav", "mp3", "wma", "ogg", "flac"})
    if (ext == known) return ext;
  return {};
}

void ApplyFolderFormat(TuneRecord& record, std::string_view codes, std::string_view checks) {
  std::string parts[4];
  parts[0] = fs::path(record.FileName).stem().string();
  std::vector<std::string> folders;
  for (const std::string& c : platform::Split(record.Path, '/'))
    if (!c.empty()) folders.push_back(c);
  for (size_t level = 1; level <= 3 && level <= folders.size(); ++level) parts[level] = folders[folders.size() - level];
  int used = 0;
  for (size_t i = 0; i < 4 && i < checks.size(); ++i) used += checks[i] == '1';
  int cursor = used - 1;
  for (size_t i = 0; i < 4 && i < checks.size() && cursor >= 0; ++i) {
    if (checks[i] != '1') continue;
    std::string* field = i < codes.size() ? FieldOfCode(record, codes[i]) : nullptr;
    if (field && field->empty()) *field = parts[cursor];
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
  if (audioRead) *audioRead = audio;
  ApplyFolderFormat(record, settings.Fmtlist, settings.FmtCheck);
  if (record.Title.empty()) record.Title = fs::path(record.FileName).stem().string();
  return true;
}

}  // namespace library
