#include "sound/background_voice.h"

void Bgv_Init() {}
void Bgv_UpdateDucking() {}
void Bgv_Stop() {}
void Bgv_Set(const char16_t*) {}
