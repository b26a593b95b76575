// SVGLayer2, the screen object every game screen builds on: a layer of class "SVG2" that owns
// one inner "SVG" layer (child id 0, made on first need, visible and enabled) and a table that
// binds numeric ids to elements of the shown document. A screen loads a document, binds the
// elements it drives to its own ids with one handler, and from then on addresses elements only
// by number. Widgets report user actions to the bound handler as (the screen layer, that is the
// SVG2 layer's parent, the id, a notification code, data).
//
// Every operation takes the "SVG2" layer first. An id not in the table, a layer without
// document or a null layer make an operation do nothing and answer the neutral value in
// brackets. Times cross this interface as whole milliseconds. Main thread only.
//
// With it: the plain container class "Group", and the scene's SVG slots (the software
// cursor's document and the refresh of named screens).
#pragma once
#include <cstdint>
#include <vector>

#include "svg/svg_node.h"

struct Affine;
struct FrameLayerStateDigest;
struct LayerAnimProps;
struct Resource;
struct SceneHooks;
struct SVGAnimFloat;
struct XmlAttr;
struct XmlDocument;
struct XmlNode;

// A binding of the id table; an id occurs at most once.
struct SVGIdBinding {
  uint32_t id;
  XmlNode* element;
};

// --- Creation and documents ---------------------------------------------------------------------

void SVGLayer2_registerClass();
FrameLayer* SVGLayer2_create(int32_t id, FrameLayer* parent);
// With the IME composition screen (id 0) made under it.
FrameLayer* SVGLayer2_createWithIme(int32_t id, FrameLayer* parent);
FrameLayer* SVGLayer2_svgLayer(FrameLayer* layer);  // the inner layer, made on the first call
XmlDocument* SVGLayer2_getDocument(FrameLayer* layer);
bool SVGLayer2_hasDocument(FrameLayer* layer);
// Logs "load : PATH", unloads, sets the suffix when one is given, loads the path into the
// inner layer and, on success, starts an empty id table and leaves the document evaluated at 0,
// paused, with its frame timer running (play, then pause). Whether a document loaded.
bool SVGLayer2_loadWithSuffix(FrameLayer* layer, const char16_t* path, const char16_t* suffix);
bool SVGLayer2_load(FrameLayer* layer, const char16_t* path);
// Loads the path with a fresh id table; the clock is not touched.
bool SVGLayer2_loadDocument(FrameLayer* layer, const char16_t* path);
// Unloads, then shows the document (owned from then on; freed when there is no layer to show
// it) with an empty id table; null leaves the layer unloaded.
void SVGLayer2_setDocument(FrameLayer* layer, XmlDocument* document);
void SVGLayer2_setDocumentAsync(FrameLayer* layer, XmlDocument* document);
void SVGLayer2_unload(FrameLayer* layer);
void SVGLayer2_reset(FrameLayer* layer);
bool SVGLayer2_getSize(FrameLayer* layer, float* width, float* height);
// The path resolved against the document's own path ("" without document).
std::u16string SVGLayer2_resolvePath(FrameLayer* layer, const char16_t* path);
void SVGLayer2_callScript(FrameLayer* layer, const char16_t* name);

// --- The clock (milliseconds) --------------------------------------------------------------------

void SVGLayer2_play(FrameLayer* layer);
// Pauses, then sets the clock again to the current time truncated to whole milliseconds.
void SVGLayer2_pause(FrameLayer* layer);
void SVGLayer2_seek(FrameLayer* layer, int32_t milliseconds);  // seek, then set the time
int32_t SVGLayer2_getTime(FrameLayer* layer);                   // [0]
int32_t SVGLayer2_getDurationMs(FrameLayer* layer);             // [0]
int32_t SVGLayer2_getElementDurationMs(FrameLayer* layer, uint32_t id);  // [0]

// --- Binding and lookup -------------------------------------------------------------------------

// "id", "#id" or "id#id2#...": one leading '#' skipped; the first step through the document's id
// index (a path "url(#id)" is one step), each further step inside the document the element
// found so far includes (it must be a ui:include). In a path of several steps a step longer than
// 63 characters finds nothing. [null]
XmlNode* SVGLayer2_find(FrameLayer* layer, const char16_t* path);
bool SVGLayer2_bind(FrameLayer* layer, const char16_t* path, uint32_t id, SVGUIHandler handler);
// The element's layer takes the id as its layer id, its widget the SVG2 layer as owner and the
// handler; the table entry of the id is replaced or appended. False for a null element.
bool SVGLayer2_bindElement(FrameLayer* layer, XmlNode* element, uint32_t id, SVGUIHandler handler);
int SVGLayer2_indexOfId(FrameLayer* layer, uint32_t id);                // [-1]
XmlNode* SVGLayer2_getElement(FrameLayer* layer, uint32_t id);          // [null]
FrameLayer* SVGLayer2_getElementLayer(FrameLayer* layer, uint32_t id);  // [null]
// The tween properties of the element's layer, made on demand [null, also without a layer].
LayerAnimProps* SVGLayer2_animProps(FrameLayer* layer, uint32_t id);
LayerAnimProps* SVGLayer2_getAnimProps(FrameLayer* layer, uint32_t id);

// --- Operations on bound elements ----------------------------------------------------------------

void SVGLayer2_SetUIShow(FrameLayer* layer, uint32_t id, int on);
// Hides every id from first to last except chosen, then shows chosen (which may lie outside).
void SVGLayer2_SetUISwitch(FrameLayer* layer, uint32_t first, uint32_t last, uint32_t chosen);
void SVGLayer2_setEnable(FrameLayer* layer, uint32_t id, int on);
bool SVGLayer2_isEnabled(FrameLayer* layer, uint32_t id);  // [false]
void SVGLayer2_setFocus(FrameLayer* layer, uint32_t id);
void SVGLayer2_setValue(FrameLayer* layer, uint32_t id, int on);  // a ui:button's state
// first and last swapped when last < first; each id gets setValue(id, id == chosen).
void SVGLayer2_setRadio(FrameLayer* layer, uint32_t first, uint32_t last, uint32_t chosen);
void SVGLayer2_setListCursor(FrameLayer* layer, uint32_t id, int32_t row);
int32_t SVGLayer2_getListCount(FrameLayer* layer, uint32_t id);   // [-1]
int32_t SVGLayer2_getListCursor(FrameLayer* layer, uint32_t id);  // [-1]
int32_t SVGLayer2_getListHover(FrameLayer* layer, uint32_t id);   // [-1]
void SVGLayer2_setScrollValue(FrameLayer* layer, uint32_t id, int32_t value);
int32_t SVGLayer2_getScrollValue(FrameLayer* layer, uint32_t id);                 // [0]
int32_t SVGLayer2_scrollMessage(FrameLayer* layer, uint32_t id, void* record);    // [0]
void SVGLayer2_copyEditText(FrameLayer* layer, uint32_t id, char16_t* buffer, int32_t capacity);
int32_t SVGLayer2_getEditTextLength(FrameLayer* layer, uint32_t id);  // [0]
void SVGLayer2_setText(FrameLayer* layer, uint32_t id, const char16_t* text);
// The picture on an image element, its source rectangle reset to the full picture.
void SVGLayer2_setImage(FrameLayer* layer, uint32_t id, Resource* picture);
SVGAnimFloat* SVGLayer2_setAnimValue(FrameLayer* layer, uint32_t id, float value);  // [null]
// The bound element's primary value, read only [null].
const SVGAnimFloat* SVGLayer2_getAnimValue(FrameLayer* layer, uint32_t id);
// For a reader that must see every change of the shown document but the clock's: the document,
// whether it is loading and its generation (moved on by each node changed otherwise than by
// the clock, and by each document attached) added to the digest.
void SVGLayer2_addChangeKey(FrameLayer* layer, FrameLayerStateDigest* digest);
void SVGLayer2_setElementMatrix(FrameLayer* layer, uint32_t id, const Affine* matrix);
// Restarts the element's animations as started that many milliseconds ago (-1: its own
// duration, the end state). [0; 1 when bound]
int SVGLayer2_seekElement(FrameLayer* layer, uint32_t id, int32_t milliseconds);
int SVGLayer2_endElement(FrameLayer* layer, uint32_t id);  // event 16 [0; 1 when bound]
// For every id from first to last: chosen restarted at 0, every other one ended.
void SVGLayer2_startOneOf(FrameLayer* layer, uint32_t first, uint32_t last, uint32_t chosen);
// image, use and ui:include only: xlink:href set and the element rebuilt.
void SVGLayer2_setHref(FrameLayer* layer, uint32_t id, const char16_t* href);
// The attribute set (an empty value is not created), the element rebuilt, its animations
// restarted at 0.
void SVGLayer2_setAttr(FrameLayer* layer, uint32_t id, const char16_t* name, const char16_t* value);
const char16_t* SVGLayer2_getAttr(FrameLayer* layer, uint32_t id, const char16_t* name);  // [""]
// One style property through the element's style operation. [0; 1 when applied]
int SVGLayer2_setStyle(FrameLayer* layer, uint32_t id, const char16_t* name, const char16_t* value);
int SVGLayer2_setFontFamily(FrameLayer* layer, uint32_t id, const char16_t* family);
// "#AARRGGBB" when alpha < 0xFF, else "#RRGGBB".
int SVGLayer2_setColor(FrameLayer* layer, uint32_t id, const char16_t* name, uint32_t argb);
int SVGLayer2_setStyleFloat(FrameLayer* layer, uint32_t id, const char16_t* name, float value);  // "%f"
int SVGLayer2_applyStyle(FrameLayer* layer, uint32_t id, const std::vector<XmlAttr>* attributes);
// After an attribute change: SVGLayer_rebuildElement; a bound element's entry then holds the new
// element, whose layer takes the id (its widget does not get the handler again). The element now
// in the tree.
XmlNode* SVGLayer2_rebuildElement(FrameLayer* layer, XmlNode* element);

// --- The Group class and the scene's slots -----------------------------------------------------

FrameLayer* GroupLayer_create(int32_t id, FrameLayer* parent);
// The software cursor's document layer (SVG2: create, load, seek in seconds, play) and the
// refresh of a named screen's inner document (event 21).
void SVGLayer2_fillSceneHooks(SceneHooks* hooks);
