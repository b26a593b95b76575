#include "adv/select.h"

#include "adv/adv_trace.h"

void Select_clear() { AdvTrace_called("Select_clear"); }
void Select_add(int id, const char16_t* text) { AdvTrace_called("Select_add", AdvTrace_args(id, text)); }
void Select_begin(int noWait) { AdvTrace_called("Select_begin", AdvTrace_args(noWait)); }
void Select_requestAutoSave() { AdvTrace_called("Select_requestAutoSave"); }
