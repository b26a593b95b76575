// Data archives and the FILE class.
//
// The game's data ships in up to nine archives beside the program, ".\data1.dat" to
// ".\data9.dat"; FILE looks a path up in data9 first and down to data1, then opens the loose
// file through the path resolver. A path CONTAINER|MEMBER opens MEMBER inside the archive file
// CONTAINER (itself found through FILE's lookup, plain or scrambled); when CONTAINER is a folder,
// MEMBER is looked up inside it. Member components are separated by '|', '\' or '/'; ".." is
// resolved inside the container and never leaves it.
//
// Container layout (little-endian): "LIBP", u32 E entries, u32 O sector-table entries, u32
// reserved; E directory entries of 32 bytes (22-byte CP932 name with its NUL, u16 flags: 0
// folder, else file; u32 A: first child / sector-table index; u32 B: child count / size); O u32
// sector numbers counted from the first data sector D = ceil((16 + 32E + 4O) / 1024); data in
// 1024-byte sectors. Entry 0 is the root; a folder's children are consecutive and sorted by
// their bytes with ASCII letters folded to lower case.
//
// Every value of a directory is checked against the container's size when it is read, and its
// folders must form a tree (none lists itself or an ancestor, no entry has two folders): a
// damaged archive is refused as a whole with a debug line.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct StreamIO;

constexpr int kLibSector = 1024;
constexpr int kLibEntrySize = 32;
constexpr int kLibNameBytes = 22;  // a name has at most 21 bytes and its NUL
constexpr int kLibClassPlain = 0, kLibClassCfi = 1, kLibClassCfi2 = 2;

struct LibEntry {
  std::string name;  // CP932 bytes, without the NUL
  uint16_t flags;    // 0 folder, else file
  uint32_t a;        // folder: first child; file: sector-table index
  uint32_t b;        // folder: child count; file: size in bytes
  bool isFolder() const { return flags == 0; }
};

struct LibArchive {
  std::u16string path;        // as given (".\data9.dat", or a container path)
  std::string hostPath;       // resolved file on disk; empty for a container inside a stream
  int prefixLength = 0;       // index of the last '\' of path (1 for ".\data9.dat")
  int cls = kLibClassPlain;   // how the container was recognised
  int firstDataSector = 0;    // D
  int64_t containerSize = 0;
  std::vector<LibEntry> entries;
  std::vector<uint32_t> sectors;

  // Byte offset of a file entry's data inside the container.
  int64_t dataOffset(const LibEntry& e) const { return (int64_t(sectors[e.a]) + firstDataSector) * kLibSector; }
};

// The order of a folder's children: bytes compared with ASCII letters folded to lower case.
int LibName_compare(std::string_view a, std::string_view b);
// Reads and checks a container's header and directory from a stream positioned at its start.
// Null (with a debug line) when the stream shows no valid container.
std::unique_ptr<LibArchive> LibArchive_parse(StreamIO* stream, int64_t containerSize);
// Opens an archive file (a game path), recognising it as plain, CFI or CFI2.
std::unique_ptr<LibArchive> LibArchive_open(const char16_t* path);
// Entry index of a path ("." prefix and separators as FILE's lookup expects), or -1.
int LibArchive_findPath(const LibArchive* archive, const char16_t* path);
// Entry index of a list of CP932 components below the root, or -1.
int LibArchive_findComponents(const LibArchive* archive, const std::vector<std::string>& components);
// For a file entry: sector (from the start of the archive) and size; 0 when not found or a folder.
int getLibSector(const LibArchive* archive, const char16_t* path, int* sector, int* size);
// Opens a file entry of an archive that lives on disk as a FILE stream over its bytes.
StreamIO* LibArchive_openEntry(const LibArchive* archive, int index);

// The archive set beside the program. openAll runs once (later calls do nothing) until
// closeAll; the first member open or listing calls it.
void DataArchives_openAll();
void DataArchives_closeAll();
// The member (or loose file) as a stream positioned at its first byte, with its size.
StreamIO* DataArchives_openMember(const char16_t* path, int* size);

constexpr uint32_t kFindAttrDirectory = 0x10;
struct DataFindData {
  uint32_t attributes = 0;   // kFindAttrDirectory for a folder, 0 for a file
  std::u16string fileName;
};
struct DataFindHandle;
// Lists the children of an archive folder: the first archive (data9 first) holding the folder
// with at least one child. Null when none does.
DataFindHandle* DataArchives_findFirst(const char16_t* folder, DataFindData* out);
int DataArchives_findNext(DataFindHandle* handle, DataFindData* out);  // 1 reported, 0 done
void DataArchives_findClose(DataFindHandle* handle);

// The path as FILE looks it up: relative to the game folder, with a "." prefix.
std::u16string DataArchives_normalizePath(std::u16string_view path);

// Registers the class FILE (StreamIOMan_Setup calls it first).
void FileStream_register();
