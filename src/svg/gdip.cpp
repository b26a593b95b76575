#include "svg/gdip.h"

void Gdip_startup() {}
void Gdip_shutdown() {}
