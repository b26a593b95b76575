#include "screens/screens_fill.h"

#include "screens/another_story.h"
#include "screens/cg_page.h"
#include "screens/cg_view.h"
#include "screens/config_screen.h"
#include "screens/extra_screen.h"
#include "screens/file_screen.h"
#include "screens/gallery_mode.h"
#include "screens/key_config.h"
#include "screens/message_box.h"
#include "screens/movie_page.h"
#include "screens/movie_player.h"
#include "screens/music_page.h"
#include "screens/route_story.h"
#include "screens/scene_page.h"
#include "screens/skill_battle.h"
#include "screens/title_screen.h"
#include "screens/wiki_dialog.h"
#include "screens/wiki_doc.h"
#include "screens/wiki_layout.h"
#include "shell/screens_services.h"

void Screens_fillServices(ScreensServices* services) {
  // Built: the galleries' data and the scene replay, the save and load screen, the route and
  // story screens, the additional stories and their launcher, the title screen, the in-game menu,
  // the extra screen with its after-story and its gallery pages (the music room stops with a
  // loaded game), the wiki, the message boxes and the award screen, the configuration screen,
  // the key assignment and the battle status.
  *services = ScreensServices{};
  services->CGMode_markSeen = [](void*, const char16_t* name) { CGMode_markSeen(name); };
  services->SceneData_addEntry = [](void*, const char16_t* caption) { SceneData_addEntry(caption); };
  services->SceneMode_isReplaying = [](void*) { return SceneMode_isReplaying(); };
  services->SceneMode_endReplay = [](void*) { SceneMode_endReplay(); };
  services->MusicPage_stop = [](void*) { MusicPage_stop(); };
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
  services->MessageBox_show2 = [](void*, FrameLayer* parent, const char16_t* type, const char16_t* text) {
    return MessageBox_show2(parent, type, text);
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
  services->AnotherStory_isActive = [](void*) { return AnotherStory_isActive(); };
  services->AnotherStory_enumerate = [](void*) { AnotherStory_enumerate(); };
  services->AnotherStory_findByName = [](void*, const char16_t* name) { return AnotherStory_findByName(name); };
  services->AnotherStory_launch = [](void*, int index) { return AnotherStory_launch(index); };
  services->AnotherStory_clear = [](void*) { AnotherStory_clear(); };
  services->AnotherStory_getFolder = [](void*, std::u16string* out) {
    *out = AnotherStory_getFolder();
    return !out->empty();
  };
  services->VarneSystem_Another_writeStreamIO = [](void*, StreamIO* stream) {
    return VarneSystem_Another_writeStreamIO(stream) != 0;
  };
  services->VarneSystem_Another_readStreamIO = [](void*, StreamIO* stream) { return VarneSystem_Another_readStreamIO(stream); };
  services->VarneSystem_Another_checkStreamIO = [](void*, StreamIO* stream) { return VarneSystem_Another_checkStreamIO(stream); };
  services->AnotherStoryScreen_open = [](void*, FrameLayer* parent) { return AnotherStoryScreen_open(parent); };
  services->TitleScreen_open = [](void*, FrameLayer* parent) { return TitleScreen_open(parent); };
  services->GameMenu_open = [](void*, FrameLayer* parent) { return GameMenu_open(parent); };
  services->ExtraScreen_open = [](void*, FrameLayer* parent, int variant) { return ExtraScreen_open(parent, variant); };
  services->ExtraScreen_openMode = [](void*, FrameLayer* parent, const char16_t* mode) {
    return ExtraScreen_openMode(parent, mode);
  };
  services->Wiki_open = [](void*, FrameLayer* parent) { return Wiki_open(parent); };
}

void Screens_resetForTests() {
  FileScreen_resetForTests();
  Gallery_resetForTests();
  RouteStory_resetForTests();
  ConfigScreen_resetForTests();
  KeyConfig_resetForTests();
  SkillBattle_resetForTests();
  CgView_resetForTests();
  WikiDialog_resetForTests();
  AnotherStory_resetForTests();
  AnotherStoryScreen_resetForTests();
  TitleScreen_resetForTests();
  ExtraScreen_resetForTests();
  MusicPage_resetForTests();
  CGModePage_resetForTests();
  SceneListPage_resetForTests();
  MovieModePage_resetForTests();
  MoviePlayer_resetForTests();
  WikiLayout_resetForTests();
  Wiki_resetForTests();
}
