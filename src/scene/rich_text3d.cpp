// The RICHTEXT3D layer class. Sections: data and lock; layout; drawing; slots; operations.
#include "scene/rich_text3d.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "anim/tweener.h"
#include "base/debug_opt.h"
#include "format/msg_text.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/special_draws.h"
#include "resource/dib_res.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_cache.h"
#include "resource/res_man.h"
#include "resource/rich_string.h"
#include "resource/text_image.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "scene/resource_draws.h"
#include "scene/scene_hooks.h"

namespace {

constexpr int kEventDeviceReset = 102;
constexpr char16_t kBar = 0x2015;

// ---- data and lock ------------------------------------------------------------------------------

struct RichTextData {
  // Comes from WStr_DupLocked in RichText3D_setText and goes back through std::free in clear, so a
  // new way of filling it has to match that free.
  char16_t* text = nullptr;  // owned message string; null: empty
  std::u16string face;       // empty: the system font
  int size = 20;
  uint32_t colour = 0xFFFFFFFF;  // red in the low byte
  int alignment = 0;
  int style = 0;
  RECT rect = {0, 0, 0, 0};
  RECT bounds = {0, 0, 0, 0};
  // Runs parallel to images: entry i of both describes glyph i, and glyphCount is the length the
  // draw and bounds loops trust for the two.
  std::vector<RichGlyph> glyphs;
  std::vector<Resource*> images;  // one reference each, null where none could be opened
  int glyphCount = 0;
  float offset[3] = {0, 0, 0};
  uint32_t outline = 0;
  float progress = 1.0f;
  int first = 0;
  int end = 0;
  float fontScale = 1.0f;
};

// The lock has to be recursive: RichText3D_relayout takes it in withData and format then takes it
// again on the same thread.
struct ClassState {
  RecursiveLock lock;
  int formats = 0;  // layouts since start, for the log
};

// The state is allocated once and not deleted, so a layer torn down late in process exit still
// finds a working lock.
ClassState& cls() {
  static ClassState* s = new ClassState;
  return *s;
}

using Guard = std::lock_guard<RecursiveLock>;

int onCreate(FrameLayer* layer);

// The address of onCreate serves as the class mark. A null layer, a layer of another class or one
// already destroyed gives null, which turns the operations below into no-ops or neutral answers.
RichTextData* dataOf(FrameLayer* layer) {
  return layer && layer->cls && layer->cls->onCreate == onCreate ? static_cast<RichTextData*>(layer->data) : nullptr;
}

void releaseImages(std::vector<Resource*>& images) {
  for (Resource* r : images) Resource_release(r);
  images.clear();
}

// Drops the content but keeps the settings (face, size, colours, rectangle, range), so a layer can
// be given new text without being set up again.
void clear(RichTextData* d) {
  std::free(d->text);
  d->text = nullptr;
  d->glyphs.clear();
  d->glyphCount = 0;
  releaseImages(d->images);
}

// ---- layout -------------------------------------------------------------------------------------

// Lays the text out at the layer's on-screen scale and opens the glyph images; the images held
// before are released only after the new ones are open, so shared ones stay cached.
void format(FrameLayer* layer, RichTextData* d) {
  Guard g(cls().lock);
  std::vector<Resource*> old;
  old.swap(d->images);
  d->glyphs.clear();
  d->glyphCount = 0;
  float sx = 1, sy = 1;
  // Only sy is used, for the pixel size of the glyph images; the layout itself stays in the
  // layer's own units.
  Layer_getScreenScale(layer, &sx, &sy);
  RECT box = d->rect;
  box.right -= 2;  // room for the outline
  box.bottom -= 2;
  std::u16string face = d->face.empty() ? std::u16string(FontList_getSystemFont()) : d->face;
  int n = d->text ? MsgText_VisibleLength(d->text) : 0;
  if (n > 0) {
    DebugLog(u"RichString_Format (%d) %d\r\n", n, ++cls().formats);
    // n goes into RichString_draw as the capacity of this array and comes back as the number of
    // glyphs laid out; the array is then cut to that number.
    d->glyphs.resize(size_t(n));
    MsgText_Lock();
    VX_FONT* font = Font_create(d->size, face.c_str());
    VX_DC* context = FontDC_create(font);
    FontDC_selectFont(context, font);
    RichString_setScale(d->fontScale);
    RichString_begin(context, d->alignment, d->size, d->colour, face.c_str(), d->style);
    n = RichString_draw(context, d->text, &box, d->glyphs.data(), n, &d->bounds);
    RichString_end(context);
    // The context still has the font selected, so it goes first and the font reference after it.
    FontDC_destroy(context);
    Font_release(font);
    MsgText_Unlock();
    d->glyphs.resize(size_t(n));
    // The images are made in the face the text was measured in.
    int fontIndex = FontList_find(face.c_str());
    d->images.resize(size_t(n), nullptr);
    for (int i = 0; i < n; i++) {
      const RichGlyph& glyph = d->glyphs[size_t(i)];
      if (glyph.character == 6) {
        Resource* picture = ExtChar_image(glyph.exChar);
        // releaseImages gives back one reference per entry, so the picture needs one of its own
        // here, while the reference from TextTex_open is stored as it comes.
        Resource_addRef(picture);
        d->images[size_t(i)] = picture;
      } else {
        char16_t one[2] = {glyph.character, 0};
        // Rounded up so the image is not smaller than the glyph on screen: size 20 at a screen
        // scale of 1.28 and glyph scale 1 gives 25.6, so 26.
        int size = int(std::ceil(float(glyph.size) * sy * glyph.scale));
        d->images[size_t(i)] = TextTex_open(one, size, fontIndex, 0);
      }
    }
    // Set only once both arrays are filled; an empty text leaves it at 0, and onDraw and onBounds
    // then return early.
    d->glyphCount = n;
  }
  releaseImages(old);
  // Also needed when the text became empty, so that the old glyphs leave the screen.
  Render_invalidate();
}

// ---- drawing ------------------------------------------------------------------------------------

RectF toRectF(const RECT& r) {
  return {float(r.left), float(r.top), float(r.right), float(r.bottom)};
}

// Swaps red and blue and forces full alpha, as layout colours keep red in the low byte: 0x00112233
// becomes 0xFF332211.
uint32_t argbOf(uint32_t rgbLowRed) {
  return 0xFF000000u | (rgbLowRed & 0xFF) << 16 | (rgbLowRed & 0xFF00) | (rgbLowRed >> 16 & 0xFF);
}

// Frames the layout rectangle in red and the laid-out bounds in yellow, then each cell by its
// reveal state: red before first, green inside the range, blue from end on.
void drawDebug(const RichTextData* d) {
  RectF r = toRectF(d->rect);
  Render_drawRectOutline(&r, 0xFFFF0000);
  r = toRectF(d->bounds);
  Render_drawRectOutline(&r, 0xFFFFFF00);
  for (int i = 0; i < d->glyphCount; i++) {
    uint32_t colour = i < d->first ? 0xFFFF0000 : i < d->end ? 0xFF00FF00 : 0xFF0000FF;
    r = toRectF(d->glyphs[size_t(i)].cell);
    Render_drawRectOutline(&r, colour);
  }
}

// ---- slots --------------------------------------------------------------------------------------

int onCreate(FrameLayer* layer) {
  layer->data = new RichTextData();
  return 1;
}

// Holding the lock makes a running draw or setter finish before the data goes. Nulling the pointer
// makes dataOf answer null afterwards.
void onDestroy(FrameLayer* layer) {
  Guard g(cls().lock);
  auto* d = static_cast<RichTextData*>(layer->data);
  if (!d) return;
  clear(d);
  delete d;
  layer->data = nullptr;
}

void onEvent(FrameLayer* layer, int code, intptr_t, void*) {
  if (code == kEventDeviceReset) RichText3D_relayout(layer);
}

// Holds the class lock for the whole pass, so glyphs and images can't be swapped by a relayout
// halfway through. The early return comes before the clip is set, so a clip set here is always
// taken off at the end.
void onDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  Guard g(cls().lock);
  RichTextData* d = dataOf(layer);
  if (!d || d->glyphCount == 0) return;
  if (context->clip) {
    RectF clip{context->clip->rect[0], context->clip->rect[1], context->clip->rect[2], context->clip->rect[3]};
    Render_setClip(&clip, &context->clip->matrix);
  }
  D3DXMATRIX move, world;
  D3DXMatrixTranslation(&move, d->offset[0], d->offset[1], d->offset[2]);
  // The offset is multiplied in before the layer's world matrix, so it counts in the layer's own
  // units and follows its scale and rotation.
  D3DXMatrixMultiply(&world, &move, &context->world);
  Render_setTransform(D3DTS_WORLD, &world);
  if (DebugOpt_getDrawDebug()) drawDebug(d);
  // Placed after the debug frames so the glyphs start from the default states whether or not the
  // frames were drawn.
  Render_setDefaultStates();
  float overlap = Scene_textOverlap();
  for (int i = 0; i < d->glyphCount; i++) {
    Resource* image = d->images[size_t(i)];
    if (!image) continue;
    float fade = RichText3D_fade(i, d->first, d->end, d->progress, overlap);
    // Truncates: a layer alpha of 0.5 and a fade of 0.5 give 63.75, so 63. A glyph that comes to 0
    // is skipped before its image is waited for.
    auto alpha = static_cast<uint32_t>(context->alpha * 255.0f * fade);
    if (alpha == 0) continue;
    uint32_t factor = alpha << 24 | 0xFFFFFF;
    const RichGlyph& glyph = d->glyphs[size_t(i)];
    Render_setTextOutlineColor(Color_modulate(d->outline, factor));
    Render_setTextColor(Color_modulate(argbOf(glyph.colour), factor));
    if (Resource_loadWait(image))
      RichText3D_drawGlyphStyled(&glyph, image, uint32_t(RichText3D_junction(d->glyphs.data(), d->glyphCount, i)));
  }
  if (context->clip) Render_setClip(nullptr, nullptr);
}

// Where the draw slot can reach: each glyph's box with its outline copies (up to 2 pixels right
// and down), a slanted glyph leaning right by its height at 15 degrees (and a pixel left below its
// baseline), all moved by the offsets; the debug frames when they are drawn.
void onBounds(FrameLayer* layer, FrameLayerBounds* bounds) {
  Guard g(cls().lock);
  RichTextData* d = dataOf(layer);
  if (!d || d->glyphCount == 0) return;
  RectF reach{};
  for (int i = 0; i < d->glyphCount; i++) {
    if (!d->images[size_t(i)]) continue;
    const RichGlyph& glyph = d->glyphs[size_t(i)];
    RectF r = toRectF(glyph.ink);
    r.right += 2;
    r.bottom += 2;
    if (glyph.style & TEXT_STYLE_SLANT) {
      // The tangent of 15 degrees is about 0.268, rounded up here. An ink box 30 high has grown to
      // 32 with the outline, so it reaches 8.64 further right.
      r.right += 0.27f * (r.bottom - r.top);
      r.left -= 1;
    }
    Rect_union(&reach, &reach, &r);
  }
  if (DebugOpt_getDrawDebug()) {
    RectF frame = toRectF(d->rect), covered = toRectF(d->bounds);
    Rect_union(&reach, &reach, &frame);
    Rect_union(&reach, &reach, &covered);
    for (int i = 0; i < d->glyphCount; i++) {
      RectF cell = toRectF(d->glyphs[size_t(i)].cell);
      Rect_union(&reach, &reach, &cell);
    }
    reach.right += 1;
    reach.bottom += 1;
  }
  // An empty reach leaves the caller's rectangle untouched.
  if (!(reach.left < reach.right) || !(reach.top < reach.bottom)) return;
  // Works on a copy because the offset has to go into the world matrix; only the resulting
  // rectangle is copied back.
  FrameLayerBounds moved = *bounds;
  D3DXMATRIX move;
  D3DXMatrixTranslation(&move, d->offset[0], d->offset[1], d->offset[2]);
  D3DXMatrixMultiply(&moved.world, &move, &bounds->world);
  FrameLayer_boundRect(layer, &moved, reach);
  std::memcpy(bounds->rect, moved.rect, sizeof bounds->rect);
}

// Runs fn on the layer's data under the class lock.
template <class F>
void withData(FrameLayer* layer, F fn) {
  Guard g(cls().lock);
  if (RichTextData* d = dataOf(layer)) fn(d);
}

// Stores value and asks for the next frame when it changed.
template <class T>
void storeShown(T& field, const T& value) {
  if (field == value) return;
  field = value;
  Render_invalidate();
}

}  // namespace

// ---- operations ---------------------------------------------------------------------------------

void RichText3D_register() {
  // The lookup and the registration share one hold of the lock, so two threads creating their
  // first layers can't both register the class.
  Guard g(cls().lock);
  if (FrameLayer_findClass(u"RICHTEXT3D")) return;
  FrameLayerClass c{};
  std::memcpy(c.name, u"RICHTEXT3D", sizeof(u"RICHTEXT3D"));
  c.onCreate = onCreate;
  c.onDestroy = onDestroy;
  c.onEvent = onEvent;
  c.onDraw = onDraw;
  c.onBounds = onBounds;
  FrameLayer_registerClass(&c);
}

FrameLayer* RichText3D_create(int id, FrameLayer* parent) {
  RichText3D_register();
  return FrameLayer_create(u"RICHTEXT3D", id, parent);
}

// The range is reset to the whole text but the progress is kept: after a finished reveal, with
// progress at 1, the new text shows at once unless the caller sets the progress back.
void RichText3D_setText(FrameLayer* layer, const char16_t* text) {
  withData(layer, [&](RichTextData* d) {
    clear(d);
    d->text = WStr_DupLocked(text);
    d->first = 0;
    d->end = d->text ? MsgText_VisibleLength(d->text) : 0;
    format(layer, d);
  });
}

// The pointer is to the layer's own string, good until the next RichText3D_setText or the layer's
// destruction; the lock is already released when the caller reads it.
const char16_t* RichText3D_getText(FrameLayer* layer) {
  Guard g(cls().lock);
  RichTextData* d = dataOf(layer);
  return d && d->text ? d->text : u"";
}

void RichText3D_setFontName(FrameLayer* layer, const char16_t* face) {
  withData(layer, [&](RichTextData* d) {
    const char16_t* name = face ? face : u"";
    if (U16_ICmp(d->face.c_str(), name) == 0) return;
    d->face = name;
    format(layer, d);
  });
}

void RichText3D_setFontSize(FrameLayer* layer, int size) {
  withData(layer, [&](RichTextData* d) {
    if (d->size == size) return;
    d->size = size;
    format(layer, d);
  });
}

// Stored with red in the low byte: 0xFF336699 becomes 0x00996633. A new layout is needed because
// each glyph carries its own colour, taken from this one as the layout's starting colour.
void RichText3D_setTextColor(FrameLayer* layer, uint32_t argb) {
  uint32_t colour = (argb >> 16 & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16;
  withData(layer, [&](RichTextData* d) {
    if (d->colour == colour) return;
    d->colour = colour;
    format(layer, d);
  });
}

uint32_t RichText3D_getTextColor(FrameLayer* layer) {
  Guard g(cls().lock);
  RichTextData* d = dataOf(layer);
  uint32_t c = d ? d->colour : 0;
  return (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
}

uint32_t RichText3D_getOutlineColor(FrameLayer* layer) {
  Guard g(cls().lock);
  RichTextData* d = dataOf(layer);
  return d ? d->outline : 0;
}

// Only stores, like the alignment, style and font scale setters, so several can be changed before
// one RichText3D_relayout.
void RichText3D_setRect(FrameLayer* layer, const RECT* rect) {
  if (rect) withData(layer, [&](RichTextData* d) { d->rect = *rect; });
}

void RichText3D_setAlignment(FrameLayer* layer, int alignment) {
  withData(layer, [&](RichTextData* d) { d->alignment = alignment; });
}

void RichText3D_setStyle(FrameLayer* layer, int style) {
  withData(layer, [&](RichTextData* d) { d->style = style; });
}

// Leaves the other style bits alone, whereas a later RichText3D_setStyle overwrites this bit too.
void RichText3D_setFlag1(FrameLayer* layer, int on) {
  withData(layer, [&](RichTextData* d) { d->style = on ? d->style | 1 : d->style & ~1; });
}

void RichText3D_setFontScale(FrameLayer* layer, float scale) {
  withData(layer, [&](RichTextData* d) { d->fontScale = scale; });
}

void RichText3D_setOutlineColor(FrameLayer* layer, uint32_t argb) {
  withData(layer, [&](RichTextData* d) { storeShown(d->outline, argb); });
}

void RichText3D_setProgress(FrameLayer* layer, float progress) {
  withData(layer, [&](RichTextData* d) { storeShown(d->progress, progress); });
}

// The three values change under one hold of the lock, so a frame can't see a mix of old and new
// offsets.
void RichText3D_setOffsets(FrameLayer* layer, float x, float y, float z) {
  withData(layer, [&](RichTextData* d) {
    storeShown(d->offset[0], x);
    storeShown(d->offset[1], y);
    storeShown(d->offset[2], z);
  });
}

// The values aren't checked against the glyph count; they are only compared with glyph indices in
// RichText3D_fade and drawDebug, never used as an index.
void RichText3D_setRange(FrameLayer* layer, int first, int end) {
  withData(layer, [&](RichTextData* d) {
    storeShown(d->first, first);
    storeShown(d->end, end);
  });
}

void RichText3D_relayout(FrameLayer* layer) {
  withData(layer, [&](RichTextData* d) { format(layer, d); });
}

int RichText3D_glyphCount(FrameLayer* layer) {
  Guard g(cls().lock);
  RichTextData* d = dataOf(layer);
  return d ? d->glyphCount : 0;
}

void RichText3D_addCache(FrameLayer* layer) {
  if (Tweener_isSkipping()) return;  // nothing is loaded ahead while skipping
  withData(layer, [&](RichTextData* d) {
    for (Resource* image : d->images) {
      if (!ResourceCache_request(image)) continue;
      // A character image carries its text itself, while an external-character picture is logged
      // by the name in its resource key.
      const char16_t* text = Resource_typeId(image) == ResourceTypeIds().textTex
                                 ? TextTex_text(image)
                                 : static_cast<const TextureKey*>(Resource_key(image))->name;
      DebugLog(u"addCache : '%s'\r\n", text);
    }
  });
}

void RichText3D_drawGlyph(const RichGlyph* glyph, Resource* image) {
  if (!glyph) return;
  int w = 0, h = 0;
  ImageRes_size(image, &w, &h);
  RectF dst = toRectF(glyph->ink), src{0, 0, float(w), float(h)};
  Render_drawTextRes(&dst, &src, image);
}

void RichText3D_drawGlyphStyled(const RichGlyph* glyph, Resource* image, uint32_t style) {
  if (!glyph) return;
  int w = 0, h = 0;
  ImageRes_size(image, &w, &h);
  RectF dst = toRectF(glyph->ink), src{0, 0, float(w), float(h)};
  Render_drawTextResStyled(&dst, &src, image, style | glyph->style);
}

// Looks only at the direct neighbours: three bars in a row give 1, 2, 3 and two give 1, 3. onDraw
// passes the result on as extra style bits.
int RichText3D_junction(const RichGlyph* glyphs, int count, int i) {
  if (!glyphs || i < 0 || i >= count || glyphs[i].character != kBar) return 0;
  bool before = i > 0 && glyphs[i - 1].character == kBar;
  bool after = i + 1 < count && glyphs[i + 1].character == kBar;
  if (after) return before ? 2 : 1;
  return before ? 3 : 0;
}

// With 4 glyphs and overlap 0.5, span is 2.5 and each window is 1 / 2.5 = 0.4 wide, starting at 0,
// 0.2, 0.4 and 0.6, so the last ends exactly at 1. At progress 0.5 the glyphs stand at 1, 0.75,
// 0.25 and 0.
float RichText3D_fade(int i, int first, int end, float progress, float overlap) {
  if (i < first) return 1;
  // Past this test first <= i < end holds, so n is at least 1 and the divisions below are sound
  // even for an empty or reversed range.
  if (i >= end) return 0;
  if (progress >= 1) return 1;
  double n = end - first, gain = 1.0 - overlap;
  double span = (n - 1) * gain + 1;
  // With 4 glyphs and overlap 1.5, gain is -0.5 and span -0.5; the reset gives each glyph the
  // window from 0 to 1.
  if (span <= 0) {  // overlaps above 1: the whole range fades together, as with overlap 1
    gain = 0;
    span = 1;
  }
  double slot = 1.0 / n, stretch = n / span;
  double start = (i - first) * slot * gain * stretch, width = slot * stretch;
  if (progress <= start) return 0;
  return float(std::min(1.0, (progress - start) / width));
}
