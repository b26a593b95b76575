// The frame of a word balloon: layer class "Mesh". Its frame document ("wordballoon\NAME.svg")
// is stretched like a nine-slice picture so that its "message" area fits the measured text,
// rendered at the layer's on-screen scale (so the picture is pixel exact) as an inline slice9
// picture, and drawn with the user's balloon opacity. The document's "center" lies at the
// layer's origin; its "face" box gives the place of the speaker's picture.
//
// Main thread.
#pragma once
#include <cstdint>
#include <string>

#include "base/rect.h"
#include "platform/gfx/gfx_math.h"

struct FrameLayer;
struct Resource;

struct BalloonMeshState {
  float docWidth = 0, docHeight = 0;
  float message[4] = {};  // left, top, right, bottom of "message"
  float centre[2] = {};   // of "center"
  float frameWidth = 0, frameHeight = 0;
  D3DXMATRIX placement;   // translation by minus the stretched centre
  uint32_t colour = 0xFFFFFFFF;
  Resource* picture = nullptr;
  float face[4] = {};     // the face box, mapped
  std::u16string pictureName;  // the slice9 tag of the last build
};

FrameLayer* BalloonMesh_create(int id, FrameLayer* parent);
BalloonMeshState* BalloonMesh_state(FrameLayer* layer);  // null for another class
// The frame name of the next builds of every balloon (a frame name and a side letter).
void BalloonMesh_setFrameName(FrameLayer* layer, const char16_t* name);
void BalloonMesh_framePath(std::u16string* out);
// Builds the frame for a text of that size; false when the frame document does not open.
bool BalloonMesh_rebuild(FrameLayer* layer, int textWidth, int textHeight);
bool BalloonMesh_build(FrameLayer* layer, int textWidth, int textHeight);
void BalloonMesh_getMessageRect(FrameLayer* layer, RECT* out);
void BalloonMesh_getFaceRect(FrameLayer* layer, float out[4]);
void BalloonMesh_setColor(FrameLayer* layer, uint32_t colour);
// The draw colour: the frame colour times (user opacity % of the layer alpha, white).
uint32_t BalloonMesh_drawColor(uint32_t frameColour, float layerAlpha);

void BalloonMesh_resetForTests();
