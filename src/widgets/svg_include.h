// The layer class "SVGUIINCLUDE": the layer of a ui:include element. It shows a second SVG
// document inside the first, in an inner "SVG" layer (id 1) that it loads, replaces, keeps in
// step with the outer document's time and events, and guards with its own lock.
//
// A load makes the new inner layer detached (so it is not drawn while its document loads), loads
// the document outside the lock, then replaces the old inner layer with it: until then the old
// document stays shown. Includes load and swap on the main thread.
//
// Nesting: a document may include one that includes it back, or itself. A load of a path that
// is already being loaded above it (paths compared with separators, letter case, "." and ".."
// steps normalised), or that would nest more than SVGUIINCLUDE_MAX_DEPTH documents, is refused
// with a debug line and leaves the include as it was.
//
// Locks: the layer-tree lock, then the include's lock; nothing here takes them the other way
// round.
#pragma once
#include <cstdint>
#include <string>

struct FrameLayer;
struct XmlNode;

inline constexpr int SVGUIINCLUDE_MAX_DEPTH = 8;

void SVGUIInclude_registerClass();
FrameLayer* SVGUIInclude_create(int32_t id, FrameLayer* parent);
bool SVGUIInclude_is(const FrameLayer* layer);
// The layer of a ui:include, enabled from its record's "enable"; the element's document is
// the one its loads are guarded against.
FrameLayer* SVGUIInclude_createFromElement(int32_t id, FrameLayer* parent, XmlNode* element);

// Under the lock, the image-name suffix given to every document loaded afterwards.
void SVGUIInclude_setImageSuffix(FrameLayer* layer, const char16_t* suffix);
// Loads the path into a new inner layer and swaps it in. The layer's reference count after the
// load's own reference is dropped; 0 for a null layer or a refused load.
int SVGUIInclude_load(FrameLayer* layer, const char16_t* path);
FrameLayer* SVGUIInclude_getInner(FrameLayer* layer);
// The element named "id", "#id" or "url(#id)" in the included document; null without one.
XmlNode* SVGUIInclude_findElement(FrameLayer* layer, const char16_t* id);
void SVGUIInclude_rebuildElement(FrameLayer* layer, XmlNode* element);
// The included document evaluated at the outer document's time (seconds).
void SVGUIInclude_setTime(FrameLayer* layer, float seconds);
// Every document event of the outer document, passed on to the included one: begin (11)
// starts its clock first, reset (12) stops it first, seek (17) seeks it first to the data
// (milliseconds).
void SVGUIInclude_onDocumentEvent(FrameLayer* layer, int code, intptr_t argument, intptr_t data);

// The form in which two paths are compared: '/' as '\', letters folded, "." steps dropped and
// ".." steps taken.
std::u16string SVGUIInclude_normalizePath(const char16_t* path);
