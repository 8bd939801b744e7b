#include "codecs/Id3Tags.h"

#include <id3/tag.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "codecs/ConversionOutput.h"
#include "library/TuneRecord.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kCannotWrite = 32814;

// Removes every frame of `id` and adds one holding `text`.
void ReplaceFrame(ID3_Tag& tag, ID3_FrameID id, const std::string& text) {
  while (ID3_Frame* old = tag.Find(id)) delete tag.RemoveFrame(old);
  auto* frame = new ID3_Frame(id);
  if (ID3_Field* field = frame->GetField(ID3FN_TEXT)) field->Set(text.c_str());
  tag.AttachFrame(frame);
}

// id3lib holds Latin-1 text: characters Windows-1252 cannot hold become '?'.
std::string Id3Text(const std::string& utf8) {
  if (auto legacy = platform::ToLegacyFromUtf8(utf8)) return *legacy;
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    const std::string one = utf8.substr(i, n);
    const auto legacy = platform::ToLegacyFromUtf8(one);
    out += legacy ? *legacy : std::string("?");
    i += n;
  }
  return out;
}

// A comment with a description of its own (not the track's comment, nor id3lib's copy of the
// version 1 tag's comment) is another application's and is kept.
bool HasDescription(const ID3_Frame& frame) {
  const ID3_Field* d = frame.GetField(ID3FN_DESCRIPTION);
  const char* text = d ? d->GetRawText() : nullptr;
  return text && *text && std::string(text) != "ID3v1 Comment";
}

// Removes the frames of `id` (with `keepDescribed`, not those that have a description), then adds
// one holding `text` unless it is empty.
void ReplaceOrRemove(ID3_Tag& tag, ID3_FrameID id, const std::string& text, bool keepDescribed = false) {
  std::vector<ID3_Frame*> kept;
  while (ID3_Frame* old = tag.Find(id)) {
    ID3_Frame* removed = tag.RemoveFrame(old);
    if (!removed) break;
    if (keepDescribed && HasDescription(*removed))
      kept.push_back(removed);
    else
      delete removed;
  }
  for (ID3_Frame* f : kept) tag.AttachFrame(f);
  if (text.empty()) return;
  auto* frame = new ID3_Frame(id);
  if (ID3_Field* field = frame->GetField(ID3FN_TEXT)) field->Set(text.c_str());
  tag.AttachFrame(frame);
}

bool TagRecord(const std::string& path, const TuneRecord& r) {
  ID3_Tag tag;
  tag.Link(path.c_str(), ID3TT_ALL);
  ReplaceFrame(tag, ID3FID_TITLE, Id3Text(r.Title));
  ReplaceFrame(tag, ID3FID_ALBUM, Id3Text(r.Album));
  ReplaceFrame(tag, ID3FID_LEADARTIST, Id3Text(r.Artist));
  ReplaceFrame(tag, ID3FID_CONTENTTYPE, Id3Text(r.Genre));
  ReplaceFrame(tag, ID3FID_TRACKNUM, std::to_string(r.TrackNum));
  ReplaceFrame(tag, ID3FID_YEAR, std::to_string(r.Year));
  ReplaceOrRemove(tag, ID3FID_BAND, Id3Text(r.Band));
  ReplaceOrRemove(tag, ID3FID_COPYRIGHT, Id3Text(r.Copyright));
  // Only the comment without a description is the track's comment; others are kept.
  ReplaceOrRemove(tag, ID3FID_COMMENT, Id3Text(r.Comment), true);
  const flags_t written = tag.Update(ID3TT_ID3V1 | ID3TT_ID3V2);
  return (written & ID3TT_ID3V2) != 0;
}

bool TagFile(const std::string& path, const std::string& title, const std::string& artist, const std::string& album,
             const std::string& genre, int track, const std::string& year, int trackTotal) {
  ID3_Tag tag;
  tag.Link(path.c_str(), ID3TT_ALL);
  ReplaceFrame(tag, ID3FID_TITLE, title);
  ReplaceFrame(tag, ID3FID_LEADARTIST, artist);
  ReplaceFrame(tag, ID3FID_ALBUM, album);
  ReplaceFrame(tag, ID3FID_CONTENTTYPE, genre);
  ReplaceFrame(tag, ID3FID_YEAR, year);
  ReplaceFrame(tag, ID3FID_TRACKNUM,
               std::to_string(track) + (trackTotal > 0 ? "/" + std::to_string(trackTotal) : std::string()));
  const flags_t written = tag.Update(ID3TT_ID3V1 | ID3TT_ID3V2);
  return (written & ID3TT_ID3V2) != 0 && (written & ID3TT_ID3V1) != 0;
}

}  // namespace

bool WriteMp3Tags(const std::string& path, const std::string& title, const std::string& artist,
                  const std::string& album, const std::string& genre, int track, const std::string& year,
                  int trackTotal) {
  CEncoderTempFile copy(path);
  std::error_code ec;
  bool ok = copy.Valid() && fs::copy_file(path, copy.Path(), ec) && !ec;
  ok = ok && TagFile(copy.Path(), title, artist, album, genre, track, year, trackTotal);
  ok = ok && copy.Commit();
  if (!ok) {
    copy.Discard();
    platform::AfxMessageBox(platform::LoadFormatString1(kCannotWrite, path),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
  return ok;
}

bool WriteMp3TagRecord(const std::string& path, const TuneRecord& record) {
  CEncoderTempFile copy(path);
  std::error_code ec;
  bool ok = copy.Valid() && fs::copy_file(path, copy.Path(), ec) && !ec;
  ok = ok && TagRecord(copy.Path(), record);
  ok = ok && copy.Commit();
  if (!ok) copy.Discard();
  return ok;
}
