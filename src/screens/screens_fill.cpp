#include "screens/screens_fill.h"

#include "screens/file_screen.h"
#include "shell/screens_services.h"

void Screens_fillServices(ScreensServices* services) {
  // Built: the save and load screen. The galleries, the additional stories, the key assignment,
  // the message boxes and the other modal screens wait for their issues, which fill their
  // slots here.
  *services = ScreensServices{};
  services->FileScreen_openSave = [](void*, FrameLayer* parent) { return FileScreen_openSave(parent); };
  services->FileScreen_openLoad = [](void*, FrameLayer* parent) { return FileScreen_openLoad(parent); };
}

void Screens_resetForTests() { FileScreen_resetForTests(); }
