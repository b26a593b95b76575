/*
 * Accepts any path, null included, because the argument is never read.
 */
#include "scene/cursor_layer.h"

void CursorScreen_loadImage(const char16_t*) {}
