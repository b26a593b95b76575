// The composition root: the program's service table in start-up order, the tables of services of
// the groups above the spine (each filled whole by its provider), then the spine's entry. The
// varne executable is Program_main; tests install the same wiring and run the spine themselves.
#pragma once
#include <cstddef>

struct AppService;

// The service table (rows in start-up order) and its length.
const AppService* Program_services(size_t* count);
// Gives the spine the service table, fills the tables of services (ShellGame, AdvServices,
// EffectsServices, ScreensServices, SvgServices) and sets them, and the resource group's slots of
// the owners above the spine. Slots a test set before are overwritten: a test fakes a table after
// this call.
void Program_install();
void Program_uninstall();
int Program_main(int argc, char** argv);  // install, App_main, uninstall
