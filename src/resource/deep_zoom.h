// Deep-zoom images (DZI). Not built yet: the type is registered and its loads fail; the tile
// loaders do not exist, so there is nothing to stop or start around resets and shut-down.
#pragma once

int DZI_registerType();
