#include "codecs/Id3Tags.h"

#include <id3/tag.h>

#include <fstream>
#include <optional>

#include "codecs/ConversionOutput.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "platform/Text.h"

namespace {

constexpr unsigned kCannotWrite = 32814;

// The version 1 frame of a field; ID3FID_NOFRAME where version 1 has no such field.
ID3_FrameID V1Frame(Id3Field field) {
  switch (field) {
    case Id3Field::Title: return ID3FID_TITLE;
    case Id3Field::Album: return ID3FID_ALBUM;
    case Id3Field::Artist: return ID3FID_LEADARTIST;
    case Id3Field::Genre: return ID3FID_CONTENTTYPE;
    case Id3Field::Year: return ID3FID_YEAR;
    case Id3Field::Track: return ID3FID_TRACKNUM;
    case Id3Field::Comment: return ID3FID_COMMENT;
    default: return ID3FID_NOFRAME;
  }
}

// Version 1 holds Latin-1: a character it has no byte for becomes '?'.
std::string Latin1Text(const std::string& utf8) {
  if (auto legacy = platform::ToLegacyFromUtf8(utf8)) return *legacy;
  std::string out;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
  return out;
}

// The genre as version 1 stores it: its number in the genre list ("(17)"), or 255 for none.
std::string V1Genre(const std::string& name) {
  for (int i = 0; i < ID3_NR_OF_V1_GENRES; ++i)
    if (platform::EqualsNoCase(name, ID3_v1_genre_description[i])) return "(" + std::to_string(i) + ")";
  return "(255)";
}

// Brings the version 1 tag of `path` up to date through id3lib for the changed fields; a file
// without one gets one only with `add`.
bool UpdateV1Tag(const std::string& path, const Id3Changes& changes, bool add) {
  ID3_Tag tag;
  tag.Link(path.c_str(), ID3TT_ID3V1);
  if (!tag.HasV1Tag() && !add) return true;
  bool any = false;
  for (const auto& [field, text] : changes) {
    const ID3_FrameID id = V1Frame(field);
    if (id == ID3FID_NOFRAME) continue;
    while (ID3_Frame* old = tag.Find(id)) delete tag.RemoveFrame(old);
    any = true;
    if (text.empty()) continue;
    auto* frame = new ID3_Frame(id);
    if (ID3_Field* f = frame->GetField(ID3FN_TEXT))
      f->Set((field == Id3Field::Genre ? V1Genre(text) : Latin1Text(text)).c_str());
    tag.AttachFrame(frame);
  }
  return !any || (tag.Update(ID3TT_ID3V1) & ID3TT_ID3V1) != 0;
}

// A track number keeps the total the tag gave it.
std::string TrackText(const std::string& number, const std::optional<std::string>& old) {
  if (number.empty() || !old) return number;
  const size_t slash = old->find('/');
  return slash == std::string::npos ? number : number + old->substr(slash);
}

// Copies `from` from byte `offset` on to the end of `out`.
bool CopyRest(const std::string& from, uint64_t offset, std::ofstream& out) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in) return true;  // a tag that claims more than the file holds leaves nothing after it
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0) out.write(buffer.data(), in.gcount());
  }
  return !in.bad() && static_cast<bool>(out);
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

}  // namespace

int32_t TagNumber(std::string_view text) {
  const int64_t v = platform::LeadingInt(text);
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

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
  if (const std::string year = text(Id3Field::Year, ID3FID_YEAR); !year.empty()) record.Year = TagNumber(year);
  if (const std::string track = text(Id3Field::Track, ID3FID_TRACKNUM); !track.empty()) record.TrackNum = TagNumber(track);
  record.Comment = text(Id3Field::Comment, ID3FID_COMMENT);
  // Version 1 has no band or copyright: they stay as they were when the tag lacks them.
  if (auto band = haveV2 ? v2.Text(Id3Field::Band) : std::nullopt) record.Band = *band;
  if (auto copyright = haveV2 ? v2.Text(Id3Field::Copyright) : std::nullopt) record.Copyright = *copyright;
}

bool UpdateMp3Tags(const std::string& path, const Id3Changes& changes, bool addV1, bool keepTrackTotal) {
  if (changes.empty()) return true;
  Id3v2Tag tag;
  if (Id3v2Tag::Read(path, tag) == Id3v2Tag::ReadStatus::Unusable) return false;
  const size_t oldSize = tag.StoredSize();
  Id3Changes written = changes;
  for (auto& [field, text] : written) {
    if (field == Id3Field::Track && keepTrackTotal) text = TrackText(text, tag.Text(Id3Field::Track));
    tag.SetText(field, text);
  }
  // Room for later edits without moving the audio again.
  constexpr size_t kPadding = 1024;
  std::optional<std::string> rendered = tag.Render(oldSize);
  if (rendered && rendered->size() > oldSize) rendered = tag.Render(rendered->size() + kPadding);
  if (!rendered) return false;
  CEncoderTempFile copy(path, true);
  if (!copy.Valid()) return false;
  bool ok = false;
  {
    std::ofstream out(copy.Path(), std::ios::binary | std::ios::trunc);
    out.write(rendered->data(), static_cast<std::streamsize>(rendered->size()));
    ok = out && CopyRest(path, oldSize, out);
    out.close();
    ok = ok && !out.fail();
  }
  ok = ok && UpdateV1Tag(copy.Path(), written, addV1);
  if (!ok) {
    copy.Discard();
    return false;
  }
  return copy.Commit();
}

bool WriteMp3Tags(const std::string& path, const std::string& title, const std::string& artist,
                  const std::string& album, const std::string& genre, int track, const std::string& year,
                  int trackTotal) {
  const Id3Changes changes = {
      {Id3Field::Title, title},
      {Id3Field::Artist, artist},
      {Id3Field::Album, album},
      {Id3Field::Genre, genre},
      {Id3Field::Year, year},
      // Track 0 is no track: no frame is written for it.
      {Id3Field::Track,
       track > 0 ? std::to_string(track) + (trackTotal > 0 ? "/" + std::to_string(trackTotal) : std::string())
                 : std::string()}};
  const bool ok = UpdateMp3Tags(path, changes, true, false);
  if (!ok)
    platform::AfxMessageBox(platform::LoadFormatString1(kCannotWrite, path),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
  return ok;
}
