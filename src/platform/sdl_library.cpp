// Loading SDL2 at run time (see sdl_library.h).
#include "platform/sdl_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <type_traits>

namespace {

// The soname the development package links against; a program that links SDL itself (the
// window tests) gets the same copy from dlopen.
constexpr const char* kSoname = "libSDL2-2.0.so.0";

struct Loader {
  std::once_flag once;
  bool loaded = false;
  SdlLibrary table;
};

Loader& loader() {
  static Loader l;
  return l;
}

// The handle stays open for the life of the process: SDL's threads and exit handlers run
// from it.
bool load(SdlLibrary* out) {
  void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "SDL2 cannot be loaded (%s): no window and no sound. Install the package libsdl2-2.0-0.\n",
                 dlerror());
    return false;
  }
  SdlLibrary table;
  const char* missing = nullptr;
  auto find = [&](auto& pointer, const char* name) {
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(dlsym(handle, name));
    if (!pointer && !missing) missing = name;
  };
#define SDL_LIBRARY_FIND(name) find(table.name, #name);
  SDL_LIBRARY_FUNCTIONS(SDL_LIBRARY_FIND)
#undef SDL_LIBRARY_FIND
  find(table.SDL_GetWindowWMInfo, "SDL_GetWindowWMInfo");
  if (missing) {
    std::fprintf(stderr, "%s has no %s (SDL 2.0.16 or later is needed): no window and no sound.\n", kSoname, missing);
    return false;
  }
  *out = table;
  return true;
}

}  // namespace

bool SdlLibrary_load() {
  Loader& l = loader();
  std::call_once(l.once, [&] { l.loaded = load(&l.table); });
  return l.loaded;
}

SdlLibrary& SdlLibrary_table() { return loader().table; }
