// The widgets' side of the render nodes: records and layers by node type, and the dispatch of
// events, queries and commands to the widget layers.
#include "widgets/widgets.h"

#include <string>

#include "base/str_pool.h"
#include "format/xml.h"
#include "scene/frame_layer.h"
#include "svg/svg_layer_state.h"
#include "svg/svg_node.h"
#include "svg/widgets_services.h"
#include "widgets/scrollbar3d.h"
#include "widgets/sq_bind.h"
#include "widgets/svg_button.h"
#include "widgets/svg_include.h"
#include "widgets/svg_list.h"
#include "widgets/svg_meffect.h"
#include "widgets/svg_movie.h"
#include "widgets/svg_richtext.h"
#include "widgets/svg_scrollbar.h"
#include "widgets/svg_textedit.h"
#include "widgets/text_edit_ime.h"
#include "widgets/widget_attrs.h"
#include "widgets/widget_common.h"

namespace {

// Returns its argument, so a creation call can be wrapped and stored in one expression.
FrameLayer* showAndEnable(FrameLayer* layer) {
  FrameLayer_SetVisible(layer, 1);
  FrameLayer_SetEnable(layer, 1);
  return layer;
}

FrameLayer* attachInclude(SVGNode* node, FrameLayer* parent) {
  XmlNode* e = node->element;
  FrameLayer* layer = SVGUIInclude_createFromElement(0, parent, e);
  // The node gets its layer before the load below, so code running during the load can already
  // reach it through the node.
  node->layer = layer;
  // Set ahead of the load, so the suffix is in place when the included document is read. A node
  // without state gives an empty suffix.
  SVGUIInclude_setImageSuffix(layer, node->state ? StrPool_text(node->state->imageSuffix) : u"");
  auto* r = static_cast<SVGIncludeAttrs*>(node->attributes);
  // The record is null when memory ran out for it; the address then comes straight from the
  // element.
  const char16_t* href = r ? StrPool_text(r->href) : XmlNode_getAttr(e, u"xlink:href");
  if (*href) SVGUIInclude_load(layer, XmlDocument_resolvePath(e->document, href).c_str());
  FrameLayer_SetVisible(layer, 1);
  return layer;
}

FrameLayer* attachMovie(SVGNode* node, FrameLayer* parent) {
  // Widgets_attach reads records only for the types from ui:button to ui:include, so a movie's
  // record must already be in the node. Without one the layer is still made, but nothing is
  // opened.
  auto* r = static_cast<const SVGMovieRecord*>(node->attributes);
  FrameLayer* layer = SVGMMovie_createFromElement(0, parent, r, node->element);
  const char16_t* href = r ? StrPool_text(r->href) : u"";
  if (*href) {
    // The layer's text keeps the address as written, while the open call gets it resolved against
    // the element's document.
    FrameLayer_setText(layer, href);
    SVGMMovie_open(layer, XmlDocument_resolvePath(node->element->document, href).c_str());
  }
  return layer;
}

}  // namespace

// Works in two steps: first the record and operation table, then the layer. The record pointer is
// overwritten without a release, so a widget node that is attached again needs Widgets_detach in
// between.
void Widgets_attach(SVGNode* node, FrameLayer* parent) {
  if (!node) return;
  XmlNode* e = node->element;
  // Relies on the widget types being numbered without gaps, 100 to 105. Movie and effect nodes
  // fall outside the range and keep the attributes and operations they came with.
  if (node->type >= SVG_NODE_BUTTON && node->type <= SVG_NODE_INCLUDE) {
    node->attributes = SVGWidgetAttrs_read(node->type, e);
    node->ops = SVGWidgetAttrs_ops(node->type);
  }
  // Without a parent the node has its data but gets no layer here; events, queries and commands
  // then return early for a node whose layer is null.
  if (!parent) return;
  switch (node->type) {
    case SVG_NODE_BUTTON: node->layer = showAndEnable(SVGButton_createFromElement(-1, parent, e)); break;
    case SVG_NODE_SCROLLBAR: node->layer = showAndEnable(SVGScrollBar_createFromElement(0, parent, e)); break;
    case SVG_NODE_RICHTEXT: node->layer = showAndEnable(SVGUIRichText_createFromElement(0, parent, e)); break;
    case SVG_NODE_LISTBOX: node->layer = showAndEnable(SVGUIList_createFromElement(0, parent, e)); break;
    case SVG_NODE_TEXTEDIT: node->layer = showAndEnable(SVGUITextEdit_createFromElement(0, parent, e)); break;
    case SVG_NODE_INCLUDE: node->layer = attachInclude(node, parent); break;
    case SVG_NODE_MOVIE: node->layer = attachMovie(node, parent); break;
    case SVG_NODE_EFFECT:
      node->layer = SVGMEffect_createFromElement(0, parent, e);
      FrameLayer_SetVisible(node->layer, 1);
      break;
    default: break;
  }
}

// Releases the record only. The layer and the operation table stay in the node, and a movie's
// record is not touched because its type lies outside the range.
void Widgets_detach(SVGNode* node) {
  if (!node || node->type < SVG_NODE_BUTTON || node->type > SVG_NODE_INCLUDE) return;
  SVGWidgetAttrs_free(node->type, node->attributes);
  // Cleared so that a second detach passes null, which the release functions accept.
  node->attributes = nullptr;
}

// The input widgets get the node's flags in place of the event's argument, so they judge an event
// by the node's current state. Only an include receives both argument and data.
void Widgets_onDocumentEvent(SVGNode* node, int code, intptr_t argument, intptr_t data) {
  if (!node || !node->layer) return;
  switch (node->type) {
    case SVG_NODE_BUTTON: SVGButton_onDocumentEvent(node->layer, code, node->flags); break;
    case SVG_NODE_SCROLLBAR: SVGScrollBar_onDocumentEvent(node->layer, code, node->flags); break;
    case SVG_NODE_LISTBOX: SVGUIList_onDocumentEvent(node->layer, code, node->flags); break;
    case SVG_NODE_TEXTEDIT: SVGUITextEdit_onDocumentEvent(node->layer, code, node->flags); break;
    case SVG_NODE_INCLUDE: SVGUIInclude_onDocumentEvent(node->layer, code, argument, data); break;
    case SVG_NODE_MOVIE:
      // A resume plays the movie under the conditions of a begin, which the event hook checks
      // for the begin itself (a movie under defs has no layer).
      if (code == SVG_EVENT_PAUSE && (argument != 0 || !(node->flags & SVG_FLAG_ACTIVE) || !node->state || !node->state->running))
        break;
      // A pause event with a non-zero argument has stopped at the break above. One with argument 0
      // gets here only while the node is active and its state is running; other codes arrive
      // unconditionally.
      SVGMMovie_onDocumentEvent(node->layer, code, argument);
      break;
    default: break;
  }
}

void Widgets_setTime(SVGNode* node, float seconds) {
  if (node && node->type == SVG_NODE_INCLUDE) SVGUIInclude_setTime(node->layer, seconds);
}

void Widgets_apply(SVGNode* node) {
  if (node && node->type == SVG_NODE_RICHTEXT) SVGUIRichText_applyStyle(node);
}

// The class of the layer decides, not the node's type, so a query that does not suit the widget
// gives the fallback. Asking a button for its scroll value with fallback -1 gives -1, which the
// caller can tell from a real position of 0.
int32_t Widgets_query(SVGNode* node, int query, int32_t fallback) {
  FrameLayer* layer = node ? node->layer : nullptr;
  if (!layer) return fallback;
  switch (query) {
    case SVG_QUERY_LIST_COUNT: return SVGUIList_is(layer) ? SVGUIList_count(layer) : fallback;
    case SVG_QUERY_LIST_CURSOR: return SVGUIList_is(layer) ? SVGUIList_getCursor(layer) : fallback;
    case SVG_QUERY_LIST_HOVER: return SVGUIList_is(layer) ? SVGUIList_getHover(layer) : fallback;
    case SVG_QUERY_SCROLL_VALUE: return SVGScrollBar_is(layer) ? SVGScrollBar_getPosition(layer) : fallback;
    case SVG_QUERY_EDIT_TEXT_LENGTH: return SVGUITextEdit_is(layer) ? SVGUITextEdit_getTextLength(layer) : fallback;
    case SVG_QUERY_MOVIE_STATE: return SVGMMovie_is(layer) ? SVGMMovie_getState(layer) : fallback;
    case SVG_QUERY_MOVIE_PLAYING: return SVGMMovie_is(layer) ? (SVGMMovie_isPlaying(layer) ? 1 : 0) : fallback;
    case SVG_QUERY_MOVIE_POSITION: return SVGMMovie_is(layer) ? SVGMMovie_getPositionMs(layer) : fallback;
    case SVG_QUERY_MOVIE_LENGTH: return SVGMMovie_is(layer) ? SVGMMovie_getLengthMs(layer) : fallback;
    default: return fallback;
  }
}

// The meaning of a and b depends on the command: a number, a flag, or a pointer cast to an
// integer. The caller must pass what the command expects, since the casts below cannot check it.
// Apart from a scroll message and a text set on a text edit, the answer is 0.
intptr_t Widgets_command(SVGNode* node, int command, intptr_t a, intptr_t b) {
  FrameLayer* layer = node ? node->layer : nullptr;
  if (!layer) return 0;
  switch (command) {
    case SVG_COMMAND_SET_SCROLL_VALUE: SVGScrollBar_setPosition(layer, static_cast<int32_t>(a)); return 0;
    case SVG_COMMAND_SCROLL_MESSAGE:
      return SVGScrollBar_is(layer) ? SVGScrollBar_applyMessage(layer, reinterpret_cast<const ScrollMessage*>(a)) : 0;
    case SVG_COMMAND_SET_CHECKED: SVGButton_setChecked(layer, a != 0); return 0;
    case SVG_COMMAND_SET_LIST_CURSOR: SVGUIList_setCursor(layer, static_cast<int32_t>(a)); return 0;
    case SVG_COMMAND_SET_TEXT:
      // The text edit is tried first because its own result is passed on; any other layer goes to
      // the rich text setter and answers 0.
      if (SVGUITextEdit_is(layer)) return SVGUITextEdit_setText(layer, reinterpret_cast<const char16_t*>(a));
      SVGUIRichText_setText(layer, reinterpret_cast<const char16_t*>(a));
      return 0;
    case SVG_COMMAND_COPY_EDIT_TEXT:
      SVGUITextEdit_copyText(layer, reinterpret_cast<char16_t*>(a), static_cast<int32_t>(b));
      return 0;
    case SVG_COMMAND_SET_BLEND_MODE:
      if (SVGMMovie_is(layer)) SVGMMovie_setBlendMode(layer, static_cast<int>(a));
      return 0;
    case SVG_COMMAND_BIND_HANDLER: {
      auto* owner = reinterpret_cast<FrameLayer*>(a);
      auto handler = reinterpret_cast<SVGUIHandler>(b);
      // Buttons and scroll bars have setters of their own. The scroll bar must be caught here,
      // because SVGWidget_setOwner knows that class too and would only store the pair silently.
      // Layers of a class it does not know are left alone.
      if (SVGButton_is(layer)) SVGButtonLayer_SetOwner(layer, owner, handler);
      else if (SVGScrollBar_is(layer)) SVGScrollBar_setOwner(layer, owner, handler);
      else SVGWidget_setOwner(layer, owner, handler);
      return 0;
    }
    default: return 0;
  }
}

XmlNode* Widgets_includeFindElement(SVGNode* node, const char16_t* id) {
  return node && node->type == SVG_NODE_INCLUDE ? SVGUIInclude_findElement(node->layer, id) : nullptr;
}

// Fills the table through which the document code reaches the widgets and scripts. The lambdas
// capture nothing and ignore their first parameter, so the table carries no state of its own.
void Widgets_fillServices(WidgetsServices* services) {
  WidgetsServices& s = *services;
  // Resets the table first, so a slot not assigned below holds its default and not a leftover from
  // the caller.
  s = WidgetsServices{};
  s.attachWidget = [](void*, SVGNode* node, FrameLayer* parent) { Widgets_attach(node, parent); };
  s.detachWidget = [](void*, SVGNode* node) { Widgets_detach(node); };
  s.widgetEvent = [](void*, SVGNode* node, int code, intptr_t argument, void* data) {
    // The data pointer travels on as an integer, the form the event dispatch takes; an include
    // gets it in that form.
    Widgets_onDocumentEvent(node, code, argument, reinterpret_cast<intptr_t>(data));
  };
  s.widgetTime = [](void*, SVGNode* node, float seconds) { Widgets_setTime(node, seconds); };
  s.widgetApply = [](void*, SVGNode* node, float) { Widgets_apply(node); };
  s.widgetQuery = [](void*, SVGNode* node, int query, int32_t fallback) { return Widgets_query(node, query, fallback); };
  s.widgetCommand = [](void*, SVGNode* node, int command, intptr_t a, intptr_t b) {
    return Widgets_command(node, command, a, b);
  };
  s.includeFindElement = [](void*, SVGNode* node, const char16_t* id) { return Widgets_includeFindElement(node, id); };
  s.loadScript = [](void*, SVGLayerState* state, const char16_t* path) {
    // Setup runs before each load, so a caller need not prepare the state before its first script.
    SqBind_Setup(state);
    SqBind_LoadScript(state, path);
  };
  s.makeScriptDocument = [](void*, SVGLayerState* state) { SqBind_MakeDocument(state); };
  s.callScriptGlobal = [](void*, SVGLayerState* state, const char16_t* name) { SqBind_callGlobal(state, name); };
  s.hasScriptGlobal = [](void*, SVGLayerState* state, const char16_t* name) { return SqBind_hasGlobal(state, name); };
  // This slot goes through svgScript_callFunction while callScriptGlobal uses SqBind_callGlobal,
  // so the two are separate routes and not interchangeable.
  s.callScriptFunction = [](void*, SVGLayerState* state, const char16_t* name) { svgScript_callFunction(state, name); };
  s.closeScript = [](void*, SVGLayerState* state) { SqBind_closeVM(state); };
  // Unlike the other script slots it gets no layer state; the element pointer alone has to
  // identify what the script side holds for it.
  s.elementFreed = [](void*, XmlNode* element) { SqBind_elementFreed(element); };
  s.createImeScreen = [](void*, FrameLayer* parent) { return Ime3DScreen_create(0, parent); };
}
