// The composition root: the program's service table in start-up order, the tables of services of
// the groups above the spine (each filled whole by its provider), then the spine's entry. The
// varne executable is Program_main; tests install the same wiring and run the spine themselves.
#pragma once
#include <cstddef>

struct AppService;
struct MixerHooks;

// The service table (rows in start-up order) and its length.
const AppService* Program_services(size_t* count);
// Fills the tables of services of the groups above the spine (ShellGame, AdvServices,
// EffectsServices, ScreensServices, SvgServices), each by its provider's fill function, and sets
// them; the clear empties them. Tools and benchmarks that use the groups without the spine wire
// them so.
void Program_setTables();
// The mixer's calls up into the configuration, the set-up and the presentation.
void Program_fillMixerHooks(MixerHooks* hooks);
void Program_clearTables();
// Gives the spine the service table, sets the tables of services (Program_setTables) and the
// resource group's slots of the owners above the spine. Slots a test set before are
// overwritten: a test fakes a table after this call.
void Program_install();
void Program_uninstall();
int Program_main(int argc, char** argv);  // install, App_main, uninstall
