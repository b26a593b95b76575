// Render nodes: classification, creation and release, and the builder that gives every element
// of a document its node and layer.
#include "svg/svg_node.h"

#include <new>
#include <string>

#include "base/hooks.h"
#include "base/str_pool.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "resource/dib_res.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"
#include "scene/frame_layer.h"
#include "scene/sprite3d.h"
#include "svg/color_value.h"
#include "svg/image_name.h"
#include "svg/smil.h"
#include "svg/svg_element_layers.h"
#include "svg/svg_layer_state.h"
#include "svg/widgets_services.h"

// --- Classification -----------------------------------------------------------------------------------

namespace {

// Several names may share one type, as glyph and missing-glyph do, so a type does not lead back to
// a single name.
struct TypeName {
  const char16_t* name;
  uint32_t type;
};

// In the order the names are tried.
constexpr TypeName kTypeNames[] = {
    {u"image", SVG_NODE_IMAGE},
    {u"g", SVG_NODE_G},
    {u"use", SVG_NODE_USE},
    {u"rect", SVG_NODE_RECT},
    {u"path", SVG_NODE_PATH},
    {u"text", SVG_NODE_TEXT},
    {u"line", SVG_NODE_LINE},
    {u"svg", SVG_NODE_SVG},
    {u"circle", SVG_NODE_CIRCLE},
    {u"mpath", SVG_NODE_MPATH},
    {u"mask", SVG_NODE_MASK},
    {u"clipPath", SVG_NODE_CLIP_PATH},
    {u"animate", SVG_NODE_ANIMATE},
    {u"animateMotion", SVG_NODE_ANIMATE_MOTION},
    {u"animateTransform", SVG_NODE_ANIMATE_TRANSFORM},
    {u"ui:button", SVG_NODE_BUTTON},
    {u"ui:scrollbar", SVG_NODE_SCROLLBAR},
    {u"ui:richtext", SVG_NODE_RICHTEXT},
    {u"ui:textedit", SVG_NODE_TEXTEDIT},
    {u"ui:listbox", SVG_NODE_LISTBOX},
    {u"ui:include", SVG_NODE_INCLUDE},
    {u"m:movie", SVG_NODE_MOVIE},
    {u"m:effect", SVG_NODE_EFFECT},
    {u"m:feRasterScroll", SVG_NODE_RASTER_SCROLL},
    {u"m:feWater", SVG_NODE_WATER},
    {u"font", SVG_NODE_FONT},
    {u"glyph", SVG_NODE_GLYPH},
    {u"missing-glyph", SVG_NODE_GLYPH},
    {u"m:script", SVG_NODE_SCRIPT},
    {u"a:audio", SVG_NODE_AUDIO},
    {u"xml", SVG_NODE_DOCUMENT},
    {u"-", SVG_NODE_COMMENT},
    {u"defs", SVG_NODE_DEFS},
};

}  // namespace

// The range test relies on the order of the enumerators: a type placed between SVG_NODE_BUTTON and
// SVG_NODE_INCLUDE counts as a widget. The builder attaches and SVGNode_free detaches by this same
// test, so the two stay paired.
bool SVGNode_isWidgetType(uint32_t type) {
  return (type >= SVG_NODE_BUTTON && type <= SVG_NODE_INCLUDE) || type == SVG_NODE_MOVIE || type == SVG_NODE_EFFECT;
}

// Tries the table from the top and takes the first match. A null or unlisted name gives
// SVG_NODE_OTHER, which still gets a node but no layer.
uint32_t SVGNode_classify(const char16_t* name) {
  if (!name) return SVG_NODE_OTHER;
  for (const TypeName& t : kTypeNames)
    if (U16_ICmp(name, t.name) == 0) return t.type;
  return SVG_NODE_OTHER;
}

// Reads the element's user-data word, which SVGNode_create fills and SVGNode_free clears. Null
// means that the element has no node at present.
SVGNode* SVGNode_fromElement(const XmlNode* element) {
  // A parsed document's root holds the document until the builder gives it its node.
  if (!element || !element->userData || element->userData == element->document) return nullptr;
  return static_cast<SVGNode*>(element->userData);
}

// --- Creation and release ------------------------------------------------------------------------------

SVGNode* SVGNode_create(SVGLayerState* state, uint32_t type, XmlNode* element) {
  if (!element) return nullptr;
  SVGNode* node = new (std::nothrow) SVGNode;
  if (!node) {
    DebugLog(u"! SVGNode_create: out of memory (%s)\n", XmlNode_name(element));
    return nullptr;
  }
  node->state = state;
  node->element = element;
  node->type = type;
  // Linked before the record is read, so the element already leads to its node while
  // SVGRecord_read runs.
  element->userData = node;
  if (state) ++state->nodeCount;
  node->attributes = SVGRecord_read(type, element);
  node->ops = SVGRecord_ops(type);
  return node;
}

// Undoes SVGNode_create and the builder's work in a fixed order: widget, record, layer, resources,
// the element's link, the count. The element itself is left alone, as it belongs to its document
// or to a use's record.
void SVGNode_free(SVGNode* node) {
  if (!node) return;
  // Comes first, while the node still has its record and layer for the hook to use.
  if (SVGNode_isWidgetType(node->type)) Hook_call(WidgetsServices_get(), &WidgetsServices::detachWidget, node);
  // A use's instance goes with its record: its nodes and layers before the use's own layer.
  SVGRecord_free(node->type, node->attributes);
  node->attributes = nullptr;
  if (node->layer) {
    FrameLayer_delete(node->layer);
    // Gives back the node's own reference, taken by adopt or, for widgets, in buildLayer.
    FrameLayer_release(node->layer);
    node->layer = nullptr;
  }
  Resource_release(node->sound);  // a reset stopped it; other documents may share it
  Resource_release(node->picture);
  // The word is cleared only while it still points to this node; if the element has been given
  // another node since, that link must survive.
  if (node->element && node->element->userData == node) {
    Hook_call(WidgetsServices_get(), &WidgetsServices::elementFreed, node->element);
    node->element->userData = nullptr;
  }
  if (node->state) --node->state->nodeCount;
  delete node;
}

// --- The builder ------------------------------------------------------------------------------------------

namespace {

// Passed by reference through the whole recursion, so whoever raises instanceDepth must lower it
// again before returning.
struct BuildContext {
  SVGLayerState* state;
  int instanceDepth;  // use instances the element lies in
};

void setMatrix(FrameLayer* layer, const Affine* m) {
  D3DXMATRIX matrix;
  Affine_toMatrix4(&matrix, m);
  FrameLayer_setMatrix(layer, &matrix);
}

// Takes a layer into the node (which holds its own reference while it lives).
void adopt(SVGNode* node, FrameLayer* layer) {
  node->layer = layer;
  FrameLayer_addRef(layer);
}

// Turns the parsed colour into the form the path and line layers are given: red and blue change
// places and alpha is forced to full. For example, a parsed 0xFFFF8000 becomes 0xFF0080FF. The
// start value 0 gives opaque black if the parser writes nothing.
uint32_t strokeColour(const PooledString* stroke) {
  uint32_t argb = 0;
  Color_parse(StrPool_text(stroke), &argb);
  return 0xFF000000u | (argb & 0xFF) << 16 | (argb & 0xFF00) | (argb >> 16 & 0xFF);
}

// A shown sprite under parent with the destination rectangle, taken into the node; null when
// there is no parent layer or no layer could be made.
FrameLayer* makeSprite(SVGNode* node, FrameLayer* parent, const RectF& destination) {
  FrameLayer* layer = parent ? Sprite3D_create(0, parent) : nullptr;
  if (!layer) return nullptr;
  adopt(node, layer);
  Sprite3D_setDestRect(layer, &destination);
  FrameLayer_SetVisible(layer, 1);
  return layer;
}

// Lays the sprite out from the record's base values, as left, top, right and bottom: x 10 with
// width 30 gives a right edge of 40. An image whose picture cannot be loaded keeps its empty
// sprite.
void buildImage(SVGNode* node, FrameLayer* parent) {
  auto* r = static_cast<SVGImageRecord*>(node->attributes);
  if (!r) return;
  FrameLayer* layer =
      makeSprite(node, parent, {r->x.base, r->y.base, r->x.base + r->width.base, r->y.base + r->height.base});
  if (!layer) return;
  if (r->hasNinePatch) {
    RectF grid = {float(r->ninePatch[0]), float(r->ninePatch[1]), float(r->ninePatch[2]), float(r->ninePatch[3])};
    Sprite3D_setNinePatch(layer, &grid);
    Sprite3D_setNinePatchMode(layer, r->ninePatchMode);
  }
  const char16_t* href = StrPool_text(r->href);
  if (*href) {
    FrameLayer_setText(layer, href);
    std::u16string name;
    Resource* picture = nullptr;
    // A name with a $ anywhere in it is not resolved to a path; the picture named "$" is loaded in
    // its place.
    if (std::char_traits<char16_t>::find(href, U16_Len(href), u'$')) picture = ImageRes_load(u"$");
    else if (SVGNode_imagePath(node, &name)) picture = Image_loadByName(name.c_str());
    if (picture) {
      SVGNode_setImage(node, picture, nullptr);
      Resource_release(picture);  // the sprite and the node keep their own
    }
  }
  SVGNode_applyBlend(node->element, r->filter);
}

void buildRect(SVGNode* node, FrameLayer* parent) {
  auto* r = static_cast<SVGRectRecord*>(node->attributes);
  if (r && makeSprite(node, parent, {r->x.base, r->y.base, r->x.base + r->width.base, r->y.base + r->height.base}))
    SVGNode_applyBlend(node->element, r->filter);
}

// The sprite covers the circle's bounding square: centre 50, 40 with radius 10 gives the rectangle
// 40, 30, 60, 50.
void buildCircle(SVGNode* node, FrameLayer* parent) {
  auto* r = static_cast<SVGCircleRecord*>(node->attributes);
  if (!r) return;
  float cx = r->cx.base, cy = r->cy.base, radius = r->r.base;
  if (FrameLayer* layer = makeSprite(node, parent, {cx - radius, cy - radius, cx + radius, cy + radius}))
    Sprite3D_setColor(layer, 0xFFFFFFFF);
}

// A group layer under parent with the 4x4 form of the matrix.
void buildGroup(SVGNode* node, FrameLayer* parent, const Affine* matrix) {
  FrameLayer* layer = SVGGroup_create(0, parent);
  if (!layer) return;
  adopt(node, layer);
  if (matrix) setMatrix(layer, matrix);
}

// Audio has no layer, only a sound stream held by the node. When the stream cannot be opened the
// node stays, with a null sound, and the log shows the name as written in the document.
void buildAudio(SVGNode* node) {
  auto* r = static_cast<SmilAudio*>(node->attributes);
  if (!r) return;
  const char16_t* href = StrPool_text(r->href);
  std::u16string path = XmlDocument_resolvePath(node->element->document, href);
  node->sound = SoundStream_open(path.c_str());
  if (!node->sound) DebugLog(u"svg audio error : %s\n", href);
}

SVGNode* build(BuildContext& ctx, XmlNode* element);

// A use's instance: a deep copy of the referenced element, built as if it were the use's child
// so that its layers go under the use's group, then detached again (it is no child of the use
// in the document).
void buildInstance(BuildContext& ctx, SVGNode* node) {
  auto* r = static_cast<SVGUseRecord*>(node->attributes);
  // Copying an element that contains this use would copy the use as well, and building that copy
  // would start the same work again without end.
  if (!r || !r->reference || !XmlNode_notAncestor(node->element, r->reference)) return;
  // The depth counts from 0, so a use already lying in kSVGMaxInstanceDepth instances keeps its
  // own node and group but gets no instance.
  if (ctx.instanceDepth >= kSVGMaxInstanceDepth) {
    DebugLog(u"! svg use : instances nest deeper than %d, %s not built\n", kSVGMaxInstanceDepth, StrPool_text(r->href));
    return;
  }
  // Tested once before each copy and not for each node, so a count just under the limit still lets
  // a whole copy through. Without a state there is no count to test.
  if (ctx.state && ctx.state->nodeCount >= kSVGMaxDocumentNodes) {
    DebugLog(u"! svg use : the document holds %d nodes, %s not built\n", ctx.state->nodeCount, StrPool_text(r->href));
    return;
  }
  r->instance = XmlNode_clone(r->reference);
  // buildLayer finds the layer to build under through element->parent, so the copy needs this link
  // while it is built.
  r->instance->parent = node->element;
  ++ctx.instanceDepth;
  build(ctx, r->instance);
  --ctx.instanceDepth;
  r->instance->parent = nullptr;
}

// Gives the node what its type calls for: a layer, a sound, a font entry or a script. The parent
// layer comes from the parent element's node, so parents must be built before their children. A
// parent without a layer passes null down, and image, rect and circle elements below it then get
// no sprite.
void buildLayer(BuildContext& ctx, SVGNode* node) {
  XmlNode* element = node->element;
  SVGNode* parentNode = SVGNode_fromElement(element->parent);
  FrameLayer* parent = parentNode ? parentNode->layer : nullptr;
  switch (node->type) {
    // The document's group hangs directly under the owner layer, not under a parent node's layer;
    // with no owner its parent is null.
    case SVG_NODE_DOCUMENT: buildGroup(node, ctx.state ? ctx.state->owner : nullptr, nullptr); break;
    case SVG_NODE_SVG: {
      Affine move;
      auto* r = static_cast<SVGSvgRecord*>(node->attributes);
      // An svg element only shifts its content by x and y; without a record the shift is 0, 0.
      Affine_translate(&move, r ? r->x : 0, r ? r->y : 0);
      buildGroup(node, parent, &move);
      break;
    }
    case SVG_NODE_G:
    case SVG_NODE_USE: {
      auto* t = node->ops && node->ops->transform ? node->ops->transform(node) : nullptr;
      if (parent && t) buildGroup(node, parent, &t->base);
      // Follows the group's creation, because the instance's layers go under that group.
      if (node->type == SVG_NODE_USE) buildInstance(ctx, node);
      break;
    }
    case SVG_NODE_IMAGE: buildImage(node, parent); break;
    case SVG_NODE_RECT: buildRect(node, parent); break;
    case SVG_NODE_CIRCLE: buildCircle(node, parent); break;
    case SVG_NODE_PATH:
      if (auto* r = static_cast<SVGPathRecord*>(node->attributes)) {
        if (FrameLayer* layer = SVGPath_create(0, parent)) {
          adopt(node, layer);
          SVGPath_setColor(layer, strokeColour(r->stroke));
          SVGPath_setPathData(layer, r->data);
          FrameLayer_SetVisible(layer, 1);
        }
      }
      break;
    case SVG_NODE_LINE:
      if (auto* r = static_cast<SVGLineRecord*>(node->attributes)) {
        if (FrameLayer* layer = SVGLine_create(0, parent)) {
          adopt(node, layer);
          SVGLine_setColor(layer, strokeColour(r->stroke));
          SVGLine_setPoints(layer, r->x1, r->y1, r->x2, r->y2);
          FrameLayer_SetVisible(layer, 1);
        }
      }
      break;
    case SVG_NODE_TEXT:
      if (FrameLayer* layer = SVGText_createFromElement(node, parent)) adopt(node, layer);
      break;
    case SVG_NODE_GLYPH:
      buildGroup(node, parent, nullptr);
      if (node->layer) FrameLayer_setText(node->layer, u"glyph");
      break;
    case SVG_NODE_AUDIO: buildAudio(node); break;
    case SVG_NODE_FONT:
      // The table must exist by now; SVGLayerState_attach makes it before it starts the build.
      if (ctx.state) SVGFontTable_add(ctx.state->fonts, element);
      break;
    case SVG_NODE_SCRIPT: {
      std::u16string path = XmlDocument_resolvePath(element->document, XmlNode_getAttr(element, u"xlink:href"));
      Hook_call(WidgetsServices_get(), &WidgetsServices::loadScript, ctx.state, path.c_str());
      break;
    }
    default:
      if (SVGNode_isWidgetType(node->type)) {
        Hook_call(WidgetsServices_get(), &WidgetsServices::attachWidget, node, parent);
        // A widget's layer is put in place by the hook and does not pass through adopt, so the
        // node's reference is taken here.
        FrameLayer_addRef(node->layer);
        if (node->type == SVG_NODE_MOVIE && node->attributes)
          SVGNode_applyBlend(element, static_cast<SVGMovieRecord*>(node->attributes)->filter);
      }
      break;
  }
}

// Builds an element first and then its children, depth first in document order. If no node could
// be made, the children are still built, with a null parent layer.
SVGNode* build(BuildContext& ctx, XmlNode* element) {
  if (element->userData && element->userData == element->document) element->userData = nullptr;
  SVGNode* node = SVGNode_create(ctx.state, SVGNode_classify(XmlNode_name(element)), element);
  if (node) buildLayer(ctx, node);
  // The size is read again at each turn, so children appended during the build are built too.
  for (size_t i = 0; i < element->children.size(); ++i) build(ctx, element->children[i]);
  return node;
}

}  // namespace

// Also serves for a single element inside a built tree, since the parent layer is looked up from
// the element's parent. The instance depth starts at 0 whatever the element lies in. A null state
// is accepted: nodes are then not counted and fonts not registered.
SVGNode* SVGDocument_buildNode(SVGLayerState* state, XmlNode* element) {
  if (!element) return nullptr;
  BuildContext ctx{state, 0};
  return build(ctx, element);
}
