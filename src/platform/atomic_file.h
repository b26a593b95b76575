// Replacing a file of the user's data in one step: the new bytes go to "<file>.tmp", which is
// flushed and renamed over the file, and the folder is flushed after the rename. A crash at any
// point leaves either the old file or the new one, never a mix.
#pragma once
#include <filesystem>
#include <string_view>

// False when any step fails (the temporary file is then removed). crashPoint, for tests: 1
// stops as a crash would with half of the temporary file written, 2 with all of it written but
// not renamed; both leave the temporary file and the old file as they are and give false.
bool AtomicFile_Replace(const std::filesystem::path& file, std::string_view bytes, int crashPoint = 0);
