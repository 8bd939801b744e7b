// mp4tags -s <title> -a <artist> -A <album> -R <album artist> -g <genre> -t <track> -y <year> <file>:
// writes the tags of an MPEG-4 audio file by copying its streams into "<file>.vxpart" with the new
// tags, renamed over the file only when complete. Options may be left out; the file comes last.
// Exit codes: 0 done, 2 usage, 3 the file cannot be read, 4 it cannot be written.
extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

namespace {

enum Exit { kOk = 0, kUsage = 2, kCannotRead = 3, kCannotWrite = 4 };

// Both contexts are released on every path, and the first failure recorded in status is the one
// returned, so later steps run only while it is kOk.
int Remux(const std::string& path, const std::map<std::string, std::string>& tags) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* in = nullptr;
  // A failed open frees the context itself, so only later failures have to close the input.
  if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return kCannotRead;
  if (avformat_find_stream_info(in, nullptr) < 0) {
    avformat_close_input(&in);
    return kCannotRead;
  }
  const std::string temp = path + ".vxpart";
  AVFormatContext* out = nullptr;
  int status = kOk;
  if (avformat_alloc_output_context2(&out, nullptr, "ipod", temp.c_str()) < 0 || !out) {
    avformat_close_input(&in);
    return kCannotWrite;
  }
  for (unsigned i = 0; i < in->nb_streams && status == kOk; ++i) {
    AVStream* s = avformat_new_stream(out, nullptr);
    if (!s || avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) < 0) status = kCannotWrite;
    if (s) {
      // A tag carried over from another container may be refused by this muxer; 0 lets it pick its
      // own.
      s->codecpar->codec_tag = 0;
      s->time_base = in->streams[i]->time_base;
    }
  }
  // Old tags go in first so that new ones replace equal keys; a tag whose option was left out
  // keeps its old value.
  av_dict_copy(&out->metadata, in->metadata, 0);
  for (const auto& [key, value] : tags) av_dict_set(&out->metadata, key.c_str(), value.c_str(), 0);
  if (status == kOk && avio_open(&out->pb, temp.c_str(), AVIO_FLAG_WRITE) < 0) status = kCannotWrite;
  if (status == kOk && avformat_write_header(out, nullptr) < 0) status = kCannotWrite;
  AVPacket* packet = av_packet_alloc();
  while (status == kOk && packet) {
    const int r = av_read_frame(in, packet);
    if (r == AVERROR_EOF) break;
    if (r < 0) {
      status = kCannotRead;
      break;
    }
    AVStream* from = in->streams[packet->stream_index];
    AVStream* to = out->streams[packet->stream_index];
    // Writing the header may change the time base requested above, so timestamps are converted to
    // the one the output stream has now. Equal indexes match because output streams were created
    // in input order.
    av_packet_rescale_ts(packet, from->time_base, to->time_base);
    // The byte offset from the input means nothing in the new file; -1 marks it unknown.
    packet->pos = -1;
    if (av_interleaved_write_frame(out, packet) < 0) status = kCannotWrite;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  if (status == kOk && av_write_trailer(out) < 0) status = kCannotWrite;
  if (out->pb) {
    // Writes are buffered, so a full disk may show up only after this flush.
    avio_flush(out->pb);
    if (out->pb->error < 0 && status == kOk) status = kCannotWrite;
    if (avio_closep(&out->pb) < 0 && status == kOk) status = kCannotWrite;
  }
  avformat_free_context(out);
  avformat_close_input(&in);
  std::error_code ec;
  // The input is closed by now, which Windows needs before its file can be replaced.
  if (status == kOk) std::filesystem::rename(temp, path, ec);
  if (status != kOk || ec) {
    std::filesystem::remove(temp, ec);
    // A status of kOk here means that the rename failed.
    return status == kOk ? kCannotWrite : status;
  }
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  static const std::map<std::string, std::string> kKeys = {{"-s", "title"},        {"-a", "artist"}, {"-A", "album"},
                                                           {"-R", "album_artist"}, {"-g", "genre"},  {"-t", "track"},
                                                           {"-y", "date"}};
  std::map<std::string, std::string> tags;
  int i = 1;
  // An option is taken only with a value after it. "-s Song x.m4a" gives argc 4 and stops at i =
  // 3, the file; "-s x.m4a" takes the file as the title, ends at i = 3 with argc 3, and gets the
  // usage text.
  for (; i + 1 < argc; i += 2) {
    const auto key = kKeys.find(argv[i]);
    if (key == kKeys.end()) break;
    tags[key->second] = argv[i + 1];
  }
  if (i != argc - 1) {
    std::fprintf(stderr,
                 "usage: mp4tags [-s title] [-a artist] [-A album] [-R album artist] [-g genre] "
                 "[-t track] [-y year] <file.m4a>\n");
    return kUsage;
  }
  return Remux(argv[i], tags);
}
