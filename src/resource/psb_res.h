// Motion-model resources (PSB). This system has no motion player: the type is registered so
// that names reach it, and its loads fail (the callers fall back to pictures).
#pragma once

struct Resource;

int PsbRes_registerType();
// The PSB object of the key {0, name}, opened without loading.
Resource* PsbRes_open(const char16_t* name);
