#include "adv/word_balloon.h"

#include "adv/adv_trace.h"

void WordBalloonList_add(int chara, const char16_t* source, float x, float y) {
  AdvTrace_called("WordBalloonList_add", AdvTrace_args(chara, source, x, y));
}
void WordBalloonList_clear() { AdvTrace_called("WordBalloonList_clear"); }
void WordBalloonList_waitIdle() { AdvTrace_called("WordBalloonList_waitIdle"); }
void WordBalloon_removeTemporary() { AdvTrace_called("WordBalloon_removeTemporary"); }
