// The movie player dialog (layer class "zelMoviePlayer"): a movie full screen, or a page that is
// not a movie scaled to the screen width and centred, with the control panel document
// ".\data\screen\movieplayer\player.svg" over it (play 10001, pause 10002, stop 10003, a progress
// slider 10006). The panel slides in (0.5 s) while the pointer is inside its hit area (the bounds
// of its element "hit"; the last player's, else 0, 560, 800, 600), slides out a second after the
// pointer left, and a slide reverses from where it is when the pointer crosses back.
//
// The player closes with 1 by Enter, a click on the movie, or the movie's end; with 2 by the stop
// button, 'S' or cancel. A name that resolves to no file gives an empty player that still closes.
// The movie element answers no pause and no seek: pausing and seeking change nothing.
//
// Main thread only; one player at a time.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win_msg.h"

struct FrameLayer;

int MoviePlayer_runModal(const char16_t* name, FrameLayer* parent);
FrameLayer* MoviePlayer_create(int id, FrameLayer* parent);
intptr_t MoviePlayer_onCommand(FrameLayer* player, int command, WPARAM code, LPARAM parameter);

// The steps of a run without its modal loop (tests and tools): the player shown, and closed.
FrameLayer* MoviePlayer_show(const char16_t* name, FrameLayer* parent);
void MoviePlayer_close(FrameLayer* player);

// State, for tests and tools.
FrameLayer* MoviePlayer_current();  // null when no player is open
float MoviePlayer_panelVisibility();  // 0 hidden .. 1 shown
int MoviePlayer_panelTimer();         // the panel's timer: 0 shown, 1 hidden, 2 sliding in, 3 out
bool MoviePlayer_isMovie();
void MoviePlayer_hitRect(int out[4]);
FrameLayer* MoviePlayer_movieLayer();  // the SVG2 layer of the movie document
FrameLayer* MoviePlayer_panelLayer();

void MoviePlayer_resetForTests();
