// The picture layer of a scenario layer: the layer class "OL3D", which shows one source (a
// picture, a character picture, a movie page or an effect layer) and changes to the next with a
// transition: a cross-fade, a wipe (the effects' wipe drawers, made from the source's
// "wipe-src": stripes, a mask dissolve), or a horizontal flip. Two item slots: item 0
// the incoming source during a transition, item 1 the shown one. Each item owns an "SVG"
// document layer (hidden from the render list: the class draws its items itself).
//
// Sources arrive as param nodes ("src-type" image, char, movie or effect; "src", "filter",
// "wipe-src", "begin", "fliph", "time", "transition-style"; movies "loop", "width", "height").
// A character source ("NAME EXPRESSION DRESS") opens the dress's own document
// ".\data\picture\chara\NAME\DRESS.svg" when there is one (its motion model set up for the
// expression, OL3D_setupMotion), else the character's picture.
// A request hands the document to open to the loader thread, which only opens, parses and
// loads pictures; the main thread waits for that one request with frames running, then
// builds, attaches, seeks and swaps. Each request carries its own completion event.
//
// States: 0 idle, 1 changing to a new source, 2 fading out for good, 3 finished (the owning
// container drops its scenario layer). Cross-fades and wipes compose through two capture
// textures ("OL3D_%d$" render-target pictures of the back buffer's size) shared by every picture
// layer, made on first use and dropped when the device is lost; a wipe lays its pattern over the
// whole screen.
//
// Main thread only, except the loader.
#pragma once
#include <cstdint>
#include <string>

struct FrameLayer;
struct LayerParams;
struct PsbModel;
struct StreamIO;
struct Timeline;
struct XmlDocument;
struct XmlNode;

enum OL3DState : int { OL3D_IDLE = 0, OL3D_CHANGING = 1, OL3D_CLEARING = 2, OL3D_FINISHED = 3 };

void OL3D_registerClass();  // once: the loader thread and the class
// The layer with its two document layers; the caller gets the creator's reference.
FrameLayer* OL3D_create(int32_t id, FrameLayer* parent);

// A new source with a transition of the param's "time" (ignored while fading out for good).
void OL3D_loadSource(FrameLayer* layer, const XmlNode* param);
// Fades the layer out for good over the tag's "time" (with its "wipe-src"), then finished.
void OL3D_beginTransition(FrameLayer* layer, const XmlNode* tag);
void OL3D_finishTransition(FrameLayer* layer);
int OL3D_getState(FrameLayer* layer);  // -1 for null or another class
float OL3D_getProgress(FrameLayer* layer);
bool OL3D_isFinished(FrameLayer* layer);  // true for null
void OL3D_settleLoaded(FrameLayer* layer);  // fading out for good becomes finished
void OL3D_setFinished(FrameLayer* layer);
bool OL3D_hasContent(FrameLayer* layer);  // a document or an effect layer is shown

// Motion models are absent here: the matrix and the alpha of the layer.
void OL3D_setLayerParams(FrameLayer* layer, const LayerParams* params);
void OL3D_pause(FrameLayer* layer);
void OL3D_resume(FrameLayer* layer);
float OL3D_getSeekTime(FrameLayer* layer);     // item 1's document time in seconds
uint32_t OL3D_getDurationMs(FrameLayer* layer);  // the longer document's duration
bool OL3D_isPlaying(FrameLayer* layer);
bool OL3D_getMovieState(FrameLayer* layer, int32_t* state);
// The item's document layer (0 incoming, 1 shown) and its effect layer.
FrameLayer* OL3D_documentLayer(FrameLayer* layer, int item);
FrameLayer* OL3D_effectLayer(FrameLayer* layer, int item);
// Command 1000 with the tag to the effect layers (item 1 first); 1001 and 1002 save and load
// the shown item's effect layer through the stream.
void OL3D_command(FrameLayer* layer, const XmlNode* tag);
void OL3D_save(FrameLayer* layer, StreamIO* stream);
void OL3D_load(FrameLayer* layer, StreamIO* stream);
// Keyboard focus to the element of that id in the shown document.
void OL3D_focus(FrameLayer* layer, const char16_t* id);

// ---- motion models (adv/stage/ol3d_emote.cpp) ----
// The model of an item is the "PSB" picture of its document's element "emote". No motion device
// exists here, so no such picture ever loads and every call below does nothing; with a device
// they reach its players. The first four act on item 0's model, else item 1's.
PsbModel* OL3D_documentModel(FrameLayer* documentLayer);  // null without one
PsbModel* OL3D_emoteModel(FrameLayer* layer, int item);
void OL3D_emotePlay(FrameLayer* layer, const char16_t* name);
bool OL3D_emoteIsPlaying(FrameLayer* layer, const char16_t* name);
bool OL3D_playEmoteTimeline(FrameLayer* layer, const char16_t* name);  // in loop; false without it
// On both items' models: the attachment, the applied timeline's final values (then it goes),
// the applied timeline (a started copy; null clears).
void OL3D_setEmoteAttachment(FrameLayer* layer, const Timeline* timeline);
void OL3D_emoteStop(FrameLayer* layer);
void OL3D_emoteSetTimeline(FrameLayer* layer, const Timeline* timeline);
// A motion variable of item 1's model set to the number at once.
void OL3D_setEmoteRealize(FrameLayer* layer, const char16_t* name, const char16_t* text);
// The set-up of a character's document (its dress's ".svg") whose expression has a motion text:
// with a motion device, the ".psb"/".psbz" file the element "emote" names becomes its model
// (loaded and waited for); a model without wind takes the character's wind and neutral
// timeline; the expression plays from the model's timeline of that name, else the wind the
// motion text defines is kept for the character and eased in over 0.3 s; "emote:scale"
// (default 1) and "emote:pixelate" of the element set the model's scale and pixelation,
// "realize:src" (a mesh beside the document) placed by "realize:transform" its realize
// particles; then the model starts. Without a device, nothing.
void OL3D_setupMotion(FrameLayer* documentLayer, const char16_t* chara, const char16_t* expression,
                      const char16_t* motionText);
// With a motion device: "skip" stops the models' lip motion; a voice name sets its timeline
// (".\data\voicetimeline\KEY\VOICE.txtz", else the levels of the voice file) as the models'
// applied timeline, nothing found clearing it.
void OL3D_emoteCommand(FrameLayer* layer, const char16_t* name);

// Starts or restarts the layer's timer and stamps it with the game time; returns that time.
uint32_t Layer_setTimeStamp(FrameLayer* layer, int32_t timerId);
// The picture's ".tf" companion: the row of the current aspect ("4:3" in mode 3, else "16:9")
// gives the transform of the document's element "image". True when it was set.
bool Item_applyTransform(XmlDocument* document, const char16_t* picturePath);

void OL3D_stopLoadThread();        // shut-down: the loader ends, the capture pictures go
void OL3D_releaseRenderTargets();  // the capture textures go (device lost); remade on use
bool OL3D_hasRenderTargets();      // tests
void OL3D_resetForTests();
