// The cameras, the render list and the frame render.
//
// Sections: camera table; render list (build, z-sort, draw, nested draws, bounds); frame pass and
// change tracking; screen scale.
//
// The list is one preallocated array used as a stack: a nested draw appends after the entries
// being drawn and restores the length when it is done. Building and drawing hold the tree lock,
// so draw slots may start nested draws of other subtrees.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

#include "render/back_buffer_patch.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/geometry.h"
#include "scene/aspect.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/scene_hooks.h"

namespace {

// What the fixed cameras were last made from; they are made again only when it changes or a
// camera was set from outside.
struct CameraInputs {
  int backBufferW, backBufferH, logicalW, logicalH, aspectMode;
  bool operator==(const CameraInputs&) const = default;
};

// One layer visited by a frame pass: what it was drawn with, and where on screen.
struct Visit {
  const FrameLayer* layer;  // compared, never followed (the layer may be gone by the next frame)
  int32_t serial;
  int32_t parent;  // the visit of its parent in the build, or of the entry whose draw began the build; -1
  bool drawable;   // it had a render entry
  bool offscreen;  // drawn into another target than the back buffer
  bool cut;        // its opacity was 0: neither it nor its subtree was drawn
  bool bounded;    // `bounds` is known (its class gives one)
  bool hasClip;
  // Found drawn as the last frame's visit of the same index (sameDrawing); not set in the visits
  // of a kept run (FrameRecord::keptRuns), which hold what the last frame's record held.
  bool drawnAsLast;
  bool drawsChildren;  // its draw slot draws its children (FL_DRAWS_CHILDREN)
  // Of its subtree, once the pass is over (summarize): one past its last visit; whether the
  // subtree can be kept as it is by a later frame drawn in part (every drawable part with a
  // rectangle on the back buffer, no draw slot drawing children); where its drawn parts reach.
  int32_t end;
  bool keepable;
  GfxRect reach;
  float alpha, parentAlpha;
  int32_t shot;  // its camera's matrices when it was visited (RenderState::shots)
  GfxRect bounds;  // back-buffer pixels, grown to whole pixels and a margin
  // The large fields last: the passes over a whole record (summarize, drawnAsForeseen,
  // changedRegion) read only the fields above, which lie together in a visit's first bytes.
  D3DXMATRIX world, parentWorld;
  FrameLayerClip clip;
};

// A subtree's visits taken whole from the last frame's record (keptFromLast): [begin, end), at
// the same indices there, its root at begin.
struct KeptRun {
  int32_t begin, end;
};

// A record's visits, [0, size()); the storage past them keeps what it last held (an earlier
// record's visits), where a kept run may find the visits it takes already in place. Each visit's
// layer is held apart as well, side by side with the others: a search for a layer's visits reads
// those alone, not a visit's few hundred bytes for each.
class VisitList {
public:
  size_t size() const { return count_; }
  Visit& operator[](size_t i) { return storage_[i]; }
  const Visit& operator[](size_t i) const { return storage_[i]; }
  const FrameLayer* layerAt(size_t i) const { return layers_[i]; }
  void clear() { count_ = 0; }
  // A visit of the layer at the end, its other fields as the storage left them (the caller sets
  // them).
  Visit& append(const FrameLayer* layer) {
    if (count_ == storage_.size()) {
      storage_.emplace_back();
      layers_.push_back(nullptr);
    }
    layers_[count_] = layer;
    Visit& v = storage_[count_++];
    v.layer = layer;
    return v;
  }
  // `from`'s visits [size(), end) at the same indices: copied, or, with `inPlace`, taken as the
  // storage holds them (the caller knows they are those).
  void appendFrom(const VisitList& from, size_t end, bool inPlace) {
    if (!inPlace) {
      if (storage_.size() < end) {
        storage_.resize(end);
        layers_.resize(end);
      }
      const auto begin = static_cast<ptrdiff_t>(count_), stop = static_cast<ptrdiff_t>(end);
      std::copy(from.storage_.begin() + begin, from.storage_.begin() + stop, storage_.begin() + begin);
      std::copy(from.layers_.begin() + begin, from.layers_.begin() + stop, layers_.begin() + begin);
    }
    count_ = end;
  }
  size_t stored() const { return storage_.size(); }

private:
  std::vector<Visit> storage_;
  std::vector<const FrameLayer*> layers_;  // storage_[i].layer, for every i stored
  size_t count_ = 0;
};

// A camera's matrices as the frame passes' visits saw them.
struct CameraShot {
  D3DXMATRIX view, projection;
};

// The record of a frame pass.
struct FrameRecord {
  VisitList visits;
  // The kept subtrees, in the order of their visits: their visits, summaries (end, keepable,
  // reach) included, are the last frame's, so the passes over the record step over them.
  std::vector<KeptRun> keptRuns;
  const FrameLayer* root = nullptr;
  bool valid = false;  // complete, and drawn as recorded
  // Which state of the storage this is: the number of the pass that last began writing it (or a
  // fresh number for a copy); and that of the other record as its kept runs were taken from it
  // (0: none). Two passes running by turns over the two records: while a record's storage has not
  // been written since the other took runs from it, those runs are still equal in both.
  uint64_t writtenBy = 0;
  uint64_t keptFrom = 0;
};

// The part of a frame drawn in part as it stood below its first changed layer: the layers drawn
// there before it, in draw order, and the pixels they left. A later frame drawing the same part,
// whose layers there begin with these and are drawn as before, puts the pixels back instead of
// drawing those layers again.
struct UnderCopy {
  bool valid = false;
  const FrameLayer* root = nullptr;
  std::vector<int32_t> below;  // the visits drawn, draw slots that draw children included
  RenderBackBufferPatch pixels;
};

// A frame pass's walk through the layers drawn on the back buffer within its part, against the
// copy: matching the copy's layers (not drawn, the copy put back after the last of them), then
// drawing those that are drawn as in the last frame (the copy taken before the first that is
// not), then done.
enum class UnderWalk { kOff, kMatching, kDrawing, kDone };

constexpr size_t kMaxVisits = 8192;  // a pass visiting more keeps no record: the next is whole
constexpr size_t kMaxChanged = 64;   // more changed layers than this: the frame is drawn whole
// More camera shots than this since the last whole frame (a camera moving on every frame under
// layers that draw nothing): the next frame is drawn whole, which starts the shots afresh.
constexpr size_t kMaxShots = 64;
constexpr int kBoundsMargin = 2;     // pixels around a layer's rectangle (filtering, rounding)

struct RenderState {
  FrameLayerCamera cameras[FRAMELAYER_CAMERA_COUNT] = {};
  FrameLayerRenderEntry entries[FRAMELAYER_RENDER_MAX];
  int length = 0;
  bool settingUp = false;
  bool camerasValid = false;
  CameraInputs cameraInputs = {};
  uint32_t cameraChanges = 0;  // FrameLayer_cameraChangeCount
  uint32_t appliedEpoch = 0;  // moved on when a draw sets the device's view or projection itself
  // The frame pass's record: the last frame's and the one being made.
  FrameRecord last, current;
  uint64_t passes = 0;          // numbers FrameRecord::writtenBy
  uint64_t currentBefore = 0;   // the current record's writtenBy before the pass began writing it
  bool recording = false;  // inside a frame pass's drawing
  int notRecording = 0;    // inside a bounds query, whose builds are not drawn
  int drawing = -1;        // the visit whose draw slot runs
  int parentVisit = -1;    // the visit of the layer whose children are being built
  bool partial = false;    // the pass draws only `region`
  GfxRect region = {};
  bool partialFrames = true;
  std::vector<FrameLayer*> changed;  // each with a reference, until the next pass
  uint32_t changeCount = 0;          // FrameLayer_invalidateLayer calls
  std::vector<GfxRect> drawnRegion;
  bool check = false;
  FrameLayerPartialStats stats;
  UnderCopy under;
  // The matrices the cameras had in the records' visits, each held once (so two visits saw the
  // same matrices when they hold the same shot), from the last frame drawn whole on; each
  // camera's shot as it stands, or -1 when not yet looked for.
  std::vector<CameraShot> shots;
  int32_t shotOf[FRAMELAYER_CAMERA_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  UnderWalk walk = UnderWalk::kOff;
  UnderWalk walkEnd = UnderWalk::kOff;  // where the last pass's walk ended
  size_t walkMatched = 0;             // of under.below
  std::vector<int32_t> walkBelow;     // the layers drawn so far, while drawing
  bool walkPutBack = false;           // the copy was put back
  bool walkFailed = false;            // a drawn layer was not the copy's: the pass is to be drawn again
};

RenderState& renderState() {
  static RenderState s;  // main thread (the change counter from any thread)
  return s;
}

// Scaling(1, -1, 1) x a left-handed look-at from eye to target with up (0, 1, 0): y grows down.
void screenView(D3DXMATRIX* out, float eyeX, float eyeY, float eyeZ, float targetX, float targetY) {
  D3DXMATRIX flip, look;
  D3DXVECTOR3 eye{eyeX, eyeY, eyeZ}, at{targetX, targetY, 0}, up{0, 1, 0};
  D3DXMatrixScaling(&flip, 1, -1, 1);
  D3DXMatrixLookAtLH(&look, &eye, &at, &up);
  D3DXMatrixMultiply(out, &flip, &look);
}

void ortho(D3DXMATRIX* out, float w, float h) { D3DXMatrixOrthoLH(out, w, h, 1, 1000); }

D3DXVECTOR3 transformPoint(const D3DXMATRIX& m, float x, float y, float z) {
  D3DXVECTOR3 p{x, y, z};
  D3DXVec3TransformCoord(&p, &p, &m);
  return p;
}

// The entry's alpha: parent x own x animation opacity.
float layerAlpha(const FrameLayer* layer, float parentAlpha) {
  float alpha = parentAlpha * layer->alpha;
  if (layer->anim) alpha *= LayerAnim_blinkAlpha(layer);
  return alpha;
}

// world = animation matrix x own matrix x parent world.
void layerWorld(const FrameLayer* layer, const D3DXMATRIX& parentWorld, D3DXMATRIX* out) {
  *out = parentWorld;
  if (layer->flags & FL_HAS_MATRIX) D3DXMatrixMultiply(out, &layer->matrix, out);
  D3DXMATRIX anim;
  if (layer->anim && LayerAnim_matrix(layer, &anim)) D3DXMatrixMultiply(out, &anim, out);
}

// ---- the frame pass's record ------------------------------------------------------------------

// Whether two values hold the same bytes (memcmp's answer), compared a word at a time in line:
// a frame compares a few matrices for every layer it visits.
template <class T>
bool sameBytes(const T& a, const T& b) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 8 == 0);
  const auto* p = reinterpret_cast<const unsigned char*>(&a);
  const auto* q = reinterpret_cast<const unsigned char*>(&b);
  uint64_t differ = 0;
  for (size_t i = 0; i < sizeof(T); i += 8) {
    uint64_t x, y;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, q + i, 8);
    differ |= x ^ y;
  }
  return differ == 0;
}

bool sameMatrix(const D3DXMATRIX& a, const D3DXMATRIX& b) { return sameBytes(a, b); }

// Whether two visits of the same layer put it at the same place on screen: drawn as each other
// but perhaps for their opacity. A class's rectangle comes from the layer's world and camera (its
// bounds slot is given no opacity), so such a visit's rectangle is the other's.
bool samePlace(const Visit& a, const Visit& b) {
  return a.drawable == b.drawable && a.offscreen == b.offscreen && a.cut == b.cut && a.hasClip == b.hasClip &&
         (!a.hasClip || sameBytes(a.clip, b.clip)) && sameMatrix(a.world, b.world) && a.shot == b.shot;
}

// What the frame is drawn from, compared between two visits of the same layer.
bool sameDrawing(const Visit& a, const Visit& b) { return a.alpha == b.alpha && samePlace(a, b); }

bool sameLayer(const Visit& a, const Visit& b) { return a.layer == b.layer && a.serial == b.serial; }

bool emptyRect(const GfxRect& r) { return r.left >= r.right || r.top >= r.bottom; }

void unite(GfxRect* into, const GfxRect& r) {
  if (emptyRect(r)) return;
  if (emptyRect(*into)) {
    *into = r;
    return;
  }
  into->left = std::min(into->left, r.left);
  into->top = std::min(into->top, r.top);
  into->right = std::max(into->right, r.right);
  into->bottom = std::max(into->bottom, r.bottom);
}

bool inside(const GfxRect& r, const GfxRect& outer) {
  return emptyRect(r) || (r.left >= outer.left && r.top >= outer.top && r.right <= outer.right &&
                          r.bottom <= outer.bottom);
}

GfxRect backBufferRect() {
  int w = 0, h = 0;
  Screen_getSize(&w, &h);
  return {0, 0, w, h};
}

// The layer's rectangle on screen from its class, drawn with this world matrix through its
// camera as it stands; false when the class gives none.
bool screenBounds(FrameLayer* layer, const D3DXMATRIX& world, GfxRect* out) {
  if (!layer->cls->onBounds) return false;
  FrameLayerBounds b{};
  b.world = world;
  layer->cls->onBounds(layer, &b);
  *out = GfxRect{};
  if (!(b.rect[0] < b.rect[2]) || !(b.rect[1] < b.rect[3])) return true;  // nothing, or NaN
  GfxRect whole = backBufferRect();
  auto clampTo = [](float v, int lo, int hi) {
    if (!(v > static_cast<float>(lo))) return lo;
    if (!(v < static_cast<float>(hi))) return hi;
    return static_cast<int>(v);
  };
  out->left = clampTo(std::floor(b.rect[0]) - kBoundsMargin, whole.left, whole.right);
  out->top = clampTo(std::floor(b.rect[1]) - kBoundsMargin, whole.top, whole.bottom);
  out->right = clampTo(std::ceil(b.rect[2]) + kBoundsMargin, whole.left, whole.right);
  out->bottom = clampTo(std::ceil(b.rect[3]) + kBoundsMargin, whole.top, whole.bottom);
  return true;
}

// The shot of the camera's matrices as they stand.
int32_t cameraShot(RenderState& s, int index) {
  int32_t& shot = s.shotOf[index];
  if (shot >= 0) return shot;
  const FrameLayerCamera& c = s.cameras[index];
  for (size_t i = 0; i < s.shots.size(); ++i)
    if (sameMatrix(s.shots[i].view, c.view) && sameMatrix(s.shots[i].projection, c.projection))
      return shot = static_cast<int32_t>(i);
  s.shots.push_back({c.view, c.projection});
  return shot = static_cast<int32_t>(s.shots.size() - 1);
}

// Before a pass drawing the whole frame, after which no visit of an earlier record is compared:
// the shots start afresh.
void forgetShots(RenderState& s) {
  s.shots.clear();
  std::fill(std::begin(s.shotOf), std::end(s.shotOf), -1);
}

// Notes a visit of the frame pass; returns its index, or -1 when none is kept.
int recordVisit(RenderState& s, FrameLayer* layer, const FrameLayerRenderEntry& parent,
                const FrameLayerRenderEntry& context, bool drawable, bool cut) {
  if (!s.recording || s.notRecording > 0) return -1;
  FrameRecord& r = s.current;
  if (!r.valid) return -1;
  if (r.visits.size() >= kMaxVisits) {
    r.valid = false;
    return -1;
  }
  // Filled where it stays: a visit is a few hundred bytes, and a frame makes one per layer. Every
  // field is set (the clip where there is one: it is read only then).
  const size_t index = r.visits.size();
  Visit& v = r.visits.append(layer);
  v.serial = layer->serial;
  v.parent = s.parentVisit;
  v.drawable = drawable;
  IDirect3DDevice9* device = Direct3D_device();
  v.offscreen = device && !device->renderingToBackBuffer();
  v.cut = cut;
  v.drawnAsLast = false;
  v.bounded = false;
  v.bounds = GfxRect{};
  v.end = 0;
  v.keepable = false;
  v.reach = GfxRect{};
  v.drawsChildren = (layer->flags & FL_DRAWS_CHILDREN) != 0;
  v.alpha = context.alpha;
  v.parentAlpha = parent.alpha;
  v.world = context.world;
  v.parentWorld = parent.world;
  v.shot = cameraShot(s, layer->camera);
  v.hasClip = context.clip != nullptr;
  if (context.clip) v.clip = *context.clip;
  // The rectangle: the last frame's where the layer is drawn where it was then (a partial frame
  // changes nothing else; a fade or a blink changes only its opacity), else its class's answer.
  const FrameRecord& last = s.last;
  if (drawable) {
    const Visit* was = s.partial && index < last.visits.size() && sameLayer(last.visits[index], v)
                           ? &last.visits[index]
                           : nullptr;
    if (was && samePlace(*was, v)) {
      v.drawnAsLast = was->alpha == v.alpha;
      v.bounded = was->bounded;
      v.bounds = was->bounds;
    } else {
      // The class's answer lands in the record by index: nothing it does may leave `v` dangling.
      GfxRect bounds{};
      bool bounded = screenBounds(layer, context.world, &bounds);
      r.visits[index].bounded = bounded;
      r.visits[index].bounds = bounds;
    }
  }
  return static_cast<int>(index);
}

// Whether visit i of the record lies in the subtree of visit root (root included).
bool withinVisit(const FrameRecord& r, int i, int root) {
  for (int depth = 0; i >= 0 && depth < 4096; ++depth) {
    if (i == root) return true;
    i = r.visits[static_cast<size_t>(i)].parent;
  }
  return false;
}

bool drawnByParentSlot(const FrameLayer* layer) {
  for (const FrameLayer* p = layer->parent; p; p = p->parent)
    if (p->flags & FL_DRAWS_CHILDREN) return true;
  return false;
}

// The part of the frame the changed layers cover, from the last frame's record; false when the
// frame must be drawn whole (a layer moved, appeared or went, was drawn elsewhere than on the
// back buffer, or has a drawable part without a rectangle).
bool changedRegion(RenderState& s, GfxRect* region) {
  const FrameRecord& last = s.last;
  *region = GfxRect{};
  for (FrameLayer* layer : s.changed) {
    if (layer->flags & FL_DELETED) return false;
    bool seen = false;
    for (size_t i = 0; i < last.visits.size(); ++i) {
      if (last.visits.layerAt(i) != layer) continue;
      const Visit& v = last.visits[i];
      if (v.serial != layer->serial) continue;
      seen = true;
      if (v.offscreen) return false;
      if (!(layer->flags & FL_VISIBLE) && v.parent >= 0 &&
          last.visits[static_cast<size_t>(v.parent)].layer == layer->parent)
        return false;  // hidden (a layer drawn by its parent's slot is drawn whatever its flag)
      FrameLayerRenderEntry parent{};
      parent.alpha = v.parentAlpha;
      parent.world = v.parentWorld;
      if ((layerAlpha(layer, v.parentAlpha) == 0.0f) != v.cut) return false;
      D3DXMATRIX world;
      layerWorld(layer, v.parentWorld, &world);
      if (!sameMatrix(world, v.world)) return false;  // moved: where to is not known yet
      // Its subtree lies within [i, end) (summarize).
      const size_t end = std::min(static_cast<size_t>(v.end), last.visits.size());
      for (size_t j = i; j < end; ++j) {
        const Visit& w = last.visits[j];
        if (!w.drawable || !withinVisit(last, static_cast<int>(j), static_cast<int>(i))) continue;
        if (w.offscreen || !w.bounded) return false;
        unite(region, w.bounds);
      }
    }
    if (!seen && ((layer->flags & FL_VISIBLE) || drawnByParentSlot(layer))) return false;
  }
  return true;
}

// Whether the frame just drawn within `region` is the frame drawn whole: every layer visited
// as in the last frame, in the same order, and those drawn differently inside the region before
// and after.
bool drawnAsForeseen(const RenderState& s, const GfxRect& region) {
  const FrameRecord& last = s.last;
  const FrameRecord& now = s.current;
  if (!now.valid || now.visits.size() != last.visits.size()) return false;
  size_t run = 0;
  for (size_t i = 0; i < now.visits.size(); ++i) {
    // A kept run is the last frame's visits at the same places: drawn as foreseen.
    if (run < now.keptRuns.size() && i == static_cast<size_t>(now.keptRuns[run].begin)) {
      i = static_cast<size_t>(now.keptRuns[run++].end) - 1;
      continue;
    }
    const Visit& a = last.visits[i];
    const Visit& b = now.visits[i];
    if (!sameLayer(a, b) || a.parent != b.parent) return false;
    // The cheap answers first: most visits are of layers that draw nothing themselves.
    if (b.drawnAsLast || (!a.drawable && !b.drawable) || sameDrawing(a, b)) continue;
    if (a.offscreen || b.offscreen || !a.bounded || !b.bounded) return false;
    if (!a.cut && !inside(a.bounds, region)) return false;
    if (!b.cut && !inside(b.bounds, region)) return false;
  }
  return true;
}

// Each visit's subtree (Visit::end, keepable, reach), from the leaves up: visits follow their
// parents, and a subtree without a draw slot drawing children lies in one piece after its root.
// A kept run's visits keep the summaries they were taken with (the same subtree at the same
// indices); only its root's is carried up to its parent.
void summarize(FrameRecord& r) {
  const std::vector<KeptRun>& runs = r.keptRuns;
  size_t run = 0;
  for (size_t i = 0; i < r.visits.size(); ++i) {
    if (run < runs.size() && i == static_cast<size_t>(runs[run].begin)) {
      i = static_cast<size_t>(runs[run++].end) - 1;
      continue;
    }
    Visit& v = r.visits[i];
    v.end = static_cast<int32_t>(i + 1);
    v.keepable = !v.drawsChildren && (!v.drawable || (v.bounded && !v.offscreen));
    v.reach = v.drawable && v.bounded ? v.bounds : GfxRect{};
  }
  run = runs.size();
  for (size_t i = r.visits.size(); i-- > 0;) {
    if (run > 0 && i + 1 == static_cast<size_t>(runs[run - 1].end)) i = static_cast<size_t>(runs[--run].begin);
    const Visit& v = r.visits[i];
    if (v.parent < 0) continue;
    Visit& p = r.visits[static_cast<size_t>(v.parent)];
    p.end = std::max(p.end, v.end);
    p.keepable = p.keepable && v.keepable;
    unite(&p.reach, v.reach);
  }
}

bool overlap(const GfxRect& a, const GfxRect& b) {
  return !emptyRect(a) && !emptyRect(b) && a.left < b.right && b.left < a.right && a.top < b.bottom &&
         b.top < a.bottom;
}

// Whether the current record's storage holds the last record's visits [begin, end) already: the
// last record took them (a run of its own covers them) from this storage, which has not been
// written since but by this pass, below begin.
bool keptInPlace(const RenderState& s, size_t begin, size_t end) {
  const FrameRecord& last = s.last;
  if (last.keptFrom == 0 || last.keptFrom != s.currentBefore || end > s.current.visits.stored()) return false;
  auto after = std::upper_bound(last.keptRuns.begin(), last.keptRuns.end(), begin,
                                [](size_t at, const KeptRun& run) { return at < static_cast<size_t>(run.begin); });
  if (after == last.keptRuns.begin()) return false;
  const KeptRun& run = *(after - 1);
  return begin < static_cast<size_t>(run.end) && end <= static_cast<size_t>(run.end);
}

// In a frame drawn in part: a subtree reached as in the last frame (at the same place of the
// record, under the same parent visit, with the same parent world, opacity and clip and the same
// camera), holding no changed layer, whose drawn parts lie outside the part drawn, draws nothing
// and would be recorded as it was: its visits are taken from the last frame's record instead of
// building it again. True when it was.
bool keptFromLast(RenderState& s, FrameLayer* layer, const FrameLayerRenderEntry& parent) {
  if (!s.partial || !s.recording || s.notRecording > 0 || !s.current.valid) return false;
  const FrameRecord& last = s.last;
  const size_t index = s.current.visits.size();
  if (index >= last.visits.size()) return false;
  const Visit& v = last.visits[index];
  if (v.layer != layer || v.serial != layer->serial || v.parent != s.parentVisit || !v.keepable ||
      overlap(v.reach, s.region) || v.parentAlpha != parent.alpha || !sameMatrix(v.parentWorld, parent.world))
    return false;
  const FrameLayerClip* clip = layer->clip ? layer->clip : parent.clip;
  if (v.hasClip != (clip != nullptr) || (clip && !sameBytes(v.clip, *clip))) return false;
  if (v.shot != cameraShot(s, layer->camera)) return false;
  for (const FrameLayer* changed : s.changed)
    for (const FrameLayer* p = changed; p; p = p->parent)
      if (p == layer) return false;
  const size_t end = static_cast<size_t>(v.end);
  if (end > last.visits.size() || s.current.visits.size() + (end - index) > kMaxVisits) return false;
  s.current.visits.appendFrom(last.visits, end, keptInPlace(s, index, end));
  s.current.keptRuns.push_back({static_cast<int32_t>(index), static_cast<int32_t>(end)});
  return true;
}

// Whether the layer or one above it was told to have changed since the last frame.
bool toldChanged(const RenderState& s, const FrameLayer* layer) {
  for (const FrameLayer* changed : s.changed)
    for (const FrameLayer* p = layer; p; p = p->parent)
      if (p == changed) return true;
  return false;
}

// The walk's step for an entry about to be drawn within a frame drawn in part; false when it
// is not drawn (the copy stands for it).
bool underStep(RenderState& s, const FrameLayerRenderEntry& e) {
  IDirect3DDevice9* device = Direct3D_device();
  if (device && !device->renderingToBackBuffer()) return true;  // another target: not the part's pixels
  const Visit* v = e.visit >= 0 ? &s.current.visits[static_cast<size_t>(e.visit)] : nullptr;
  if (v && v->offscreen) return true;
  const bool slot = (e.layer->flags & FL_DRAWS_CHILDREN) != 0;
  const bool asLast = v && v->drawnAsLast && !toldChanged(s, e.layer);
  if (s.walk == UnderWalk::kMatching) {
    UnderCopy& u = s.under;
    if (s.walkMatched < u.below.size()) {
      if (asLast && u.below[s.walkMatched] == e.visit) {
        s.walkMatched++;
        return slot;  // a draw slot runs: the layers it draws are walked too
      }
      s.walkFailed = true;
      s.walk = UnderWalk::kDone;
      return true;
    }
    if (!Render_putBackBufferPatch(u.pixels)) {
      s.walkFailed = true;
      s.walk = UnderWalk::kDone;
      return true;
    }
    s.walkPutBack = true;
    s.walkBelow = u.below;
    s.walk = UnderWalk::kDrawing;
  }
  if (s.walk == UnderWalk::kDrawing) {
    if (asLast) {
      s.walkBelow.push_back(e.visit);
      return true;
    }
    // The first layer drawn otherwise than in the last frame: the pixels below it are kept,
    // unless the copy put back holds them already.
    UnderCopy& u = s.under;
    if (!s.walkPutBack || s.walkBelow.size() != u.below.size()) {
      u.valid = Render_takeBackBufferPatch(s.region, &u.pixels);
      u.below.swap(s.walkBelow);
      u.root = s.current.root;
    }
    s.walk = UnderWalk::kDone;
  }
  return true;
}

void dropUnderCopy(RenderState& s) {
  s.under.valid = false;
  s.under.below.clear();
}

void releaseChanged(RenderState& s) {
  // Taken out first: a release may destroy a layer, whose teardown may note changes again.
  std::vector<FrameLayer*> changed;
  changed.swap(s.changed);
  for (FrameLayer* layer : changed) FrameLayer_release(layer);
  // The list's storage serves the next frame's changes unless new ones came meanwhile.
  changed.clear();
  if (s.changed.empty()) s.changed.swap(changed);
}

// Entries [from, length) appended under a z-sorting layer. The entries of the layer's own
// children are sorted by depth, larger (farther) first, equal depths in insertion order; every
// other entry travels with the child entry it follows (its descendants are drawn right after
// it, as without sorting). Entries before the first child entry (descendants of children that
// do not draw themselves) stay in front.
void zSort(RenderState& s, const FrameLayer* sortLayer, int from) {
  struct Run {
    int begin, end;
    float depth;
  };
  std::vector<Run> runs;
  int prefixEnd = s.length;
  for (int i = from; i < s.length; ++i) {
    if (s.entries[i].layer->parent != sortLayer) continue;
    if (runs.empty()) prefixEnd = i;
    else runs.back().end = i;
    runs.push_back({i, s.length, s.entries[i].depth});
  }
  if (runs.size() < 2) return;
  std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.depth > b.depth; });
  std::vector<FrameLayerRenderEntry> sorted(s.entries + prefixEnd, s.entries + s.length);
  int at = prefixEnd;
  for (const Run& run : runs)
    for (int i = run.begin; i < run.end; ++i) s.entries[at++] = sorted[static_cast<size_t>(i - prefixEnd)];
}

}  // namespace

// ---- camera table ------------------------------------------------------------------------------

void FrameLayer_setCameraMatrices(int index, const D3DXMATRIX* projection, const D3DXMATRIX* view) {
  // The same matrices again (the scene's camera, set on every step) change nothing.
  if (index >= 0 && index < FRAMELAYER_CAMERA_COUNT) {
    const FrameLayerCamera& c = renderState().cameras[index];
    if ((!projection || sameMatrix(*projection, c.projection)) && (!view || sameMatrix(*view, c.view))) return;
  }
  if (!renderState().settingUp) renderState().camerasValid = false;
  if (index < 0 || index >= FRAMELAYER_CAMERA_COUNT) return;
  FrameLayerCamera& c = renderState().cameras[index];
  renderState().shotOf[index] = -1;
  ++renderState().cameraChanges;
  if (projection) c.projection = *projection;
  if (view) c.view = *view;
  D3DXMATRIX vp, m;
  D3DXMatrixMultiply(&vp, &c.view, &c.projection);
  if (!D3DXMatrixInverse(&m, nullptr, &vp)) return;  // a degenerate camera keeps its old values
  D3DXVECTOR3 a = transformPoint(m, 0, 0, 0), b = transformPoint(m, 0, 0, -1);
  c.eye = b;
  c.direction = {a.x - b.x, a.y - b.y, a.z - b.z};
  struct Corners {
    float p[3][3];
  } planes[6] = {
      {{{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}},  // near
      {{{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}}},    // far
      {{{-1, 1, 0}, {-1, 1, 1}, {-1, -1, 1}}},  // left
      {{{1, 1, 1}, {1, 1, 0}, {1, -1, 1}}},     // right
      {{{-1, 1, 0}, {1, 1, 0}, {-1, 1, 1}}},    // top
      {{{1, -1, 0}, {-1, -1, 0}, {-1, -1, 1}}}, // bottom
  };
  for (int i = 0; i < 6; ++i) {
    D3DXVECTOR3 p0 = transformPoint(m, planes[i].p[0][0], planes[i].p[0][1], planes[i].p[0][2]);
    D3DXVECTOR3 p1 = transformPoint(m, planes[i].p[1][0], planes[i].p[1][1], planes[i].p[1][2]);
    D3DXVECTOR3 p2 = transformPoint(m, planes[i].p[2][0], planes[i].p[2][1], planes[i].p[2][2]);
    D3DXPlaneFromPoints(&c.planes[i], &p0, &p1, &p2);
  }
}

void FrameLayer_getCameraMatrices(int index, D3DXMATRIX* projection, D3DXMATRIX* view) {
  const FrameLayerCamera* c = FrameLayer_cameraEntry(index);
  D3DXMATRIX zero{};
  if (projection) *projection = c ? c->projection : zero;
  if (view) *view = c ? c->view : zero;
}

const FrameLayerCamera* FrameLayer_cameraEntry(int index) {
  if (index < 0 || index >= FRAMELAYER_CAMERA_COUNT) return nullptr;
  return &renderState().cameras[index];
}

const FrameLayerCamera* FrameLayer_cameraOf(const FrameLayer* layer) {
  return layer ? FrameLayer_cameraEntry(layer->camera) : nullptr;
}

uint32_t FrameLayer_cameraChangeCount() { return renderState().cameraChanges; }

void FrameLayer_setupCameras() {
  RenderState& s = renderState();
  int mode = Scene_aspectMode();
  int bw = 0, bh = 0, lw = 0, lh = 0;
  Screen_getSize(&bw, &bh);
  Screen_getLogicalSize(&lw, &lh);
  CameraInputs inputs{bw, bh, lw, lh, mode};
  if (s.camerasValid && inputs == s.cameraInputs) return;  // every frame step asks
  s.settingUp = true;
  FrameLayerCamera before[FRAMELAYER_CAMERA_COUNT];
  std::memcpy(before, s.cameras, sizeof before);
  D3DXMATRIX view, projection, scale;
  // 4: the back buffer.
  screenView(&view, bw / 2.0f, -bh / 2.0f, -300, bw / 2.0f, -bh / 2.0f);
  ortho(&projection, static_cast<float>(bw), static_cast<float>(bh));
  FrameLayer_setCameraMatrices(4, &projection, &view);
  // 5: the logical screen; 800 x 600 without projection scale in 4:3.
  if (mode == 3) lw = 800, lh = 600;
  screenView(&view, lw / 2.0f, -lh / 2.0f, -lh / 2.0f, lw / 2.0f, -lh / 2.0f);
  ortho(&projection, static_cast<float>(lw), static_cast<float>(lh));
  if (mode != 3) Aspect_applyProjectionScale(&projection);
  FrameLayer_setCameraMatrices(5, &projection, &view);
  D3DXMATRIX logical = projection;
  // 0: the design space.
  screenView(&view, 512, -288, -288, 512, -288);
  if (mode == 3) ortho(&projection, 768, 576);
  else projection = logical;
  FrameLayer_setCameraMatrices(0, &projection, &view);
  // 6: the design space again, 0.75 smaller in 4:3, 1024 x 600 otherwise.
  if (mode == 3) {
    ortho(&projection, 768, 576);
    D3DXMatrixScaling(&scale, 0.75f, 0.75f, 0.75f);
    D3DXMatrixMultiply(&projection, &projection, &scale);
  } else {
    ortho(&projection, 1024, 600);
    Aspect_applyProjectionScale(&projection);
  }
  FrameLayer_setCameraMatrices(6, &projection, &view);
  s.settingUp = false;
  s.camerasValid = true;
  s.cameraInputs = inputs;
  // A new back-buffer size, logical size or aspect mode changes the picture.
  if (std::memcmp(before, s.cameras, sizeof before) != 0) Render_invalidate();
}

void FrameLayer_applyCamera(int index) {
  const FrameLayerCamera* c = FrameLayer_cameraEntry(index);
  if (!c) return;
  Render_setTransform(D3DTS_PROJECTION, &c->projection);
  Render_setTransform(D3DTS_VIEW, &c->view);
}

void FrameLayer_invalidateAppliedCamera() { renderState().appliedEpoch++; }

void FrameLayer_screenViewport(D3DVIEWPORT9* out) {
  int w = 0, h = 0;
  Screen_getSize(&w, &h);
  *out = D3DVIEWPORT9{0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0.0f, 1.0f};
}

void FrameLayer_screenToWorld(const FrameLayer* layer, float x, float y, Ray* out) {
  D3DVIEWPORT9 viewport;
  FrameLayer_screenViewport(&viewport);
  D3DXMATRIX projection, view;
  FrameLayer_getCameraMatrices(layer ? layer->camera : 0, &projection, &view);
  Render_screenToWorld(out, x, y, &viewport, &view, &projection);
}

// ---- render list ----------------------------------------------------------------------------

void FrameLayer_buildRenderList(FrameLayer* layer, const FrameLayerRenderEntry* parent) {
  if (!layer || !(layer->flags & FL_VISIBLE) || (layer->flags & FL_DELETED)) return;
  RenderState& s = renderState();
  if (keptFromLast(s, layer, *parent)) return;
  FrameLayerRenderEntry context;
  context.layer = layer;
  context.alpha = layerAlpha(layer, parent->alpha);
  layerWorld(layer, parent->world, &context.world);
  context.clip = layer->clip ? layer->clip : parent->clip;
  context.order = s.length;
  context.depth = 0;
  bool drawable = layer->cls->onDraw && s.length < FRAMELAYER_RENDER_MAX;
  context.visit = recordVisit(s, layer, *parent, context, drawable && context.alpha != 0.0f, context.alpha == 0.0f);
  if (context.alpha == 0.0f) return;
  if (drawable) {
    // The depth orders only the children of a z-sorting layer (zSort reads no other entry's).
    if (layer->parent && (layer->parent->flags & FL_ZSORT)) {
      const FrameLayerCamera& camera = s.cameras[layer->camera];
      D3DXVECTOR3 p = transformPoint(context.world, 0, 0, 0);
      context.depth = camera.direction.x * p.x + camera.direction.z * p.z;
    }
    s.entries[s.length++] = context;
  }
  if (layer->flags & FL_DRAWS_CHILDREN) return;  // its onDraw draws them
  int from = s.length;
  int count = FrameLayer_childCount(layer);
  int parentVisit = s.parentVisit;
  s.parentVisit = context.visit;
  // Each child's flags are read first, mostly from memory (a frame apart, the tree has left the
  // caches): asked for all together, their loads overlap instead of following one another.
  // The child array is read in place for this: nothing runs between the count and these loads.
  if (count > 0) {
    const auto* children = static_cast<FrameLayer* const*>(layer->children->items);
    for (int i = 0; i < count; ++i) __builtin_prefetch(children[i]);
  }
  // The child array read afresh for each child: a build below may change it.
  for (int i = 0; i < count; ++i) FrameLayer_buildRenderList(FrameLayer_childAt(layer, i), &context);
  s.parentVisit = parentVisit;
  if (layer->flags & FL_ZSORT) zSort(s, layer, from);
}

void FrameLayer_drawChild(FrameLayer* child, const D3DXMATRIX* parentWorld, float parentAlpha,
                          const FrameLayerClip* clip) {
  if (!child || (child->flags & FL_DELETED)) return;
  FrameLayerLock lock;
  RenderState& s = renderState();
  int from = s.length;
  FrameLayerRenderEntry parent{};
  parent.alpha = parentAlpha;
  parent.clip = clip;
  if (parentWorld) parent.world = *parentWorld;
  else D3DXMatrixIdentity(&parent.world);
  uint32_t visible = child->flags & FL_VISIBLE;
  child->flags |= FL_VISIBLE;
  int parentVisit = s.parentVisit;
  s.parentVisit = s.drawing;
  FrameLayer_buildRenderList(child, &parent);
  s.parentVisit = parentVisit;
  child->flags = (child->flags & ~uint32_t(FL_VISIBLE)) | visible;
  FrameLayer_drawRenderList(child, 0, from, s.length);
  s.length = from;
}

void FrameLayer_collectRenderList(FrameLayer* layer, const D3DXMATRIX* base, int* from, int* to) {
  FrameLayerLock lock;
  RenderState& s = renderState();
  *from = s.length;
  if (layer) FrameLayer_applyCamera(layer->camera);
  FrameLayerRenderEntry context{};
  context.alpha = 1.0f;
  if (base) context.world = *base;
  else D3DXMatrixIdentity(&context.world);
  int parentVisit = s.parentVisit;
  s.parentVisit = s.drawing;
  FrameLayer_buildRenderList(layer, &context);
  s.parentVisit = parentVisit;
  *to = s.length;
}

void FrameLayer_drawRenderList(FrameLayer* layer, uint32_t value, int from, int to) {
  (void)layer;
  RenderState& s = renderState();
  int camera = -1;
  uint32_t epoch = s.appliedEpoch;
  for (int i = from; i < to && i < s.length; ++i) {
    FrameLayerRenderEntry& e = s.entries[i];
    if (e.layer->camera != camera || s.appliedEpoch != epoch) {
      camera = e.layer->camera;
      epoch = s.appliedEpoch;
      FrameLayer_applyCamera(camera);
    }
    FrameLayerDrawContext context{};
    context.world = e.world;
    context.alpha = e.alpha;
    context.reserved[0] = value;
    context.clip = e.clip;
    // Each entry draws under its own inherited clip: one layer's clip never reaches the next.
    if (e.clip) {
      RectF rect{e.clip->rect[0], e.clip->rect[1], e.clip->rect[2], e.clip->rect[3]};
      Render_setClip(&rect, &e.clip->matrix);
    } else {
      Render_setClip(nullptr, nullptr);
    }
    // A partial frame leaves out the layers whose rectangle lies outside the part it draws.
    if (s.partial && e.visit >= 0 && !(e.layer->flags & FL_DRAWS_CHILDREN)) {
      const Visit& v = s.current.visits[static_cast<size_t>(e.visit)];
      if (v.bounded && !v.offscreen) {
        GfxRect r = v.bounds;
        if (r.left < s.region.left) r.left = s.region.left;
        if (r.top < s.region.top) r.top = s.region.top;
        if (r.right > s.region.right) r.right = s.region.right;
        if (r.bottom > s.region.bottom) r.bottom = s.region.bottom;
        if (emptyRect(r)) continue;
      }
    }
    if (s.walk == UnderWalk::kMatching || s.walk == UnderWalk::kDrawing) {
      if (!underStep(s, e)) continue;
    }
    int drawing = s.drawing;
    s.drawing = e.visit;
    if (e.layer->cls->onDraw && !(e.layer->flags & FL_DELETED)) e.layer->cls->onDraw(e.layer, &context);
    s.drawing = drawing;
    if (e.layer->flags & FL_DRAWS_CHILDREN) camera = -1;  // its nested draws set cameras of their own
  }
  Render_setClip(nullptr, nullptr);
}

void FrameLayer_drawTree(FrameLayer* layer, const D3DXMATRIX* base, uint32_t value) {
  FrameLayerLock lock;
  int from = 0, to = 0;
  FrameLayer_collectRenderList(layer, base, &from, &to);
  FrameLayer_drawRenderList(layer, value, from, to);
  renderState().length = from;
}

void FrameLayer_drawSubtree(FrameLayer* layer) {
  FrameLayerLock lock;
  renderState().length = 0;
  FrameLayer_drawTree(layer, nullptr, 0);
}

void FrameLayer_drawScene(FrameLayer* layer) { FrameLayer_drawSubtree(layer); }

void FrameLayer_getBounds(FrameLayer* layer, FrameLayerBounds* bounds) {
  if (!bounds) return;
  FrameLayerLock lock;
  RenderState& s = renderState();
  int from = 0, to = 0;
  D3DXMATRIX base = bounds->world;
  s.notRecording++;
  FrameLayer_collectRenderList(layer, &base, &from, &to);
  s.notRecording--;
  for (int i = from; i < to; ++i) {
    FrameLayerRenderEntry& e = s.entries[i];
    if (!e.layer->cls->onBounds) continue;
    bounds->world = e.world;
    e.layer->cls->onBounds(e.layer, bounds);
  }
  s.length = from;
}

void FrameLayer_boundRect(const FrameLayer* layer, FrameLayerBounds* bounds, const RectF& rect) {
  const FrameLayerCamera* camera = FrameLayer_cameraOf(layer);
  if (!camera || !bounds) return;
  D3DXMATRIX m, toPixels, step;
  D3DXMatrixMultiply(&m, &bounds->world, &camera->view);
  D3DXMatrixMultiply(&m, &m, &camera->projection);
  int bw = 0, bh = 0;
  Screen_getSize(&bw, &bh);
  D3DXMatrixTranslation(&toPixels, 1, -1, 0);
  D3DXMatrixScaling(&step, bw / 2.0f, -bh / 2.0f, 1);
  D3DXMatrixMultiply(&toPixels, &toPixels, &step);
  D3DXMatrixMultiply(&toPixels, &m, &toPixels);
  D3DXVECTOR3 corners[4] = {{rect.left, rect.top, 0}, {rect.right, rect.top, 0}, {rect.right, rect.bottom, 0},
                            {rect.left, rect.bottom, 0}};
  for (D3DXVECTOR3& c : corners) D3DXVec3TransformCoord(&c, &c, &toPixels);
  RectF screen{};
  Rect_boundPoints(&screen, corners, 4);
  RectF grown{bounds->rect[0], bounds->rect[1], bounds->rect[2], bounds->rect[3]};
  Rect_union(&grown, &grown, &screen);
  std::memcpy(bounds->rect, &grown, sizeof bounds->rect);
}

int FrameLayer_renderCount() { return renderState().length; }

void FrameLayer_setRenderCount(int n) {
  if (n >= 0 && n <= FRAMELAYER_RENDER_MAX) renderState().length = n;
}

const FrameLayerRenderEntry* FrameLayer_renderEntry(int index) {
  RenderState& s = renderState();
  return index >= 0 && index < s.length ? &s.entries[index] : nullptr;
}

// ---- frame pass and change tracking -------------------------------------------------------

namespace {

// Clears and draws the subtree, keeping a new record of the pass; within the device's frame
// clip, and leaving out the layers outside it, when `region` is given, and then, with `underCopy`,
// drawing the layers below the first changed one from the copy of their pixels where it serves.
void drawPass(FrameLayer* layer, const GfxRect* region, bool underCopy = false) {
  RenderState& s = renderState();
  IDirect3DDevice9* device = Direct3D_device();
  s.current.visits.clear();
  s.current.keptRuns.clear();
  s.currentBefore = s.current.writtenBy;
  s.current.writtenBy = ++s.passes;
  s.current.keptFrom = s.last.writtenBy;
  s.current.root = layer;
  s.current.valid = true;
  s.partial = region != nullptr;
  s.region = region ? *region : GfxRect{};
  if (device) device->SetFrameClip(region);
  s.recording = true;
  s.drawing = -1;
  s.parentVisit = -1;
  s.walk = UnderWalk::kOff;
  s.walkMatched = 0;
  s.walkBelow.clear();
  s.walkPutBack = s.walkFailed = false;
  if (region && underCopy) {
    UnderCopy& u = s.under;
    if (u.valid && (u.root != layer || std::memcmp(&u.pixels.rect, region, sizeof *region) != 0 ||
                    !Render_backBufferPatchFits(u.pixels)))
      dropUnderCopy(s);
    s.walk = u.valid ? UnderWalk::kMatching : UnderWalk::kDrawing;
  }
  struct Done {
    RenderState& s;
    IDirect3DDevice9* device;
    ~Done() {
      s.walkEnd = s.walk;
      s.walk = UnderWalk::kOff;
      s.recording = false;
      s.partial = false;
      if (device) device->SetFrameClip(nullptr);
    }
  } done{s, device};
  // A pass that starts by matching the copy puts the copy over the whole part before anything it
  // draws there stays, or is drawn again: the clear would be covered.
  if (s.walk != UnderWalk::kMatching) Render_clearTarget(Render_clearColor());
  FrameLayer_drawSubtree(layer);
}

// The back buffer's pixels, for the check of partial frames.
std::vector<uint32_t> backBufferPixels() {
  std::vector<uint32_t> pixels;
  IDirect3DSurface9* back = Render_getBackBuffer();
  if (!back) return pixels;
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT locked;
  if (!Gfx_Failed(back->GetDesc(&desc)) && !Gfx_Failed(back->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    pixels.resize(size_t(desc.Width) * desc.Height);
    for (uint32_t y = 0; y < desc.Height; ++y)
      std::memcpy(&pixels[size_t(y) * desc.Width], static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                  desc.Width * 4u);
    back->UnlockRect();
  }
  back->Release();
  return pixels;
}

}  // namespace

bool FrameLayer_renderFrame(FrameLayer* layer) {
  RenderState& s = renderState();
  FrameLayerLock lock;
  struct Release {
    RenderState& s;
    ~Release() { releaseChanged(s); }
  } release{s};
  // A part of the frame, when only layers changed and the last frame's record says where.
  GfxRect region{};
  bool partial = s.partialFrames && !Render_wholeFrameChanged() && s.last.valid && s.last.root == layer &&
                 s.shots.size() < kMaxShots && changedRegion(s, &region);
  if (!Direct3D_beginScene()) {
    s.last.valid = false;
    return false;
  }
  IDirect3DDevice9* device = Direct3D_device();
  if (partial && !emptyRect(region)) {
    uint32_t changes = Render_changeCount();
    uint32_t accesses = device ? device->backBufferAccesses() : 0;
    drawPass(layer, &region, true);
    // A pass that left out layers for a copy it could then not put back is drawn again (and
    // keeps a new copy).
    if (s.walkFailed || s.walkEnd == UnderWalk::kMatching) {
      dropUnderCopy(s);
      drawPass(layer, &region, true);
    } else if (s.walkEnd != UnderWalk::kDone) {
      dropUnderCopy(s);  // no layer was drawn otherwise than in the last frame
    }
    // Anything the record did not foresee (a change that was not told, a draw slot that asked
    // for a whole frame or read the back buffer) has the frame drawn whole at once.
    partial = drawnAsForeseen(s, region) && Render_changeCount() == changes &&
              (!device || device->backBufferAccesses() == accesses);
    if (!partial) {
      dropUnderCopy(s);
      forgetShots(s);
      drawPass(layer, nullptr);
    } else if (s.check) {
      std::vector<uint32_t> drawn = backBufferPixels();
      FrameRecord record = s.current;
      drawPass(layer, nullptr);
      s.stats.checkedFrames++;
      if (backBufferPixels() != drawn) s.stats.differingFrames++;
      s.current = record;
    }
  } else if (!partial) {
    dropUnderCopy(s);
    forgetShots(s);
    drawPass(layer, nullptr);
  } else {
    dropUnderCopy(s);
    // Nothing the changed layers cover is on screen: the last frame stands, record and all.
    s.current = s.last;
    s.current.writtenBy = ++s.passes;
    s.current.keptFrom = 0;
  }
  FrameLayer_applyCamera(3);
  D3DXMATRIX world;
  D3DXMatrixTranslation(&world, 512, 300, 0);
  Render_setTransform(D3DTS_WORLD, &world);
  Direct3D_endScene();
  s.drawnRegion.clear();
  (partial ? s.stats.partialFrames : s.stats.wholeFrames)++;
  if (partial && s.check) {
    s.stats.partialVisits += static_cast<int64_t>(s.current.visits.size());
    for (const KeptRun& run : s.current.keptRuns) s.stats.keptVisits += run.end - run.begin;
  }
  if (!partial) {
    s.drawnRegion.push_back(backBufferRect());
    Direct3D_presentAndPace();
  } else if (emptyRect(region)) {
    Direct3D_presentRectsAndPace(nullptr, 0);
  } else {
    s.drawnRegion.push_back(region);
    Direct3D_presentRectsAndPace(&region, 1);
  }
  summarize(s.current);
  std::swap(s.last, s.current);
  return true;
}

void FrameLayer_invalidateLayer(FrameLayer* layer) {
  if (!layer) return;
  RenderState& s = renderState();
  ++s.changeCount;
  if (std::find(s.changed.begin(), s.changed.end(), layer) == s.changed.end()) {
    if (s.changed.size() >= kMaxChanged) {
      Render_invalidate();
      return;
    }
    FrameLayer_addRef(layer);
    s.changed.push_back(layer);
  }
  Render_invalidateLayers();
}

void FrameLayer_invalidateTweenTarget(SharedValueMap* target) {
  if (auto* props = dynamic_cast<LayerAnimProps*>(target); props && props->layer)
    FrameLayer_invalidateLayer(props->layer);
  else
    Render_invalidate();
}

uint32_t FrameLayer_changeCount() { return renderState().changeCount; }

void FrameLayer_setPartialFrames(bool on) { renderState().partialFrames = on; }

void FrameLayer_setPartialFrameCheck(bool on) {
  renderState().check = on;
  renderState().stats = FrameLayerPartialStats{};
}

FrameLayerPartialStats FrameLayer_partialFrameStats() { return renderState().stats; }

void FrameLayer_forgetFrameRecord() {
  RenderState& s = renderState();
  releaseChanged(s);
  s.last = FrameRecord{};
  s.current = FrameRecord{};
  s.under = UnderCopy{};
  forgetShots(s);
  s.partialFrames = true;
  s.check = false;
  s.stats = FrameLayerPartialStats{};
}

void FrameLayer_lastFrameRegion(std::vector<GfxRect>* out) {
  if (out) *out = renderState().drawnRegion;
}


// ---- screen scale ---------------------------------------------------------------------------

void Layer_getScreenScale(const FrameLayer* layer, float* sx, float* sy) {
  float x = 1, y = 1;
  if (layer) {
    D3DXMATRIX m, projection, view;
    FrameLayer_worldMatrix(layer, &m);
    m._41 = m._42 = 0;
    FrameLayer_getCameraMatrices(layer->camera, &projection, &view);
    D3DXMatrixMultiply(&m, &m, &view);
    D3DXMatrixMultiply(&m, &m, &projection);
    int bw = 0, bh = 0;
    Screen_getSize(&bw, &bh);
    Matrix_screenAxisLengths(&m, bw, bh, &x, &y);
  }
  if (sx) *sx = x;
  if (sy) *sy = y;
}
