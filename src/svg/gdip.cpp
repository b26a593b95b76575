/*
 * Start-up resets the rasteriser's mapping; shut-down has nothing to undo.
 */
#include "svg/gdip.h"

#include "svg/svg_gdip.h"

void Gdip_startup() { SVGGdip_initMapping(); }

void Gdip_shutdown() {}
