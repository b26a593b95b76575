// The presentation's slots of the system unit's hooks and of the spine's game table: the
// services built here (tags and the delayed-tag queue, the system layer with its fades, the
// voice wait, the load hooks and the restart). The composition root calls these.
#pragma once

struct ShellGame;
struct SystemHooks;

void Adv_fillSystemHooks(SystemHooks* hooks);
void Adv_fillShellGame(ShellGame* game);
// Tests: the presentation's state (queue, system layer, trace, kept tags) back to its start.
void Adv_resetForTests();
