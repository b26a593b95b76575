#include "screens/gallery_mode.h"

void SceneMode_endReplay() {}
