// The walker's command line.
//
//   vexor_walk [--seed S] [--steps N] [--seeds S1,S2,...] [--replay H1,H2,...] [--verbose] [--keep]
//              [--shrink-runs R] [--unreached] [--share K/N] [--reached-file F] [--last-step K]
//   vexor_walk --merge F1,F2,...
//
// Walks the program N steps from each seed (each in a fresh private HOME with the user's files), and
// prints the commands and dialog buttons the walks reached against the command table. A failing walk
// is shrunk to the shortest list of steps that still fails the same check and printed with its seed
// and with that list, which --replay runs again step by step. Exits 1 when a walk failed.
//
// A walk that failed in a scripted step is shortened with that step taken at the last step of
// every shorter walk tried (--last-step K), since scripted steps fall due by their place in the walk;
// one that failed in a step of its own draw, with no scripted step taken last (--last-step none).
//
// --share K/N leans the walk toward the K-th of N shares of the commands it has not reached yet, so
// that several seeds split the table between them. --reached-file writes what the walks reached;
// --merge counts the files of several walks together, names every command none of them reached and
// exits 1 when one is missing.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Checks.h"
#include "Walk.h"
#include "resources/Commands.h"
#include "support/SoundServers.h"

namespace {
namespace fs = std::filesystem;
using walk::SessionArgs;

struct Outcome {
  bool ok = true;
  size_t step = 0;       // the failing step
  std::string check;     // the check that failed ("crash" when the program died)
  std::string message;
  size_t sessions = 0;
  std::string scripted;  // the scripted step the failing step took ("" when none)
  std::map<std::string, size_t> firsts;  // what the walk reached, by the step that first reached it
};

struct Options {
  bool verbose = false;
  bool keep = false;
  int shrinkRuns = 40;
  bool unreached = false;
  std::string share;  // "K/N", or empty
  std::string lastStep;  // the scripted step a walk's last step takes, or empty
};

// The walk's private sound server: a session asks for it to go away ("SERVER STOP") and come back
// ("SERVER START") and waits for the effect itself.
vxtest::PrivatePulseServer* g_soundServer = nullptr;

void ServeSession(const std::string& line) {
  if (!g_soundServer) return;
  if (line == "SERVER STOP") g_soundServer->Halt();
  std::string reason;
  if (line == "SERVER START" && !g_soundServer->Resume(&reason))
    std::printf("walk: the sound server did not come back: %s\n", reason.c_str());
}

std::string Hex(const std::vector<uint64_t>& steps) {
  std::string text;
  char buffer[32];
  for (uint64_t s : steps) {
    std::snprintf(buffer, sizeof buffer, "%s%" PRIx64, text.empty() ? "" : ",", s);
    text += buffer;
  }
  return text;
}

std::vector<uint64_t> ParseList(const std::string& text, int base) {
  std::vector<uint64_t> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) values.push_back(std::strtoull(item.c_str(), nullptr, base));
  return values;
}

std::string Tail(const fs::path& file, size_t bytes) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

void RemoveWalkFolder(const fs::path& folder) {
  std::error_code ec;
  const walk::Folders f(folder);
  fs::permissions(f.readOnly, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(folder, ec);
}

// Runs the walk `steps` in a fresh folder, session after session, and merges what it reached.
Outcome Walk(const std::vector<uint64_t>& steps, const Options& options, std::set<std::string>& reached) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexor-walk-XXXXXX";
  if (!mkdtemp(pattern.data())) return {false, 0, "setup", "cannot make a folder: " + std::string(strerror(errno))};
  const fs::path folder = pattern;
  {
    std::ofstream plan(folder / "plan.txt");
    plan << Hex(steps) << "\n";
  }
  Outcome outcome;
  size_t from = 0;
  std::string after;
  std::map<size_t, std::string> scripted;  // the scripted steps taken, by step
  for (;;) {
    ++outcome.sessions;
    int out[2];
    if (pipe(out) != 0) return {false, from, "setup", "pipe"};
    const std::string fromText = std::to_string(from);
    const std::string errFile = (folder / "stderr.txt").string();
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (err >= 0) dup2(err, 2);
      std::vector<std::string> args = {"vexor_walk", "--session", folder.string(), "--from", fromText};
      if (!after.empty()) args.insert(args.end(), {"--after", after});
      if (!options.share.empty()) args.insert(args.end(), {"--share", options.share});
      if (!options.lastStep.empty()) args.insert(args.end(), {"--last-step", options.lastStep});
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv("/proc/self/exe", argv.data());
      _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char* line = nullptr;
    size_t size = 0;
    std::string last, failure;
    size_t lastStep = from;
    bool done = false, killed = false, exited = false, signalled = false;
    size_t endedAt = 0;
    while (getline(&line, &size, lines) > 0) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (options.verbose) {
        std::printf("  %s\n", text.c_str());
        std::fflush(stdout);
      }
      ServeSession(text);
      if (text.rfind("STEP ", 0) == 0) lastStep = std::strtoul(text.c_str() + 5, nullptr, 10);
      if (text.rfind("SCRIPTED ", 0) == 0) {
        std::istringstream fields(text.substr(9));
        size_t at = 0;
        std::string kind;
        fields >> at >> kind;
        scripted[at] = kind;
      }
      if (text.rfind("FAIL ", 0) == 0 && failure.empty()) failure = text.substr(5);
      if (text == "DONE") done = true;
      if (text.rfind("KILL ", 0) == 0) killed = true, endedAt = std::strtoul(text.c_str() + 5, nullptr, 10);
      if (text.rfind("EXIT ", 0) == 0) exited = true, endedAt = std::strtoul(text.c_str() + 5, nullptr, 10);
      if (text.rfind("ENDED ", 0) == 0) exited = signalled = true, endedAt = std::strtoul(text.c_str() + 6, nullptr, 10);
      last = text;
    }
    free(line);
    fclose(lines);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!failure.empty()) {
      std::istringstream fields(failure);
      fields >> outcome.step >> outcome.check;
      std::getline(fields >> std::ws, outcome.message);
      outcome.ok = false;
      if (auto it = scripted.find(outcome.step); it != scripted.end()) outcome.scripted = it->second;
    } else if (killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
      from = endedAt + 1;
      after = "kill";
      continue;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && (done || exited)) {
      if (!done) {
        from = endedAt + 1;
        after = signalled ? "signal" : "exit";
        continue;
      }
    } else {
      outcome.ok = false;
      outcome.step = lastStep + (last.rfind("STEP ", 0) == 0 ? 1 : 0);
      outcome.check = "crash";
      outcome.message = (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                              : "exit code " + std::to_string(WEXITSTATUS(status))) +
                        "; its last words:\n" + Tail(folder / "stderr.txt", 4000);
    }
    break;
  }
  std::ifstream in(folder / "reached.txt");
  for (std::string line; std::getline(in, line);)
    if (const size_t space = line.find(' '); space != std::string::npos) {
      const std::string item = line.substr(space + 1);
      reached.insert(item);
      outcome.firsts.emplace(item, std::strtoul(line.c_str(), nullptr, 10));
    }
  if (!outcome.ok && options.keep)
    std::printf("  (the walk's folder is kept: %s)\n", folder.c_str());
  else
    RemoveWalkFolder(folder);
  return outcome;
}

// The shortest list of steps that still fails the same check (delta debugging over the steps).
std::vector<uint64_t> Shrink(std::vector<uint64_t> failing, const std::string& check, const Options& options,
                             std::set<std::string>& reached) {
  int runs = options.shrinkRuns;
  size_t parts = 2;
  while (failing.size() >= 2 && runs > 0) {
    const size_t chunk = (failing.size() + parts - 1) / parts;
    bool reduced = false;
    for (size_t start = 0; start < failing.size() && runs > 0; start += chunk) {
      std::vector<uint64_t> candidate(failing.begin(), failing.begin() + start);
      candidate.insert(candidate.end(), failing.begin() + std::min(failing.size(), start + chunk), failing.end());
      if (candidate.empty()) continue;
      --runs;
      Options quiet;
      quiet.share = options.share;
      quiet.lastStep = options.lastStep;
      const Outcome o = Walk(candidate, quiet, reached);
      if (!o.ok && o.check == check) {
        candidate.resize(std::min(candidate.size(), o.step + 1));
        failing = candidate;
        parts = std::max<size_t>(parts - 1, 2);
        reduced = true;
        std::printf("  shrunk to %zu steps\n", failing.size());
        std::fflush(stdout);
        break;
      }
    }
    if (!reduced) {
      if (parts >= failing.size()) break;
      parts = std::min(failing.size(), parts * 2);
    }
  }
  return failing;
}

// Commands the count of reached ones is taken against: those a menu, toolbar, context menu, task link
// or key reaches, not greyed in every state, and not among those the walker never takes.
bool Counted(const resources::Command& c) {
  return (c.ways != 0 || *c.keys) && !resources::GreyedReason(c.id) && !walk::NotWalked().count(c.id);
}

// How soon a walk reached the commands it reached: the count every 50 steps and the step of the last
// new one, so that seeds and lengths can be chosen to reach them all.
void PrintProgress(const Outcome& outcome, size_t steps) {
  std::vector<size_t> at;
  size_t table = 0;
  for (const resources::Command& c : resources::Commands()) {
    if (!Counted(c)) continue;
    ++table;
    if (auto it = outcome.firsts.find("cmd " + std::to_string(c.id)); it != outcome.firsts.end()) at.push_back(it->second);
  }
  std::sort(at.begin(), at.end());
  std::string text;
  for (size_t step = 50; step < steps + 50; step += 50) {
    const size_t by = std::min(step, steps);
    const auto n = std::upper_bound(at.begin(), at.end(), by - 1) - at.begin();
    text += (text.empty() ? "" : ", ") + std::to_string(n) + " by step " + std::to_string(by);
  }
  std::printf("  commands reached of %zu: %s; the last new one at step %zu\n", table, text.c_str(),
              at.empty() ? size_t{0} : at.back());
}

// Reports a walk: true when it passed.
bool Report(const std::string& name, const std::vector<uint64_t>& steps, const std::string& replay,
            const Options& options, std::set<std::string>& reached) {
  std::printf("walk %s: %zu steps\n", name.c_str(), steps.size());
  std::fflush(stdout);
  const Outcome outcome = Walk(steps, options, reached);
  PrintProgress(outcome, outcome.ok ? steps.size() : outcome.step);
  if (outcome.ok) {
    std::printf("  passed (%zu sessions)\n", outcome.sessions);
    return true;
  }
  std::printf("  FAILED at step %zu, check \"%s\": %s\n  replay: scripts/walk.sh %s\n", outcome.step,
              outcome.check.c_str(), outcome.message.c_str(), replay.c_str());
  std::fflush(stdout);
  std::vector<uint64_t> failing(steps.begin(), steps.begin() + std::min(steps.size(), outcome.step + 1));
  Options shrinking = options;
  // The failing step is the last of the walk cut after it: a scripted one it took stays its last.
  // One that failed in a step of its own draw keeps that step last: a walk cut before a scripted
  // step falls due would otherwise take the scripted step there instead (--last-step none).
  shrinking.lastStep = outcome.scripted.empty() ? "none" : outcome.scripted;
  if (options.shrinkRuns > 0) failing = Shrink(failing, outcome.check, shrinking, reached);
  std::printf("  shortest failing walk (%zu steps): scripts/walk.sh --replay %s%s%s\n", failing.size(),
              Hex(failing).c_str(), options.share.empty() ? "" : (" --share " + options.share).c_str(),
              shrinking.lastStep.empty() ? "" : (" --last-step " + shrinking.lastStep).c_str());
  return false;
}

// Up to this many unreached commands are named without --unreached.
constexpr size_t kUnreachedNamed = 20;

// Commands and dialog buttons reached, against the command table: every command a menu, toolbar,
// context menu, task link or key reaches, except those greyed in every state and those the walker
// never takes (counted apart, each with its reason).
// Returns the number of commands none reached.
size_t PrintReached(const std::set<std::string>& reached, bool listUnreached) {
  std::set<unsigned> commands;
  std::set<std::string> buttons;
  for (const std::string& item : reached) {
    if (item.rfind("cmd ", 0) == 0) commands.insert(std::strtoul(item.c_str() + 4, nullptr, 10));
    if (item.rfind("button ", 0) == 0) buttons.insert(item.substr(7));
  }
  size_t table = 0, hit = 0, notWalked = 0;
  std::vector<std::string> missed;
  for (const resources::Command& c : resources::Commands()) {
    if ((c.ways == 0 && !*c.keys) || resources::GreyedReason(c.id)) continue;
    if (auto it = walk::NotWalked().find(c.id); it != walk::NotWalked().end()) {
      ++notWalked;
      if (listUnreached)
        std::printf("  not walked: %u %s (%s)\n", c.id, resources::CommandMenuText(c.id).c_str(), it->second);
      continue;
    }
    ++table;
    if (commands.count(c.id))
      ++hit;
    else
      missed.push_back(std::to_string(c.id) + " " + resources::CommandMenuText(c.id));
  }
  // A short list is named always, so that a run's log says which commands a walk missed.
  if (listUnreached || missed.size() <= kUnreachedNamed)
    for (const std::string& m : missed) std::printf("  unreached: %s\n", m.c_str());
  std::printf("reached %zu of %zu commands (%zu more the walker never takes: they hand over to a printer, a browser, "
              "a file manager or a web server), %zu dialog buttons\n",
              hit, table, notWalked, buttons.size());
  return missed.size();
}

// What a walk reached, one item a line ("cmd <id>", "button <dialog>|<text>"), for --merge.
bool WriteReached(const std::set<std::string>& reached, const std::string& file) {
  std::ofstream out(file, std::ios::trunc);
  for (const std::string& item : reached) out << item << "\n";
  out.close();
  return static_cast<bool>(out);
}

// Counts the files several walks wrote together: 1 when a file is missing or a command none reached.
int Merge(const std::string& files) {
  std::set<std::string> reached;
  bool complete = true;
  std::stringstream list(files);
  for (std::string file; std::getline(list, file, ',');) {
    if (file.empty()) continue;
    std::ifstream in(file);
    if (!in) {
      std::printf("merge: no file %s (did its walk run?)\n", file.c_str());
      complete = false;
      continue;
    }
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) reached.insert(line);
  }
  const size_t missed = PrintReached(reached, true);
  return complete && missed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto value = [&](const std::string& name) -> std::string {
    for (size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == name) return args[i + 1];
    return {};
  };
  auto flag = [&](const std::string& name) { return std::find(args.begin(), args.end(), name) != args.end(); };

  if (flag("--second-instance"))
    return walk::RunSecondInstance(value("--second-instance"),
                                   static_cast<unsigned>(std::strtoul(value("--look").c_str(), nullptr, 10)),
                                   value("--hold-library-save"));
  if (flag("--merge")) return Merge(value("--merge"));
  if (flag("--session")) {
    walk::EnterOwnMounts();
    SessionArgs session;
    session.folder = value("--session");
    session.from = std::strtoul(value("--from").c_str(), nullptr, 10);
    session.restartedAfter = value("--after");
    walk::ParseShare(value("--share"), &session.shareK, &session.shareN);
    session.lastStep = value("--last-step");
    std::ifstream plan(session.folder / "plan.txt");
    std::string text;
    std::getline(plan, text);
    session.steps = ParseList(text, 16);
    return walk::RunSession(session);
  }

  Options options;
  options.verbose = flag("--verbose");
  options.keep = flag("--keep");
  options.unreached = flag("--unreached");
  if (flag("--shrink-runs")) options.shrinkRuns = std::atoi(value("--shrink-runs").c_str());
  options.share = value("--share");
  options.lastStep = value("--last-step");
  if (unsigned k = 0, n = 0; !options.share.empty() && !walk::ParseShare(options.share, &k, &n)) {
    std::printf("walk: --share takes K/N with 1 <= K <= N, not %s\n", options.share.c_str());
    return 2;
  }
  const std::string shareArg = options.share.empty() ? "" : " --share " + options.share;
  const int steps = flag("--steps") ? std::atoi(value("--steps").c_str()) : 60;

  // Sound goes to a private PulseAudio server with a null sink, shared by the sessions.
  vxtest::PrivatePulseServer pulse;
  std::string reason;
  if (pulse.Start(&reason)) {
    pulse.UseFromThisProcess();
    g_soundServer = &pulse;
  } else {
    std::printf("walk: no private sound server (%s); sound commands meet no device\n", reason.c_str());
  }

  std::set<std::string> reached;
  bool passed = true;
  if (flag("--replay")) {
    const std::vector<uint64_t> plan = ParseList(value("--replay"), 16);
    const std::string lastArg = options.lastStep.empty() ? "" : " --last-step " + options.lastStep;
    passed = Report("replay", plan, "--replay " + value("--replay") + shareArg + lastArg, options, reached);
  } else {
    std::vector<uint64_t> seeds = flag("--seeds") ? ParseList(value("--seeds"), 10)
                                                  : std::vector<uint64_t>{std::strtoull(value("--seed").c_str(), nullptr, 10)};
    for (uint64_t seed : seeds) {
      const std::string replay = "--seed " + std::to_string(seed) + " --steps " + std::to_string(steps) + shareArg;
      passed = Report("seed " + std::to_string(seed), walk::StepSeeds(seed, steps), replay, options, reached) && passed;
    }
  }
  PrintReached(reached, options.unreached);
  if (flag("--reached-file") && !WriteReached(reached, value("--reached-file"))) {
    std::printf("walk: cannot write %s\n", value("--reached-file").c_str());
    return 1;
  }
  return passed ? 0 : 1;
}
