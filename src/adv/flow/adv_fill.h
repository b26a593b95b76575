// The presentation's table of services for the groups below it (shell/adv_services.h), filled
// whole here: every slot names the presentation's own function. The composition root calls this
// once and sets the table.
#pragma once

struct AdvServices;

void Adv_fillServices(AdvServices* services);
// Tests: the presentation's state (queue, system layer, trace, kept tags) back to its start.
void Adv_resetForTests();
