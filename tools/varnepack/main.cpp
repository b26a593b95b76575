// varnepack: builds, lists and extracts data archives and reads any path through a stream class.
//
//   varnepack pack DIR ARCHIVE [--scramble cfi|cfi2]
//   varnepack list ARCHIVE
//   varnepack extract ARCHIVE DIR
//   varnepack cat CLASS PATH        (for example: cat FILE data\system\varne.ini,
//                                     cat UTF8_I:ZLI notes.txtz, cat DECI secret.bin)
//
// Game paths are resolved from the current folder, as the engine resolves them from the game
// folder; an absolute path is allowed too.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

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

void listFolder(const LibArchive& a, const LibEntry& folder, const std::string& prefix, int depth) {
  if (depth > 64) return;
  for (uint32_t i = 0; i < folder.b; ++i) {
    const LibEntry& e = a.entries[folder.a + i];
    std::string path = prefix + entryName(e);
    if (e.isFolder()) {
      std::printf("%s\\\n", path.c_str());
      listFolder(a, e, path + "\\", depth + 1);
    } else {
      std::printf("%s\t%u\n", path.c_str(), e.b);
    }
  }
}

bool copyOut(StreamIO* s, FILE* out) {
  static char buffer[1 << 16];
  int got;
  while ((got = StreamIO_Read(s, buffer, sizeof buffer)) > 0)
    if (std::fwrite(buffer, 1, size_t(got), out) != size_t(got)) return false;
  return true;
}

// A name from an archive becomes one path component on disk, nothing else.
bool safeComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

bool extractFolder(const LibArchive& a, const LibEntry& folder, const fs::path& dir, int depth) {
  if (depth > 64) {
    std::fprintf(stderr, "varnepack: folders nested too deep\n");
    return false;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (uint32_t i = 0; i < folder.b; ++i) {
    int index = int(folder.a + i);
    const LibEntry& e = a.entries[size_t(index)];
    std::string name = entryName(e);
    if (!safeComponent(name)) {
      std::fprintf(stderr, "varnepack: refusing the member name \"%s\"\n", name.c_str());
      return false;
    }
    if (e.isFolder()) {
      if (!extractFolder(a, e, dir / name, depth + 1)) return false;
      continue;
    }
    StreamIO* s = LibArchive_openEntry(&a, index);
    FILE* out = std::fopen((dir / name).c_str(), "wb");
    bool ok = s && out && copyOut(s, out);
    if (out && std::fclose(out) != 0) ok = false;
    StreamIO_Close(s);
    if (!ok) {
      std::fprintf(stderr, "varnepack: cannot extract %s\n", (dir / name).c_str());
      return false;
    }
  }
  return true;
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
    if (a) listFolder(*a, a->entries[0], "", 0);
    status = a ? 0 : 1;
  } else if (command == "extract" && argc == 4) {
    std::unique_ptr<LibArchive> a = openArchive(argv[2]);
    status = (a && extractFolder(*a, a->entries[0], argv[3], 0)) ? 0 : 1;
  } else if (command == "cat" && argc == 4) {
    std::u16string cls = Text_FromUtf8(argv[2]);
    std::u16string path = argv[3][0] == '/' ? hostArgument(argv[3]) : Text_FromUtf8(argv[3]);
    StreamIO* s = StreamIO_Open(path.c_str(), cls.c_str());
    if (!s) {
      std::fprintf(stderr, "varnepack: cannot open %s as %s\n", argv[3], argv[2]);
      status = 1;
    } else {
      status = copyOut(s, stdout) ? 0 : 1;
      StreamIO_Close(s);
    }
  } else {
    status = usage();
  }
  StreamIOMan_Release();
  DataArchives_closeAll();
  return status;
}
