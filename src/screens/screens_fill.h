// The game screens' table of services for the groups below them (shell/screens_services.h),
// filled whole here: every slot names the screens' own function. The composition root calls this
// once and sets the table.
#pragma once

struct ScreensServices;

void Screens_fillServices(ScreensServices* services);

// Tests: the screens' module state forgotten (pending thumbnails released, the save screen's
// remembered cursor, mode and template, the galleries' tables and registry).
void Screens_resetForTests();
