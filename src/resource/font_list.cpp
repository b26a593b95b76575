#include "resource/font_list.h"

void FontList_create() {}
void FontList_free() {}
