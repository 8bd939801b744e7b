#include "codecs/video/VideoGraph.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <thread>
#include <utility>

#include "codecs/video/VideoTimes.h"
#include "platform/MessageBox.h"

namespace vxvideo {

namespace {

using Clock = std::chrono::steady_clock;
constexpr AVRational kMediaBase{1, static_cast<int>(kMediaUnitsPerSecond)};
// Pictures decoded ahead of the one on screen while playing.
constexpr size_t kQueueLength = 4;
// Undecodable packets in a row before the stream counts as broken.
constexpr int kMaxDecodeErrors = 64;
// A picture counts as the one at a seek target when it starts no more than this after it.
constexpr int64_t kSeekTolerance = 5000;  // 0.5 ms
// While behind the clock, the screen is not left unchanged for longer than this: a late picture is
// shown rather than left out once this long has passed since the last one.
constexpr auto kLongestHold = std::chrono::milliseconds(250);
// A file whose packets end this much (or more) before the length it declares was cut short.
constexpr int64_t kShortfallTolerance = kMediaUnitsPerSecond / 4;
// Pictures from this size on (decoded or converted) are converted on several threads.
constexpr int64_t kThreadedConversionPixels = 1280 * 720;
// A seek ahead of what the decoder has reached decodes on from there rather than from the key frame
// before the target when the file's index shows that key frame at or before it, or, without such an
// index, when the target is at most this far ahead.
constexpr int64_t kDecodeAheadLimit = kMediaUnitsPerSecond;
// The pictures kept for steps back: at most this many, and this many bytes of pixels in all
// (160 MiB: about 30 pictures fitted into a 1500x850 view, a second of a 30-fps clip).
constexpr size_t kCachePictures = 64;
constexpr size_t kCacheBytes = size_t{160} << 20;
// Pictures so large that fewer than this many fit are not kept at all (a 4K picture shown at its
// own size): a step back then decodes again from the key frame, as it would without the cache.
constexpr size_t kCacheLeastPictures = 8;
// Which picture follows which is remembered for at most this many pictures (a few bytes each).
constexpr size_t kCacheLinks = 16384;
// A seek back at most this far while stopped decodes the pictures before its target into the cache
// as it goes, so that the steps back after it find theirs there.
constexpr int64_t kFillReach = 2 * kMediaUnitsPerSecond;
// A seek elsewhere while stopped converts this many pictures before its target into the cache as it
// decodes up to it, so that the first steps back after it show at once; a few conversions more add
// little to a decode that starts at the key frame before the target anyway.
constexpr size_t kSeekFillPictures = 8;
// The threads of the decoder that fills the cache from further back while stopped: few, so that
// the pictures it still has in hand when it gives way take little from the decoding the user asked
// for.
constexpr int kBackfillThreads = 4;
// ...and it starts only once no seek has come for this long: a slider being dragged is left alone.
constexpr auto kBackfillQuiet = std::chrono::milliseconds(200);
// While playing, the last pictures shown are only held (not copied, which would slow playback);
// they go into the cache once playback stops.
constexpr size_t kPlayedHeld = 3;

std::string FfmpegReason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Whether the decoder marks `f` as a picture that starts a group (decodable without any before it).
bool StartsGroup(const AVFrame* f) {
#ifdef AV_FRAME_FLAG_KEY
  return (f->flags & AV_FRAME_FLAG_KEY) != 0;
#else
  return f->key_frame != 0;
#endif
}

bool SaneSize(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxVideoSide && height <= kMaxVideoSide &&
         int64_t{width} * height <= kMaxVideoPixels;
}

// Opens `path` for reading local files only: a playlist or a reference file names other files or
// addresses, which are not followed off this machine.
int OpenInput(AVFormatContext** format, const std::string& path) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const int r = avformat_open_input(format, path.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (r < 0) *format = nullptr;
  return r;
}

// Demuxers that make a "video" of a still image or of text.
bool StillOrTextFormat(const AVInputFormat* format) {
  if (!format || !format->name) return false;
  const std::string name = format->name;
  const std::string pipe = "_pipe";
  return name == "image2" || name == "tty" ||
         (name.size() > pipe.size() && name.compare(name.size() - pipe.size(), pipe.size(), pipe) == 0);
}

bool MovingPictureStream(const AVStream* s) {
  return s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// The file's streams as FFmpeg finds them, for the questions asked before opening it.
struct ProbedFile {
  AVFormatContext* format = nullptr;
  explicit ProbedFile(const std::string& path) {
    if (OpenInput(&format, path) < 0) return;
    if (avformat_find_stream_info(format, nullptr) < 0) avformat_close_input(&format);
  }
  ~ProbedFile() { avformat_close_input(&format); }
  ProbedFile(const ProbedFile&) = delete;
  ProbedFile& operator=(const ProbedFile&) = delete;
};

// Pictures recently shown or decoded, already converted at the size they are shown at and without
// the decoded picture they came from (so each costs only its pixels), so that a step back is
// served without decoding again from the key frame before it. Bounded: at most kCachePictures
// pictures and kCacheBytes of pixels; beyond that the pictures farthest from where the player is
// now (its focus, which moves with every picture shown, also while a fill is under way) go first,
// those ahead of it before those behind it (steps forward decode on quickly anyway).
//
// A picture serves a target only when the picture after it in the stream is known to start after
// the target, so the cache also remembers which picture followed which when the decoder gave them
// one after the other with nothing left undecoded between them (the stream's last picture is
// followed by "never").
class PictureCache {
 public:
  static constexpr int64_t kNever = INT64_MAX;

  // Where the player is: what is kept is kept around it.
  void SetFocus(int64_t time) {
    std::lock_guard hold(m_mutex);
    m_focus = time;
  }
  // The picture at `time` is followed in the stream by the one at `next`.
  void Link(int64_t time, int64_t next) {
    std::lock_guard hold(m_mutex);
    m_entries[time].next = next;
    TrimLinks();
  }
  // The picture at `time` starts a group: the pictures before it need the group before decoded.
  void MarkGroupStart(int64_t time) {
    std::lock_guard hold(m_mutex);
    m_entries[time].groupStart = true;
    TrimLinks();
  }
  bool StartsGroup(int64_t time) const {
    std::lock_guard hold(m_mutex);
    const auto it = m_entries.find(time);
    return it != m_entries.end() && it->second.groupStart;
  }
  // Whether pictures of `bytes` are worth keeping, and how many of them may be kept.
  static size_t Capacity(size_t bytes) {
    const size_t n = bytes > 0 ? std::min(kCachePictures, kCacheBytes / bytes) : 0;
    return n >= kCacheLeastPictures ? n : 0;
  }
  // Keeps `picture` (without a decoded source), converted from a `sourceWidth` x `sourceHeight`
  // picture.
  void Insert(VideoFramePtr picture, int sourceWidth, int sourceHeight) {
    std::lock_guard hold(m_mutex);
    const size_t bytes = picture->pixels.size() * sizeof(uint32_t);
    if (Capacity(bytes) == 0) return;
    Entry& e = m_entries[picture->time];
    if (e.picture)
      m_bytes -= e.bytes;
    else
      ++m_pictures;
    e.picture = std::move(picture);
    e.bytes = bytes;
    e.sourceWidth = sourceWidth;
    e.sourceHeight = sourceHeight;
    m_bytes += bytes;
    Trim();
  }
  // The picture on screen at `target` when the cache holds it and it has the size `sizeFor` gives
  // for its source's size; else null.
  template <typename SizeFor>
  VideoFramePtr Find(int64_t target, const SizeFor& sizeFor) const {
    std::lock_guard hold(m_mutex);
    auto it = m_entries.upper_bound(target + kSeekTolerance);
    if (it == m_entries.begin()) return nullptr;
    const Entry& e = (--it)->second;
    if (!e.picture || e.next < 0 || e.next <= target + kSeekTolerance) return nullptr;
    int width = 0, height = 0;
    sizeFor(e.sourceWidth, e.sourceHeight, &width, &height);
    return width == e.picture->width && height == e.picture->height ? e.picture : nullptr;
  }
  // Forgets the pictures (which follows which stays true).
  void ClearPictures() {
    std::lock_guard hold(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      it->second.picture.reset();
      it = it->second.next < 0 && !it->second.groupStart ? m_entries.erase(it) : std::next(it);
    }
    m_bytes = 0;
    m_pictures = 0;
  }
  // Whether a picture of that time and size is kept already.
  bool Holds(int64_t time, int width, int height) const {
    std::lock_guard hold(m_mutex);
    const auto it = m_entries.find(time);
    return it != m_entries.end() && it->second.picture && it->second.picture->width == width &&
           it->second.picture->height == height;
  }
  // How many pictures the cache holds one right after the other before the one at `time`; the
  // earliest of them goes into `earliest` (`time` itself when there is none).
  size_t RunBefore(int64_t time, int64_t* earliest) const {
    std::lock_guard hold(m_mutex);
    size_t n = 0;
    int64_t at = time;
    for (auto it = m_entries.lower_bound(at); it != m_entries.begin();) {
      --it;
      if (!it->second.picture || it->second.next != at) break;
      at = it->first;
      ++n;
    }
    *earliest = at;
    return n;
  }

 private:
  struct Entry {
    VideoFramePtr picture;
    size_t bytes = 0;
    int sourceWidth = 0, sourceHeight = 0;
    int64_t next = -1;  // the time of the picture after it; -1 when not known
    bool groupStart = false;
  };

  // Drops the pictures farthest from the focus until the bounds hold.
  void Trim() {
    const int64_t focus = m_focus;
    while (m_pictures > kCachePictures || m_bytes > kCacheBytes) {
      auto farthest = m_entries.end();
      int64_t worst = -1;
      for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (!it->second.picture) continue;
        const int64_t t = it->first;
        const int64_t distance = t < focus ? focus - t : 2 * (t - focus);
        if (distance > worst) {
          worst = distance;
          farthest = it;
        }
      }
      if (farthest == m_entries.end()) break;
      m_bytes -= farthest->second.bytes;
      --m_pictures;
      farthest->second.picture.reset();
      if (farthest->second.next < 0 && !farthest->second.groupStart) m_entries.erase(farthest);
    }
  }
  // Drops the links at the end farther from the focus until the bound holds.
  void TrimLinks() {
    const int64_t focus = m_focus;
    while (m_entries.size() > kCacheLinks) {
      auto first = m_entries.begin();
      auto last = std::prev(m_entries.end());
      auto drop = focus - first->first > last->first - focus ? first : last;
      if (drop->second.picture) {
        m_bytes -= drop->second.bytes;
        --m_pictures;
      }
      m_entries.erase(drop);
    }
  }

  // The decoding thread and the one filling from further back share the cache.
  mutable std::mutex m_mutex;
  std::map<int64_t, Entry> m_entries;
  size_t m_bytes = 0;
  size_t m_pictures = 0;
  int64_t m_focus = 0;
};

}  // namespace

bool FileHasVideoStream(const std::string& path) {
  ProbedFile probe(path);
  if (!probe.format || StillOrTextFormat(probe.format->iformat)) return false;
  for (unsigned i = 0; i < probe.format->nb_streams; ++i) {
    const AVStream* s = probe.format->streams[i];
    if (MovingPictureStream(s) && s->codecpar->width > 0 && s->codecpar->height > 0) return true;
  }
  return false;
}

int CountSoundTracks(const std::string& path) {
  ProbedFile probe(path);
  if (!probe.format) return -1;
  int count = 0;
  for (unsigned i = 0; i < probe.format->nb_streams; ++i)
    count += probe.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
  return count;
}

VideoRect FitVideoRect(int width, int height, const VideoRect& area, bool fit) {
  if (!fit) return {area.left, area.top, area.left + std::max(width, 0), area.top + std::max(height, 0)};
  const int areaWidth = area.Width(), areaHeight = area.Height();
  if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0) return {area.left, area.top, area.left, area.top};
  const double heightRatio = static_cast<double>(height) / areaHeight;
  const double widthRatio = static_cast<double>(width) / areaWidth;
  VideoRect r;
  if (heightRatio < widthRatio) {
    // Width-limited: full width, centred vertically.
    const int scaled = static_cast<int>(height / widthRatio);
    const int margin = (areaHeight - scaled) / 2;
    r.top = area.top + margin + 2;
    r.bottom = area.top + margin + scaled;
    r.left = area.left + 2;
    r.right = area.right - 4;
  } else {
    const int scaled = static_cast<int>(width / heightRatio);
    const int margin = (areaWidth - scaled) / 2;
    r.left = area.left + margin + 2;
    r.right = area.left + margin + scaled;
    r.top = area.top + 2;
    r.bottom = area.bottom - 4;
  }
  return r;
}

// The FFmpeg side: used by one thread at a time (the opener, then the decoding thread).
struct CDxVideoGraphBase::Decoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* sws = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* previous = nullptr;  // the last picture before a seek target, kept unconverted
  int stream = -1;
  AVRational timeBase{1, 1};
  int64_t startPts = 0;
  int64_t frameStep = 400000;  // 100-ns units between pictures when the stream gives no times
  int64_t lastTime = -1;
  bool flushed = false;  // every packet read and the decoder told so
  bool ended = false;    // the decoder gave its last picture
  bool failed = false;   // it ended because the stream could not be decoded
  std::string failure;
  int errors = 0;
  VideoFramePtr carry;                                // decoded past a seek target: the next picture to play
  int64_t skipBefore = -1;                            // pictures nothing refers to before this time need not be decoded
  int convertThreads = 0;                             // 0: as many as suit the machine
  const std::atomic<uint64_t>* outputSize = nullptr;  // the size to convert to (0: the picture's own)
  int swsWidth = 0, swsHeight = 0, swsFormat = -1, swsOutWidth = 0, swsOutHeight = 0;
  int64_t formatStart = 0;  // the file's start time (AV_TIME_BASE units)
  int64_t packetsEnd = -1;  // the latest end of a packet read since the last seek (100-ns units)
  uint64_t dropped = 0;     // late pictures left out, not yet counted by the player
  // Pictures for steps back (the decoding thread's); shared with the decoder that fills it from
  // further back while stopped.
  std::shared_ptr<PictureCache> cache = std::make_shared<PictureCache>();
  // Answers true when the work under way is no longer wanted (a decoder filling the cache in the
  // background gives way to what the user asked for); empty: never.
  std::function<bool()> interrupted;
  // Called after each picture converted into the cache (someone may be waiting for it); empty: none.
  std::function<void()> onKept;
  // The time of the picture the decoder gave last since it was sought (-1: none, or the chain broke),
  // and the times of packets sent since then that may have given no picture (left undecoded or
  // broken): a picture follows that one directly when none of them lies between the two.
  int64_t outputPrev = -1;
  std::vector<int64_t> undecoded;

  // Opens the video stream of `path` with `threads` decoding threads (0: as many as suit the
  // machine), converting to the size `size` holds; on failure `why` says why.
  HRESULT Open(const std::string& path, int threads, const std::atomic<uint64_t>* size, std::string* why) {
    int r = OpenInput(&format, path);
    if (r >= 0) r = avformat_find_stream_info(format, nullptr);
    if (r < 0) {
      *why = FfmpegReason(r);
      return VFW_E_CANNOT_RENDER;
    }
    for (unsigned i = 0; i < format->nb_streams && stream < 0; ++i)
      if (MovingPictureStream(format->streams[i])) stream = static_cast<int>(i);
    if (stream < 0) {
      *why = "the file holds no video stream";
      return VFW_E_UNSUPPORTED_STREAM;
    }
    AVStream* s = format->streams[stream];
    const AVCodecParameters* par = s->codecpar;
    if (!SaneSize(par->width, par->height)) {
      char text[160];
      std::snprintf(text, sizeof text, "the picture size %dx%d is not supported (at most %d pixels a side)", par->width,
                    par->height, kMaxVideoSide);
      *why = text;
      return VFW_E_UNSUPPORTED_STREAM;
    }
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) {
      *why = std::string("no decoder for the video format ") + avcodec_get_name(par->codec_id);
      return VFW_E_UNSUPPORTED_STREAM;
    }
    codec = avcodec_alloc_context3(decoder);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    previous = av_frame_alloc();
    if (!codec || !packet || !frame || !previous) {
      *why = "out of memory";
      return E_OUTOFMEMORY;
    }
    if ((r = avcodec_parameters_to_context(codec, par)) < 0) {
      *why = FfmpegReason(r);
      return VFW_E_UNSUPPORTED_STREAM;
    }
    codec->thread_count = threads;
    if (threads != 1) codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    convertThreads = threads;
    outputSize = size;
    if ((r = avcodec_open2(codec, decoder, nullptr)) < 0) {
      *why = FfmpegReason(r);
      return VFW_E_UNSUPPORTED_STREAM;
    }
    timeBase = s->time_base;
    startPts = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    formatStart = format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time;
    return S_OK;
  }

  ~Decoder() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_frame_free(&previous);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  // The time of the decoded picture in `f`, in 100-ns units from the start.
  int64_t TimeOf(const AVFrame* f) {
    const int64_t stamp = f->best_effort_timestamp;
    const int64_t time = stamp == AV_NOPTS_VALUE
                             ? (lastTime < 0 ? 0 : lastTime + frameStep)
                             : std::max<int64_t>(0, av_rescale_q(stamp - startPts, timeBase, kMediaBase));
    lastTime = time;
    NoteOutput(time);
    if (StartsGroup(f)) cache->MarkGroupStart(time);
    return time;
  }

  // Remembers that the picture at `time` follows the one before it when nothing between them was
  // left undecoded.
  void NoteOutput(int64_t time) {
    if (outputPrev >= 0 && time > outputPrev &&
        std::none_of(undecoded.begin(), undecoded.end(), [&](int64_t t) { return t > outputPrev && t < time; }))
      cache->Link(outputPrev, time);
    std::erase_if(undecoded, [&](int64_t t) { return t <= time; });
    outputPrev = time;
  }

  // The time of a packet in 100-ns units from the start (-1 when it has none).
  int64_t PacketTime(const AVPacket* p) const {
    return p->pts == AV_NOPTS_VALUE ? -1 : av_rescale_q(p->pts - startPts, timeBase, kMediaBase);
  }

  // A converter from pictures of `f`'s size and format to `width` x `height`; large ones are
  // converted in slices on several threads.
  bool PrepareConverter(const AVFrame* f, int width, int height) {
    if (sws && f->width == swsWidth && f->height == swsHeight && f->format == swsFormat && width == swsOutWidth &&
        height == swsOutHeight)
      return true;
    sws_freeContext(sws);
    sws = sws_alloc_context();
    if (!sws) return false;
    const bool large = std::max(int64_t{f->width} * f->height, int64_t{width} * height) >= kThreadedConversionPixels;
    av_opt_set_int(sws, "srcw", f->width, 0);
    av_opt_set_int(sws, "srch", f->height, 0);
    av_opt_set_int(sws, "src_format", f->format, 0);
    av_opt_set_int(sws, "dstw", width, 0);
    av_opt_set_int(sws, "dsth", height, 0);
    av_opt_set_int(sws, "dst_format", AV_PIX_FMT_RGB32, 0);
    av_opt_set_int(sws, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(sws, "threads", large ? convertThreads : 1, 0);
    if (sws_init_context(sws, nullptr, nullptr) < 0) {
      sws_freeContext(sws);
      sws = nullptr;
      return false;
    }
    swsWidth = f->width;
    swsHeight = f->height;
    swsFormat = f->format;
    swsOutWidth = width;
    swsOutHeight = height;
    return true;
  }

  // The size a `sourceWidth` x `sourceHeight` picture is converted to now.
  void OutputSizeFor(int sourceWidth, int sourceHeight, int* width, int* height) const {
    const uint64_t packed = outputSize ? outputSize->load() : 0;
    const int w = static_cast<int>(packed >> 32), h = static_cast<int>(packed & 0xffffffffu);
    const bool own = w <= 0 || h <= 0 || !SaneSize(w, h);
    *width = own ? sourceWidth : w;
    *height = own ? sourceHeight : h;
  }
  void OutputSizeFor(const AVFrame* f, int* width, int* height) const {
    OutputSizeFor(f->width, f->height, width, height);
  }

  // `f` converted at the output size; the converted picture keeps a reference to `f` (or to
  // `source`, the same picture already referenced) to be converted again at another size, unless
  // `keepSource` is off (a picture for the cache).
  VideoFramePtr Convert(const AVFrame* f, int64_t time, std::shared_ptr<const void> source = {},
                        bool keepSource = true) {
    int width = 0, height = 0;
    OutputSizeFor(f, &width, &height);
    if (!SaneSize(f->width, f->height) || f->format < 0 || !PrepareConverter(f, width, height)) return nullptr;
    if (!source && keepSource) {
      AVFrame* copy = av_frame_clone(f);
      if (!copy) return nullptr;
      source = std::shared_ptr<const AVFrame>(copy, [](const AVFrame* p) {
        auto* owned = const_cast<AVFrame*>(p);
        av_frame_free(&owned);
      });
    }
    auto picture = std::make_shared<VideoFrame>();
    picture->width = width;
    picture->height = height;
    picture->time = time;
    picture->source = std::move(source);
    picture->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    // The converter writes straight into the picture's pixels (a buffer it does not own).
    AVFrame* out = av_frame_alloc();
    if (!out) return nullptr;
    auto* bytes = reinterpret_cast<uint8_t*>(picture->pixels.data());
    out->buf[0] = av_buffer_create(
        bytes, picture->pixels.size() * 4, [](void*, uint8_t*) {}, nullptr, 0);
    out->data[0] = bytes;
    out->linesize[0] = width * 4;
    out->width = width;
    out->height = height;
    out->format = AV_PIX_FMT_RGB32;
    const int r = out->buf[0] ? sws_scale_frame(sws, out, f) : AVERROR(ENOMEM);
    av_frame_free(&out);
    return r < 0 ? nullptr : picture;
  }

  // Whether `picture` is not at the output size and can be converted again.
  bool NeedsResize(const VideoFramePtr& picture) const {
    if (!picture || !picture->source) return false;
    int width = 0, height = 0;
    OutputSizeFor(static_cast<const AVFrame*>(picture->source.get()), &width, &height);
    return width != picture->width || height != picture->height;
  }

  // `picture` at the output size (itself when it is at that size or cannot be converted again).
  VideoFramePtr Resized(const VideoFramePtr& picture) {
    if (!NeedsResize(picture)) return picture;
    VideoFramePtr again = Convert(static_cast<const AVFrame*>(picture->source.get()), picture->time, picture->source);
    return again ? again : picture;
  }

  // Keeps a copy of `picture`, just shown, in the cache without its decoded source (which is the
  // size of a whole decoded picture); one without a source came from the cache already.
  void KeepShown(const VideoFramePtr& picture) {
    if (!picture || !picture->source) return;
    if (PictureCache::Capacity(picture->pixels.size() * sizeof(uint32_t)) == 0 ||
        cache->Holds(picture->time, picture->width, picture->height))
      return;
    const auto* source = static_cast<const AVFrame*>(picture->source.get());
    auto copy = std::make_shared<VideoFrame>();
    copy->width = picture->width;
    copy->height = picture->height;
    copy->time = picture->time;
    copy->pixels = picture->pixels;
    cache->Insert(std::move(copy), source->width, source->height);
  }

  // The picture in the cache on screen at `target` at the output size; null when it is not there.
  VideoFramePtr Cached(int64_t target) const {
    return cache->Find(target, [this](int w, int h, int* width, int* height) { OutputSizeFor(w, h, width, height); });
  }

  // Whether `picture` (from the cache) is not at the output size.
  bool CachedNeedsResize(const VideoFramePtr& picture) const {
    if (!picture || picture->source || !codec) return false;
    int width = 0, height = 0;
    OutputSizeFor(codec->width, codec->height, &width, &height);
    return width != picture->width || height != picture->height;
  }

  // How far before a seek target pictures are decoded into the cache: as many picture times as the
  // cache keeps pictures at the output size, less two (the picture after the target and slack);
  // 0 when pictures that large are not kept.
  // `most`: at most that many pictures.
  int64_t FillWindow(size_t most = kCachePictures) const {
    if (!codec) return 0;
    int width = 0, height = 0;
    OutputSizeFor(codec->width, codec->height, &width, &height);
    const size_t n = PictureCache::Capacity(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return n > 2 ? static_cast<int64_t>(std::min(n - 2, most)) * frameStep : 0;
  }

  // The time of the key frame at or before `target` by the file's index; -1 when the index does
  // not reach past the target (none, or one built only as far as the file was read).
  int64_t KeyFrameBefore(int64_t target) {
    AVStream* s = format->streams[stream];
    const int64_t ts = startPts + av_rescale_q(target, kMediaBase, timeBase);
    const int i = av_index_search_timestamp(s, ts, AVSEEK_FLAG_BACKWARD);
    if (i < 0 || i + 1 >= avformat_index_get_entries_count(s)) return -1;
    const AVIndexEntry* entry = avformat_index_get_entry(s, i);
    return entry ? av_rescale_q(entry->timestamp - startPts, timeBase, kMediaBase) : -1;
  }

  void Fail(const std::string& why) {
    ended = failed = true;
    failure = why;
  }

  // The next picture in display order, converted; null at the end of the stream or when it broke.
  // Pictures for which `drop` (given their time) answers true are left out unconverted, but never
  // the stream's last one: the player stops on it.
  template <typename Drop>
  VideoFramePtr Next(const Drop& drop) {
    bool holding = false;  // `previous` holds the last picture left out
    int64_t heldTime = 0;
    while (NextDecoded()) {
      const int64_t time = TimeOf(frame);
      if (drop(time)) {
        av_frame_unref(previous);
        av_frame_move_ref(previous, frame);
        holding = true;
        heldTime = time;
        ++dropped;
        continue;
      }
      av_frame_unref(previous);
      VideoFramePtr picture = Convert(frame, time);
      av_frame_unref(frame);
      if (picture) {
        errors = 0;
        return picture;
      }
      if (++errors > kMaxDecodeErrors) Fail("pictures that cannot be converted");
    }
    if (!holding) return nullptr;
    --dropped;
    VideoFramePtr last = Convert(previous, heldTime);
    av_frame_unref(previous);
    return last;
  }

  // Decodes the next picture into `frame` (the caller unrefs it); false at the end, when broken or
  // when the work was interrupted.
  bool NextDecoded() {
    while (!ended) {
      if (interrupted && interrupted()) return false;
      int r = avcodec_receive_frame(codec, frame);
      if (r == 0) return true;
      if (r == AVERROR_EOF) {
        EndOfPictures();
        break;
      }
      if (r != AVERROR(EAGAIN)) {
        outputPrev = -1;  // a picture may be missing here
        if (++errors > kMaxDecodeErrors) Fail(FfmpegReason(r));
        continue;
      }
      if (flushed) {
        EndOfPictures();
        break;
      }
      r = av_read_frame(format, packet);
      if (r < 0) {
        // A read error ends the stream where it is; the pictures so far stay.
        flushed = true;
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet->pts != AV_NOPTS_VALUE && packet->stream_index >= 0 &&
          static_cast<unsigned>(packet->stream_index) < format->nb_streams) {
        const AVRational base = format->streams[packet->stream_index]->time_base;
        const int64_t end = av_rescale_q(packet->pts + std::max<int64_t>(packet->duration, 0), base, kMediaBase) -
                            av_rescale_q(formatStart, AVRational{1, AV_TIME_BASE}, kMediaBase);
        packetsEnd = std::max(packetsEnd, end);
      }
      if (packet->stream_index != stream) {
        av_packet_unref(packet);
        continue;
      }
      // Pictures that nothing refers to are not decoded well before a seek target.
      const int64_t packetTime = PacketTime(packet);
      const bool early = skipBefore > 0 && packet->pts != AV_NOPTS_VALUE && packetTime < skipBefore;
      codec->skip_frame = early ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
      r = avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
      const bool broken = r < 0 && r != AVERROR(EAGAIN);
      if (early || broken) {
        if (packetTime >= 0)
          undecoded.push_back(packetTime);
        else
          outputPrev = -1;
      }
      if (broken && ++errors > kMaxDecodeErrors) Fail(FfmpegReason(r));
    }
    return false;
  }

  // The decoder gave its last picture: nothing follows the one before, unless some were left out.
  void EndOfPictures() {
    ended = true;
    if (outputPrev >= 0 && !failed &&
        std::none_of(undecoded.begin(), undecoded.end(), [&](int64_t t) { return t > outputPrev; }))
      cache->Link(outputPrev, PictureCache::kNever);
    outputPrev = -1;
  }

  // To the key frame at or before `target`; `fromStart`: to the file's first byte (demuxers that
  // search by timestamps may land a group of pictures late near the start).
  bool SeekTo(int64_t target, bool fromStart = false) {
    const int64_t ts = startPts + av_rescale_q(target, kMediaBase, timeBase);
    if (fromStart) {
      if ((format->iformat->flags & AVFMT_NO_BYTE_SEEK) || av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) < 0)
        return false;
    } else if (avformat_seek_file(format, stream, INT64_MIN, ts, ts, 0) < 0 &&
               av_seek_frame(format, stream, ts, AVSEEK_FLAG_BACKWARD) < 0) {
      return false;
    }
    avcodec_flush_buffers(codec);
    flushed = ended = failed = false;
    errors = 0;
    lastTime = -1;
    outputPrev = -1;
    undecoded.clear();
    packetsEnd = -1;
    carry.reset();
    return true;
  }

  // Decodes on from where the decoder is up to `target`: the last picture starting at or before it
  // goes into `shown` (false when none does), the one after it, converted, into `carry`. Pictures
  // nothing refers to are not decoded well before the target (or before `fillFrom`). Those from
  // `fillFrom` to the target are all converted into the cache, and `shown` is then the cache's;
  // the cache keeps those nearest its focus.
  bool DecodeUpTo(int64_t target, VideoFramePtr* shown, int64_t fillFrom = PictureCache::kNever) {
    struct SkipScope {
      Decoder& d;
      ~SkipScope() {
        d.skipBefore = -1;
        d.codec->skip_frame = AVDISCARD_DEFAULT;
      }
    } scope{*this};
    // Well before: by more than a few picture times, so that a slow stream's picture at the target
    // (which may be one nothing refers to) is never left out.
    skipBefore = std::min(target, fillFrom) - std::max(kMediaUnitsPerSecond / 2, 4 * frameStep);
    carry.reset();
    bool havePrevious = false;
    int64_t previousTime = 0;
    VideoFramePtr filled;  // the last picture converted into the cache, when it is the last one so far
    while (NextDecoded()) {
      if (interrupted && interrupted()) {
        av_frame_unref(frame);
        av_frame_unref(previous);
        shown->reset();
        return false;
      }
      const int64_t time = TimeOf(frame);
      if (time > target + kSeekTolerance) {
        carry = Convert(frame, time);
        av_frame_unref(frame);
        if (carry) break;
        continue;
      }
      if (time >= fillFrom) {
        filled = Convert(frame, time, {}, false);
        if (filled) {
          cache->Insert(filled, frame->width, frame->height);
          if (onKept) onKept();
          av_frame_unref(frame);
          av_frame_unref(previous);
          havePrevious = false;
          continue;
        }
      }
      filled.reset();
      av_frame_unref(previous);
      av_frame_move_ref(previous, frame);
      havePrevious = true;
      previousTime = time;
    }
    shown->reset();
    if (interrupted && interrupted()) {
      av_frame_unref(previous);
      return false;
    }
    if (filled) {
      *shown = std::move(filled);
      return true;
    }
    if (!havePrevious) return false;
    // Only the picture shown and the one after it are converted.
    *shown = Convert(previous, previousTime);
    av_frame_unref(previous);
    return true;
  }

  // The picture on screen at `target`: the last one starting at or before it (the first one when
  // the target lies before every picture). Keeps the picture after it in `carry`, and those from
  // `fillFrom` on in the cache (keeping those nearest its focus).
  VideoFramePtr DecodeAt(int64_t target, int64_t fillFrom = PictureCache::kNever) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      // A demuxer may land after the target: step further back each time, at last to the start.
      const int64_t from =
          attempt == 3 ? 0 : std::max<int64_t>(0, target - int64_t{attempt} * attempt * kMediaUnitsPerSecond);
      if (!SeekTo(from, attempt == 3) && !(attempt == 0 && SeekTo(from, true))) return nullptr;
      VideoFramePtr shown;
      const bool found = DecodeUpTo(target, &shown, fillFrom);
      if (!found && carry && attempt < 3) {
        if (from == 0) attempt = 2;  // nothing earlier to step back to but the first byte
        continue;
      }
      if (!found || !shown) return std::exchange(carry, nullptr);
      return shown;
    }
    return nullptr;
  }
};

CDxVideoGraphBase::CDxVideoGraphBase() = default;

CDxVideoGraphBase::~CDxVideoGraphBase() { releaseGraph(); }

void CDxVideoGraphBase::setRenderWindowRect(platform::HWND window, const VideoRect* rect) {
  m_renderWnd = window;
  m_fit = rect != nullptr;
  m_area = rect ? *rect : VideoRect{};
  setVideoWindowSize();
}

void CDxVideoGraphBase::setFrameSink(FrameSink sink) {
  std::lock_guard lock(m_lock);
  m_sink = std::move(sink);
}

void CDxVideoGraphBase::setVideoWindowSize() {
  m_videoRect = FitVideoRect(m_width, m_height, m_area, m_fit);
  // Fitted pictures are converted at the size they are shown at, so that showing them copies them
  // as they are; an empty rectangle leaves the size as it was (nothing shows meanwhile).
  const int width = m_fit ? m_videoRect.Width() : 0, height = m_fit ? m_videoRect.Height() : 0;
  const uint64_t packed = width > 0 && height > 0 ? (uint64_t{static_cast<uint32_t>(width)} << 32) | uint32_t(height)
                          : m_fit                 ? m_outputSize.load()
                                                  : 0;
  if (m_outputSize.exchange(packed) == packed) return;
  {
    std::lock_guard lock(m_lock);
    m_refresh = true;
  }
  m_wake.notify_all();
}

void CDxVideoGraphBase::getOutputSize(int* width, int* height) const {
  const uint64_t packed = m_outputSize.load();
  const int w = static_cast<int>(packed >> 32), h = static_cast<int>(packed & 0xffffffffu);
  if (width) *width = packed ? w : m_width;
  if (height) *height = packed ? h : m_height;
}

void CDxVideoGraphBase::StopThread() {
  {
    std::lock_guard lock(m_lock);
    m_quit = true;
    m_playing = false;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  m_quit = false;
  m_seekTarget.reset();
}

void CDxVideoGraphBase::releaseGraph() {
  StopThread();
  m_decoder.reset();
  m_opened = false;
  m_width = m_height = 0;
  m_frameRate = 0;
  m_duration = 0;
  m_seekable = false;
  m_position = 0;
  m_soundTracks = 0;
  std::lock_guard lock(m_eventLock);
  m_events.clear();
  m_lastError.clear();
}

void CDxVideoGraphBase::stopGraph() { stop(); }

HRESULT CDxVideoGraphBase::openMediaFile(const std::string& path) {
  m_mediaName = path;
  HRESULT hr = createFilterGraph();
  if (hr >= 0) hr = startGraph();
  if (hr < 0) releaseGraph();
  return hr;
}

void CDxVideoGraphBase::reportError(const char* step, HRESULT hr, const std::string& reason) {
  char text[512];
  std::snprintf(text, sizeof text, "FAILED(hr=0x%x) in %s()\n%s: %s", static_cast<unsigned>(hr), step,
                m_mediaName.c_str(), reason.c_str());
  platform::MessageBox(text, kVideoErrorCaption, platform::MB_OK | platform::MB_ICONERROR);
}

HRESULT CDxVideoGraphBase::createFilterGraph() {
  releaseGraph();
  auto d = std::make_unique<Decoder>();
  std::string why;
  if (const HRESULT hr = d->Open(m_mediaName, m_decoderThreads, &m_outputSize, &why); hr < 0) {
    reportError("createFilterGraph", hr, why);
    return hr;
  }
  for (unsigned i = 0; i < d->format->nb_streams; ++i)
    m_soundTracks += d->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
  AVStream* stream = d->format->streams[d->stream];
  const AVCodecParameters* par = stream->codecpar;
  AVRational rate = stream->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  m_frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
  if (m_frameRate > 0) d->frameStep = static_cast<int64_t>(kMediaUnitsPerSecond / m_frameRate);
  // A length guessed from the bit rate is no length to seek by.
  // So is a length no film can have, which a damaged header gives: a position within the length,
  // in media units, must still fit when scaled to the slider's thousandths.
  constexpr int64_t kUnitsPerTimeBase = kMediaUnitsPerSecond / AV_TIME_BASE;
  constexpr int64_t kLongestLength = std::numeric_limits<int64_t>::max() / 1000 / kUnitsPerTimeBase;
  const bool knownLength = d->format->duration != AV_NOPTS_VALUE && d->format->duration > 0 &&
                           d->format->duration <= kLongestLength &&
                           d->format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
  m_duration = knownLength ? d->format->duration * kUnitsPerTimeBase : 0;
  m_seekable = m_duration > 0 && d->format->pb && (d->format->pb->seekable & AVIO_SEEKABLE_NORMAL);
  m_width = par->width;
  m_height = par->height;
  m_decoder = std::move(d);
  setVideoWindowSize();
  return S_OK;
}

HRESULT CDxVideoGraphBase::startGraph() {
  if (!m_decoder) return E_FAIL;
  VideoFramePtr first = m_decoder->Next([](int64_t) { return false; });
  if (!first) {
    const std::string why = m_decoder->failed ? m_decoder->failure : "no picture could be decoded";
    reportError("startGraph", VFW_E_CANNOT_RENDER, why);
    return VFW_E_CANNOT_RENDER;
  }
  m_position = 0;
  m_framesShown = 0;
  m_framesDropped = 0;
  m_opened = true;
  {
    std::lock_guard lock(m_lock);
    Present(first);
  }
  m_thread = std::thread([this, first] { ThreadMain(first); });
  return S_OK;
}

void CDxVideoGraphBase::Present(const VideoFramePtr& frame, bool count) {
  // Counted once the sink has it: whoever waits for the count finds the picture there.
  if (m_sink) m_sink(frame);
  if (count) ++m_framesShown;
}

void CDxVideoGraphBase::PostEvent(long code, long param, const std::string& error) {
  {
    std::lock_guard lock(m_eventLock);
    m_events.push_back({code, param, 0});
    if (!error.empty()) m_lastError = error;
  }
  if (m_renderWnd) m_renderWnd->Post(WM_GRAPHNOTIFY);
}

bool CDxVideoGraphBase::getEvent(long* code, long* param1, long* param2) {
  std::lock_guard lock(m_eventLock);
  if (m_events.empty()) return false;
  const std::array<long, 3> e = m_events.front();
  m_events.pop_front();
  if (code) *code = e[0];
  if (param1) *param1 = e[1];
  if (param2) *param2 = e[2];
  return true;
}

std::string CDxVideoGraphBase::lastError() const {
  std::lock_guard lock(m_eventLock);
  return m_lastError;
}

void CDxVideoGraphBase::reportStreamError(HRESULT hr) {
  if (hr != E_VIDEO_FILE_DAMAGED) {
    reportError("decode", hr, lastError());
    return;
  }
  const std::string text = m_mediaName + "\n\n" + lastError();
  platform::MessageBox(text, kVideoErrorCaption, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void CDxVideoGraphBase::ThreadMain(VideoFramePtr current) {
  Decoder& d = *m_decoder;
  std::deque<VideoFramePtr> queue;
  Clock::time_point clockStart = Clock::now();
  int64_t ptsStart = 0;
  Clock::time_point shownAt = Clock::now();         // when the picture on screen was shown
  int64_t shownTime = current ? current->time : 0;  // and its time
  // The picture the decoder showed last and its time: the one on screen, unless that one came from
  // the cache (a step back served at once), when the decoder is still where that picture left it.
  VideoFramePtr decoded = current;
  int64_t decodedTime = shownTime;
  d.cache->SetFocus(shownTime);
  d.KeepShown(current);
  // From this time on every picture of the stream is in the queue or still to come from the
  // decoder: a step forward to a time from here on finds its picture without seeking.
  int64_t gaplessFrom = shownTime;
  bool damageReported = false;
  // Where the clock says playback should be now.
  auto mediaNow = [&] {
    return ptsStart + std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - clockStart).count() / 100;
  };
  // A picture may be left out when it is behind the clock, unless the screen has shown the same
  // picture for too long already.
  auto behind = [&](int64_t time) { return m_pacing && time <= mediaNow() && Clock::now() - shownAt < kLongestHold; };
  std::unique_lock lock(m_lock);
  std::deque<VideoFramePtr> played;  // the last pictures shown, not yet in the cache
  // Copies the pictures held into the cache, without the lock.
  auto keepPlayed = [&] {
    if (played.empty()) return;
    std::deque<VideoFramePtr> held = std::exchange(played, {});
    lock.unlock();
    for (const VideoFramePtr& picture : held) d.KeepShown(picture);
    lock.lock();
  };
  // Shows `picture` at the output size (converted again, without the lock, when that changed since
  // it was decoded); `count`: a picture of the stream rather than the same one at a new size;
  // `fromDecoder`: the decoder's own rather than one from the cache.
  auto show = [&](VideoFramePtr picture, bool count = true, bool fromDecoder = true) {
    if (d.NeedsResize(picture)) {
      lock.unlock();
      picture = d.Resized(picture);
      lock.lock();
    }
    Present(picture, count);
    shownAt = Clock::now();
    shownTime = picture->time;
    d.cache->SetFocus(shownTime);
    if (fromDecoder) {
      decoded = picture;
      decodedTime = picture->time;
    }
    current = std::move(picture);
    // A copy is kept for steps back, made without the lock; while playing, the last few are
    // held and copied once playback stops.
    if (fromDecoder && current->source) {
      played.push_back(current);
      if (played.size() > kPlayedHeld) played.pop_front();
      if (!m_playing) keepPlayed();
    }
  };
  // The decoder goes back to the picture on screen (one from the cache) and on to the one after it,
  // which waits in the queue. `showAgain`: the decoder's picture replaces it on screen as the same
  // picture (after a change of size), unless a newer seek came in meanwhile.
  auto reattach = [&](bool showAgain) {
    const int64_t at = shownTime;
    lock.unlock();
    queue.clear();
    VideoFramePtr again = d.DecodeAt(at);
    if (d.carry) queue.push_back(std::move(d.carry));
    lock.lock();
    if (!again) again = current;  // the decoder failed: it says so once playback goes on
    gaplessFrom = again->time;
    decoded = again;
    decodedTime = again->time;
    if (showAgain && !m_seekTarget)
      show(again, false);
    else
      current = again;  // the same picture as the one on screen
  };
  // Whether the picture at `target` is reached sooner by decoding on than by seeking.
  auto decodeOn = [&](int64_t target) {
    if (!decoded || d.failed || target < decodedTime || target < gaplessFrom) return false;
    const int64_t reached =
        queue.empty() ? std::max(d.lastTime, decodedTime) : std::max(d.lastTime, queue.back()->time);
    if (d.ended || target <= reached) return true;
    const int64_t key = d.KeyFrameBefore(target);
    return key >= 0 ? key <= reached : target <= reached + kDecodeAheadLimit;
  };
  // While stopped and idle, once the run of cached pictures that ends at the one on screen is less
  // than half what the cache keeps (steps back have used it up, or a seek just made it), a second
  // decoder on a thread of its own decodes the pictures before that run into the cache, so that
  // steps back go on without a wait for the key frame before them. The first decoder stays where
  // it is (for steps forward), and this thread goes on serving steps at once. The fill gives way to
  // playing and to seeks that decode from a key frame, but not to a step back to a picture it is
  // about to bring: that step waits for it instead of decoding the same pictures again.
  //
  // A run that reaches back to the first picture of its group is filled from before it at once,
  // not only once half used: the pictures before a group's first need the whole group before it
  // decoded, which on a long group (seconds of 4K pictures) takes longer than a user's steps back
  // through the run.
  std::thread filling;
  std::atomic<bool> stopFilling{false};
  Clock::time_point lastSeek;   // when the last seek that decoded was taken
  bool fillRunning = false;     // guarded by m_lock
  int64_t backfilledFrom = -1;  // the earliest picture of a run a fill went back from: not again
  // The times a running fill brings into the cache: from `fillingFrom` to before `fillingUntil`.
  int64_t fillingFrom = -1, fillingUntil = -1;  // guarded by m_lock
  // The fill ends with this thread; it takes the lock as it ends, so it is joined without it.
  struct FillJoin {
    std::thread& thread;
    std::atomic<bool>& stop;
    std::unique_lock<std::mutex>& lock;
    ~FillJoin() {
      stop = true;
      if (lock.owns_lock()) lock.unlock();
      if (thread.joinable()) thread.join();
    }
  } fillJoin{filling, stopFilling, lock};
  auto startFill = [&] {
    int64_t earliest = 0;
    const size_t run = d.cache->RunBefore(shownTime, &earliest);
    // As many as the cache keeps beside the run and the picture on screen.
    const int64_t window = d.FillWindow() - static_cast<int64_t>(run + 1) * d.frameStep;
    if (fillRunning || window <= 0 || earliest <= 0 || earliest == backfilledFrom ||
        (window < d.FillWindow() / 2 && !d.cache->StartsGroup(earliest)))
      return;
    if (filling.joinable()) {
      lock.unlock();
      filling.join();  // it has finished: only its thread is left
      lock.lock();
    }
    // The picture before the run: a target well before the run's first picture, which a demuxer
    // would otherwise round onto it (as onto a key frame, when it is one).
    const int64_t before = earliest - std::max(d.frameStep / 2, 2 * kSeekTolerance);
    const int64_t from = before - window + d.frameStep;
    stopFilling = false;
    fillRunning = true;
    fillingFrom = from;
    fillingUntil = earliest;
    filling = std::thread([this, &stopFilling, &fillRunning, &backfilledFrom, cache = d.cache, step = d.frameStep,
                           earliest, before, from] {
      bool gaveWay = false;
      {
        Decoder filler;
        filler.cache = cache;
        filler.frameStep = step;
        filler.interrupted = [this, &stopFilling] { return stopFilling.load() || m_playing.load(); };
        // A step back may be waiting for the picture: taking the lock orders this after its look.
        filler.onKept = [this] {
          { std::lock_guard hold(m_lock); }
          m_wake.notify_all();
        };
        std::string why;
        bool complete = false;
        if (filler.Open(m_mediaName, m_decoderThreads == 1 ? 1 : kBackfillThreads, &m_outputSize, &why) >= 0)
          complete = filler.DecodeAt(before, from) != nullptr;
        gaveWay = !complete && filler.interrupted();
      }
      {
        std::lock_guard hold(m_lock);
        // A fill that failed is not tried again from there; one that gave way is, once idle again.
        if (!gaveWay) backfilledFrom = earliest;
        fillRunning = false;
      }
      m_wake.notify_all();
    });
  };
  while (!m_quit) {
    // Playing, or pictures at another size, stop a fill under way (it checks between pictures).
    if (m_refresh || m_playing) stopFilling = true;
    if (m_seekTarget && !m_playing && !played.empty()) {
      keepPlayed();
      continue;
    }
    if (m_seekTarget) {
      const int64_t target = *m_seekTarget;
      m_seekTarget.reset();
      // While stopped, a picture kept from before shows at once; the decoder stays where it is. One
      // that a running fill is about to bring is waited for, unless something newer comes first.
      if (!m_playing) {
        VideoFramePtr kept = d.Cached(target);
        if (!kept && fillRunning && target >= fillingFrom && target < fillingUntil) {
          m_wake.wait(lock, [&] {
            return m_quit || m_seekTarget || m_playing || m_refresh || !fillRunning || (kept = d.Cached(target));
          });
          if (m_quit || m_seekTarget) continue;  // the newer request takes this one's place
        }
        if (kept && !m_playing && !m_refresh) {
          // Back at the decoder's own picture, that one shows: the decoder follows on from it.
          if (decoded && decoded->source && kept->time == decodedTime)
            show(decoded);
          else
            show(std::move(kept), true, false);
          // A fill for the pictures before another place is of no use here (and would push the
          // pictures around this one out of the cache): it gives way.
          if (fillRunning && (shownTime < fillingFrom || shownTime >= fillingUntil)) {
            int64_t earliest = 0;
            d.cache->RunBefore(shownTime, &earliest);
            if (earliest < fillingFrom || earliest > fillingUntil) stopFilling = true;
          }
          m_resetClock = true;
          continue;
        }
      }
      // Steps served from the cache leave the fill's quiet time alone: it waits only for seeks that
      // decode (a slider being dragged).
      lastSeek = Clock::now();
      d.cache->SetFocus(target);
      const bool onwards = decodeOn(target);
      // While stopped, a seek converts the pictures before its target into the cache as it decodes
      // up to it, so that the steps back after it find theirs there: a short way back (a step back
      // that missed the cache) as many as the cache keeps, and so does a seek that lands within
      // that many pictures of its key frame (all it decodes, which a fill would otherwise decode
      // again); a seek elsewhere a few. A seek while playing forgets the pictures kept.
      const bool shortBack = target < shownTime && shownTime - target <= kFillReach;
      const int64_t key = onwards || m_playing ? -1 : d.KeyFrameBefore(target);
      const bool nearKey = key >= 0 && target - key <= d.FillWindow();
      const int64_t fillWindow = onwards || m_playing   ? 0
                                 : shortBack || nearKey ? d.FillWindow()
                                                        : d.FillWindow(kSeekFillPictures);
      if (!onwards && fillWindow == 0) {
        d.cache->ClearPictures();
        played.clear();
      }
      lock.unlock();
      VideoFramePtr picture;
      bool shownAlready = false;
      if (onwards) {
        // The pictures decoded ahead first, then the decoder goes on from where it is; when no
        // later picture starts by the target, the one on screen stays.
        while (!queue.empty() && queue.front()->time <= target + kSeekTolerance) {
          picture = std::move(queue.front());
          queue.pop_front();
        }
        if (queue.empty()) {
          // A picture decoded ahead that lasts past the target is the one: it shows before the
          // picture after it is decoded (a step forward shows at once).
          if (picture && picture->time + d.frameStep > target + kSeekTolerance) {
            lock.lock();
            if (!m_seekTarget) {
              show(picture);
              shownAlready = true;
            }
            lock.unlock();
          }
          VideoFramePtr later;
          if (d.DecodeUpTo(target, &later) && later) {
            picture = std::move(later);
            shownAlready = false;
          }
          if (d.carry) queue.push_back(std::move(d.carry));
        }
        if (!picture) picture = decoded;
      } else {
        // A seek decodes from a key frame: a fill under way gives way to it. Steps served from the
        // cache or by decoding on leave the fill going.
        stopFilling = true;
        queue.clear();
        picture = d.DecodeAt(target, fillWindow > 0 ? target - fillWindow : PictureCache::kNever);
        if (d.carry) queue.push_back(std::move(d.carry));
      }
      lock.lock();
      // The pictures before the one reached are gone from the queue and the decoder, and so is
      // that one when a newer seek takes its place: a later seek back to them must seek.
      if (picture) {
        const int64_t kept = m_seekTarget && !shownAlready ? picture->time + 1 : picture->time;
        gaplessFrom = onwards ? std::max(gaplessFrom, kept) : kept;
      }
      if (m_seekTarget) continue;  // a newer seek came in meanwhile
      if (picture && !shownAlready) show(picture);
      m_resetClock = true;
      continue;
    }
    if (m_refresh) {
      m_refresh = false;
      d.cache->ClearPictures();  // at the old size
      played.clear();
      // The picture on screen at the new size (a playing one is followed by pictures at that size);
      // one from the cache is decoded again.
      if (current && !m_playing && d.NeedsResize(current))
        show(current, false, current == decoded);
      else if (current && !m_playing && d.CachedNeedsResize(current))
        reattach(true);
      continue;
    }
    if (!m_playing) {
      if (!played.empty()) {
        keepPlayed();
        continue;
      }
      if (const auto quiet = Clock::now() - lastSeek; quiet < kBackfillQuiet) {
        m_wake.wait_for(lock, kBackfillQuiet - quiet);
        continue;
      }
      startFill();
      m_wake.wait(lock);
      continue;
    }
    // Playing on from a picture from the cache: the decoder goes back to it first, so that the
    // pictures after it follow.
    if (current && current != decoded) {
      reattach(false);
      m_resetClock = true;
      continue;
    }
    if (m_resetClock) {
      clockStart = Clock::now();
      ptsStart = m_position;
      m_resetClock = false;
    }
    if (!queue.empty()) {
      const auto due = clockStart + std::chrono::nanoseconds((queue.front()->time - ptsStart) * 100);
      if (!m_pacing || Clock::now() >= due) {
        VideoFramePtr picture = std::move(queue.front());
        queue.pop_front();
        // Late: when the next picture is due as well, this one is left out.
        if (!queue.empty() && behind(queue.front()->time)) {
          ++m_framesDropped;
          gaplessFrom = std::max(gaplessFrom, queue.front()->time);
          continue;
        }
        m_position = std::max<int64_t>(0, picture->time);
        show(std::move(picture));
        continue;
      }
      if (queue.size() >= kQueueLength || d.ended) {
        m_wake.wait_until(lock, due);
        continue;
      }
    }
    if (!d.ended) {
      lock.unlock();
      // Pictures whose whole showing time has passed are left out as they are decoded, and those
      // that nothing refers to are not even decoded.
      const int64_t decodedBefore = d.lastTime;
      d.skipBefore = m_pacing ? mediaNow() : -1;
      VideoFramePtr picture = d.Next([&](int64_t time) { return behind(time + d.frameStep); });
      // Pictures may be missing before this one: left out, or not decoded while behind.
      const bool gap = d.dropped > 0 || (d.skipBefore >= 0 && d.skipBefore > decodedBefore);
      d.skipBefore = -1;
      d.codec->skip_frame = AVDISCARD_DEFAULT;
      m_framesDropped += std::exchange(d.dropped, 0);
      lock.lock();
      if (picture && gap) gaplessFrom = std::max(gaplessFrom, picture->time);
      if (picture) queue.push_back(std::move(picture));
      continue;
    }
    // Every picture shown: the player stops on the last one. A file that ends well before the
    // length it declares was cut short: it stays on its last picture and says so, once.
    m_playing = false;
    const bool cutShort = !d.failed && m_duration > 0 && d.packetsEnd >= 0 &&
                          d.packetsEnd + std::max(kShortfallTolerance, 2 * d.frameStep) < m_duration;
    if (d.failed || cutShort)
      m_position = shownTime;
    else if (m_duration > 0)
      m_position = m_duration;
    if (d.failed) {
      PostEvent(EC_ERRORABORT, VFW_E_CANNOT_RENDER, d.failure);
    } else if (cutShort && !damageReported) {
      damageReported = true;
      PostEvent(EC_ERRORABORT, E_VIDEO_FILE_DAMAGED,
                "The file is damaged: it ends after " + FormatMediaTime(d.packetsEnd) + " of the " +
                    FormatMediaTime(m_duration) + " it should last. Playback stopped at its last picture (" +
                    FormatMediaTime(shownTime) + ").");
    }
    PostEvent(EC_COMPLETE, 0);
  }
}

void CDxVideoGraphBase::run() {
  if (!m_opened) return;
  {
    std::lock_guard lock(m_lock);
    m_playing = true;
    m_resetClock = true;
  }
  m_wake.notify_all();
}

void CDxVideoGraphBase::stop() {
  {
    std::lock_guard lock(m_lock);
    m_playing = false;
  }
  m_wake.notify_all();
}

void CDxVideoGraphBase::togglePlay() {
  if (isRunning())
    stop();
  else
    run();
}

void CDxVideoGraphBase::RequestSeek(int64_t target) {
  {
    std::lock_guard lock(m_lock);
    m_seekTarget = target;
    m_position = target;
    m_resetClock = true;
  }
  m_wake.notify_all();
}

bool CDxVideoGraphBase::setPosition(int64_t position) {
  if (!m_opened || !m_seekable) return false;
  RequestSeek(std::clamp<int64_t>(position, 0, m_duration));
  return true;
}

int64_t CDxVideoGraphBase::seekRelative(int64_t offset) {
  if (!m_opened || !m_seekable) return -1;
  const int64_t target = std::clamp<int64_t>(getPosition() + offset, 0, m_duration);
  RequestSeek(target);
  return target;
}

int64_t CDxVideoGraphBase::seekToStart() {
  setPosition(0);
  return 0;
}

int64_t CDxVideoGraphBase::seekToEnd() { return setPosition(m_duration) ? m_duration : 0; }

int CDxVideoGraphBase::getPositionPermille() const {
  if (m_duration <= 0) return 0;
  // A damaged file's picture times may run past the length it declares.
  return static_cast<int>(std::clamp<int64_t>(getPosition(), 0, m_duration) * 1000 / m_duration);
}

void CDxVideoGraphBase::setPositionPermille(int permille) {
  if (m_duration <= 0) return;
  setPosition(static_cast<int64_t>(std::clamp(permille, 0, 1000)) * m_duration / 1000);
}

void CDxVideoGraphBase::getVideoSize(int* width, int* height) const {
  if (width) *width = m_width;
  if (height) *height = m_height;
}

int CDxVideoGraphBase::getSourceName(std::string* name) const {
  if (name) *name = m_mediaName;
  return -1;
}

}  // namespace vxvideo
