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

// The Vorbis-comment names the program's Ogg and FLAC readers show, with the record's values.
std::vector<std::pair<const char*, std::string>> VorbisFields(const TuneRecord& r) {
  return {{"TITLE", r.Title},
          {"ARTIST", r.Artist},
          {"ALBUM", r.Album},
          {"GENRE", r.Genre},
          {"TRACKNUMBER", r.TrackNum ? std::to_string(r.TrackNum) : std::string()},
          {"DATE", r.Year ? std::to_string(r.Year) : std::string()}};
}

struct ChainDeleter {
  void operator()(FLAC__Metadata_Chain* c) const { FLAC__metadata_chain_delete(c); }
};
struct IteratorDeleter {
  void operator()(FLAC__Metadata_Iterator* i) const { FLAC__metadata_iterator_delete(i); }
};

// FLAC: the Vorbis comment block of the file is rewritten through libFLAC's metadata chain.
bool WriteFlacComments(const std::string& path, const TuneRecord& r) {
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
  for (const auto& [name, value] : VorbisFields(r)) {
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
bool RemuxWithMetadata(const std::string& source, const std::string& target,
                       const std::vector<std::pair<const char*, std::string>>& fields) {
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

}  // namespace

bool WriteTags(const TuneRecord& record) {
  const std::string ext = AudioExtension(record.FileName);
  if (ext.empty()) return false;
  if (ext == "wav") return true;
  const std::string path = record.GetFullPath();
  // A read-only file stays as it is, although a copy renamed over it would replace it.
  if (!CheckTrackFile(path).Writable) return false;
  if (ext == "mp3") return WriteMp3TagRecord(path, record);
  // Every other type is changed on a copy beside the file that replaces it only when complete.
  CEncoderTempFile copy(path, true);
  if (!copy.Valid()) return false;
  bool ok = false;
  if (ext == "flac") {
    std::error_code ec;
    ok = fs::copy_file(path, copy.Path(), fs::copy_options::overwrite_existing, ec) && !ec &&
         WriteFlacComments(copy.Path(), record);
  } else if (ext == "ogg") {
    ok = RemuxWithMetadata(path, copy.Path(), VorbisFields(record));
  } else {
    ok = RemuxWithMetadata(path, copy.Path(),
                           {{"title", record.Title},
                            {"artist", record.Artist},
                            {"album", record.Album},
                            {"genre", record.Genre},
                            {"track", record.TrackNum ? std::to_string(record.TrackNum) : std::string()},
                            {"WM/Year", record.Year ? std::to_string(record.Year) : std::string()},
                            {"WM/AlbumSortOrder", record.AlbumNum ? std::to_string(record.AlbumNum) : std::string()}});
  }
  if (!ok) {
    copy.Discard();
    return false;
  }
  return copy.Commit();
}

}  // namespace library
