// The archive packer.
#include "stream/archive_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>

#include "platform/text.h"
#include "stream/archive.h"
#include "stream/scramble.h"
#include "stream/stream_io.h"

namespace fs = std::filesystem;

namespace {

// Builds an archive in three passes over a PackNode tree. writeArchive first walks the tree
// breadth first into a list of Slots, refusing bad names and sorting each folder's children; a
// Slot's index is its entry number. It then gives each file its size and first sector, and only
// after that sends the header and the file data through a Sink, which scrambles the bytes if asked
// and passes them to a callback. The callback either appends to a string or writes a temporary
// file that is renamed once complete. PackNode_fromFolder supplies the tree for a folder on disk.
struct Slot {
  std::string name;  // CP932
  // Points into the caller's tree, which must stay unchanged until writeArchive returns.
  const PackNode* node;
  // Filled in late: a folder's pair when it is taken from the queue, a file's pair in the sector
  // pass.
  uint32_t a = 0, b = 0;
  std::string path{};  // inside the tree, for messages
};

// Stores the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void put32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

std::string utf8(const std::u16string& s) { return Text_ToUtf8(s); }

// A name that reads back as itself: its CP932 bytes convert back to the same text, and it holds
// no separator of a game path ('\\', '/', '|') and is no "." or "..". U+00A5, for one, becomes
// the byte 0x5C, which reads back as a backslash.
bool nameComesBack(const std::u16string& name, const std::string& cp932) {
  std::u16string back;
  if (!Text_FromCp932(cp932, &back) || back != name) return false;
  return name != u"." && name != u".." && name.find_first_of(u"\\/|") == std::u16string::npos;
}

// Writes sequential bytes, scrambling them by their offset when asked. Pieces always start at
// a multiple of 16 and, but for the very last, are whole blocks.
class Sink {
public:
  Sink(int scramble, std::function<bool(const unsigned char*, size_t)> out) : scramble_(scramble), out_(std::move(out)) {}
  // Scrambles in place, so the caller's buffer no longer holds the plain bytes afterwards. The
  // offset must be the bytes' place in the archive, so everything has to pass through one Sink in
  // order.
  bool write(std::vector<unsigned char>& bytes) {
    if (scramble_) Scramble_scramble(scramble_, offset_, bytes.data(), bytes.size());
    offset_ += bytes.size();
    return out_(bytes.data(), bytes.size());
  }
  uint64_t offset() const { return offset_; }

private:
  int scramble_;
  std::function<bool(const unsigned char*, size_t)> out_;
  uint64_t offset_ = 0;
};

// A set source wins over data. UINT64_MAX marks a file whose size cannot be read; the caller
// refuses it along with sizes above INT32_MAX.
uint64_t nodeSize(const PackNode& n) {
  if (n.source.empty()) return n.data.size();
  std::error_code ec;
  uint64_t size = fs::file_size(n.source, ec);
  return ec ? UINT64_MAX : size;
}

bool writeArchive(const PackNode& root, int scramble, std::function<bool(const unsigned char*, size_t)> out,
                  std::string* error) {
  std::vector<Slot> slots;
  std::vector<size_t> files;  // slot indices of files, in sector-table order
  slots.push_back({"", &root});
  // Holds indices rather than references, because slots moves its elements when it grows.
  std::deque<size_t> queue{0};
  while (!queue.empty()) {
    size_t index = queue.front();
    queue.pop_front();
    const PackNode* folder = slots[index].node;
    std::vector<Slot> children;
    for (const PackNode& child : folder->children) {
      Slot s{"", &child};
      s.path = slots[index].path.empty() ? utf8(child.name) : slots[index].path + "/" + utf8(child.name);
      // The name field ends at its first NUL, so a NUL inside the name would cut it short.
      if (!Text_ToCp932(child.name, &s.name) || s.name.empty() || s.name.find('\0') != std::string::npos) {
        *error = "name cannot be stored in CP932: " + utf8(child.name);
        return false;
      }
      if (!nameComesBack(child.name, s.name)) {
        *error = (child.source.empty() ? s.path : child.source.string()) +
                 ": the name would not read back from an archive (a path separator, or a character CP932 changes)";
        return false;
      }
      // Counted in CP932 bytes, not characters: ten double-byte characters take 20 bytes and fit,
      // eleven take 22 and do not.
      if (s.name.size() > size_t(kLibNameBytes - 1)) {
        *error = "name too long for an archive (at most 21 bytes in CP932): " + utf8(child.name);
        return false;
      }
      children.push_back(std::move(s));
    }
    std::sort(children.begin(), children.end(),
              [](const Slot& x, const Slot& y) { return LibName_compare(x.name, y.name) < 0; });
    // After the sort, names that compare equal are neighbours, so one pass finds them: "Readme"
    // and "README" give 0.
    for (size_t i = 1; i < children.size(); ++i) {
      if (LibName_compare(children[i - 1].name, children[i].name) == 0) {
        *error = "names differ only in letter case: " + utf8(children[i].node->name);
        return false;
      }
    }
    // The children are appended just below in one run, so the first gets the current end of the
    // list. With a root holding folder A and file B, the root has a = 1 and b = 2, and A's own
    // children start at 3. An empty folder gets b = 0.
    slots[index].a = uint32_t(slots.size());
    slots[index].b = uint32_t(children.size());
    for (Slot& c : children) {
      bool isFolder = c.node->folder;
      slots.push_back(std::move(c));
      if (isFolder) queue.push_back(slots.size() - 1);
      else files.push_back(slots.size() - 1);
    }
  }

  // Sector table: one entry per file, each file on whole sectors.
  uint64_t entryCount = slots.size(), sectorCount = files.size();
  uint64_t headerBytes = 16 + entryCount * kLibEntrySize + sectorCount * 4;
  // Rounds up to whole sectors: 32 entries and 20 files need 16 + 1024 + 80 = 1120 bytes, so data
  // starts at sector 2.
  uint64_t firstData = (headerBytes + kLibSector - 1) / kLibSector;
  std::vector<uint64_t> sizes(files.size());
  std::vector<uint32_t> sectorOf(files.size());
  // Counted from the first data sector, so the numbers do not depend on the header's length.
  uint64_t sector = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    Slot& f = slots[files[i]];
    sizes[i] = nodeSize(*f.node);
    if (sizes[i] == UINT64_MAX || sizes[i] > uint64_t(INT32_MAX)) {
      *error = "cannot read " + utf8(f.node->name);
      return false;
    }
    f.a = uint32_t(i);
    f.b = uint32_t(sizes[i]);
    sectorOf[i] = uint32_t(sector);
    // An empty file takes no sector and shares its number with the next file. Sizes 0, 1500 and 10
    // start at sectors 0, 0 and 2, with 3 used in all.
    sector += (sizes[i] + kLibSector - 1) / kLibSector;
  }
  // This limit also means that the sector numbers narrowed to 32 bits above lost nothing.
  if ((firstData + sector) * kLibSector > uint64_t(INT32_MAX)) {
    *error = "archive would exceed 2 GiB";
    return false;
  }

  Sink sink(scramble, std::move(out));
  // The zero fill supplies the NUL after each name, the reserved word and the padding up to the
  // first data sector.
  std::vector<unsigned char> head(size_t(firstData * kLibSector), 0);
  std::memcpy(head.data(), "LIBP", 4);
  put32(&head[4], uint32_t(entryCount));
  put32(&head[8], uint32_t(sectorCount));
  for (size_t i = 0; i < slots.size(); ++i) {
    unsigned char* e = &head[16 + i * kLibEntrySize];
    std::memcpy(e, slots[i].name.data(), slots[i].name.size());
    uint16_t flags = slots[i].node->folder ? 0 : 1;
    e[22] = uint8_t(flags);
    e[23] = uint8_t(flags >> 8);
    put32(e + 24, slots[i].a);
    put32(e + 28, slots[i].b);
  }
  for (size_t i = 0; i < files.size(); ++i) put32(&head[16 + entryCount * kLibEntrySize + i * 4], sectorOf[i]);
  if (!sink.write(head)) {
    *error = "write failed";
    return false;
  }

  std::vector<unsigned char> piece;
  for (size_t i = 0; i < files.size(); ++i) {
    const PackNode& n = *slots[files[i]].node;
    uint64_t padded = (sizes[i] + kLibSector - 1) / kLibSector * kLibSector;
    if (n.source.empty()) {
      // Copied because the tree is const and the Sink may scramble its buffer.
      piece.assign(n.data.begin(), n.data.end());
      piece.resize(size_t(padded), 0);
      if (!sink.write(piece)) {
        *error = "write failed";
        return false;
      }
      continue;
    }
    FILE* in = std::fopen(n.source.c_str(), "rb");
    if (!in) {
      *error = "cannot read " + n.source.string();
      return false;
    }
    uint64_t done = 0;
    bool ok = true;
    while (ok && done < padded) {
      // Both the padded size and 1 MiB are multiples of 1024, so each piece meets the Sink's rule
      // of whole 16-byte blocks.
      size_t want = size_t(std::min<uint64_t>(padded - done, 1 << 20));
      piece.assign(want, 0);
      // Only the part backed by the file is read; the rest stays zero. A 1500-byte file gives one
      // piece of 2048 bytes with 1500 read and 548 of padding.
      size_t real = size_t(std::min<uint64_t>(sizes[i] - std::min(sizes[i], done), want));
      // A file that has shrunk since it was measured fails here, because its size is already in
      // the written header. Bytes added since then are left out.
      if (real && std::fread(piece.data(), 1, real, in) != real) ok = false;
      done += want;
      if (ok && !sink.write(piece)) ok = false;
    }
    std::fclose(in);
    if (!ok) {
      *error = "reading or writing " + n.source.string() + " failed";
      return false;
    }
  }
  return true;
}

}  // namespace

// The string is emptied first; after a failure it may hold the beginning of an archive.
bool LibArchive_writeTree(const PackNode& root, int scramble, std::string* archiveBytes, std::string* error) {
  archiveBytes->clear();
  return writeArchive(
      root, scramble,
      [archiveBytes](const unsigned char* p, size_t n) {
        archiveBytes->append(reinterpret_cast<const char*>(p), n);
        return true;
      },
      error);
}

bool LibArchive_writeTreeToFile(const PackNode& root, int scramble, const fs::path& archive, std::string* error) {
  std::string tempName;
  int fd = StreamFile_createTemp(archive.string(), &tempName);
  const char* name = tempName.c_str();
  if (fd < 0) {
    *error = "cannot create " + archive.string();
    return false;
  }
  // From here the FILE owns the descriptor and fclose closes it; only when fdopen fails must it be
  // closed by hand.
  FILE* out = fdopen(fd, "wb");
  if (!out) {
    close(fd);
    unlink(name);
    *error = "cannot create " + archive.string();
    return false;
  }
  bool ok = writeArchive(
      root, scramble, [out](const unsigned char* p, size_t n) { return std::fwrite(p, 1, n, out) == n; }, error);
  // fflush hands the buffered bytes to the system and fsync puts them on disk. Both come before
  // the rename, so the final name never points at an archive still being written.
  ok = std::fflush(out) == 0 && fsync(fileno(out)) == 0 && ok;
  if (ok && std::rename(name, archive.c_str()) != 0) {  // before the close, which unlocks the name
    *error = "cannot write " + archive.string();
    ok = false;
  }
  if (!ok) {
    unlink(name);
    // writeArchive sets its own message, but a failed flush or sync has none yet.
    if (error->empty()) *error = "cannot write " + archive.string();
  }
  std::fclose(out);
  return ok;
}

// Records paths only; contents are read when the archive is written. Children keep the order the
// system lists them in, since writeArchive sorts them. The root's name is left to the caller.
bool PackNode_fromFolder(const fs::path& dir, PackNode* root, std::string* error) {
  std::error_code ec;
  root->folder = true;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    PackNode child;
    child.name = Text_FromUtf8(it->path().filename().string());
    if (it->is_symlink(ec) && it->is_directory(ec)) {
      continue;  // a link to a folder could lead back up the tree and never end
    } else if (it->is_directory(ec)) {
      if (!PackNode_fromFolder(it->path(), &child, error)) return false;
    } else if (it->is_regular_file(ec)) {
      // The test follows links, so a link to a regular file is packed as that file's contents.
      child.source = it->path();
    } else {
      continue;  // sockets, devices and broken links are not data
    }
    root->children.push_back(std::move(child));
  }
  if (ec) {
    *error = "cannot list " + dir.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool LibArchive_pack(const fs::path& dir, const fs::path& archive, int scramble, std::string* error) {
  PackNode root;
  if (!fs::is_directory(dir)) {
    *error = dir.string() + " is not a folder";
    return false;
  }
  // The listing is finished before the temporary file is created, so that file is not packed even
  // when the archive lies inside dir.
  if (!PackNode_fromFolder(dir, &root, error)) return false;
  return LibArchive_writeTreeToFile(root, scramble, archive, error);
}
