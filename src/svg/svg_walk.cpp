// The two walks of an evaluation and what the apply step pushes onto the layers: visibility,
// alpha, matrices, rectangles and colours, masks, clip paths, filter distortions, blend modes
// and the start of a:audio sounds.
//
// Nothing here tracks changes: every evaluation runs both walks over the whole tree. The layer
// and sprite setters compare what they are given with what they hold, so a frame in which
// nothing moved asks for no redraw.
#include <cstring>
#include <string>
#include <string_view>

#include "base/hooks.h"
#include "base/str_pool.h"
#include "format/xml.h"
#include "platform/text.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"
#include "scene/frame_layer.h"
#include "scene/sprite3d.h"
#include "sound/sound_settings.h"
#include "svg/color_value.h"
#include "svg/smil.h"
#include "svg/svg_element_layers.h"
#include "svg/svg_layer.h"
#include "svg/svg_layer_state.h"
#include "svg/svg_node.h"
#include "svg/value_parse.h"
#include "svg/widgets_services.h"
#include "system/config.h"

namespace {

bool nameIs(const XmlNode* element, const char16_t* name) { return U16_ICmp(XmlNode_name(element), name) == 0; }

// The mask an element names through its record (g, image, m:movie), or null.
XmlNode* maskOf(const SVGNode* node) {
  if (!node || !node->attributes) return nullptr;
  // Each cast relies on attributes holding the record that belongs to the node's type, so a
  // further type that can name a mask needs its own case here.
  switch (node->type) {
    case SVG_NODE_G: return static_cast<SVGGroupRecord*>(node->attributes)->mask;
    case SVG_NODE_IMAGE: return static_cast<SVGImageRecord*>(node->attributes)->mask;
    case SVG_NODE_MOVIE: return static_cast<SVGMovieRecord*>(node->attributes)->mask;
    default: return nullptr;
  }
}

SVGTransformRecord* transformOf(SVGNode* node) {
  return node && node->ops && node->ops->transform ? node->ops->transform(node) : nullptr;
}

void setLayerMatrix(FrameLayer* layer, const Affine* m) {
  D3DXMATRIX matrix;
  Affine_toMatrix4(&matrix, m);
  FrameLayer_setMatrix(layer, &matrix);
}

// Computes one node's animated state at document time t from its direct child animations, in
// document order and skipping inactive ones. The results are written over those of the previous
// evaluation, so reset has to run before the first animation is applied.
void evaluateAt(SVGNode* node, float t) {
  const SVGElementOps* ops = node->ops;
  SVGTransformRecord* transform = transformOf(node);
  if (ops && ops->reset) ops->reset(node);
  // Motion is gathered apart from the transform animations, because it must act after them
  // wherever the two kinds stand among the children.
  Affine motion;
  Affine_identity(&motion);
  for (XmlNode* child : node->element->children) {
    SVGNode* animation = SVGNode_fromElement(child);
    if (!animation || !(animation->flags & SVG_FLAG_ACTIVE)) continue;
    float local = t - animation->beginOffset;
    switch (animation->type) {
      case SVG_NODE_ANIMATE:
        if (ops && ops->animate) ops->animate(node, child, local);
        break;
      case SVG_NODE_ANIMATE_TRANSFORM:
        if (transform) SmilTransform_apply(static_cast<SmilTransform*>(animation->attributes), local, &transform->anim);
        break;
      case SVG_NODE_ANIMATE_MOTION:
        if (transform) SmilMotion_apply(static_cast<SmilMotion*>(animation->attributes), local, &motion);
        break;
      default: break;
    }
  }
  // The first operand of Affine_multiply acts first, so a point goes through the animated
  // transform, then the motion, then the static base. With an animated scale of 2, a motion of 10
  // and a base shift of 100, x = 1 ends at 112. From here on anim is the full matrix that the
  // apply step uses.
  if (transform) {
    Affine am;
    Affine_multiply(&am, &transform->anim, &motion);
    Affine_multiply(&transform->anim, &am, &transform->base);
  }
}

// Glyph copies are held by the text's layer and not in the element's children, so a plain child
// walk misses them. The count is read once, so fn must not lay the text out again. A text without
// a layer has a count of 0.
void forEachGlyph(SVGNode* node, void (*fn)(XmlNode* glyph, void* user), void* user) {
  int count = SVGText_glyphCount(node->layer);
  for (int i = 0; i < count; ++i) fn(SVGText_glyphAt(node->layer, i), user);
}

// Carries the walk's arguments through the plain function pointer of forEachGlyph, which accepts
// only lambdas without captures.
struct TimeArgs {
  SVGLayerState* state;
  XmlNode* carrier;
};

struct ApplyArgs {
  float factor;
};

// --- The apply step by type ------------------------------------------------------------------------

void applyImageMask(SVGNode* node) {
  // The carrier is recorded by the time walk, so that walk must have run before this step.
  SVGNode* carrier = SVGNode_fromElement(node->maskCarrier);
  XmlNode* mask = maskOf(carrier);
  if (mask != node->appliedMask) {
    // Remembered before the picture is loaded, so a mask whose picture fails to load is tried once
    // and not in each evaluation. A change to no mask hands the sprite a null picture.
    node->appliedMask = mask;
    float unused[4];
    Resource* picture = mask ? SVGMask_loadImage(mask, unused) : nullptr;
    Sprite3D_setMask(node->layer, picture);
    Resource_release(picture);
  }
  if (!node->appliedMask) return;
  int index = XmlNode_findChild(node->appliedMask, u"image");
  XmlNode* image = index < 0 ? nullptr : XmlNode_child(node->appliedMask, index);
  SVGNode* imageNode = SVGNode_fromElement(image);
  if (imageNode && imageNode->type == SVG_NODE_IMAGE && imageNode->attributes) {
    auto* r = static_cast<SVGImageRecord*>(imageNode->attributes);
    RectF rect = {r->x.anim, r->y.anim, r->x.anim + r->width.anim, r->y.anim + r->height.anim};
    Sprite3D_setMaskRect(node->layer, &rect);
  }
  Affine pictureMatrix, maskMatrix, both;
  SVGNode_animatedMatrix(image, &pictureMatrix);
  SVGNode_animatedMatrix(node->appliedMask, &maskMatrix);
  Affine_multiply(&both, &pictureMatrix, &maskMatrix);
  D3DXMATRIX matrix, world;
  Affine_toMatrix4(&matrix, &both);
  // The picture's transform acts first, then the mask's, then the world matrix of the carrier's
  // layer. Taking the carrier's layer and not the image's keeps a group's mask in place while an
  // image moves inside the group.
  if (carrier && carrier->layer) {
    FrameLayer_worldMatrix(carrier->layer, &world);
    D3DXMatrixMultiply(&matrix, &matrix, &world);
  }
  Sprite3D_setMaskMatrix(node->layer, &matrix);
}

void applyAudio(SVGNode* node) {
  SVGLayerState* state = node->state;
  auto* r = static_cast<SmilAudio*>(node->attributes);
  if (!node->sound || !r || !state || !state->running || !(node->flags & SVG_FLAG_ACTIVE)) return;
  float begin = r->timing.begin ? r->timing.begin->seconds : 0;
  float offset = node->beginOffset;
  // The window is closed at its start and open at its end, so adjoining windows start the sound
  // only once. With begin at 1 and no offset, the step from 0.9 to 1.0 does not start it and the
  // step from 1.0 to 1.1 does.
  if (state->previous - offset <= begin && begin < state->time - offset) {
    SoundRes_playFromStart(node->sound, false);
    SVGNode_applyAudioVolume(node);
  }
}

void applyByType(SVGNode* node, float factor) {
  FrameLayer* layer = node->layer;
  switch (node->type) {
    case SVG_NODE_G:
      if (auto* r = static_cast<SVGGroupRecord*>(node->attributes)) SVGNode_applyClipPath(node, r->clipPath);
      break;
    case SVG_NODE_IMAGE: {
      auto* r = static_cast<SVGImageRecord*>(node->attributes);
      if (!layer || !node->picture || !r) break;
      RectF dst = {r->x.anim, r->y.anim, r->x.anim + r->width.anim, r->y.anim + r->height.anim};
      Sprite3D_setDestRect(layer, &dst);
      applyImageMask(node);
      SVGNode_applyClipPath(node, r->clipPath);
      SVGNode_applyFilters(layer, r->filter);
      break;
    }
    case SVG_NODE_RECT: {
      auto* r = static_cast<SVGRectRecord*>(node->attributes);
      // At a factor of 0 the shape cannot show, so its rectangle and colour stay as they were
      // until an apply step with a higher factor brings them up to date.
      if (!layer || factor == 0 || !r) break;
      RectF dst = {r->x.anim, r->y.anim, r->x.anim + r->width.anim, r->y.anim + r->height.anim};
      Sprite3D_setDestRect(layer, &dst);
      if (r->fill) Sprite3D_setColor(layer, r->fill->current);
      SVGNode_applyClipPath(node, r->clipPath);
      SVGNode_applyFilters(layer, r->filter);
      break;
    }
    case SVG_NODE_TEXT: {
      auto* r = static_cast<SVGTextRecord*>(node->attributes);
      if (!layer || !r) break;
      Affine move, m;
      Affine_translate(&move, r->x.anim + r->dx.anim, r->y.anim + r->dy.anim);
      // The offset acts before the transform: x = 10 and dx = 2 under a scale of 2 put the text's
      // origin at 24, not at 12.
      Affine_multiply(&m, &move, &r->transform.anim);
      setLayerMatrix(layer, &m);
      break;
    }
    case SVG_NODE_AUDIO: applyAudio(node); break;
    case SVG_NODE_CIRCLE: {
      auto* r = static_cast<SVGCircleRecord*>(node->attributes);
      if (!layer || factor == 0 || !r) break;
      RectF dst = {r->cx.anim - r->r.anim, r->cy.anim - r->r.anim, r->cx.anim + r->r.anim, r->cy.anim + r->r.anim};
      Sprite3D_setDestRect(layer, &dst);
      break;
    }
    case SVG_NODE_RICHTEXT: Hook_call(WidgetsServices_get(), &WidgetsServices::widgetApply, node, factor); break;
    case SVG_NODE_MOVIE:
      if (auto* r = static_cast<SVGMovieRecord*>(node->attributes)) SVGNode_applyClipPath(node, r->clipPath);
      break;
    default: break;
  }
}

}  // namespace

// --- Walks and evaluation ---------------------------------------------------------------------------------

void SVGNode_evaluate(SVGNode* node) {
  if (node) evaluateAt(node, node->state ? node->state->time : 0);
}

// Visits parents before children, computing animated values and recording mask carriers. The apply
// walk reads both, so this walk has to be finished first. An element without a node is passed
// through and its children are still visited.
void SVGNode_timeWalk(XmlNode* element, SVGLayerState* state, XmlNode* carrier) {
  if (!element) return;
  if (SVGNode* node = SVGNode_fromElement(element)) {
    // Definitions are skipped with all they contain; what a use shows is reached through its
    // record's instance below.
    if (node->type == SVG_NODE_DEFS) return;
    // The nearest mask wins: an element that names one replaces the inherited carrier for itself
    // and its subtree, including a use's instance and a text's glyphs.
    if (maskOf(node)) carrier = element;
    node->maskCarrier = carrier;
    float t = state ? state->time : 0;
    evaluateAt(node, t);
    switch (node->type) {
      case SVG_NODE_USE:
        if (auto* r = static_cast<SVGUseRecord*>(node->attributes)) SVGNode_timeWalk(r->instance, state, carrier);
        break;
      case SVG_NODE_INCLUDE: Hook_call(WidgetsServices_get(), &WidgetsServices::widgetTime, node, t); break;
      case SVG_NODE_TEXT: {
        TimeArgs args{state, carrier};
        forEachGlyph(node, [](XmlNode* glyph, void* user) {
          auto* a = static_cast<TimeArgs*>(user);
          SVGNode_timeWalk(glyph, a->state, a->carrier);
        }, &args);
        break;
      }
      default: break;
    }
  }
  for (size_t i = 0; i < element->children.size(); ++i) SVGNode_timeWalk(element->children[i], state, carrier);
}

namespace {

const SmilTiming* timingOf(const SVGNode* node) {
  if (!node->attributes) return nullptr;
  switch (node->type) {
    case SVG_NODE_ANIMATE: return &static_cast<SmilAnimate*>(node->attributes)->timing;
    case SVG_NODE_ANIMATE_TRANSFORM: return &static_cast<SmilTransform*>(node->attributes)->timing;
    case SVG_NODE_ANIMATE_MOTION: return &static_cast<SmilMotion*>(node->attributes)->timing;
    default: return nullptr;
  }
}

// Whether an animation can change what its target (the parent element) shows: the transform
// animations need a target with a transform, the attribute animations a target that animates
// attributes (a path, for one, has neither: its animations change no pixel).
bool animationTakes(const XmlNode* animation, const SVGNode* node) {
  SVGNode* target = SVGNode_fromElement(animation->parent);
  if (!target) return false;
  if (node->type == SVG_NODE_ANIMATE) return target->ops && target->ops->animate;
  return transformOf(target) != nullptr;
}

}  // namespace

// Tells whether nothing under element will change by itself from time t on, and gathers flags and
// base values into digest on the way. The walk stops at the first thing that moves, so the digest
// is complete only when the result is true. With unseen set, running animations do not count as
// movement.
bool SVGNode_restsFrom(XmlNode* element, float t, bool unseen, FrameLayerStateDigest* digest) {
  if (!element) return true;
  if (SVGNode* node = SVGNode_fromElement(element)) {
    if (node->type == SVG_NODE_DEFS) return true;
    switch (node->type) {
      case SVG_NODE_INCLUDE:
        digest->add(node->flags);
        if (!SVGLayer_includedRest(node->layer, unseen, digest)) return false;
        break;
      case SVG_NODE_AUDIO:
      // These types count as moving whatever their timing, even when unseen, so a single one
      // outside defs makes the whole result false.
      case SVG_NODE_MOVIE:
      case SVG_NODE_EFFECT:
      case SVG_NODE_RASTER_SCROLL:
      case SVG_NODE_WATER: return false;
      default: break;
    }
    // An animation prevents rest only if it could be seen, is active, has not settled at its local
    // time and has a target that takes it. At t = 5 with a beginOffset of 2, the timing is asked
    // about 3.
    if (const SmilTiming* timing = timingOf(node);
        timing && !unseen && (node->flags & SVG_FLAG_ACTIVE) && !SmilTiming_settled(timing, t - node->beginOffset) &&
        animationTakes(element, node))
      return false;
    // In one piece (a node of a type without a primary value always adds 0 there).
    struct {
      uint32_t type, flags;
      float beginOffset, opacity;
    } seen{node->type, node->flags, node->beginOffset, 0.0f};
    if (SVGAnimFloat* opacity = node->ops && node->ops->primary ? node->ops->primary(node) : nullptr)
      seen.opacity = opacity->base;
    digest->add(seen);
    if (SVGTransformRecord* transform = transformOf(node)) digest->add(transform->base);
    if (node->type == SVG_NODE_USE) {
      auto* r = static_cast<SVGUseRecord*>(node->attributes);
      if (r && !SVGNode_restsFrom(r->instance, t, unseen, digest)) return false;
    } else if (node->type == SVG_NODE_TEXT && node->layer) {
      for (int i = 0, count = SVGText_glyphCount(node->layer); i < count; ++i)
        if (!SVGNode_restsFrom(SVGText_glyphAt(node->layer, i), t, unseen, digest)) return false;
    }
  }
  for (XmlNode* child : element->children)
    if (!SVGNode_restsFrom(child, t, unseen, digest)) return false;
  return true;
}

// Pushes the values left by the time walk and follows the same paths, through a use's instance and
// a text's glyphs. The two walks must be kept in step: an element reached by this one alone would
// be applied with values that were not brought up to date.
void SVGNode_applyWalk(XmlNode* element, float factor) {
  if (!element) return;
  if (SVGNode* node = SVGNode_fromElement(element)) {
    if (node->type == SVG_NODE_DEFS) return;
    // Opacity multiplies down the tree: a group at 0.5 around a rect at 0.5 gives the rect a
    // factor of 0.25. The product goes to the type step only, while the layer's alpha is set from
    // the node's own opacity.
    factor *= SVGNode_getOpacity(node);
    SVGNode_apply(node, factor);
    if (node->type == SVG_NODE_USE) {
      if (auto* r = static_cast<SVGUseRecord*>(node->attributes)) SVGNode_applyWalk(r->instance, factor);
    } else if (node->type == SVG_NODE_TEXT) {
      ApplyArgs args{factor};
      forEachGlyph(node, [](XmlNode* glyph, void* user) {
        SVGNode_applyWalk(glyph, static_cast<ApplyArgs*>(user)->factor);
      }, &args);
    }
  }
  for (size_t i = 0; i < element->children.size(); ++i) SVGNode_applyWalk(element->children[i], factor);
}

void SVGNode_apply(SVGNode* node, float factor) {
  if (!node) return;
  int visibility = SVGNode_getVisibility(node);
  if (FrameLayer* layer = node->layer) {
    // The shown flag and the visibility property act separately: the flag switches the layer
    // itself, while visibility 2 (hidden) brings the alpha to 0 and other values leave the opacity
    // in force.
    FrameLayer_SetVisible(layer, (node->flags & SVG_FLAG_SHOWN) ? 1 : 0);
    FrameLayer_setAlpha(layer, visibility == 2 ? 0.0f : SVGNode_getOpacity(node));
    // A glyph's matrix is its place in the text, and a text's own case below sets its whole
    // matrix: setting the transform alone first would change the layer twice in every
    // evaluation, so an unchanged text would have its frame drawn again each time.
    const bool ownMatrix = node->type == SVG_NODE_GLYPH || (node->type == SVG_NODE_TEXT && node->attributes);
    if (!ownMatrix) {
      Affine m;
      if (SVGTransformRecord* t = transformOf(node)) m = t->anim;
      else Affine_identity(&m);
      setLayerMatrix(layer, &m);
    }
  }
  // Stands outside the layer test because a node without a layer can still have work to do: an
  // audio element needs only its sound.
  applyByType(node, factor);
}

// Gives 1 to 4 for the words in table order, 4 also for an empty or absent property, which thus
// counts as inherit, and 0 for an unknown word. SVGNode_apply tests for 2, so the table must keep
// its order.
int SVGNode_getVisibility(SVGNode* node) {
  SVGAnimString* v = node && node->ops && node->ops->visibility ? node->ops->visibility(node) : nullptr;
  const char16_t* text = v ? StrPool_text(v->anim) : u"";
  if (!*text) return 4;
  static const char16_t* const kWords[] = {u"visible", u"hidden", u"collapse", u"inherit"};
  for (int i = 0; i < 4; ++i)
    if (U16_ICmp(text, kWords[i]) == 0) return i + 1;
  return 0;
}

void SVGNode_applyAudioVolume(SVGNode* node) {
  if (!node || node->type != SVG_NODE_AUDIO || !node->sound || !node->attributes) return;
  auto* r = static_cast<SmilAudio*>(node->attributes);
  auto volume = [](int kind) { return Config_getVolume(SoundKind_Key(0, kind)); };
  const char16_t* kind = StrPool_text(r->volumeKind);
  int result;
  if (U16_ICmp(kind, u"bgm") == 0) {
    result = volume(0);
  } else if (U16_ICmp(kind, u"se") == 0) {
    result = volume(1);
  } else if (U16_ICmp(kind, u"voice") == 0) {
    result = volume(2);
  } else {
    // Without a known kind the file name decides: for sound/v_012.ogg the part after the last
    // slash or backslash is v_012.ogg, and its v_ start selects the same volume as voice.
    std::u16string_view file(XmlNode_getAttr(node->element, u"xlink:href"));
    size_t slash = file.find_last_of(u"/\\");
    if (slash != std::u16string_view::npos) file.remove_prefix(slash + 1);
    // Other files get volume 3 scaled by volume 8 as a percentage, with the fraction cut off: 75
    // scaled by 50 gives 37.
    if (file.substr(0, 2) == u"v_") result = volume(2);
    else result = static_cast<int>(static_cast<float>(volume(8)) / 100.0f * static_cast<float>(volume(3)));
  }
  SoundRes_setVolume(node->sound, result);
}

// --- Clip paths, filters and blends -------------------------------------------------------------------------

void SVGNode_animatedMatrix(const XmlNode* element, Affine* out) {
  // When ops offers no transform, a clipPath's is taken from its record. An element without either
  // yields the identity, so callers can multiply up a chain of parents without testing each one.
  SVGNode* node = SVGNode_fromElement(element);
  SVGTransformRecord* t = transformOf(node);
  if (!t && node && node->type == SVG_NODE_CLIP_PATH && node->attributes)
    t = &static_cast<SVGClipRecord*>(node->attributes)->transform;
  if (t) *out = t->anim;
  else Affine_identity(out);
}

// Builds the clip from the clipPath's rect child and the current animated matrices. A null or
// unusable clipPath returns early and leaves the layer's present clip as it is.
void SVGNode_applyClipPath(SVGNode* node, const XmlNode* clipPath) {
  SVGNode* clipNode = SVGNode_fromElement(clipPath);
  if (!node || !node->layer || !clipNode || clipNode->type != SVG_NODE_CLIP_PATH || !clipNode->attributes) return;
  auto* clip = static_cast<SVGClipRecord*>(clipNode->attributes);
  SVGNode* shape = SVGNode_fromElement(clip->rect);
  if (!shape) return;  // a clipPath without a rect child lies outside what the clip step handles
  // Value-initialised so that fields the code below leaves alone have fixed contents; the memcmp
  // at the end compares the whole block.
  FrameLayerClip block{};
  if (clip->units.kind == SVG_UNITS_USER_SPACE) {
    Affine r, step;
    Affine_identity(&r);
    // Runs from the rect outwards up to and including the clipPath, each outer matrix acting after
    // the inner ones.
    for (const XmlNode* e = clip->rect; e; e = e->parent) {
      SVGNode_animatedMatrix(e, &step);
      Affine_multiply(&r, &r, &step);
      if (e == clipPath) break;
    }
    // The clipped node and its ancestors follow, so the clip moves with the node: x = 1 under a
    // clipPath shift of 5 and a node scale of 2 lands at 12. The world matrix of the document's
    // owner layer acts last.
    for (const XmlNode* e = node->element; e; e = e->parent) {
      SVGNode_animatedMatrix(e, &step);
      Affine_multiply(&r, &r, &step);
    }
    D3DXMATRIX world;
    Affine_toMatrix4(&block.matrix, &r);
    if (node->state && node->state->owner) {
      FrameLayer_worldMatrix(node->state->owner, &world);
      D3DXMatrixMultiply(&block.matrix, &block.matrix, &world);
    }
  }
  float bounds[4] = {0, 0, 0, 0};
  if (shape->ops && shape->ops->bounds) shape->ops->bounds(shape, bounds);
  std::memcpy(block.rect, bounds, sizeof block.rect);
  FrameLayer* layer = node->layer;
  if (layer->clip && std::memcmp(layer->clip, &block, sizeof block) == 0) return;  // unchanged: no redraw
  FrameLayer_setClip(layer, &block);
}

// Sends raster scroll and water children to the sprite in document order and passes over other
// primitives. A null filter makes no call, so it does not clear a distortion set before.
void SVGNode_applyFilters(FrameLayer* layer, const XmlNode* filter) {
  if (!layer || !filter) return;
  for (const XmlNode* child : filter->children) {
    SVGNode* primitive = SVGNode_fromElement(child);
    if (!primitive || !primitive->attributes) continue;
    if (primitive->type == SVG_NODE_RASTER_SCROLL) {
      auto* r = static_cast<SVGRasterScrollRecord*>(primitive->attributes);
      Sprite3D_setWave(layer, r->amp.anim, r->cycle.anim, r->phase.anim);
    } else if (primitive->type == SVG_NODE_WATER) {
      auto* r = static_cast<SVGWaterRecord*>(primitive->attributes);
      Sprite3D_setGrid(layer, r->ox.anim, r->oy.anim);
    }
  }
}

// Only the first feBlend child counts, since the loop returns after it. A mode that is not in the
// table makes no call, so the element keeps the blend mode it had.
void SVGNode_applyBlend(XmlNode* element, const XmlNode* filter) {
  if (!element || !filter) return;
  for (const XmlNode* child : filter->children) {
    if (!nameIs(child, u"feBlend")) continue;
    struct Mode {
      const char16_t* name;
      int mode;
    };
    static const Mode kModes[] = {{u"screen", 2}, {u"multiply", 3}, {u"exclusion", 4}, {u"add", 5},
                                  {u"sub", 6},    {u"max", 7},      {u"min", 8}};
    const char16_t* mode = XmlNode_getAttr(child, u"mode");
    for (const Mode& m : kModes)
      if (U16_ICmp(mode, m.name) == 0) SVGNode_setBlendMode(element, m.mode);
    return;
  }
}
