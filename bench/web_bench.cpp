// bench-libs: vx_cd vx_library vx_platform vx_resources vx_test_support
// Web clients against servers on 127.0.0.1 (needs the test support library: tests on, the default):
// - 200 GETs of a 1 MB body through HttpClient against one curl process fetching the same 200 URLs
//   ("curl -s -o /dev/null" with the URLs repeated, so one process start is paid):
//   "ratio http_vs_curl <our time / its time>";
// - CDDB query plus read round trips per second through CddbClient against the loopback CDDB
//   server, reported only.
#include <cstdio>
#include <string>
#include <vector>

#include "ToolRuns.h"
#include "cd/CddbClient.h"
#include "library/HttpClient.h"
#include "support/LoopbackCddbServer.h"
#include "support/LoopbackHttpServer.h"

namespace {

// Each HttpGets pass fetches 200 bodies of 1,000,000 bytes, so 200 MB go through the client under
// test.
constexpr int kGets = 200;
constexpr size_t kBodyBytes = 1000 * 1000;
constexpr int kRounds = 3;
constexpr int kCddbLookups = 100;

// Runs both clients against one loopback server. A server that cannot get a port skips the
// benchmark with an error before the state loop is entered.
void HttpGets(benchmark::State& state) {
  const std::string body(kBodyBytes, 'x');
  // The handler holds body by reference, so body is declared first and outlives the server. The
  // request budget is 200 * 3 * 4 = 2400, far above the 200 of one pass.
  vxtest::LoopbackHttpServer server([&](const vxtest::HttpRequestRecord&) { return vxtest::HttpAnswer::Ok(body); },
                                    {.maxRequests = kGets * kRounds * 4, .deadline = std::chrono::minutes(10)});
  if (!server.Ok()) {
    state.SkipWithError("no loopback port");
    return;
  }
  std::vector<std::string> urls;
  for (int i = 0; i < kGets; ++i) urls.push_back(server.Url("/body/" + std::to_string(i)));
  // One HttpClient serves the whole pass. A failed request or a reply of another size ends it with
  // false, so a truncated download does not count as a fast one.
  auto ours = [&] {
    library::HttpClient client;
    for (const auto& url : urls)
      if (!client.SendRequest(url, library::HttpMethod::Get) || client.GetReplyText().size() != kBodyBytes)
        return false;
    return true;
  };
  // curl pairs one -o with one URL, so the option is repeated for each of them. With a single -o
  // the later bodies would go to standard output.
  std::vector<std::string> curl = {"curl", "-s"};
  for (const auto& url : urls) {
    curl.push_back("-o");
    curl.push_back("/dev/null");
    curl.push_back(url);
  }
  for (auto _ : state) {
    // Running curl for its version shows whether it can be started at all. If not, our own time is
    // still printed, but without a ratio line.
    if (vxbench::RunProgram({"curl", "--version"}) != 0) {
      double seconds = vxbench::Seconds([&] { ours(); });
      std::printf("http: %d GETs of 1 MB in %.1f ms (curl is not installed: no ratio)\n", kGets, seconds * 1000.0);
      continue;
    }
    vxbench::CompareRuns("http_vs_curl", kRounds, ours, [&] { return vxbench::RunProgram(curl) == 0; });
  }
}

void CddbRoundTrips(benchmark::State& state) {
  // A lookup costs two requests, a query and a read: 100 * 2 + 10 = 210 leaves ten spare. A second
  // iteration of the state loop would exceed that.
  vxtest::LoopbackCddbServer server({.maxRequests = kCddbLookups * 2 + 10, .deadline = std::chrono::minutes(5)});
  if (!server.Ok()) {
    state.SkipWithError("no loopback port");
    return;
  }
  // The server's disc takes its id, offsets and length from the same toc that the client queries
  // with, so the two match. The eight positions go with the eight titles added below.
  const auto toc = cd::CddbDiscToc::FromLba({0, 20000, 40000, 60000, 80000, 100000, 120000, 140000}, 200000);
  vxtest::XmcdDisc disc;
  disc.DiscId = cd::CddbClient::CalcDiscId(toc);
  disc.TrackOffsets = toc.TrackOffsets;
  disc.LengthSeconds = toc.LengthSeconds;
  disc.DTitle = "Artist / Album";
  for (int i = 0; i < 8; ++i) disc.TrackTitleLines.push_back({"Track title " + std::to_string(i)});
  server.AddDisc(disc);
  cd::CddbClient client(cd::CddbClient::Options{.TimeoutSeconds = 5});
  client.CDDBSetOption(cd::kCddbOptServer, vxtest::LoopbackCddbServer::kHost, 0);
  client.CDDBSetOption(cd::kCddbOptCgiPath, vxtest::LoopbackCddbServer::kPath, 0);
  client.CDDBSetOption(cd::kCddbOptServerPort, {}, server.Port());
  client.CDDBSetOption(cd::kCddbOptUseHttp, {}, 1);
  int done = 0;
  double seconds = 0;
  for (auto _ : state) {
    seconds += vxbench::Seconds([&] {
      for (int i = 0; i < kCddbLookups; ++i) {
        cd::CddbQueryResult q;
        std::string entry;
        // A failed query or read ends the batch. The counter moves after both halves succeed, so
        // the rate is of complete round trips, while the time of the failed one is still included.
        if (client.CDDBQuery(toc, q) != cd::kCddbOk || q.Count < 1) break;
        if (client.CDDBGetDiskInfo(q.Matches[0], entry) != cd::kCddbOk) break;
        ++done;
      }
    });
  }
  std::printf("cddb query+read round trips per second: %.0f (%d of %d)\n", seconds > 0 ? done / seconds : 0.0, done,
              kCddbLookups);
  state.counters["round_trips_per_s"] = seconds > 0 ? done / seconds : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // One iteration is fixed because both functions repeat the work themselves and size their
  // server's request budget for a single pass.
  benchmark::RegisterBenchmark("HttpGets200x1MB", HttpGets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("CddbQueryRead", CddbRoundTrips)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
