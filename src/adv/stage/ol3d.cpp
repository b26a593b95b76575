/*
 * Implements the "OL3D" layer class, which shows a picture, movie, character or effect and changes
 * to the next by cross-fade, wipe or flip. Item 1 is the shown source and item 0 the incoming one:
 * a request ends a running change, fills item 0 and starts a timer, the timer moves the progress
 * that drawing reads, and the end swaps the items. The loader thread and the capture textures are
 * shared by the layers. Frames run while a request waits for the loader, so a layer can be
 * destroyed meanwhile and its data must be fetched again after a load.
 */
#include "adv/stage/ol3d.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "adv/stage/chara.h"
#include "adv/stage/media_path.h"
#include "adv/tag/tag_parser.h"
#include "adv/stage/tween3.h"
#include "effects/effects.h"
#include "effects/wipe.h"
#include "format/csv.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "render/draw.h"
#include "render/textures.h"
#include "resource/motion_device.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "svg/svg_gen.h"
#include "svg/svg_layer.h"
#include "svg/svg_opener.h"
#include "svg/svg_template.h"
#include "svg/value_parse.h"
#include "system/setup.h"

namespace {

constexpr int kTransitionTimer = 0;
// Messages for an effect child layer. The LPARAM carries the tag node with the first and the
// stream with the other two.
constexpr int kCmdEffect = 1000, kCmdSave = 1001, kCmdLoad = 1002;
constexpr int kScreenCamera = 4;

// One of the two slots. It owns the source copy and the child; the doc layer stays for the life of
// the OL3D layer, and just the document inside it changes from load to load.
struct Item {
  XmlNode* source = nullptr;  // a copy of the param that loaded it
  FrameLayer* doc = nullptr;  // "SVG" layer, with an extra reference
  int fliph = 0;
  float width = 0, height = 0;
  FrameLayer* child = nullptr;  // the effect layer of an effect source
  std::u16string picture;       // the picture path, for the ".tf" transform
};

// A change runs from OL3D_CHANGING to OL3D_IDLE, a clear from OL3D_CLEARING to OL3D_FINISHED,
// where nothing is drawn. The duration is in seconds and greater than 0 whenever the timer is
// started; the progress is elapsed time over duration.
struct OL3DData {
  Item items[2];
  float progress = 0;
  float duration = 0;
  int state = OL3D_IDLE;
  int flipStyle = 0;
  tagWipe* wipe = nullptr;  // the incoming source's wipe; null for the plain cross-fade
};

// One request of the loader: what to open; the document comes back.
struct Job {
  int kind = 0;  // 1 picture or page, 2 movie page
  std::u16string name;
  int32_t size[2] = {0, 0};
  bool sized = false;
  int loop = 0;
  XmlDocument* result = nullptr;
  Event done{true, false};
};

// The lock guards the queue and both flags. running tells requests whether to queue; stop tells
// the thread to leave once the queue is empty.
struct Loader {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<Job*> jobs;
  std::thread thread;
  bool stop = false;
  bool running = false;
  ~Loader() {  // at exit: the idle loader ends
    {
      std::lock_guard<std::mutex> guard(lock);
      stop = true;
      wake.notify_all();
    }
    // Destroying a std::thread that is still joinable would terminate the process. After
    // stopLoader the thread has been moved out and there is nothing to join.
    if (thread.joinable()) thread.join();
  }
};

struct Ol3dState {
  Loader loader;
  bool registered = false;
  Resource* captures[2] = {};  // render-target pictures "OL3D_%d$" of the back buffer's size
  bool listening = false;
};

Ol3dState& ol3d() {
  static Ol3dState s;
  return s;
}

OL3DData* dataOf(FrameLayer* layer) {
  return static_cast<OL3DData*>(FrameLayer_classData(layer, u"OL3D"));
}

bool is(const char16_t* a, const char16_t* b) { return U16_IEquals(a ? a : u"", b); }

// ---- the loader ---------------------------------------------------------------------------

void runJob(Job* job) {
  if (job->kind == 2) job->result = SVGGen_openMoviePage(job->name.c_str(), job->sized ? job->size : nullptr, job->loop);
  else job->result = SVGDocument_open(job->name.c_str());
}

void loaderMain() {
  Loader& l = ol3d().loader;
  for (;;) {
    Job* job = nullptr;
    {
      std::unique_lock<std::mutex> guard(l.lock);
      l.wake.wait(guard, [&] { return l.stop || !l.jobs.empty(); });
      // A stop does not drop queued jobs: the thread leaves when the queue is empty too, so a
      // request that is already waiting still gets its answer.
      if (l.stop && l.jobs.empty()) return;
      job = l.jobs.front();
      l.jobs.pop_front();
    }
    // Runs without the lock, so a slow open does not block a request that wants to queue.
    runJob(job);
    // The job lives on the requester's stack and can be gone as soon as this wakes it, so the
    // loader must not touch it afterwards.
    job->done.Set();
  }
}

void startLoader() {
  Loader& l = ol3d().loader;
  std::lock_guard<std::mutex> guard(l.lock);
  if (l.running) return;
  // Clears the flag an earlier stopLoader left; with it still set, the new thread would end at its
  // first empty queue.
  l.stop = false;
  l.thread = std::thread(loaderMain);
  l.running = true;
}

// Hands the job to the loader and waits for it with frames running (or runs it here when the
// loader is not running).
void runOnLoader(Job* job) {
  Loader& l = ol3d().loader;
  {
    std::lock_guard<std::mutex> guard(l.lock);
    if (l.running) {
      l.jobs.push_back(job);
      l.wake.notify_one();
    }
  }
  if (job->done.IsSet()) return;
  bool queued = false;
  {
    std::lock_guard<std::mutex> guard(l.lock);
    queued = l.running;
  }
  if (!queued) {
    runJob(job);
    return;
  }
  // Frames run during this wait, and with them code that can destroy the layer the job is for. The
  // job itself must stay valid until the wait ends, as the loader writes its result there.
  App_waitHandle(&job->done);
}

// ---- items --------------------------------------------------------------------------------

void clearItem(Item* item) {
  if (item->source) XmlNode_delete(item->source);
  item->source = nullptr;
  if (item->doc) {
    SVGLayer_unload(item->doc);
    FrameLayer_resetMatrix(item->doc);
  }
  item->width = item->height = 0;
  item->fliph = 0;
  item->picture.clear();
  if (item->child) {
    FrameLayer* child = item->child;
    // The field is emptied before the delete, so code that runs during it finds no half-destroyed
    // child in the item.
    item->child = nullptr;
    FrameLayer_delete(child);
  }
}

// An effect counts through its child, since its doc layer holds no document.
bool hasContent(const Item& item) { return (item.doc && SVGLayer_getDocument(item.doc)) || item.child; }

// Ownership changes slot with the pointers, so nothing is copied or freed. The effect child hangs
// under its doc layer and moves with it. A field added to Item must be swapped here too, or it
// would stay behind with the wrong picture.
void swapItems(OL3DData* d) {
  std::swap(d->items[0].source, d->items[1].source);
  std::swap(d->items[0].doc, d->items[1].doc);
  std::swap(d->items[0].fliph, d->items[1].fliph);
  std::swap(d->items[0].width, d->items[1].width);
  std::swap(d->items[0].height, d->items[1].height);
  std::swap(d->items[0].child, d->items[1].child);
  std::swap(d->items[0].picture, d->items[1].picture);
}

void applyMirror(Item* item) {
  if (!item->doc) return;
  if (!item->fliph) {
    FrameLayer_resetMatrix(item->doc);
    return;
  }
  D3DXMATRIX m, t;
  // Scaling by -1 flips the picture to the left of its origin and the shift by its width brings it
  // back, so x becomes width - x: at width 200, 30 goes to 170. The width must therefore be set
  // before this is called.
  D3DXMatrixScaling(&m, -1, 1, 1);
  D3DXMatrixTranslation(&t, item->width, 0, 0);
  D3DXMatrixMultiply(&m, &m, &t);
  FrameLayer_setMatrix(item->doc, &m);
}

// The effect layer "effect_" + name under the item's document layer, with the query's params.
void loadEffect(Item* item, const char16_t* src) {
  std::u16string text = src ? src : u"";
  size_t q = text.find(u'?');
  std::u16string name = text.substr(0, q);
  XmlNode* query = UrlQuery_parse(q == std::u16string::npos ? u"" : text.c_str() + q);  // from the '?'
  std::u16string cls = u"effect_" + name;
  // For "name?a=1" the class is "effect_name" and the query starts at the '?'. An unregistered
  // class gives no child, and the item stays empty with just the log line below.
  FrameLayer* child = FrameLayer_findClass(cls.c_str()) ? FrameLayer_create(cls.c_str(), 0, item->doc) : nullptr;
  if (child) {
    item->child = child;
    // The child gets its parameters before it is told to run. The query node is deleted at the end
    // of this function, so the child can use it during this message but must not keep it.
    FrameLayer_SendMessage(child, EFFECT_CMD_PREPARE, 0, reinterpret_cast<LPARAM>(query));
    FrameLayer_SendMessage(child, EFFECT_CMD_RUN, 0, 0);
    FrameLayer_SetVisible(child, 1);
  }
  if (query) XmlNode_delete(query);
  DebugLog(u"ITEM_loadSrc effect %s\n", name.c_str());
}

// Loads item 0 from the param: the loader opens the document, this thread attaches it.
void loadItem(FrameLayer* layer, OL3DData* d, const XmlNode* param) {
  Item* item = &d->items[0];
  clearItem(item);
  item->source = XmlNode_clone(param);
  std::u16string type = XmlNode_getAttr(param, u"src-type");
  std::u16string src = XmlNode_getAttr(param, u"src");
  for (char16_t& c : src)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  Job job;
  struct {
    char16_t name[TAG_WORD_UNITS] = {}, expression[TAG_WORD_UNITS] = {}, dress[TAG_WORD_UNITS] = {};
    bool motion = false;
    std::u16string motionText;
  } chara;
  if (is(type.c_str(), u"movie")) {
    std::u16string path;
    if (MediaPath_resolveCG(u"", src.c_str(), &path) && !path.empty()) {
      job.kind = 2;
      job.name = path;
      job.loop = is(XmlNode_getAttr(param, u"loop"), u"true");
      float w = XmlNode_getFloat(param, u"width"), h = XmlNode_getFloat(param, u"height");
      // The clamp comes first because converting a float outside the int32 range is undefined. The
      // size counts when the width is at least 1 after truncation and the height is not 0: a width
      // of 0.5 becomes 0, and the page is opened without a size.
      job.size[0] = int32_t(std::clamp(w, -2.0e9f, 2.0e9f));
      job.size[1] = int32_t(std::clamp(h, -2.0e9f, 2.0e9f));
      job.sized = job.size[0] >= 1 && job.size[1] != 0;
      item->picture = path;
    }
  } else if (is(type.c_str(), u"image")) {
    std::u16string path;
    if (MediaPath_resolveCG(u"", src.c_str(), &path) && !path.empty()) {
      job.kind = 1;
      job.name = path;
      item->picture = path;
    }
  } else if (is(type.c_str(), u"char")) {
    DebugLog(u"ITEM_loadSrc %s\n", src.c_str());
    TagParser_splitWordsW(src.c_str(), chara.name, chara.expression, chara.dress);
    std::u16string path;
    job.kind = 1;
    // A dress with its own document leaves item->picture empty, so no ".tf" transform is applied
    // to it, neither here nor on a resolution change. Otherwise the picture for name, dress and
    // expression is used, and it has no motion.
    if (*chara.dress && Chara_hasSvgFile(chara.name, chara.dress, &path)) {
      // The dress's own document; the expression's motion text, when there is one, drives its model.
      job.name = path;
      chara.motion = Chara_hasTextFile(chara.name, chara.expression, &chara.motionText);
    } else {
      Chara_resolvePicture(0, chara.name, chara.dress, chara.expression, &path);
      job.name = path;
      item->picture = path;
    }
  } else if (is(type.c_str(), u"effect")) {
    // Passes the attribute itself and not the lowered src, so the class name and the parameter
    // values keep their case.
    loadEffect(item, XmlNode_getAttr(param, u"src"));
  }
  if (job.kind) {
    runOnLoader(&job);
    // onDestroy has cleared the data, and d and item point to freed memory. The document was not
    // attached to anything yet, so it is freed here.
    if (!dataOf(layer)) {  // the layer went while the loader worked
      if (job.result) XmlDocument_free(job.result);
      return;
    }
  }
  XmlDocument* doc = job.result;
  // Done before the document is attached, so no element has to be rebuilt; onEvent, which changes
  // an attached document, must rebuild it. Movie pages are left out.
  if (doc && !item->picture.empty() && job.kind == 1) Item_applyTransform(doc, item->picture.c_str());
  const char16_t* filter = XmlNode_getAttr(param, u"filter");
  SVGLayer_setImageSuffix(item->doc, filter);
  // A document the layer refuses still belongs to this function. Motion is set up after attaching,
  // because it works on the doc layer and not on the document.
  if (doc && !SVGLayer_setDocument(item->doc, doc)) XmlDocument_free(doc);
  else if (doc && chara.motion) OL3D_setupMotion(item->doc, chara.name, chara.expression, chara.motionText.c_str());
  float begin = XmlNode_getFloat(param, u"begin");
  // A negative, infinite or NaN start time becomes the beginning.
  if (!std::isfinite(begin) || begin < 0) begin = 0;
  SVGLayer_seek(item->doc, begin);
  SVGLayer_setTime(item->doc, begin);
  float w = 0, h = 0;
  // The size comes from the attached document, and the mirror below needs the width, which fixes
  // this order.
  SVGLayer_getSize(item->doc, &w, &h);
  item->width = w, item->height = h;
  const char16_t* fliph = XmlNode_getAttr(param, u"fliph");
  if (*fliph) item->fliph = is(fliph, u"true");
  applyMirror(item);
}

// The job of a request: item 0 loaded, the wipe and the flip style taken from the param.
void loadData(FrameLayer* layer, const XmlNode* param) {
  OL3DData* d = dataOf(layer);
  if (!d) return;
  loadItem(layer, d, param);
  // loadItem can return after the layer was destroyed, so the earlier pointer must not be used
  // again.
  d = dataOf(layer);
  if (!d) return;
  Wipe_delete(d->wipe);
  d->wipe = nullptr;
  const char16_t* wipe = XmlNode_getAttr(param, u"wipe-src");
  if (*wipe) d->wipe = Wipe_create(wipe);
  // Flips for "flipH" in any case; another value, or none, gives the wipe or the cross-fade.
  d->flipStyle = is(XmlNode_getAttr(param, u"transition-style"), u"flipH");
}

// ---- capture textures ---------------------------------------------------------------------

void onDeviceLost(void*) { OL3D_releaseRenderTargets(); }

// Capture texture `index`, of the back buffer's size and format; remade when the back buffer
// changed. Null without a device.
Resource* capture(int index) {
  Ol3dState& s = ol3d();
  if (!s.listening) {
    Direct3D_addResetListener(RESET_PHASE_TARGETS, onDeviceLost, nullptr, nullptr);
    s.listening = true;
  }
  int w = 0, h = 0;
  Screen_getBackBufferSize(&w, &h);
  if (!Direct3D_device() || w <= 0 || h <= 0) return s.captures[index];
  if (Resource* held = s.captures[index]) {
    int cw = 0, ch = 0;
    Texture_size(held, &cw, &ch);
    // A held texture is reused while its size matches and its device texture exists. After a
    // change from 1920x1080 to 1280x720 it is released and opened anew.
    if (cw == w && ch == h && Texture_d3d(held)) return held;
    Resource_release(held);
    s.captures[index] = nullptr;
  }
  // The size is part of the name: index 0 at 1920x1080 gives "OL3D_0$0,1920,1080", so another
  // back-buffer size asks for another resource.
  std::u16string name = u"OL3D_" + std::u16string(1, char16_t(u'0' + index)) + u"$0," +
                        Text_FromUtf8(std::to_string(w)) + u"," + Text_FromUtf8(std::to_string(h));
  s.captures[index] = Texture_open(name.c_str());
  // Waits for the load, so the caller can ask for the device texture straight away.
  if (s.captures[index]) Resource_loadWait(s.captures[index]);
  return s.captures[index];
}

// ---- drawing ------------------------------------------------------------------------------

void drawItem(const Item& item, const FrameLayerDrawContext* context, const D3DXMATRIX* world, float weight) {
  if (weight <= 0 || !item.doc) return;
  if (Motion_device() && OL3D_documentModel(item.doc)) Motion_tick();  // the players' step
  // Drawing the document can change the camera and the blend factors. Both are put back
  // afterwards, or the next item and the capture step would be drawn with the wrong ones.
  D3DXMATRIX view, projection;
  Render_getTransform(D3DTS_VIEW, &view);
  Render_getTransform(D3DTS_PROJECTION, &projection);
  FrameLayer_drawChild(item.doc, world, context->alpha * weight, context->clip);
  Render_setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  Render_setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  Render_setTransform(D3DTS_VIEW, &view);
  Render_setTransform(D3DTS_PROJECTION, &projection);
}

// The item's rectangle on the render target, in pixels; false without a size.
bool screenBounds(const Item& item, const D3DXMATRIX* world, int targetW, int targetH, float out[4]) {
  // An effect can draw beyond its document's rectangle, so the full target is taken.
  if (item.child) {
    out[0] = 0, out[1] = 0, out[2] = float(targetW), out[3] = float(targetH);
    return true;
  }
  if (!item.doc || item.width <= 0 || item.height <= 0) return false;
  D3DXMATRIX view, projection, m;
  Render_getTransform(D3DTS_VIEW, &view);
  Render_getTransform(D3DTS_PROJECTION, &projection);
  // The doc layer's own matrix goes first, so a mirrored picture is measured where it is drawn.
  D3DXMatrixMultiply(&m, &item.doc->matrix, world);
  D3DXMatrixMultiply(&m, &m, &view);
  D3DXMatrixMultiply(&m, &m, &projection);
  float corners[4][2] = {{0, 0}, {item.width, 0}, {0, item.height}, {item.width, item.height}};
  out[0] = out[1] = 1e30f;
  out[2] = out[3] = -1e30f;
  // The four corners are projected one by one, because rotation or mirroring can make any of them
  // the leftmost or topmost. On a 1280x720 target, a projected point (0.5, 0.5) lands at x 960, y
  // 180, as y runs downward in pixels.
  for (auto& c : corners) {
    D3DXVECTOR3 p{c[0], c[1], 0};
    D3DXVec3TransformCoord(&p, &p, &m);
    float x = (p.x + 1) * 0.5f * targetW, y = (1 - p.y) * 0.5f * targetH;
    out[0] = std::min(out[0], x), out[1] = std::min(out[1], y);
    out[2] = std::max(out[2], x), out[3] = std::max(out[3], y);
  }
  return true;
}

void drawFlip(OL3DData* d, const FrameLayerDrawContext* context) {
  const float pi = 3.14159265f;
  for (int i = 1; i >= 0; --i) {
    const Item& item = d->items[i];
    // Item 1 turns from 0 to pi and item 0 from -pi to 0, with the cosine as horizontal scale
    // about the item's middle. The weights let one of them show: at progress 0.25 item 1 at about
    // 0.71 of its width, at 0.75 item 0 at the same width. They change over at 0.5, where the
    // width is 0.
    float angle = i == 1 ? d->progress * pi : d->progress * pi - pi;
    float weight = (i == 1) == (d->progress < 0.5f) ? 1.0f : 0.0f;
    D3DXMATRIX m, step;
    D3DXMatrixTranslation(&m, -item.width / 2, 0, 0);
    D3DXMatrixScaling(&step, std::cos(angle), 1, 1);
    D3DXMatrixMultiply(&m, &m, &step);
    D3DXMatrixTranslation(&step, item.width / 2, 0, 0);
    D3DXMatrixMultiply(&m, &m, &step);
    D3DXMatrixMultiply(&m, &m, &context->world);
    drawItem(item, context, &m, weight);
  }
}

// Cross-fade or wipe through the capture: the background under the region is copied, item 1
// drawn on the screen, item 0 drawn over the copy, and the copy laid over the region at the
// progress, or brought in by the wipe. The region is the union of both items on the screen; a
// wipe covers the whole screen (its patterns are laid out over the screen).
bool drawCrossFade(OL3DData* d, const FrameLayerDrawContext* context) {
  IDirect3DDevice9* dev = Direct3D_device();
  if (!dev || !Render_canStretchFromTextures()) return false;
  IDirect3DSurface9* target = nullptr;
  // GetRenderTarget adds a reference, so each return after this point has to release target.
  if (Gfx_Failed(dev->GetRenderTarget(0, &target)) || !target) return false;
  D3DSURFACE_DESC desc;
  target->GetDesc(&desc);
  int tw = int(desc.Width), th = int(desc.Height);
  // Starts inside out, so the first rectangle found replaces it in the min and max steps.
  float region[4] = {1e30f, 1e30f, -1e30f, -1e30f};
  if (d->wipe) region[0] = region[1] = 0, region[2] = float(tw), region[3] = float(th);
  else for (const Item& item : d->items) {
    float b[4];
    if (!screenBounds(item, &context->world, tw, th, b)) continue;
    region[0] = std::min(region[0], b[0]), region[1] = std::min(region[1], b[1]);
    region[2] = std::max(region[2], b[2]), region[3] = std::max(region[3], b[3]);
  }
  // Rounded outward and cut to the target, so no partly covered pixel is lost: 10.4 to 99.2
  // becomes 10 to 100.
  GfxRect r = {int32_t(std::max(0.0f, std::floor(region[0]))), int32_t(std::max(0.0f, std::floor(region[1]))),
               int32_t(std::min(float(tw), std::ceil(region[2]))), int32_t(std::min(float(th), std::ceil(region[3])))};
  if (r.left >= r.right || r.top >= r.bottom) {
    target->Release();
    return true;  // nothing on the screen
  }
  Resource* picture = capture(0);
  IDirect3DTexture9* tex = picture ? Texture_d3d(picture) : nullptr;
  D3DSURFACE_DESC td{};
  if (tex) tex->GetLevelDesc(0, &td);
  // The current target need not be the back buffer the capture was sized for. If it is larger or
  // of another format, false lets onDraw fall back to showing one item.
  if (!tex || int(td.Width) < tw || int(td.Height) < th || td.Format != desc.Format) {
    target->Release();
    return false;
  }
  // The copy must be taken before item 1 is drawn, or the old picture would stay visible inside
  // the new one. Laying the finished copy on top at progress p mixes (1 - p) of background with
  // item 1 and p of background with item 0. Where both are transparent, 0.75 and 0.25 of the same
  // background add up to the background again.
  Render_copyTargetToTexture(tex, &r);
  drawItem(d->items[1], context, &context->world, 1);
  IDirect3DSurface9* level = nullptr;
  D3DVIEWPORT9 viewport;
  // In Direct3D 9, SetRenderTarget resets the viewport to the full new target, so the current one
  // is saved and set again after both switches.
  dev->GetViewport(&viewport);
  if (!Gfx_Failed(tex->GetSurfaceLevel(0, &level)) && level) {
    dev->SetRenderTarget(0, level);
    dev->SetViewport(&viewport);
    drawItem(d->items[0], context, &context->world, 1);
    dev->SetRenderTarget(0, target);
    dev->SetViewport(&viewport);
    level->Release();
  }
  target->Release();
  // The copy over the region through the back-buffer camera, without clip plane.
  uint32_t clipPlanes = 0;
  dev->GetRenderState(D3DRS_CLIPPLANEENABLE, &clipPlanes);
  Render_setRenderState(D3DRS_CLIPPLANEENABLE, 0);
  D3DXMATRIX identity, view, projection;
  Render_getTransform(D3DTS_VIEW, &view);
  Render_getTransform(D3DTS_PROJECTION, &projection);
  D3DXMatrixIdentity(&identity);
  // From here positions are pixels of the screen camera. rect serves as source and destination
  // alike, since the copy lies in the texture at the pixels it was taken from.
  Render_setTransform(D3DTS_WORLD, &identity);
  FrameLayer_applyCamera(kScreenCamera);
  RectF rect{float(r.left), float(r.top), float(r.right), float(r.bottom)};
  float progress = std::clamp(d->progress, 0.0f, 1.0f);
  Render_setClip(nullptr, nullptr);
  if (d->wipe) {
    Wipe_draw(d->wipe, picture, &rect, progress, 0);
  } else {
    // The progress becomes the alpha byte over white: 0.5 gives 127, so the colour is 0x7FFFFFFF
    // and the picture keeps its own tint.
    uint32_t alpha = uint32_t(progress * 255.0f);
    Render_drawImage(&rect, &rect, tex, (alpha << 24) | 0xFFFFFF);
  }
  Render_setRenderState(D3DRS_CLIPPLANEENABLE, clipPlanes);
  Render_setTransform(D3DTS_VIEW, &view);
  Render_setTransform(D3DTS_PROJECTION, &projection);
  return true;
}

void onDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  OL3DData* d = dataOf(layer);
  if (!d || d->state == OL3D_FINISHED) return;
  // Outside a change just item 1 is drawn. This also covers the time while item 0 is loading, so a
  // half-loaded picture does not show.
  if (d->state == OL3D_IDLE) {
    drawItem(d->items[1], context, &context->world, 1);
    return;
  }
  if (!hasContent(d->items[0]) && !hasContent(d->items[1])) return;
  if (d->flipStyle) {
    drawFlip(d, context);
    return;
  }
  // When the capture cannot be used, the change becomes a cut: item 1 up to half the time, item 0
  // from then on.
  if (drawCrossFade(d, context)) return;
  drawItem(d->items[d->progress < 0.5f ? 1 : 0], context, &context->world, 1);
}

// ---- class slots --------------------------------------------------------------------------

int onCreate(FrameLayer* layer) {
  layer->data = new OL3DData();
  // The layer draws its two document layers itself in onDraw, with a weight for each.
  layer->flags |= FL_DRAWS_CHILDREN;
  return 1;
}

void onDestroy(FrameLayer* layer) {
  OL3DData* d = dataOf(layer);
  if (!d) return;
  // Cleared before the cleanup, so dataOf gives null to code that runs during it and to a load
  // still waiting for this layer.
  layer->data = nullptr;
  for (Item& item : d->items) {
    clearItem(&item);
    // Gives back the extra reference taken in OL3D_create.
    if (item.doc) FrameLayer_release(item.doc);
    item.doc = nullptr;
  }
  Wipe_delete(d->wipe);
  delete d;
}

void onTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  if (timer->id != kTransitionTimer) return;
  OL3DData* d = dataOf(layer);
  if (!d) return;
  // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 it is 512,
  // that is 0.512 s.
  float elapsed = float(uint32_t(GameTimer_now() - timer->startTime)) / 1000.0f;
  // Skipping ends a change at its next timer tick, whatever time is left. The duration is above 0
  // here, so the division below is defined.
  if (!(elapsed < d->duration) || System_IsSkipping()) {
    FrameLayer_killTimer(layer, kTransitionTimer);
    OL3D_finishTransition(layer);
    d->progress = 1;
  } else {
    d->progress = elapsed / d->duration;
  }
  Render_invalidate();
}

// Shows or hides the element with this id; a document without it is left alone. The rebuild
// carries the changed attribute over to the layer's built content.
void setMaskVisibility(FrameLayer* doc, const char16_t* id, bool visible) {
  XmlDocument* document = SVGLayer_getDocument(doc);
  std::u16string ref = std::u16string(u"#") + id;
  XmlNode* element = XmlDocument_findByUrl(document, ref.c_str());
  if (!element) return;
  XmlNode_setAttr(element, u"visibility", visible ? u"visible" : u"hidden");
  SVGLayer_rebuildElement(doc, element);
}

void onEvent(FrameLayer* layer, int code, intptr_t argument, void* data) {
  OL3DData* d = dataOf(layer);
  if (!d) return;
  // A nonzero argument shows the "mask" elements and 0 hides them; "cmask" follows just when data
  // is given. Both items are handled, as either can be on the screen during a change.
  if (code == LAYER_EVENT_THUMBNAIL) {
    for (Item& item : d->items) {
      if (!item.doc) continue;
      setMaskVisibility(item.doc, u"mask", argument != 0);
      if (data) setMaskVisibility(item.doc, u"cmask", argument != 0);
    }
  } else if (code == LAYER_EVENT_RESOLUTION) {
    // The ".tf" row depends on the aspect mode, so it is read again. An item is rebuilt just when
    // a transform was really set.
    for (Item& item : d->items) {
      XmlDocument* document = item.doc ? SVGLayer_getDocument(item.doc) : nullptr;
      if (!document || item.picture.empty()) continue;
      if (!Item_applyTransform(document, item.picture.c_str())) continue;
      if (XmlNode* image = XmlDocument_findByUrl(document, u"#image")) SVGLayer_rebuildElement(item.doc, image);
    }
  }
}

// Waits until the loader is idle for shut-down.
void stopLoader() {
  Loader& l = ol3d().loader;
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(l.lock);
    if (!l.running) return;
    l.stop = true;
    l.wake.notify_all();
    // The thread is moved out under the lock but joined without it: the loader needs the lock to
    // wake and leave, so joining while holding it would deadlock. With running false, later
    // requests open their documents on the calling thread.
    thread = std::move(l.thread);
    l.running = false;
  }
  if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> guard(l.lock);
  l.jobs.clear();
}

}  // namespace

void OL3D_registerClass() {
  Ol3dState& s = ol3d();
  // Comes before the early return, so creating a layer after a stop starts the loader again.
  startLoader();
  if (s.registered && FrameLayer_findClass(u"OL3D")) return;
  // OL3D_create makes two "SVG" layers inside each layer, so their class has to exist first.
  SVGLayer_registerClass();
  FrameLayerClass cls{};
  std::memcpy(cls.name, u"OL3D", sizeof(u"OL3D"));
  cls.onCreate = onCreate;
  cls.onDestroy = onDestroy;
  cls.onEvent = onEvent;
  cls.onDraw = onDraw;
  cls.onTimer = onTimer;
  FrameLayer_registerClass(&cls);
  s.registered = true;
}

FrameLayer* OL3D_create(int32_t id, FrameLayer* parent) {
  OL3D_registerClass();
  FrameLayer* layer = FrameLayer_create(u"OL3D", id, parent);
  OL3DData* d = dataOf(layer);
  if (!d) return layer;
  for (int i = 0; i < 2; ++i) {
    // The shown slot's layer gets id 0 and the incoming one's id 1. Both start hidden, as onDraw
    // draws them explicitly.
    FrameLayer* doc = SVGLayer_create(i == 1 ? 0 : 1, layer);
    if (!doc) continue;
    FrameLayer_SetVisible(doc, 0);
    FrameLayer_SetEnable(doc, 1);
    FrameLayer_addRef(doc);  // the item's own, released when the picture is destroyed
    d->items[i].doc = doc;
  }
  return layer;
}

void OL3D_finishTransition(FrameLayer* layer) {
  OL3DData* d = dataOf(layer);
  if (!d) return;
  if ((d->state == OL3D_CHANGING || d->state == OL3D_CLEARING) &&
      (hasContent(d->items[0]) || hasContent(d->items[1]))) {
    // The old picture is dropped, and the swap then makes the new one item 1 and leaves the
    // emptied slot as item 0 for the next load. In a clear item 0 is empty, so nothing is left
    // showing.
    clearItem(&d->items[1]);
    Wipe_delete(d->wipe);
    d->wipe = nullptr;
    swapItems(d);
    // The shown document is the one the tree shows; the incoming slot's stays hidden.
    if (d->items[1].doc) FrameLayer_SetVisible(d->items[1].doc, 1);
    if (d->items[0].doc) FrameLayer_SetVisible(d->items[0].doc, 0);
    Render_invalidate();
  }
  // Idle and finished states pass through unchanged, so a request can call this without checking
  // whether a change is running.
  if (d->state == OL3D_CHANGING) d->state = OL3D_IDLE;
  else if (d->state == OL3D_CLEARING) d->state = OL3D_FINISHED;
}

void OL3D_loadSource(FrameLayer* layer, const XmlNode* param) {
  OL3DData* d = dataOf(layer);
  // Once a clear has begun, new sources are ignored until it is over.
  if (!d || !param || d->state == OL3D_CLEARING) return;
  // Keeps the layer's memory valid while the load runs frames. Its data can still go, hence the
  // second dataOf below.
  LayerRef hold(layer);
  float time = 0;
  ValueParse_time(XmlNode_getAttr(param, u"time"), &time);
  // Ends a running change first: its incoming picture becomes the shown one. Otherwise loading
  // would wipe item 0 and that picture would be lost.
  OL3D_finishTransition(layer);
  loadData(layer, param);
  d = dataOf(layer);
  if (!d) return;
  if (time > 0) {
    d->duration = time;
    d->state = OL3D_CHANGING;
    capture(0);
    // The clock starts after the load, so a slow open does not eat into the fade. capture(0)
    // before it makes the texture ahead of the first drawn step.
    Layer_setTimeStamp(layer, kTransitionTimer);
    d->progress = 0;
  } else {
    // Without a time the change is entered and finished at once, so the swap is the same as at the
    // end of a fade.
    d->state = OL3D_CHANGING;
    OL3D_finishTransition(layer);
  }
  Render_invalidate();
}

void OL3D_beginTransition(FrameLayer* layer, const XmlNode* tag) {
  OL3DData* d = dataOf(layer);
  if (!d) return;
  LayerRef hold(layer);
  float time = 0;
  ValueParse_time(XmlNode_getAttr(tag, u"time"), &time);
  OL3D_finishTransition(layer);
  if (!(time > 0)) {
    // A clear without time just stops the drawing; the items keep their content until a later load
    // or the layer's end, so OL3D_hasContent can still be true.
    d->state = OL3D_FINISHED;
    Render_invalidate();
    return;
  }
  // Also picks up the tag's wipe and flip style, so a clear can leave the screen by either.
  loadData(layer, tag);  // names no source: item 0 stays empty
  d = dataOf(layer);
  if (!d) return;
  d->state = OL3D_CLEARING;
  d->duration = time;
  capture(0);
  Layer_setTimeStamp(layer, kTransitionTimer);
  d->progress = 0;
  Render_invalidate();
}

int OL3D_getState(FrameLayer* layer) {
  OL3DData* d = dataOf(layer);
  return d ? d->state : -1;
}

float OL3D_getProgress(FrameLayer* layer) {
  OL3DData* d = dataOf(layer);
  return d ? d->progress : 0;
}

bool OL3D_isFinished(FrameLayer* layer) {
  OL3DData* d = dataOf(layer);
  // A null layer counts as finished; a layer without OL3D data does not.
  return !layer || (d && d->state == OL3D_FINISHED);
}

void OL3D_settleLoaded(FrameLayer* layer) {
  OL3DData* d = dataOf(layer);
  // Ends a clear without swapping the items or dropping their content; a change in progress is not
  // affected.
  if (d && d->state == OL3D_CLEARING) d->state = OL3D_FINISHED;
}

void OL3D_setFinished(FrameLayer* layer) {
  if (OL3DData* d = dataOf(layer)) d->state = OL3D_FINISHED;
}

bool OL3D_hasContent(FrameLayer* layer) {
  OL3DData* d = dataOf(layer);
  return d && (hasContent(d->items[0]) || hasContent(d->items[1]));
}

void OL3D_setLayerParams(FrameLayer* layer, const LayerParams* params) {
  if (!dataOf(layer) || !params) return;
  D3DXMATRIX m;
  Tween3_toMatrix(params, &m);
  FrameLayer_setMatrix(layer, &m);
  FrameLayer_setAlpha(layer, params->opacity);
}

void OL3D_pause(FrameLayer* layer) {
  if (OL3DData* d = dataOf(layer))
    for (Item& item : d->items) SVGLayer_pause(item.doc);
}

void OL3D_resume(FrameLayer* layer) {
  if (OL3DData* d = dataOf(layer))
    for (Item& item : d->items) SVGLayer_play(item.doc);
}

float OL3D_getSeekTime(FrameLayer* layer) {
  OL3DData* d = dataOf(layer);
  // Reads the shown item, so during a change the time of the old source is reported until the
  // swap.
  return d && d->items[1].doc ? SVGLayer_getTime(d->items[1].doc) : 0;
}

uint32_t OL3D_getDurationMs(FrameLayer* layer) {
  OL3DData* d = dataOf(layer);
  if (!d) return 0;
  float longest = 0;
  // The longer of the two documents counts, including one that is still fading in.
  for (Item& item : d->items)
    if (item.doc) longest = std::max(longest, SVGLayer_getDuration(item.doc));
  return Tween3_milliseconds(longest);
}

bool OL3D_isPlaying(FrameLayer* layer) {
  OL3DData* d = dataOf(layer);
  return d && (SVGLayer_isMoviePlaying(d->items[0].doc) || SVGLayer_isMoviePlaying(d->items[1].doc));
}

bool OL3D_getMovieState(FrameLayer* layer, int32_t* state) {
  OL3DData* d = dataOf(layer);
  // The incoming item is asked first, and the shown one just when that has no state to give.
  return d && (SVGLayer_getMovieState(d->items[0].doc, state) || SVGLayer_getMovieState(d->items[1].doc, state));
}

FrameLayer* OL3D_documentLayer(FrameLayer* layer, int item) {
  OL3DData* d = dataOf(layer);
  return d && (item == 0 || item == 1) ? d->items[item].doc : nullptr;
}

FrameLayer* OL3D_effectLayer(FrameLayer* layer, int item) {
  OL3DData* d = dataOf(layer);
  return d && (item == 0 || item == 1) ? d->items[item].child : nullptr;
}

void OL3D_command(FrameLayer* layer, const XmlNode* tag) {
  OL3DData* d = dataOf(layer);
  if (!d) return;
  LPARAM node = reinterpret_cast<LPARAM>(tag);
  // During a change both effects get the command, the shown one first.
  FrameLayer_SendMessage(d->items[1].child, kCmdEffect, 0, node);
  FrameLayer_SendMessage(d->items[0].child, kCmdEffect, 0, node);
}

void OL3D_save(FrameLayer* layer, StreamIO* stream) {
  OL3DData* d = dataOf(layer);
  // Covers the shown effect alone. The matching OL3D_load also goes to item 1, so the effect must
  // be loaded and its change finished before its state is read back.
  if (d && d->items[1].child) FrameLayer_SendMessage(d->items[1].child, kCmdSave, 0, reinterpret_cast<LPARAM>(stream));
}

void OL3D_load(FrameLayer* layer, StreamIO* stream) {
  OL3DData* d = dataOf(layer);
  if (d && d->items[1].child) FrameLayer_SendMessage(d->items[1].child, kCmdLoad, 0, reinterpret_cast<LPARAM>(stream));
}

void OL3D_focus(FrameLayer* layer, const char16_t* id) {
  OL3DData* d = dataOf(layer);
  if (d && id && *id) SVGLayer_focusElement(d->items[1].doc, id);
}

uint32_t Layer_setTimeStamp(FrameLayer* layer, int32_t timerId) {
  uint32_t now = GameTimer_now();
  if (!layer) return now;
  FrameLayer_setTimer(layer, timerId);
  // Sets the timer's start to the very value returned, so the caller and onTimer measure from the
  // same moment.
  if (FrameLayerTimer* timer = FrameLayer_findTimer(layer, timerId)) timer->startTime = now;
  return now;
}

bool Item_applyTransform(XmlDocument* document, const char16_t* picturePath) {
  if (!document || !picturePath || !*picturePath) return false;
  std::u16string path = picturePath;
  size_t slash = path.find_last_of(u"\\/");
  size_t dot = path.rfind(u'.');
  // The dot must lie in the file name: "bg\room.png" leads to "bg\room.tf", while "a.b\room" has
  // no extension and gives false.
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return false;
  path = path.substr(0, dot + 1) + u"tf";
  CsvTable* table = CSV_Load(path.c_str());
  if (!table) return false;
  // Column 0 of the file names the aspect and column 1 holds the transform. The first row with the
  // current aspect decides; later ones are not read, even when this one could not be applied.
  const char16_t* key = CfgIni_getAspectMode() == 3 ? u"4:3" : u"16:9";
  bool set = false;
  for (int row = 0; row < CsvTable_GetCount(table); ++row) {
    const char16_t* first = CsvTable_RefString(table, 0, row);
    if (!first || std::u16string_view(first) != key) continue;
    const char16_t* transform = CsvTable_RefString(table, 1, row);
    XmlNode* image = XmlDocument_findByUrl(document, u"#image");
    if (image && transform) {
      XmlNode_setAttr(image, u"transform", transform);
      DebugLog(u"applyTransform: '%s'\r\n", transform);
      set = true;
    }
    break;
  }
  CSV_Free(table);
  return set;
}

// Shut-down, before the resource manager frees its types: the loader ends and the capture
// pictures go with it.
void OL3D_stopLoadThread() {
  // The loader is ended before the captures go, with a queued open finished first.
  stopLoader();
  OL3D_releaseRenderTargets();
}

void OL3D_releaseRenderTargets() {
  Ol3dState& s = ol3d();
  for (Resource*& t : s.captures) {
    Resource_release(t);
    // Emptied so that capture opens a new texture instead of using the released one.
    t = nullptr;
  }
}

bool OL3D_hasRenderTargets() { return ol3d().captures[0] || ol3d().captures[1]; }

void OL3D_resetForTests() {
  OL3D_releaseRenderTargets();
  Ol3dState& s = ol3d();
  // The flags are cleared as well, so the next capture adds the listener again and the next
  // OL3D_registerClass registers the class anew.
  if (s.listening) Direct3D_removeResetListener(onDeviceLost, nullptr, nullptr);
  s.listening = false;
  s.registered = false;
}
