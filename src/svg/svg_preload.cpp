// The idle picture preloader and the picture visit it shares with the document loader.
#include "svg/svg_preload.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "format/xml.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "resource/deep_zoom.h"
#include "resource/dib_res.h"
#include "resource/res_man.h"
#include "svg/svg_node.h"
#include "svg/svg_records.h"
#include "svg/svg_opener.h"
#include "svg/svg_worker.h"

namespace {

// The fields under the worker's lock.
struct PreloadState {
  std::condition_variable idle;  // the queue ran empty
  std::deque<SVGPreloadRequest> queue;
  // Holds one reference per entry. A picture loaded by two requests stands here twice, and
  // SVGPreload_stop releases it twice.
  std::vector<Resource*> cache;
  bool busy = false;        // a request is being worked on
  SvgWorkerThread worker;   // last: stopped before the rest goes
};

// Built on the first call from whichever thread comes first; the language makes that
// initialisation run once.
PreloadState& preload() {
  static PreloadState state;
  return state;
}

// uses counts the use elements followed on the way here, not the tree depth. Children are visited
// with the same count.
void visit(XmlNode* element, const D3DXMATRIX* matrix, std::vector<Resource*>* pictures, int uses) {
  if (!element) return;
  uint32_t type = SVGNode_classify(XmlNode_name(element));
  if (type == SVG_NODE_IMAGE) {
    const char16_t* href = XmlNode_getAttr(element, u"xlink:href");
    if (*href) {
      std::u16string path = XmlDocument_resolvePath(element->document, href);
      Affine total, move, placed;
      // Includes the element's own transform attribute, so only x and y are left to add.
      SVGNode_totalTransform(element, &total);
      Affine_translate(&move, SVG_parseLength(XmlNode_getAttr(element, u"x")),
                       SVG_parseLength(XmlNode_getAttr(element, u"y")));
      Affine_multiply(&placed, &move, &total);
      D3DXMATRIX where;
      Affine_toMatrix4(&where, &placed);
      D3DXMatrixMultiply(&where, &where, matrix);
      DebugLog(u"cache : %s\n", path.c_str());
      if (Resource* picture = ImageRes_load(path.c_str())) {
        // Only deep-zoom pictures need the placement, since it decides which tiles are fetched.
        if (Resource_typeId(picture) == ResourceTypeIds().dzi) DZI_preload(picture, &where);
        pictures->push_back(picture);
      }
      Thread_Sleep(0);
    }
  } else if (type == SVG_NODE_USE && uses < kSVGMaxInstanceDepth) {
    XmlNode* reference = element->document
                             ? XmlDocument_findByUrl(element->document, XmlNode_getAttr(element, u"xlink:href"))
                             : nullptr;
    // The ancestor test stops a use that would walk into itself. Two subtrees that use each other
    // pass that test, and there the count ends the walk: the last reference is entered with uses
    // at 32.
    if (reference && XmlNode_notAncestor(element, reference)) visit(reference, matrix, pictures, uses + 1);
  }
  // Runs for every type, so pictures inside defs and masks are loaded too.
  for (size_t i = 0; i < element->children.size(); ++i) visit(element->children[i], matrix, pictures, uses);
}

void threadProc() {
  PreloadState& s = preload();
  for (;;) {
    SVGPreloadRequest request;
    {
      std::unique_lock<std::mutex> lock(s.worker.lock);
      s.worker.wake.wait(lock, [&s] { return s.worker.stopping || !s.queue.empty(); });
      // Stopping wins over waiting requests; SVGPreload_stop drops them.
      if (s.worker.stopping) return;
      request = std::move(s.queue.front());
      s.queue.pop_front();
      // Set under the same lock as the pop, so SVGPreload_waitIdle cannot find an empty queue
      // while this request is still untouched.
      s.busy = true;
    }
    DebugLog(u"SVG_Read_Thraed : %s\n", request.path.c_str());
    // Collected without the lock, so callers can queue requests while pictures load.
    std::vector<Resource*> loaded;
    if (XmlDocument* document = SVGDocument_open(request.path.c_str())) {
      SVGPreload_visit(document->root, &request.matrix, &loaded);
      // The pictures hold their own references and outlive the document.
      XmlDocument_free(document);
    }
    std::lock_guard<std::mutex> lock(s.worker.lock);
    s.cache.insert(s.cache.end(), loaded.begin(), loaded.end());
    // Cleared in the same locked section that fills the cache, and also when the document did not
    // open, so a waiter that sees idle also sees the pictures counted.
    s.busy = false;
    if (s.queue.empty()) s.idle.notify_all();
  }
}

}  // namespace

void SVGPreload_visit(XmlNode* element, const D3DXMATRIX* matrix, std::vector<Resource*>* pictures) {
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  visit(element, matrix ? matrix : &identity, pictures, 0);
}

void SVGPreload_start() { preload().worker.start(threadProc); }

void SVGPreload_stop() {
  PreloadState& s = preload();
  // Must come first: once the thread is joined, nothing can add to the cache that is emptied
  // below.
  s.worker.stop();
  std::vector<Resource*> cache;
  {
    std::lock_guard<std::mutex> lock(s.worker.lock);
    s.queue.clear();
    // Taken out under the lock and released after it, so no release runs while the lock is held.
    cache.swap(s.cache);
    s.busy = false;
  }
  // The queue is empty and busy is false now, so waiters return true instead of running into their
  // timeout.
  s.idle.notify_all();
  for (Resource* picture : cache) Resource_release(picture);
}

bool SVGPreload_request(const char16_t* path, const D3DXMATRIX* matrix) {
  PreloadState& s = preload();
  if (!path) return false;
  {
    std::lock_guard<std::mutex> lock(s.worker.lock);
    // Checked under the lock that guards the queue, so a request that arrives during a stop is
    // refused rather than left waiting.
    if (!s.worker.running() || s.worker.stopping) return false;
    SVGPreloadRequest request;
    request.path = path;
    // The matrix is copied and the caller's may go after the call; null means identity.
    if (matrix) request.matrix = *matrix;
    else D3DXMatrixIdentity(&request.matrix);
    s.queue.push_back(std::move(request));
  }
  s.worker.wake.notify_one();
  return true;
}

int SVGPreload_cachedCount() {
  PreloadState& s = preload();
  std::lock_guard<std::mutex> lock(s.worker.lock);
  return static_cast<int>(s.cache.size());
}

bool SVGPreload_waitIdle(uint32_t timeoutMs) {
  PreloadState& s = preload();
  std::unique_lock<std::mutex> lock(s.worker.lock);
  // The condition is tested before waiting, so an idle or never started preloader answers true at
  // once. On timeout the result is the condition's last value.
  return s.idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&s] { return s.queue.empty() && !s.busy; });
}
