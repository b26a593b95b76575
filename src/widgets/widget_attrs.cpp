// Widget attribute records, their operation tables and the state-element switches.
//
// Sections: keyword values and attribute readers; records; operation tables; state functions.
#include "widgets/widget_attrs.h"

#include <new>

#include "base/str_pool.h"
#include "format/decimal.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "svg/color_value.h"
#include "svg/smil.h"
#include "svg/svg_node.h"

// --- Keyword values and attribute readers ---------------------------------------------------------

namespace {

// Turns the attributes of widget elements into typed records, and gives the rest of the program
// hooks to style, animate and switch those elements. SVGWidgetAttrs_read picks the reader for a
// node type; the reader allocates, fills the shared box where there is one, then its own fields,
// and on failure hands the partial record to its free function. The operation tables work on a
// node's stored record, which recordOf casts only after checking the node's type. A record owns
// its transform, colours and strings, while the elements it links to remain the document's.
struct Keyword {
  const char16_t* text;
  int32_t kind;
};

constexpr Keyword kAlignWords[] = {
    {u"left", SVG_ALIGN_LEFT},     {u"center", SVG_ALIGN_CENTER},         {u"right", SVG_ALIGN_RIGHT},
    {u"top", SVG_ALIGN_TOP},       {u"bottom", SVG_ALIGN_BOTTOM},         {u"horizontal", SVG_ALIGN_HORIZONTAL},
    {u"vertical", SVG_ALIGN_VERTICAL},
};

constexpr Keyword kImeWords[] = {
    {u"active", SVG_IME_ACTIVE}, {u"inactive", SVG_IME_INACTIVE}, {u"disabled", SVG_IME_DISABLED}};

// The first match wins; an empty or unknown word gives 0. The array's size is deduced, so a word
// added to a table needs no count changed.
template <size_t N>
int32_t kindOf(const Keyword (&words)[N], const char16_t* text) {
  for (const Keyword& w : words)
    if (U16_ICmp(text, w.text) == 0) return w.kind;
  return 0;
}

// The readers below look at the first character without a null check, so they rely on a missing
// attribute arriving as an empty string.
const char16_t* attr(const XmlNode* e, const char16_t* name) { return XmlNode_getAttr(e, name); }
// Only the word "true" switches a flag on; a missing attribute, "1" or "yes" all read as false.
bool boolean(const XmlNode* e, const char16_t* name) { return U16_ICmp(attr(e, name), u"true") == 0; }
int32_t integer(const XmlNode* e, const char16_t* name) { return Text_ToInt(attr(e, name)); }
float length(const XmlNode* e, const char16_t* name) { return SVG_parseLength(attr(e, name)); }

// A reference that stays silent when it does not resolve.
XmlNode* reference(XmlNode* e, const char16_t* name) {
  const char16_t* text = attr(e, name);
  return *text ? XmlNode_findByUrl(e, text) : nullptr;
}

// Tab stop, the box and the transform that every record but the include's begins with.
bool readBox(SVGWidgetBox* r, XmlNode* e) {
  // The transform is the only allocation here, so its null is the one failure reported; lengths
  // that are missing or malformed do not stop the read.
  r->tabstop = boolean(e, u"tabstop");
  r->x = length(e, u"x");
  r->y = length(e, u"y");
  r->width = length(e, u"width");
  r->height = length(e, u"height");
  r->transform = SVGNode_transform(e);
  return r->transform != nullptr;
}

// Covers both a failed allocation and a half-filled record, which is why each release function has
// to accept null. The typed null it returns lets a reader fail in one statement.
template <class R>
R* fail(R* r, void (*release)(R*), XmlNode* e) {
  release(r);
  DebugLog(u"! widget record: out of memory (%s)\n", XmlNode_name(e));
  return nullptr;
}

}  // namespace

// Keeps the text next to its kind, so a word that the table does not know is still there to read
// while the kind is 0.
void SVGAlignValue_read(SVGAlignValue* value, const char16_t* text) {
  value->text = text ? text : u"";
  value->kind = kindOf(kAlignWords, value->text.c_str());
}

void SVGImeModeValue_read(SVGImeModeValue* value, const char16_t* text) {
  value->text = text ? text : u"";
  value->kind = kindOf(kImeWords, value->text.c_str());
}

// Tells an attribute that was written from one left out: the readers create a colour object in
// both cases, so a non-null pointer alone proves nothing.
bool SVGColor_isGiven(const ColorValue* colour) { return colour && colour->text && *colour->text; }

// --- Records --------------------------------------------------------------------------------------------

SVGButtonAttrs* SVGButtonAttrs_read(XmlNode* e) {
  if (!e) return nullptr;
  auto* r = new (std::nothrow) SVGButtonAttrs;
  // The order matters: the null test must come before readBox, which writes into the record.
  if (!r || !readBox(r, e)) return fail(r, SVGButtonAttrs_free, e);
  r->element = e;
  // State links go through SVGElement_linkAttr, so a broken one is logged, unlike the quiet
  // references of scroll bars and list boxes.
  r->off = SVGElement_linkAttr(e, u"off");
  r->offOver = SVGElement_linkAttr(e, u"off_over");
  r->offOut = SVGElement_linkAttr(e, u"off_out");
  r->offFocus = SVGElement_linkAttr(e, u"off_focus");
  r->offFocusOver = SVGElement_linkAttr(e, u"off_focusover");
  r->offFocusOut = SVGElement_linkAttr(e, u"off_focusout");
  r->on = SVGElement_linkAttr(e, u"on");
  r->onFocus = SVGElement_linkAttr(e, u"on_focus");
  r->onOver = SVGElement_linkAttr(e, u"on_over");
  r->onFocusOver = SVGElement_linkAttr(e, u"on_focusover");
  // Set last, so a node never gets the table from a read that failed. An element without a node
  // still yields a record.
  if (SVGNode* node = SVGNode_fromElement(e)) node->ops = SVGWidgetAttrs_ops(SVG_NODE_BUTTON);
  return r;
}

SVGScrollBarAttrs* SVGScrollBarAttrs_read(XmlNode* e) {
  if (!e) return nullptr;
  auto* r = new (std::nothrow) SVGScrollBarAttrs;
  if (!r || !readBox(r, e)) return fail(r, SVGScrollBarAttrs_free, e);
  SVGAlignValue_read(&r->align, attr(e, u"align"));
  r->inverse = boolean(e, u"inverse");
  r->bar = length(e, u"bar");
  r->min = integer(e, u"min");
  r->max = integer(e, u"max");
  r->page = integer(e, u"page");
  r->on = reference(e, u"on");
  r->sliderNormal = reference(e, u"slider-normal");
  r->sliderOver = reference(e, u"slider-over");
  r->sliderFocus = reference(e, u"slider-focus");
  return r;
}

SVGRichTextAttrs* SVGRichTextAttrs_read(XmlNode* e) {
  if (!e) return nullptr;
  auto* r = new (std::nothrow) SVGRichTextAttrs;
  if (!r || !readBox(r, e)) return fail(r, SVGRichTextAttrs_free, e);
  r->ruby = boolean(e, u"ruby");
  SVGAlignValue_read(&r->align, attr(e, u"align"));
  SVGAlignValue_read(&r->valign, attr(e, u"valign"));
  r->fontsize = integer(e, u"fontsize");
  SVGAnimString_init(&r->fontFamily, attr(e, u"font-family"));
  r->color = ColorValue_new(attr(e, u"color"));
  r->edgeColor = ColorValue_new(attr(e, u"edge_color"));
  r->gradeColor = ColorValue_new(attr(e, u"grade_color"));
  // Checked together once all three exist or have failed; the release function then frees those
  // that were made and passes the null ones to ColorValue_free.
  if (!r->color || !r->edgeColor || !r->gradeColor) return fail(r, SVGRichTextAttrs_free, e);
  return r;
}

SVGTextEditAttrs* SVGTextEditAttrs_read(XmlNode* e) {
  if (!e) return nullptr;
  auto* r = new (std::nothrow) SVGTextEditAttrs;
  if (!r || !readBox(r, e)) return fail(r, SVGTextEditAttrs_free, e);
  r->fontsize = integer(e, u"fontsize");
  r->color = ColorValue_new(attr(e, u"color"));
  r->edgeColor = ColorValue_new(attr(e, u"edge_color"));
  r->gradeColor = ColorValue_new(attr(e, u"grade_color"));
  if (!r->color || !r->edgeColor || !r->gradeColor) return fail(r, SVGTextEditAttrs_free, e);
  r->password = boolean(e, u"password");
  r->readonly = boolean(e, u"readonly");
  r->multiline = boolean(e, u"multiline");
  r->noime = boolean(e, u"noime");
  r->wrap = boolean(e, u"wrap");
  r->nohidesel = boolean(e, u"nohidesel");
  r->vscroll = boolean(e, u"vscroll");
  r->maxlength = integer(e, u"maxlength");
  SVGImeModeValue_read(&r->imeMode, attr(e, u"ime-mode"));
  return r;
}

SVGListBoxAttrs* SVGListBoxAttrs_read(XmlNode* e) {
  if (!e) return nullptr;
  auto* r = new (std::nothrow) SVGListBoxAttrs;
  if (!r || !readBox(r, e)) return fail(r, SVGListBoxAttrs_free, e);
  r->cursorWidth = length(e, u"cursor-width");
  r->cursorHeight = length(e, u"cursor-height");
  SVGAlignValue_read(&r->align, attr(e, u"align"));
  r->row = integer(e, u"row");
  r->column = integer(e, u"column");
  r->cursor = reference(e, u"cursor");
  r->over = reference(e, u"over");
  r->focus = reference(e, u"focus");
  return r;
}

// Has no box, so the transform is read and checked here instead of in readBox.
SVGIncludeAttrs* SVGIncludeAttrs_read(XmlNode* e) {
  if (!e) return nullptr;
  auto* r = new (std::nothrow) SVGIncludeAttrs;
  if (!r) return fail(r, SVGIncludeAttrs_free, e);
  r->transform = SVGNode_transform(e);
  if (!r->transform) return fail(r, SVGIncludeAttrs_free, e);
  SVGAnimFloat_init(&r->opacity, SVGAttr_getFloat(e, u"opacity", 1.0f));
  r->href = StrPool_intern(attr(e, u"xlink:href"));
  const char16_t* enable = attr(e, u"enable");
  // The default is the reverse of the other flags: missing or empty means enabled, "true" means
  // enabled, and any other text, such as "false" or "1", disables.
  r->enable = !*enable || U16_ICmp(enable, u"true") == 0;
  return r;
}

void SVGButtonAttrs_free(SVGButtonAttrs* r) {
  if (!r) return;
  delete r->transform;
  delete r;
}

void SVGScrollBarAttrs_free(SVGScrollBarAttrs* r) {
  if (!r) return;
  delete r->transform;
  delete r;
}

// Can run before SVGAnimString_init, when readBox has failed, so the font family's initial state
// must be one that SVGAnimString_free accepts. A new owning field needs its release here and a
// harmless initial value.
void SVGRichTextAttrs_free(SVGRichTextAttrs* r) {
  if (!r) return;
  delete r->transform;
  SVGAnimString_free(&r->fontFamily);
  ColorValue_free(r->color);
  ColorValue_free(r->edgeColor);
  ColorValue_free(r->gradeColor);
  delete r;
}

void SVGTextEditAttrs_free(SVGTextEditAttrs* r) {
  if (!r) return;
  delete r->transform;
  ColorValue_free(r->color);
  ColorValue_free(r->edgeColor);
  ColorValue_free(r->gradeColor);
  delete r;
}

void SVGListBoxAttrs_free(SVGListBoxAttrs* r) {
  if (!r) return;
  delete r->transform;
  delete r;
}

void SVGIncludeAttrs_free(SVGIncludeAttrs* r) {
  if (!r) return;
  delete r->transform;
  // Returns the reference taken by StrPool_intern in the reader; the pooled text must not be
  // deleted directly.
  StrPool_release(r->href);
  delete r;
}

// Null stands for an unknown type, a null element and a failed read alike, so the caller cannot
// tell them apart by the result.
void* SVGWidgetAttrs_read(uint32_t type, XmlNode* element) {
  switch (type) {
    case SVG_NODE_BUTTON: return SVGButtonAttrs_read(element);
    case SVG_NODE_SCROLLBAR: return SVGScrollBarAttrs_read(element);
    case SVG_NODE_RICHTEXT: return SVGRichTextAttrs_read(element);
    case SVG_NODE_TEXTEDIT: return SVGTextEditAttrs_read(element);
    case SVG_NODE_LISTBOX: return SVGListBoxAttrs_read(element);
    case SVG_NODE_INCLUDE: return SVGIncludeAttrs_read(element);
    default: return nullptr;
  }
}

// The type must be the one the record was read with, since the untyped pointer is cast on its word
// alone. An unknown type frees nothing.
void SVGWidgetAttrs_free(uint32_t type, void* record) {
  switch (type) {
    case SVG_NODE_BUTTON: SVGButtonAttrs_free(static_cast<SVGButtonAttrs*>(record)); break;
    case SVG_NODE_SCROLLBAR: SVGScrollBarAttrs_free(static_cast<SVGScrollBarAttrs*>(record)); break;
    case SVG_NODE_RICHTEXT: SVGRichTextAttrs_free(static_cast<SVGRichTextAttrs*>(record)); break;
    case SVG_NODE_TEXTEDIT: SVGTextEditAttrs_free(static_cast<SVGTextEditAttrs*>(record)); break;
    case SVG_NODE_LISTBOX: SVGListBoxAttrs_free(static_cast<SVGListBoxAttrs*>(record)); break;
    case SVG_NODE_INCLUDE: SVGIncludeAttrs_free(static_cast<SVGIncludeAttrs*>(record)); break;
    default: break;
  }
}

// --- Operation tables -----------------------------------------------------------------------------------

namespace {

// The type test guards the cast: attributes is untyped, and a node of another type would have its
// record read with the wrong layout. The result is also null while the node has no record.
template <class R>
R* recordOf(SVGNode* node, uint32_t type) {
  return node && node->type == type ? static_cast<R*>(node->attributes) : nullptr;
}

SVGTransformRecord* richTextTransform(SVGNode* node) {
  auto* r = recordOf<SVGRichTextAttrs>(node, SVG_NODE_RICHTEXT);
  return r ? r->transform : nullptr;
}

void richTextStyle(SVGNode* node, const std::vector<XmlAttr>* attributes) {
  auto* r = recordOf<SVGRichTextAttrs>(node, SVG_NODE_RICHTEXT);
  if (!r || !attributes) return;
  // Only properties present in the list are applied; one that is absent leaves the current value,
  // whether from the attribute or an earlier style. The colour objects are changed in place, so
  // pointers to them stay valid.
  if (const char16_t* v = XmlAttrList_get(attributes, u"color")) ColorValue_set(r->color, v);
  if (const char16_t* v = XmlAttrList_get(attributes, u"edge-color")) ColorValue_set(r->edgeColor, v);
  if (const char16_t* v = XmlAttrList_get(attributes, u"font-family")) SVGAnimString_style(&r->fontFamily, v);
}

SVGAnimFloat* includeOpacity(SVGNode* node) {
  auto* r = recordOf<SVGIncludeAttrs>(node, SVG_NODE_INCLUDE);
  return r ? &r->opacity : nullptr;
}

SVGTransformRecord* includeTransform(SVGNode* node) {
  auto* r = recordOf<SVGIncludeAttrs>(node, SVG_NODE_INCLUDE);
  return r ? r->transform : nullptr;
}

// Puts only the animated matrix back to identity and leaves the rest of the transform record
// alone.
void includeReset(SVGNode* node) {
  if (SVGTransformRecord* t = includeTransform(node)) Affine_identity(&t->anim);
}

void includeAnimate(SVGNode* node, const XmlNode* animate, float localTime) {
  auto* r = recordOf<SVGIncludeAttrs>(node, SVG_NODE_INCLUDE);
  SVGNode* animation = SVGNode_fromElement(animate);
  // The animation's node must be checked before its record is cast to SmilAnimate; other kinds of
  // animation element are ignored here.
  if (!r || !animation || animation->type != SVG_NODE_ANIMATE || !animation->attributes) return;
  const char16_t* name = StrPool_text(static_cast<SmilAnimate*>(animation->attributes)->attributeName);
  // Opacity is the one attribute animated through this hook; a different name changes nothing.
  if (U16_ICmp(name, u"opacity") == 0) SVGAnimFloat_animate(&r->opacity, animate, localTime);
}

constexpr SVGElementOps kButtonOps{};
// The slots are filled by position, so a change to the order of members in SVGElementOps must be
// repeated in these tables. A null slot means the type has no such operation, and the button's
// table has none set.
constexpr SVGElementOps kRichTextOps{nullptr, nullptr, richTextTransform, nullptr, richTextStyle, nullptr, nullptr};
constexpr SVGElementOps kIncludeOps{includeOpacity, nullptr, includeTransform, nullptr, nullptr, includeReset,
                                    includeAnimate};

}  // namespace

// The tables are constants that live as long as the program, so nodes may keep the pointer and
// nobody frees it. Scroll bars, text edits and list boxes get null.
const SVGElementOps* SVGWidgetAttrs_ops(uint32_t type) {
  switch (type) {
    case SVG_NODE_BUTTON: return &kButtonOps;
    case SVG_NODE_RICHTEXT: return &kRichTextOps;
    case SVG_NODE_INCLUDE: return &kIncludeOps;
    default: return nullptr;
  }
}

// --- State functions --------------------------------------------------------------------------------------

int SVGElement_SetActive(XmlNode* element, int on, int immediate) {
  if (!element) return 0;
  SVGNode* node = SVGNode_fromElement(element);
  SVGNode_setAnimValue(node, on ? 1.0f : 0.0f);
  if (!on) SVGNode_end(node);
  else SVGNode_restartAt(node, immediate ? SVGNode_getDuration(node) : 0.0f);
  return 1;
}

// Undoes the 0 or 1 that SVGElement_SetActive forces: an element written with opacity 0.5 returns
// to 0.5, one without the attribute to 1.
void SVGElement_restoreOpacity(XmlNode* element) {
  if (!element) return;
  SVGNode_setAnimValue(SVGNode_fromElement(element), SVGAttr_getFloat(element, u"opacity", 1.0f));
}

XmlNode* SVGElement_linkAttr(XmlNode* element, const char16_t* name) {
  const char16_t* text = XmlNode_getAttr(element, name);
  // A missing or empty attribute is a normal case and gives null quietly; only text that resolves
  // to nothing is logged.
  if (!*text) return nullptr;
  XmlNode* found = XmlNode_findByUrl(element, text);
  if (!found) DebugLog(u"svg link error : %s\n", text);
  return found;
}

void SVGWidget_notify(SVGWidgetCallback callback, FrameLayer* layer, XmlNode* element, int32_t code, intptr_t data) {
  if (!callback || !layer) return;
  // Disabled layers and those marked deleted send no notifications, so a widget cannot count on
  // its callback for clean-up after deletion.
  if (!(layer->flags & FL_ENABLED) || (layer->flags & FL_DELETED)) return;
  // Nothing here touches the layer after the call; keep it last, since a callback may change the
  // layer's state.
  callback(layer, element, code, data);
}
