#include "adv/select.h"

#include "adv/adv_trace.h"

// STAND-IN(choices): keeps no entry and opens no list; the trace sees each call.
void Select_clear() { AdvTrace_called("Select_clear"); }
// STAND-IN(choices): keeps no entry.
void Select_add(int id, const char16_t* text) { AdvTrace_called("Select_add", AdvTrace_args(id, text)); }
// STAND-IN(choices): opens no list.
void Select_begin(int noWait) { AdvTrace_called("Select_begin", AdvTrace_args(noWait)); }
// STAND-IN(choices): requests no autosave.
void Select_requestAutoSave() { AdvTrace_called("Select_requestAutoSave"); }
// STAND-IN(choices): no list is open (the trace may answer otherwise).
bool Select_isActive() { return AdvTrace_number("Select_isActive", {}, 0) != 0; }
