// The music room, the music page of the extra screen ("./music.svg" in the include "music"):
// the tracks of "music.csv" in a paged list ("MUSICLIST", 30 a page in 3 columns of 10, over the
// rectangles "item01".."item100" the document provides) played one after another through the
// mixer with play (103, 'P'), pause (102), stop (104), previous and next (106, 107, Page Up and
// Page Down), a volume slider (101) and per-track buttons (110 + i) and title overlays (200 + i)
// that rise into view while their track plays.
//
// The play state (1 stopped, 2 playing, 3 paused), the current track, the remembered cursor and
// the sound kind live for the whole run: a track keeps playing while the player visits another
// page. Tracks play with the music-room kind (4) until a bind meets a document without volume
// slider, which switches them to the BGM kind (0) for the rest of the run.
//
// Decisions: with no tracks play, previous and next do nothing; the list has as many items as
// there are both tracks and rectangles; a list deleted with its document is forgotten and made
// again by the next bind. Main thread only.
#pragma once
#include <cstdint>

#include "platform/win_msg.h"

struct FrameLayer;
struct FrameLayerTimer;

// The host (ctx) is the extra screen's layer: child 1 its screen object, and it hands its
// commands and timers to the page.
void MusicPage_bind(FrameLayer* ctx);
void MusicPage_update(FrameLayer* ctx);
intptr_t MusicPage_onCommand(FrameLayer* ctx, int command, WPARAM code, LPARAM parameter);
void MusicPage_onTimer(FrameLayer* ctx, FrameLayerTimer* timer);
void MusicPage_exit(FrameLayer* ctx);
void MusicPage_bindKeys(FrameLayer* ctx);
int32_t MusicPage_onElement(FrameLayer* ctx, int32_t command, int32_t code, intptr_t parameter);

// An overlay that plays its own sound (the CG viewer, a movie, a scene's message box): a playing
// track pauses before it opens and resumes where it paused once it closed.
void MusicPage_pauseForOverlay(FrameLayer* ctx);
void MusicPage_resumeAfterOverlay(FrameLayer* ctx);
// The playing sound stopped and released; the play state stays (also when a game is loaded).
void MusicPage_stop();

// State, for tests and tools.
int MusicPage_state();         // 1 stopped, 2 playing, 3 paused
int MusicPage_currentTrack();
int MusicPage_pausePosition();  // milliseconds
int MusicPage_cursor();         // the remembered cursor
uint32_t MusicPage_kind();      // 4 the music room, 0 BGM
FrameLayer* MusicPage_list();   // the track list layer, null when none
struct Resource* MusicPage_sound();

void MusicPage_resetForTests();
