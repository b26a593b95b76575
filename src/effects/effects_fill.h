// The effects' table of services for the groups below them (shell/effects_services.h), filled
// whole here. The composition root calls this once and sets the table.
#pragma once

struct EffectsServices;

void Effects_fillServices(EffectsServices* services);
