// The YUV shader: movie frames as three single-channel planes (Y at the frame size, U and V at
// half width and half height, integer halves), drawn to RGB by the effect
// ".\data\shader\yuv.fx" (BT.601, limited range). This module owns the frame records, their
// list and the YUV lock; the movie player owns the decoding and fills the planes.
//
// Every access to the frame list and to a frame's textures (creation, filling, drawing, reset,
// restore) happens under the YUV lock: the movie workers fill planes while the main thread
// draws. The lock is recursive; the functions here take it themselves as well.
//
// Without the effect (a missing file) frames are still made and kept, and YUVShader_draw draws
// nothing. Around a device reset the listener registered by YUVShader_init releases every
// listed frame's planes and makes them again, empty, until the movie fills them again.
#pragma once
#include <cstdint>

#include "base/rect.h"
#include "platform/gfx/gfx_effect.h"

struct YuvFrame {
  IDirect3DTexture9* plane[3];  // Y, U, V: D3DFMT_L8, one level, managed pool
  int32_t width, height;
  int32_t planeWidth[3];   // width, width / 2, width / 2
  int32_t planeHeight[3];  // height, height / 2, height / 2
};

// Start-up and shut-down (rows of the start-up table).
void YUVShader_init();
void YUVShader_release();  // also releases every listed frame's planes; the records stay theirs

void YUVShader_lock();
void YUVShader_unlock();

// A frame of at least 2 x 2 (so every plane has a texel), listed; null when a plane cannot be
// made.
YuvFrame* YuvFrame_create(int width, int height);
// Releases and frees a listed frame; null, or a frame no longer listed, is ignored.
void YuvFrame_destroy(YuvFrame* frame);

// The quad: dst corners (left, top), (right, top), (right, bottom), (left, bottom) at z = 0,
// texture coordinates of src (frame pixels) half a texel in against the Y plane's size. Makes
// the quad's vertex buffer on first use.
void YUVShader_setQuad(const RectF* dst, const RectF* src, YuvFrame* frame);
// Binds the frame's planes to "SamplerY", "SamplerU" and "SamplerV"; null unbinds all three.
void YUVShader_setFrame(YuvFrame* frame);
// Draws the quad through every pass, "wvp" = world x view x projection; the caller sets blending.
void YUVShader_draw();
void YUVShader_reset();    // device lost
void YUVShader_restore();  // device reset

bool YUVShader_hasEffect();
int YuvFrame_count();  // frames listed
// Tests: every listed frame freed, the effect and buffers released, the listener removed.
void YUVShader_resetForTests();
