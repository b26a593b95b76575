// The rasteriser's element walk: which elements a frame rendering draws, the pictures it loads,
// and the "open error" box, which shows on the main thread whichever thread renders.
#include <mutex>
#include <string>
#include <vector>

#include "base/path.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "resource/dib_res.h"
#include "resource/res_man.h"
#include "shell/app.h"
#include "shell/windows.h"
#include "svg/svg_gdip.h"
#include "svg/svg_gdip_internal.h"
#include "svg/svg_node.h"

namespace {

// Boxes posted by other threads, shown by the main thread.
struct PostedBoxes {
  std::mutex lock;
  std::vector<std::u16string> texts;
};

PostedBoxes& postedBoxes() {
  static PostedBoxes* boxes = new PostedBoxes;  // never destroyed: loader threads may post late
  return *boxes;
}

// Dispatched on the main thread by its message loop (a WM_TIMER carrying its procedure).
void showPostedBoxes(HWND, uint32_t, uintptr_t, uint32_t) {
  std::vector<std::u16string> texts;
  {
    std::lock_guard<std::mutex> guard(postedBoxes().lock);
    texts.swap(postedBoxes().texts);
  }
  for (const std::u16string& text : texts) AppWnd_messageBox(text.c_str(), MB_OK);
}

void openError(const std::u16string& path) {
  DebugLog(u"! open error : %s\n", path.c_str());
  std::u16string text = Fmt_String(u"open error : %s", path.c_str());
  if (App_isMainThread()) {
    AppWnd_messageBox(text.c_str(), MB_OK);
    return;
  }
  // A loader thread renders on; the box waits for the main thread's loop.
  HWND main = AppWnd_getMain();
  if (!main) return;
  {
    std::lock_guard<std::mutex> guard(postedBoxes().lock);
    postedBoxes().texts.push_back(std::move(text));
  }
  Window_Post(main, WM_TIMER, 0, reinterpret_cast<LPARAM>(&showPostedBoxes));
}

bool nameIs(const XmlNode* element, const char16_t* name) { return U16_ICmp(XmlNode_name(element), name) == 0; }

bool underDefs(const XmlNode* element) {
  for (const XmlNode* e = element->parent; e; e = e->parent)
    if (nameIs(e, u"defs")) return true;
  return false;
}

// The picture is loaded (and so decoded and cached) but not drawn.
void loadPicture(const XmlNode* element) {
  const char16_t* base = element->document ? element->document->path.c_str() : u"";
  std::u16string path = HrefPath_resolve(base, XmlNode_getAttr(element, u"xlink:href"));
  Resource* picture = DibRes_open(path.c_str());
  if (!picture) {
    openError(path);
    return;
  }
  Resource_release(picture);
}

int drawInUse(XmlNode* element, void*) { return SVGGdip_drawElement(1, element); }

int walkUse(XmlNode* use) {
  XmlNode* target = XmlNode_findByUrl(use, XmlNode_getAttr(use, u"xlink:href"));
  // A use inside what it references would walk itself for ever.
  if (!target || !XmlNode_notAncestor(use, target)) return 1;
  int& depth = svggdip::UseDepth();
  if (depth >= kSVGMaxInstanceDepth) {
    DebugLog(u"! SVGGdip_drawElement: uses nested deeper than %d\n", kSVGMaxInstanceDepth);
    return 1;
  }
  ++depth;
  int goOn = XmlNode_walk(target, drawInUse, nullptr);
  --depth;
  return goOn;
}

bool hasId(const XmlNode* element) { return *XmlNode_getAttr(element, u"id") != 0; }

}  // namespace

void svggdip::ForgetPostedBoxes() {
  std::lock_guard<std::mutex> guard(postedBoxes().lock);
  postedBoxes().texts.clear();
}

int SVGGdip_drawElement(int topLevel, XmlNode* element) {
  if (!element) return 1;
  if (!svggdip::CountVisit()) {
    DebugLog(u"! SVGGdip_drawElement: more than %d elements, the rest is not drawn\n", kSVGMaxDocumentNodes);
    return 0;
  }
  if (nameIs(element, u"image")) {
    if (topLevel != 0 || !underDefs(element)) loadPicture(element);
  } else if (nameIs(element, u"use")) {
    return walkUse(element);
  } else if (nameIs(element, u"path")) {
    if (!hasId(element)) SVGGdip_drawPath(element);
  } else if (nameIs(element, u"circle")) {
    if (!hasId(element)) SVGGdip_drawCircle(element);
  } else if (nameIs(element, u"ellipse")) {
    if (!hasId(element)) SVGGdip_drawEllipse(element);
  } else if (nameIs(element, u"polygon")) {
    SVGGdip_drawPolygon(element);
  } else if (nameIs(element, u"rect")) {
    SVGGdip_drawRect(element);
  } else if (nameIs(element, u"line")) {
    SVGGdip_drawLine(element);
  }
  return 1;
}
