// The whole-screen renders outside the transitions: the EFFECT_SCREEN layer (id 12346 of the
// system screen tree), into which System_TakeScreen captures the current screen and whose
// visibility the game screen and other screens wait on; the off-screen renders of save
// thumbnails and screenshots; and the flag that tells the resource loaders such a render runs.
//
// Captures go into "EFFECT_SCREEN1$" (slot 0) and "EFFECT_SCREEN2$" (slot 1), straight when the
// target is a render target, else through the back buffer. A capture asked for while skipping,
// a target that cannot be made, or a target found emptied by a device reset disables every
// later capture (the layer is still shown and hidden).
//
// Main thread only.
#pragma once
#include <cstdint>

struct DibImage;
struct FrameLayer;

// Registers the class EFFECT_SCREEN on first use and creates its layer (camera 4).
FrameLayer* EffectScreen_create(int id, FrameLayer* parent);
// Captures the screen layer (with the game screen drawn over it when it is another screen and
// the game screen is visible) into slot 0 or 1.
void EffectScreen_capture(FrameLayer* effectScreen, int slot, FrameLayer* screen);
// Keeps the picture at path as the effect screen's mask in place of the previous one: opened
// without loading while skipping, else loaded (none when it cannot be).
void EffectScreen_loadMask(FrameLayer* effectScreen, const char16_t* path);
// Non-zero when the layer exists and is visible.
int Layer_isVisible(const FrameLayer* layer);

// The screen of that id drawn alone (modal layers hidden, the screen shown for the draw) into
// the back buffer and copied into a new image of its size; null before the main window exists.
DibImage* Screen_renderToDib(int screenId);
// The whole tree drawn into the back buffer without presenting it.
void Screen_renderOffscreen();
void Screen_beginOffscreenRender();
void Screen_endOffscreenRender();
bool Screen_isOffscreenRender();

// Releases the captures and the mask and clears the flags (shut-down, and tests).
void EffectScreen_releaseCaptures();
