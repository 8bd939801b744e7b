/*
 * Opens the source, chains the filters, creates the destination and drives the chain once over the
 * chosen byte range. The order matters: the source must be open and the filters added before the
 * chain can name the output format, which the destination needs at creation. The outcome of each
 * stage becomes a result code.
 */
#include "filters/framework/HeadlessRun.h"

#include <algorithm>

#include "filters/framework/MultiFilterCore.h"
#include "filters/framework/VxFilter.h"
#include "platform/Globals.h"
#include "wave/WaveBuffer.h"

namespace {
constexpr int32_t kSourceHistory = 4096;
constexpr int kCreateNew = 1;
}  // namespace

int RunFiltersOverWav(const std::vector<CVxFilter*>& filters, const std::filesystem::path& input,
                      const std::filesystem::path& output, const HeadlessRunOptions& options) {
  g_NumericalErrorReported = 0;  // a new run: its first failed fit is reported again
  // A block size of zero or less becomes one sample.
  CWaveBuffer source(kSourceHistory, std::max(options.blockSamples, 1));
  if (source.Open(input.string(), true) != 0) return kRunCannotOpenSource;

  CMultiFilterCore chain;
  for (CVxFilter* filter : filters)
    if (filter) chain.AddFilter(filter);
  // Releases the nodes on each return below, the early ones included. Declared after the chain, it
  // is destroyed first, while the chain still exists.
  struct Release {
    CMultiFilterCore& chain;
    ~Release() { chain.ReleaseAllNodes(); }
  } release{chain};

  WAVEFORMATEX inFormat;
  source.GetFormat(&inFormat);
  WAVEFORMATEX outFormat = chain.OutputFormat(inFormat);
  CWaveBuffer destination(kSourceHistory, kHeadlessRunBlock);
  if (destination.Create(outFormat, output.string(), kCreateNew, false) != 0) return kRunCannotCreateDestination;
  destination.m_nOpenMode = WAVEBUF_WRITE;
  if (destination.BeginBufferedWrite() != 0) return kRunCannotCreateDestination;

  // A startByte of -5 becomes 0; a negative endByte, or one beyond the data, becomes the data
  // size.
  int64_t start = std::max<int64_t>(options.startByte, 0);
  int64_t end = options.endByte < 0 ? static_cast<int64_t>(source.GetDataSize())
                                    : std::min<int64_t>(options.endByte, source.GetDataSize());
  source.AlignToFrame(&start, &end);
  CRunRange range;
  range.start = range.pos = start;
  range.end = end;
  if (options.ownRange) {
    chain.SetRunRange(&range);
  } else {
    // Without a range of its own the run overwrites the process-wide positions, so two such runs
    // must not overlap.
    g_ProcessStart = g_ProcessPos = start;
    g_ProcessEnd = end;
  }
  source.Seek(start, 0);

  int result = kRunDone;
  chain.BuildChain(&source, &destination);
  chain.SetChainChannelBypass(options.leftOnly, options.rightOnly);
  chain.m_bBypass = options.bypass;
  if (!chain.BeginChain()) {
    result = kRunStartRefused;
  } else {
    int ran = chain.RunChain(&source);
    chain.FlushChain();
    // Abort is tested before the loop's answer, since RunChain asks for zero on abort, which would
    // otherwise read as kRunProcessFailed.
    bool aborted = options.ownRange ? range.abort.load() != 0 : g_Abort.load() != 0;
    if (aborted)
      result = kRunAborted;
    else if (!ran)
      result = kRunProcessFailed;
  }
  chain.FreeLinkBuffers(&destination);
  destination.EndBufferedWrite(0);
  destination.Close();
  source.Close();
  return result;
}
