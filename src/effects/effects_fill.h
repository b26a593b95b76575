// The effects' table of services for the groups below them (shell/effects_services.h), filled
// whole here with the services built so far; a slot whose service is not built stays empty. The
// composition root calls this once and sets the table.
#pragma once

struct EffectsServices;

void Effects_fillServices(EffectsServices* services);
