// The varne program: the composition root. It installs the program's services (the real
// modules behind the spine's service interface, shell/engine_services.h) and runs the spine
// (shell/app), which does start-up, the loops and shut-down.
#include "shell/app.h"
#include "shell/engine_services.h"

int main(int argc, char** argv) {
  EngineServices services;
  ShellServices_set(&services);
  int code = App_main(argc, argv);
  ShellServices_set(nullptr);
  return code;
}
