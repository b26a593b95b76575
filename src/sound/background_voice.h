// The background voice and its ducking under the scenario voice. Not built yet: there is no
// background voice to duck.
#pragma once

void Bgv_Init();
void Bgv_UpdateDucking();  // every frame
void Bgv_Set(const char16_t* list);  // the background-voice list of a "bgv" tag
void Bgv_Stop();           // with a 300 ms fade
