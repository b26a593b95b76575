// A rectangle of the back buffer's pixels set aside, to be put back in a later frame (the frame
// pass keeps what the layers below a changing one leave). Neither taking nor putting it back
// counts as an access of the back buffer: the frame pass does both inside the part of the frame
// it draws, as it draws there itself. Main thread.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_device.h"

struct RenderBackBufferPatch {
  GfxRect rect = {};     // back-buffer pixels
  uint64_t surface = 0;  // the back buffer it was taken from (its serial); 0: none
  std::vector<uint8_t> bytes;
};

// False (and `out` emptied) without a back buffer or for a rectangle not inside it.
bool Render_takeBackBufferPatch(const GfxRect& rect, RenderBackBufferPatch* out);
// Whether the patch can go back: taken, and the back buffer is still the one it came from.
bool Render_backBufferPatchFits(const RenderBackBufferPatch& patch);
// False, changing nothing, where it does not fit.
bool Render_putBackBufferPatch(const RenderBackBufferPatch& patch);
// The patches put back so far (a count that only grows).
uint32_t Render_backBufferPatchesPut();
