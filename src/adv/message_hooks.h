// The message presentation's slots of the system unit's hooks and of the spine's game table:
// the text state, the message log, showing and hiding the window, the scene root and the
// message window. The composition root calls these.
#pragma once

struct ShellGame;
struct SystemHooks;

void AdvMessage_fillSystemHooks(SystemHooks* hooks);
void AdvMessage_fillShellGame(ShellGame* game);
