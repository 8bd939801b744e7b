/*
 * Keeps the tree of files and folders meant for a data disc and turns it into an ISO 9660 image,
 * with Joliet names if wanted, that libburn can read as a source. CreateLayout or ImportSession
 * starts a tree, the add and remove calls edit it while keeping names unique and the size current,
 * and BuildImage translates it into libisofs nodes. Imported entries are only a copy for display
 * and editing: BuildImage imports the old session afresh, drops the removed paths and adds what is
 * new. The device must therefore be at hand again when an imported layout is built.
 */
#include "cd/DataDiscLayout.h"

#include <stdint.h>  // libisofs.h needs the fixed-width types first

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/Strings.h"
#include "resources/StringTable.h"

namespace cd {
namespace {

namespace fs = std::filesystem;

constexpr size_t kIsoNameLength = 30;  // ISO 9660 level 2: name and extension together

// One counter for the whole process, so renamed ISO names keep counting up across folders and
// layouts.
std::atomic<int>& CollisionCounter() {
  static std::atomic<int> counter{1};
  return counter;
}

bool StartLibisofs() {
  if (iso_init() < 0) return false;
  // Names are UTF-8 on this platform, whatever the process locale says.
  iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
  // Nothing is queued or printed by libisofs itself; failures reach the caller through return
  // codes and IsoFailure.
  iso_set_msgs_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"), const_cast<char*>("vexor: "));
  return true;
}

// The static runs the start once, even with several threads, and remembers a failure: later calls
// return false without another try.
bool EnsureLibisofs() {
  static const bool started = StartLibisofs();
  return started;
}

// The extension of a name for the collision renames: from a "." within the last five characters.
size_t ExtensionStart(const std::string& name) {
  // The count includes the dot: "a.jpeg" has its extension at 1 (6 - 1 = 5), while "a.config" (8 -
  // 1 = 7) counts as having none and gives its full length.
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && name.size() - dot <= 5 ? dot : name.size();
}

// libisofs reads an imported session block by block through the open device.
struct DeviceSource {
  // Borrowed: SourceFree deletes this wrapper but not the device, which must outlive the source.
  IBurnerDevice* device;
};

// Opening and closing do nothing here, as the device's state belongs to its owner.
int SourceOpen(IsoDataSource*) { return ISO_SUCCESS; }
int SourceClose(IsoDataSource*) { return ISO_SUCCESS; }
int SourceRead(IsoDataSource* src, uint32_t lba, uint8_t* buffer) {
  auto* data = static_cast<DeviceSource*>(src->data);
  return data->device->ReadDataBlocks(lba, 1, buffer).Failed() ? ISO_DATA_SOURCE_FAILURE : ISO_SUCCESS;
}
void SourceFree(IsoDataSource* src) { delete static_cast<DeviceSource*>(src->data); }

IsoDataSource* MakeDeviceSource(IBurnerDevice& device) {
  // libisofs releases this struct with free() once the last reference is gone, so it has to come
  // from the C allocator; the data behind it goes through SourceFree.
  auto* src = static_cast<IsoDataSource*>(std::calloc(1, sizeof(IsoDataSource)));
  src->version = 0;
  src->refcount = 1;
  src->open = SourceOpen;
  src->close = SourceClose;
  src->read_block = SourceRead;
  src->free_data = SourceFree;
  src->data = new DeviceSource{&device};
  return src;
}

// Imports the session at `block` into `image`; libisofs's error code (< 0) on failure.
int ImportInto(IsoImage* image, IBurnerDevice& device, int64_t block) {
  IsoDataSource* src = MakeDeviceSource(device);
  IsoReadOpts* opts = nullptr;
  iso_read_opts_new(&opts, 0);
  iso_read_opts_set_start_block(opts, static_cast<uint32_t>(block));
  // Joliet names are taken where the session has them, so that the tree shows the long names and
  // not the shortened ISO ones.
  iso_read_opts_set_preferjoliet(opts, 1);
  const int result = iso_image_import(image, src, opts, nullptr);
  iso_read_opts_free(opts);
  // Drops the reference that MakeDeviceSource set up with refcount 1.
  iso_data_source_unref(src);
  return result;
}

BurnError IsoFailure(int code, const std::string& what) {
  return BurnError::Make(kBurnFailed, what + ": " + iso_error_to_msg(code), code);
}

// Copies a libisofs directory into the model, depth first. The prefix starts as "", so sourcePath
// becomes an absolute path within the image, such as "/DOCS/A.TXT"; Remove stores that path and
// BuildImage looks it up again.
void ModelFromIso(IsoDir* dir, DataDiscNode& parent, const std::string& prefix) {
  IsoDirIter* iter = nullptr;
  if (iso_dir_get_children(dir, &iter) < 0) return;
  IsoNode* child = nullptr;
  // Both the end of the directory (0) and an error (below 0) end the loop. The children belong to
  // the image and are not released here, only the iterator is.
  while (iso_dir_iter_next(iter, &child) == 1) {
    auto node = std::make_unique<DataDiscNode>();
    node->name = iso_node_get_name(child);
    node->sourcePath = prefix + "/" + node->name;
    node->imported = true;
    node->parent = &parent;
    const IsoNodeType type = iso_node_get_type(child);
    node->folder = type == LIBISO_DIR;
    node->isoName = IsoNameFor(node->name, node->folder);
    // The cast is valid only after the type check; links and special nodes get no size from here.
    if (type == LIBISO_FILE) node->size = iso_file_get_size(reinterpret_cast<IsoFile*>(child));
    if (node->folder) ModelFromIso(reinterpret_cast<IsoDir*>(child), *node, node->sourcePath);
    parent.children.push_back(std::move(node));
  }
  iso_dir_iter_free(iter);
}

}  // namespace

int64_t DataDiscNode::TotalSize() const {
  if (!folder) return size;
  int64_t total = 0;
  for (const auto& c : children) total += c->TotalSize();
  return total;
}

// Folders come before files, then names go by byte value, so "Z" sorts before "a".
bool CompareNodes(const DataDiscNode& a, const DataDiscNode& b) {
  if (a.folder != b.folder) return a.folder;
  return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
}

bool NameExists(const DataDiscNode& folder, const std::string& name) {
  for (const auto& c : folder.children)
    if (c->name == name) return true;
  return false;
}

// A selected file stands for the folder it lies in; without a selection the root is the target.
DataDiscNode* GetTargetFolder(DataDiscNode* caret, DataDiscNode* root) {
  if (!caret) return root;
  if (caret->folder) return caret;
  return caret->parent ? caret->parent : root;
}

// Puts the next counter value between base and extension. With the counter at 1, "README.TXT;1"
// becomes "README1.TXT;1"; then "LONGFILENAME.TXT;1" is cut to seven characters and becomes
// "LONGFIL2.TXT;1".
std::string RenameIsoCollision(const std::string& isoName) {
  std::string name = isoName;
  while (name.size() < 2) name += '0';
  std::string version;
  // The version is set aside first; left in place it would count as part of the extension.
  if (name.size() >= 2 && name[name.size() - 2] == ';') {
    version = name.substr(name.size() - 2);
    name.resize(name.size() - 2);
  }
  const size_t ext = ExtensionStart(name);
  std::string base = name.substr(0, ext);
  if (base.size() > 8) base.resize(7);
  return base + std::to_string(CollisionCounter()++) + name.substr(ext) + version;
}

// Puts the time between base and extension: "notes.txt" becomes "notes_", the time text and
// ".txt", with blanks and colons turned into "_", so 10:05:09 reads 10_05_09. A second call within
// the same second adds the stamp once more, so the name still changes.
std::string RenameJolietCollision(const std::string& name, std::time_t now) {
  const size_t ext = ExtensionStart(name);
  char text[64] = {0};
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);  // the ctime text without its line feed
  std::string tail = std::string("_") + text + name.substr(ext);
  while (!tail.empty() && static_cast<unsigned char>(tail.back()) < 33) tail.pop_back();
  // Without the unsigned cast, the bytes of UTF-8 characters could be negative and would be
  // replaced too.
  for (char& c : tail)
    if (static_cast<unsigned char>(c) < 33 || c == ':') c = '_';
  return name.substr(0, ext) + tail;
}

void ResetCollisionCounterForTests() { CollisionCounter() = 1; }

// Works byte by byte, so a character of two UTF-8 bytes turns into two underscores. Files get the
// version ";1", folders do not; a folder's dots become "_" as well, since it has no extension.
std::string IsoNameFor(const std::string& name, bool folder) {
  auto clean = [](std::string s) {
    for (char& c : s) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      else if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) c = '_';
    }
    return s;
  };
  if (folder) {
    std::string n = clean(name);
    if (n.size() > kIsoNameLength + 1) n.resize(kIsoNameLength + 1);
    return n.empty() ? "_" : n;
  }
  const size_t dot = name.rfind('.');
  std::string base = clean(name.substr(0, dot));
  std::string ext = dot == std::string::npos ? std::string() : clean(name.substr(dot + 1));
  if (ext.size() > 8) ext.resize(8);
  // The dot counts towards the 30 characters: with "TXT" the base has room for 30 - 4 = 26. A name
  // such as ".profile" has an empty base and becomes "_.PROFILE;1".
  const size_t room = kIsoNameLength - (ext.empty() ? 0 : ext.size() + 1);
  if (base.size() > room) base.resize(room);
  if (base.empty()) base = "_";
  return base + (ext.empty() ? "" : "." + ext) + ";1";
}

// Counts characters by their UTF-8 lead byte, so the cut never falls inside a well-formed one; the
// final min guards against a last sequence that is shorter than its lead byte says.
std::string JolietNameFor(const std::string& name) {
  size_t chars = 0, i = 0;
  while (i < name.size() && chars < kJolietNameLength) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++chars;
  }
  return name.substr(0, std::min(i, name.size()));
}

BuiltImage::~BuiltImage() {
  if (m_source) burn::burn_source_free(m_source);
}

void BuiltImage::Cancel() {
  // A burn source may come without a cancel function, hence the second test.
  if (m_source && m_source->cancel) m_source->cancel(m_source);
}

DataDiscLayout::DataDiscLayout() : m_root(std::make_unique<DataDiscNode>()) {
  m_root->folder = true;
  m_clock = [] { return std::time(nullptr); };
  // A failed start is not reported here; BuildImage asks again and turns it into an error.
  EnsureLibisofs();
}

DataDiscLayout::~DataDiscLayout() = default;

// Starts an empty tree on a disc that already holds usedBytes. They count towards the layout's
// size and are the figure RemoveAll returns to.
void DataDiscLayout::CreateLayout(int64_t usedBytes) {
  m_root->children.clear();
  m_importBlock.reset();
  m_removedImports.clear();
  m_files = m_folders = 0;
  m_layoutBytes = usedBytes;
  m_sessionBytes = m_layoutBytes;
  Changed();
  UpdateTotals(false);
}

// The image serves only to fill the tree and is released at once. If the import fails, the layout
// stays empty and without an import block, as CreateLayout left it.
BurnError DataDiscLayout::ImportSession(IBurnerDevice& device, int64_t startBlock, int64_t usedBytes) {
  CreateLayout(usedBytes);
  IsoImage* image = nullptr;
  if (iso_image_new("IMPORT", &image) < 0) return BurnError::Make(kBurnFailed, "Cannot create an image");
  const int result = ImportInto(image, device, startBlock);
  if (result < 0) {
    iso_image_unref(image);
    return IsoFailure(result, "Cannot read the session");
  }
  ModelFromIso(iso_image_get_root(image), *m_root, "");
  iso_image_unref(image);
  // Set only after a successful import: its presence is what makes BuildImage import the session
  // again.
  m_importBlock = startBlock;
  m_sessionBytes = m_layoutBytes;
  Changed();
  UpdateTotals(true);
  return {};
}

// Takes ownership and returns the placed node. Both names are made unique among the siblings, each
// by its own rule, since two distinct long names can shrink to the same ISO name. Counts and sizes
// are left to the caller.
DataDiscNode* DataDiscLayout::AddNode(DataDiscNode& parent, std::unique_ptr<DataDiscNode> node) {
  node->parent = &parent;
  while (NameExists(parent, node->name)) {
    node->name = RenameJolietCollision(node->name, m_clock());
    if (m_callback) m_callback(kTreeCollision, node->name);
  }
  auto isoTaken = [&](const std::string& iso) {
    return std::any_of(parent.children.begin(), parent.children.end(),
                       [&](const auto& c) { return c->isoName == iso; });
  };
  while (isoTaken(node->isoName)) {
    node->isoName = RenameIsoCollision(node->isoName);
    if (m_callback) m_callback(kTreeCollision, node->isoName);
  }
  parent.children.push_back(std::move(node));
  Changed();
  return parent.children.back().get();
}

DataDiscLayout::AddResult DataDiscLayout::AddFromDisk(DataDiscNode& parent, const std::string& path,
                                                      const std::string& name, DataDiscNode** added) {
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(path, ec);
  const fs::file_status target = fs::status(path, ec);
  // A folder reached through a link could contain itself; files behind links are taken.
  const bool folder = fs::is_directory(target) && !fs::is_symlink(link);
  if (ec || (!folder && !fs::is_regular_file(target))) {
    if (m_callback) m_callback(kTreeRefused, name);
    return AddResult::Refused;
  }
  if (m_callback) m_callback(kTreeAdding, name);
  auto node = std::make_unique<DataDiscNode>();
  node->sourcePath = path;
  node->name = JolietNameFor(name);
  node->folder = folder;
  node->isoName = IsoNameFor(node->name, folder);
  // The target's size is taken, as file_size follows links.
  if (!folder) node->size = static_cast<int64_t>(fs::file_size(path, ec));
  DataDiscNode* placed = AddNode(parent, std::move(node));
  // Handed out before the folder's contents are walked, so that AddPath can find and remove the
  // folder after an abort.
  if (added) *added = placed;
  if (!folder) {
    m_layoutBytes += placed->size;
    ++m_files;
    return AddResult::Added;
  }
  ++m_folders;
  std::vector<fs::path> entries;
  // A folder that may not be read is kept as an empty one.
  for (const auto& entry : fs::directory_iterator(path, fs::directory_options::skip_permission_denied, ec))
    entries.push_back(entry.path());
  // The file system lists entries in no fixed order; sorting makes the tree and the collision
  // renames repeatable.
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    if (Aborted()) return AddResult::Aborted;
    // Only an abort ends the walk. A refused entry has been reported through the callback and is
    // passed over.
    if (AddFromDisk(*placed, entry.string(), entry.filename().string(), nullptr) == AddResult::Aborted)
      return AddResult::Aborted;
  }
  // Catches an abort that arrives during the last entry or in an empty folder.
  return Aborted() ? AddResult::Aborted : AddResult::Added;
}

// A name already in the target is turned down here instead of renamed, so the caller can react.
// Trailing slashes go first, because "/music/" would otherwise give an empty file name.
DataDiscLayout::AddResult DataDiscLayout::AddPath(DataDiscNode& target, const std::string& path, DataDiscNode** added) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::string name = fs::path(trimmed).filename().string();
  if (NameExists(target, name)) return AddResult::NameExists;
  const int64_t bytes = m_layoutBytes;
  const int files = m_files, folders = m_folders;
  DataDiscNode* placed = nullptr;
  const AddResult result = AddFromDisk(target, trimmed, name, &placed);
  if (result == AddResult::Aborted && placed) {
    // A cancelled folder leaves nothing of itself behind.
    auto& kids = target.children;
    // Erasing the node frees its whole subtree; the totals saved before the walk are then put
    // back, since they had grown with each file.
    kids.erase(std::remove_if(kids.begin(), kids.end(), [&](const auto& c) { return c.get() == placed; }), kids.end());
    placed = nullptr;
    m_layoutBytes = bytes;
    m_files = files;
    m_folders = folders;
  }
  if (added) *added = placed;
  UpdateTotals(false);
  return result;
}

DataDiscLayout::AddResult DataDiscLayout::NewFolder(DataDiscNode& target, const std::string& name,
                                                    DataDiscNode** added) {
  if (NameExists(target, name)) return AddResult::NameExists;
  auto node = std::make_unique<DataDiscNode>();
  node->name = JolietNameFor(name);
  node->folder = true;
  node->isoName = IsoNameFor(node->name, true);
  DataDiscNode* placed = AddNode(target, std::move(node));
  ++m_folders;
  if (added) *added = placed;
  UpdateTotals(false);
  return AddResult::Added;
}

// The root cannot be removed. The node is destroyed here, so references to it or its children are
// invalid afterwards.
bool DataDiscLayout::Remove(DataDiscNode& node) {
  if (&node == m_root.get() || !node.parent) return false;
  // An imported entry's path is noted, as the next import would bring it back. Its size was never
  // added to the layout, which counts the session through usedBytes.
  if (node.imported)
    m_removedImports.push_back(node.sourcePath);
  else
    m_layoutBytes -= node.TotalSize();
  auto& kids = node.parent->children;
  kids.erase(std::remove_if(kids.begin(), kids.end(), [&](const auto& c) { return c.get() == &node; }), kids.end());
  Changed();
  UpdateTotals(true);
  return true;
}

// Forgets the imported session too, so a later BuildImage no longer imports it, while its bytes
// stay in the size.
void DataDiscLayout::RemoveAll() {
  m_root->children.clear();
  m_importBlock.reset();
  m_removedImports.clear();
  m_layoutBytes = m_sessionBytes;
  Changed();
  UpdateTotals(true);
}

// Only the owning pointers move, so node addresses held elsewhere stay valid.
void DataDiscLayout::Sort(DataDiscNode& from) {
  std::stable_sort(from.children.begin(), from.children.end(),
                   [](const auto& a, const auto& b) { return CompareNodes(*a, *b); });
  for (auto& c : from.children)
    if (c->folder) Sort(*c);
}

// With false this returns at once: the adding calls keep the counts themselves. A recount walks
// the tree, needed after an import or a removal, where whole subtrees come or go.
void DataDiscLayout::UpdateTotals(bool recount) {
  if (!recount) return;
  m_files = m_folders = 0;
  std::function<void(const DataDiscNode&)> count = [&](const DataDiscNode& n) {
    for (const auto& c : n.children) {
      if (c->folder) {
        ++m_folders;
        count(*c);
      } else {
        ++m_files;
      }
    }
  };
  count(*m_root);
}

std::string DataDiscLayout::SizeText() const {
  // Megabytes of 1048576 bytes: 1572864 bytes read "1.50 MB".
  return BurnFormat("%.2f MB", static_cast<double>(m_layoutBytes) / 1048576.0);
}

// Returns null with `error` set on failure. The order matters: import, removals, new nodes, then
// the write options. `startBlock` is where the new session begins, not where the imported one
// lies.
std::unique_ptr<BuiltImage> DataDiscLayout::BuildImage(int64_t startBlock, const ImageIdentity& identity,
                                                       IBurnerDevice* device, BurnError& error) const {
  error = {};
  if (!EnsureLibisofs()) {
    error = BurnError::Make(kBurnFailed, "libisofs cannot start");
    return nullptr;
  }
  IsoImage* image = nullptr;
  int result = iso_image_new(identity.volumeLabel.c_str(), &image);
  if (result < 0) {
    error = IsoFailure(result, "Cannot create an image");
    return nullptr;
  }
  // AddFromDisk accepts files behind links, so their contents have to go into the image, not the
  // links.
  iso_tree_set_follow_symlinks(image, 1);
  iso_image_set_publisher_id(image, identity.ownerText.c_str());
  iso_image_set_application_id(image, identity.applicationText.c_str());
  if (m_importBlock) {
    if (!device) {
      iso_image_unref(image);
      error = BurnError::Make(kBurnNotOpen, "The disc of the imported session is not open");
      return nullptr;
    }
    result = ImportInto(image, *device, *m_importBlock);
    if (result < 0) {
      iso_image_unref(image);
      error = IsoFailure(result, "Cannot read the imported session");
      return nullptr;
    }
    // The import replaces the volume label with the old session's, so it is set again.
    iso_image_set_volume_id(image, identity.volumeLabel.c_str());
    for (const std::string& path : m_removedImports) {
      IsoNode* node = nullptr;
      // A path that is no longer found, for example because its folder was removed before it, is
      // skipped.
      if (iso_tree_path_to_node(image, path.c_str(), &node) == 1 && node) iso_node_remove_tree(node, nullptr);
    }
  }

  // New nodes go in by the name the file system shows: the Joliet name, or the ISO name alone.
  std::function<int(const DataDiscNode&, IsoDir*)> add = [&](const DataDiscNode& from, IsoDir* dir) -> int {
    for (const auto& child : from.children) {
      // Cuts the version off, "A.TXT;1" to "A.TXT"; a folder's name has no ";" and stays whole.
      std::string name = m_joliet ? child->name : child->isoName.substr(0, child->isoName.rfind(';'));
      // Imported files are in the image already. Imported folders are still entered, as new files
      // may have been added below them.
      if (child->imported && !child->folder) continue;
      IsoDir* sub = nullptr;
      if (child->folder) {
        IsoNode* existing = nullptr;
        // An imported folder is reused, because libisofs refuses a second node of the same name in
        // one directory.
        if (child->imported && iso_dir_get_node(dir, name.c_str(), &existing) == 1 && existing &&
            iso_node_get_type(existing) == LIBISO_DIR) {
          sub = reinterpret_cast<IsoDir*>(existing);
        } else if (int r = iso_tree_add_new_dir(dir, name.c_str(), &sub); r < 0) {
          return r;
        }
        if (int r = add(*child, sub); r < 0) return r;
      } else {
        IsoNode* node = nullptr;
        // This records the path; the contents are read while the image is written, so the files
        // must stay in place until then.
        if (int r = iso_tree_add_new_node(image, dir, name.c_str(), child->sourcePath.c_str(), &node); r < 0) return r;
      }
    }
    return ISO_SUCCESS;
  };
  result = add(*m_root, iso_image_get_root(image));
  if (result < 0) {
    iso_image_unref(image);
    error = IsoFailure(result, "Cannot add a file to the image");
    return nullptr;
  }

  IsoWriteOpts* opts = nullptr;
  iso_write_opts_new(&opts, 0);
  iso_write_opts_set_iso_level(opts, 2);
  iso_write_opts_set_rockridge(opts, 0);
  iso_write_opts_set_joliet(opts, m_joliet ? 1 : 0);
  if (startBlock > 0 || m_importBlock) {
    // In an added session the block addresses count from the start of the disc, so libisofs must
    // know the block where it will be written.
    iso_write_opts_set_appendable(opts, 1);
    iso_write_opts_set_ms_block(opts, static_cast<uint32_t>(startBlock));
  }
  struct burn_source* source = nullptr;
  // The source keeps its own reference to the image, so options and image can be released right
  // after, whether or not this succeeds.
  result = iso_image_create_burn_source(image, opts, &source);
  iso_write_opts_free(opts);
  iso_image_unref(image);
  if (result < 0 || !source) {
    error = IsoFailure(result, "Cannot build the file system");
    return nullptr;
  }
  // libisofs declares libburn's source type outside libburn's C++ namespace: the same struct.
  auto* burnSource = reinterpret_cast<burn::burn_source*>(source);
  // BuiltImage takes over the source and frees it in its destructor.
  return std::make_unique<BuiltImage>(burnSource, static_cast<int64_t>(burnSource->get_size(burnSource)));
}

// Gives the question to ask when the layout does not fit, or nothing when it does. Both sides are
// cut to whole megabytes first. With 700 needed, 650 available and 4440 seconds, 4440 * 0.1764 is
// cut to 783 and the overburn figure is 783 - 650 = 133.
std::optional<std::string> SpaceQuestion(int64_t layoutBytes, int64_t freeBytes, int64_t usedBytes,
                                         int32_t capacitySeconds) {
  const int64_t needed = layoutBytes / 1048576;
  // A layout's size includes the used bytes from CreateLayout on, so they are added on the disc's
  // side too.
  const int64_t available = (freeBytes + usedBytes) / 1048576;
  if (available >= needed) return std::nullopt;
  // The overburn figure is never shown negative (it would print as a huge unsigned number).
  const int64_t overburn = std::max<int64_t>(0, static_cast<int64_t>(capacitySeconds * 0.1764) - available);
  const std::string format = platform::LoadString(IDS_DATA_BURN_SPACE);
  return BurnFormat(format.c_str(), static_cast<unsigned>(available), static_cast<unsigned>(overburn),
                    static_cast<unsigned>(needed));
}

}  // namespace cd
