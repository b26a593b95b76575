// Word balloons. Not built yet: no balloon is made, shown or waited for. Every placeholder
// reports its call to the trace (adv/adv_trace.h).
#pragma once

// A new balloon entry for the character: a non-empty source becomes its balloon picture
// selection, the position its balloon offset.
void WordBalloonList_add(int chara, const char16_t* source, float x, float y);
void WordBalloonList_clear();
void WordBalloonList_waitIdle();  // a modal wait until no balloon animates
void WordBalloon_removeTemporary();
