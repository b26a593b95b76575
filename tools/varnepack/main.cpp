// varnepack: builds, lists and extracts data archives and reads any path through a stream class.
//
//   varnepack pack DIR ARCHIVE [--scramble cfi|cfi2]
//   varnepack list ARCHIVE
//   varnepack extract ARCHIVE DIR
//   varnepack cat CLASS PATH        (for example: cat FILE data\system\varne.ini,
//                                     cat UTF8_I:ZLI notes.txtz, cat DECI secret.bin)
//
// Game paths are resolved from the current folder, as the engine resolves them from the game
// folder; an absolute path is allowed too. `cat` opens read classes only. `extract` creates
// every file and folder inside DIR without following a symbolic link it meets there. `list` and
// `extract` take the same entries: folders nested deeper than 64 fail both with a message.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "stream/archive.h"
#include "stream/archive_writer.h"
#include "stream/cipher.h"
#include "stream/scramble.h"
#include "stream/stream_io.h"

namespace fs = std::filesystem;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: varnepack pack DIR ARCHIVE [--scramble cfi|cfi2]\n"
               "       varnepack list ARCHIVE\n"
               "       varnepack extract ARCHIVE DIR\n"
               "       varnepack cat CLASS PATH\n");
  return 2;
}

// Lets the resolver reach a host path given on the command line.
std::u16string hostArgument(const char* arg) {
  std::error_code ec;
  fs::path p = fs::absolute(arg, ec);
  if (!ec) PathResolver_AddRoot(p.parent_path());
  return Text_FromUtf8(ec ? std::string(arg) : p.string());
}

std::unique_ptr<LibArchive> openArchive(const char* arg) {
  std::u16string path = hostArgument(arg);
  std::unique_ptr<LibArchive> archive = LibArchive_open(path.c_str());
  if (!archive) std::fprintf(stderr, "varnepack: %s is not a readable archive\n", arg);
  return archive;
}

std::string entryName(const LibEntry& e) {
  std::u16string name;
  Text_FromCp932(e.name, &name);
  return Text_ToUtf8(name);
}

constexpr int kMaxDepth = 64;

// The depth of the deepest folder below the root (the directory reader has made sure that the
// folders form a tree).
int folderDepth(const LibArchive& a) {
  int deepest = 0;
  std::vector<std::pair<uint32_t, int>> pending{{0, 0}};
  while (!pending.empty()) {
    auto [index, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    const LibEntry& folder = a.entries[index];
    for (uint32_t i = 0; i < folder.b; ++i)
      if (a.entries[folder.a + i].isFolder()) pending.push_back({folder.a + i, depth + 1});
  }
  return deepest;
}

bool checkDepth(const LibArchive& a) {
  if (folderDepth(a) <= kMaxDepth) return true;
  std::fprintf(stderr, "varnepack: folders nested deeper than %d\n", kMaxDepth);
  return false;
}

void listFolder(const LibArchive& a, const LibEntry& folder, const std::string& prefix) {
  for (uint32_t i = 0; i < folder.b; ++i) {
    const LibEntry& e = a.entries[folder.a + i];
    std::string path = prefix + entryName(e);
    if (e.isFolder()) {
      std::printf("%s\\\n", path.c_str());
      listFolder(a, e, path + "\\");
    } else {
      std::printf("%s\t%u\n", path.c_str(), e.b);
    }
  }
}

// Reads a stream to its end; false when a read fails or the stream reports damaged data.
bool copyOut(StreamIO* s, FILE* out) {
  static char buffer[1 << 16];
  int got;
  while ((got = StreamIO_Read(s, buffer, sizeof buffer)) > 0)
    if (std::fwrite(buffer, 1, size_t(got), out) != size_t(got)) return false;
  return got == 0;
}

// A name from an archive becomes one path component on disk, nothing else.
bool safeComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

// Creates (or opens) the folder name inside the folder dir; never through a symbolic link.
int openFolderIn(int dir, const std::string& name) {
  if (mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  return openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool extractFolder(const LibArchive& a, const LibEntry& folder, int dir, const fs::path& shown) {
  for (uint32_t i = 0; i < folder.b; ++i) {
    int index = int(folder.a + i);
    const LibEntry& e = a.entries[size_t(index)];
    std::string name = entryName(e);
    if (!safeComponent(name)) {
      std::fprintf(stderr, "varnepack: refusing the member name \"%s\"\n", name.c_str());
      return false;
    }
    if (e.isFolder()) {
      int sub = openFolderIn(dir, name);
      if (sub < 0) {
        std::fprintf(stderr, "varnepack: cannot create the folder %s (%s)\n", (shown / name).c_str(),
                     errno == ELOOP || errno == ENOTDIR ? "something else is there" : std::strerror(errno));
        return false;
      }
      bool ok = extractFolder(a, e, sub, shown / name);
      close(sub);
      if (!ok) return false;
      continue;
    }
    // O_NOFOLLOW: a symbolic link already in the folder is refused, not written through.
    int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (fd >= 0 && !out) close(fd);
    StreamIO* s = out ? LibArchive_openEntry(&a, index) : nullptr;
    bool ok = s && copyOut(s, out);
    if (out && std::fclose(out) != 0) ok = false;
    StreamIO_Close(s);
    if (!ok) {
      std::fprintf(stderr, "varnepack: cannot extract %s%s\n", (shown / name).c_str(),
                   fd < 0 && errno == ELOOP ? " (a symbolic link is there)" : "");
      return false;
    }
  }
  return true;
}

bool extractArchive(const LibArchive& a, const char* target) {
  std::error_code ec;
  fs::create_directories(target, ec);
  int dir = open(target, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    std::fprintf(stderr, "varnepack: cannot open the folder %s\n", target);
    return false;
  }
  bool ok = extractFolder(a, a.entries[0], dir, target);
  close(dir);
  return ok;
}

// cat reads: a class that can write (FILE_O, FILE_IO, UTF8_O, ZLO...) would create or change
// the file. Every part of a class string that names a class is checked ("UTF8_I:FILE_O" too).
bool readClassesOnly(const std::string& classString) {
  size_t at = 0;
  while (true) {
    size_t colon = classString.find(':', at);
    std::string part = classString.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    std::u16string name = Text_FromUtf8(part);
    const StreamIOClass* cls = StreamIO_FindClass(name.c_str());
    if (cls && (cls->write || cls->putc)) {
      std::fprintf(stderr, "varnepack: cat opens read classes only; %s writes\n", part.c_str());
      return false;
    }
    if (colon == std::string::npos) return true;
    at = colon + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  DebugLog_startupDone();
  if (argc < 3) return usage();
  std::error_code ec;
  PathResolver_SetBase(fs::current_path(ec));
  StreamIOMan_Setup();
  EncoStream_register();
  DeciStream_register();
  std::string command = argv[1];
  int status = 0;

  if (command == "pack" && (argc == 4 || argc == 6)) {
    int scramble = 0;
    if (argc == 6) {
      std::string option = argv[4], kind = argv[5];
      if (option != "--scramble" || (kind != "cfi" && kind != "cfi2")) return usage();
      scramble = kind == "cfi" ? kScrambleCfi : kScrambleCfi2;
    }
    std::string error;
    if (!LibArchive_pack(argv[2], argv[3], scramble, &error)) {
      std::fprintf(stderr, "varnepack: %s\n", error.c_str());
      status = 1;
    }
  } else if (command == "list" && argc == 3) {
    std::unique_ptr<LibArchive> a = openArchive(argv[2]);
    bool ok = a && checkDepth(*a);
    if (ok) listFolder(*a, a->entries[0], "");
    status = ok ? 0 : 1;
  } else if (command == "extract" && argc == 4) {
    std::unique_ptr<LibArchive> a = openArchive(argv[2]);
    status = (a && checkDepth(*a) && extractArchive(*a, argv[3])) ? 0 : 1;
  } else if (command == "cat" && argc == 4) {
    std::u16string cls = Text_FromUtf8(argv[2]);
    std::u16string path = argv[3][0] == '/' ? hostArgument(argv[3]) : Text_FromUtf8(argv[3]);
    StreamIO* s = nullptr;
    if (!readClassesOnly(argv[2])) {
      status = 1;
    } else if (!(s = StreamIO_Open(path.c_str(), cls.c_str()))) {
      std::fprintf(stderr, "varnepack: cannot open %s as %s\n", argv[3], argv[2]);
      status = 1;
    } else {
      bool ok = copyOut(s, stdout);
      ok = StreamIO_Close(s) == 0 && ok;
      if (!ok) std::fprintf(stderr, "varnepack: reading %s as %s failed (damaged data)\n", argv[3], argv[2]);
      status = ok ? 0 : 1;
    }
  } else {
    status = usage();
  }
  StreamIOMan_Release();
  DataArchives_closeAll();
  return status;
}
