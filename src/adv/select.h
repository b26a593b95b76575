// Choices. Not built yet: no entry is kept and no list opens (the script is not suspended), no
// autosave is requested. Every placeholder reports its call to the trace (adv/adv_trace.h).
#pragma once

void Select_clear();  // closes the choice window and frees its entries
void Select_add(int id, const char16_t* text);
void Select_begin(int noWait);  // opens the list
void Select_requestAutoSave();  // an autosave at the next frame step
