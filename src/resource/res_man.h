// The resource manager. Not built yet: no type is registered, so a purge has nothing to free.
#pragma once

// Frees the parked (released, cached) data of the type of that name.
void ResMan_purgeType(const char16_t* type);
