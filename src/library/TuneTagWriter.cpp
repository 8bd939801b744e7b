/*
 * Writes changed tags back into an audio file, by a route chosen from its extension. The record
 * before the edit is compared with the edited one as text, and only fields that differ are passed
 * on. MP3 goes to UpdateMp3Tags; FLAC is edited in a byte copy through libFLAC; the remaining
 * types are remuxed with FFmpeg into a temporary file. That file replaces the original only
 * through Commit, after each step has succeeded.
 */
#include "library/TuneTags.h"

#include <FLAC/metadata.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "codecs/ConversionOutput.h"
#include "codecs/Id3Tags.h"
#include "library/TrackProperties.h"
#include "platform/Text.h"

namespace library {

namespace fs = std::filesystem;

namespace {

using FieldList = std::vector<std::pair<const char*, std::string>>;

// Zero stands for no number and gives empty text, which the writers below take as an order to
// remove the tag.
std::string NumberText(int32_t n) { return n ? std::to_string(n) : std::string(); }

// The Vorbis-comment names the program's Ogg and FLAC readers show, with the record's values.
FieldList VorbisFields(const TuneRecord& r) {
  // The order must not depend on the record, since ChangedFields pairs the two lists by index. The
  // names are literals, so the pointers stay valid in copied lists.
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
  // A field that was emptied counts as changed: a year going from 1999 to 0 yields DATE with an
  // empty value, which deletes the tag.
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
  // The iterator may be set up only after the chain has been read. It then stands on the first
  // block, hence the do-while loop.
  FLAC__metadata_iterator_init(it.get(), chain.get());
  FLAC__StreamMetadata* comments = nullptr;
  do {
    if (FLAC__metadata_iterator_get_block_type(it.get()) == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
      // The block still belongs to the chain and must not be deleted here.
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
    // Removes every entry of that name, so a file with two ARTIST comments ends up with the one
    // edited value. A negative result means failure; zero just means there was none.
    if (FLAC__metadata_object_vorbiscomment_remove_entries_matching(comments, name) < 0) return false;
    if (value.empty()) continue;
    FLAC__StreamMetadata_VorbisComment_Entry entry{};
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name, value.c_str())) return false;
    // With `false` the block takes over the entry's memory instead of copying it, so it is freed
    // here only when the append fails.
    if (!FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, false)) {
      free(entry.entry);
      return false;
    }
  }
  // Gathers the padding at the end of the metadata, where the write can use it to absorb a change
  // in size without moving the audio.
  FLAC__metadata_chain_sort_padding(chain.get());
  return FLAC__metadata_chain_write(chain.get(), true, false);
}

struct InputCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct OutputCloser {
  void operator()(AVFormatContext* f) const {
    // avformat_free_context does not close the file, so that happens first. After a normal run
    // `pb` is already null and nothing is closed twice.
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
  // Picks the muxer by the demuxer's name, so the extension of `target` plays no part.
  if (avformat_alloc_output_context2(&rawOut, nullptr, in->iformat->name, target.c_str()) < 0 || !rawOut) return false;
  std::unique_ptr<AVFormatContext, OutputCloser> out(rawOut);
  // Carries over the tags that were not edited; the changed ones are set on top further down.
  av_dict_copy(&out->metadata, in->metadata, 0);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* s = avformat_new_stream(out.get(), nullptr);
    if (!s || avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) < 0) return false;
    // Zero lets the muxer choose its own tag, as one taken from the input may not suit it.
    s->codecpar->codec_tag = 0;
    s->time_base = in->streams[i]->time_base;
    av_dict_copy(&s->metadata, in->streams[i]->metadata, 0);
  }
  for (const auto& [name, value] : fields) {
    // A null value makes av_dict_set delete the key. Container and streams are both set, because
    // formats differ in where they keep tags: Ogg has them on the stream.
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
    // Writing the header may have changed the output time base, so timestamps are converted even
    // though the same base was asked for.
    av_packet_rescale_ts(packet, from->time_base, to->time_base);
    // The old byte offset means nothing in the new file; -1 marks it unknown.
    packet->pos = -1;
    // Takes over the packet's data and leaves the packet blank, so the loop needs no unref.
    if (av_interleaved_write_frame(out.get(), packet) < 0) {
      ok = false;
      break;
    }
  }
  av_packet_free(&packet);
  // Only the end of the file is a normal way out of the loop; another read error would leave the
  // copy short.
  if (rc != AVERROR_EOF && ok) ok = false;
  if (av_write_trailer(out.get()) < 0) ok = false;
  // Closed here and not left to the deleter, because buffered data is flushed now and a full disk
  // may show up only at this point.
  if (out->pb && avio_closep(&out->pb) < 0) ok = false;
  return ok;
}

// Exactly one of the two member pointers is set in each table row; FieldText uses the number when
// `text` is null.
struct Mp3Field {
  Id3Field field;
  std::string TuneRecord::*text;
  int32_t TuneRecord::*number;
};

const Mp3Field kMp3Fields[] = {
    {Id3Field::Title, &TuneRecord::Title, nullptr},
    {Id3Field::Album, &TuneRecord::Album, nullptr},
    {Id3Field::Artist, &TuneRecord::Artist, nullptr},
    {Id3Field::Genre, &TuneRecord::Genre, nullptr},
    {Id3Field::Year, nullptr, &TuneRecord::Year},
    {Id3Field::Track, nullptr, &TuneRecord::TrackNum},
    {Id3Field::Comment, &TuneRecord::Comment, nullptr},
    {Id3Field::Band, &TuneRecord::Band, nullptr},
    {Id3Field::Copyright, &TuneRecord::Copyright, nullptr},
};

std::string FieldText(const TuneRecord& r, const Mp3Field& f) { return f.text ? r.*f.text : NumberText(r.*f.number); }

// MP3: the changed fields go into the version 2 tag in its own version, every other frame kept as
// it was, and into a version 1 tag when the file has one.
bool WriteMp3Changes(const std::string& path, const TuneRecord& before, const TuneRecord& edited) {
  Id3Changes changes;
  for (const Mp3Field& f : kMp3Fields)
    if (FieldText(edited, f) != FieldText(before, f)) changes.emplace_back(f.field, FieldText(edited, f));
  return UpdateMp3Tags(path, changes, false, true);
}

}  // namespace

// The path comes from `edited`, so both records must describe the same file; `before` only
// supplies the old values. True can also mean that there was nothing to write.
bool WriteTags(const TuneRecord& before, const TuneRecord& edited) {
  const std::string ext = AudioExtension(edited.FileName);
  if (ext.empty()) return false;
  // Reports success without touching the file, and before the check for a writable file.
  if (ext == "wav") return true;
  const std::string path = edited.GetFullPath();
  // A read-only file stays as it is, although a copy renamed over it would replace it.
  if (!CheckTrackFile(path).Writable) return false;
  if (ext == "mp3") return WriteMp3Changes(path, before, edited);
  const FieldList changed = ext == "wma" ? ChangedFields(WmaFields(edited), WmaFields(before))
                                         : ChangedFields(VorbisFields(edited), VorbisFields(before));
  // Saves rewriting the whole file when no field in its list differs.
  if (changed.empty()) return true;
  // Every other type is changed on a copy beside the file that replaces it only when complete.
  CEncoderTempFile copy(path, true);
  if (!copy.Valid()) return false;
  bool ok = false;
  if (ext == "flac") {
    std::error_code ec;
    // The copy goes over whatever is already at the temporary path. libFLAC then edits that copy,
    // so a failure halfway leaves the original as it was.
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
