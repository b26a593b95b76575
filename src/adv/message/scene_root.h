// The ADV scene root: the layer of class "CUTIN2" (id 201 under the game screen) that holds
// everything a running scenario shows. Under PARENT it keeps BASE (with MCBASE and its "back"
// container, the character layer and the default container, then the "cutin" container), the
// emotion icons, the second message layer MESSAGE2, the "front" container, the message window
// MESSAGE, EFFECT_ROOT (parent of scene effects) and the auto-mode indicator AUTOMODE. The rest
// of the presentation finds these through the accessors here. Every frame (timer 0) the front
// container follows the message window's hide amount and the scenario camera (slot 3) is set;
// the scene is saved and loaded in a fixed order. Its first creation registers the effect
// classes; a reset and a save end the scene effect under EFFECT_ROOT.
//
// The containers are "CUTIN" layers (adv/stage/scene_layer.h); the "chara" container is owned by the
// character layer (adv/stage/chara.h), which takes the system layer's move commands. Every frame the
// emotion icons follow their characters (adv/stage/emotion.h). The subtree is drawn through the scenario cameras
// (adv/stage/layer_camera.h): once through camera "0", and with camera "1" visible the scene a second
// time beyond the splitter (adv/tag/splitter.h).
//
// Main thread only.
#pragma once

struct FrameLayer;
struct StreamIO;
struct XmlNode;

inline constexpr int CUTIN2_ID = 201;

// Registers the class on first use and creates the layer; the caller gets one reference.
FrameLayer* Cutin2_create(int id, FrameLayer* parent);
// Child 201 of screen 300, cached once found; null while there is none.
FrameLayer* Cutin2_get();

// Containers by name, any case: "back", "chara" (the character layer's container), "cutin",
// "front"; any other name, "" included, the default container. Null without a root.
FrameLayer* Cutin2_getContainer(FrameLayer* root, const char16_t* name);
FrameLayer* Cutin2_find(const char16_t* name);  // on the cached root
FrameLayer* Cutin2_getContainerOfTag(FrameLayer* root, const XmlNode* node);  // its "parent"
int Cutin2_getContainerCamera(const char16_t* name);  // -1 without a root

// Hands a layer tag to the container its "parent" names (Layer_dispatchTag).
void Cutin2_dispatchLayerTag(FrameLayer* root, const XmlNode* node);
// The present state of the layer that the tag's "parent" and "id" name, as a new "layer" node
// the caller frees; null when there is no such layer.
XmlNode* Cutin2_getLayerOfTag(FrameLayer* root, const XmlNode* node);

// The layers of the cached root (null without one).
FrameLayer* Cutin2_getParent();
FrameLayer* Cutin2_getBase();
FrameLayer* Cutin2_getChara();
FrameLayer* Cutin2_getChara(FrameLayer* root);
FrameLayer* Cutin2_getCharaSystem();  // the "VARNESYSTEM_CHARA" layer that owns "chara"
FrameLayer* Cutin2_getMessage();
FrameLayer* Cutin2_getMessage2();
FrameLayer* Cutin2_getEmotion();
FrameLayer* Cutin2_getEffectRoot();
FrameLayer* Cutin2_getAutomode();

// Sets camera slot 3 for the scenario layers.
void Cutin2_applyCameraMode();
// Re-creates the sources of the layers of a kind (0 all, 1 pictures, 2 characters); 1 and
// nothing while a fast-forward runs, else 0.
int Cutin2_refreshLayers(int kind);
void Cutin2_refreshCgLayers();
void Cutin2_refreshCharaLayers();
void Cutin2_clearItemFlag();  // resumes every layer of the containers
void Cutin2_processDefault();
void Layer_clearBack();  // "<layerclear parent='back'>"
// Sets the "base" element of a screen layer to the window opacity times the window's alpha.
void Cutin2_scaleBase(FrameLayer* layer);

// Three floats read from the attribute "%f %f %f" (zeros first); 1 when the attribute is not
// empty, whatever the scan read, else 0.
int Tag_getVector3(const XmlNode* node, const char16_t* name, float out[3]);

// The scene in its saved order: cameras and splitter, the five containers (back, chara, default,
// cutin, front), the screen shake, the word balloons. A damaged record refuses the load: false, with the
// containers after it emptied.
void Cutin2_saveState(StreamIO* stream);
bool Cutin2_loadState(StreamIO* stream);

// Tests: the cached root forgotten.
void Cutin2_resetForTests();
