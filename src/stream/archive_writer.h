// Writing data archives (the packer behind `varnepack pack`).
//
// The directory is laid out breadth first, so every folder's children are consecutive, and
// each folder's children are sorted by their CP932 bytes with ASCII letters folded to lower
// case (the order FILE's binary search needs). Names are stored in CP932, at most 21 bytes;
// a longer name, a name CP932 cannot hold or would change (U+00A5 becomes '\'), a name with
// '\', '/' or '|', and two names differing only in ASCII case within a folder are refused. Every file starts on a 1024-byte sector and is padded to a whole one.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

// A tree to pack. A file's bytes come from `data`, or from `source` on disk when it is set.
struct PackNode {
  std::u16string name;
  bool folder = false;
  std::string data;
  std::filesystem::path source;
  std::vector<PackNode> children;
};

// scramble: 0 plain, 1 CFI, 2 CFI2. False with a message in *error.
bool LibArchive_writeTree(const PackNode& root, int scramble, std::string* archiveBytes, std::string* error);
bool LibArchive_writeTreeToFile(const PackNode& root, int scramble, const std::filesystem::path& archive,
                                std::string* error);
// Reads a folder on disk (names UTF-8) into a tree of file references.
bool PackNode_fromFolder(const std::filesystem::path& dir, PackNode* root, std::string* error);
// pack DIR ARCHIVE: the two above; the archive is written to a temporary file and renamed.
bool LibArchive_pack(const std::filesystem::path& dir, const std::filesystem::path& archive, int scramble,
                     std::string* error);
