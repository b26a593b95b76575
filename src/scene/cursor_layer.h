// The software cursor layer, drawn when the system cursor is not used. Not built yet: loading
// its picture does nothing.
#pragma once

void CursorScreen_loadImage(const char16_t* path);
