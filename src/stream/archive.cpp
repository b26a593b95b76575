// Data archives and the FILE class.
//
// Sections: reading and checking a container; path lookup; the archive set beside the program
// (an immutable snapshot shared by every thread); the FILE window stream; CONTAINER|MEMBER
// paths; folder listings.
#include "stream/archive.h"

#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "stream/scramble.h"
#include "stream/stream_io.h"

namespace {

// Reads archives made of a directory of named entries and serves their files as streams. Parsing
// checks each index and range once, and the lookups afterwards index the directory without
// checking again. A path is brought to a common form, split, converted to CP932 and followed
// folder by folder from entry 0. The numbered archives are opened on first use under a lock and
// then shared read-only, each lookup holding its own reference. Opened members reach callers of
// the FILE class through a window over an inner stream, so that class must be registered first.
uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool readFully(StreamIO* s, void* buffer, int count) { return StreamIO_ReadFull(s, buffer, count) == count; }

bool startsLibp(const unsigned char* head) { return std::memcmp(head, "LIBP", 4) == 0; }

// Folds ASCII capitals only. The unsigned parameter keeps bytes from 0x80 up positive, so they
// sort after ASCII.
int foldByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// The folders reached from the root form a tree: no folder lists itself or an ancestor (a
// listing would never end) and no entry is listed by two folders. Walked without recursion.
bool isTree(const LibArchive& archive) {
  enum : uint8_t { kUnseen, kOpen, kDone };  // kOpen: a folder on the path from the root
  std::vector<uint8_t> state(archive.entries.size(), kUnseen);
  std::vector<std::pair<uint32_t, uint32_t>> path{{0, 0}};  // folder, next child
  state[0] = kOpen;
  while (!path.empty()) {
    uint32_t folder = path.back().first, next = path.back().second;
    const LibEntry& f = archive.entries[folder];
    // A folder's children are the b entries starting at index a: a = 10 and b = 3 means 10, 11 and
    // 12. An empty folder is finished at once and its a is never used.
    if (next == f.b) {
      state[folder] = kDone;
      path.pop_back();
      continue;
    }
    // The position is stored before the child is pushed, because push_back may move the elements
    // of path.
    path.back().second = next + 1;
    uint32_t child = f.a + next;
    if (state[child] == kOpen) {
      DebugLog(u"! archive : folder entry %u is its own ancestor\n", child);
      return false;
    }
    if (state[child] == kDone) {
      DebugLog(u"! archive : entry %u is listed by two folders\n", child);
      return false;
    }
    // A file has nothing below it and is done at once, so a second folder listing it is caught
    // above.
    state[child] = archive.entries[child].isFolder() ? kOpen : kDone;
    if (archive.entries[child].isFolder()) path.push_back({child, 0});
  }
  // Entries that no folder lists are not reached by the walk and do not make the archive invalid.
  return true;
}

}  // namespace

// Gives the order in which a folder's children must be sorted for the binary search in findChild.
// Names equal up to the shorter length are ordered by length, so "ab" comes before "ABC", while
// "ab" and "AB" are equal.
int LibName_compare(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int d = foldByte(uint8_t(a[i])) - foldByte(uint8_t(b[i]));
    if (d) return d;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// ---- Reading and checking a container --------------------------------------------------------

std::unique_ptr<LibArchive> LibArchive_parse(StreamIO* stream, int64_t containerSize) {
  unsigned char head[16];
  if (!readFully(stream, head, 16) || !startsLibp(head)) return nullptr;
  uint32_t entryCount = le32(head + 4), sectorCount = le32(head + 8);
  // Computed in 64 bits, since both counts come from the file and their product could wrap in 32.
  int64_t tableBytes = int64_t(entryCount) * kLibEntrySize + int64_t(sectorCount) * 4;
  // Must come before the allocation: a damaged count would otherwise ask for a huge block. The
  // INT32_MAX bound is there because the read takes an int count.
  if (entryCount == 0 || 16 + tableBytes > containerSize || 16 + tableBytes > INT32_MAX) {
    DebugLog(u"! archive : directory does not fit the file (%u entries, %u sectors)\n", entryCount,
             sectorCount);
    return nullptr;
  }
  std::vector<unsigned char> block(static_cast<size_t>(tableBytes));
  if (!readFully(stream, block.data(), int(tableBytes))) {
    DebugLog(u"! archive : directory cut short\n");
    return nullptr;
  }
  auto archive = std::make_unique<LibArchive>();
  archive->containerSize = containerSize;
  // Rounds the end of the directory up to a whole sector, so a directory ending one byte past a
  // boundary puts the data at the next one.
  archive->firstDataSector = int((16 + tableBytes + kLibSector - 1) / kLibSector);
  archive->entries.resize(entryCount);
  for (uint32_t i = 0; i < entryCount; ++i) {
    const unsigned char* e = block.data() + size_t(i) * kLibEntrySize;
    // The search stays inside the name field; without a terminator there, the name would run on
    // into the fields behind it.
    const void* nul = std::memchr(e, 0, kLibNameBytes);
    if (!nul) {
      DebugLog(u"! archive : entry %u has no terminated name\n", i);
      return nullptr;
    }
    LibEntry& entry = archive->entries[i];
    entry.name.assign(reinterpret_cast<const char*>(e), size_t(static_cast<const unsigned char*>(nul) - e));
    entry.flags = uint16_t(e[22] | e[23] << 8);
    // The meaning of a and b depends on the entry: first child and number of children for a
    // folder, index into the sector table and length in bytes for a file.
    entry.a = le32(e + 24);
    entry.b = le32(e + 28);
  }
  const unsigned char* table = block.data() + size_t(entryCount) * kLibEntrySize;
  archive->sectors.resize(sectorCount);
  for (uint32_t i = 0; i < sectorCount; ++i) archive->sectors[i] = le32(table + 4 * size_t(i));

  // Lookups and the tree walk both start at entry 0 and treat it as a folder.
  if (!archive->entries[0].isFolder()) {
    DebugLog(u"! archive : the root entry is not a folder\n");
    return nullptr;
  }
  for (uint32_t i = 0; i < entryCount; ++i) {
    const LibEntry& e = archive->entries[i];
    if (e.isFolder()) {
      // The sum is taken in 64 bits: a = 4294967295 with b = 2 would wrap to 1 and pass. Refusing
      // a = 0 keeps the root from being anyone's child.
      if (e.b > 0 && (e.a == 0 || uint64_t(e.a) + e.b > entryCount)) {
        DebugLog(u"! archive : folder entry %u has children outside the directory\n", i);
        return nullptr;
      }
    } else {
      // Comes before the offset is asked for, because a is used as an index into the sector table.
      if (e.a >= sectorCount) {
        DebugLog(u"! archive : file entry %u has no sector\n", i);
        return nullptr;
      }
      int64_t start = archive->dataOffset(e);
      // Keeping the end within INT32_MAX is what lets the code that opens entries cast offsets and
      // lengths to int.
      if (start + int64_t(e.b) > containerSize || start + int64_t(e.b) > INT32_MAX) {
        DebugLog(u"! archive : file entry %u lies outside the file\n", i);
        return nullptr;
      }
    }
  }
  // Has to follow the range checks, since the walk indexes children without testing them.
  if (!isTree(*archive)) return nullptr;
  return archive;
}

namespace {

StreamIO* openHostAs(const std::string& hostPath, int cls) {
  if (cls == kLibClassPlain) return LFile_openHost(hostPath.c_str());
  return CfiStream_openHost(hostPath.c_str(), cls == kLibClassCfi ? kScrambleCfi : kScrambleCfi2);
}

// Measures by seeking to the end, then goes back to 0, so the caller's earlier position is lost.
// Gives -1 when a seek fails.
int64_t streamLength(StreamIO* s) {
  if (StreamIO_Seek(s, 0, 2) != 0) return -1;
  int64_t length = StreamIO_Tell(s);
  if (StreamIO_Seek(s, 0, 0) != 0) return -1;
  return length;
}

// Recognises a container in a stream: plain, else through CFI, else CFI2. Returns the stream to
// read it through (a reference the caller owns) and the class, or null.
StreamIO* recogniseOver(StreamIO* s, int* cls) {
  unsigned char head[16];
  if (StreamIO_Seek(s, 0, 0) == 0 && readFully(s, head, 16) && startsLibp(head)) {
    // The caller closes s whatever the result, so the stream returned needs a reference of its own
    // even when it is the same one.
    StreamIO_AddRef(s);
    *cls = kLibClassPlain;
    return s;
  }
  for (int variant : {kScrambleCfi, kScrambleCfi2}) {
    StreamIO* c = CfiStream_openOver(s, variant);
    if (c && readFully(c, head, 16) && startsLibp(head)) {
      *cls = variant == kScrambleCfi ? kLibClassCfi : kLibClassCfi2;
      return c;
    }
    StreamIO_Close(c);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<LibArchive> LibArchive_open(const char16_t* path) {
  if (!path) return nullptr;
  std::filesystem::path host;
  if (!PathResolver_Resolve(path, PathAccess::Read, &host)) return nullptr;
  std::string hostPath = host.string();
  // Each reading is tried on a freshly opened stream, and the first that shows the LIBP mark
  // decides. If the directory then turns out damaged, the remaining readings are not tried.
  for (int cls : {kLibClassPlain, kLibClassCfi, kLibClassCfi2}) {
    StreamIO* s = openHostAs(hostPath, cls);
    if (!s) return nullptr;  // not a regular file
    unsigned char head[16];
    if (!readFully(s, head, 16) || !startsLibp(head)) {
      StreamIO_Close(s);
      continue;
    }
    int64_t length = streamLength(s);
    // Measuring the length has also rewound the stream, which the parser needs after the 16 bytes
    // read above.
    std::unique_ptr<LibArchive> archive = length > 0 ? LibArchive_parse(s, length) : nullptr;
    StreamIO_Close(s);
    if (!archive) {
      DebugLog(u"! archive : %s is damaged and not used\n", path);
      return nullptr;
    }
    archive->path = path;
    archive->hostPath = hostPath;
    archive->cls = cls;
    std::u16string_view p(path);
    size_t slash = p.find_last_of(u"\\/");
    // The prefix excludes the separator: for .\data9.dat the last one is at index 1, so the prefix
    // is the single character "." and member paths must begin with it.
    archive->prefixLength = slash == std::u16string_view::npos ? 0 : int(slash);
    return archive;
  }
  return nullptr;
}

// ---- Path lookup -----------------------------------------------------------------------------

namespace {

// Binary search over the folder's children, giving the entry index or -1. With a = 10 and b = 5
// the first probe is entry 12. A file or an empty folder has no children to find.
int findChild(const LibArchive* archive, const LibEntry& folder, std::string_view name) {
  if (!folder.isFolder() || folder.b == 0) return -1;
  int64_t low = 0, high = int64_t(folder.b) - 1;
  while (low <= high) {
    int64_t mid = (low + high) / 2;
    int index = int(folder.a + mid);
    int d = LibName_compare(name, archive->entries[size_t(index)].name);
    if (d == 0) return index;
    if (d < 0) high = mid - 1;
    else low = mid + 1;
  }
  return -1;
}

}  // namespace

// Descends one level for each component, starting at the root; an empty list gives the root
// itself, 0. A file met before the last component ends the search, because findChild refuses it.
int LibArchive_findComponents(const LibArchive* archive, const std::vector<std::string>& components) {
  if (!archive) return -1;
  int current = 0;
  for (size_t i = 0; i < components.size(); ++i) {
    // The 31-byte limit applies to folder components; the last one is not measured.
    if (i + 1 < components.size() && components[i].size() > 31) return -1;
    current = findChild(archive, archive->entries[size_t(current)], components[i]);
    if (current < 0) return -1;
  }
  return current;
}

int LibArchive_findPath(const LibArchive* archive, const char16_t* path) {
  if (!archive || !path) return -1;
  std::u16string_view text(path), prefix = std::u16string_view(archive->path).substr(0, size_t(archive->prefixLength));
  // The archive's folder prefix ("." beside the program), then a separator, which becomes the
  // separator for the rest of the path. The path is split before it becomes CP932: the second
  // byte of a double-byte character (ソ, 表) may be 0x5C, the byte of '\'.
  if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix) return -1;
  // Only this separator splits the rest: .\cg\a.bmp gives "cg" and "a.bmp", while .\cg/a.bmp gives
  // the single name "cg/a.bmp".
  char16_t sep = text[prefix.size()];
  if (sep != u'\\' && sep != u'/') return -1;
  std::vector<std::string> components;
  size_t at = prefix.size() + 1;
  while (true) {
    size_t next = text.find(sep, at);
    std::string bytes;
    // Text that CP932 cannot express makes the whole lookup fail, not just this component.
    if (!Text_ToCp932(text.substr(at, next == std::u16string_view::npos ? std::u16string_view::npos : next - at), &bytes))
      return -1;
    components.push_back(std::move(bytes));
    if (next == std::u16string_view::npos) break;
    at = next + 1;
  }
  return LibArchive_findComponents(archive, components);
}

// Returns 1 for a file and 0 otherwise, leaving both outputs untouched on 0. Either output may be
// null.
int getLibSector(const LibArchive* archive, const char16_t* path, int* sector, int* size) {
  int index = LibArchive_findPath(archive, path);
  if (index < 0) return 0;
  const LibEntry& e = archive->entries[size_t(index)];
  if (e.isFolder()) return 0;
  // Table values count from the first data sector: a value of 5 with data starting at sector 3
  // gives sector 8.
  if (sector) *sector = int(archive->sectors[e.a] + uint32_t(archive->firstDataSector));
  if (size) *size = int(e.b);
  return 1;
}

// Brings a path to the form the archive prefixes use. With the base /games/x, the path
// /games/x/cg/a becomes ./cg/a, and a bare name such as title.bmp becomes .\title.bmp.
std::u16string DataArchives_normalizePath(std::u16string_view path) {
  std::u16string base = Text_FromUtf8(PathResolver_Base().string());
  while (base.size() > 1 && (base.back() == u'/' || base.back() == u'\\')) base.pop_back();
  // The game folder followed by a separator becomes "." (a longer folder name that merely starts
  // with it does not match).
  if (!base.empty() && path.size() > base.size() && path.substr(0, base.size()) == base &&
      (path[base.size()] == u'\\' || path[base.size()] == u'/'))
    return u"." + std::u16string(path.substr(base.size()));
  if (!path.empty() && (path[0] == u'.' || path[0] == u'/' || path[0] == u'\\')) return std::u16string(path);
  // Keeps drive paths such as C:\x as they are.
  if (path.size() > 1 && (path[1] == u'\\' || path[1] == u':')) return std::u16string(path);
  return u".\\" + std::u16string(path);
}

// ---- The archive set -------------------------------------------------------------------------

namespace {

// Not changed once published, so readers can walk it without a lock. The order is the search
// order: a member in data9 hides one of the same path in data1.
struct ArchiveSet {
  std::vector<std::shared_ptr<const LibArchive>> slots;  // data9 first
};

// The lock guards the pointer, not the archives: readers copy current under it and then work on
// their copy.
struct ArchiveState {
  std::mutex lock;
  std::shared_ptr<const ArchiveSet> current;
};

ArchiveState& archiveState() {
  static ArchiveState& s = *new ArchiveState;  // never destroyed: safe during static destruction
  return s;
}

std::shared_ptr<const ArchiveSet> archiveSet() {
  DataArchives_openAll();
  ArchiveState& s = archiveState();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.current;
}

}  // namespace

void DataArchives_openAll() {
  ArchiveState& s = archiveState();
  std::lock_guard<std::mutex> guard(s.lock);
  // Testing and building under one lock keeps two threads from both opening the archives. A set
  // without any archive is published too, so the search for files is not repeated on each call.
  if (s.current) return;
  auto set = std::make_shared<ArchiveSet>();
  for (int n = 9; n >= 1; --n) {
    std::u16string path = u".\\data" + std::u16string(1, char16_t(u'0' + n)) + u".dat";
    std::unique_ptr<LibArchive> archive = LibArchive_open(path.c_str());
    if (!archive) continue;
    DebugLog(u"%s\r\n", path.c_str());
    set->slots.push_back(std::move(archive));
  }
  s.current = std::move(set);
}

// Drops only the shared state's reference. Lookups and find handles holding their own continue
// with the old archives, and the next lookup opens them again.
void DataArchives_closeAll() {
  ArchiveState& s = archiveState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.current.reset();
}

// ---- The FILE window stream ------------------------------------------------------------------

namespace {

// FILE reads a window [start, end) of an inner stream that it owns alone, so it keeps the inner
// position itself.
struct FileWindow {
  StreamIO* inner;
  // All three are offsets in the inner stream, not in the window. The position may lie past end
  // after a seek.
  int start, end, position;
};

int file_read(void* object, void* buffer, int count) {
  auto* w = static_cast<FileWindow*>(object);
  // Also covers a position past the end, so the remaining length computed next is positive.
  if (count <= 0 || w->position >= w->end) return 0;
  // In a window from 100 to 150 at position 140, a request for 20 bytes is cut to 10.
  count = std::min(count, w->end - w->position);
  int got = StreamIO_Read(w->inner, buffer, count);
  // Advances by what really arrived, so the position stays in step with the inner stream after a
  // short read; a negative result is reported as 0.
  if (got > 0) w->position += got;
  return std::max(got, 0);
}

int file_getc(void* object) {
  // Unsigned, so a byte 0xFF comes back as 255 and cannot be taken for the -1 that means no more
  // data.
  unsigned char b;
  return file_read(object, &b, 1) == 1 ? b : -1;
}

int file_tell(void* object) {
  auto* w = static_cast<FileWindow*>(object);
  return w->position - w->start;
}

// A target before the window is refused; one past its end is allowed (reads there give nothing).
int file_seek(void* object, int offset, int whence) {
  auto* w = static_cast<FileWindow*>(object);
  // 64 bits keep position plus offset from overflowing. In a window from 1000 to 1500, offset -100
  // from the end gives 1400, which file_tell reports as 400.
  int64_t target;
  switch (whence) {
    case 0: target = int64_t(w->start) + offset; break;
    case 1: target = int64_t(w->position) + offset; break;
    case 2: target = int64_t(w->end) + offset; break;
    default: return -1;
  }
  if (target < w->start || target > INT32_MAX) return -1;
  int result = StreamIO_Seek(w->inner, int(target), 0);
  // Changed only after the inner seek succeeded; otherwise the two positions would part.
  if (result == 0) w->position = int(target);
  return result;
}

int file_close(void* object) {
  auto* w = static_cast<FileWindow*>(object);
  StreamIO_Close(w->inner);
  delete w;
  return 0;
}

const StreamIOClass* fileClass() { return StreamIO_FindClass(u"FILE"); }

// Takes over the inner reference; the inner stream is positioned at start.
StreamIO* makeWindow(StreamIO* inner, int start, int size) {
  const StreamIOClass* cls = fileClass();
  // Happens when FileStream_register has not run. The inner stream is closed here because
  // ownership has already passed to this function.
  if (!cls) {
    StreamIO_Close(inner);
    return nullptr;
  }
  return new StreamIO{new FileWindow{inner, start, start + size, start}, cls, 1};
}

}  // namespace

// Opens the host file anew for each call, so streams on the same archive do not disturb each
// other's position. An archive made by LibArchive_parse alone has no host path and gives null.
StreamIO* LibArchive_openEntry(const LibArchive* archive, int index) {
  if (!archive || archive->hostPath.empty() || index < 0 || size_t(index) >= archive->entries.size())
    return nullptr;
  const LibEntry& e = archive->entries[size_t(index)];
  if (e.isFolder()) return nullptr;
  StreamIO* s = openHostAs(archive->hostPath, archive->cls);
  if (!s) return nullptr;
  int start = int(archive->dataOffset(e));
  if (StreamIO_Seek(s, start, 0) != 0) {
    StreamIO_Close(s);
    return nullptr;
  }
  return makeWindow(s, start, int(e.b));
}

// Returns the bare inner stream standing at the member's first byte, without a limit at its end;
// the caller must respect size or wrap it as openPlain does. Archives are searched first, the disk
// last.
StreamIO* DataArchives_openMember(const char16_t* path, int* size) {
  if (!path) return nullptr;
  std::u16string normal = DataArchives_normalizePath(path);
  std::shared_ptr<const ArchiveSet> set = archiveSet();
  for (const auto& archive : set->slots) {
    int index = LibArchive_findPath(archive.get(), normal.c_str());
    // A folder of that name does not end the search, so a file in a lower archive can still be
    // found.
    if (index < 0 || archive->entries[size_t(index)].isFolder()) continue;
    const LibEntry& e = archive->entries[size_t(index)];
    StreamIO* s = openHostAs(archive->hostPath, archive->cls);
    if (!s) continue;  // the archive vanished: try the next one
    if (StreamIO_Seek(s, int(archive->dataOffset(e)), 0) != 0) {
      StreamIO_Close(s);
      continue;
    }
    if (size) *size = int(e.b);
    return s;
  }
  std::filesystem::path host;
  if (!PathResolver_Resolve(normal, PathAccess::Read, &host)) return nullptr;
  StreamIO* s = LFile_openHost(host.c_str());
  if (!s) return nullptr;
  int64_t length = streamLength(s);
  // A failed measurement, -1, ends here as well. On success the stream is back at 0, which
  // openPlain takes as the start of its window.
  if (length < 0 || length > INT32_MAX) {
    DebugLog(u"! FILE : %s is too large\n", path);
    StreamIO_Close(s);
    return nullptr;
  }
  if (size) *size = int(length);
  return s;
}

// ---- CONTAINER|MEMBER ------------------------------------------------------------------------

namespace {

StreamIO* openPlain(const char16_t* path) {
  int size = 0;
  StreamIO* inner = DataArchives_openMember(path, &size);
  if (!inner) return nullptr;
  // The position tells where the window starts: the member's offset inside an archive, or 0 for a
  // file on disk.
  int start = StreamIO_Tell(inner);
  if (start < 0) {
    StreamIO_Close(inner);
    return nullptr;
  }
  return makeWindow(inner, start, size);
}

// Splits the member part into components, resolving "." and ".." inside the container.
bool memberComponents(std::u16string_view member, std::vector<std::u16string>* out) {
  size_t at = 0;
  // Equality is allowed so that a trailing separator yields one last empty part, which is skipped.
  while (at <= member.size()) {
    size_t next = member.find_first_of(u"|\\/", at);
    std::u16string_view part = member.substr(at, next == std::u16string_view::npos ? std::u16string_view::npos : next - at);
    if (part == u"..") {
      // Going above the container's root is refused, whereas a|b/../c is reduced to a and c.
      if (out->empty()) return false;
      out->pop_back();
    } else if (!part.empty() && part != u".") {
      out->emplace_back(part);
    }
    if (next == std::u16string_view::npos) break;
    at = next + 1;
  }
  return !out->empty();
}

StreamIO* openContainerMember(const char16_t* path) {
  std::u16string_view full(path);
  // Only the first bar separates the container; later ones act as folder separators within the
  // member part.
  size_t bar = full.find(u'|');
  std::u16string container(full.substr(0, bar));
  std::vector<std::u16string> parts;
  if (!memberComponents(full.substr(bar + 1), &parts)) {
    DebugLog(u"! FILE : %s names no member inside its container\n", path);
    return nullptr;
  }
  StreamIO* raw = container.empty() ? nullptr : openPlain(container.c_str());
  if (!raw) {
    // A folder standing for an archive holds its members at its own root.
    std::u16string joined = container;
    for (const auto& part : parts) joined += u"\\" + part;
    // With no file called cg, the path cg|a.bmp is tried as cg\a.bmp.
    return openPlain(joined.c_str());
  }
  int64_t length = streamLength(raw);
  int cls = 0;
  // A container needs more than its 16-byte header, since it must have at least the root entry.
  StreamIO* s = length > 16 ? recogniseOver(raw, &cls) : nullptr;
  StreamIO_Close(raw);
  if (!s) {
    DebugLog(u"! FILE : %s is not an archive\n", container.c_str());
    return nullptr;
  }
  std::unique_ptr<LibArchive> archive;
  // Recognition consumed the header, so the stream is rewound for the parser. If either step
  // fails, archive stays null, the lookup below gives -1, and archive is not dereferenced.
  if (StreamIO_Seek(s, 0, 0) == 0) archive = LibArchive_parse(s, length);
  std::vector<std::string> components;
  for (const auto& part : parts) {
    std::string bytes;
    if (!Text_ToCp932(part, &bytes)) {
      StreamIO_Close(s);
      return nullptr;
    }
    components.push_back(std::move(bytes));
  }
  int index = LibArchive_findComponents(archive.get(), components);
  if (index < 0 || archive->entries[size_t(index)].isFolder()) {
    StreamIO_Close(s);
    return nullptr;
  }
  const LibEntry& e = archive->entries[size_t(index)];
  int start = int(archive->dataOffset(e));
  if (StreamIO_Seek(s, start, 0) != 0) {
    StreamIO_Close(s);
    return nullptr;
  }
  // The window needs only the offsets, so the parsed directory can be freed on return while s
  // lives on in the window.
  return makeWindow(s, start, int(e.b));
}

void* fileClass_open(const StreamArg& arg, const char16_t*) {
  if (!arg.path) return nullptr;
  DebugLog(u"■open : %s\n", arg.path);
  StreamIO* s = std::u16string_view(arg.path).find(u'|') != std::u16string_view::npos
                    ? openContainerMember(arg.path)
                    : openPlain(arg.path);
  if (!s) return nullptr;
  // Hand the window object over to the handle StreamIO_Open makes.
  void* object = s->object;
  // Deletes only the outer handle. Closing it instead would destroy the window that is being
  // returned.
  delete s;
  return object;
}

}  // namespace

void FileStream_register() {
  StreamIOClass c;
  c.getc = file_getc;
  c.read = file_read;
  c.tell = file_tell;
  c.seek = file_seek;
  c.open = fileClass_open;
  c.close = file_close;
  StreamIOClass_setName(c, u"FILE");
  StreamIO_RegisterClass(c);
}

// ---- Folder listings -------------------------------------------------------------------------

struct DataFindHandle {
  // Keeps the archive alive for the whole listing, even if DataArchives_closeAll runs meanwhile.
  std::shared_ptr<const LibArchive> archive;
  int folder;
  // Counts children from 0 within the folder; it is not an entry index.
  uint32_t next;
};

namespace {

void reportChild(const DataFindHandle* h, uint32_t child, DataFindData* out) {
  const LibEntry& folder = h->archive->entries[size_t(h->folder)];
  // The child number must be below the folder's b; both callers check that before calling.
  const LibEntry& e = h->archive->entries[size_t(folder.a + child)];
  out->fileName.clear();
  Text_FromCp932(e.name, &out->fileName);
  out->attributes = e.isFolder() ? kFindAttrDirectory : 0;
}

}  // namespace

DataFindHandle* DataArchives_findFirst(const char16_t* folderPath, DataFindData* out) {
  if (!folderPath || !out) return nullptr;
  std::u16string normal = DataArchives_normalizePath(folderPath);
  while (normal.size() > 2 && (normal.back() == u'\\' || normal.back() == u'/')) normal.pop_back();
  std::shared_ptr<const ArchiveSet> set = archiveSet();
  for (const auto& archive : set->slots) {
    int index = LibArchive_findPath(archive.get(), normal.c_str());
    if (index < 0) continue;
    const LibEntry& e = archive->entries[size_t(index)];
    // The listing comes from the first archive whose folder has children; folders of the same path
    // in other archives are not merged in.
    if (!e.isFolder() || e.b == 0) continue;
    // Starts at 1 because child 0 is reported right away.
    auto* h = new DataFindHandle{archive, index, 1};
    reportChild(h, 0, out);
    return h;
  }
  return nullptr;
}

int DataArchives_findNext(DataFindHandle* h, DataFindData* out) {
  if (!h || !out) return 0;
  // At the end 0 is returned and out keeps the previous entry.
  if (h->next >= h->archive->entries[size_t(h->folder)].b) return 0;
  reportChild(h, h->next++, out);
  return 1;
}

void DataArchives_findClose(DataFindHandle* h) { delete h; }
