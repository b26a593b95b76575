// The five bindings of the document scripts: the classes Date, SVGDocument and SVGElement, and
// the function tables Tweener and VarneSystem (see sq_bind.h).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "anim/tweener.h"
#include "anim/value.h"
#include "base/hooks.h"
#include "base/str_pool.h"
#include "format/xml.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "shell/adv_services.h"
#include "shell/app.h"
#include "shell/process.h"
#include "shell/screens_services.h"
#include "system/varne_system.h"
#include "svg/svg_layer.h"
#include "svg/svg_layer_state.h"
#include "svg/svg_node.h"
#include "widgets/sq_bind.h"
#include "widgets/sq_bind_internal.h"
#include "widgets/widgets.h"

namespace {

// Limits that keep a hostile script from growing the engine's own memory or recursion, which
// the interpreter's cap does not see.
constexpr size_t kMaxIdPart = 63;           // units of one step of an id path
constexpr int kMaxCreatedElements = 65536;  // createElement calls over a machine's life
constexpr int kMaxElementDepth = 512;       // nesting of elements an insertion may reach

struct Member {
  const SQChar* name;
  SQFUNCTION f;
  SQInteger params;
  const SQChar* mask;
};

// Adds each member as a native closure (parameter check, debug name) to the table or class on top.
void addMembers(HSQUIRRELVM v, const Member* members) {
  for (const Member* m = members; m->name; ++m) {
    sq_pushstring(v, m->name, -1);
    sq_newclosure(v, m->f, 0);
    if (m->mask || m->params) sq_setparamscheck(v, m->params, m->mask);
    sq_setnativeclosurename(v, -1, m->name);
    sq_newslot(v, -3, SQFalse);
  }
}

// The binding under name in the root table or the registry, unless it is there already: a class
// with its type tag (tag non-zero) or a table.
void registerBinding(HSQUIRRELVM v, bool inRegistry, const SQChar* name, uintptr_t tag, const Member* members) {
  SQInteger top = sq_gettop(v);
  if (inRegistry) sq_pushregistrytable(v);
  else sq_pushroottable(v);
  sq_pushstring(v, name, -1);
  if (SQ_SUCCEEDED(sq_rawget(v, -2))) {
    sq_settop(v, top);
    return;
  }
  sq_pushstring(v, name, -1);
  if (tag) {
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, reinterpret_cast<SQUserPointer>(tag));
  } else {
    sq_newtable(v);
  }
  addMembers(v, members);
  sq_newslot(v, -3, SQFalse);
  sq_settop(v, top);
}

// The user pointer of the instance at idx when its class carries the tag; false (the error
// "invalid type tag" set) otherwise.
bool instanceUp(HSQUIRRELVM v, SQInteger idx, uintptr_t tag, SQUserPointer* up) {
  *up = nullptr;
  return SQ_SUCCEEDED(sq_getinstanceup(v, idx, up, reinterpret_cast<SQUserPointer>(tag)));
}

SQInteger invalidTypeTag(HSQUIRRELVM v) { return sq_throwerror(v, u"invalid type tag"); }

SQInteger pushString(HSQUIRRELVM v, const char16_t* text) {
  sq_pushstring(v, text, -1);
  return 1;
}

// The text of any value (sq_tostring), as a string.
std::u16string textOf(HSQUIRRELVM v, SQInteger idx) {
  std::u16string text;
  if (SQ_SUCCEEDED(sq_tostring(v, idx))) {
    const SQChar* s = nullptr;
    if (SQ_SUCCEEDED(sq_getstring(v, -1, &s)) && s) text = s;
    sq_pop(v, 1);
  }
  return text;
}

// --- Date ---------------------------------------------------------------------------------------------

SQInteger date_constructor(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_setinstanceup(v, 1, reinterpret_cast<SQUserPointer>(uintptr_t(Timer_GetTime())))))
    return sq_throwerror(v, u"error");
  return 0;
}

SQInteger date_getTime(HSQUIRRELVM v) {
  SQUserPointer up;
  if (!instanceUp(v, 1, kSqTagDate, &up)) return invalidTypeTag(v);
  sq_pushinteger(v, SQInteger(uint32_t(reinterpret_cast<uintptr_t>(up))));
  return 1;
}

SQInteger date__typeof(HSQUIRRELVM v) { return pushString(v, u"Date"); }

const Member kDate[] = {{u"constructor", date_constructor, 1, u"."},
                        {u"getTime", date_getTime, 1, u"x"},
                        {u"_typeof", date__typeof, 1, u"x"},
                        {nullptr, nullptr, 0, nullptr}};

// --- SVGDocument ----------------------------------------------------------------------------------------

// The document of the instance at 1, when it is still the machine's shown document.
bool selfDocument(HSQUIRRELVM v, XmlDocument** document, SqMachine** machine) {
  SQUserPointer up;
  *document = nullptr;
  *machine = nullptr;
  if (!instanceUp(v, 1, kSqTagSVGDocument, &up)) return false;
  SqMachine* m = SqMachine_of(v);
  if (m && up && m->state && m->state->document == up) {
    *document = static_cast<XmlDocument*>(up);
    *machine = m;
  }
  return true;
}

SQInteger doc_constructor(HSQUIRRELVM v) {
  SQUserPointer p = nullptr;
  sq_getuserpointer(v, 2, &p);
  if (SQ_FAILED(sq_setinstanceup(v, 1, p))) return sq_throwerror(v, u"error");
  return 0;
}

// A path of ids separated by '#' (a leading '#' skipped): the first in the document, each
// further one in the document the previous element (a ui:include) shows.
XmlNode* findByIdPath(XmlDocument* document, const char16_t* text) {
  std::u16string_view path(text);
  if (!path.empty() && path[0] == u'#') path.remove_prefix(1);
  XmlNode* element = nullptr;
  bool first = true;
  while (true) {
    size_t hash = path.find(u'#');
    std::u16string_view part = path.substr(0, hash);
    if (part.empty() || part.size() > kMaxIdPart) return nullptr;
    std::u16string id(part);
    if (first) {
      element = XmlDocument_findByUrl(document, id.c_str());
    } else {
      SVGNode* node = SVGNode_fromElement(element);
      if (!node || node->type != SVG_NODE_INCLUDE) return nullptr;
      element = Widgets_includeFindElement(node, id.c_str());
    }
    if (!element) return nullptr;
    if (hash == std::u16string_view::npos) return element;
    path.remove_prefix(hash + 1);
    first = false;
  }
}

SQInteger doc_getElementById(HSQUIRRELVM v) {
  XmlDocument* document;
  SqMachine* m;
  if (!selfDocument(v, &document, &m)) return invalidTypeTag(v);
  const SQChar* id = u"";
  sq_getstring(v, 2, &id);
  SqBind_pushElement(v, document ? findByIdPath(document, id) : nullptr);
  return 1;
}

SQInteger doc_createElement(HSQUIRRELVM v) {
  XmlDocument* document;
  SqMachine* m;
  if (!selfDocument(v, &document, &m)) return invalidTypeTag(v);
  if (!m) {
    sq_pushnull(v);
    return 1;
  }
  if (m->madeElements >= kMaxCreatedElements) return sq_throwerror(v, u"too many elements");
  ++m->madeElements;
  const SQChar* text = u"";
  sq_getstring(v, 2, &text);
  std::u16string tag = text[0] == u'<' ? std::u16string(text) : u"<" + std::u16string(text) + u">";
  XmlNode* element = Hook_callOr(AdvServices_get(), static_cast<XmlNode*>(nullptr), &AdvServices::parseTag, tag.c_str());
  if (!element) {
    sq_pushnull(v);
    return 1;
  }
  m->created.push_back(element);
  SqBind_pushElement(v, element);
  return 1;
}

// One pass of the layer timers after a clock change; none while a pass a script started runs
// (a timer's onUpdate that plays its document would otherwise recurse).
void tickTimersOnce() {
  static bool ticking = false;
  if (ticking) return;
  ticking = true;
  struct Reset {
    ~Reset() { ticking = false; }
  } reset;
  FrameLayer_tickTimers();
}

SQInteger doc_play(HSQUIRRELVM v) {
  XmlDocument* document;
  SqMachine* m;
  if (!selfDocument(v, &document, &m)) return invalidTypeTag(v);
  if (!document) return 0;
  SVGLayer_play(m->state->owner);
  tickTimersOnce();
  SqBind_log(u"SVGDocument_play\r\n");
  return 0;
}

SQInteger doc_pause(HSQUIRRELVM v) {
  XmlDocument* document;
  SqMachine* m;
  if (!selfDocument(v, &document, &m)) return invalidTypeTag(v);
  if (!document) return 0;
  SVGLayer_pause(m->state->owner);
  tickTimersOnce();
  return 0;
}

SQInteger doc_setCurrentTime(HSQUIRRELVM v) {
  XmlDocument* document;
  SqMachine* m;
  if (!selfDocument(v, &document, &m)) return invalidTypeTag(v);
  if (!document) return 0;
  float t = SqBind_getFloat(v, 2);
  FrameLayer* layer = m->state->owner;
  SVGLayer_pause(layer);
  SVGLayer_seek(layer, t);  // the clock's base, so that the next frames go on from t
  SVGLayer_setTime(layer, t);
  SVGLayer_play(layer);
  tickTimersOnce();
  return 0;
}

SQInteger doc__typeof(HSQUIRRELVM v) { return pushString(v, u"SVGDocument"); }

const Member kSVGDocument[] = {{u"constructor", doc_constructor, 2, u".p"},
                               {u"getElementById", doc_getElementById, 2, u"xs"},
                               {u"createElement", doc_createElement, 2, u"xs"},
                               {u"setCurrentTime", doc_setCurrentTime, 2, u"x."},
                               {u"play", doc_play, 1, u"x"},
                               {u"pause", doc_pause, 1, u"x"},
                               {u"_typeof", doc__typeof, 1, u"x"},
                               {nullptr, nullptr, 0, nullptr}};

// --- SVGElement -----------------------------------------------------------------------------------------

SQInteger releaseElement(SQUserPointer p, SQInteger) {
  SqElementLink_free(static_cast<SqElementLink*>(p));
  return 1;
}

// The link of the SVGElement instance at idx (null for an instance made without one).
bool elementLink(HSQUIRRELVM v, SQInteger idx, SqElementLink** link) {
  SQUserPointer up;
  if (!instanceUp(v, idx, kSqTagSVGElement, &up)) return false;
  *link = static_cast<SqElementLink*>(up);
  return true;
}

XmlNode* linked(const SqElementLink* link) { return link ? link->element : nullptr; }

SQInteger elem_constructor(HSQUIRRELVM v) {
  SqElementLink* old;
  if (!elementLink(v, 1, &old)) return invalidTypeTag(v);
  SQUserPointer p = nullptr;
  sq_getuserpointer(v, 2, &p);
  if (!p) return sq_throwerror(v, u"");
  SqElementLink* link = SqElementLink_new(static_cast<XmlNode*>(p));
  if (SQ_FAILED(sq_setinstanceup(v, 1, link))) {
    SqElementLink_free(link);
    return sq_throwerror(v, u"error");
  }
  SqElementLink_free(old);  // a constructor called again on the same instance
  sq_setreleasehook(v, 1, releaseElement);
  return 0;
}

// The element of the instance at 1 with its render node; false for another class's instance.
// Both stay null for a dead link or an element without render node.
bool selfNode(HSQUIRRELVM v, XmlNode** element, SVGNode** node) {
  SqElementLink* link;
  *element = nullptr;
  *node = nullptr;
  if (!elementLink(v, 1, &link)) return false;
  if (!SqMachine_of(v)) return true;
  XmlNode* e = linked(link);
  SVGNode* n = SVGNode_fromElement(e);
  if (n) *element = e, *node = n;
  return true;
}

int depthOf(const XmlNode* element) {
  int depth = 0;
  for (; element; element = element->parent) ++depth;
  return depth;
}

int heightOf(const XmlNode* element) {
  int most = 0;
  for (const XmlNode* child : element->children) most = std::max(most, heightOf(child));
  return most + 1;
}

// The element rebuilt on its document's layer (after it was inserted or its href changed):
// the links into its old subtree go dead, the instance's own link follows it and its
// animations restart at offset 0.
void rebuild(SqElementLink* link, XmlNode* element, SVGLayerState* state) {
  SqBind_forgetSubtree(element);
  XmlNode* now = state && state->owner ? SVGLayer_rebuildElement(state->owner, element) : nullptr;
  SqElementLink_point(link, now ? now : element);
  SVGNode_restartAt(SVGNode_fromElement(now ? now : element), 0);
}

SQInteger elem_insertBefore(HSQUIRRELVM v) {
  SqElementLink *self, *childLink, *referenceLink = nullptr;
  if (!elementLink(v, 1, &self) || !elementLink(v, 2, &childLink)) return invalidTypeTag(v);
  if (sq_gettype(v, 3) != OT_NULL && !elementLink(v, 3, &referenceLink)) return invalidTypeTag(v);
  SqMachine* m = SqMachine_of(v);
  XmlNode* parent = linked(self);
  XmlNode* child = linked(childLink);
  if (!m || !parent || !child || child == parent) return 0;
  // A child is an element this machine made and has not inserted yet, or an element of the
  // parent's own document; a document's top node is never moved.
  auto made = std::find(m->created.begin(), m->created.end(), child);
  bool fresh = made != m->created.end() && !child->parent;
  if (!fresh && (!child->parent || child->document != parent->document)) return 0;
  if (depthOf(parent) + heightOf(child) > kMaxElementDepth) return 0;
  XmlNode_insertBefore(parent, child, linked(referenceLink));
  if (child->parent != parent) return 0;
  if (made != m->created.end()) m->created.erase(made);
  SVGNode* parentNode = SVGNode_fromElement(parent);
  if (parentNode) rebuild(childLink, child, parentNode->state);
  return 0;
}

SQInteger elem_getAttribute(HSQUIRRELVM v) {
  XmlNode* element;
  SVGNode* node;
  if (!selfNode(v, &element, &node)) return invalidTypeTag(v);
  if (!node) {
    sq_pushnull(v);
    return 1;
  }
  const SQChar* name = u"";
  sq_getstring(v, 2, &name);
  if (U16_IEquals(name, u"enabled")) sq_pushbool(v, SVGNode_isEnabled(node));
  else if (U16_IEquals(name, u"hidden")) sq_pushbool(v, !(node->flags & SVG_FLAG_SHOWN));
  else if (U16_IEquals(name, u"value")) sq_pushinteger(v, SVGNode_getScrollValue(node));
  else sq_pushstring(v, XmlNode_getAttr(element, name), -1);
  return 1;
}

SQInteger elem_setAttribute(HSQUIRRELVM v) {
  XmlNode* element;
  SVGNode* node;
  if (!selfNode(v, &element, &node)) return invalidTypeTag(v);
  if (!node) return 0;
  const SQChar* name = u"";
  sq_getstring(v, 2, &name);
  SQBool truth = SQFalse;
  sq_tobool(v, 3, &truth);
  if (U16_IEquals(name, u"enabled")) {
    SVGNode_setEnable(node, truth ? 1 : 0);
  } else if (U16_IEquals(name, u"hidden")) {
    SVGNode_setShown(node, truth ? 0 : 1);
  } else if (U16_IEquals(name, u"checked")) {
    SVGNode_setChecked(node, truth ? 1 : 0);
  } else if (U16_IEquals(name, u"xlink:href")) {
    SqElementLink* link = nullptr;
    elementLink(v, 1, &link);
    XmlNode_setAttr(element, u"xlink:href", textOf(v, 3).c_str());
    rebuild(link, element, node->state);
  } else if (U16_IEquals(name, u"value")) {
    if (node->type == SVG_NODE_SCROLLBAR) SVGNode_setScrollValue(node, SqBind_getInt(v, 3));
    else if (node->type == SVG_NODE_RICHTEXT) SVGNode_setText(node, textOf(v, 3).c_str());
  } else {
    std::u16string value = textOf(v, 3);
    std::vector<XmlAttr> list(1);
    list[0].name = StrPool_intern(name);
    list[0].value = StrPool_intern(value.c_str());
    list[0].text = nullptr;
    SVGNode_applyStyle(node, &list);
    StrPool_release(list[0].name);
    StrPool_release(list[0].value);
  }
  return 0;
}

SQInteger elem_focus(HSQUIRRELVM v) {
  XmlNode* element;
  SVGNode* node;
  if (!selfNode(v, &element, &node)) return invalidTypeTag(v);
  if (node) SVGNode_setFocus(node);
  return 0;
}

SQInteger elem_addEventListener(HSQUIRRELVM v) {
  XmlNode* element;
  SVGNode* node;
  if (!selfNode(v, &element, &node)) return invalidTypeTag(v);
  SqMachine* m = SqMachine_of(v);
  if (!node || !m) return 0;
  HSQOBJECT closure;
  sq_getstackobj(v, 3, &closure);
  sq_addref(v, &closure);
  m->listeners.push_back(closure);
  return 0;
}

SQInteger elem__typeof(HSQUIRRELVM v) { return pushString(v, u"SVGElement"); }

const Member kSVGElement[] = {{u"constructor", elem_constructor, 2, u".p"},
                              {u"insertBefore", elem_insertBefore, 3, u"xxx|o"},
                              {u"getAttribute", elem_getAttribute, 2, u"xs"},
                              {u"setAttribute", elem_setAttribute, 3, u"xs."},
                              {u"focus", elem_focus, 1, u"x"},
                              {u"_typeof", elem__typeof, 1, u"x"},
                              {u"addEventListener", elem_addEventListener, 3, u"xs."},
                              {nullptr, nullptr, 0, nullptr}};

// --- Tweener ------------------------------------------------------------------------------------------

// The layer of the element argument at idx (null for a dead link or an element without one).
bool elementLayer(HSQUIRRELVM v, SQInteger idx, FrameLayer** layer) {
  SqElementLink* link;
  *layer = nullptr;
  if (!elementLink(v, idx, &link)) return false;
  SVGNode* node = SqMachine_of(v) ? SVGNode_fromElement(linked(link)) : nullptr;
  if (node) *layer = node->layer;
  return true;
}

// The shared parameter map is emptied however the tween's start is left (a callback that runs
// at once may leave by an engine exit).
struct ParamsClear {
  ~ParamsClear() { TweenParams().clear(); }
};

SQInteger tw_addTween(HSQUIRRELVM v) {
  FrameLayer* layer;
  if (sq_gettop(v) < 3) return 0;
  if (!elementLayer(v, 2, &layer)) return invalidTypeTag(v);
  if (!layer || sq_gettype(v, 3) != OT_TABLE) return 0;
  LayerAnimProps* props = LayerAnim_props(layer);
  if (!props) return 0;
  TweenLock lock;
  ParamsClear clear;
  ValueMap& params = TweenParams();
  sq_pushnull(v);  // the iterator
  while (SQ_SUCCEEDED(sq_next(v, 3))) {
    const SQChar* key = nullptr;
    if (sq_gettype(v, -2) == OT_STRING && SQ_SUCCEEDED(sq_getstring(v, -2, &key))) {
      switch (sq_gettype(v, -1)) {
        case OT_NULL: ValueMap_setInt(&params, key, 0); break;
        case OT_BOOL: {
          SQBool b = SQFalse;
          sq_getbool(v, -1, &b);
          ValueMap_setBool(&params, key, b != SQFalse);
          break;
        }
        case OT_INTEGER: {
          SQInteger i = 0;
          sq_getinteger(v, -1, &i);
          ValueMap_setInt(&params, key, i);
          break;
        }
        case OT_FLOAT: {
          SQFloat f = 0;
          sq_getfloat(v, -1, &f);
          ValueMap_setNumber(&params, key, f);
          break;
        }
        case OT_STRING: {
          const SQChar* s = u"";
          sq_getstring(v, -1, &s);
          ValueMap_setString(&params, key, s);
          break;
        }
        case OT_ARRAY:
        case OT_CLOSURE:
        case OT_NATIVECLOSURE:
          if (ScriptFunction* fn = SqBind_newFunction(v, -1)) {
            Value_setScript(&params.slot(key), fn);
            ScriptFunction_release(fn);  // the map holds it now
          }
          break;
        default: break;  // tables, instances (a blob), classes...
      }
    }
    sq_pop(v, 2);
  }
  sq_pop(v, 1);  // the iterator
  Tweener_addTween(props, &params);
  return 0;
}

SQInteger tw_removeTween(HSQUIRRELVM v) {
  FrameLayer* layer;
  if (sq_gettop(v) < 2) return 0;
  if (!elementLayer(v, 2, &layer)) return invalidTypeTag(v);
  if (!layer || !layer->anim) return 0;
  SQInteger top = sq_gettop(v);
  if (top == 2) {
    Tweener_removeTarget(layer->anim, nullptr);
    return 0;
  }
  ValueArray* names = ValueArray_new();
  for (SQInteger i = 3; i <= top; ++i) {
    const SQChar* name = nullptr;
    if (sq_gettype(v, i) == OT_STRING && SQ_SUCCEEDED(sq_getstring(v, i, &name))) ValueArray_pushString(names, name);
  }
  Tweener_removeTarget(layer->anim, names);
  ValueArray_release(names);
  return 0;
}

SQInteger tw__typeof(HSQUIRRELVM v) { return pushString(v, u"Tweener"); }

const Member kTweener[] = {{u"addTween", tw_addTween, 0, nullptr},
                           {u"removeTween", tw_removeTween, 0, nullptr},
                           {u"_typeof", tw__typeof, 1, u"x"},
                           {nullptr, nullptr, 0, nullptr}};

// --- VarneSystem ---------------------------------------------------------------------------------------

const SQChar* stringArg(HSQUIRRELVM v, SQInteger idx) {
  const SQChar* s = u"";
  sq_getstring(v, idx, &s);
  return s;
}

SQInteger sys_getFlag(HSQUIRRELVM v) {
  sq_pushinteger(v, SqMachine_of(v) ? VarneSystem_getVar(stringArg(v, 2)) : 0);
  return 1;
}

SQInteger sys_setFlag(HSQUIRRELVM v) {
  if (!SqMachine_of(v) || sq_gettype(v, 3) != OT_INTEGER) return 0;
  SQInteger value = 0;
  sq_getinteger(v, 3, &value);
  VarneSystem_setVar(stringArg(v, 2), value);
  return 0;
}

SQInteger sys_gotoLabel(HSQUIRRELVM v) {
  if (SqMachine_of(v)) VarneSystem_gotoLabel(stringArg(v, 2));
  return 0;
}

SQInteger sys_playLabel(HSQUIRRELVM v) {
  if (SqMachine_of(v)) VarneSystem_playLabel(stringArg(v, 2));
  return 0;
}

SQInteger sys_tag(HSQUIRRELVM v) {
  // The text is the tag as it stands: a '%' in it is not read as a format.
  if (SqMachine_of(v)) Hook_call(AdvServices_get(), &AdvServices::tag, stringArg(v, 2));
  return 0;
}

SQInteger sys_cmd(HSQUIRRELVM v) {
  if (SqMachine_of(v)) Hook_call(ScreensServices_get(), &ScreensServices::KeyConfig_dispatchByName, stringArg(v, 2));
  return 0;
}

SQInteger sys_endModal(HSQUIRRELVM v) {
  if (!SqMachine_of(v)) return 0;
  int32_t command = Hook_callOr(ScreensServices_get(), -1, &ScreensServices::KeyConfig_commandFromName, stringArg(v, 2));
  if (command != -1) App_EndModal(command);
  return 0;
}

SQInteger sys_isDebug(HSQUIRRELVM v) {
  sq_pushbool(v, SQFalse);
  return 1;
}

SQInteger sys_isSkip(HSQUIRRELVM v) {
  sq_pushbool(v, System_IsSkipping() ? SQTrue : SQFalse);
  return 1;
}

SQInteger sys_openDialog(HSQUIRRELVM v) {
  if (SqMachine_of(v)) Hook_call(AdvServices_get(), &AdvServices::openDialogByName, stringArg(v, 2), nullptr);
  return 0;
}

const Member kVarneSystem[] = {{u"getFlag", sys_getFlag, 2, u".s"},
                               {u"setFlag", sys_setFlag, 3, u".si"},
                               {u"gotoLabel", sys_gotoLabel, 2, u".s"},
                               {u"playLabel", sys_playLabel, 2, u".s"},
                               {u"tag", sys_tag, 2, u".s"},
                               {u"cmd", sys_cmd, 2, u".s"},
                               {u"endModal", sys_endModal, 2, u".s"},
                               {u"isDebug", sys_isDebug, 1, u"."},
                               {u"isSkip", sys_isSkip, 1, u"."},
                               {u"openDialog", sys_openDialog, 2, u".s"},
                               {nullptr, nullptr, 0, nullptr}};

}  // namespace

void SqBind_RegisterDate(HSQUIRRELVM v) { registerBinding(v, false, u"Date", kSqTagDate, kDate); }
void SqBind_RegisterSVGDocument(HSQUIRRELVM v) {
  registerBinding(v, true, u"SVGDocument", kSqTagSVGDocument, kSVGDocument);
}
void SqBind_RegisterSVGElement(HSQUIRRELVM v) { registerBinding(v, true, u"SVGElement", kSqTagSVGElement, kSVGElement); }
void SqBind_RegisterTweener(HSQUIRRELVM v) { registerBinding(v, false, u"Tweener", 0, kTweener); }
void SqBind_RegisterSystem(HSQUIRRELVM v) { registerBinding(v, false, u"VarneSystem", 0, kVarneSystem); }
