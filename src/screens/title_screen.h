// The title screen "zelTitle" and the in-game menu "wolMenu": both are kept in the named-layer
// cache between openings (a close only detaches them).
//
// The title (".\data\screen\title\title.svg", its entries inside the include "menu") binds its
// 22 entries ("prologue_btn".."award_btn" as 10100..10121) and the menus; its document script
// answers "onLoad", "showLogo" (the first opening of a run), "showTitle", "restoreAS" (while an
// additional story runs: no transition), "restoreScene" (after a scene replay) and "cancel".
// Entries act on a click (code 0) or a posted code 100; other codes only sound. Command 10122
// (from the document script) brings the title back over the next title movie ("pv1", "pv2", ...).
//
// The menu (".\data\screen\menu\menu.svg") offers twelve entries ("save_btn".."end_btn") and
// "close_btn"; a choice fades the menu out in 0.3 s and gives the game screen's command (1029
// save, 1020 quick save, ..., 1061 quit); cancel gives 2. Each button's elements ("NAME",
// "NAME_on", "NAME_offt", "NAME_off") are driven every frame from their property records
// (opacity blink x alpha; translate, scale, translate back).
//
// Decisions: the title's layout is loaded on the main thread (no worker touches the layer
// tree); the menu stays where its document puts it.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/win_msg.h"

struct FrameLayer;

int TitleScreen_open(FrameLayer* parent);
intptr_t TitleScreen_onCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam);
int TitleScreen_openExtra(FrameLayer* layer, int mode);
void TitleScreen_playMovieBackground();
void TitleScreen_runPrologue();
void TitleScreen_runGreeting();
void TitleScreen_runExtraStory(FrameLayer* layer, const char16_t* label);
// The steps of an opening without the modal loop (tests and tools).
FrameLayer* TitleScreen_show(FrameLayer* parent);
void TitleScreen_close(FrameLayer* title);
FrameLayer* TitleScreen_document();

int GameMenu_open(FrameLayer* parent);
intptr_t GameMenu_onCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam);
FrameLayer* GameMenu_show(FrameLayer* parent);
void GameMenu_close(FrameLayer* menu);
FrameLayer* GameMenu_document();
// A button record's property (the "id", "alpha", "x", ... of the record of an element number);
// NaN when there is none.
float GameMenu_property(int number, const char16_t* key);

void TitleScreen_resetForTests();
