// The widgets' services that the SVG group calls: the widget layers and records (the ui:
// elements, m:movie and m:effect), the IME screen of screen layers and document scripts.
// Declared here, in the lowest group that calls them; the widgets group (still to come) will fill
// the table whole in one function that the composition root calls, and until then every slot is
// empty (the wiring check, tests/main/wiring_test.cpp, lists them). The table follows the house
// convention (ARCHITECTURE.md): set on the main thread before any document is built, copied,
// every slot receiving `user` first, and an empty slot giving the neutral answer its comment
// names, so that without the widgets a document still builds and animates, its widget elements
// simply having no layer.
#pragma once
#include <cstdint>

struct FrameLayer;
struct SVGNode;
struct SVGLayerState;
struct XmlNode;

// What WidgetsServices::widgetQuery is asked for; each names the query function of svg_node.h that
// answers it.
enum SvgWidgetQuery : int {
  SVG_QUERY_LIST_COUNT = 1,        // SVGNode_getListCount (ui:listbox)
  SVG_QUERY_LIST_CURSOR = 2,       // SVGNode_getListCursor
  SVG_QUERY_LIST_HOVER = 3,        // SVGNode_getListHover
  SVG_QUERY_SCROLL_VALUE = 4,      // SVGNode_getScrollValue (ui:scrollbar)
  SVG_QUERY_EDIT_TEXT_LENGTH = 5,  // SVGNode_getEditTextLength (ui:textedit)
  SVG_QUERY_MOVIE_STATE = 6,       // the state of an m:movie (the document walkers)
  SVG_QUERY_MOVIE_PLAYING = 7,     // 1 while an m:movie plays
  SVG_QUERY_MOVIE_POSITION = 8,    // SVGNode_getMoviePosition (milliseconds)
  SVG_QUERY_MOVIE_LENGTH = 9,      // SVGNode_getMovieLength (milliseconds)
};

// What WidgetsServices::widgetCommand is asked to do; a and b as each line says.
enum SvgWidgetCommand : int {
  SVG_COMMAND_SET_SCROLL_VALUE = 1,  // a = value
  SVG_COMMAND_SCROLL_MESSAGE = 2,    // a = ScrollMessage record; answers the position
  SVG_COMMAND_COPY_EDIT_TEXT = 3,    // a = char16_t buffer, b = capacity in units
  SVG_COMMAND_SET_CHECKED = 4,       // a = on (ui:button)
  SVG_COMMAND_SET_LIST_CURSOR = 5,   // a = row (ui:listbox)
  SVG_COMMAND_SET_TEXT = 6,          // a = const char16_t* (ui:richtext, ui:textedit)
  SVG_COMMAND_SET_BLEND_MODE = 7,    // a = blend mode (m:movie)
  SVG_COMMAND_BIND_HANDLER = 8,      // a = owner layer, b = SVGUIHandler (the widgets of binding)
};

struct WidgetsServices {
  // Called once for every node of types 100-105, 150 and 151 right after it was created: reads
  // the element's widget record into node->attributes (with node->ops when the type has
  // operations), makes its layer under parent (which may be null: the starred types then get
  // none) into node->layer, and starts what the element loads (an included document, a movie).
  // Empty: the node stays without record and layer.
  void (*attachWidget)(void* user, SVGNode* node, FrameLayer* parent);
  // Frees what attachWidget made besides the layer (the node deletes its layer itself). Empty:
  // nothing.
  void (*detachWidget)(void* user, SVGNode* node);
  // The widget part of a document event (codes 11 to 14, 18 to 21) for the same node types,
  // including forwarding into an included document. Empty: nothing.
  void (*widgetEvent)(void* user, SVGNode* node, int code, intptr_t argument, void* data);
  // The time walk's hand-over of the document time to a ui:include's own document. Empty:
  // nothing.
  void (*widgetTime)(void* user, SVGNode* node, float time);
  // The apply step of a ui:richtext. Empty: nothing.
  void (*widgetApply)(void* user, SVGNode* node, float factor);
  // A query of a widget or movie node; fallback is the query's neutral answer, which an empty
  // slot gives.
  int32_t (*widgetQuery)(void* user, SVGNode* node, int query, int32_t fallback);
  // A command to a widget or movie node. Empty: nothing done, 0.
  intptr_t (*widgetCommand)(void* user, SVGNode* node, int command, intptr_t a, intptr_t b);
  // An m:script element: creates the document's script machine and loads the script at path
  // (a path resolved against the document). Empty: the document has no script.
  void (*loadScript)(void* user, SVGLayerState* state, const char16_t* path);
  // The document is set on its layer (main thread): the script's document object is made and
  // the loaded script body runs. Empty: nothing.
  void (*makeScriptDocument)(void* user, SVGLayerState* state);
  // Calls the script's global function of that name when it has one ("onStart", "onUpdate").
  // Empty: nothing.
  void (*callScriptGlobal)(void* user, SVGLayerState* state, const char16_t* name);
  // Whether the script may have a global function of that name. Empty: true (it may: the clock
  // then calls its hooks in every step).
  bool (*hasScriptGlobal)(void* user, SVGLayerState* state, const char16_t* name);
  // A named function called on a screen's request (logged, with the script's call stack).
  // Empty: nothing.
  void (*callScriptFunction)(void* user, SVGLayerState* state, const char16_t* name);
  // Closes the document's script machine (it then records none, SVGLayerState_setScript).
  // Empty: nothing.
  void (*closeScript)(void* user, SVGLayerState* state);
  // The render node of the element is being freed (the element rebuilt or deleted, or its
  // document detached): script objects holding the element let go of it. Empty: nothing.
  void (*elementFreed)(void* user, XmlNode* element);
  // The element of that id inside the document a ui:include node shows. Empty: null.
  XmlNode* (*includeFindElement)(void* user, SVGNode* node, const char16_t* id);
  // The IME composition screen ("IME3DSCREEN", id 0) under a screen layer. Empty: none.
  FrameLayer* (*createImeScreen)(void* user, FrameLayer* parent);
  void* user;
};

// Copied; null empties every slot.
void WidgetsServices_set(const WidgetsServices* services);
const WidgetsServices& WidgetsServices_get();
