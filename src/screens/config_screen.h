// The configuration screen (layer class "VARNESYSTEM_CONFIG"): one modal screen with tabs over
// the document ".\data\screen\config\config.svg", whose holder elements ("game", "text",
// "sound", "voice", "file", "shortcut", "backlog", "key", "wiki", "skill") each receive their tab
// document ("./game.svg", ...) the first time that tab is shown. The screen is kept in the
// named-layer cache under its class name between openings, so the documents load once.
//
// Tabs: 0 game, 1 text, 2 sound, 3 voice, 4 save, 5 load, 6 shortcut list, 7 backlog, 8 key
// assignment, 9 wiki (no document; its button opens the wiki dialog), 10 skill. The previous and
// next buttons walk 0 1 2 3 4 5 7 6 8 9 10, skipping save and backlog while no game is in
// progress; a tab chosen directly is refused with "ERROR" when it is the save tab and saving is
// not allowed, or the shortcut tab while it is current.
//
// The frame (config_screen.cpp), the settings tabs (config_settings.cpp), the save and load
// pages (config_file.cpp), the backlog tab (config_backlog.cpp), the key page (key_config.cpp) and
// the skill page (skill_battle.cpp)
// share the one state record below. The screen's build and tab changes run on
// the main thread: the layer tree is the main thread's alone.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win_msg.h"

struct FrameLayer;
struct Resource;
struct XmlNode;

enum : int {
  CONFIG_TAB_GAME = 0, CONFIG_TAB_TEXT = 1, CONFIG_TAB_SOUND = 2, CONFIG_TAB_VOICE = 3,
  CONFIG_TAB_SAVE = 4, CONFIG_TAB_LOAD = 5, CONFIG_TAB_SHORTCUT = 6, CONFIG_TAB_BACKLOG = 7,
  CONFIG_TAB_KEY = 8, CONFIG_TAB_WIKI = 9, CONFIG_TAB_SKILL = 10, CONFIG_TAB_COUNT = 11,
};

struct ConfigScreenState {
  FrameLayer* screen = nullptr;    // the open screen; null while closed or cached
  FrameLayer* document = nullptr;  // the SVG2 layer (id 100), kept for the process
  bool loaded = false;             // "config\config.svg" is in the document
  bool running = false;            // a run is between its start and its end
  int tab = -1;                    // the current tab, -1 while closed
  int page = 3035;                 // the save and load pages' current page
  int sample = 5800;               // the text tab's selected sample (5800 window, 5801 balloon)
  int test = 0;                    // the running sound test's number, 0 for none
  Resource* testSound = nullptr;   // its sound
  XmlNode* preview = nullptr;      // the movie preview element while it runs
  uint32_t sampleWait = 0;         // the sample's auto-mode pause, milliseconds
  bool bound[CONFIG_TAB_COUNT] = {};  // each tab document's elements are bound
};

ConfigScreenState& ConfigScreen_state();

// --- Opening and the frame ----------------------------------------------------------------------

int ConfigScreen_open(int tab);
int ConfigScreen_openWith(int tab, FrameLayer* caller);
void ConfigScreen_refresh();
void ConfigScreen_register();
int ConfigScreen_run(const char16_t* className, FrameLayer* parent);
void ConfigScreen_build(FrameLayer* screen);
void ConfigScreen_switchTab(FrameLayer* screen, int moveFocus);
void ConfigScreen_changeTab(FrameLayer* screen);
void ConfigScreen_commit();
intptr_t ConfigScreen_onElement(FrameLayer* screen, int number, WPARAM code, LPARAM data);
// The next (or previous) tab the walk allows after the current one; the current tab when none.
int ConfigScreen_nextTab(int tab, bool backwards);
// Whether a tab may be chosen directly now.
bool ConfigScreen_tabAvailable(int tab);
// Binds an element by its full path, else by the part after its first '#'; whether bound.
bool ConfigScreen_bindElement(FrameLayer* document, const char16_t* path, int number);
// The bound handler of every element of the screen and its tabs.
int32_t ConfigScreen_handler(FrameLayer* screen, int32_t number, int32_t code, intptr_t data);
// Steps of an opening and closing, for tests and tools that drive the screen without its modal
// loop: the screen shown on the tab, and taken down again.
FrameLayer* ConfigScreen_show(int tab, FrameLayer* parent);
void ConfigScreen_close(FrameLayer* screen, FrameLayer* parent);

// --- The settings tabs (config_settings.cpp) ----------------------------------------------------

intptr_t ConfigScreen_onCommand(FrameLayer* screen, int number, int code, intptr_t data);
void ConfigScreen_bindGame();
void ConfigScreen_bindText();
void ConfigScreen_bindSoundVolumes();
void ConfigScreen_refreshGame(FrameLayer* screen);
void ConfigScreen_refreshText(FrameLayer* screen);
void ConfigScreen_refreshSoundValues();
void ConfigScreen_applyWindowSample(FrameLayer* screen, int sample);
void ConfigScreen_setFilterColor(FrameLayer* screen, int sample, uint32_t color);
void ConfigScreen_startSoundTest(FrameLayer* screen, int number);
void ConfigScreen_stopTest(FrameLayer* screen);
// The class timer slot's work: timers 0 and 1 play the text sample out, timer 2 ends a test
// whose sound or movie has stopped.
void ConfigScreen_onTimer(FrameLayer* screen, int id, uint32_t startTime);
// The composed colour of three sliders (each modulo 256); 0xFF000000 when the red one is missing.
uint32_t ConfigScreen_sliderColor(int redNumber);

// --- The save and load pages (config_file.cpp) ----------------------------------------------------

void ConfigScreen_buildFilePage();
void ConfigScreen_showFilePage(FrameLayer* screen);
void ConfigScreen_showSlotPage(FrameLayer* screen, int page);
intptr_t ConfigScreen_onFileCommand(FrameLayer* screen, int number, int code, intptr_t data);
void ConfigScreen_confirmOverwrite(FrameLayer* screen, int slot);
int ConfigScreen_askComment(FrameLayer* screen, int slot);
int ConfigScreen_saveSlot(FrameLayer* screen, int slot);  // 1 when the slot was written
void ConfigScreen_showSlotInfo(FrameLayer* screen, int slot);
void ConfigScreen_slotThumbnail(FrameLayer* screen, int position, int slot);
int ConfigScreen_nextPage(int page, bool backwards);
// The first slot of a page under the engine ini's layout.
int ConfigScreen_pageFirstSlot(int page);

// --- The backlog tab (config_backlog.cpp) ---------------------------------------------------------

// The tab document's elements bound and the backlog layer (id 4007, kept for the process) placed
// under "backlog#log", whose width and height are its view.
void ConfigScreen_bindBacklog(FrameLayer* screen);
// The tab shown: the list rebuilt from the message log, scrolled to the end with the last link
// selected; with focus, the list takes the keys.
void ConfigScreen_showBacklog(FrameLayer* screen, bool focus);
// 4002/4003 step like the arrow keys, 4004/4005 to the top and the end, 4006 the scroll bar, 4007
// the list's reports (voice replay, quick jump, Down past the end closing the screen).
intptr_t ConfigScreen_onBacklogCommand(FrameLayer* screen, int number, int code, intptr_t data);
// Asks in a yes/no box and jumps back to the point on yes.
void ConfigScreen_confirmQuickJump(FrameLayer* screen, int point);
FrameLayer* ConfigScreen_backlogList();  // null until the tab was first shown
void ConfigScreen_resetBacklogForTests();

void ConfigScreen_resetForTests();
