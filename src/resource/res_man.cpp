#include "resource/res_man.h"

void ResMan_purgeType(const char16_t*) {}
