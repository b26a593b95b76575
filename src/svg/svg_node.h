// The render-node tree: every element of a shown SVG document gets a render node (`SVGNode`),
// stored in the element's user-data word. The node holds the element's type, state flags,
// animation begin offset, attribute record (svg_records.h, smil.h) and, for drawable and
// interactive elements, the layer that draws it. The document is evaluated at a time in two
// walks: the time walk evaluates the animations, the apply walk pushes the evaluated state onto
// the layers. A per-document event hook routes document events (begin, reset, pause, seek,
// refresh) and element events (begin at, end, shown, hidden) to the nodes. Screens and scripts
// reach elements only through the operations below; a node of a type an operation does not
// serve is left alone and the operation answers its neutral value (given in brackets).
//
// Use instances: a use element holds a deep copy of the element it references, built under the
// use's group. Instances may hold uses themselves, so a small document could ask for a number
// of nodes that doubles with each level; the builder makes no instance deeper than
// kSVGMaxInstanceDepth levels and none once the document holds kSVGMaxDocumentNodes nodes (each
// refusal leaves a debug line).
//
// Threads: the builder and both walks run on the main thread or on the document loader thread
// while the main thread waits; event codes arrive on the thread that sends them.
//
// Sections: node types and flags; the node; building and freeing; walks and evaluation; the
// event hook; queries and commands; records and element helpers.
#pragma once
#include <cstdint>
#include <vector>

#include "svg/svg_records.h"

struct FrameLayer;
struct FrameLayerStateDigest;
struct Resource;
struct SVGLayerState;
struct XmlAttr;
struct XmlNode;

// --- Node types and flags -------------------------------------------------------------------------

enum SVGNodeType : uint32_t {
  SVG_NODE_OTHER = 0,
  SVG_NODE_DOCUMENT = 1,  // "xml", the document's top node
  SVG_NODE_SVG = 2,
  SVG_NODE_G = 3,
  SVG_NODE_IMAGE = 4,
  SVG_NODE_PATH = 5,
  SVG_NODE_RECT = 6,
  SVG_NODE_TEXT = 7,
  SVG_NODE_LINE = 8,
  SVG_NODE_ANIMATE = 9,
  SVG_NODE_ANIMATE_TRANSFORM = 10,
  SVG_NODE_ANIMATE_MOTION = 11,
  SVG_NODE_MPATH = 12,
  SVG_NODE_AUDIO = 13,  // "a:audio"
  SVG_NODE_CIRCLE = 14,
  SVG_NODE_COMMENT = 15,  // "-"
  SVG_NODE_MASK = 16,
  SVG_NODE_USE = 17,
  SVG_NODE_DEFS = 18,
  SVG_NODE_FONT = 19,
  SVG_NODE_GLYPH = 20,  // "glyph" and "missing-glyph"
  SVG_NODE_CLIP_PATH = 21,
  SVG_NODE_BUTTON = 100,     // "ui:button"
  SVG_NODE_SCROLLBAR = 101,  // "ui:scrollbar"
  SVG_NODE_RICHTEXT = 102,   // "ui:richtext"
  SVG_NODE_TEXTEDIT = 103,   // "ui:textedit"
  SVG_NODE_LISTBOX = 104,    // "ui:listbox"
  SVG_NODE_INCLUDE = 105,    // "ui:include"
  SVG_NODE_MOVIE = 150,      // "m:movie"
  SVG_NODE_EFFECT = 151,     // "m:effect"
  SVG_NODE_SCRIPT = 152,     // "m:script"
  SVG_NODE_RASTER_SCROLL = 200,  // "m:feRasterScroll"
  SVG_NODE_WATER = 201,          // "m:feWater"
};

enum : uint32_t {
  SVG_FLAG_SHOWN = 0x2,
  SVG_FLAG_ENABLED = 0x4,
  SVG_FLAG_ACTIVE = 0x8,  // its animation or sound may run
};

// Document and element events (the node hook's codes).
enum SVGEvent : int {
  SVG_EVENT_FREE = 0,
  SVG_EVENT_WRITE_BACK = 1,
  SVG_EVENT_BEGIN = 11,     // data: document time in whole milliseconds
  SVG_EVENT_RESET = 12,
  SVG_EVENT_START = 13,
  SVG_EVENT_REWIND = 14,
  SVG_EVENT_BEGIN_AT = 15,  // data: points to the new begin offset (f32 seconds)
  SVG_EVENT_END = 16,
  SVG_EVENT_SEEK = 17,      // data: time in milliseconds
  SVG_EVENT_PAUSE = 18,     // argument 1 paused, 0 resumed
  SVG_EVENT_SHOWN = 19,
  SVG_EVENT_HIDDEN = 20,
  SVG_EVENT_REFRESH = 21,
};

constexpr int kSVGMaxInstanceDepth = 32;
constexpr int kSVGMaxDocumentNodes = 100000;

// A screen's bound handler: (screen layer, element id, code, data); its result is ignored.
using SVGUIHandler = int32_t (*)(FrameLayer* screen, int32_t id, int32_t code, intptr_t data);

// --- The node ---------------------------------------------------------------------------------------

struct SVGNode {
  SVGLayerState* state = nullptr;
  XmlNode* element = nullptr;  // whose user-data word points back here
  uint32_t type = SVG_NODE_OTHER;
  uint32_t flags = SVG_FLAG_SHOWN | SVG_FLAG_ENABLED | SVG_FLAG_ACTIVE;
  float beginOffset = 0;              // seconds: when its own animations count as started
  FrameLayer* layer = nullptr;        // the node holds a reference on it
  Resource* sound = nullptr;          // a:audio
  XmlNode* maskCarrier = nullptr;     // whose mask applies here (set by every time walk)
  XmlNode* appliedMask = nullptr;     // the mask whose picture is on the sprite
  const SVGElementOps* ops = nullptr;
  void* attributes = nullptr;         // the type's record, owned
  Resource* picture = nullptr;        // image: the picture set on the sprite (one reference)
};

// The node of an element; null for a null element or one without a node.
SVGNode* SVGNode_fromElement(const XmlNode* element);
// The node type of an element name (compared without regard to case).
uint32_t SVGNode_classify(const char16_t* name);
// The types the widgets serve through WidgetsServices: 100 to 105, m:movie and m:effect.
bool SVGNode_isWidgetType(uint32_t type);

// --- Building and freeing -----------------------------------------------------------------------------

// Classifies the element, creates its node and layer, then builds every child in document order.
// Returns the element's node (null when it could not be made).
SVGNode* SVGDocument_buildNode(SVGLayerState* state, XmlNode* element);
// The zeroed node of the type linked into the element, with its record and operations; null
// when memory runs out (the element then stays without node).
SVGNode* SVGNode_create(SVGLayerState* state, uint32_t type, XmlNode* element);
// Frees the record (a use's instance subtree with it), deletes the layer, releases the sound
// and picture and frees the node; the element's user-data word is cleared.
void SVGNode_free(SVGNode* node);

// --- Walks and evaluation -----------------------------------------------------------------------------

// The time walk from element: each node's mask carrier is set and its animations evaluated at
// the state's time; defs subtrees are skipped; uses continue into their instance, texts into
// their glyphs, ui:include into its document.
void SVGNode_timeWalk(XmlNode* element, SVGLayerState* state, XmlNode* carrier);
// The transform record's reset, then the active animation children at their local times:
// animated matrix := A x M x B (animated, motion, base).
void SVGNode_evaluate(SVGNode* node);
// Whether a document clock running on from t would change nothing the time walk evaluates:
// every active animation of the subtree (instances, glyphs and included documents included)
// has settled or cannot change its target (a transform animation of an element without a
// transform), or the document is unseen (its layer hidden: it is evaluated afresh when it
// shows), and the subtree holds no sound, movie or effect, whose parts follow the clock or the
// outside. Adds each node's type, flags, start offset, opacity and base matrix to the digest
// (what is set from outside between evaluations).
bool SVGNode_restsFrom(XmlNode* element, float t, bool unseen, FrameLayerStateDigest* digest);
// The apply walk: factor' = opacity x factor; SVGNode_apply; instance, glyphs, children.
void SVGNode_applyWalk(XmlNode* element, float factor);
void SVGNode_apply(SVGNode* node, float factor);
// 1 visible, 2 hidden, 3 collapse, 4 inherit (also empty or no visibility), 0 any other text.
int SVGNode_getVisibility(SVGNode* node);
// The a:audio's m:volume picks the user volume (Config_getVolume) for SoundRes_setVolume.
void SVGNode_applyAudioVolume(SVGNode* node);

// The clip block of the node's layer from a clipPath's first rect child (null: left as it is).
void SVGNode_applyClipPath(SVGNode* node, const XmlNode* clipPath);
// The sprite distortions of the filter's m:feRasterScroll and m:feWater children.
void SVGNode_applyFilters(FrameLayer* layer, const XmlNode* filter);
// The blend mode of the filter's first feBlend child, on the element's layer.
void SVGNode_applyBlend(XmlNode* element, const XmlNode* filter);

// --- The event hook --------------------------------------------------------------------------------------

// The document's node hook (XmlNodeHook): element events by code (SVGEvent); elements without a
// node are ignored.
void SVGNode_onDocumentEvent(XmlNode* element, intptr_t code, intptr_t argument, intptr_t data);

// --- Queries and commands --------------------------------------------------------------------------------

float SVGNode_getOpacity(SVGNode* node);    // the primary value's animated number [1]
float SVGNode_getDuration(SVGNode* node);   // latest begin + dur in the subtree [0]
bool SVGNode_getRect(SVGNode* node, float out[4]);  // the bounds operation [zeros, false]
int32_t SVGNode_getListCount(SVGNode* node);   // ui:listbox [-1]
int32_t SVGNode_getListCursor(SVGNode* node);  // [-1]
int32_t SVGNode_getListHover(SVGNode* node);   // [-1]
int32_t SVGNode_getScrollValue(SVGNode* node);  // ui:scrollbar [0]
void SVGNode_setScrollValue(SVGNode* node, int32_t value);
int32_t SVGNode_scrollMessage(SVGNode* node, void* record);  // the position [0]
// ui:textedit: the whole text, lines joined by CR LF, at most capacity - 1 units and a zero;
// other types leave the buffer untouched.
void SVGNode_copyEditText(SVGNode* node, char16_t* buffer, int32_t capacity);
int32_t SVGNode_getEditTextLength(SVGNode* node);  // [0]
// An m:movie's shown time and length in milliseconds [0, also when unknown].
int32_t SVGNode_getMoviePosition(SVGNode* node);
int32_t SVGNode_getMovieLength(SVGNode* node);
void SVGNode_setChecked(SVGNode* node, int on);      // ui:button
void SVGNode_setListCursor(SVGNode* node, int32_t row);  // ui:listbox
// g, ui:button, ui:scrollbar, ui:textedit and ui:listbox: flag 0x4 and the layer's enabling.
void SVGNode_setEnable(SVGNode* node, int on);
bool SVGNode_isEnabled(SVGNode* node);
int SVGNode_setFocus(SVGNode* node);  // the widget's layer gets the keyboard focus; 0
// Flag 0x2 and the layer's visibility, then event 19 (shown) or 20 (hidden) to this element.
void SVGNode_setShown(SVGNode* node, int on);
void SVGNode_setText(SVGNode* node, const char16_t* text);
SVGAnimFloat* SVGNode_setAnimValue(SVGNode* node, float value);  // [null]
// The base matrix of a g, image, path, rect, use or ui:include.
void SVGNode_setMatrix(SVGNode* node, const Affine* matrix);
// Image nodes: the sprite's picture (reference counted; null ends there) and its source
// rectangle (left, top, right, bottom; null: the element's m:srcrect or the picture's size).
void SVGNode_setImage(SVGNode* node, Resource* picture, const float* sourceRect);
void SVGNode_setBlendMode(XmlNode* element, int mode);  // image, rect, m:movie
void SVGNode_bindHandler(SVGNode* node, int32_t id, SVGUIHandler handler, FrameLayer* owner);
// Event 15 to the subtree with (document time - offset): the animations count as started
// offset seconds ago.
void SVGNode_restartAt(SVGNode* node, float offset);
void SVGNode_end(SVGNode* node);  // event 16 to the subtree
void SVGNode_applyStyle(SVGNode* node, const std::vector<XmlAttr>* attributes);
// The load name of an image node's picture: "$" for an href holding '$'; otherwise the href
// resolved against the document, then "@" and m:filter, then "@" and the document's image-name
// suffix when they are not blank. False for other types and an empty href.
bool SVGNode_imagePath(SVGNode* node, std::u16string* out);
// (x, y, x + width, y + height) of any element, each read as a plain number and truncated;
// a path's path-data bounds; zeros for null.
void SVGNode_bounds(const XmlNode* element, float out[4]);

// Over the whole document from its root element: the state of the last m:movie in document
// order (-1 when none) and whether any m:movie plays.
int32_t SVGNode_lastMovieState(XmlNode* root);
bool SVGNode_anyMoviePlaying(XmlNode* root);

// --- Records and element helpers ------------------------------------------------------------------------

// (x, y, x + width, y + height) with x, y, width and height read as plain numbers and each
// truncated to an integer.
void SVGNode_rect(const XmlNode* element, float out[4]);
// A new transform record of the element's transform attribute (animated matrix identity; the
// caller deletes it). Null when memory runs out.
SVGTransformRecord* SVGNode_transform(const XmlNode* element);
// The transform attributes of the element and all its ancestors, the element's own first;
// animated values are not included.
void SVGNode_totalTransform(const XmlNode* element, Affine* out);
// m:srcrect as (x, y, x + width, y + height); zeros when blank.
void SVGNode_srcRect(const XmlNode* element, float out[4]);
// The animated matrix of an element's node (its transform operation; identity without one).
void SVGNode_animatedMatrix(const XmlNode* element, Affine* out);
