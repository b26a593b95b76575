// The document's node hook (element events by code) and the node operations that screens and
// document scripts use.
//
// Sections: the event hook; queries; commands; pictures; element bounds and document walkers.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "base/hooks.h"
#include "base/str_pool.h"
#include "base/wstr.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "scene/sprite3d.h"
#include "svg/image_name.h"
#include "svg/smil.h"
#include "svg/spline.h"
#include "svg/svg_element_layers.h"
#include "svg/svg_layer_state.h"
#include "svg/svg_node.h"
#include "svg/value_parse.h"
#include "svg/widgets_services.h"

namespace {

// The types whose own timing an element event restarts or ends.
bool isTimed(uint32_t type) {
  return type == SVG_NODE_ANIMATE || type == SVG_NODE_ANIMATE_TRANSFORM || type == SVG_NODE_ANIMATE_MOTION ||
         type == SVG_NODE_AUDIO || type == SVG_NODE_MOVIE;
}

// Looks at the ancestors only: an element that is itself a defs does not count, nor does a null
// element.
bool underDefs(const XmlNode* element) {
  for (const XmlNode* e = element ? element->parent : nullptr; e; e = e->parent)
    if (U16_ICmp(XmlNode_name(e), u"defs") == 0) return true;
  return false;
}

// A node without a state counts as stopped.
bool clockRuns(const SVGNode* node) { return node->state && node->state->running; }

// Event 11 on an a:audio: the sound joins at the sample the document time has reached inside
// it.
void beginAudio(SVGNode* node, intptr_t milliseconds) {
  // The sound starts only for an active node outside defs whose document clock is running;
  // otherwise the event passes without effect.
  auto* r = static_cast<SmilAudio*>(node->attributes);
  if (!node->sound || !r || underDefs(node->element) || !(node->flags & SVG_FLAG_ACTIVE) || !clockRuns(node)) return;
  // Here e is the time in milliseconds since the node was last restarted and f is the sound's own
  // begin. At 5000 ms with a beginOffset of 2 and a begin of 1 second, e is 3000 and f is 1000, so
  // the sound joins 2000 ms in: sample 88200 at 44100 samples a second.
  double e = static_cast<double>(milliseconds) - 1000.0 * node->beginOffset;
  double f = 1000.0 * (r->timing.begin ? r->timing.begin->seconds : 0);
  int32_t rate = SoundRes_sampleRate(node->sound);
  // A rate of zero or less gives length 0, so the window below is empty and nothing is played.
  double length = rate > 0 ? static_cast<double>(SoundRes_sampleCount(node->sound)) * 1000.0 / rate : 0;
  // The end is exclusive: a time exactly at f + length is already past the last sample.
  if (!(f <= e && e < f + length)) return;
  SoundRes_play(node->sound, static_cast<int32_t>((e - f) / 1000.0 * rate), false);
  SVGNode_applyAudioVolume(node);
}

// Lets the record of an animation or sound write itself into its element. The other types, movies
// among them, have nothing to write here.
void writeBack(SVGNode* node) {
  XmlNode* e = node->element;
  switch (node->type) {
    case SVG_NODE_ANIMATE: SmilAnimate_writeBack(static_cast<SmilAnimate*>(node->attributes), e); break;
    case SVG_NODE_ANIMATE_TRANSFORM: SmilTransform_writeBack(static_cast<SmilTransform*>(node->attributes), e); break;
    case SVG_NODE_ANIMATE_MOTION: SmilMotion_writeBack(static_cast<SmilMotion*>(node->attributes), e); break;
    case SVG_NODE_AUDIO: SmilAudio_writeBack(static_cast<SmilAudio*>(node->attributes), e); break;
    default: break;
  }
}

// A picture rendered from a metafile is loaded again.
void refreshImage(SVGNode* node) {
  if (node->type != SVG_NODE_IMAGE || !node->picture) return;
  // Pictures of other resource types are kept as they are.
  if (Resource_typeId(node->picture) != ResourceTypeIds().imageTex) return;
  std::u16string name;
  if (!SVGNode_imagePath(node, &name)) return;
  // When loading fails the node keeps its old picture.
  if (Resource* picture = Image_loadByName(name.c_str())) {
    SVGNode_setImage(node, picture, nullptr);
    // SVGNode_setImage has taken the node's own reference by now, so the one from the load is
    // given back. If the same picture came back, the node still holds its earlier reference.
    Resource_release(picture);
  }
}

// Passes an event on to elements a node has built: the instance of a use and the glyph copies of a
// text. Without this, animations inside them would miss begin, reset and end.
void forward(SVGNode* node, int code, intptr_t argument, intptr_t data) {
  if (node->type == SVG_NODE_USE) {
    if (auto* r = static_cast<SVGUseRecord*>(node->attributes)) XmlNode_notifyAll(r->instance, code, argument, data);
  } else if (node->type == SVG_NODE_TEXT) {
    int count = SVGText_glyphCount(node->layer);
    for (int i = 0; i < count; ++i) XmlNode_notifyAll(SVGText_glyphAt(node->layer, i), code, argument, data);
  }
  // A ui:include forwards into its own document as part of its widget event.
}

}  // namespace

// --- The event hook ------------------------------------------------------------------------------------------

void SVGNode_onDocumentEvent(XmlNode* element, intptr_t code, intptr_t argument, intptr_t data) {
  // Handles one event for one element: the node's own part comes first, then forward hands it to
  // built content. Cases that break are forwarded; those that return (free, write-back, shown,
  // hidden) stop at this node. Elements without a node are ignored.
  SVGNode* node = SVGNode_fromElement(element);
  if (!node) return;
  // Done before the switch, because the free event leaves no node to read the state from.
  SVGLayerState_touch(node->state);
  // The widget's own part of the event (an included document forwards it there).
  auto widgetPart = [&] {
    if (SVGNode_isWidgetType(node->type))
      Hook_call(WidgetsServices_get(), &WidgetsServices::widgetEvent, node, static_cast<int>(code), argument, reinterpret_cast<void*>(data));
  };
  switch (code) {
    case SVG_EVENT_FREE:
      SVGNode_free(node);
      // Must return: forward would read the freed node.
      return;
    case SVG_EVENT_WRITE_BACK:
      writeBack(node);
      return;
    case SVG_EVENT_SHOWN:
    case SVG_EVENT_HIDDEN:
      if (node->type == SVG_NODE_BUTTON) widgetPart();
      return;
    case SVG_EVENT_BEGIN:
      // For this event data carries the document time in milliseconds, not a pointer.
      if (node->type == SVG_NODE_AUDIO) beginAudio(node, data);
      // A movie has to meet the same conditions as a sound: outside defs, active, and with the
      // clock running. The other widget types get the event unconditionally.
      if (node->type != SVG_NODE_MOVIE || (!underDefs(element) && (node->flags & SVG_FLAG_ACTIVE) && clockRuns(node)))
        widgetPart();
      break;
    case SVG_EVENT_RESET:
      if (node->type == SVG_NODE_AUDIO && node->sound) SoundRes_stop(node->sound);
      widgetPart();
      // Undoes an earlier begin-at or end: the node counts from document time 0 again and is
      // active.
      node->beginOffset = 0;
      node->flags |= SVG_FLAG_ACTIVE;
      break;
    case SVG_EVENT_BEGIN_AT:
      // Here data points to a float in seconds, which is copied at once because the sender's
      // variable lives only during the call. A null pointer changes nothing.
      if (isTimed(node->type) && data) {
        node->beginOffset = *reinterpret_cast<const float*>(data);
        node->flags |= SVG_FLAG_ACTIVE;
      }
      break;
    case SVG_EVENT_END:
      // With the flag cleared, later begin events are refused for sounds and movies until a reset
      // or begin-at sets it again.
      if (isTimed(node->type)) node->flags &= ~SVG_FLAG_ACTIVE;
      break;
    case SVG_EVENT_REFRESH:
      // The picture is replaced before the event is passed on to widgets and built content.
      refreshImage(node);
      widgetPart();
      break;
    default:
      widgetPart();
      break;
  }
  forward(node, static_cast<int>(code), argument, data);
}

// --- Queries ---------------------------------------------------------------------------------------------------

namespace {

int32_t widgetQuery(SVGNode* node, uint32_t type, int query, int32_t fallback) {
  // The type check keeps a query from reaching a widget of another kind. The caller's fallback
  // answers for a null or mismatched node.
  if (!node || node->type != type) return fallback;
  return Hook_callOr(WidgetsServices_get(), fallback, &WidgetsServices::widgetQuery, node, query, fallback);
}

// Checks nothing itself: callers test the node and its type first, and touch the state when the
// command changes something.
intptr_t widgetCommand(SVGNode* node, int command, intptr_t a, intptr_t b) {
  return Hook_call(WidgetsServices_get(), &WidgetsServices::widgetCommand, node, command, a, b);
}

// Raises *latest to the latest timing end found in the subtree, so ends of 2 and 3.5 leave 3.5.
// Only the three animation types count; sounds and movies do not.
void subtreeDuration(const XmlNode* element, float* latest) {
  if (!element) return;
  if (SVGNode* node = SVGNode_fromElement(element)) {
    const SmilTiming* timing = nullptr;
    switch (node->type) {
      case SVG_NODE_ANIMATE:
        if (node->attributes) timing = &static_cast<SmilAnimate*>(node->attributes)->timing;
        break;
      case SVG_NODE_ANIMATE_TRANSFORM:
        if (node->attributes) timing = &static_cast<SmilTransform*>(node->attributes)->timing;
        break;
      case SVG_NODE_ANIMATE_MOTION:
        if (node->attributes) timing = &static_cast<SmilMotion*>(node->attributes)->timing;
        break;
      case SVG_NODE_USE:
        // The instance of a use is searched as well, since its animations run as part of this
        // subtree.
        if (node->attributes) subtreeDuration(static_cast<SVGUseRecord*>(node->attributes)->instance, latest);
        break;
      default: break;
    }
    if (timing) *latest = std::max(*latest, SmilTiming_end(timing));
  }
  // Children are visited even when the element itself has no node.
  for (const XmlNode* child : element->children) subtreeDuration(child, latest);
}

}  // namespace

float SVGNode_getOpacity(SVGNode* node) {
  // Reads the animated value, not the base. A node without a primary value counts as fully opaque.
  SVGAnimFloat* value = node && node->ops && node->ops->primary ? node->ops->primary(node) : nullptr;
  return value ? value->anim : 1.0f;
}

float SVGNode_getDuration(SVGNode* node) {
  // Starting from 0 means a subtree without animations lasts 0, and a negative end is never
  // returned.
  float latest = 0;
  if (node) subtreeDuration(node->element, &latest);
  return latest;
}

bool SVGNode_getRect(SVGNode* node, float out[4]) {
  // Cleared first, so a node that cannot give bounds leaves a zero rectangle along with false.
  out[0] = out[1] = out[2] = out[3] = 0;
  if (!node || !node->ops || !node->ops->bounds) return false;
  return node->ops->bounds(node, out);
}

// The list queries fall back to -1, so a node that is not a list box can be told from an empty
// list.
int32_t SVGNode_getListCount(SVGNode* node) { return widgetQuery(node, SVG_NODE_LISTBOX, SVG_QUERY_LIST_COUNT, -1); }
int32_t SVGNode_getListCursor(SVGNode* node) { return widgetQuery(node, SVG_NODE_LISTBOX, SVG_QUERY_LIST_CURSOR, -1); }
int32_t SVGNode_getListHover(SVGNode* node) { return widgetQuery(node, SVG_NODE_LISTBOX, SVG_QUERY_LIST_HOVER, -1); }
int32_t SVGNode_getScrollValue(SVGNode* node) {
  // The fallback 0 is also a possible position, so the result does not show whether the node was a
  // scroll bar.
  return widgetQuery(node, SVG_NODE_SCROLLBAR, SVG_QUERY_SCROLL_VALUE, 0);
}
int32_t SVGNode_getMoviePosition(SVGNode* node) { return widgetQuery(node, SVG_NODE_MOVIE, SVG_QUERY_MOVIE_POSITION, 0); }
int32_t SVGNode_getMovieLength(SVGNode* node) { return widgetQuery(node, SVG_NODE_MOVIE, SVG_QUERY_MOVIE_LENGTH, 0); }
int32_t SVGNode_getEditTextLength(SVGNode* node) {
  return widgetQuery(node, SVG_NODE_TEXTEDIT, SVG_QUERY_EDIT_TEXT_LENGTH, 0);
}

bool SVGNode_isEnabled(SVGNode* node) { return node && (node->flags & SVG_FLAG_ENABLED); }

int32_t SVGNode_lastMovieState(XmlNode* root) {
  int32_t state = -1;
  XmlNode_walk(root, [](XmlNode* e, void* user) {
    SVGNode* node = SVGNode_fromElement(e);
    // Each movie overwrites the one before, so the last in walk order decides; -1 remains when
    // there is none.
    if (node && node->type == SVG_NODE_MOVIE) *static_cast<int32_t*>(user) = widgetQuery(node, SVG_NODE_MOVIE, SVG_QUERY_MOVIE_STATE, 0);
    return 1;
  }, &state);
  return state;
}

bool SVGNode_anyMoviePlaying(XmlNode* root) {
  bool playing = false;
  XmlNode_walk(root, [](XmlNode* e, void* user) {
    SVGNode* node = SVGNode_fromElement(e);
    if (node && node->type == SVG_NODE_MOVIE && widgetQuery(node, SVG_NODE_MOVIE, SVG_QUERY_MOVIE_PLAYING, 0)) {
      *static_cast<bool*>(user) = true;
      // One playing movie settles the answer, so the walk is told to stop.
      return 0;
    }
    return 1;
  }, &playing);
  return playing;
}

// --- Commands --------------------------------------------------------------------------------------------------

// Every operation that changes a node tells its document (SVGLayerState_touch).
void SVGNode_setScrollValue(SVGNode* node, int32_t value) {
  if (node && node->type == SVG_NODE_SCROLLBAR) {
    SVGLayerState_touch(node->state);
    widgetCommand(node, SVG_COMMAND_SET_SCROLL_VALUE, value, 0);
  }
}

int32_t SVGNode_scrollMessage(SVGNode* node, void* record) {
  // Does not touch the state: the record is only handed to the widget and its answer returned.
  if (!node || node->type != SVG_NODE_SCROLLBAR) return 0;
  return static_cast<int32_t>(widgetCommand(node, SVG_COMMAND_SCROLL_MESSAGE, reinterpret_cast<intptr_t>(record), 0));
}

void SVGNode_copyEditText(SVGNode* node, char16_t* buffer, int32_t capacity) {
  // On refusal the buffer is left unwritten, without even a terminator, so the caller must not
  // read it unless it was filled beforehand.
  if (!node || node->type != SVG_NODE_TEXTEDIT || !buffer || capacity <= 0) return;
  widgetCommand(node, SVG_COMMAND_COPY_EDIT_TEXT, reinterpret_cast<intptr_t>(buffer), capacity);
}

void SVGNode_setChecked(SVGNode* node, int on) {
  if (node && node->type == SVG_NODE_BUTTON) {
    SVGLayerState_touch(node->state);
    widgetCommand(node, SVG_COMMAND_SET_CHECKED, on, 0);
  }
}

void SVGNode_setListCursor(SVGNode* node, int32_t row) {
  if (node && node->type == SVG_NODE_LISTBOX) {
    SVGLayerState_touch(node->state);
    widgetCommand(node, SVG_COMMAND_SET_LIST_CURSOR, row, 0);
  }
}

void SVGNode_setEnable(SVGNode* node, int on) {
  if (!node) return;
  // Only groups and the four input widgets can be enabled or disabled. Other types leave before
  // the touch, so their document is not marked as changed.
  switch (node->type) {
    case SVG_NODE_G:
    case SVG_NODE_BUTTON:
    case SVG_NODE_SCROLLBAR:
    case SVG_NODE_TEXTEDIT:
    case SVG_NODE_LISTBOX: break;
    default: return;
  }
  SVGLayerState_touch(node->state);
  if (on) node->flags |= SVG_FLAG_ENABLED;
  else node->flags &= ~SVG_FLAG_ENABLED;
  // The flag serves SVGNode_isEnabled and the layer serves the scene; both must change together.
  FrameLayer_SetEnable(node->layer, on);
}

int SVGNode_setFocus(SVGNode* node) {
  if (!node) return 0;
  // Groups are left out here, though they can be enabled.
  switch (node->type) {
    case SVG_NODE_BUTTON:
    case SVG_NODE_SCROLLBAR:
    case SVG_NODE_TEXTEDIT:
    case SVG_NODE_LISTBOX:
      if (node->layer) FrameLayer_SetFocus(node->layer);
      break;
    default: break;
  }
  // The result is 0 whether or not the focus moved.
  return 0;
}

void SVGNode_setShown(SVGNode* node, int on) {
  if (!node) return;
  SVGLayerState_touch(node->state);
  if (on) node->flags |= SVG_FLAG_SHOWN;
  else node->flags &= ~SVG_FLAG_SHOWN;
  FrameLayer_SetVisible(node->layer, on);
  // Sent last, so a button handling it already finds the new flag and layer visibility. It goes to
  // this element alone, not to its children.
  SVGNode_onDocumentEvent(node->element, on ? SVG_EVENT_SHOWN : SVG_EVENT_HIDDEN, 0, 0);
}

void SVGNode_setText(SVGNode* node, const char16_t* text) {
  if (!node) return;
  SVGLayerState_touch(node->state);
  // A text lays itself out again through its layer, while rich text and edit fields belong to the
  // widget services. Other types ignore the text.
  if (node->type == SVG_NODE_TEXT) SVGText_setText(node->layer, text);
  else if (node->type == SVG_NODE_RICHTEXT || node->type == SVG_NODE_TEXTEDIT)
    widgetCommand(node, SVG_COMMAND_SET_TEXT, reinterpret_cast<intptr_t>(text), 0);
}

SVGAnimFloat* SVGNode_setAnimValue(SVGNode* node, float value) {
  SVGAnimFloat* primary = node && node->ops && node->ops->primary ? node->ops->primary(node) : nullptr;
  // Base and animated value are compared and written together, so the new value shows at once. An
  // unchanged value does not mark the document as changed.
  if (primary && (primary->base != value || primary->anim != value)) {
    SVGLayerState_touch(node->state);
    primary->base = primary->anim = value;
  }
  return primary;
}

void SVGNode_setMatrix(SVGNode* node, const Affine* matrix) {
  if (!node || !matrix) return;
  SVGTransformRecord* t = nullptr;
  // A path's transform is taken straight from its record, that of the other listed types through
  // their ops. Types not listed keep t null and are left alone.
  switch (node->type) {
    case SVG_NODE_PATH:
      if (node->attributes) t = &static_cast<SVGPathRecord*>(node->attributes)->transform;
      break;
    case SVG_NODE_G:
    case SVG_NODE_IMAGE:
    case SVG_NODE_RECT:
    case SVG_NODE_USE:
    case SVG_NODE_INCLUDE:
      if (node->ops && node->ops->transform) t = node->ops->transform(node);
      break;
    default: break;
  }
  if (t) {
    SVGLayerState_touch(node->state);
    // Replaces the base matrix only; the rest of the transform record stays.
    t->base = *matrix;
  }
}

void SVGNode_setBlendMode(XmlNode* element, int mode) {
  SVGNode* node = SVGNode_fromElement(element);
  if (!node) return;
  SVGLayerState_touch(node->state);
  // Images and rectangles are sprites and take the mode directly; a movie gets it through the
  // widget services.
  if (node->type == SVG_NODE_IMAGE || node->type == SVG_NODE_RECT) Sprite3D_setBlendMode(node->layer, mode);
  else if (node->type == SVG_NODE_MOVIE) widgetCommand(node, SVG_COMMAND_SET_BLEND_MODE, mode, 0);
}

void SVGNode_bindHandler(SVGNode* node, int32_t id, SVGUIHandler handler, FrameLayer* owner) {
  if (!node) return;
  SVGLayerState_touch(node->state);
  // The id is set on any node that has a layer, but only the widget types below receive the
  // handler.
  if (node->layer) node->layer->id = id;
  switch (node->type) {
    case SVG_NODE_BUTTON:
    case SVG_NODE_SCROLLBAR:
    case SVG_NODE_TEXTEDIT:
    case SVG_NODE_LISTBOX:
    case SVG_NODE_MOVIE:
      widgetCommand(node, SVG_COMMAND_BIND_HANDLER, reinterpret_cast<intptr_t>(owner), reinterpret_cast<intptr_t>(handler));
      break;
    default: break;
  }
}

void SVGNode_restartAt(SVGNode* node, float offset) {
  if (!node) return;
  // The subtree gets a begin that makes its own time equal offset now: at document time 10 with
  // offset 2, begin is 8 and the elements are 2 seconds in. Without a state the document time
  // counts as 0.
  float begin = (node->state ? node->state->time : 0) - offset;
  // The address of a local is enough because the event hook copies the float during the call.
  XmlNode_notifyAll(node->element, SVG_EVENT_BEGIN_AT, 0, reinterpret_cast<intptr_t>(&begin));
}

void SVGNode_end(SVGNode* node) {
  // Ends the timing of the whole subtree, built content included.
  if (node) XmlNode_notifyAll(node->element, SVG_EVENT_END, 0, 0);
}

void SVGNode_applyStyle(SVGNode* node, const std::vector<XmlAttr>* attributes) {
  // Types without a style slot are skipped, and their document is not marked as changed.
  if (node && node->ops && node->ops->style) {
    SVGLayerState_touch(node->state);
    node->ops->style(node, attributes);
  }
}

// --- Pictures ---------------------------------------------------------------------------------------------------

bool SVGNode_imagePath(SVGNode* node, std::u16string* out) {
  // Cleared before the checks, so a false result always comes with an empty name.
  out->clear();
  if (!node || node->type != SVG_NODE_IMAGE || !node->attributes) return false;
  auto* r = static_cast<SVGImageRecord*>(node->attributes);
  const char16_t* href = StrPool_text(r->href);
  if (!*href) return false;
  // A '$' anywhere in the href reduces the name to "$" alone: no path is resolved and neither
  // filter nor suffix is added.
  if (std::u16string_view(href).find(u'$') != std::u16string_view::npos) {
    *out = u"$";
    return true;
  }
  *out = XmlDocument_resolvePath(node->element->document, href);
  DebugLog(u"%s\n%s\n", href, out->c_str());
  const char16_t* filter = StrPool_text(r->pictureFilter);
  // The order is fixed as path, filter, suffix: path "p/a.png" with filter "f" and suffix "s"
  // gives "p/a.png@f@s". An absent part takes its '@' with it.
  if (!WStr_IsBlank(filter)) *out += std::u16string(u"@") + filter;
  const char16_t* suffix = node->state ? StrPool_text(node->state->imageSuffix) : u"";
  if (*suffix) *out += std::u16string(u"@") + suffix;
  return true;
}

void SVGNode_setImage(SVGNode* node, Resource* picture, const float* sourceRect) {
  if (!node || node->type != SVG_NODE_IMAGE) return;
  SVGLayerState_touch(node->state);
  // The same picture set again leaves the reference count alone. For another one, the new
  // reference is taken before the old is released.
  if (picture != node->picture) {
    Resource_addRef(picture);
    Resource_release(node->picture);
    node->picture = picture;
  }
  Sprite3D_setTexture(node->layer, picture);
  // Removing the picture leaves both the record's and the sprite's source rectangle as they were.
  if (!picture) return;
  auto* r = static_cast<SVGImageRecord*>(node->attributes);
  float stored[4] = {0, 0, 0, 0};
  // A rectangle from the caller replaces the one in the record and so holds for later calls too.
  // Without a record it is not used.
  if (r && sourceRect) std::copy(sourceRect, sourceRect + 4, r->srcRect);
  if (r) std::copy(r->srcRect, r->srcRect + 4, stored);
  // A rectangle without width or height counts as not set: {10, 0, 10, 20} does, {8, 8, 40, 24}
  // does not.
  bool set = stored[0] != stored[2] && stored[1] != stored[3];
  const ResourceTypeIdTable& ids = ResourceTypeIds();
  int type = Resource_typeId(picture);
  int w = 0, h = 0;
  if (type == ids.texture || type == ids.dzi) {
    if (!set) {
      if (type == ids.texture) Texture_size(picture, &w, &h);
      stored[0] = stored[1] = 0;
      stored[2] = static_cast<float>(w);
      stored[3] = static_cast<float>(h);
      // Kept in the record, so a later call without a sourceRect finds it set and uses it again.
      if (r) std::copy(stored, stored + 4, r->srcRect);
    }
  } else if (type == ids.imageTex) {
    if (!set) {
      // Unlike for a texture, this size is not stored in the record: a picture loaded again by
      // refreshImage is measured afresh and may have another size.
      ImageTex_size(picture, &w, &h);
      stored[0] = stored[1] = 0;
      stored[2] = static_cast<float>(w);
      stored[3] = static_cast<float>(h);
    }
  } else {
    return;  // other pictures keep the sprite's source rectangle
  }
  RectF source = {stored[0], stored[1], stored[2], stored[3]};
  Sprite3D_setSrcRect(node->layer, &source);
}

// --- Element bounds -----------------------------------------------------------------------------------------------

void SVGNode_bounds(const XmlNode* element, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (!element) return;
  // Every other element has its rectangle worked out by SVGNode_rect; only path data is measured
  // here.
  if (U16_ICmp(XmlNode_name(element), u"path") != 0) {
    SVGNode_rect(element, out);
    return;
  }
  // A path: the box of its points and control points, which holds its outline.
  Array* list = PathSegmentList_new();
  // Without memory for the list the result stays a zero rectangle.
  if (!list) return;
  Spline_parsePath(list, XmlNode_getAttr(element, u"d"));
  // (cx, cy) is the current point and (sx, sy) the start of the current subpath, where a closepath
  // returns.
  float cx = 0, cy = 0, sx = 0, sy = 0;
  bool any = false;
  auto take = [&](float x, float y) {
    // The first point sets the box instead of growing the zero one, or the origin would always be
    // inside. Points (10, 10) and (30, 20) give {10, 10, 30, 20}, not {0, 0, 30, 20}.
    if (!any) {
      out[0] = out[2] = x, out[1] = out[3] = y;
      any = true;
      return;
    }
    out[0] = std::min(out[0], x), out[1] = std::min(out[1], y);
    out[2] = std::max(out[2], x), out[3] = std::max(out[3], y);
  };
  for (int i = 0; i < Array_Count(list); ++i) {
    const PathSegment* s = PathSegmentList_get(list, i);
    // The low bit of a kind marks relative numbers. A closepath has no numbers, so its bit is not
    // consulted.
    bool relative = s->kind != PATHSEG_CLOSE && (s->kind & 1) != 0;
    float ox = relative ? cx : 0, oy = relative ? cy : 0;
    switch (s->kind) {
      // Adds no point to the box, as the start was already taken by its move.
      case PATHSEG_CLOSE: cx = sx, cy = sy; break;
      // A single number moves one axis only; the other coordinate stays at the current point.
      case PATHSEG_H: case PATHSEG_h: cx = ox + s->v[0]; take(cx, cy); break;
      case PATHSEG_V: case PATHSEG_v: cy = oy + s->v[0]; take(cx, cy); break;
      default: {
        int n = PathSegment_argCount(s->kind);
        // All pairs of a segment count from the same origin, the current point before it. From (5,
        // 5), a relative cubic 0,10 20,10 20,0 takes (5, 15), (25, 15) and (25, 5).
        for (int k = 0; k + 1 < n; k += 2) take(ox + s->v[k], oy + s->v[k + 1]);
        // The last pair is the end point and becomes the current point, here (25, 5). It moves
        // only after the loop, once all pairs have been taken.
        if (n >= 2) cx = ox + s->v[n - 2], cy = oy + s->v[n - 1];
        if (s->kind == PATHSEG_M || s->kind == PATHSEG_m) sx = cx, sy = cy;
        break;
      }
    }
  }
  PathSegmentList_free(list);
}
