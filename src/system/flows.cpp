// The game flows, as far as they are built: the end question, and of the object set-up and
// release the linked-products list, the configuration's sound settings and voice groups and the
// screen-shake state. The rest of the object set-up and release, the new-game reset and the
// restart of the program are not built yet and do nothing.
#include "format/translation.h"
#include "platform/window/window.h"
#include "shell/app.h"
#include "shell/windows.h"
#include "system/config.h"
#include "system/setup.h"
#include "system/system_internal.h"
#include "system/varne_system.h"

namespace {
constexpr const char16_t* kConfirmEnd = u"終了します。\nよろしいですか？";
}

void VarneSystem_createObjects() {
  Setup_initProducts();
  Config_init();
  VarneSystem_createQuake();
}

void VarneSystem_release() {
  VarneSystem_freeQuake();
  Config_freeSoundChannels();
  Setup_freeProducts();
}
void VarneSystem_resetForNewGame() {}
void VarneSystem_restartProgram() {}

// The game's own end dialog is a screen, and screens are not built yet: the question goes to a
// system message box; yes leaves through the run function's exit point.
void VarneSystem_confirmEnd() {
  if (AppWnd_messageBox(Translation_get(kConfirmEnd), MB_YESNO) != IDYES) return;
  Window_Show(AppWnd_getMain(), SW_HIDE);
  App_exit();
}

void VarneSystem_resetForTests() {
  VarneSystem_resetWorkerForTests();
  VarneSystem_resetContextsForTests();
  VarneSystem_resetNativesForTests();
  Setup_resetForTests();
  CfgIni_resetForTests();
  Config_resetForTests();
  VarneSystem_resetStateForTests();
}
