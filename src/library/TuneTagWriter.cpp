#include "library/TuneTags.h"

#include <FLAC/metadata.h>
#include <id3/tag.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "codecs/ConversionOutput.h"
#include "library/Id3v2Tag.h"
#include "library/TrackProperties.h"
#include "platform/Text.h"

namespace library {

namespace fs = std::filesystem;

namespace {

using FieldList = std::vector<std::pair<const char*, std::string>>;

std::string NumberText(int32_t n) { return n ? std::to_string(n) : std::string(); }

// The Vorbis-comment names the program's Ogg and FLAC readers show, with the record's values.
FieldList VorbisFields(const TuneRecord& r) {
  return {{"TITLE", r.Title},
          {"ARTIST", r.Artist},
          {"ALBUM", r.Album},
          {"GENRE", r.Genre},
          {"TRACKNUMBER", NumberText(r.TrackNum)},
          {"DATE", NumberText(r.Year)}};
}

FieldList WmaFields(const TuneRecord& r) {
  return {{"title", r.Title},
          {"artist", r.Artist},
          {"album", r.Album},
          {"genre", r.Genre},
          {"track", NumberText(r.TrackNum)},
          {"WM/Year", NumberText(r.Year)},
          {"WM/AlbumSortOrder", NumberText(r.AlbumNum)}};
}

// The fields of `edited` whose values differ from those of `before` (both lists in one order).
FieldList ChangedFields(const FieldList& edited, const FieldList& before) {
  FieldList changed;
  for (size_t i = 0; i < edited.size() && i < before.size(); ++i)
    if (edited[i].second != before[i].second) changed.push_back(edited[i]);
  return changed;
}

struct ChainDeleter {
  void operator()(FLAC__Metadata_Chain* c) const { FLAC__metadata_chain_delete(c); }
};
struct IteratorDeleter {
  void operator()(FLAC__Metadata_Iterator* i) const { FLAC__metadata_iterator_delete(i); }
};

// FLAC: the Vorbis comment block of the file is rewritten through libFLAC's metadata chain.
bool WriteFlacComments(const std::string& path, const FieldList& fields) {
  std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter> chain(FLAC__metadata_chain_new());
  std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter> it(FLAC__metadata_iterator_new());
  if (!chain || !it || !FLAC__metadata_chain_read(chain.get(), path.c_str())) return false;
  FLAC__metadata_iterator_init(it.get(), chain.get());
  FLAC__StreamMetadata* comments = nullptr;
  do {
    if (FLAC__metadata_iterator_get_block_type(it.get()) == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
      comments = FLAC__metadata_iterator_get_block(it.get());
      break;
    }
  } while (FLAC__metadata_iterator_next(it.get()));
  if (!comments) {
    FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (!block) return false;
    if (!FLAC__metadata_iterator_insert_block_after(it.get(), block)) {  // the chain owns it on success
      FLAC__metadata_object_delete(block);
      return false;
    }
    comments = block;
  }
  for (const auto& [name, value] : fields) {
    if (FLAC__metadata_object_vorbiscomment_remove_entries_matching(comments, name) < 0) return false;
    if (value.empty()) continue;
    FLAC__StreamMetadata_VorbisComment_Entry entry{};
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name, value.c_str())) return false;
    if (!FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, false)) {
      free(entry.entry);
      return false;
    }
  }
  FLAC__metadata_chain_sort_padding(chain.get());
  return FLAC__metadata_chain_write(chain.get(), true, false);
}

struct InputCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct OutputCloser {
  void operator()(AVFormatContext* f) const {
    if (f->pb && !(f->oformat->flags & AVFMT_NOFILE)) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};

// Ogg and WMA: the streams are copied packet by packet into `target` with the new metadata (the
// Ogg muxer builds the Vorbis comment header from it); the audio is not decoded.
bool RemuxWithMetadata(const std::string& source, const std::string& target, const FieldList& fields) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, source.c_str(), nullptr, nullptr) != 0) return false;
  std::unique_ptr<AVFormatContext, InputCloser> in(raw);
  if (avformat_find_stream_info(in.get(), nullptr) < 0) return false;
  AVFormatContext* rawOut = nullptr;
  if (avformat_alloc_output_context2(&rawOut, nullptr, in->iformat->name, target.c_str()) < 0 || !rawOut) return false;
  std::unique_ptr<AVFormatContext, OutputCloser> out(rawOut);
  av_dict_copy(&out->metadata, in->metadata, 0);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* s = avformat_new_stream(out.get(), nullptr);
    if (!s || avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) < 0) return false;
    s->codecpar->codec_tag = 0;
    s->time_base = in->streams[i]->time_base;
    av_dict_copy(&s->metadata, in->streams[i]->metadata, 0);
  }
  for (const auto& [name, value] : fields) {
    av_dict_set(&out->metadata, name, value.empty() ? nullptr : value.c_str(), 0);
    for (unsigned i = 0; i < out->nb_streams; ++i)
      av_dict_set(&out->streams[i]->metadata, name, value.empty() ? nullptr : value.c_str(), 0);
  }
  if (!(out->oformat->flags & AVFMT_NOFILE) && avio_open(&out->pb, target.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(out.get(), nullptr) < 0) return false;
  AVPacket* packet = av_packet_alloc();
  if (!packet) return false;
  bool ok = true;
  int rc = 0;
  while ((rc = av_read_frame(in.get(), packet)) >= 0) {
    const AVStream* from = in->streams[packet->stream_index];
    AVStream* to = out->streams[packet->stream_index];
    av_packet_rescale_ts(packet, from->time_base, to->time_base);
    packet->pos = -1;
    if (av_interleaved_write_frame(out.get(), packet) < 0) {
      ok = false;
      break;
    }
  }
  av_packet_free(&packet);
  if (rc != AVERROR_EOF && ok) ok = false;
  if (av_write_trailer(out.get()) < 0) ok = false;
  if (out->pb && avio_closep(&out->pb) < 0) ok = false;
  return ok;
}

struct Mp3Field {
  Id3Field field;
  ID3_FrameID v1Frame;  // ID3FID_NOFRAME: version 1 has no such field
  std::string TuneRecord::*text;
  int32_t TuneRecord::*number;
};

const Mp3Field kMp3Fields[] = {
    {Id3Field::Title, ID3FID_TITLE, &TuneRecord::Title, nullptr},
    {Id3Field::Album, ID3FID_ALBUM, &TuneRecord::Album, nullptr},
    {Id3Field::Artist, ID3FID_LEADARTIST, &TuneRecord::Artist, nullptr},
    {Id3Field::Genre, ID3FID_CONTENTTYPE, &TuneRecord::Genre, nullptr},
    {Id3Field::Year, ID3FID_YEAR, nullptr, &TuneRecord::Year},
    {Id3Field::Track, ID3FID_TRACKNUM, nullptr, &TuneRecord::TrackNum},
    {Id3Field::Comment, ID3FID_COMMENT, &TuneRecord::Comment, nullptr},
    {Id3Field::Band, ID3FID_NOFRAME, &TuneRecord::Band, nullptr},
    {Id3Field::Copyright, ID3FID_NOFRAME, &TuneRecord::Copyright, nullptr},
};

std::string FieldText(const TuneRecord& r, const Mp3Field& f) { return f.text ? r.*f.text : NumberText(r.*f.number); }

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

// Brings an existing version 1 tag of `path` up to date through id3lib for the changed fields.
bool UpdateV1Tag(const std::string& path, const std::vector<std::pair<const Mp3Field*, std::string>>& changes) {
  ID3_Tag tag;
  tag.Link(path.c_str(), ID3TT_ID3V1);
  if (!tag.HasV1Tag()) return true;
  bool any = false;
  for (const auto& [f, text] : changes) {
    if (f->v1Frame == ID3FID_NOFRAME) continue;
    while (ID3_Frame* old = tag.Find(f->v1Frame)) delete tag.RemoveFrame(old);
    any = true;
    if (text.empty()) continue;
    auto* frame = new ID3_Frame(f->v1Frame);
    if (ID3_Field* field = frame->GetField(ID3FN_TEXT))
      field->Set((f->field == Id3Field::Genre ? V1Genre(text) : Latin1Text(text)).c_str());
    tag.AttachFrame(frame);
  }
  return !any || (tag.Update(ID3TT_ID3V1) & ID3TT_ID3V1) != 0;
}

// A track number keeps the total the tag gave it ("7/12" edited to 4 is "4/12").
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

// MP3: the changed fields go into the version 2 tag in its own version, every other frame kept as
// it was, and into a version 1 tag when the file has one.
bool WriteMp3Changes(const std::string& path, const TuneRecord& before, const TuneRecord& edited) {
  std::vector<std::pair<const Mp3Field*, std::string>> changes;
  for (const Mp3Field& f : kMp3Fields)
    if (FieldText(edited, f) != FieldText(before, f)) changes.emplace_back(&f, FieldText(edited, f));
  if (changes.empty()) return true;
  Id3v2Tag tag;
  if (Id3v2Tag::Read(path, tag) == Id3v2Tag::ReadStatus::Unusable) return false;
  const size_t oldSize = tag.StoredSize();
  for (auto& [f, text] : changes) {
    if (f->field == Id3Field::Track) text = TrackText(text, tag.Text(Id3Field::Track));
    tag.SetText(f->field, text);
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
  ok = ok && UpdateV1Tag(copy.Path(), changes);
  if (!ok) {
    copy.Discard();
    return false;
  }
  return copy.Commit();
}

}  // namespace

bool WriteTags(const TuneRecord& before, const TuneRecord& edited) {
  const std::string ext = AudioExtension(edited.FileName);
  if (ext.empty()) return false;
  if (ext == "wav") return true;
  const std::string path = edited.GetFullPath();
  // A read-only file stays as it is, although a copy renamed over it would replace it.
  if (!CheckTrackFile(path).Writable) return false;
  if (ext == "mp3") return WriteMp3Changes(path, before, edited);
  const FieldList changed = ext == "wma" ? ChangedFields(WmaFields(edited), WmaFields(before))
                                         : ChangedFields(VorbisFields(edited), VorbisFields(before));
  if (changed.empty()) return true;
  // Every other type is changed on a copy beside the file that replaces it only when complete.
  CEncoderTempFile copy(path, true);
  if (!copy.Valid()) return false;
  bool ok = false;
  if (ext == "flac") {
    std::error_code ec;
    ok = fs::copy_file(path, copy.Path(), fs::copy_options::overwrite_existing, ec) && !ec &&
         WriteFlacComments(copy.Path(), changed);
  } else {
    ok = RemuxWithMetadata(path, copy.Path(), changed);
  }
  if (!ok) {
    copy.Discard();
    return false;
  }
  return copy.Commit();
}

}  // namespace library
