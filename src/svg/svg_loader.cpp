// The document loader thread of the "SVG" layers. A caller on the main thread queues a request
// and waits for it with frames running; the thread opens and parses the request's document
// (when it was given a name) and loads the pictures its image elements name, counting its time
// against the resource loaders' frame budget; the caller then builds the document on the main
// thread. The thread never touches a layer.
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "format/xml.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/sync.h"
#include "resource/deep_zoom.h"
#include "resource/res_cache.h"
#include "resource/res_man.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "svg/svg_layer.h"
#include "svg/svg_opener.h"
#include "svg/svg_preload.h"
#include "svg/svg_worker.h"

namespace {

// The loader works at most once per this many milliseconds.
constexpr uint32_t kPassMs = 8;

struct LoadRequest {
  std::u16string path;               // opened on the loader when no document was given
  XmlDocument* document = nullptr;   // given, or opened by the loader
  bool opened = false;               // the loader opened it (freed with a dropped request)
  std::vector<Resource*> pictures;   // loaded for it, released once it is built
  Event done;                        // auto-reset, set when the loader finished it
};

struct LoaderState {
  std::deque<std::shared_ptr<LoadRequest>> queue;  // under the worker's lock
  SvgWorkerThread worker;  // last: stopped before the queue goes
};

LoaderState& loader() {
  static LoaderState state;
  return state;
}

void work(LoadRequest* request) {
  uint32_t start = Timer_GetTime();
  if (!request->document) {
    request->document = SVGDocument_open(request->path.c_str());
    request->opened = request->document != nullptr;
  }
  if (request->document) SVGPreload_visit(request->document->root, nullptr, &request->pictures);
  ResourceCache_addFrameTime(static_cast<int>(Timer_GetTime() - start));
  DZI_waitLoads();
}

void threadProc() {
  LoaderState& s = loader();
  for (;;) {
    std::shared_ptr<LoadRequest> request;
    {
      std::unique_lock<std::mutex> lock(s.worker.lock);
      s.worker.wake.wait(lock, [&s] { return s.worker.stopping || !s.queue.empty(); });
      if (s.worker.stopping) return;
      if (ResourceCache_throttle()) {
        request = s.queue.front();
        s.queue.pop_front();
      }
    }
    if (request) {
      work(request.get());
      request->done.Set();
    }
    Thread_Sleep(kPassMs);
  }
}

void releasePictures(LoadRequest* request) {
  for (Resource* picture : request->pictures) Resource_release(picture);
  request->pictures.clear();
}

// Queues the request and waits for it with frames running, then builds its document here on the
// main thread. Whether the layer has a document afterwards.
bool runRequest(FrameLayer* layer, const std::shared_ptr<LoadRequest>& request) {
  LoaderState& s = loader();
  LayerRef hold(layer);
  SVGLayer_startLoadThread();
  {
    std::lock_guard<std::mutex> lock(s.worker.lock);
    s.queue.push_back(request);
  }
  s.worker.wake.notify_one();
  App_waitHandle(&request->done);
  if (request->document) {
    if (!SVGLayer_setDocument(layer, request->document) && request->opened) XmlDocument_free(request->document);
  } else {
    SVGLayer_unload(layer);
  }
  releasePictures(request.get());
  return SVGLayer_getDocument(layer) != nullptr;
}

}  // namespace

bool SVGLayer_setDocumentAsync(FrameLayer* layer, XmlDocument* document) {
  if (!SVGLayer_state(layer) || !document) return false;
  auto request = std::make_shared<LoadRequest>();
  request->document = document;
  return runRequest(layer, request);
}

bool SVGLayer_loadAsync(FrameLayer* layer, const char16_t* name) {
  if (!SVGLayer_state(layer)) return false;
  auto request = std::make_shared<LoadRequest>();
  request->path = name ? name : u"";
  return runRequest(layer, request);
}

void SVGLayer_startLoadThread() { loader().worker.start(threadProc); }

void SVGLayer_stopLoadThread() {
  LoaderState& s = loader();
  s.worker.stop();
  std::deque<std::shared_ptr<LoadRequest>> dropped;
  {
    std::lock_guard<std::mutex> lock(s.worker.lock);
    dropped.swap(s.queue);
  }
  for (const auto& request : dropped) {
    if (request->opened) {
      XmlDocument_free(request->document);
      request->document = nullptr;
    }
    releasePictures(request.get());
    request->done.Set();  // a waiter goes on and finds no document
  }
}

bool SVG_isLoadPending() { return false; }

void SVGLayer_resetForTests() {
  SVGLayer_stopLoadThread();
  SVGLayer_setRestCheck(false);
}
