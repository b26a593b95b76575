#include "sound/background_voice.h"

// STAND-IN(background voice): there is no background voice to start, duck, set or stop.
void Bgv_Init() {}
// STAND-IN(background voice): nothing to duck.
void Bgv_UpdateDucking() {}
// STAND-IN(background voice): nothing to stop.
void Bgv_Stop() {}
// STAND-IN(background voice): the list is not kept.
void Bgv_Set(const char16_t*) {}
