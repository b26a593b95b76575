#include "screens/screens_fill.h"

#include "shell/screens_services.h"

void Screens_fillServices(ScreensServices* services) {
  // No service of the screens is built yet: the galleries, the additional stories, the key
  // assignment and every modal screen wait for their issues, which fill their slots here.
  *services = ScreensServices{};
}
