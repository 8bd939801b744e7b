#pragma once
// Hidden working copies beside a file being saved (".vxtmp1_song.wav", ".song_vxsave1.wav"): the
// save writes the copy and renames it over the target only when complete. A save killed half way
// leaves its copy behind, up to the size of the whole file; these are found and removed again at the
// next save of the same target and at the next start of the program.
//
// Every copy is listed in a journal with the process that made it (its id and start time) for as
// long as its WorkingCopy lives, so that no sweep, in this process or another instance, removes a
// copy a running save still writes, even when the save recreates the file under the same name.
#include <filesystem>
#include <string>

namespace platform {

class WorkingCopy {
 public:
  WorkingCopy() = default;
  // Removes the abandoned copies of the same pattern, then creates
  // "<folder>/<prefix><n><suffix>" exclusively for the first free n and lists it in the journal. Empty when no copy could be made (errno tells why).
  static WorkingCopy Create(const std::filesystem::path& folder, const std::string& prefix, const std::string& suffix);
  ~WorkingCopy();
  WorkingCopy(WorkingCopy&& other) noexcept;
  WorkingCopy& operator=(WorkingCopy&& other) noexcept;
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;

  bool Empty() const { return m_path.empty(); }
  const std::string& Path() const { return m_path; }

 private:
  void Release();
  std::string m_path;
};

// Removes "<folder>/<prefix><digits><suffix>" files (and their ".pkf" peak files) that no running
// save owns.
void RemoveStaleWorkingCopies(const std::filesystem::path& folder, const std::string& prefix,
                              const std::string& suffix);

// At start: removes the copies that the journal lists for processes no longer running.
void RemoveAbandonedWorkingCopies();

// Where the journal lives (a private file of the user's cache folder); tests point it elsewhere.
std::filesystem::path WorkingCopyJournal();
void SetWorkingCopyJournal(const std::filesystem::path& path);

}  // namespace platform
