// SVGLayer2: the "SVG2" screen layer, its id table and the element operations by number; the
// "Group" class; the scene's SVG slots.
//
// Sections: the class; documents; the clock; binding and lookup; operations; the scene's slots.
#include "svg/svg_layer2.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "base/hooks.h"
#include "base/str_pool.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/scene_hooks.h"
#include "svg/svg_float.h"
#include "svg/svg_layer.h"
#include "svg/svg_layer_state.h"
#include "svg/svg_opener.h"
#include "svg/svg_records.h"
#include "svg/widgets_services.h"

namespace {

// A find step of a path of several steps holds at most this many characters.
constexpr size_t kFindStepMax = 63;

// Hangs on the layer's data pointer from onCreate to onDestroy. Both members start empty and are
// filled at different times: SVGLayer2_svgLayer makes inner on first need, while a successful load
// or the first binding starts the table. Code that uses either one must first test that it is
// there.
struct Layer2State {
  FrameLayer* inner = nullptr;  // the "SVG" layer, one reference held
  // The entries only point at elements, which belong to the document. The table therefore has to
  // go no later than the document does.
  std::optional<std::vector<SVGIdBinding>> table;  // present while a document is loaded
};

// The gate nearly every operation passes through: a null layer, a layer of another class and a
// layer whose state was not allocated all give null here, and the callers turn that into their
// neutral answer.
Layer2State* stateOf(FrameLayer* layer) {
  if (!layer || !layer->cls || !layer->data) return nullptr;
  // Five characters are compared, the four of the name and its terminator, so a longer class name
  // that merely begins with SVG2 does not match.
  if (std::char_traits<char16_t>::compare(layer->cls->name, u"SVG2", 5) != 0) return nullptr;
  return static_cast<Layer2State*>(layer->data);
}

// Unlike SVGLayer2_svgLayer this never makes the inner layer, so queries on a screen that has
// loaded nothing leave the layer tree as it is.
FrameLayer* innerOf(FrameLayer* layer) {
  Layer2State* s = stateOf(layer);
  return s ? s->inner : nullptr;
}

// Answers 1 even when the allocation fails: the layer then exists with null data, and stateOf
// makes its operations do nothing.
int onCreate(FrameLayer* layer) {
  layer->data = new (std::nothrow) Layer2State;
  if (!layer->data) DebugLog(u"! SVGLayer2: out of memory\n");
  FrameLayer_setText(layer, u"SVGLayer2");
  return 1;
}

// The order matters: the unload still needs the state and the inner layer, then the reference
// taken in SVGLayer2_svgLayer is given back, and only then is the state freed. Clearing data lets
// a later stateOf answer null.
void onDestroy(FrameLayer* layer) {
  Layer2State* s = stateOf(layer);
  if (!s) return;
  SVGLayer2_unload(layer);
  FrameLayer_release(s->inner);
  delete s;
  layer->data = nullptr;
}

// The bound element of an id, or null.
XmlNode* bound(FrameLayer* layer, uint32_t id) {
  Layer2State* s = stateOf(layer);
  if (!s || !s->table) return nullptr;
  // A linear search is enough to be exact, because SVGLayer2_bindElement keeps each id unique and
  // the first match is the only one.
  for (const SVGIdBinding& b : *s->table)
    if (b.id == id) return b.element;
  return nullptr;
}

// Takes the number to its element and on to the render node. The short operations further down
// hand the result straight to the node functions; those that read the node's fields test it for
// null first.
SVGNode* boundNode(FrameLayer* layer, uint32_t id) { return SVGNode_fromElement(bound(layer, id)); }

void startTable(FrameLayer* layer) {
  Layer2State* s = stateOf(layer);
  if (!s) return;
  // emplace throws away any table already there, so bindings never carry over from an earlier
  // document. The 32 reserved entries only save regrowth and are no limit.
  s->table.emplace();
  s->table->reserve(32);
}

}  // namespace

// --- The class ----------------------------------------------------------------------------------------

void SVGLayer2_registerClass() {
  // Makes repeated calls harmless, which SVGLayer2_create relies on: it registers before every
  // creation, so no separate start-up step is needed.
  if (FrameLayer_findClass(u"SVG2")) return;
  FrameLayerClass c{};
  // The copied size includes the terminator, which stateOf compares as well.
  std::memcpy(c.name, u"SVG2", sizeof(u"SVG2"));
  c.onCreate = onCreate;
  c.onDestroy = onDestroy;
  FrameLayer_registerClass(&c);
}

FrameLayer* SVGLayer2_create(int32_t id, FrameLayer* parent) {
  SVGLayer2_registerClass();
  return FrameLayer_create(u"SVG2", id, parent);
}

FrameLayer* SVGLayer2_createWithIme(int32_t id, FrameLayer* parent) {
  FrameLayer* layer = SVGLayer2_create(id, parent);
  if (layer) Hook_call(WidgetsServices_get(), &WidgetsServices::createImeScreen, layer);
  return layer;
}

FrameLayer* SVGLayer2_svgLayer(FrameLayer* layer) {
  Layer2State* s = stateOf(layer);
  if (!s) return nullptr;
  // When creation fails inner stays null, so the next call tries again.
  if (!s->inner) {
    s->inner = SVGLayer_create(0, layer);
    if (s->inner) {
      FrameLayer_addRef(s->inner);  // kept valid even if someone deletes the child
      FrameLayer_SetVisible(s->inner, 1);
      FrameLayer_SetEnable(s->inner, 1);
    }
  }
  return s->inner;
}

// --- Documents -------------------------------------------------------------------------------------------

XmlDocument* SVGLayer2_getDocument(FrameLayer* layer) { return SVGLayer_getDocument(innerOf(layer)); }
bool SVGLayer2_hasDocument(FrameLayer* layer) { return SVGLayer2_getDocument(layer) != nullptr; }

bool SVGLayer2_loadWithSuffix(FrameLayer* layer, const char16_t* path, const char16_t* suffix) {
  if (!stateOf(layer)) return false;
  DebugLog(u"load : %s\n", path ? path : u"");
  FrameLayer* inner = SVGLayer2_svgLayer(layer);
  SVGLayer2_unload(layer);
  // Has to come before the load, since the suffix only affects pictures loaded afterwards. A null
  // suffix keeps the one set earlier, while an empty string clears it.
  if (suffix) SVGLayer_setImageSuffix(inner, suffix);
  if (!SVGLayer_loadPath(inner, path)) return false;
  startTable(layer);
  // Loading leaves the clock stopped with nothing evaluated. Play starts the frame timer and pause
  // freezes the time without killing that timer, so the document is shown at 0 and later changes
  // to its nodes still reach the screen.
  SVGLayer_play(inner);
  SVGLayer_pause(inner);
  return true;
}

bool SVGLayer2_load(FrameLayer* layer, const char16_t* path) { return SVGLayer2_loadWithSuffix(layer, path, nullptr); }

// Leaves out the play and pause of SVGLayer2_load, so nothing is evaluated until the caller plays
// or seeks.
bool SVGLayer2_loadDocument(FrameLayer* layer, const char16_t* path) {
  Layer2State* s = stateOf(layer);
  if (!s) return false;
  s->table.reset();  // the old document's bindings go with it, loaded or not
  if (!SVGLayer_loadPath(SVGLayer2_svgLayer(layer), path)) return false;
  startTable(layer);
  return true;
}

// Takes the document over in every case. It must not be the one already shown, because the unload
// on the first line would free it before it is set again.
void SVGLayer2_setDocument(FrameLayer* layer, XmlDocument* document) {
  SVGLayer2_unload(layer);
  if (!document) return;
  if (SVGLayer_setDocument(SVGLayer2_svgLayer(layer), document)) startTable(layer);
  else XmlDocument_free(document);  // handed over, and no layer to show it
}

void SVGLayer2_setDocumentAsync(FrameLayer* layer, XmlDocument* document) {
  SVGLayer2_unload(layer);
  if (!document) return;
  // Code run by those frames may drop the last other reference to this layer; the hold keeps it
  // valid for the calls after the wait.
  LayerRef hold(layer);  // frames run while the loader works
  // A failed request normally leaves the document with the caller, so it is freed here. The
  // comparison in the else branch prevents freeing a document the layer holds after all.
  if (SVGLayer_setDocumentAsync(SVGLayer2_svgLayer(layer), document)) startTable(layer);
  else if (SVGLayer2_getDocument(layer) != document) XmlDocument_free(document);
}

void SVGLayer2_unload(FrameLayer* layer) {
  Layer2State* s = stateOf(layer);
  if (!s || !SVGLayer2_hasDocument(layer)) return;
  // Dropped before the document is freed, so no entry is left pointing at a freed element.
  s->table.reset();
  SVGLayer_unload(s->inner);
}

void SVGLayer2_reset(FrameLayer* layer) {
  // Only the clock goes back to 0; the document and its bindings stay.
  if (SVGLayer2_hasDocument(layer)) SVGLayer_reset(innerOf(layer));
}

bool SVGLayer2_getSize(FrameLayer* layer, float* width, float* height) {
  return SVGLayer_getSize(innerOf(layer), width, height);
}

std::u16string SVGLayer2_resolvePath(FrameLayer* layer, const char16_t* path) {
  XmlDocument* document = SVGLayer2_getDocument(layer);
  return document && path ? XmlDocument_resolvePath(document, path) : std::u16string();
}

void SVGLayer2_callScript(FrameLayer* layer, const char16_t* name) { SVGLayer_callScript(innerOf(layer), name); }

// --- The clock -------------------------------------------------------------------------------------------

void SVGLayer2_play(FrameLayer* layer) {
  if (SVGLayer2_hasDocument(layer)) SVGLayer_play(innerOf(layer));
}

void SVGLayer2_pause(FrameLayer* layer) {
  if (!SVGLayer2_hasDocument(layer)) return;
  FrameLayer* inner = innerOf(layer);
  SVGLayer_pause(inner);
  // Evaluates once more at the truncated time, so the picture agrees with a whole number of
  // milliseconds: at 1.2345 s the count is 1234 and the clock is set to 1.234 s.
  SVGLayer_setTime(inner, static_cast<float>(SVG_milliseconds(SVGLayer_getTime(inner))) / 1000.0f);
}

void SVGLayer2_seek(FrameLayer* layer, int32_t ms) {
  if (!SVGLayer2_hasDocument(layer)) return;
  FrameLayer* inner = innerOf(layer);
  float seconds = static_cast<float>(ms) / 1000.0f;
  // The seek only moves the clock's base and evaluates nothing; the setTime after it brings the
  // layers to the new time. For 2500 ms both get 2.5 s.
  SVGLayer_seek(inner, seconds);
  SVGLayer_setTime(inner, seconds);
}

int32_t SVGLayer2_getTime(FrameLayer* layer) {
  return SVGLayer2_hasDocument(layer) ? SVG_milliseconds(SVGLayer_getTime(innerOf(layer))) : 0;
}

int32_t SVGLayer2_getDurationMs(FrameLayer* layer) { return SVG_milliseconds(SVGLayer_getDuration(innerOf(layer))); }

int32_t SVGLayer2_getElementDurationMs(FrameLayer* layer, uint32_t id) {
  XmlNode* element = bound(layer, id);
  return element ? SVG_milliseconds(SVGElement_getDuration(element)) : 0;
}

// --- Binding and lookup ------------------------------------------------------------------------------

XmlNode* SVGLayer2_find(FrameLayer* layer, const char16_t* path) {
  XmlDocument* document = SVGLayer2_getDocument(layer);
  if (!document || !path) return nullptr;
  std::u16string_view rest(path);
  if (!rest.empty() && rest[0] == u'#') rest.remove_prefix(1);
  // Taken whole before any splitting, because the '#' inside the brackets would otherwise be read
  // as a step separator.
  if (rest.substr(0, 4) == u"url(") return XmlDocument_findByUrl(document, std::u16string(rest).c_str());
  bool several = rest.find(u'#') != std::u16string_view::npos;
  XmlNode* found = nullptr;
  // Each round cuts off one step. For "menu#ok" the first round finds "menu" in this document, and
  // the second looks for "ok" inside the document which that element includes.
  for (bool first = true;; first = false) {
    size_t mark = rest.find(u'#');
    std::u16string step(rest.substr(0, mark));
    if (several && step.size() > kFindStepMax) return nullptr;
    if (first) {
      found = XmlDocument_findByUrl(document, step.c_str());
    } else {
      SVGNode* node = SVGNode_fromElement(found);
      if (!node || node->type != SVG_NODE_INCLUDE) return nullptr;
      found = Hook_call(WidgetsServices_get(), &WidgetsServices::includeFindElement, node, step.c_str());
    }
    // Ends the loop both on a failed step and after the last one; without a further '#', substr
    // above has already taken the whole remainder as the step.
    if (!found || mark == std::u16string_view::npos) return found;
    rest.remove_prefix(mark + 1);
  }
}

bool SVGLayer2_bind(FrameLayer* layer, const char16_t* path, uint32_t id, SVGUIHandler handler) {
  XmlNode* element = SVGLayer2_find(layer, path);
  return element && SVGLayer2_bindElement(layer, element, id, handler);
}

bool SVGLayer2_bindElement(FrameLayer* layer, XmlNode* element, uint32_t id, SVGUIHandler handler) {
  Layer2State* s = stateOf(layer);
  if (!s || !element) return false;
  // The screen layer goes along as the owner, which is how a widget's report finds its way back to
  // this screen.
  SVGNode_bindHandler(SVGNode_fromElement(element), static_cast<int32_t>(id), handler, layer);
  // Guarantees that a table is present for the loop and the append below.
  if (!s->table) startTable(layer);
  for (SVGIdBinding& b : *s->table)
    if (b.id == id) {
      // Replaced in place, so the id stays unique and keeps its index.
      b.element = element;
      return true;
    }
  s->table->push_back({id, element});
  return true;
}

// The index is the order in which ids were first bound. Entries are never removed singly, so it
// holds until the whole table is dropped.
int SVGLayer2_indexOfId(FrameLayer* layer, uint32_t id) {
  Layer2State* s = stateOf(layer);
  if (!s || !s->table) return -1;
  for (size_t i = 0; i < s->table->size(); ++i)
    if ((*s->table)[i].id == id) return static_cast<int>(i);
  return -1;
}

XmlNode* SVGLayer2_getElement(FrameLayer* layer, uint32_t id) { return bound(layer, id); }

FrameLayer* SVGLayer2_getElementLayer(FrameLayer* layer, uint32_t id) {
  SVGNode* node = boundNode(layer, id);
  return node ? node->layer : nullptr;
}

LayerAnimProps* SVGLayer2_animProps(FrameLayer* layer, uint32_t id) {
  FrameLayer* element = SVGLayer2_getElementLayer(layer, id);
  return element ? LayerAnim_props(element) : nullptr;
}

LayerAnimProps* SVGLayer2_getAnimProps(FrameLayer* layer, uint32_t id) { return SVGLayer2_animProps(layer, id); }

// --- Operations --------------------------------------------------------------------------------------------

void SVGLayer2_SetUIShow(FrameLayer* layer, uint32_t id, int on) { SVGNode_setShown(boundNode(layer, id), on); }

// With first 10, last 12 and chosen 11 this hides 10 and 12, then shows 11. Chosen is skipped in
// the loop so that it is not hidden in between. The bounds are not swapped: when last is below
// first, only chosen is shown.
void SVGLayer2_SetUISwitch(FrameLayer* layer, uint32_t first, uint32_t last, uint32_t chosen) {
  for (uint32_t id = first; id <= last; ++id) {
    if (id != chosen) SVGLayer2_SetUIShow(layer, id, 0);
    // When last is UINT32_MAX the loop condition is always true and the increment would wrap to 0,
    // so the loop must be left here. The other range loops below do the same.
    if (id == UINT32_MAX) break;
  }
  SVGLayer2_SetUIShow(layer, chosen, 1);
}

void SVGLayer2_setEnable(FrameLayer* layer, uint32_t id, int on) { SVGNode_setEnable(boundNode(layer, id), on); }
bool SVGLayer2_isEnabled(FrameLayer* layer, uint32_t id) { return SVGNode_isEnabled(boundNode(layer, id)); }
void SVGLayer2_setFocus(FrameLayer* layer, uint32_t id) { SVGNode_setFocus(boundNode(layer, id)); }
void SVGLayer2_setValue(FrameLayer* layer, uint32_t id, int on) { SVGNode_setChecked(boundNode(layer, id), on); }

void SVGLayer2_setRadio(FrameLayer* layer, uint32_t first, uint32_t last, uint32_t chosen) {
  // A range given as 12 to 10 is handled as 10 to 12. A chosen id outside the range leaves all of
  // its buttons off.
  if (last < first) std::swap(first, last);
  for (uint32_t id = first; id <= last; ++id) {
    SVGLayer2_setValue(layer, id, id == chosen ? 1 : 0);
    if (id == UINT32_MAX) break;
  }
}

void SVGLayer2_setListCursor(FrameLayer* layer, uint32_t id, int32_t row) {
  SVGNode_setListCursor(boundNode(layer, id), row);
}
int32_t SVGLayer2_getListCount(FrameLayer* layer, uint32_t id) { return SVGNode_getListCount(boundNode(layer, id)); }
int32_t SVGLayer2_getListCursor(FrameLayer* layer, uint32_t id) { return SVGNode_getListCursor(boundNode(layer, id)); }
int32_t SVGLayer2_getListHover(FrameLayer* layer, uint32_t id) { return SVGNode_getListHover(boundNode(layer, id)); }

void SVGLayer2_setScrollValue(FrameLayer* layer, uint32_t id, int32_t value) {
  SVGNode_setScrollValue(boundNode(layer, id), value);
}
int32_t SVGLayer2_getScrollValue(FrameLayer* layer, uint32_t id) {
  return SVGNode_getScrollValue(boundNode(layer, id));
}
int32_t SVGLayer2_scrollMessage(FrameLayer* layer, uint32_t id, void* record) {
  return SVGNode_scrollMessage(boundNode(layer, id), record);
}

void SVGLayer2_copyEditText(FrameLayer* layer, uint32_t id, char16_t* buffer, int32_t capacity) {
  SVGNode_copyEditText(boundNode(layer, id), buffer, capacity);
}
int32_t SVGLayer2_getEditTextLength(FrameLayer* layer, uint32_t id) {
  return SVGNode_getEditTextLength(boundNode(layer, id));
}

void SVGLayer2_setText(FrameLayer* layer, uint32_t id, const char16_t* text) {
  SVGNode_setText(boundNode(layer, id), text);
}

void SVGLayer2_setImage(FrameLayer* layer, uint32_t id, Resource* picture) {
  const float whole[4] = {0, 0, 0, 0};  // not a set rectangle: the picture's full size
  SVGNode_setImage(boundNode(layer, id), picture, whole);
}

SVGAnimFloat* SVGLayer2_setAnimValue(FrameLayer* layer, uint32_t id, float value) {
  return SVGNode_setAnimValue(boundNode(layer, id), value);
}

const SVGAnimFloat* SVGLayer2_getAnimValue(FrameLayer* layer, uint32_t id) {
  SVGNode* node = boundNode(layer, id);
  // A node type may come without an operation table or without a primary value; both answer null
  // like an unbound id.
  return node && node->ops && node->ops->primary ? node->ops->primary(node) : nullptr;
}

void SVGLayer2_addChangeKey(FrameLayer* layer, FrameLayerStateDigest* digest) {
  const SVGLayerState* state = SVGLayer_state(innerOf(layer));
  // Added even when there is no state, so that a missing document also counts as a value. A new
  // document that happens to get the address of a freed one still changes the digest through the
  // generation below.
  digest->add(state ? state->document : nullptr);
  if (state) digest->add(state->loading), digest->add(state->generation);
}

void SVGLayer2_setElementMatrix(FrameLayer* layer, uint32_t id, const Affine* matrix) {
  SVGNode_setMatrix(boundNode(layer, id), matrix);
}

int SVGLayer2_seekElement(FrameLayer* layer, uint32_t id, int32_t ms) {
  SVGNode* node = boundNode(layer, id);
  if (!node) return 0;
  // The node function takes seconds: 1500 becomes 1.5, while -1 uses the node's own duration and
  // so lands on the end state.
  float offset = ms == -1 ? SVGNode_getDuration(node) : static_cast<float>(ms) / 1000.0f;
  SVGNode_restartAt(node, offset);
  return 1;
}

int SVGLayer2_endElement(FrameLayer* layer, uint32_t id) {
  SVGNode* node = boundNode(layer, id);
  if (!node) return 0;
  SVGNode_end(node);
  return 1;
}

void SVGLayer2_startOneOf(FrameLayer* layer, uint32_t first, uint32_t last, uint32_t chosen) {
  for (uint32_t id = first; id <= last; ++id) {
    // A chosen id outside the range is not started; unlike in SVGLayer2_SetUISwitch, every element
    // of the range is then just ended.
    if (id == chosen) SVGLayer2_seekElement(layer, id, 0);
    else SVGLayer2_endElement(layer, id);
    if (id == UINT32_MAX) break;
  }
}

void SVGLayer2_setHref(FrameLayer* layer, uint32_t id, const char16_t* href) {
  SVGNode* node = boundNode(layer, id);
  if (!node || (node->type != SVG_NODE_IMAGE && node->type != SVG_NODE_USE && node->type != SVG_NODE_INCLUDE))
    return;
  XmlNode_setAttr(node->element, u"xlink:href", href);
  // The rebuild can free this node together with its element, so neither may be used after this
  // call.
  SVGLayer2_rebuildElement(layer, node->element);
}

void SVGLayer2_setAttr(FrameLayer* layer, uint32_t id, const char16_t* name, const char16_t* value) {
  XmlNode* element = bound(layer, id);
  if (!element || !name) return;
  XmlNode_setAttr(element, name, value);
  // The element may have been replaced by a copy and freed, so the restart goes through the
  // returned pointer and not through the old one.
  XmlNode* now = SVGLayer2_rebuildElement(layer, element);
  SVGNode_restartAt(SVGNode_fromElement(now), 0);
}

const char16_t* SVGLayer2_getAttr(FrameLayer* layer, uint32_t id, const char16_t* name) {
  XmlNode* element = bound(layer, id);
  return element && name ? XmlNode_getAttr(element, name) : u"";
}

int SVGLayer2_setStyle(FrameLayer* layer, uint32_t id, const char16_t* name, const char16_t* value) {
  SVGNode* node = boundNode(layer, id);
  if (!node || !name) return 0;
  std::vector<XmlAttr> list(1);
  // The list borrows these two pooled strings for the length of the call; the two releases after
  // SVGNode_applyStyle pair with the two interns.
  list[0].name = StrPool_intern(name);
  list[0].value = StrPool_intern(value);
  list[0].text = nullptr;
  SVGNode_applyStyle(node, &list);
  StrPool_release(list[0].name);
  StrPool_release(list[0].value);
  return 1;
}

int SVGLayer2_setFontFamily(FrameLayer* layer, uint32_t id, const char16_t* family) {
  return SVGLayer2_setStyle(layer, id, u"font-family", family);
}

int SVGLayer2_setColor(FrameLayer* layer, uint32_t id, const char16_t* name, uint32_t argb) {
  // The shift binds tighter than the mask, so each channel is moved down first and then cut to 8
  // bits. 0x80FF0010 gives "#80FF0010", and 0xFFFF0010, being opaque, gives "#FF0010".
  uint32_t a = argb >> 24, r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
  std::u16string text = a < 0xFF ? Fmt_String(u"#%02X%02X%02X%02X", a, r, g, b) : Fmt_String(u"#%02X%02X%02X", r, g, b);
  return SVGLayer2_setStyle(layer, id, name, text.c_str());
}

int SVGLayer2_setStyleFloat(FrameLayer* layer, uint32_t id, const char16_t* name, float value) {
  // Six decimals are written, so 1.5 is passed on as "1.500000". The temporary string lives until
  // the call has returned.
  return SVGLayer2_setStyle(layer, id, name, Fmt_String(u"%f", double(value)).c_str());
}

int SVGLayer2_applyStyle(FrameLayer* layer, uint32_t id, const std::vector<XmlAttr>* attributes) {
  SVGNode* node = boundNode(layer, id);
  if (!node || !attributes) return 0;
  SVGNode_applyStyle(node, attributes);
  return 1;
}

XmlNode* SVGLayer2_rebuildElement(FrameLayer* layer, XmlNode* element) {
  Layer2State* s = stateOf(layer);
  if (!s) return nullptr;
  XmlNode* now = SVGLayer_rebuildElement(s->inner, element);
  if (!now || !s->table) return now;
  // The old pointer is only compared, never followed, as its element may be gone. The loop does
  // not stop at the first match because one element can be bound under several ids; its layer then
  // ends with the id of the last such entry.
  for (SVGIdBinding& b : *s->table)
    if (b.element == element) {
      b.element = now;
      SVGNode* node = SVGNode_fromElement(now);
      if (node && node->layer) node->layer->id = static_cast<int32_t>(b.id);
    }
  return now;
}

// --- The Group class and the scene's slots ------------------------------------------------------------

FrameLayer* GroupLayer_create(int32_t id, FrameLayer* parent) {
  // Registered on first use and without any callbacks, so a group keeps no data of its own.
  if (!FrameLayer_findClass(u"Group")) {
    FrameLayerClass c{};
    std::memcpy(c.name, u"Group", sizeof(u"Group"));
    FrameLayer_registerClass(&c);
  }
  return FrameLayer_create(u"Group", id, parent);
}

void SVGLayer2_fillSceneHooks(SceneHooks* hooks) {
  hooks->svgDocumentCreate = [](void*, int id, FrameLayer* parent) { return SVGLayer2_create(id, parent); };
  hooks->svgDocumentLoad = [](void*, FrameLayer* layer, const char16_t* path) { SVGLayer2_load(layer, path); };
  hooks->svgDocumentSeek = [](void*, FrameLayer* layer, float seconds) {
    // The scene counts in seconds and SVGLayer2_seek in whole milliseconds, so 0.5 is passed on as
    // 500.
    SVGLayer2_seek(layer, SVG_milliseconds(seconds));
  };
  hooks->svgDocumentPlay = [](void*, FrameLayer* layer) { SVGLayer2_play(layer); };
  hooks->refreshSvgLayer = [](void*, FrameLayer* layer) {
    // Accepts both kinds of layer: an "SVG2" layer is replaced by its inner one, and any other is
    // passed on as it is, to be refreshed if it is an "SVG" layer.
    FrameLayer* inner = stateOf(layer) ? SVGLayer2_svgLayer(layer) : layer;
    SVGLayer_refresh(inner);
  };
}
