// Choices. Not built yet: no entry is kept and no list opens (the script is not suspended), no
// autosave is requested and no list is ever active. Each placeholder is a stand-in that reports
// its call to the trace (adv/adv_trace.h), which also answers Select_isActive.
#pragma once

void Select_clear();  // closes the choice window and frees its entries
void Select_add(int id, const char16_t* text);
void Select_begin(int noWait);  // opens the list
void Select_requestAutoSave();  // an autosave at the next frame step
bool Select_isActive();         // a choice list is open
