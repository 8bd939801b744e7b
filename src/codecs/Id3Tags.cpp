#include "codecs/Id3Tags.h"

#include <id3/tag.h>

#include <filesystem>
#include <system_error>

#include "codecs/ConversionOutput.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"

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

bool TagFile(const std::string& path, const std::string& title, const std::string& artist, const std::string& album,
             const std::string& genre, int track, const std::string& year) {
  ID3_Tag tag;
  tag.Link(path.c_str(), ID3TT_ALL);
  ReplaceFrame(tag, ID3FID_TITLE, title);
  ReplaceFrame(tag, ID3FID_LEADARTIST, artist);
  ReplaceFrame(tag, ID3FID_ALBUM, album);
  ReplaceFrame(tag, ID3FID_CONTENTTYPE, genre);
  ReplaceFrame(tag, ID3FID_YEAR, year);
  ReplaceFrame(tag, ID3FID_TRACKNUM, std::to_string(track));
  const flags_t written = tag.Update(ID3TT_ID3V1 | ID3TT_ID3V2);
  return (written & ID3TT_ID3V2) != 0 && (written & ID3TT_ID3V1) != 0;
}

}  // namespace

bool WriteMp3Tags(const std::string& path, const std::string& title, const std::string& artist,
                  const std::string& album, const std::string& genre, int track, const std::string& year) {
  CEncoderTempFile copy(path);
  std::error_code ec;
  bool ok = copy.Valid() && fs::copy_file(path, copy.Path(), ec) && !ec;
  ok = ok && TagFile(copy.Path(), title, artist, album, genre, track, year);
  ok = ok && copy.Commit();
  if (!ok) {
    copy.Discard();
    platform::AfxMessageBox(platform::LoadFormatString1(kCannotWrite, path),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
  return ok;
}
