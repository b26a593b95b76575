// The game screens' table of services for the groups below them (shell/screens_services.h),
// filled whole here: every slot names the screens' own function. The composition root calls this
// once and sets the table.
#pragma once

struct ScreensServices;

void Screens_fillServices(ScreensServices* services);
// Registers the opener of every screen opened by name (adv/flow/screen_openers.h): the save and load
// screens, the configuration screen on its tabs, the title, the in-game menu, the award screen,
// the extra screen and its gallery pages, the route and story screens and the additional stories'
// screen. The composition root calls this once.
void Screens_registerOpeners();

// Tests: the screens' module state forgotten (pending thumbnails released, the save screen's
// remembered cursor, mode and template, the galleries' tables and registry).
void Screens_resetForTests();
