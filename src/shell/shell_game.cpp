/*
 * Keeps the one ShellGame table of the program and reads strings through it, copying the caller's
 * default when the reader's slot is empty.
 */
#include "shell/shell_game.h"

#include "base/wstr.h"

namespace {

ShellGame& table() {
  static ShellGame game{};  // written at start-up on the main thread, read there only
  return game;
}


}  // namespace

// The struct is copied, so the caller's own may go afterwards, but whatever its user pointer
// refers to must live as long as the table is used.
void ShellGame_set(const ShellGame* game) { table() = game ? *game : ShellGame{}; }
const ShellGame& ShellGame_get() { return table(); }

void ShellGame_getIniString(const char16_t* section, const char16_t* key, const char16_t* def,
                            char16_t* out, int outSize) {
  const ShellGame& game = table();
  if (game.Setup_getIniString) game.Setup_getIniString(game.user, section, key, def, out, outSize);
  else WStr_CopyBounded(out, outSize, def);
}

void ShellGame_getCfgString(const char16_t* section, const char16_t* key, const char16_t* def,
                            char16_t* out, int outSize) {
  const ShellGame& game = table();
  if (game.CfgIni_getString) game.CfgIni_getString(game.user, section, key, def, out, outSize);
  else WStr_CopyBounded(out, outSize, def);
}
