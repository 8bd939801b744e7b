// vx_quality: the restoration quality bench (see README.md).
//   vx_quality corpus DIR                  make the corpus
//   vx_quality run IN OUT SPEC [SPEC...]   run a filter or a chain (SPEC: TYPE[d][:p0,p1,...])
//   vx_quality measure ITEM OUT DIR        figures of OUT against corpus item ITEM ("speech_white")
//   vx_quality tables DIR [DAMAGE...]      everything, one table per damage
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "Quality.h"
#include "filters/restoration/RegisterRestorationFilters.h"
#include "platform/Profile.h"

namespace vxq {
namespace {

struct Row {
  std::string label;                           // tool and setting
  std::vector<FilterSpec> ours;                // empty for an anchor
  std::vector<std::vector<std::string>> tool;  // anchor: argument vectors, "{in}", "{out}", "{prof}"
  std::string family;                          // what the speed ratio is named after
  bool judged = true;                          // false: the file is not the damage the filter is for
  // The start of the labels of the open tool's rows this row (our filter at its start values) must
  // beat on SNR and on segmental SNR, each against the best of them (a tool tried at several
  // settings is beaten at its best); empty when it need not.
  std::string mustBeat;
  // Our filter at its start values: what a user hears first must not make the file worse.
  bool AtStartValues() const {
    return judged && !ours.empty() &&
           std::all_of(ours.begin(), ours.end(), [](const FilterSpec& s) { return s.startValues; });
  }
};

// How far a filter at its start values may lower SNR or segmental SNR on the damage it is listed
// for; clean input must also stay this close to untouched (SNR at least kCleanSnrDb against it,
// segmental SNR within the tolerance of its 35 dB ceiling).
constexpr double kStartValueToleranceDb = 0.2;
constexpr double kCleanSnrDb = 40.0;

std::vector<FilterSpec> Specs(std::initializer_list<const char*> texts) {
  std::vector<FilterSpec> v;
  for (const char* t : texts) {
    FilterSpec s;
    if (ParseFilterSpec(t, s)) v.push_back(s);
  }
  return v;
}

Row Ours(const std::string& label, std::initializer_list<const char*> specs, const std::string& family = "") {
  return {label, Specs(specs), {}, family, true, {}};
}
Row Tool(const std::string& label, std::vector<std::vector<std::string>> argv, const std::string& family) {
  return {label, {}, std::move(argv), family, true, {}};
}
std::vector<std::string> Ffmpeg(const std::string& af) {
  return {"ffmpeg", "-y", "-v", "error", "-i", "{in}", "-af", af, "-c:a", "pcm_s24le", "{out}"};
}

std::vector<std::string> HumReject(double f0) {
  std::vector<std::string> v = {"sox", "{in}", "-b", "24", "{out}"};
  for (int h = 1; h <= 8; ++h) {
    v.insert(v.end(), {"bandreject", std::to_string(static_cast<int>(f0 * h)), "30q"});
  }
  return v;
}

// The rows of each damage: our filters at their start values and the settings a user would try
// next, then the open tools.
std::vector<Row> RowsFor(const std::string& damage, const std::string& source) {
  std::vector<Row> rows;
  // sox noisered with a noise profile of the lead-in, at the amount given.
  auto noisered = [](const char* amount) -> std::vector<std::vector<std::string>> {
    return {{"sox", "{in}", "-n", "trim", "0", "0.9", "noiseprof", "{prof}"},
            {"sox", "{in}", "-b", "24", "{out}", "noisered", "{prof}", amount}};
  };
  // afftdn given a noise sample of the lead-in, 20 dB of reduction.
  const std::string afftdnSampled = "asendcmd=c='0.1 afftdn sn start; 0.9 afftdn sn stop',afftdn=nr=20";
  if (damage == "white" || damage == "pink") {
    rows = {Ours("CNF start (dialog curve)", {"8d"}, "cnf"),
            Ours("CNF start (points only)", {"8"}),
            Ours("CNF mode 0 AS off (dialog)", {"8d:20,200,50,2048,50,11,0,0"}),
            Ours("CNF mode 0 AS off (points)", {"8:20,200,50,2048,50,11,0,0"}),
            Ours("CNF mode 0 AS off, attack 5 ms (dialog)", {"8d:5,200,50,2048,50,11,0,0"}),
            Ours("CNF mode 0 AS off, 4096 points (dialog)", {"8d:20,200,50,4096,50,11,0,0"}),
            Ours("CNF mode 1 subtraction", {"8d:20,200,50,2048,50,11,1,0"}),
            Ours("CNF mode 2 auto", {"8:20,200,20,2048,50,11,2,0"}),
            Ours("CNF mode 2 auto + AS", {"8:20,200,20,2048,50,11,2,1"}),
            Ours("CNF mode 3 auto", {"8:20,200,50,2048,50,11,3,0"}),
            Ours("Speech NR start (50)", {"69"}, "speechnr"),
            Ours("Speech NR att 70", {"69:0,7000"}),
            Ours("Speech NR att 100", {"69:0,10000"}),
            Ours("Dynamic noise start", {"18"}),
            Ours("Dynamic noise HF gain -20 dB", {"18:8000,2000,20,200,0,-200"}),
            Ours("Dynamic noise HF gain -70 dB", {"18:8000,2000,20,200,0,-700"}),
            Ours("DSS start", {"47"}),
            Ours("DSS mono, 10 ms delay", {"47:70,441,0,3,50"}),
            Ours("Adaptive start", {"30"}),
            Ours("VO Rarad start", {"49"}),
            Tool("sox noisered 0.1", noisered("0.1"), ""),
            Tool("sox noisered 0.21", noisered("0.21"), "cnf"),
            Tool("sox noisered 0.3", noisered("0.3"), ""),
            Tool("ffmpeg afftdn", {Ffmpeg("afftdn")}, "speechnr"),
            Tool("ffmpeg afftdn noise sample (nr 20)", {Ffmpeg(afftdnSampled)}, ""),
            Tool("ffmpeg afftdn noise sample (nr 20, nf -30)", {Ffmpeg(afftdnSampled + ":nf=-30")}, "")};
  } else if (damage == "hum50" || damage == "hum60") {
    const bool fifty = damage == "hum50";
    // The harmonic reject filter treats the fundamental and either the odd or the even harmonics;
    // the automatic hum filter is off until its mode is set (the VO Rarad chain sets it).
    rows = {Ours("Harmonic reject start (60 Hz odd)", {"22"}, "hum"),
            Ours(fifty ? "Harmonic reject 50 Hz odd" : "Harmonic reject 60 Hz even",
                 {fifty ? "22:5000,40,25,0,0,1,100,0" : "22:6000,40,25,1,0,1,100,1"}),
            Ours(fifty ? "Auto hum 50 Hz" : "Auto hum 60 Hz", {fifty ? "50:2" : "50:1"}),
            Ours("VO Rarad hum only", {fifty ? "49:0,0,0,2" : "49:0,0,0,1"}),
            Tool("sox bandreject x8 (30q)", {HumReject(fifty ? 50 : 60)}, "hum")};
  } else if (damage == "wind" || damage == "gusts") {
    // A plain high-pass is what a user would otherwise reach for: the wind filter must do better.
    rows = {Ours("Wind start (T 1.0, att 0.10)", {"82"}, "wind"),
            Ours("Wind T 2.5", {"82:250,0,10"}),
            Ours("Wind T 4.0", {"82:400,0,10"}),
            Ours("Wind T 1.5 att 0.50", {"82:150,0,50"}),
            Tool("ffmpeg highpass 80 Hz", {Ffmpeg("highpass=f=80")}, ""),
            Tool("ffmpeg highpass 150 Hz", {Ffmpeg("highpass=f=150")}, "wind"),
            Tool("ffmpeg afftdn", {Ffmpeg("afftdn")}, "")};
    rows[0].mustBeat = "ffmpeg highpass 80 Hz";
  } else if (damage == "clicks" || damage == "crackle" || damage == "impulses" || damage == "pops") {
    rows = {Ours("Impulse start", {"15"}, "click"),
            Ours("Impulse universal", {"15:1000,10,3,0,35,1"}),
            Ours("Impulse threshold 300", {"15:300,10,0,0,35,1"}),
            Ours("Impulse universal threshold 300", {"15:300,10,3,0,35,1"}),
            Ours("EZ Impulse start", {"43"}),
            Ours("EZ Impulse gentle", {"43:300,400,1,0,0"}),
            Ours("Big click start", {"59"}),
            Ours("Big click ratio 2.0", {"59:0,200"}),
            Ours("Big click ratio 0.9", {"59:0,90"}),
            Ours("Median start", {"6"}),
            Ours("Median 3 samples", {"6:0,3"}),
            Ours("Median 9 samples", {"6:0,9"}),
            Ours("Narrow crackle start", {"54"}, "crackle"),
            Ours("Narrow crackle thr 35", {"54:35,3"}),
            Ours("Narrow crackle thr 60 size 2", {"54:60,2"}),
            Ours("VO Rarad start", {"49"}),
            Tool("ffmpeg adeclick (threshold 2)", {Ffmpeg("adeclick")}, "click"),
            Tool("ffmpeg adeclick threshold 1", {Ffmpeg("adeclick=t=1")}, "click")};
    // The two click corpora: the impulse filter at its start values must beat adeclick at the best
    // of the thresholds a user would try.
    if (damage == "impulses" || damage == "pops") {
      for (const char* t : {"3", "4", "6", "8"})
        rows.push_back(Tool(std::string("ffmpeg adeclick threshold ") + t, {Ffmpeg(std::string("adeclick=t=") + t)}, ""));
      rows[0].mustBeat = "ffmpeg adeclick";
    }
  } else if (damage == "cellphone") {
    rows = {Ours("Cell phone start (thr 1.40, size 1.00)", {"68"}, "cellphone"),
            Ours("Cell phone thr 1.00", {"68:0,100,0,0,100"}),
            Ours("Cell phone thr 2.00 size 2.00", {"68:0,200,0,0,200"}),
            Ours("Big click start", {"59"}),
            Ours("Impulse start", {"15"}),
            Tool("ffmpeg adeclick (threshold 2)", {Ffmpeg("adeclick")}, "cellphone"),
            Tool("ffmpeg adeclick threshold 1", {Ffmpeg("adeclick=t=1")}, "")};
  } else if (damage == "clip") {
    rows = {Ours("Declipper start (70%)", {"37"}, "declip"), Ours("Declipper 44% prediction", {"37:44,2,0,20,0,0"}),
            Ours("Declipper 44% curve s2", {"37:44,2,0,20,1,0"}), Ours("Declipper 44% curve s4", {"37:44,4,0,20,1,0"}),
            Tool("ffmpeg adeclip", {Ffmpeg("adeclip")}, "declip"),
            Tool("ffmpeg adeclip overlap-save, order 16", {Ffmpeg("adeclip=m=s:a=16")}, "")};
  } else if (damage == "clean" && source == "disc") {
    // The loud disc is there for the click filters: they must leave it as it is.
    for (const char* s : {"15", "43", "59", "54"}) rows.push_back(Ours(std::string("type ") + s + " start", {s}));
  } else if (damage == "clean") {
    for (const char* s : {"8d", "69", "18", "47", "49", "22", "50", "82", "15", "43", "59", "54", "37", "68"})
      rows.push_back(Ours(std::string("type ") + s + " start", {s}));
    // The automatic modes a user reaches by switching the mode (shown, not judged).
    rows.push_back(Ours("CNF mode 2 auto", {"8:20,200,50,2048,50,11,2,0"}));
    rows.push_back(Ours("CNF mode 3 auto + AS", {"8:20,200,50,2048,50,11,3,1"}));
  }
  // The adaptive filter starts as a two-microphone canceller: it predicts the right channel (the
  // noise reference) from the left. A stereo programme with its own hiss in each channel is not
  // that recording: whatever it predicts, the programme panned between the channels is lost. Its
  // row is shown there, not judged.
  if (source == "music")
    for (Row& r : rows)
      if (!r.ours.empty() && r.ours[0].type == 30) {
        r.judged = false;
        r.label += " (two-microphone canceller, shown only)";
      }
  // The ensemble's piano holds notes on mains harmonics (E5 on the eleventh of 60 Hz), which the
  // harmonic reject filter takes away as a comb of notches must; it is judged on the music and the
  // band, and shown here.
  if (source == "ensemble")
    for (Row& r : rows)
      if (!r.ours.empty() && r.ours[0].type == 22) {
        r.judged = false;
        r.label += " (notes on mains harmonics, shown only)";
      }
  if (source == "music")
    std::erase_if(rows, [](const Row& r) {
      return !r.ours.empty() && r.ours[0].type == 69 && r.label.find("start") == std::string::npos;
    });
  return rows;
}

std::string Fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

int Tables(const std::filesystem::path& dir, const std::vector<std::string>& only) {
  std::string error;
  const auto items = MakeCorpus(dir, error);
  if (items.empty()) {
    std::fprintf(stderr, "corpus: %s\n", error.c_str());
    return 1;
  }
  std::map<std::string, std::pair<double, double>> speed;  // family -> our seconds, tool seconds
  std::vector<std::string> failures;
  const auto work = dir / "out";
  std::filesystem::create_directories(work);
  for (const CorpusItem& item : items) {
    if (!only.empty() && std::find(only.begin(), only.end(), item.damage) == only.end()) continue;
    Audio clean, damaged;
    if (!ReadWav(item.cleanPath, clean) || !ReadWav(item.damagedPath, damaged)) return 1;
    const Figures in = Measure(clean, damaged, damaged, item);
    std::printf("\n### %s, %s\n\n", item.source.c_str(), item.damage.c_str());
    std::printf("| tool and setting | SNR in -> out | seg SNR in -> out | lead-in dB | level dB | %s | x real time |\n",
                item.humHz > 0        ? "hum per harmonic dB (worst / mean)"
                : item.clicks.empty() ? "lag"
                                      : "clicks fixed");
    std::printf("|---|---|---|---|---|---|---|\n");
    bool first = true;
    const std::vector<Row> rows = RowsFor(item.damage, item.source);
    std::map<std::string, Figures> figures;  // by row label, for the rows that must beat another
    for (const Row& row : rows) {
      const auto out = work / (item.source + "_" + item.damage + "_out.wav");
      std::filesystem::remove(out);
      double seconds = 0;
      if (!row.ours.empty()) {
        seconds = RunOurChain(row.ours, item.damagedPath, out, error);
      } else {
        for (auto argv : row.tool) {
          for (auto& a : argv) {
            if (a == "{in}") a = item.damagedPath.string();
            if (a == "{out}") a = out.string();
            if (a == "{prof}") a = (work / "noise.prof").string();
          }
          const double s = RunTool(argv, error);
          if (s < 0) {
            seconds = -1;
            break;
          }
          seconds += s;
        }
      }
      Audio restored;
      if (seconds < 0 || !ReadWav(out, restored)) {
        // A refusal that tells the user why (a mono file for a filter that needs a reference) is
        // a sound answer; a run that fails silently is not.
        const bool refused = error.rfind(kRefusedPrefix, 0) == 0;
        std::printf("| %s | %s%s |||||||\n", row.label.c_str(), refused ? "" : "failed: ", error.c_str());
        if (row.AtStartValues() && !refused)
          failures.push_back(item.source + " " + item.damage + ": " + row.label + " failed: " + error);
        continue;
      }
      const Figures f = Measure(clean, damaged, restored, item);
      figures[row.label] = f;
      std::string extra;
      if (item.humHz > 0) {
        double mn = -1e9, mean = 0;
        for (double d : f.humDb) {
          mn = std::max(mn, d);
          mean += d / f.humDb.size();
        }
        extra = Fmt("%.1f", mn) + " / " + Fmt("%.1f", mean);
      } else if (!item.clicks.empty()) {
        extra = std::to_string(f.clicksFixed) + "/" + std::to_string(item.clicks.size());
      } else {
        extra = std::to_string(f.lag);
      }
      if (first) {
        std::printf("| (input) | %.1f | %.1f | 0.0 | %.1f | | |\n", in.snr, in.segSnr, in.levelDb);
        first = false;
      }
      std::string label = row.label;
      if (!row.ours.empty()) {
        label += " [";
        for (size_t i = 0; i < row.ours.size(); ++i) label += (i ? " " : "") + DescribeSpec(row.ours[i]);
        label += "]";
      }
      // A lead-in without damage (clean files, clicks and clipping) has no level to compare.
      const std::string leadIn = f.leadInDb < -290 ? "-" : Fmt("%.1f", f.leadInDb);
      std::printf("| %s | %.1f -> %.1f | %.1f -> %.1f | %s | %.1f | %s | %.0f |\n", label.c_str(), in.snr, f.snr,
                  in.segSnr, f.segSnr, leadIn.c_str(), f.levelDb, extra.c_str(), damaged.Seconds() / seconds);
      std::fflush(stdout);
      if (row.AtStartValues()) {
        const bool clean = item.damage == "clean";
        const double snrFloor = clean ? kCleanSnrDb : in.snr - kStartValueToleranceDb;
        if (f.snr < snrFloor || f.segSnr < in.segSnr - kStartValueToleranceDb)
          failures.push_back(item.source + " " + item.damage + ": " + label + " lowers SNR " + Fmt("%.1f", in.snr) +
                             " -> " + Fmt("%.1f", f.snr) + ", seg SNR " + Fmt("%.1f", in.segSnr) + " -> " +
                             Fmt("%.1f", f.segSnr));
      }
      if (!row.family.empty()) {
        auto& s = speed[row.family];
        (row.ours.empty() ? s.second : s.first) += seconds;
      }
    }
    for (const Row& row : rows) {
      if (row.mustBeat.empty() || !row.AtStartValues() || !figures.count(row.label)) continue;
      // The tool's best SNR and best segmental SNR over its settings that ran.
      bool ran = false;
      double bestSnr = -1e9, bestSeg = -1e9;
      for (const auto& [label, f] : figures)
        if (label.rfind(row.mustBeat, 0) == 0 && label != row.label) {
          ran = true;
          bestSnr = std::max(bestSnr, f.snr);
          bestSeg = std::max(bestSeg, f.segSnr);
        }
      if (!ran) continue;  // the tool did not run: nothing to compare with
      const Figures& ours = figures[row.label];
      if (ours.snr <= bestSnr || ours.segSnr <= bestSeg)
        failures.push_back(item.source + " " + item.damage + ": " + row.label + " does not beat " + row.mustBeat +
                           ": SNR " + Fmt("%.1f", ours.snr) + " against " + Fmt("%.1f", bestSnr) + ", seg SNR " +
                           Fmt("%.1f", ours.segSnr) + " against " + Fmt("%.1f", bestSeg));
    }
  }
  std::printf("\n");
  // The narrow crackle filter is timed against the same adeclick runs as the click filters.
  if (speed.count("crackle") && speed.count("click")) speed["crackle"].second = speed["click"].second;
  const std::map<std::string, std::string> reference = {{"crackle", "ffmpeg_adeclick"}, {"cnf", "sox_noisered"},
                                                        {"speechnr", "ffmpeg_afftdn"},  {"hum", "sox_bandreject"},
                                                        {"wind", "ffmpeg_highpass"},    {"click", "ffmpeg_adeclick"},
                                                        {"cellphone", "ffmpeg_adeclick"},
                                                        {"declip", "ffmpeg_adeclip"}};
  for (const auto& [family, s] : speed)
    if (s.first > 0 && s.second > 0)
      std::printf("ratio quality_%s_vs_%s %.3f\n", family.c_str(), reference.at(family).c_str(), s.first / s.second);
  // One line per filter that makes its own damage, or clean input, worse at its start values.
  for (const std::string& f : failures) std::fprintf(stderr, "FAIL %s\n", f.c_str());
  return failures.empty() ? 0 : 1;
}

}  // namespace
}  // namespace vxq

int main(int argc, char** argv) {
  using namespace vxq;
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: vx_quality corpus DIR | run IN OUT SPEC... | measure ITEM OUT DIR | tables DIR [DAMAGE...]\n");
    return 2;
  }
  const std::string command = argv[1];
  const std::filesystem::path dir =
      command == "run" ? std::filesystem::path(argv[2]).parent_path() : argv[command == "measure" ? 4 : 2];
  std::filesystem::create_directories(dir.empty() ? "." : dir);
  // The bench's own settings file: nothing the user set reaches the filters, nothing is written to it.
  platform::SetProfileFile((dir.empty() ? std::filesystem::path(".") : dir) / "vx_quality.ini");
  RegisterRestorationFilters();
  std::string error;
  if (command == "corpus") {
    const auto items = MakeCorpus(dir, error);
    if (items.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    for (const auto& i : items) std::printf("%s\n", i.damagedPath.string().c_str());
    return items.empty() ? 1 : 0;
  }
  if (command == "run" && argc >= 5) {
    std::vector<FilterSpec> chain;
    for (int i = 4; i < argc; ++i) {
      FilterSpec s;
      if (!ParseFilterSpec(argv[i], s)) return 2;
      chain.push_back(s);
    }
    const double seconds = RunOurChain(chain, argv[2], argv[3], error);
    if (seconds < 0) std::fprintf(stderr, "%s\n", error.c_str());
    return seconds < 0 ? 1 : 0;
  }
  if (command == "measure" && argc >= 5) {
    const auto items = MakeCorpus(dir, error);
    for (const auto& item : items) {
      if (item.source + "_" + item.damage != argv[2]) continue;
      Audio clean, damaged, out;
      if (!ReadWav(item.cleanPath, clean) || !ReadWav(item.damagedPath, damaged) || !ReadWav(argv[3], out)) return 1;
      const Figures in = Measure(clean, damaged, damaged, item), f = Measure(clean, damaged, out, item);
      std::printf("SNR %.2f -> %.2f  segSNR %.2f -> %.2f  lead-in %.2f dB  level %.2f dB  lag %d  clicks %d/%zu\n",
                  in.snr, f.snr, in.segSnr, f.segSnr, f.leadInDb, f.levelDb, f.lag, f.clicksFixed, item.clicks.size());
      for (size_t h = 0; h < f.humDb.size(); ++h) std::printf("  harmonic %zu: %.1f dB\n", h + 1, f.humDb[h]);
      return 0;
    }
    return 1;
  }
  if (command == "tables") return Tables(dir, std::vector<std::string>(argv + 3, argv + argc));
  return 2;
}
