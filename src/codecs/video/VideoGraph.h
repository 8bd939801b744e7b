#pragma once
// The video player core: one video file decoded by FFmpeg on a thread of its own, its pictures
// converted to 32-bit RGB and handed to whoever shows them, with seeking in media time (100-ns
// units), playback paced by the pictures' timestamps against a steady clock, and the player's
// events (end of stream, errors) queued for the window that owns the picture. Pictures only: the
// sound track is not played. Camera capture is not offered (no devices are ever listed).
//
// While playing in real time, pictures that are late (their time has passed before they could be
// shown) are left out, as long as the screen is not left unchanged for long, and pictures nothing
// refers to are not decoded at all while behind: the position keeps up with the clock on a slow
// machine or a large picture instead of playing in slow motion. A file that ends before the length
// it declares (cut short) stops on its last picture with an E_VIDEO_FILE_DAMAGED event.
//
// Pictures are converted at the size they are shown at: the fitted video rectangle when the
// picture is fitted into an area, else the picture's own size. When that size changes the picture
// on screen is converted again from the decoded picture it came from.
//
// A step forward (a seek a little ahead of the picture on screen, while stopped or playing) goes on
// decoding from where the decoder is instead of seeking back to a key frame. A step back while
// stopped is served from a bounded cache of the pictures recently shown, kept at the size they are
// shown at. While the player waits, a second decoder fills that cache with the pictures before the
// ones kept, and goes back into the group of pictures before as soon as the kept ones reach its key
// frame (a long group takes seconds to decode at 4K); a step back to a picture that fill is about
// to bring waits for it. One that finds no picture there and none coming decodes from the key frame
// before it once, converting the pictures before its target into the cache, so that the steps back
// after it are served from there.
//
// The file is only read. Sizes are checked before anything is allocated for them: a picture larger
// than kMaxVideoSide on a side or kMaxVideoPixels in all is refused.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Window.h"

namespace vxvideo {

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
// A file the decoder cannot read (the code of an unrenderable file).
inline constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
// A stream of a type or size the player does not take.
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
// The file ends before the length it declares (cut short): it played to its last picture.
inline constexpr HRESULT E_VIDEO_FILE_DAMAGED = static_cast<HRESULT>(0x8004E001u);

// Posted to the render window when events are waiting (no parameters of its own).
inline constexpr uint32_t WM_GRAPHNOTIFY = platform::WM_USER + 6;
// Event codes.
inline constexpr long EC_COMPLETE = 0x01;
inline constexpr long EC_ERRORABORT = 0x03;

inline constexpr int kMaxVideoSide = 16384;
inline constexpr int64_t kMaxVideoPixels = int64_t{1} << 28;

// The error box's caption.
inline constexpr const char* kVideoErrorCaption = "FFmpeg Error Message";

// Whether FFmpeg finds a moving-picture stream in the file, whatever its name says: cover art,
// still images and text files do not count. Only local files are read.
bool FileHasVideoStream(const std::string& path);
// The number of sound streams FFmpeg finds in the file; -1 when it cannot read the file.
int CountSoundTracks(const std::string& path);

// 100-ns units per second.
inline constexpr int64_t kMediaUnitsPerSecond = 10000000;

struct VideoRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const VideoRect&) const = default;
};

// Where a w x h picture goes: with `fit`, scaled into `area` keeping its shape and centred across
// the spare room, inset 2 pixels at the leading edge and 4 at the trailing edge of the filled
// direction; without, at the area's top-left at its own size. An empty picture or area gives the
// area's top-left corner with no size.
VideoRect FitVideoRect(int width, int height, const VideoRect& area, bool fit);

// One picture: 0xffRRGGBB per pixel, rows without padding; `time` in 100-ns units from the start.
struct VideoFrame {
  int width = 0, height = 0;
  int64_t time = 0;
  std::vector<uint32_t> pixels;
  // The decoded picture it was converted from (the player's own, to convert it again at another
  // size); null for a picture made elsewhere.
  std::shared_ptr<const void> source;
};
using VideoFramePtr = std::shared_ptr<const VideoFrame>;

class CDxVideoGraphBase {
 public:
  // Called on the decoding thread with each picture to show.
  using FrameSink = std::function<void(VideoFramePtr)>;

  CDxVideoGraphBase();
  virtual ~CDxVideoGraphBase();
  CDxVideoGraphBase(const CDxVideoGraphBase&) = delete;
  CDxVideoGraphBase& operator=(const CDxVideoGraphBase&) = delete;

  // The window that takes WM_GRAPHNOTIFY; with a rectangle the picture is fitted into it, without
  // one it sits at 0,0 at its own size.
  virtual void setRenderWindowRect(platform::HWND window, const VideoRect* rect);
  void setFrameSink(FrameSink sink);

  virtual void releaseGraph();
  // Opens the file, shows its first picture and leaves the player stopped; a failure was shown
  // (the error box names the step) and leaves nothing open.
  virtual HRESULT openMediaFile(const std::string& path);
  // No capture devices on this platform.
  int getDeviceCount() const { return 0; }
  HRESULT openDevice(int /*index*/, bool /*showSettings*/) { return E_FAIL; }
  // Opens the container and the first video stream's decoder.
  virtual HRESULT createFilterGraph();
  // Decodes and shows the first picture, the player stopped.
  virtual HRESULT startGraph();
  virtual void stopGraph();
  virtual void setVideoWindowSize();

  // Playback.
  void run();
  // Holds playback on the current picture.
  void stop();
  bool isRunning() const { return m_playing.load(); }
  void togglePlay();

  // Seeking (100-ns units); after a seek while stopped the picture at the new place is shown.
  // Without seeking: seekRelative -1, the others 0.
  int64_t seekRelative(int64_t offset);
  int64_t seekToStart();
  int64_t seekToEnd();
  // Absolute seek; false without seeking.
  bool setPosition(int64_t position);
  int64_t getPosition() const { return m_position.load(); }
  // 0 when the length is not known.
  int64_t getDuration() const { return m_duration; }
  bool canSeek() const { return m_seekable; }
  // Position x 1000 / duration; 0 when the length is not known.
  int getPositionPermille() const;
  void setPositionPermille(int permille);

  void getVideoSize(int* width, int* height) const;
  double getFrameRate() const { return m_frameRate; }
  // Copies the file's path; -1 (a file source).
  int getSourceName(std::string* name) const;
  const std::string& mediaPath() const { return m_mediaName; }
  const VideoRect& videoRect() const { return m_videoRect; }
  // The size pictures are converted to now: the fitted rectangle's, else the picture's own.
  void getOutputSize(int* width, int* height) const;
  bool isOpen() const { return m_opened; }

  // Takes the oldest waiting event; false when none waits.
  bool getEvent(long* code, long* param1, long* param2);

  // Decodes as fast as it can instead of in real time (measurements).
  void setPacing(bool on) { m_pacing = on; }
  // Pictures shown since the file was opened, and those left out because they were late.
  uint64_t framesShown() const { return m_framesShown.load(); }
  uint64_t framesDropped() const { return m_framesDropped.load(); }
  // Whether the file holds a sound track (known once it is open).
  bool hasSoundTrack() const { return m_soundTracks > 0; }
  // Decoding threads of the codec (0: as many as suit the machine); set before opening.
  void setDecoderThreads(int count) { m_decoderThreads = count; }
  // What stopped the decoding when it ended with EC_ERRORABORT.
  std::string lastError() const;
  // Shows that error (the event's code) in the error box: a damaged file in plain words, any other
  // as the step "decode".
  void reportStreamError(HRESULT hr);

 protected:
  // Shows "FAILED(hr=0x%x) in <step>()" with the reason in the error box.
  virtual void reportError(const char* step, HRESULT hr, const std::string& reason);

 private:
  struct Decoder;
  void ThreadMain(VideoFramePtr current);
  void Present(const VideoFramePtr& frame, bool count = true);
  void PostEvent(long code, long param, const std::string& error = {});
  void StopThread();
  void RequestSeek(int64_t target);

  std::string m_mediaName;
  platform::HWND m_renderWnd = nullptr;
  VideoRect m_area;
  bool m_fit = false;
  VideoRect m_videoRect;
  FrameSink m_sink;

  std::unique_ptr<Decoder> m_decoder;
  bool m_opened = false;
  int m_width = 0, m_height = 0;
  double m_frameRate = 0;
  int64_t m_duration = 0;
  bool m_seekable = false;

  std::thread m_thread;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_quit = false;
  std::optional<int64_t> m_seekTarget;
  bool m_resetClock = false;
  bool m_refresh = false;  // the output size changed: the picture on screen is converted again
  // Width << 32 | height of the pictures to convert to; 0: each picture's own size.
  std::atomic<uint64_t> m_outputSize{0};
  std::atomic<bool> m_playing{false};
  std::atomic<bool> m_pacing{true};
  std::atomic<int64_t> m_position{0};
  std::atomic<uint64_t> m_framesShown{0};
  std::atomic<uint64_t> m_framesDropped{0};
  int m_soundTracks = 0;
  int m_decoderThreads = 0;
  mutable std::mutex m_eventLock;
  std::deque<std::array<long, 3>> m_events;
  std::string m_lastError;
};

}  // namespace vxvideo
