// The music room's answers to an overlay that plays its own sound (a movie page of the CG
// viewer): the room's music pauses under it and resumes after it. Main thread only.
#pragma once

struct FrameLayer;

void MusicPage_pauseForOverlay(FrameLayer* overlay);
void MusicPage_resumeAfterOverlay(FrameLayer* overlay);
