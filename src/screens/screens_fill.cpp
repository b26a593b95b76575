#include "screens/screens_fill.h"

#include "screens/cg_view.h"
#include "screens/config_screen.h"
#include "screens/file_screen.h"
#include "screens/gallery_mode.h"
#include "screens/key_config.h"
#include "screens/message_box.h"
#include "screens/route_story.h"
#include "screens/skill_battle.h"
#include "shell/screens_services.h"

void Screens_fillServices(ScreensServices* services) {
  // Built: the galleries' data and the scene replay, the save and load screen, the route and
  // story screens, the message boxes and the award screen, the configuration screen, the key
  // assignment and the battle status. The music room, the additional stories and the other
  // modal screens wait for their issues, which fill their slots here.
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
  services->MessageBox_show = [](void*, FrameLayer* parent, const char16_t* type, const char16_t* text) {
    return MessageBox_show(parent, type, text);
  };
  services->AwardScreen_run = [](void*, FrameLayer* parent) { return AwardScreen_run(parent); };
  services->ConfigScreen_open = [](void*, int tab) { return ConfigScreen_open(tab); };
  services->ConfigScreen_openWith = [](void*, int tab, FrameLayer* caller) { return ConfigScreen_openWith(tab, caller); };
  services->ConfigScreen_refresh = [](void*) { ConfigScreen_refresh(); };
  services->ConfigScreen_register = [](void*) { ConfigScreen_register(); };
  services->KeyConfig_load = [](void*) { KeyConfig_load(); };
  services->KeyConfig_save = [](void*, std::vector<RegWrite>* batch) { KeyConfig_save(batch); };
  services->KeyConfig_dispatch = [](void*, int code) { return KeyConfig_dispatch(code) != 0; };
  services->KeyConfig_commandFromName = [](void*, const char16_t* name) { return int32_t(KeyConfig_commandFromName(name)); };
  services->KeyConfig_dispatchByName = [](void*, const char16_t* name) { KeyConfig_dispatchByName(name); };
  services->KeyConfig_isAssigned = [](void*, int code, int command) { return KeyConfig_isAssigned(code, command); };
  services->BattleStatus_build = [](void*, FrameLayer* layer) { BattleStatus_build(layer); };
  services->BattleStatus_update = [](void*) { BattleStatus_update(); };
}

void Screens_resetForTests() {
  FileScreen_resetForTests();
  Gallery_resetForTests();
  RouteStory_resetForTests();
  ConfigScreen_resetForTests();
  KeyConfig_resetForTests();
  SkillBattle_resetForTests();
  CgView_resetForTests();
}
