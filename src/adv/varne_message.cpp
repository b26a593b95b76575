/*
 * Backs the message window with a Sprite3D layer, reports window and name hidden, and ignores
 * opacity.
 */
#include "adv/varne_message.h"

#include "scene/sprite3d.h"

FrameLayer* VarneMessage_createByName(int id, FrameLayer* parent) { return Sprite3D_create(id, parent); }
bool VarneMessage_isVisible() { return false; }
bool VarneMessage_isNameVisible() { return false; }
void VarneMessage_setElementOpacity(FrameLayer*, const char16_t*, float) {}
