#include "adv/word_balloon.h"

#include "adv/adv_trace.h"

// STAND-IN(word balloons): no balloon is made; the trace sees each call.
void WordBalloonList_add(int chara, const char16_t* source, float x, float y) {
  AdvTrace_called("WordBalloonList_add", AdvTrace_args(chara, source, x, y));
}
// STAND-IN(word balloons): nothing to clear.
void WordBalloonList_clear() { AdvTrace_called("WordBalloonList_clear"); }
// STAND-IN(word balloons): nothing to wait for.
void WordBalloonList_waitIdle() { AdvTrace_called("WordBalloonList_waitIdle"); }
// STAND-IN(word balloons): nothing to remove.
void WordBalloon_removeTemporary() { AdvTrace_called("WordBalloon_removeTemporary"); }
