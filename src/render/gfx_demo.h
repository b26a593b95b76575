// A fixed test scene for looking at what the software device draws (varnetool gfx-demo) and for
// the golden-image test: every blend mode over a gradient, scaled and rotated quads, lines and a
// render-target round trip, drawn into the current device's back buffer.
#pragma once

// Draws the scene into the back buffer of the device (any size; laid out for 320 x 180) and
// presents it. False when there is no device or a resource could not be made.
bool GfxDemo_draw();
