// The "SVGPath" and "SVGLine" layer classes: path data and single lines drawn as coloured lines
// on the device. The text class lives in svg_text_layer.cpp, the group class in svg_group.cpp.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "base/rect.h"
#include "platform/debug_log.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "scene/frame_layer.h"
#include "svg/spline.h"
#include "svg/svg_element_layers.h"
#include "svg/svg_records.h"

namespace {

struct PathData {
  const SVGPathData* data = nullptr;  // the element's, not owned
  uint32_t colour = 0;                // 0xAABBGGRR
};

struct LineData {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint32_t colour = 0;  // 0xAABBGGRR
};

// The device colour (ARGB) of a stroke word held as 0xAABBGGRR.
uint32_t deviceColour(uint32_t abgr) {
  return (abgr & 0xFF00FF00u) | (abgr & 0xFFu) << 16 | (abgr >> 16 & 0xFFu);
}

// The colour comes from the vertex alone while the lines draw; the stage goes back to
// modulating texture and vertex colour afterwards.
class VertexColourStage {
public:
  explicit VertexColourStage(const FrameLayerDrawContext* context) {
    Render_setTransform(D3DTS_WORLD, &context->world);
    Render_setTexture(0, nullptr);
    Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Render_setRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    Render_setTextureStage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    Render_setTextureStage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    Render_setTextureStage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    Render_setTextureStage(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    Render_setTextureStage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  }
  ~VertexColourStage() {
    Render_setTextureStage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    Render_setTextureStage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Render_setTextureStage(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    Render_setTextureStage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  }
  VertexColourStage(const VertexColourStage&) = delete;
  VertexColourStage& operator=(const VertexColourStage&) = delete;
};

struct LineColour {
  uint32_t argb;
};

void drawLine(void* user, float x0, float y0, float x1, float y1) {
  uint32_t c = static_cast<LineColour*>(user)->argb;
  Render_drawColorLine(x0, y0, 0, c, x1, y1, 0, c);
}

// The create and destroy slots of a class whose private data is a T.
template <class T>
int createData(FrameLayer* layer) {
  layer->data = new (std::nothrow) T;
  if (!layer->data) DebugLog(u"! %s: out of memory\n", layer->cls->name);
  return 1;
}

template <class T>
void destroyData(FrameLayer* layer) {
  delete static_cast<T*>(layer->data);
  layer->data = nullptr;
}

// --- SVGPath --------------------------------------------------------------------------------------

// A path's lines gathered for one draw of a line list, which draws each as a draw of its own would.
struct LineList {
  uint32_t argb;
  std::vector<VertexColour>* vertices;
};

void addLine(void* user, float x0, float y0, float x1, float y1) {
  auto* list = static_cast<LineList*>(user);
  list->vertices->push_back({x0, y0, 0, list->argb});
  list->vertices->push_back({x1, y1, 0, list->argb});
}

void pathDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  auto* d = static_cast<PathData*>(layer->data);
  if (!d || !d->data) return;
  uint32_t colour = SVGPath_strokeColour(d->colour, context->alpha);
  if (!colour) return;
  VertexColourStage stage(context);
  thread_local std::vector<VertexColour> vertices;  // kept from draw to draw
  vertices.clear();
  LineList list{deviceColour(colour), &vertices};
  SVGPath_traceLines(d->data, addLine, &list);
  if (vertices.empty()) return;
  Render_setFVF(FVF_COLOUR);
  Render_drawUP(D3DPT_LINELIST, static_cast<uint32_t>(vertices.size() / 2), vertices.data(), sizeof(VertexColour));
}

// Where its lines can reach: the box of their end points, half a unit wider each way (a line
// along an axis has a box without width), on screen; the whole screen where that box comes out
// without area (a layer scaled to nothing).
struct LineBox {
  bool any = false;
  float left = 0, top = 0, right = 0, bottom = 0;
};

void growBox(void* user, float x0, float y0, float x1, float y1) {
  auto* box = static_cast<LineBox*>(user);
  if (!box->any) {
    *box = {true, x0, y0, x0, y0};
  }
  box->left = std::fmin(box->left, std::fmin(x0, x1));
  box->top = std::fmin(box->top, std::fmin(y0, y1));
  box->right = std::fmax(box->right, std::fmax(x0, x1));
  box->bottom = std::fmax(box->bottom, std::fmax(y0, y1));
}

void pathBounds(FrameLayer* layer, FrameLayerBounds* bounds) {
  auto* d = static_cast<PathData*>(layer->data);
  if (!d || !d->data) return;
  LineBox box;
  SVGPath_traceLines(d->data, growBox, &box);
  if (!box.any) return;
  FrameLayerBounds own{};
  own.world = bounds->world;
  FrameLayer_boundRect(layer, &own, RectF{box.left - 0.5f, box.top - 0.5f, box.right + 0.5f, box.bottom + 0.5f});
  RectF reach{own.rect[0], own.rect[1], own.rect[2], own.rect[3]};
  if (!(reach.left < reach.right) || !(reach.top < reach.bottom)) {
    int w = 0, h = 0;
    Screen_getSize(&w, &h);
    reach = RectF{0, 0, static_cast<float>(w), static_cast<float>(h)};
  }
  RectF grown{bounds->rect[0], bounds->rect[1], bounds->rect[2], bounds->rect[3]};
  Rect_union(&grown, &grown, &reach);
  std::memcpy(bounds->rect, &grown, sizeof bounds->rect);
}

// --- SVGLine ---------------------------------------------------------------------------------------

void lineDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  auto* d = static_cast<LineData*>(layer->data);
  if (!d) return;
  uint32_t colour = SVGPath_strokeColour(d->colour, context->alpha);
  if (!colour) return;
  VertexColourStage stage(context);
  LineColour c{deviceColour(colour)};
  drawLine(&c, d->x1, d->y1, d->x2, d->y2);
}

// The point of a segment's numbers at k, relative segments added to the current point.
PathPoint pointOf(const PathSegment* s, int k, const PathPoint& origin) {
  return {origin.x + s->v[k], origin.y + s->v[k + 1]};
}

// Registers a class (once) whose private data is a T and that draws with draw.
template <class T>
void registerDrawing(const char16_t* name, void (*draw)(FrameLayer*, FrameLayerDrawContext*),
                     void (*bounds)(FrameLayer*, FrameLayerBounds*) = nullptr) {
  if (FrameLayer_findClass(name)) return;
  FrameLayerClass c{};
  std::memcpy(c.name, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t));
  c.onCreate = createData<T>;
  c.onDestroy = destroyData<T>;
  c.onDraw = draw;
  c.onBounds = bounds;
  FrameLayer_registerClass(&c);
}

}  // namespace

// --- Shared ----------------------------------------------------------------------------------------

uint32_t SVGPath_strokeColour(uint32_t abgr, float alpha) {
  float scaled = static_cast<float>(abgr >> 24) * alpha;
  if (!(scaled > 0)) return 0;  // also NaN
  uint32_t a = scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
  if (a == 0) return 0;
  return (abgr & 0x00FFFFFFu) | a << 24;
}

void SVGPath_traceLines(const SVGPathData* data, SVGLineSink sink, void* user) {
  if (!data || !data->segments || !sink) return;
  const Array* list = data->segments;
  int count = Array_Count(list);
  if (count == 0) return;
  const PathSegment* first = PathSegmentList_get(list, 0);
  PathPoint start, current, previous;
  if (PathSegment_argCount(first->kind) >= 2) start = {first->v[0], first->v[1]};
  current = previous = start;
  for (int i = 0; i < count; ++i) {
    const PathSegment* s = PathSegmentList_get(list, i);
    bool relative = (s->kind & 1) != 0;
    PathPoint origin = relative ? current : PathPoint{0, 0};
    switch (s->kind) {
      case PATHSEG_CLOSE:
        sink(user, current.x, current.y, start.x, start.y);
        if (i + 1 < count) {
          const PathSegment* next = PathSegmentList_get(list, i + 1);
          if (PathSegment_argCount(next->kind) >= 2) {
            // The next segment's own point: relative numbers counted from where the path was.
            PathPoint from = (next->kind & 1) ? current : PathPoint{0, 0};
            start = current = pointOf(next, 0, from);
          }
        }
        break;
      case PATHSEG_M:
      case PATHSEG_m:
        start = current = previous = pointOf(s, 0, origin);
        continue;
      case PATHSEG_L:
      case PATHSEG_l:
        current = pointOf(s, 0, origin);
        sink(user, previous.x, previous.y, current.x, current.y);
        break;
      case PATHSEG_C:
      case PATHSEG_c: {
        CubicBezier curve = {{current.x, current.y, origin.x + s->v[0], origin.y + s->v[1], origin.x + s->v[2],
                              origin.y + s->v[3], origin.x + s->v[4], origin.y + s->v[5]}};
        PathPoint a = Spline_sample(&curve, 0);
        for (int k = 1; k < SPLINE_SAMPLES; ++k) {
          PathPoint b = Spline_sample(&curve, k);
          sink(user, a.x, a.y, b.x, b.y);
          a = b;
        }
        current = {curve.p[6], curve.p[7]};
        break;
      }
      case PATHSEG_H:
      case PATHSEG_h:
        current.x = origin.x + s->v[0];
        sink(user, previous.x, current.y, current.x, current.y);
        break;
      case PATHSEG_V:
      case PATHSEG_v:
        current.y = origin.y + s->v[0];
        sink(user, current.x, previous.y, current.x, current.y);
        break;
      default:
        continue;  // quadratic and smooth curves: skipped without moving the current point
    }
    previous = current;
  }
}

// --- Classes ---------------------------------------------------------------------------------------

void SVGPath_registerClass() { registerDrawing<PathData>(u"SVGPath", pathDraw, pathBounds); }

FrameLayer* SVGPath_create(int32_t id, FrameLayer* parent) {
  SVGPath_registerClass();
  return FrameLayer_create(u"SVGPath", id, parent);
}

void SVGPath_setPathData(FrameLayer* layer, const SVGPathData* data) {
  auto* d = layer ? static_cast<PathData*>(layer->data) : nullptr;
  if (!d || d->data == data) return;
  d->data = data;
  Render_invalidate();
}

void SVGPath_setColor(FrameLayer* layer, uint32_t abgr) {
  auto* d = layer ? static_cast<PathData*>(layer->data) : nullptr;
  if (!d || d->colour == abgr) return;
  d->colour = abgr;
  Render_invalidate();
}

void SVGLine_registerClass() { registerDrawing<LineData>(u"SVGLine", lineDraw); }

FrameLayer* SVGLine_create(int32_t id, FrameLayer* parent) {
  SVGLine_registerClass();
  return FrameLayer_create(u"SVGLine", id, parent);
}

void SVGLine_setPoints(FrameLayer* layer, float x1, float y1, float x2, float y2) {
  auto* d = layer ? static_cast<LineData*>(layer->data) : nullptr;
  if (!d || (d->x1 == x1 && d->y1 == y1 && d->x2 == x2 && d->y2 == y2)) return;
  d->x1 = x1, d->y1 = y1, d->x2 = x2, d->y2 = y2;
  Render_invalidate();
}

void SVGLine_setColor(FrameLayer* layer, uint32_t abgr) {
  auto* d = layer ? static_cast<LineData*>(layer->data) : nullptr;
  if (!d || d->colour == abgr) return;
  d->colour = abgr;
  Render_invalidate();
}
