// Generated pages: files that are not SVG (an animated cursor, a cursor, a plain picture, a
// movie) and the placeholder of a missing CG are shown through a small SVG page written into a
// memory stream (UTF-16 units in "MEM_IO") and parsed like any document. With them, the readers
// of the two cursor formats.
//
// Every page line begins with one tab per nesting level (one level deeper inside svg and inside
// each image of the animated-cursor page) and is written whole, whatever its length. Values go
// in unescaped: a dummy CG message holding '<' or '&' can make its page unparsable.
//
// Animated cursors are outside input, so their sizes and counts are checked: chunks are read
// within the file, "anih" must hold its nine numbers, "rate" and "seq " at least one entry per
// step, the frame and step counts may not exceed the file's size in bytes, and the steps must
// last at least one jiffy in total. A file failing any of these gives no page (null, with a
// debug line). Icons missing from the "fram" list leave their frames at hotspot and size 0.
#pragma once
#include <cstdint>
#include <vector>

struct StreamIO;
struct XmlDocument;

// One entry of a cursor file: hotspot and size in pixels.
struct CursorEntry {
  int32_t hotspotX = 0, hotspotY = 0;
  int32_t width = 0, height = 0;
};

// What the animated-cursor page is made of.
struct AniCursorInfo {
  uint32_t frameCount = 0;
  uint32_t stepCount = 0;
  std::vector<uint32_t> durations;  // per step, in jiffies (1/60 s)
  std::vector<uint32_t> sequence;   // per step, the frame shown
  std::vector<CursorEntry> frames;  // per frame
};

// The movie pages take a movie's size from Movie_Probe.

// --- Openers: the parsed page, or null (base path in brackets) ------------------------------------

XmlDocument* SVGGen_openAniPage(const char16_t* path);     // [path]
XmlDocument* SVGGen_openCursorPage(const char16_t* path);  // [path]
XmlDocument* SVGGen_openImagePage(const char16_t* name);   // [name]
// Without a size the movie keeps its probed size on the 800 x 600 page; a given size (width and
// height of at least 1, the scenario's movie layer asks for the whole logical screen) is the
// movie's size on the logical screen (SVGGen_writeMovieSvgOnScreen). Null when the file does
// not probe as a movie. [path]
XmlDocument* SVGGen_openMoviePage(const char16_t* path, const int32_t* size, int loop);
XmlDocument* SVGGen_openMoviePageSized(const char16_t* path, int loop);
// "name|message" or only the message. [".\system\dummycg\dummycg.svg"]
XmlDocument* SVGGen_openDummyCgPage(const char16_t* text);

// --- Stream builders: the written page (the caller rewinds and closes it), or null -------------

StreamIO* SVGGen_aniPageStream(const char16_t* path);
StreamIO* SVGGen_cursorPageStream(const char16_t* path);
StreamIO* SVGGen_imagePageStream(const char16_t* name);
StreamIO* SVGGen_moviePageStream(const char16_t* path, int loop);
StreamIO* SVGGen_moviePageSizedStream(const char16_t* path, int loop);
StreamIO* SVGGen_dummyCgStream(const char16_t* text);

// --- Writers: one page into out ------------------------------------------------------------------

void SVGGen_writeAniSvg(StreamIO* out, const char16_t* path, const AniCursorInfo& info);
void SVGGen_writeCursorSvg(StreamIO* out, const char16_t* path, const CursorEntry& entry);
void SVGGen_writeImageSvg(StreamIO* out, const char16_t* name, int32_t width, int32_t height);
// The movie of size (width, height) centred vertically on an 800 x 600 page, not scaled.
void SVGGen_writeMovieSvg(StreamIO* out, const char16_t* path, int32_t width, int32_t height, int loop);
// The movie at a size on the logical screen (Screen_getLogicalSize), centred on the 800 x 600
// page: the page is as wide as the scene's camera shows the screen, so the logical width maps
// onto its 800 units (the logical screen's 1024 x 600 becomes 800 x 468.75, the whole width of
// the picture).
void SVGGen_writeMovieSvgOnScreen(StreamIO* out, const char16_t* path, int32_t width, int32_t height, int loop);
void SVGGen_writeMovieSvgSized(StreamIO* out, const char16_t* path, int32_t width, int32_t height, int loop);
// name may be empty (no picture); the page is width x height.
void SVGGen_writeDummyCgSvg(StreamIO* out, const char16_t* name, const char16_t* message, int32_t width,
                            int32_t height);

// --- Readers ----------------------------------------------------------------------------------------

// The first chunk of that id inside the RIFF form "ACON", read whole (stream rewound first);
// false when there is none or it does not lie within the file.
bool Riff_readChunk(StreamIO* stream, uint32_t id, std::vector<uint8_t>* out);
// From the stream's position, a cursor file's header (type 2) and its entry index; at most
// limit bytes are read (-1: the stream's end). False for another type, an index outside the
// count, or a short read.
bool Cursor_readEntry(StreamIO* stream, int index, CursorEntry* out, int64_t limit = -1);
// The entry 0 of the frame-th "icon" of the "fram" list (stream rewound first).
bool AniCursor_frameInfo(StreamIO* stream, uint32_t frame, CursorEntry* out);
// Reads and checks an animated cursor (stream rewound first); false with a debug line when it is
// refused.
bool AniCursor_read(StreamIO* stream, AniCursorInfo* out);
