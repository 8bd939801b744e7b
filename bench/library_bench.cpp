// bench-libs: vx_library_gui vx_library vx_codecs vx_wave vx_settings vx_platform vx_resources vx_test_support
// Speed of the tune library, in an optimised build, over a generated database of 100,000 tracks:
// - Load against a bare pugixml parse of the same file: "ratio tune_db_load_vs_pugixml_parse";
// - Save, Sort on each column and Search, in milliseconds;
// - ScanFolder over 2,000 small WAV and MP3 files, in files per second;
// - a folder of 3,000 new files added to a library of 1,000,000 tracks with the duplicate check, in
//   files per second, against the same folder added to an empty library:
//   "ratio library_add_3000_to_1M_vs_empty";
// - the library window's list, offscreen: a header click's sort followed by the first paint of the
//   visible rows, and a search typed into the bar, in milliseconds.
// Each side's fastest of three runs counts, so that a busy machine slows both alike.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include "library/TuneDatabase.h"
#include "library/gui/LibraryWindow.h"
#include "library/TuneDatabaseFile.h"
#include "library/gui/FakeLibraryShell.h"
#include "platform/Process.h"
#include "support/TestWav.h"

namespace {

namespace fs = std::filesystem;

double Seconds(const std::function<void()>& work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

constexpr int kTracks = 100000;
constexpr int kScanFiles = 2000;
constexpr int kRounds = 3;

fs::path Folder() {
  static const fs::path dir = [] {
    auto d = fs::temp_directory_path() / ("vx_bench_library_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::vector<TuneRecord> Generated(int tracks = kTracks) {
  const char* genres[] = {"Rock", "Jazz", "Blues", "Classical", "Pop", "Folk"};
  std::vector<TuneRecord> out(static_cast<size_t>(tracks));
  for (int i = 0; i < tracks; ++i) {
    TuneRecord& r = out[static_cast<size_t>(i)];
    const int64_t artist = (int64_t{i} * 7919) % 3000, album = (int64_t{i} * 104729) % 9000;
    r.Title = "Track title number " + std::to_string((int64_t{i} * 31) % tracks);
    r.Artist = "Artist " + std::to_string(artist);
    r.Album = "Album " + std::to_string(album);
    r.Genre = genres[i % 6];
    r.Path = "/home/user/Music/Artist " + std::to_string(artist) + "/Album " + std::to_string(album);
    r.FileName = "track" + std::to_string(i) + ".mp3";
    r.Type = "mp3";
    r.FileSize = 3000000 + i;
    r.Length = 180 + i % 200;
    r.TrackNum = i % 15;
    r.Year = 1960 + i % 60;
    r.SampleRate = 128000;
    r.Modified = 1600000000 + (int64_t{i} * 7) % 100000;
    r.Added = 1700000000 + i;
  }
  return out;
}

const fs::path& DatabaseFile() {
  static const fs::path file = [] {
    const fs::path f = Folder() / "ZoReroZe.xml";
    std::ofstream(f, std::ios::binary) << library::FormatTuneDatabase(0, 0, Generated());
    return f;
  }();
  return file;
}

double Fastest(const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < kRounds; ++i) best = std::min(best, Seconds(work));
  return best;
}

void Load(benchmark::State& state) {
  const fs::path file = DatabaseFile();
  double ours = 0, parse = 0;
  for (auto _ : state) {
    // Only the loading is timed on both sides, not the freeing of what was loaded.
    ours = 1e30;
    parse = 1e30;
    for (int round = 0; round < kRounds; ++round) {
      TuneDatabase db;
      ours = std::min(ours, Seconds([&] {
        if (db.Load(file) != kTracks) state.SkipWithError("the database did not load whole");
      }));
      pugi::xml_document doc;
      parse = std::min(parse, Seconds([&] {
        if (!doc.load_file(file.c_str())) state.SkipWithError("pugixml could not parse the file");
      }));
    }
  }
  state.counters["load_ms"] = ours * 1000;
  state.counters["parse_ms"] = parse * 1000;
  std::printf("ratio tune_db_load_vs_pugixml_parse %.3f\n", ours / parse);
}

void SaveSortSearch(benchmark::State& state) {
  TuneDatabase db;
  db.Load(DatabaseFile());
  double save = 0, search = 0, worstSort = 0;
  for (auto _ : state) {
    save = Fastest([&] {
      if (!db.Save(Folder() / "saved.xml")) state.SkipWithError("save failed");
    });
    // Each sort starts from the order of the file (restored untimed); the fastest of three counts.
    const std::vector<TuneRecord> original = db.Library;
    for (int column = 0; column <= 9; ++column) {
      double t = 1e30;
      for (int round = 0; round < kRounds; ++round) {
        db.Library = original;
        db.Search("");
        t = std::min(t, Seconds([&] { db.Sort(column, 1); }));
      }
      state.counters["sort" + std::to_string(column) + "_ms"] = t * 1000;
      worstSort = std::max(worstSort, t);
    }
    search = Fastest([&] { db.Search("artist 12"); });
  }
  state.counters["save_ms"] = save * 1000;
  state.counters["worst_sort_ms"] = worstSort * 1000;
  state.counters["search_ms"] = search * 1000;
  std::printf("library save_ms %.1f worst_sort_ms %.1f search_ms %.1f\n", save * 1000, worstSort * 1000,
              search * 1000);
}

void Scan(benchmark::State& state) {
  const fs::path tree = Folder() / "scan";
  fs::create_directories(tree);
  const fs::path wav = tree / "seed.wav";
  platform::RunOptions quiet;
  quiet.hideOutput = true;
  platform::RunProcess({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav.string(), "trim", "0", "1"}, quiet);
  platform::RunProcess({"lame", "--quiet", "-b", "128", wav.string(), (tree / "seed.mp3").string()}, quiet);
  if (!fs::exists(tree / "seed.mp3")) {
    state.SkipWithError("sox and lame are needed to make the files");
    return;
  }
  for (int i = 0; i < kScanFiles / 2; ++i) {
    const fs::path folder = tree / ("album" + std::to_string(i / 50));
    fs::create_directories(folder);
    fs::copy_file(wav, folder / ("t" + std::to_string(i) + ".wav"), fs::copy_options::overwrite_existing);
    fs::copy_file(tree / "seed.mp3", folder / ("t" + std::to_string(i) + ".mp3"), fs::copy_options::overwrite_existing);
  }
  fs::remove(wav);
  fs::remove(tree / "seed.mp3");
  double best = 0;
  for (auto _ : state) {
    best = Fastest([&] {
      TuneDatabase db;
      if (db.AddFolder(tree.string(), true, false) != kScanFiles) state.SkipWithError("the scan missed files");
    });
  }
  state.counters["files_per_s"] = kScanFiles / best;
  std::printf("library scan_files_per_s %.0f\n", kScanFiles / best);
}

constexpr int kAddFiles = 3000;
constexpr int kLargeLibrary = 1000000;

// Adding a folder of new files costs the files plus one pass over the library, not the files
// times the library: the duplicate check looks each file up instead of comparing it with every track.
void AddToLargeLibrary(benchmark::State& state) {
  const fs::path tree = Folder() / "new";
  for (int i = 0; i < kAddFiles; ++i) {
    const fs::path folder = tree / ("album" + std::to_string(i / 50));
    if (i % 50 == 0) fs::create_directories(folder);
    vxtest::WriteWav(folder / ("t" + std::to_string(i) + ".wav"), {}, std::vector<int32_t>(64, 0));
  }
  const std::vector<TuneRecord> large = Generated(kLargeLibrary);
  // Only the adding is timed: the library is copied in and freed untimed.
  auto add = [&](const std::vector<TuneRecord>& start) {
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
      TuneDatabase db;
      db.Library = start;
      db.Search("");
      best = std::min(best, Seconds([&] {
        if (db.AddFolder(tree.string(), true, true) != static_cast<int64_t>(start.size()) + kAddFiles)
          state.SkipWithError("the folder did not go in whole");
      }));
    }
    return best;
  };
  double intoLarge = 0, intoEmpty = 0;
  for (auto _ : state) {
    intoEmpty = add({});
    intoLarge = add(large);
  }
  fs::remove_all(tree);
  state.counters["files_per_s_into_1M"] = kAddFiles / intoLarge;
  state.counters["files_per_s_into_empty"] = kAddFiles / intoEmpty;
  std::printf("library add_files_per_s_into_1M %.0f into_empty %.0f\n", kAddFiles / intoLarge, kAddFiles / intoEmpty);
  std::printf("ratio library_add_3000_to_1M_vs_empty %.3f\n", intoLarge / intoEmpty);
}

void WindowSortSearch(benchmark::State& state) {
  libguitest::FakeLibraryShell shell;
  auto doc = std::make_unique<libgui::CVXPlaylistDoc>(shell);
  doc->OnOpenDocument(DatabaseFile().string());
  libgui::CSplitChildFrame frame(doc.get());
  frame.resize(1200, 700);
  frame.show();
  QApplication::processEvents();
  libgui::CRightView* list = frame.Right();
  double sort = 0, search = 0;
  for (auto _ : state) {
    sort = Fastest([&] {
      list->Controller().SortByColumn(1);  // what a click on the header does
      list->viewport()->repaint();
    });
    search = Fastest([&] {
      frame.Bar()->SearchBox()->setEditText("Artist 12");
      frame.Bar()->GoButton()->click();
      list->viewport()->repaint();
    });
  }
  state.counters["window_sort_paint_ms"] = sort * 1000;
  state.counters["window_search_ms"] = search * 1000;
  std::printf("library window_sort_paint_ms %.1f window_search_ms %.1f\n", sort * 1000, search * 1000);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RegisterBenchmark("TuneDbLoad100k", Load)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("TuneDbSaveSortSearch100k", SaveSortSearch)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("LibraryWindowSortSearch100k", WindowSortSearch)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("AddFolder3000To1M", AddToLargeLibrary)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("ScanFolder2000", Scan)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(Folder(), ec);
  return 0;
}
