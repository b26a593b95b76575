// Texture resources. Not built yet: there are no textures to purge.
#pragma once

// After a drawn frame: releases textures unused for 60 frames.
void Texture_purgeUnused();
