// Process-level services: known folders (XDG), the program's folder, the single-instance
// lock and opening a web page.
#pragma once
#include <filesystem>
#include <string_view>

enum class KnownFolder {
  AppData,    // $XDG_DATA_HOME, else ~/.local/share
  Documents,  // XDG documents folder from user-dirs.dirs, else ~/Documents
  Config,     // $XDG_CONFIG_HOME, else ~/.config
  Runtime,    // $XDG_RUNTIME_DIR, else the temporary folder
};
std::filesystem::path KnownFolder_Get(KnownFolder which);
std::filesystem::path Process_ExecutableDir();

// Holds a lock named after `name` (flock on a file in the runtime folder) until release or
// process end. False when another process holds it.
bool SingleInstance_Acquire(std::u16string_view name);
void SingleInstance_Release();

// Opens an http or https URL in the user's browser (xdg-open through posix_spawn with an
// argument vector). Any other scheme is refused. False when it could not be started.
bool Shell_OpenUrl(std::u16string_view url);
