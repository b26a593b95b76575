#include "screens/gallery_mode.h"

// STAND-IN(galleries: scene replay): no replay runs, so none ends.
void SceneMode_endReplay() {}
