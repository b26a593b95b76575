// The ADV scene root (child 201 of the game screen): its layer containers ("back", "chara",
// the default one, "cutin", "front"), the character layer, the container tag dispatch, the
// per-item flags and the filtered layers. Not built yet: there is no scene root (Cutin2_get
// gives null) and nothing is dispatched, found or refreshed. Every placeholder reports its call
// to the trace (adv/adv_trace.h), which can also answer the layer lookups.
#pragma once

struct FrameLayer;
struct XmlNode;

FrameLayer* Cutin2_get();  // null: no scene root
// Hands a "layer", "layerclear", "layerwait", "layercamera" or "layercmd" tag to the container
// that its "parent" names.
void Cutin2_dispatchLayerTag(FrameLayer* root, const XmlNode* node);
// The present state of the layer that the tag's "parent" and "id" name, as a new "layer" node
// the caller frees; null when there is no such layer.
XmlNode* Cutin2_getLayerOfTag(FrameLayer* root, const XmlNode* node);
FrameLayer* Cutin2_getContainer(FrameLayer* root, const char16_t* name);  // "" the default one
FrameLayer* Cutin2_getChara(FrameLayer* root);  // the character layer
void Cutin2_clearItemFlag();  // resumes every layer of the containers
void Cutin2_refreshCgLayers();
void Cutin2_refreshCharaLayers();
