#pragma once
// The file and folder layout of a data disc: a tree of nodes with their three names (the source
// path, the Joliet name shown to the user, the ISO 9660 name), sizes and totals, names made unique
// on collision, sessions imported from a multisession disc, and the ISO 9660/Joliet image built
// from it through libisofs (anew for every burn).
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cd/BurnerBackend.h"

namespace cd {

inline constexpr int kTreeAdding = 0;     // a node is being added (its name)
inline constexpr int kTreeRefused = 2;    // a path cannot be added
inline constexpr int kTreeCollision = 3;  // a name was changed to be unique (the new name)
inline constexpr size_t kJolietNameLength = 64;

struct DataDiscNode {
  std::string sourcePath;  // the file on disk; "/dir/name" on the disc for an imported node; empty for a new folder
  std::string name;        // the Joliet name shown in the layout
  std::string isoName;     // the ISO 9660 name ("NAME.EXT;1"; folders without version)
  bool folder = false;
  bool imported = false;
  int64_t size = 0;  // bytes of a file
  DataDiscNode* parent = nullptr;
  std::vector<std::unique_ptr<DataDiscNode>> children;

  // The file size, or for a folder the sum of the file sizes below it.
  int64_t TotalSize() const;
};

// Folders before files; within each kind the names compare byte by byte.
bool CompareNodes(const DataDiscNode& a, const DataDiscNode& b);
// True when one of the folder's children is shown with exactly that name.
bool NameExists(const DataDiscNode& folder, const std::string& name);
// The folder new items go into: the caret's node when it is a folder, else its parent (null: root).
DataDiscNode* GetTargetFolder(DataDiscNode* caret, DataDiscNode* root);

// The collision renames. The counter is process-wide (starting at 1, one step per rename).
std::string RenameIsoCollision(const std::string& isoName);
std::string RenameJolietCollision(const std::string& name, std::time_t now);
void ResetCollisionCounterForTests();
// The ISO 9660 name of a file or folder name (upper case, d-characters, 30 characters, ";1" for files).
std::string IsoNameFor(const std::string& name, bool folder);
// A name cut to 64 characters (UTF-8 sequences kept whole).
std::string JolietNameFor(const std::string& name);

// An image built from a layout, ready to be written: libisofs's source in libburn's type.
class BuiltImage {
 public:
  BuiltImage(burn::burn_source* source, int64_t sizeBytes) : m_source(source), m_size(sizeBytes) {}
  ~BuiltImage();
  BuiltImage(const BuiltImage&) = delete;
  BuiltImage& operator=(const BuiltImage&) = delete;
  burn::burn_source* Source() const { return m_source; }
  int64_t SizeBytes() const { return m_size; }
  // Stops the image production (the write then fails or ends as cancelled).
  void Cancel();

 private:
  burn::burn_source* m_source;
  int64_t m_size;
};

struct ImageIdentity {
  std::string volumeLabel;  // the volume id
  std::string ownerText;    // publisher
  std::string applicationText;
};

class DataDiscLayout {
 public:
  using TreeCallback = std::function<void(int reason, const std::string& name)>;
  using Clock = std::function<std::time_t()>;
  enum class AddResult { Added, NameExists, Refused, Aborted };

  DataDiscLayout();
  ~DataDiscLayout();

  void SetJoliet(bool joliet) { m_joliet = joliet; }
  bool Joliet() const { return m_joliet; }
  void SetTreeCallback(TreeCallback callback) { m_callback = std::move(callback); }
  void SetClock(Clock clock) { m_clock = std::move(clock); }
  // Polled while folders are added; a set flag ends the adding and removes the half-added node.
  void SetAbortFlag(const std::atomic<int32_t>* abort) { m_abort = abort; }

  // An empty layout for a disc that already holds `usedBytes`.
  void CreateLayout(int64_t usedBytes);
  // The layout of the session at `startBlock` of the disc in `device` (its files become imported
  // nodes, their bytes already counted in `usedBytes`).
  BurnError ImportSession(IBurnerDevice& device, int64_t startBlock, int64_t usedBytes);

  DataDiscNode& Root() { return *m_root; }
  const DataDiscNode& Root() const { return *m_root; }

  // Adds a file, or a folder with everything below it, from disk (Add Files, Add Folder).
  AddResult AddPath(DataDiscNode& target, const std::string& path, DataDiscNode** added = nullptr);
  // New Folder: an empty folder without source.
  AddResult NewFolder(DataDiscNode& target, const std::string& name, DataDiscNode** added = nullptr);
  // Removes a node and what is below it; layout bytes shrink unless it was imported.
  bool Remove(DataDiscNode& node);
  // Everything, imported sessions too; the layout size goes back to the session's.
  void RemoveAll();
  void Sort(DataDiscNode& from);

  // Totals. Recount counts files and folders anew over the whole tree.
  void UpdateTotals(bool recount);
  int64_t LayoutBytes() const { return m_layoutBytes; }
  int64_t SessionBytes() const { return m_sessionBytes; }
  int Files() const { return m_files; }
  int Folders() const { return m_folders; }
  std::string SizeText() const;  // "%.2f MB"
  // Increases with every change; a burn never reuses an image built for an older layout.
  uint64_t Revision() const { return m_revision; }

  // Builds the image for a session starting at `startBlock`. An imported session is read again
  // from `device` and continued.
  std::unique_ptr<BuiltImage> BuildImage(int64_t startBlock, const ImageIdentity& identity, IBurnerDevice* device,
                                         BurnError& error) const;

 private:
  DataDiscNode* AddNode(DataDiscNode& parent, std::unique_ptr<DataDiscNode> node);
  AddResult AddFromDisk(DataDiscNode& parent, const std::string& path, const std::string& name, DataDiscNode** added);
  bool Aborted() const { return m_abort && m_abort->load() != 0; }
  void Changed() { ++m_revision; }

  std::unique_ptr<DataDiscNode> m_root;
  bool m_joliet = true;
  TreeCallback m_callback;
  Clock m_clock;
  const std::atomic<int32_t>* m_abort = nullptr;
  int64_t m_layoutBytes = 0, m_sessionBytes = 0;
  int m_files = 0, m_folders = 0;
  uint64_t m_revision = 0;
  // The imported session: where it starts, and imported paths the user removed.
  std::optional<int64_t> m_importBlock;
  std::vector<std::string> m_removedImports;
};

// The space check before a burn: the question 385 text when the layout needs more MiB than the
// disc has (free + used), else nothing.
std::optional<std::string> SpaceQuestion(int64_t layoutBytes, int64_t freeBytes, int64_t usedBytes,
                                         int32_t capacitySeconds);

}  // namespace cd
