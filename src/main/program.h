// The composition root: the program's service table in start-up order, the spine's game table
// filled by the groups above the spine, then the spine's entry. The varne executable is
// Program_main; tests install the same wiring and run the spine themselves.
#pragma once
#include <cstddef>

struct AppService;
struct MixerHooks;
struct SystemHooks;

// The service table (rows in start-up order) and its length.
const AppService* Program_services(size_t* count);
// Fills the system unit's slots of the groups built so far into the table (the others are left
// as they are).
void Program_fillSystemHooks(SystemHooks* hooks);
// The mixer's calls up into the configuration, the set-up and the presentation.
void Program_fillMixerHooks(MixerHooks* hooks);
// Gives the spine the service table and fills its game table (ShellGame_set).
void Program_install();
void Program_uninstall();
int Program_main(int argc, char** argv);  // install, App_main, uninstall
