// The font lists (installed faces and the game's own fonts) and the system fonts. Not built
// yet: the lists stay empty.
#pragma once

void FontList_create();  // with the system fonts of the engine ini
void FontList_free();
