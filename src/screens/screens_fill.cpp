/*
 * Connects the screens to code that must not include their headers, by two routes.
 * Screens_fillServices writes a table of functions which lower groups call through, and
 * Screens_registerOpeners gives each screen a name under which it can be opened. Both wrap the
 * screens' functions in small adapters that fit one common signature, with an untyped context
 * pointer first. The service adapters ignore that context, while some openers carry a tab number
 * or a mode name in it. Screens_resetForTests clears the state which the screens keep in their own
 * modules.
 */
#include "screens/screens_fill.h"

#include "adv/flow/screen_openers.h"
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
  // Built: the galleries' data and the scene replay, the additional stories, the music room's
  // stop with a loaded game, the wiki, the message boxes, the configuration screen's
  // registration and refresh, the key assignment and the battle status.
  *services = ScreensServices{};
  // The adapters capture nothing and drop their first argument, because the screens keep their
  // state in their modules and not in an object the table could point to.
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
  // The box's answer is passed back unchanged, so callers below the screens can act on the
  // player's choice.
  services->MessageBox_show = [](void*, FrameLayer* parent, const char16_t* type, const char16_t* text) {
    return MessageBox_show(parent, type, text);
  };
  services->MessageBox_show2 = [](void*, FrameLayer* parent, const char16_t* type, const char16_t* text) {
    return MessageBox_show2(parent, type, text);
  };
  services->ConfigScreen_refresh = [](void*) { ConfigScreen_refresh(); };
  services->ConfigScreen_register = [](void*) { ConfigScreen_register(); };
  services->KeyConfig_load = [](void*) { KeyConfig_load(); };
  // The batch goes straight through: it belongs to the caller, and the key assignment is handed
  // the same vector rather than a copy.
  services->KeyConfig_save = [](void*, std::vector<RegWrite>* batch) { KeyConfig_save(batch); };
  // The dispatch result is a number; any value but 0 counts as handled.
  services->KeyConfig_dispatch = [](void*, int code) { return KeyConfig_dispatch(code) != 0; };
  services->KeyConfig_commandFromName = [](void*, const char16_t* name) { return int32_t(KeyConfig_commandFromName(name)); };
  services->KeyConfig_dispatchByName = [](void*, const char16_t* name) { KeyConfig_dispatchByName(name); };
  services->KeyConfig_isAssigned = [](void*, int code, int command) { return KeyConfig_isAssigned(code, command); };
  services->BattleStatus_build = [](void*, FrameLayer* layer) { BattleStatus_build(layer); };
  services->BattleStatus_update = [](void*) { BattleStatus_update(); };
  services->AnotherStory_isActive = [](void*) { return AnotherStory_isActive(); };
  services->AnotherStory_enumerate = [](void*) { AnotherStory_enumerate(); };
  services->AnotherStory_launchByName = [](void*, const char16_t* name) { return AnotherStory_launchByName(name); };
  services->AnotherStory_clear = [](void*) { AnotherStory_clear(); };
  // Reports through two channels: the folder is copied into the caller's string, and the result
  // says whether there is one. The string is overwritten in both cases, so with no folder the
  // caller gets false and an empty string, and `out` must not be null.
  services->AnotherStory_getFolder = [](void*, std::u16string* out) {
    *out = AnotherStory_getFolder();
    return !out->empty();
  };
  // The write adapter reduces its number to true or false; the read and check adapters below
  // return what their functions give.
  services->VarneSystem_Another_writeStreamIO = [](void*, StreamIO* stream) {
    return VarneSystem_Another_writeStreamIO(stream) != 0;
  };
  services->VarneSystem_Another_readStreamIO = [](void*, StreamIO* stream) { return VarneSystem_Another_readStreamIO(stream); };
  services->VarneSystem_Another_checkStreamIO = [](void*, StreamIO* stream) { return VarneSystem_Another_checkStreamIO(stream); };
  services->Wiki_open = [](void*, FrameLayer* parent) { return Wiki_open(parent); };
}

namespace {

// The tab number travels inside the context pointer itself, which is turned back into a number and
// must not be dereferenced. The parent layer is dropped, unlike in the "backlog" row, which hands
// it on.
int32_t openConfigTab(void* tab, FrameLayer*) { return ConfigScreen_open(int(reinterpret_cast<intptr_t>(tab))); }
// The context is the mode's name, with its const restored here.
int32_t openExtraMode(void* mode, FrameLayer* parent) { return ExtraScreen_openMode(parent, static_cast<const char16_t*>(mode)); }
// The counterpart of openConfigTab: widening through intptr_t gives back the same number after the
// round trip.
void* tab(int number) { return reinterpret_cast<void*>(intptr_t(number)); }
// The context type is a plain void pointer, so const has to come off; nothing writes through it,
// as openExtraMode reads it as const again. The names given are string literals and stay valid for
// the whole run.
void* mode(const char16_t* name) { return const_cast<char16_t*>(name); }

}  // namespace

// A new screen opened by name needs a row here, under a name that no other row uses.
void Screens_registerOpeners() {
  // Each row pairs a name with a function and its context. The array itself ends with this call,
  // but the contexts in it are numbers, string literals or null, so none of them is left dangling.
  // The names "extra" and "extra2" open one screen with 0 and 1, and "award" and "as" pass null
  // instead of the parent they are given.
  const struct {
    const char16_t* name;
    ScreenOpener opener;
  } rows[] = {
      {u"save", {[](void*, FrameLayer* parent) { return int32_t(FileScreen_openSave(parent)); }, nullptr}},
      {u"load", {[](void*, FrameLayer* parent) { return int32_t(FileScreen_openLoad(parent)); }, nullptr}},
      {u"backlog", {[](void*, FrameLayer* parent) { return int32_t(ConfigScreen_openWith(CONFIG_TAB_BACKLOG, parent)); }, nullptr}},
      {u"config", {openConfigTab, tab(CONFIG_TAB_GAME)}},
      {u"textconfig", {openConfigTab, tab(CONFIG_TAB_TEXT)}},
      {u"soundconfig", {openConfigTab, tab(CONFIG_TAB_SOUND)}},
      {u"voiceconfig", {openConfigTab, tab(CONFIG_TAB_VOICE)}},
      {u"shortcut", {openConfigTab, tab(CONFIG_TAB_SHORTCUT)}},
      {u"keyconfig", {openConfigTab, tab(CONFIG_TAB_KEY)}},
      {u"wiki", {openConfigTab, tab(CONFIG_TAB_WIKI)}},
      {u"skill", {openConfigTab, tab(CONFIG_TAB_SKILL)}},
      {u"title", {[](void*, FrameLayer* parent) { return int32_t(TitleScreen_open(parent)); }, nullptr}},
      {u"menu", {[](void*, FrameLayer* parent) { return int32_t(GameMenu_open(parent)); }, nullptr}},
      {u"award", {[](void*, FrameLayer*) { return int32_t(AwardScreen_run(nullptr)); }, nullptr}},
      {u"extra", {[](void*, FrameLayer* parent) { return int32_t(ExtraScreen_open(parent, 0)); }, nullptr}},
      {u"extra2", {[](void*, FrameLayer* parent) { return int32_t(ExtraScreen_open(parent, 1)); }, nullptr}},
      {u"cg", {openExtraMode, mode(u"cg")}},
      {u"movie", {openExtraMode, mode(u"movie")}},
      {u"scene", {openExtraMode, mode(u"scene")}},
      {u"scenerestore", {openExtraMode, mode(u"scenerestore")}},
      {u"music", {openExtraMode, mode(u"music")}},
      {u"route", {[](void*, FrameLayer* parent) { return int32_t(RouteScreen_open(parent)); }, nullptr}},
      {u"story", {[](void*, FrameLayer* parent) { return int32_t(StoryScreen_open(parent)); }, nullptr}},
      {u"as", {[](void*, FrameLayer*) { return int32_t(AnotherStoryScreen_open(nullptr)); }, nullptr}},
  };
  for (const auto& row : rows) ScreenOpeners_register(row.name, row.opener);
}

// A screen that keeps module state needs its reset in this list, or one test's leftovers show up
// in the next.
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
  // Among other things this forgets the scene last played, which would otherwise move the cursor
  // when a later test focuses the list.
  SceneListPage_resetForTests();
  MovieModePage_resetForTests();
  MoviePlayer_resetForTests();
  WikiLayout_resetForTests();
  Wiki_resetForTests();
}
