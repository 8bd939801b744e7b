// The user's files of a walk and what the walker watches of them.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "Walk.h"
#include "document/CutList.h"
#include "support/TestWav.h"
#include "wave/SideFiles.h"

namespace walk {
namespace fs = std::filesystem;

std::vector<uint64_t> StepSeeds(uint64_t seed, int steps) {
  std::vector<uint64_t> seeds;
  uint64_t x = seed;
  for (int i = 0; i < steps; ++i) {
    // splitmix64
    uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    seeds.push_back(z ^ (z >> 31));
  }
  return seeds;
}

Folders::Folders(const fs::path& folder)
    : home(folder / "home"),
      config(home / ".config"),
      cache(home / ".cache"),
      data(home / ".local/share"),
      documents(home / "Documents"),
      temp(folder / "tmp"),
      user(home / "Music"),
      readOnly(user / "archive"),
      waveFiles(documents / "VXForensics11" / "WaveFiles") {}

bool Watched(const Folders& f, const std::string& path) {
  for (const fs::path& folder : {f.user, f.waveFiles})
    if (path.size() > folder.string().size() && path.rfind(folder.string() + "/", 0) == 0) return true;
  return false;
}

namespace {

// Noise that never repeats, so that every edit changes the bytes it reaches.
std::vector<int32_t> Noise(size_t count, uint32_t state) {
  std::vector<int32_t> samples(count);
  for (int32_t& s : samples) {
    state = state * 1664525u + 1013904223u;
    s = (static_cast<int32_t>(state >> 12) % 2000000) - 1000000;
  }
  return samples;
}

}  // namespace

void WriteWave(const fs::path& path, int channels, int rate, int bits, double seconds, uint32_t state) {
  vxtest::WavSpec spec;
  spec.channels = channels;
  spec.sampleRate = rate;
  spec.bitsPerSample = bits;
  vxtest::WriteWav(path, spec, Noise(static_cast<size_t>(seconds * rate) * channels, state));
}

namespace {

// Runs a reference tool quietly; the walk goes on without the file when the tool is missing.
void Tool(const std::string& command) {
  const std::string line = command + " >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) std::fprintf(stderr, "walk: could not make a file: %s\n", command.c_str());
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

void MakeUserFiles(const Folders& f) {
  for (const fs::path& p : {f.home, f.config, f.cache, f.data, f.documents, f.temp, f.user, f.readOnly})
    fs::create_directories(p);
  WriteWave(f.user / "interview.wav", 1, 44100, 16, 1.5, 1);
  WriteWave(f.user / "concert.wav", 2, 48000, 24, 1.0, 2);
  WriteWave(f.user / "street.wav", 2, 44100, 16, 1.2, 3);
  WriteWave(f.user / "phone call.wav", 1, 48000, 24, 0.8, 4);
  const fs::path source = f.temp / "source.wav";
  WriteWave(source, 2, 44100, 16, 1.0, 5);
  Tool("lame --quiet -b 128 --tt 'Night Song' --ta 'The Walkers' --tl 'Steps' " + Quote(source) + " " +
       Quote(f.user / "song.mp3"));
  Tool("flac --silent -T TITLE=Harbour -T ARTIST=Gulls -o " + Quote(f.user / "harbour.flac") + " " + Quote(source));
  Tool("oggenc --quiet -t Rain -a Clouds -o " + Quote(f.user / "rain.ogg") + " " + Quote(source));
  Tool("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=duration=1:size=160x120:rate=10 -f lavfi -i "
       "sine=frequency=440:duration=1 -c:v mpeg4 -c:a aac -shortest " + Quote(f.user / "clip.mp4"));
  fs::remove(source);
  {
    std::ofstream playlist(f.user / "favourites.m3u");
    playlist << "#EXTM3U\n" << (f.user / "interview.wav").string() << "\n" << (f.user / "song.mp3").string() << "\n";
  }
  // Files of the user's that are no audio: no step may touch them.
  std::ofstream(f.user / "notes.txt") << "Tape 3 starts at 00:12.\n";
  std::ofstream(f.user / "cover.jpg") << std::string(300, '\xff');
  WriteWave(f.readOnly / "original.wav", 1, 44100, 16, 0.6, 6);
  fs::permissions(f.readOnly / "original.wav", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(f.readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

// Where the run of digits in `text` from `at` ends; std::string::npos when there is none.
static size_t DigitsEnd(const std::string& text, size_t at) {
  size_t end = at;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  return end > at ? end : std::string::npos;
}

std::string HiddenCopyTarget(const std::string& name) {
  if (name.size() < 2 || name[0] != '.') return {};
  if (name.rfind(".vxtmp", 0) == 0) {
    const size_t end = DigitsEnd(name, 6);
    if (end != std::string::npos && end + 1 < name.size() && name[end] == '_') return name.substr(end + 1);
  }
  if (const size_t at = name.rfind("_vxsave"); at != std::string::npos && at > 1) {
    const size_t end = DigitsEnd(name, at + 7);
    if (end != std::string::npos && (end == name.size() || name[end] == '.'))
      return name.substr(1, at - 1) + name.substr(end);
  }
  if (const size_t at = name.rfind(".run"); at != std::string::npos && at > 1) {
    const size_t end = DigitsEnd(name, at + 4);
    if (end != std::string::npos && (end == name.size() || name[end] == '.'))
      return name.substr(1, at - 1) + name.substr(end);
  }
  return {};
}

// Working copies ("vxtmp<N>.wav", "vxt<N>_<title>.wav", with their peak files), the hidden copies
// a write makes beside the file it replaces when whole and files being written (".part"): the
// program's own, wherever they lie. A kill can leave any of them; the leftover check sees that the
// next start takes them away.
static bool IsWorkingFileName(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto digitsThen = [&lower](size_t at, char after) {
    const size_t end = DigitsEnd(lower, at);
    return end != std::string::npos && (after == 0 || (end < lower.size() && lower[end] == after));
  };
  const bool part = lower.size() > 5 && lower.compare(lower.size() - 5, 5, ".part") == 0;
  return (lower.rfind("vxtmp", 0) == 0 && digitsThen(5, 0)) || (lower.rfind("vxt", 0) == 0 && digitsThen(3, '_')) ||
         !HiddenCopyTarget(lower).empty() || part;
}

Snapshot TakeSnapshot(const Folders& f) {
  Snapshot snapshot;
  // The WaveFiles folder is there once the program made something in it (its own making of the
  // folder is no change of the user's).
  for (const fs::path& root : {f.user, f.waveFiles}) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const std::string path = it->path().string();
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0) continue;
      FileState state;
      state.mode = st.st_mode & 07777;
      if (S_ISDIR(st.st_mode)) {
        state.md5 = "<folder>";
      } else {
        // Peak files and FastEdit sessions are the program's own, kept beside the audio by design, and
        // so is a recording a session set aside when the user saved over it ("<title>_sesTmp<n>"): the
        // session names it and removes it when it ends.
        // Working copies beside the audio (a setting puts them there) are the program's too: the
        // leftover check sees that they go.
        if (it->path().extension() == ".pkf" || it->path().extension() == ".ses" ||
            it->path().filename().string().find("_sesTmp") != std::string::npos ||
            IsWorkingFileName(it->path().filename().string()))
          continue;
        QFile file(QString::fromStdString(path));
        if (file.open(QIODevice::ReadOnly)) {
          QCryptographicHash hash(QCryptographicHash::Md5);
          hash.addData(&file);
          state.md5 = hash.result().toHex().toStdString();
        } else {
          state.md5 = "<unreadable>";
        }
      }
      snapshot[path] = state;
    }
  }
  return snapshot;
}

void SaveSnapshot(const Snapshot& snapshot, const fs::path& file) {
  std::ofstream out(file.string() + ".new");
  for (const auto& [path, state] : snapshot) out << state.md5 << ' ' << state.mode << ' ' << path << '\n';
  out.close();
  fs::rename(file.string() + ".new", file);
}

Snapshot LoadSnapshot(const fs::path& file) {
  Snapshot snapshot;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    FileState state;
    fields >> state.md5 >> state.mode;
    std::string path;
    std::getline(fields >> std::ws, path);
    snapshot[path] = state;
  }
  return snapshot;
}

void EnterOwnMounts() {
  if (geteuid() != 0) return;
  // Mounts made from here on are this session's (and its children's) alone.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    std::fprintf(stderr, "walk: no mount namespace of its own (%s): the read-only folder is read-only only by its mode\n",
                 std::strerror(errno));
}

std::string MountReadOnly(const fs::path& folder) {
  if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return std::strerror(errno);
  if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    const std::string why = std::strerror(errno);
    umount2(folder.c_str(), MNT_DETACH);
    return why;
  }
  return {};
}

void HoldReadOnlyFolder(const Folders& f) {
  if (geteuid() != 0) return;
  // Root writes through any mode: evidence on a write-protected medium is what the folder stands
  // for, so it is mounted read-only as the medium would be.
  if (const std::string why = MountReadOnly(f.readOnly); !why.empty())
    std::fprintf(stderr, "walk: cannot mount %s read-only (%s)\n", f.readOnly.c_str(), why.c_str());
}

bool Untouchable(const Folders& f, const std::string& path) {
  const fs::path p(path);
  // The read-only folder holds wherever nobody can write it: by its mode for a user, by its
  // read-only mount for root (access() answers EROFS there for root too).
  if (path.rfind(f.readOnly.string(), 0) == 0 && access(f.readOnly.c_str(), W_OK) != 0) return true;
  const std::string ext = p.extension().string();
  return ext == ".txt" || ext == ".jpg";
}

namespace {

fs::path RemovedBehindBackList(const Folders& f) { return f.home.parent_path() / "removed-behind-back.txt"; }

}  // namespace

void NoteRemovedBehindBack(const Folders& f, const std::string& path) {
  std::ofstream(RemovedBehindBackList(f), std::ios::app) << path << '\n';
}

std::vector<std::string> LeftoverWorkingFiles(const Folders& f, bool sessionsAllowed, bool startCleared) {
  std::set<fs::path> removed;
  {
    std::ifstream in(RemovedBehindBackList(f));
    for (std::string line; std::getline(in, line);) removed.insert(fs::path(line).replace_extension(""));
  }
  // A FastEdit session keeps its edits in working copies it names: those stay with the session.
  std::string sessions;
  std::error_code ec;
  if (sessionsAllowed)
    for (auto it = fs::recursive_directory_iterator(f.home.parent_path(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->path().extension() == ".ses" && !it->is_directory(ec)) {
        std::ifstream in(it->path(), std::ios::binary);
        sessions.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
  auto kept = [&sessions](const fs::path& path) {
    // The session names the working copy's wave file; its peak file goes with it.
    const std::string wave = fs::path(path).replace_extension(".wav").filename().string();
    return !sessions.empty() && sessions.find("/" + wave) != std::string::npos;
  };
  std::vector<std::string> left;
  for (auto it = fs::recursive_directory_iterator(f.home.parent_path(), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    const std::string name = it->path().filename().string();
    if (IsWorkingFileName(name)) {
      if (!kept(it->path())) left.push_back(it->path().string());
    } else if (it->path().extension() == ".ses") {
      // A session without its audio file is left over whatever the mode.
      fs::path audio = it->path();
      audio.replace_extension("");
      bool hasAudio = false;
      if (it->path().parent_path().lexically_normal() == fs::path(SideFileCacheFolder()).lexically_normal()) {
        // The session of a file in a folder the user may not write lies in the cache, named by a key
        // of the file's path, and names its file inside. A start keeps it only with edits the user
        // may reopen the file with; a close may keep one without, when the settings say so.
        hasAudio = CCutList::IsSessionOfExistingWave(it->path().string(), startCleared);
      } else {
        for (const auto& sibling : fs::directory_iterator(it->path().parent_path(), ec))
          if (sibling.path().stem() == audio.filename() && sibling.path().extension() != ".ses" &&
              sibling.path().extension() != ".pkf")
            hasAudio = true;
      }
      if (!sessionsAllowed || (!hasAudio && !removed.count(audio))) left.push_back(it->path().string());
    }
  }
  return left;
}

}  // namespace walk
