#include "resource/texture_res.h"

void Texture_purgeUnused() {}
