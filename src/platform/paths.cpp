// The path resolver. See paths.h for the rules.
//
// Names are checked and normalised lexically first ('\' and '/' split, "." dropped, ".."
// removes the previous component), so ".." can never be used to step out of a root through a
// folder that does not exist. The normalised path must then lie inside a registered root (the
// longest root that is a prefix wins). Below the root, each component is matched on disk:
// the exact name when it exists, else the first entry (in sorted order) that is equal without
// regard to case. Roots themselves are taken as given, in their exact case. The check is on
// names: symbolic links inside a root are followed as they stand.
#include "platform/paths.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/debug_log.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxNameUnits = 4096;
constexpr size_t kMaxComponentBytes = 255;
constexpr size_t kMaxCachedDirs = 512;

struct ResolverState {
  std::mutex lock;
  fs::path base;
  fs::path overlay;
  std::vector<fs::path> roots;
};

// Never destroyed, like the listings below: threads of their own (a movie's jobs, the loader)
// can still resolve names while the static destructors run at exit.
ResolverState& resolver() {
  static ResolverState& state = *new ResolverState;
  return state;
}

fs::path Normalise(const fs::path& dir) {
  std::error_code ec;
  fs::path p = fs::absolute(dir, ec);
  if (ec) p = dir;
  p = p.lexically_normal();
  // Drop a trailing separator so that prefix tests compare whole components.
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

void AddRootLocked(ResolverState& s, const fs::path& dir) {
  fs::path p = Normalise(dir);
  if (std::find(s.roots.begin(), s.roots.end(), p) == s.roots.end()) s.roots.push_back(p);
}

// Components of `path` below `root`, or false when path is not inside root.
bool RelativeTo(const fs::path& path, const fs::path& root, std::vector<std::string>* rest) {
  auto pi = path.begin(), ri = root.begin();
  for (; ri != root.end(); ++ri, ++pi) {
    if (ri->empty()) continue;  // a trailing separator of the root
    if (pi == path.end() || *pi != *ri) return false;
  }
  rest->clear();
  for (; pi != path.end(); ++pi)
    if (!pi->empty()) rest->push_back(pi->string());
  return true;
}

bool Exists(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 || ::stat(p.c_str(), &st) == 0;
}

// Directory listings: the names of a folder's entries and their folded forms.
//
// A listing of a folder on a local file system is kept current by a change watch (inotify) set
// on the folder before it is listed: an entry created, deleted, moved in or out, or a change of
// the folder itself drops the listing and every listing below it, so that lookups answer from
// memory what the disk would answer. A watch follows the folder, not the path to it: the first
// folder of each walk (a root) is checked to be the same folder (device and inode) each time.
// Folders whose changes may come from elsewhere (network and user-space file systems), folders
// that fold case themselves, or a watch refused, are checked on disk: the exact name first, then
// a listing kept while the folder's change time stays the same (adding, removing or renaming an
// entry changes it).
struct Listing {
  timespec changed{};
  bool stable = false;   // the change time lay well in the past when listed
  bool watched = false;  // kept current by the change watch
  bool unwatchable = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::unordered_set<std::string> names;                     // watched listings only
  std::unordered_map<std::u16string, std::string> byFolded;  // first name in sorted order
};

struct ListingCache {
  std::mutex lock;
  std::unordered_map<std::string, Listing> dirs;
  int notify = -2;  // the watch descriptor set; -1 when none can be had, -2 not opened yet
  bool ended = false;  // PathResolver_EndWatches closed it
  std::unordered_map<int, std::vector<std::string>> keysByWatch;
};

ListingCache& listings() {
  static ListingCache& cache = *new ListingCache;  // never destroyed (see resolver())
  return cache;
}

std::u16string FoldAll(std::u16string s) {
  for (char16_t& c : s) c = U16_Fold(c);
  return s;
}

// Drops the listing of a folder and every listing below it.
void ForgetTreeLocked(ListingCache& cache, const std::string& key) {
  std::string below = key == "/" ? key : key + "/";
  for (auto it = cache.dirs.begin(); it != cache.dirs.end();)
    it = it->first == key || it->first.compare(0, below.size(), below) == 0 ? cache.dirs.erase(it) : std::next(it);
}

// Drops every listing and every watch (closing the descriptor set ends its watches).
void ForgetAllLocked(ListingCache& cache) {
  cache.dirs.clear();
  cache.keysByWatch.clear();
  if (cache.notify >= 0) ::close(cache.notify);
  cache.notify = -2;
}

// Applies the changes reported since the last call (once a lookup, before its walks).
void DrainLocked(ListingCache& cache) {
  if (cache.notify < 0) return;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    ssize_t n = ::read(cache.notify, buffer, sizeof buffer);
    if (n <= 0) return;  // nothing more (EAGAIN)
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event)) + event->len;
      if (event->mask & IN_Q_OVERFLOW) {
        ForgetAllLocked(cache);  // changes were lost: nothing kept can be trusted
        return;
      }
      auto keys = cache.keysByWatch.find(event->wd);
      if (keys == cache.keysByWatch.end()) continue;
      for (const std::string& key : keys->second) ForgetTreeLocked(cache, key);
      if (event->mask & IN_IGNORED) cache.keysByWatch.erase(keys);
    }
  }
}

// File systems whose every change passes through this machine's kernel, where a watch sees it.
bool LocalFileSystem(const fs::path& dir) {
  struct statfs info;
  if (::statfs(dir.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // f2fs
      return true;
    default:
      return false;
  }
}

// A folder that folds the case of names itself, where the exact name matches other cases too.
bool FoldsCase(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // unknown: checked on disk
  int flags = 0;
  bool folds = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
  ::close(fd);
  return folds;
}

// Lists dir, sorted, so that the first name of each folded form is the one kept.
bool ListInto(const fs::path& dir, Listing* listing, bool keepNames) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator di(dir, ec), end;
  if (ec) return false;
  for (; di != end; di.increment(ec)) {
    if (ec) return false;
    names.push_back(di->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& entry : names) listing->byFolded.emplace(FoldAll(Text_FromUtf8(entry)), entry);
  if (keepNames) listing->names.insert(names.begin(), names.end());
  return true;
}

// The watched listing of dir, made when it can be; null when dir must be checked on disk.
// checkSame: dir is the first folder of a walk, checked to be the folder watched.
Listing* WatchedLocked(ListingCache& cache, const fs::path& dir, const std::string& key, bool checkSame) {
  auto it = cache.dirs.find(key);
  struct stat st;
  if (it != cache.dirs.end() && it->second.watched && checkSame &&
      (::stat(dir.c_str(), &st) != 0 || st.st_dev != it->second.device || st.st_ino != it->second.inode)) {
    ForgetTreeLocked(cache, key);  // the path leads to another folder now, or to none
    it = cache.dirs.end();
  }
  if (it != cache.dirs.end()) return it->second.watched ? &it->second : nullptr;
  if (cache.dirs.size() >= kMaxCachedDirs) ForgetAllLocked(cache);
  if (cache.notify == -2) cache.notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (cache.notify < 0) return nullptr;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  Listing listing;
  if (!LocalFileSystem(dir) || FoldsCase(dir)) {
    listing.unwatchable = true;
    cache.dirs.insert_or_assign(key, std::move(listing));
    return nullptr;
  }
  int wd = ::inotify_add_watch(cache.notify, dir.c_str(),
                               IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ATTRIB | IN_ONLYDIR);
  if (wd < 0) return nullptr;  // a limit reached, or the folder gone
  std::vector<std::string>& keys = cache.keysByWatch[wd];
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  // Listed after the watch is set: a change during the listing is reported and drops it.
  if (::stat(dir.c_str(), &st) != 0 || !ListInto(dir, &listing, true)) return nullptr;
  listing.watched = true;
  listing.device = st.st_dev;
  listing.inode = st.st_ino;
  return &cache.dirs.insert_or_assign(key, std::move(listing)).first->second;
}

// Finds the entry of dir whose name equals `name` without regard to case: the exact name when
// it exists, else the first entry in sorted order with the same folded name. first: dir is the
// first folder of a walk.
bool MatchComponent(const fs::path& dir, const std::string& name, std::string* found, bool first) {
  ListingCache& cache = listings();
  std::string key = dir.string();
  std::lock_guard<std::mutex> guard(cache.lock);
  if (const Listing* watched = WatchedLocked(cache, dir, key, first)) {
    if (watched->names.count(name)) {
      *found = name;
      return true;
    }
    auto hit = watched->byFolded.find(FoldAll(Text_FromUtf8(name)));
    if (hit == watched->byFolded.end()) return false;
    *found = hit->second;
    return true;
  }
  if (Exists(dir / name)) {
    *found = name;
    return true;
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::u16string wanted = FoldAll(Text_FromUtf8(name));
  auto it = cache.dirs.find(key);
  if (it == cache.dirs.end() || !it->second.stable || it->second.changed.tv_sec != st.st_ctim.tv_sec ||
      it->second.changed.tv_nsec != st.st_ctim.tv_nsec) {
    if (cache.dirs.size() >= kMaxCachedDirs) ForgetAllLocked(cache);
    Listing listing;
    listing.unwatchable = it != cache.dirs.end() && it->second.unwatchable;
    listing.changed = st.st_ctim;
    // Two changes within one timestamp tick would look like none: a listing taken shortly
    // after a change is used once and then taken again.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    listing.stable = now.tv_sec - st.st_ctim.tv_sec > 2;
    ListInto(dir, &listing, false);
    it = cache.dirs.insert_or_assign(key, std::move(listing)).first;
  }
  auto hit = it->second.byFolded.find(wanted);
  if (hit == it->second.byFolded.end()) return false;
  *found = hit->second;
  return true;
}

// Walks the components below root. Read: every component must match. Write: matching stops
// at the first missing component; it and the rest keep the given case.
bool Walk(const fs::path& root, const std::vector<std::string>& rest, PathAccess access,
          fs::path* out) {
  fs::path p = root;
  bool matching = true;
  for (const std::string& comp : rest) {
    std::string found;
    if (matching && MatchComponent(p, comp, &found, p == root)) {
      p /= found;
    } else if (access == PathAccess::Write) {
      matching = false;
      p /= comp;
    } else {
      return false;
    }
  }
  *out = p;
  return true;
}

// Checks the name and splits it; false (with a debug line) when it is refused.
bool Split(std::u16string_view name, bool* absolute, std::vector<std::string>* parts) {
  if (name.empty()) {
    DebugLog(u"! path: empty name\n");
    return false;
  }
  if (name.size() > kMaxNameUnits) {
    DebugLog(u"! path: name too long (%d units)\n", static_cast<int>(name.size()));
    return false;
  }
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    bool badSurrogate = false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) ++i;
      else badSurrogate = true;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      badSurrogate = true;
    }
    if (c < 0x20 || c == 0x7F || badSurrogate) {
      DebugLog(u"! path: control character or broken text in name\n");
      return false;
    }
    if (c == u':') {
      std::u16string shown(name.substr(0, 64));
      DebugLog(i == 1 ? u"! path: drive letter refused: %s\n" : u"! path: ':' in name: %s\n",
               shown.c_str());
      return false;
    }
  }
  *absolute = name[0] == u'\\' || name[0] == u'/';
  std::string utf8 = Text_ToUtf8(name);
  parts->clear();
  size_t start = 0;
  while (start <= utf8.size()) {
    size_t end = utf8.find_first_of("\\/", start);
    if (end == std::string::npos) end = utf8.size();
    std::string comp = utf8.substr(start, end - start);
    if (comp.size() > kMaxComponentBytes) {
      DebugLog(u"! path: component too long\n");
      return false;
    }
    if (!comp.empty() && comp != ".") parts->push_back(comp);
    start = end + 1;
  }
  return true;
}

}  // namespace

void PathResolver_Reset() {
  ResolverState& s = resolver();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.base.clear();
    s.overlay.clear();
    s.roots.clear();
  }
  ListingCache& cache = listings();
  std::lock_guard<std::mutex> guard(cache.lock);
  if (cache.notify == -1 && cache.ended) cache.notify = -2;  // watching again from the next lookup
  cache.ended = false;
}

void PathResolver_EndWatches() {
  ListingCache& cache = listings();
  std::lock_guard<std::mutex> guard(cache.lock);
  if (cache.notify >= 0) {
    int notify = cache.notify;
    std::thread([notify] { ::close(notify); }).detach();
  }
  cache.dirs.clear();
  cache.keysByWatch.clear();
  cache.notify = -1;
  cache.ended = true;
}

void PathResolver_SetBase(const fs::path& dir) {
  ResolverState& s = resolver();
  std::lock_guard<std::mutex> guard(s.lock);
  s.base = Normalise(dir);
  AddRootLocked(s, s.base);
}

void PathResolver_AddRoot(const fs::path& dir) {
  ResolverState& s = resolver();
  std::lock_guard<std::mutex> guard(s.lock);
  AddRootLocked(s, dir);
}

void PathResolver_SetOverlay(const fs::path& dir) {
  ResolverState& s = resolver();
  std::lock_guard<std::mutex> guard(s.lock);
  s.overlay = Normalise(dir);
  AddRootLocked(s, s.overlay);
}

const fs::path& PathResolver_Base() {
  ResolverState& s = resolver();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.base;
}

bool PathResolver_Resolve(std::u16string_view name, PathAccess access, fs::path* out) {
  bool absolute = false;
  std::vector<std::string> parts;
  if (!Split(name, &absolute, &parts)) return false;

  ResolverState& s = resolver();
  fs::path base, overlay;
  std::vector<fs::path> roots;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    base = s.base;
    overlay = s.overlay;
    roots = s.roots;
  }
  std::u16string shown(name.substr(0, 256));
  if (!absolute && base.empty()) {
    DebugLog(u"! path: no base folder for %s\n", shown.c_str());
    return false;
  }

  // Lexical normalisation against the starting folder.
  std::vector<std::string> full;
  if (!absolute)
    for (const auto& c : base)
      if (!c.empty() && c != "/") full.push_back(c.string());
  for (const std::string& comp : parts) {
    if (comp == "..") {
      if (full.empty()) {
        DebugLog(u"! path: '..' above the top: %s\n", shown.c_str());
        return false;
      }
      full.pop_back();
    } else {
      full.push_back(comp);
    }
  }
  fs::path joined = "/";
  for (const std::string& c : full) joined /= c;

  // The longest root containing the path.
  const fs::path* root = nullptr;
  std::vector<std::string> rest, candidate;
  for (const fs::path& r : roots) {
    if (!RelativeTo(joined, r, &candidate)) continue;
    if (!root || std::distance(r.begin(), r.end()) > std::distance(root->begin(), root->end())) {
      root = &r;
      rest = candidate;
    }
  }
  if (!root) {
    DebugLog(u"! path: outside the allowed folders: %s\n", shown.c_str());
    return false;
  }

  // The changes reported before this lookup began are applied before it walks.
  {
    ListingCache& cache = listings();
    std::lock_guard<std::mutex> guard(cache.lock);
    DrainLocked(cache);
  }

  // Inside the game folder (and not already in the overlay): the overlay comes first.
  bool inBase = !overlay.empty() && *root == base && base != overlay;
  if (inBase) {
    if (access == PathAccess::Write) return Walk(overlay, rest, PathAccess::Write, out);
    if (Walk(overlay, rest, PathAccess::Read, out)) return true;
  }
  if (Walk(*root, rest, access, out)) return true;
  DebugLog(u"! path: not found: %s\n", shown.c_str());
  return false;
}
