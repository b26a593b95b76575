// The extra screen "bimExtra" (".\data\screen\extra\extra.svg"): five pages, the CG gallery,
// the music room, the scene replay list, the movie gallery and the after-story, shown by mode
// (0..4) through tabs ("tab_cg_opt".."tab_afterstory_opt", 1000..1004) and paging buttons
// ("pageprev_btn" 1015, "pagenext_btn" 1016, cycling the first four pages); each page is a
// sub-document loaded into its include element ("cg", "music", "scene", "movie", "afterstory")
// on its first showing in an opening. Exits: close (6, Esc), quit (1020) and return to the title
// (1021, dimmed without a game in progress). The mode survives the screen: the title sets it
// before opening and reads it after.
//
// The after-story page plays one spoken drama ("afterstory.ogg" of the extra folder) with play
// (500, 'P'), pause (501), stop (502), a position bar (503, 0..1000) and ten-second back (504,
// Page Up) and forward (505, Page Down); a pause fades out in 0.3 s and a resume fades in from
// where it paused. Its tab is dimmed until the scenario's integer "g_afterstory" is nonzero.
//
// The gallery pages (cg_page.h, music_page.h, scene_page.h, movie_page.h) are bound when their
// document first loads; every command the screen does not take goes to all of them in turn
// (music, CG, scenes, movies, after-story), and its other timers to the music room.
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/win_msg.h"

struct FrameLayer;
struct FrameLayerTimer;

int ExtraScreen_getMode();
void ExtraScreen_setMode(int mode);

int ExtraScreen_open(FrameLayer* parent, int noIntro);
int ExtraScreen_openMode(FrameLayer* parent, const char16_t* name);
intptr_t ExtraScreen_onCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam);
void ExtraScreen_onTimer(FrameLayer* layer, FrameLayerTimer* timer);
// The steps of an opening without the modal loop (tests and tools).
FrameLayer* ExtraScreen_show(FrameLayer* parent, int noIntro);
void ExtraScreen_close(FrameLayer* screen);
FrameLayer* ExtraScreen_document();

void AfterStory_bind(FrameLayer* layer);
intptr_t AfterStory_onCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam);
void AfterStory_stop(FrameLayer* layer);
int AfterStory_state();  // 1 stopped, 2 playing, 3 paused
int AfterStory_pausePosition();

void ExtraScreen_resetForTests();
