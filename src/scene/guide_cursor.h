// Two layer classes of the system screen tree. "IMAGEGUIDLAYER" (the guide layer) draws nothing
// and is never hit, so clicks over it reach the layers below. "CURSOR_SCREEN" is the software
// cursor used when the system cursor is not: an SVG document layer (its child 0) moved to the
// pointer every frame through the back-buffer camera, made opaque again whenever the pointer
// moves. The document layer comes from the SVG layers through the scene's hooks.
#pragma once

struct FrameLayer;

void ImageGuideLayer_registerClass();
FrameLayer* ImageGuideLayer_create(int id, FrameLayer* parent);

void CursorScreen_registerClass();
FrameLayer* CursorScreen_create(int id, FrameLayer* parent);
// Loads the cursor document at path into the child 0 of system screen 452 and plays it from
// its start. Without that screen, a debug line and nothing else.
void CursorScreen_loadImage(const char16_t* path);
