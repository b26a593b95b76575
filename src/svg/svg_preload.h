// The idle picture preloader: a low-priority thread that opens queued documents and loads the
// pictures their image elements name (deep-zoom pictures fetch the tiles the request's matrix
// calls for), keeping every picture it loaded until it stops, so that later loads find them in
// the resource cache. It never touches layers. Started and stopped by the engine's start-up
// table; with no request queued it sleeps.
//
// The same visit serves the document loader thread (svg_layer.h), which loads a request's
// pictures before the main thread builds its document.
#pragma once
#include <string>
#include <vector>

#include "platform/gfx/gfx_math.h"

struct Resource;
struct XmlNode;

struct SVGPreloadRequest {
  std::u16string path;  // the document
  D3DXMATRIX matrix;    // where the document is shown
};

void SVGPreload_start();  // nothing when it runs
// Stops and joins the thread, drops the queue and releases every cached picture.
void SVGPreload_stop();
// Queues a document for the thread (false while it is not running).
bool SVGPreload_request(const char16_t* path, const D3DXMATRIX* matrix);
// Pictures the thread holds.
int SVGPreload_cachedCount();
// Waits until the queue is empty and the thread idle (at most timeoutMs); whether it is.
bool SVGPreload_waitIdle(uint32_t timeoutMs);

// Every image under element (element included): its href resolved against the document, the
// picture loaded (ImageRes_load, logged "cache : %s"), a deep-zoom picture told the matrix
// translate(x, y) x the element's total transform x matrix, and the picture appended to
// pictures (one reference each). A use walks the subtree of the element it references (not one
// of its own ancestors, at most kSVGMaxInstanceDepth uses deep). Any thread.
void SVGPreload_visit(XmlNode* element, const D3DXMATRIX* matrix, std::vector<Resource*>* pictures);
