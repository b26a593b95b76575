#include "screens/music_page.h"

// STAND-IN(galleries: the music room): no music room plays, nothing pauses.
void MusicPage_pauseForOverlay(FrameLayer*) {}

// STAND-IN(galleries: the music room): no music room plays, nothing resumes.
void MusicPage_resumeAfterOverlay(FrameLayer*) {}
