// The plain stream classes: files on disk (FILE_O, FILE_IO, LFILE_I), memory buffers (MEM_O,
// MEM_IO), sockets (SOCKETIN) and the compiled-in resource table (RES_I).
//
// Files are opened through the path resolver, so game names ('\', any case) work and nothing
// outside the registered roots is reached. FILE_O and FILE_IO never change a file in place:
// they write a temporary copy beside it (NAME.tmp, see StreamFile_createTemp) and rename it over
// the file when the stream closes (a crash leaves the old file whole, and a copy the next write
// replaces).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "stream/stream_io.h"

namespace fs = std::filesystem;

namespace {

// ---- Files -----------------------------------------------------------------------------------

struct DiskFile {
  FILE* file = nullptr;
  // Empty for a read-only stream, which is how disk_close tells the two kinds apart.
  std::string tempPath;    // FILE_O / FILE_IO: the copy being written
  std::string finalPath;   // ... and the file it replaces at close
  bool failed = false;     // a write failed: the old file is kept
};

// fopen can open a folder for reading on Linux, so the type is checked. Asking the open handle
// rather than the path describes the file that was really opened.
bool isRegularFile(FILE* f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

// A temporary file beside the target, opened for reading and writing.
FILE* createTemp(const std::string& finalPath, std::string* tempPath) {
  // The descriptor belongs to this function until fdopen succeeds; before that, a failure must
  // both close it and remove the new file.
  int fd = StreamFile_createTemp(finalPath, tempPath);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "w+b");
  if (!f) {
    close(fd);
    unlink(tempPath->c_str());
    return nullptr;
  }
  return f;
}

// Resolves the target, creates its missing parent folders and opens a temporary copy. The target
// itself is not touched before disk_close, which also frees the returned object.
DiskFile* openForWrite(const char16_t* path, bool keepContents) {
  if (!path) return nullptr;
  fs::path target;
  if (!PathResolver_Resolve(path, PathAccess::Write, &target)) return nullptr;
  std::error_code ec;
  // An error is not checked here: if the folder is still missing, creating the temporary file
  // fails next.
  fs::create_directories(target.parent_path(), ec);
  auto file = std::make_unique<DiskFile>();
  file->finalPath = target.string();
  file->file = createTemp(file->finalPath, &file->tempPath);
  if (!file->file) {
    DebugLog(u"! stream : cannot create %s\n", path);
    return nullptr;
  }
  fs::path source;
  // When no old file can be resolved or opened, the stream simply starts empty.
  if (keepContents && PathResolver_Resolve(path, PathAccess::Read, &source)) {
    FILE* in = std::fopen(source.c_str(), "rb");
    if (in && isRegularFile(in)) {
      char buffer[65536];
      size_t got;
      while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        // An incomplete copy marks the stream as failed, so closing it cannot replace the old file
        // with a shortened one.
        if (std::fwrite(buffer, 1, got, file->file) != got) file->failed = true;
      }
      // The copy left the position at the end; the user of the stream starts at byte 0.
      std::rewind(file->file);
    }
    if (in) std::fclose(in);
  }
  return file.release();
}

// -1 when a written file could not be completed (the old file is kept).
int disk_close(void* object) {
  auto* file = static_cast<DiskFile*>(object);
  int result = 0;
  if (file->tempPath.empty()) {
    std::fclose(file->file);
  } else {
    // Renamed while still open: the temporary name stays locked until it is gone.
    bool ok = !file->failed && std::fflush(file->file) == 0 && fsync(fileno(file->file)) == 0;
    // The chain stops at the first failure, so the rename happens only after every write, the
    // flush and the sync have succeeded. It swaps the new file in as one step.
    ok = ok && std::rename(file->tempPath.c_str(), file->finalPath.c_str()) == 0;
    if (!ok) unlink(file->tempPath.c_str());
    // The data is already synced and renamed by now, so a failing close is logged but does not
    // change the result.
    if (std::fclose(file->file) != 0 && ok) DebugLogA("! stream : closing %s failed\n", file->finalPath.c_str());
    if (!ok) {
      DebugLogA("! stream : writing %s failed, old file kept\n", file->finalPath.c_str());
      result = -1;
    }
  }
  delete file;
  return result;
}

int disk_getc(void* object) { return std::getc(static_cast<DiskFile*>(object)->file); }

int disk_read(void* object, void* buffer, int count) {
  // A negative count would turn into a huge size_t.
  if (count <= 0) return 0;
  return static_cast<int>(std::fread(buffer, 1, size_t(count), static_cast<DiskFile*>(object)->file));
}

int disk_write(void* object, const void* buffer, int count) {
  auto* file = static_cast<DiskFile*>(object);
  if (count <= 0) return 0;
  size_t put = std::fwrite(buffer, 1, size_t(count), file->file);
  // The flag is never cleared: one short write makes disk_close drop the whole copy, even if later
  // writes succeed.
  if (put != size_t(count)) file->failed = true;
  return static_cast<int>(put);
}

int disk_tell(void* object) { return static_cast<int>(std::ftell(static_cast<DiskFile*>(object)->file)); }

int disk_seek(void* object, int offset, int whence) {
  // Checked first because whence indexes the table below. On a FILE_IO stream a seek is also the
  // step C requires between a write and a following read.
  if (whence < 0 || whence > 2) return -1;
  static const int modes[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  return std::fseek(static_cast<DiskFile*>(object)->file, offset, modes[whence]);
}

void* fileO_open(const StreamArg& arg, const char16_t*) { return openForWrite(arg.path, false); }
void* fileIO_open(const StreamArg& arg, const char16_t*) { return openForWrite(arg.path, true); }

// Takes a host path as it is, without the path resolver. tempPath stays empty, so closing does not
// rename anything.
DiskFile* openHostRead(const char* hostPath) {
  FILE* f = std::fopen(hostPath, "rb");
  if (!f) return nullptr;
  if (!isRegularFile(f)) {
    std::fclose(f);
    return nullptr;
  }
  auto* file = new DiskFile;
  file->file = f;
  return file;
}

void* lfile_open(const StreamArg& arg, const char16_t*) {
  if (!arg.path) return nullptr;
  fs::path host;
  if (!PathResolver_Resolve(arg.path, PathAccess::Read, &host)) return nullptr;
  return openHostRead(host.c_str());
}

// ---- Memory ----------------------------------------------------------------------------------

constexpr int kPage = 4096;

// Contents live in separate 4096-byte pages, so growing never moves bytes already stored: position
// 5000 is page 1, offset 904. Position stays between 0 and size, and the pages always cover size.
struct MemBuffer {
  std::vector<std::unique_ptr<unsigned char[]>> pages;
  int position = 0;
  int size = 0;

  // Adds zeroed pages until the one holding pos exists; position 8192 needs index 2, so three
  // pages.
  void ensurePageFor(int pos) {
    while (int(pages.size()) <= pos / kPage) pages.emplace_back(new unsigned char[kPage]());
  }
};

void* mem_open(const StreamArg&, const char16_t*) {
  auto* mem = new MemBuffer;
  // Room for 32 page pointers, or 128 KiB of contents, before the list itself is reallocated; no
  // page is allocated yet.
  mem->pages.reserve(32);
  return mem;
}

int mem_close(void* object) {
  delete static_cast<MemBuffer*>(object);
  return 0;
}

int mem_getc(void* object) {
  auto* mem = static_cast<MemBuffer*>(object);
  if (mem->position >= mem->size) return -1;
  // Pages hold unsigned bytes, so 0xFF comes back as 255 and cannot be mistaken for the -1 at the
  // end.
  int item = mem->pages[mem->position / kPage][mem->position % kPage];
  ++mem->position;
  return item;
}

int mem_write(void* object, const void* buffer, int count) {
  auto* mem = static_cast<MemBuffer*>(object);
  if (count <= 0) return 0;
  // Added in 64 bits because the int sum could overflow. A write that does not fit is refused
  // whole, with nothing stored.
  if (int64_t(mem->position) + count > INT32_MAX) {
    DebugLog(u"! MEM_IO : buffer full\n");
    return 0;
  }
  auto* in = static_cast<const unsigned char*>(buffer);
  int left = count;
  while (left > 0) {
    mem->ensurePageFor(mem->position);
    int offset = mem->position % kPage;
    // Each step stops at a page boundary: 10 bytes at position 4090 go as 6 into page 0 and 4 into
    // page 1.
    int step = std::min(left, kPage - offset);
    std::memcpy(&mem->pages[mem->position / kPage][offset], in, size_t(step));
    in += step;
    left -= step;
    mem->position += step;
  }
  // Overwriting bytes inside the buffer leaves the size alone; only passing the old end raises it.
  mem->size = std::max(mem->size, mem->position);
  return count;
}

int mem_putc(void* object, int item) {
  unsigned char byte = static_cast<unsigned char>(item);
  mem_write(object, &byte, 1);
  return item;
}

int mem_read(void* object, void* buffer, int count) {
  auto* mem = static_cast<MemBuffer*>(object);
  if (count <= 0 || mem->position >= mem->size) return 0;
  // Clipped to what is left, so the loop touches only pages that mem_write has created.
  count = std::min(count, mem->size - mem->position);
  auto* out = static_cast<unsigned char*>(buffer);
  int left = count;
  while (left > 0) {
    int offset = mem->position % kPage;
    int step = std::min(left, kPage - offset);
    std::memcpy(out, &mem->pages[mem->position / kPage][offset], size_t(step));
    out += step;
    left -= step;
    mem->position += step;
  }
  return count;
}

int mem_tell(void* object) { return static_cast<MemBuffer*>(object)->position; }

// A target outside the contents is clamped and reported as 1; an unknown whence returns -1 and
// leaves the position alone. With size 100, offset -10 from the end gives 90, and 50 further from
// there stops at 100 and returns 1. Clamping means a later write cannot leave a gap.
int mem_seek(void* object, int offset, int whence) {
  auto* mem = static_cast<MemBuffer*>(object);
  int64_t target;
  switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t(mem->position) + offset; break;
    case 2: target = int64_t(mem->size) + offset; break;
    default: return -1;
  }
  if (target < 0) {
    mem->position = 0;
    return 1;
  }
  if (target > mem->size) {
    mem->position = mem->size;
    return 1;
  }
  mem->position = int(target);
  return 0;
}

// MEM_O appends only: the position is always the end.
int memO_write(void* object, const void* buffer, int count) {
  auto* mem = static_cast<MemBuffer*>(object);
  mem->position = mem->size;
  return mem_write(object, buffer, count);
}

// ---- Sockets ---------------------------------------------------------------------------------

struct SocketIn {
  int fd;
};

void* socket_open(const StreamArg& arg, const char16_t*) {
  if (arg.socket < 0) return nullptr;
  return new SocketIn{arg.socket};
}

int socket_getc(void* object) {
  unsigned char byte;
  ssize_t got;
  do {
    // Waits for one byte, and starts again when a signal interrupts the call. A closed connection
    // gives 0, which the return below reports as -1 just like an error.
    got = recv(static_cast<SocketIn*>(object)->fd, &byte, 1, 0);
  } while (got < 0 && errno == EINTR);
  return got == 1 ? byte : -1;
}

// The stream owns the socket it was given and closes it.
int socket_close(void* object) {
  auto* s = static_cast<SocketIn*>(object);
  close(s->fd);
  delete s;
  return 0;
}

// ---- Compiled-in resources -------------------------------------------------------------------

struct ResBlob {
  std::u16string type, name;
  // Borrowed: ResTable_Add stores the pointer without copying, so the bytes must outlive the table
  // entry and any reader opened on it.
  const unsigned char* data;
  size_t size;
};

struct ResTable {
  // Guards blobs in adding, clearing and searching.
  std::mutex lock;
  std::vector<ResBlob> blobs;
};

ResTable& resTable() {
  // Being left alive, the table can still be used by code that runs while other static objects are
  // destroyed at exit.
  static ResTable& t = *new ResTable;  // never destroyed
  return t;
}

// Points at the resource bytes, not at the table entry, so clearing or growing the table does not
// disturb an open reader.
struct ResReader {
  const unsigned char* data;
  int size;
  int position;
};

bool isBlank(std::u16string_view s) {
  for (char16_t c : s)
    if (c != u' ' && c != u'\t' && c != u'\n') return false;
  return true;
}

// The program's own module: its file name, with or without ".exe".
bool isOwnModule(std::u16string_view module) {
  // An empty or blank module part means this program.
  if (isBlank(module)) return true;
  std::error_code ec;
  // On Linux this link names the running executable.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return false;
  std::u16string own = Text_FromUtf8(exe.filename().string());
  return U16_IEquals(module, own) || U16_IEquals(module, own + u".exe");
}

void* res_open(const StreamArg& arg, const char16_t*) {
  if (!arg.path) return nullptr;
  std::u16string_view path(arg.path, U16_Len(arg.path));
  size_t first = path.find(u'/');
  if (first == std::u16string_view::npos) return nullptr;
  // Only the first two slashes split the path, so the name may hold more: "/DATA/a/b" gives an
  // empty module, type "DATA" and name "a/b".
  size_t second = path.find(u'/', first + 1);
  if (second == std::u16string_view::npos) return nullptr;
  std::u16string module(path.substr(0, first));
  std::u16string type(path.substr(first + 1, second - first - 1));
  std::u16string name(path.substr(second + 1));
  DebugLog(u"respath : %s / %s / %s\n", module.c_str(), type.c_str(), name.c_str());
  if (!isOwnModule(module)) {
    DebugLog(u"! RES_I : no module %s in this program\n", module.c_str());
    return nullptr;
  }
  ResTable& table = resTable();
  std::lock_guard<std::mutex> guard(table.lock);
  // Searched in the order of adding: of two blobs with the same type and name, the earlier one is
  // opened.
  for (const ResBlob& blob : table.blobs) {
    if (U16_IEquals(blob.type, type) && U16_IEquals(blob.name, name)) {
      // The reader keeps its size and position as int, so a larger blob cannot be opened.
      if (blob.size > size_t(INT32_MAX)) return nullptr;
      return new ResReader{blob.data, int(blob.size), 0};
    }
  }
  return nullptr;
}

int res_getc(void* object) {
  auto* r = static_cast<ResReader*>(object);
  // res_seek stores any offset unchecked, so both ends are tested at each read.
  if (r->position < 0 || r->position >= r->size) return -1;
  return r->data[r->position++];
}

int res_read(void* object, void* buffer, int count) {
  auto* r = static_cast<ResReader*>(object);
  if (count <= 0 || r->position < 0 || r->position >= r->size) return 0;
  count = std::min(count, r->size - r->position);
  std::memcpy(buffer, r->data + r->position, size_t(count));
  r->position += count;
  return count;
}

int res_tell(void* object) { return static_cast<ResReader*>(object)->position; }

// Whence is ignored: the offset is the position (as the original class did).
int res_seek(void* object, int offset, int) {
  static_cast<ResReader*>(object)->position = offset;
  return 0;
}

int res_close(void* object) {
  delete static_cast<ResReader*>(object);
  return 0;
}

}  // namespace

// Both classes share the disk functions and differ in how they open: FILE_O starts empty and gets
// no read handler, FILE_IO starts as a copy of the old file.
void BasicStreams_registerFiles() {
  StreamIOClass o;
  o.write = disk_write;
  o.tell = disk_tell;
  o.seek = disk_seek;
  o.open = fileO_open;
  o.close = disk_close;
  StreamIOClass_setName(o, u"FILE_O");
  StreamIO_RegisterClass(o);

  StreamIOClass io;
  io.read = disk_read;
  io.write = disk_write;
  io.tell = disk_tell;
  io.seek = disk_seek;
  io.open = fileIO_open;
  io.close = disk_close;
  StreamIOClass_setName(io, u"FILE_IO");
  StreamIO_RegisterClass(io);
}

// LFile_openHost finds this class by its name and returns null until it is registered.
void BasicStreams_registerLocalFile() {
  StreamIOClass c;
  c.getc = disk_getc;
  c.read = disk_read;
  c.tell = disk_tell;
  c.seek = disk_seek;
  c.open = lfile_open;
  c.close = disk_close;
  StreamIOClass_setName(c, u"LFILE_I");
  StreamIO_RegisterClass(c);
}

// Both memory classes must open with mem_open, because MemStream_Size and MemStream_CopyOut
// recognise a memory stream by that pointer.
void BasicStreams_registerMemory() {
  StreamIOClass o;
  o.write = memO_write;
  o.open = mem_open;
  o.close = mem_close;
  StreamIOClass_setName(o, u"MEM_O");
  StreamIO_RegisterClass(o);

  StreamIOClass io;
  io.getc = mem_getc;
  io.putc = mem_putc;
  io.read = mem_read;
  io.write = mem_write;
  io.tell = mem_tell;
  io.seek = mem_seek;
  io.open = mem_open;
  io.close = mem_close;
  StreamIOClass_setName(io, u"MEM_IO");
  StreamIO_RegisterClass(io);

  StreamIOClass s;
  s.getc = socket_getc;
  s.open = socket_open;
  s.close = socket_close;
  StreamIOClass_setName(s, u"SOCKETIN");
  StreamIO_RegisterClass(s);
}

void BasicStreams_registerRes() {
  StreamIOClass c;
  c.getc = res_getc;
  c.read = res_read;
  c.tell = res_tell;
  c.seek = res_seek;
  c.open = res_open;
  c.close = res_close;
  StreamIOClass_setName(c, u"RES_I");
  StreamIO_RegisterClass(c);
}

namespace {

// A lock belongs to the open file, not to its name, which may meanwhile have been removed or given
// to another file. Device and inode numbers tell whether the name still leads to the descriptor's
// file; lstat keeps a link from passing as its target.
bool sameFile(int fd, const std::string& path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The target's own temporary name, created afresh and locked; -1 when another writer holds it.
int createSharedTemp(const std::string& name, mode_t mode) {
  // A file left by a writer that was killed holds no lock: it is removed.
  int old = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (old >= 0) {
    // Getting the lock at once shows that no live writer holds the file. The name is checked after
    // locking, so that a newer file created under it in the meantime is not removed.
    if (flock(old, LOCK_EX | LOCK_NB) == 0 && sameFile(old, name)) unlink(name.c_str());
    close(old);
  }
  // O_EXCL makes this fail if the name still exists, which is how a live writer's file ends in -1.
  int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  // Between creating and locking, another writer may have taken this file for an abandoned one and
  // removed it; the lock counts only if the name still leads here.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, name)) return fd;
  close(fd);  // taken over by another writer in between
  return -1;
}

}  // namespace

// Tries the shared name NAME.tmp first and falls back to a unique one when that is not available.
// The caller owns the descriptor and must rename or remove the file before closing it, since
// closing releases the lock on the shared name.
int StreamFile_createTemp(const std::string& finalPath, std::string* tempPath) {
  // The process id keeps names of different processes apart, and the atomic counter those of
  // threads within one: process 1234 may get "a.dat.tmp1234_0".
  static std::atomic<unsigned> counter{0};
  struct stat st;
  mode_t mode = stat(finalPath.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0666;
  std::string shared = finalPath + ".tmp";
  int fd = createSharedTemp(shared, mode);
  if (fd >= 0) {
    // The umask may have removed permission bits when the file was created, so they are set again.
    // With no old file, the umask's result stands.
    if (stat(finalPath.c_str(), &st) == 0) fchmod(fd, mode);  // keep the old file's mode
    *tempPath = shared;
    return fd;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = finalPath + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      if (stat(finalPath.c_str(), &st) == 0) fchmod(fd, mode);  // keep the old file's mode
      *tempPath = name;
      return fd;
    }
    // Only a name already in use is worth another try; a missing folder or a full disk would fail
    // the same way again.
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// For callers that already hold a host path. The class is looked up first, so no file is opened
// when there is no class to serve it.
StreamIO* LFile_openHost(const char* hostPath) {
  const StreamIOClass* cls = StreamIO_FindClass(u"LFILE_I");
  if (!cls) return nullptr;
  DiskFile* file = openHostRead(hostPath);
  if (!file) return nullptr;
  return new StreamIO{file, cls, 1};
}

size_t MemStream_Size(StreamIO* stream) {
  // The open handler serves as a type check: only streams made by mem_open have a MemBuffer behind
  // object.
  if (!stream || stream->cls->open != mem_open) return 0;
  return size_t(static_cast<MemBuffer*>(stream->object)->size);
}

// Copies from the start of the contents, whatever the stream's position, and does not move it.
// Returns the bytes copied, which is less than the size when capacity is smaller.
size_t MemStream_CopyOut(StreamIO* stream, void* buffer, size_t capacity) {
  if (!stream || stream->cls->open != mem_open) return 0;
  auto* mem = static_cast<MemBuffer*>(stream->object);
  size_t n = std::min(capacity, size_t(mem->size));
  auto* out = static_cast<unsigned char*>(buffer);
  for (size_t done = 0; done < n;) {
    // Each step begins on a page boundary, so 10000 bytes go as 4096, 4096 and 1808.
    size_t step = std::min(n - done, size_t(kPage));
    std::memcpy(out + done, mem->pages[done / kPage].get(), step);
    done += step;
  }
  return n;
}

void ResTable_Add(const char16_t* type, const char16_t* name, const void* data, size_t size) {
  // Null data is accepted only for an empty resource.
  if (!type || !name || (!data && size)) return;
  ResTable& table = resTable();
  std::lock_guard<std::mutex> guard(table.lock);
  table.blobs.push_back({type, name, static_cast<const unsigned char*>(data), size});
}

void ResTable_Clear() {
  ResTable& table = resTable();
  std::lock_guard<std::mutex> guard(table.lock);
  table.blobs.clear();
}
