// The splitter of the split view: a point and an angle on the logical screen, moved by the
// tweener, from which the scene root takes the clip planes of its two passes (side A through
// camera "1", side B through the current camera). The "layercamera" tag carries its
// "splitter-position" and "splitter-rotate"; the camera list saves its target. Main thread.
#pragma once

#include "platform/gfx/gfx_math.h"

struct StreamIO;
struct XmlNode;

void Splitter_create();   // the animated values and the target at (512, 300) and 195 degrees
void Splitter_destroy();  // the animated values dropped
bool Splitter_exists();
void Splitter_applyTag(const XmlNode* tag);
// The current animated values.
void Splitter_get(float* x, float* y, float* rotate);
void Splitter_getTarget(float* x, float* y, float* rotate);
// The planes of the two sides for the device's view and projection in force; they face
// opposite ways.
void Splitter_getClipPlaneA(D3DXPLANE* plane);
void Splitter_getClipPlaneB(D3DXPLANE* plane);
void Splitter_save(StreamIO* stream);  // the target, 12 bytes
bool Splitter_load(StreamIO* stream);
