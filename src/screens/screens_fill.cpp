#include "screens/screens_fill.h"

#include "screens/file_screen.h"
#include "screens/gallery_mode.h"
#include "screens/route_story.h"
#include "shell/screens_services.h"

void Screens_fillServices(ScreensServices* services) {
  // Built: the galleries' data and the scene replay, the save and load screen, the route and story screens. The music room,
  // the additional stories, the key assignment, the message boxes and the other modal screens
  // wait for their issues, which fill their slots here.
  *services = ScreensServices{};
  services->CGMode_markSeen = [](void*, const char16_t* name) { CGMode_markSeen(name); };
  services->SceneData_addEntry = [](void*, const char16_t* caption) { SceneData_addEntry(caption); };
  services->SceneMode_isReplaying = [](void*) { return SceneMode_isReplaying(); };
  services->SceneMode_endReplay = [](void*) { SceneMode_endReplay(); };
  services->CGMode_load = [](void*) { CGMode_load(); };
  services->SceneMode_load = [](void*) { SceneMode_load(); };
  services->MovieMode_load = [](void*) { MovieMode_load(); };
  services->MusicMode_load = [](void*) { MusicMode_load(); };
  services->CGMode_unload = [](void*) { CGMode_unload(); };
  services->SceneMode_unload = [](void*) { SceneMode_unload(); };
  services->MusicMode_unload = [](void*) { MusicMode_unload(); };
  services->MovieMode_unload = [](void*) { MovieMode_unload(); };
  services->FileScreen_openSave = [](void*, FrameLayer* parent) { return FileScreen_openSave(parent); };
  services->FileScreen_openLoad = [](void*, FrameLayer* parent) { return FileScreen_openLoad(parent); };
  services->RouteScreen_open = [](void*, FrameLayer* parent) { return RouteScreen_open(parent); };
  services->StoryScreen_open = [](void*, FrameLayer* parent) { return StoryScreen_open(parent); };
}

void Screens_resetForTests() {
  FileScreen_resetForTests();
  Gallery_resetForTests();
  RouteStory_resetForTests();
}
