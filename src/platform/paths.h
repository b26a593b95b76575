// The path resolver: turns a file name as the game data gives it into a real path.
//
// Names use '\' or '/' separators and any letter case. Each component is matched against the
// directory entries on disk without regard to case (simple case folding; names on disk are
// UTF-8). Relative names start at the base folder (the game folder). The result must stay
// inside a registered root: absolute host paths inside a root are accepted; absolute paths
// elsewhere, drive letters ("C:") and ".." that leave a root are refused.
// Writes aimed inside the game folder go to the overlay folder, which reads consult first.
#pragma once
#include <filesystem>
#include <string_view>

enum class PathAccess {
  Read,   // the path must exist (file or folder)
  Write,  // the parent folders may or may not exist; missing components keep the given case
};

void PathResolver_Reset();                                      // forget base, roots and overlay
void PathResolver_SetBase(const std::filesystem::path& dir);   // also registered as a root
void PathResolver_AddRoot(const std::filesystem::path& dir);
void PathResolver_SetOverlay(const std::filesystem::path& dir); // also registered as a root
const std::filesystem::path& PathResolver_Base();

// For the program's end: the folders' change watches end and lookups check the disk from here on.
// Closing the watch set waits until the kernel has reaped every watch it held (hundreds of
// milliseconds on a busy machine), so it is closed on a thread of its own, beside the rest of
// the end, instead of at the process's exit. PathResolver_Reset watches again.
void PathResolver_EndWatches();

// False (with a debug line) when the name is refused or, for Read, nothing matches.
bool PathResolver_Resolve(std::u16string_view name, PathAccess access, std::filesystem::path* out);
