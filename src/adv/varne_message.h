// The message window: the layer of class "VarneMessage" (the scene root's MESSAGE) that shows
// the current message in a frame document.
#pragma once

struct FrameLayer;

FrameLayer* VarneMessage_createByName(int id, FrameLayer* parent);
bool VarneMessage_isVisible();
bool VarneMessage_isNameVisible();
// Sets the opacity of a frame-document element of a screen layer (nothing without one).
void VarneMessage_setElementOpacity(FrameLayer* layer, const char16_t* element, float opacity);
