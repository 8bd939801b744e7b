// Video files from any source must open and show their first pictures, or be refused with a
// message, without a fault. The input is the file; the first few pictures after the first one are
// decoded through a seek while stopped, which takes the same path as opening.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInputFile.h"
#include "codecs/video/VideoGraph.h"

namespace {

class FuzzGraph : public vxvideo::CDxVideoGraphBase {
 protected:
  void reportError(const char*, vxvideo::HRESULT, const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string* path = WriteFuzzInput("vx_video_fuzz", ".bin", data, size);
  if (!path) return 0;
  FuzzGraph graph;
  if (graph.openMediaFile(*path) < 0) return 0;
  int width = 0, height = 0;
  graph.getVideoSize(&width, &height);
  if (width <= 0 || height <= 0 || width > vxvideo::kMaxVideoSide || height > vxvideo::kMaxVideoSide) __builtin_trap();
  // A stopped seek decodes up to the picture at the target; the graph is released after it.
  graph.setPositionPermille(500);
  graph.releaseGraph();
  return 0;
}
