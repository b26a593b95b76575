// The varne program: the composition root. The spine (shell/app) runs start-up, the loops and
// shut-down; the services of subsystems not built yet keep their defaults (shell/services.h).
#include "shell/app.h"

int main(int argc, char** argv) { return App_main(argc, argv); }
