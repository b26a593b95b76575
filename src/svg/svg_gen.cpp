// Generated pages and the cursor readers.
//
// Sections: page text; cursor readers; the pages.
#include "svg/svg_gen.h"

#include <algorithm>
#include <string>

#include "base/path.h"
#include "format/xml.h"
#include "movie/movie.h"
#include "platform/debug_log.h"
#include "platform/format.h"
#include "render/direct3d.h"
#include "stream/stream_forms.h"
#include "stream/stream_io.h"
#include "svg/image_name.h"
#include "svg/svg_float.h"

namespace {

// --- Page text ----------------------------------------------------------------------------------

constexpr int kPageWidth = 800;
constexpr int kPageHeight = 600;
// SVGGen_dummyCgStream looks for the picture in this folder, while the page names it only as
// "name.png". kDummyCgPage, the base path given to the parser, lies in the same folder, so the two
// constants have to change together.
constexpr const char16_t* kDummyCgFolder = u".\\system\\dummycg\\";
constexpr const char16_t* kDummyCgPage = u".\\system\\dummycg\\dummycg.svg";


// Writes page lines as UTF-16 units, each after one tab per nesting level.
class PageWriter {
public:
  // The stream is borrowed: the writer neither rewinds nor closes it, so lines follow on from the
  // stream's current position.
  explicit PageWriter(StreamIO* out) : out_(out) {}
  // The text brings its own line end; none is added here. The byte count is twice the number of
  // units, tabs included, and no byte order mark is written.
  void line(const std::u16string& text) {
    std::u16string whole(size_t(level_), u'\t');
    whole += text;
    StreamIO_Write(out_, whole.data(), static_cast<int>(whole.size() * sizeof(char16_t)));
  }
  void enter() { ++level_; }
  void leave() { --level_; }

private:
  StreamIO* out_;
  int level_ = 0;
};

// Narrows to float before formatting, and turns a negative result of SVG_formatFloat into "0", so
// an attribute built from it is not left empty.
std::u16string number(double value) {
  char16_t text[64];
  return SVG_formatFloat(text, 64, static_cast<float>(value)) >= 0 ? std::u16string(text) : u"0";
}

// The page is built in memory. Whoever receives the stream has to close it; the openers leave that
// to parsePage.
StreamIO* newPage() { return StreamIO_Open(u"", u"MEM_IO"); }

// The page of a stream builder parsed with its base path; null without a page.
XmlDocument* parsePage(StreamIO* page, const char16_t* basePath) {
  // Lets the openers pass a builder's result straight in: a builder that failed gives null, and so
  // does the opener.
  if (!page) return nullptr;
  // Writing left the position at the end of the page, so without this the parser would start
  // behind the text.
  StreamIO_Seek(page, 0, 0);
  XmlDocument* document = XmlDocument_parse(page, basePath);
  StreamIO_Close(page);
  return document;
}

// --- Cursor readers ----------------------------------------------------------------------------------

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t index) {
  const uint8_t* p = bytes.data() + index * 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// False on a short read, with *out left as it was. The bytes are put together by hand, so the
// result does not depend on the machine's byte order.
bool readU32(StreamIO* stream, uint32_t* out) {
  uint8_t b[4];
  if (StreamIO_ReadFull(stream, b, 4) != 4) return false;
  *out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

// The stream's size in bytes (the stream rewound), -1 when it cannot tell.
int64_t streamSize(StreamIO* stream) {
  if (StreamIO_Seek(stream, 0, 2) != 0) return -1;
  int size = StreamIO_Tell(stream);
  StreamIO_Seek(stream, 0, 0);
  return size;
}

// Moves forward by an absolute seek. The sum is formed in 64 bits and refused above INT32_MAX,
// because the seek takes an int.
bool skip(StreamIO* stream, int64_t count) {
  int here = StreamIO_Tell(stream);
  if (here < 0 || int64_t(here) + count > INT32_MAX) return false;
  return StreamIO_Seek(stream, int(here + count), 0) == 0;
}

// From the start: into the RIFF form "ACON"; its content size (within the file) in *size.
bool enterAcon(StreamIO* stream, int64_t fileSize, uint32_t* size) {
  StreamIO_Seek(stream, 0, 0);
  // The 12 bytes are the "RIFF" id, the size and the form type. A file size of -1 from streamSize
  // also fails here. Rewinding first lets each reader start over, wherever an earlier one left the
  // stream.
  if (fileSize < 12 || !Riff_FindChunk(stream, Riff_Id('R', 'I', 'F', 'F'), Riff_Id('A', 'C', 'O', 'N'), 12, size))
    return false;
  *size = static_cast<uint32_t>(std::min<int64_t>(*size, fileSize - 12));
  return true;
}

// Walks the "icon" chunks of the "fram" list, calling visit (stream at the icon's content, its
// size) for each until it answers false or count icons were seen.
template <class Visit>
void walkIcons(StreamIO* stream, uint32_t count, Visit visit) {
  int64_t fileSize = streamSize(stream);
  uint32_t formSize = 0, listSize = 0;
  if (!enterAcon(stream, fileSize, &formSize)) return;
  if (!Riff_FindChunk(stream, Riff_Id('L', 'I', 'S', 'T'), Riff_Id('f', 'r', 'a', 'm'), int(formSize), &listSize))
    return;
  // The size stored in the list is not relied on: the walk is held to the bytes that remain in the
  // file after the list's header.
  int64_t left = std::min<int64_t>(listSize, fileSize - StreamIO_Tell(stream));
  // A chunk header takes 8 bytes, so a shorter rest ends the walk. Chunks other than "icon" are
  // stepped over and do not count towards seen.
  for (uint32_t seen = 0; left >= 8 && seen < count;) {
    uint32_t id = 0, size = 0;
    if (!readU32(stream, &id) || !readU32(stream, &size)) return;
    left -= 8;
    int64_t start = StreamIO_Tell(stream);
    // The visitor gets the chunk size cut to what is left of the list, so a size reaching past the
    // end is not passed on as a read limit.
    uint32_t within = static_cast<uint32_t>(std::min<int64_t>(size, left));
    if (id == Riff_Id('i', 'c', 'o', 'n')) {
      if (!visit(within)) return;
      ++seen;
    }
    // RIFF chunks are padded to an even length: a size of 5 takes up 6 bytes. An oversized chunk
    // makes left negative, which ends the loop.
    int64_t padded = int64_t(size) + (size & 1);
    left -= padded;
    // Seeks from the remembered start rather than from the current position, so a visitor may read
    // as much or as little of the icon as it likes.
    if (StreamIO_Seek(stream, int(std::min<int64_t>(start + padded, INT32_MAX)), 0) != 0) return;
  }
}

// Null becomes an empty text, because building a std::u16string from a null pointer is undefined.
std::u16string pathText(const char16_t* path) { return path ? path : u""; }

}  // namespace

// Finds a chunk directly inside the "ACON" form and copies its content. Each call rewinds, so
// chunks can be asked for in any order. On false the vector is empty; a chunk of size 0 gives
// true, also with an empty vector.
bool Riff_readChunk(StreamIO* stream, uint32_t id, std::vector<uint8_t>* out) {
  out->clear();
  if (!stream) return false;
  int64_t fileSize = streamSize(stream);
  uint32_t formSize = 0, size = 0;
  if (!enterAcon(stream, fileSize, &formSize) || !Riff_HasChunk(stream, id, int(formSize), &size)) return false;
  int here = StreamIO_Tell(stream);
  // Checked before the resize, so a wrong size cannot ask for up to 4 GB. It also keeps size
  // within an int for the read below.
  if (here < 0 || int64_t(size) > fileSize - here) {
    DebugLog(u"! Riff_readChunk : a chunk runs past the end of the file\n");
    return false;
  }
  out->resize(size);
  if (size && StreamIO_ReadFull(stream, out->data(), int(size)) != int(size)) {
    out->clear();
    return false;
  }
  return true;
}

// Reads from the stream's current position, so it serves a cursor file and an icon chunk inside an
// animation alike. A negative limit means no limit, otherwise it is the number of bytes that
// belong to the cursor. On false *out is untouched.
bool Cursor_readEntry(StreamIO* stream, int index, CursorEntry* out, int64_t limit) {
  uint8_t header[6];
  if (!stream || index < 0 || (limit >= 0 && limit < 6) || StreamIO_ReadFull(stream, header, 6) != 6) return false;
  // The 6-byte header holds three little-endian 16-bit values: a reserved one, the type and the
  // entry count. Type 2 is a cursor; icons, type 1, are refused since their entries carry no
  // hotspot.
  int type = header[2] | header[3] << 8, count = header[4] | header[5] << 8;
  if (type != 2 || index >= count) return false;
  // The directory has to reach to the end of the wanted entry: entry 0 needs 6 + 16 = 22 bytes,
  // entry 1 needs 38.
  if (limit >= 0 && limit < 6 + 16 * (int64_t(index) + 1)) return false;
  if (!skip(stream, int64_t(index) * 16)) return false;
  uint8_t e[16];
  if (StreamIO_ReadFull(stream, e, 16) != 16) return false;
  out->width = e[0];
  out->height = e[1];
  out->hotspotX = e[4] | e[5] << 8;
  out->hotspotY = e[6] | e[7] << 8;
  return true;
}

// For frame 2 the visitor lets icons 0 and 1 pass, reads the third and stops the walk. With fewer
// icons, or an unreadable one, the result is false.
bool AniCursor_frameInfo(StreamIO* stream, uint32_t frame, CursorEntry* out) {
  if (!stream) return false;
  bool found = false;
  uint32_t index = 0;
  walkIcons(stream, frame + 1, [&](uint32_t size) {
    if (index++ < frame) return true;
    found = Cursor_readEntry(stream, 0, out, size);
    return false;
  });
  return found;
}

// Collects the counts from "anih", one duration and one frame number per step, then the entry of
// each frame. On false *out may be partly filled, so callers must not use it.
bool AniCursor_read(StreamIO* stream, AniCursorInfo* out) {
  *out = AniCursorInfo{};
  int64_t fileSize = stream ? streamSize(stream) : -1;
  std::vector<uint8_t> header, rate, sequence;
  // The header is nine 32-bit words, 36 bytes; words 1, 2 and 7 are used below.
  if (!Riff_readChunk(stream, Riff_Id('a', 'n', 'i', 'h'), &header) || header.size() < 36) {
    DebugLog(u"! ani : no complete \"anih\" chunk\n");
    return false;
  }
  out->frameCount = u32At(header, 1);
  out->stepCount = u32At(header, 2);
  uint32_t displayRate = u32At(header, 7);
  // Both counts size vectors further down. No count above the file's length in bytes is accepted,
  // which keeps those allocations in proportion to the file.
  if (int64_t(out->frameCount) > fileSize || int64_t(out->stepCount) > fileSize) {
    DebugLog(u"! ani : %u frames and %u steps in a file of %d bytes\n", out->frameCount, out->stepCount,
             int(fileSize));
    return false;
  }
  bool hasRate = Riff_readChunk(stream, Riff_Id('r', 'a', 't', 'e'), &rate);
  bool hasSequence = Riff_readChunk(stream, Riff_Id('s', 'e', 'q', ' '), &sequence);
  // The loop below reads one word per step from each chunk that is present, so a shorter chunk
  // would be read past its end. Extra entries are ignored.
  if ((hasRate && rate.size() / 4 < out->stepCount) || (hasSequence && sequence.size() / 4 < out->stepCount)) {
    DebugLog(u"! ani : \"rate\" or \"seq \" has fewer entries than the %u steps\n", out->stepCount);
    return false;
  }
  uint64_t total = 0;
  for (uint32_t j = 0; j < out->stepCount; ++j) {
    // Without a "rate" chunk each step lasts the header's display rate; without "seq " step j
    // shows frame j.
    out->durations.push_back(hasRate ? u32At(rate, j) : displayRate);
    out->sequence.push_back(hasSequence ? u32At(sequence, j) : j);
    total += out->durations.back();
  }
  // SVGGen_writeAniSvg divides by this sum to get its key times.
  if (total == 0) {
    DebugLog(u"! ani : the steps last no time\n");
    return false;
  }
  out->frames.assign(out->frameCount, CursorEntry{});
  uint32_t index = 0;
  walkIcons(stream, out->frameCount, [&](uint32_t size) {
    CursorEntry entry;
    // An unreadable icon keeps its zeroed entry, and index still moves on, so later icons stay
    // under their own frame numbers. The walk stops after frameCount icons, which keeps index
    // inside the vector.
    if (Cursor_readEntry(stream, 0, &entry, size)) out->frames[index] = entry;
    ++index;
    return true;
  });
  return true;
}

// --- Writers ---------------------------------------------------------------------------------------

void SVGGen_writeAniSvg(StreamIO* out, const char16_t* path, const AniCursorInfo& info) {
  PageWriter page(out);
  page.line(u"<svg width='32' height='32'>\n");
  page.enter();
  double total = 0;
  for (uint32_t d : info.durations) total += d;
  // Durations are in jiffies of 1/60 second: steps of 10, 10 and 20 give 40 / 60, about 0.67
  // seconds.
  std::u16string duration = number(total / 60.0);
  // The runs of each frame: maximal groups of consecutive steps showing it, from jiffy a to b.
  struct Run {
    double a, b;
  };
  std::vector<std::vector<Run>> runs(info.frameCount);
  double at = 0;
  size_t steps = std::min(info.durations.size(), info.sequence.size());
  for (size_t j = 0; j < steps; ++j) {
    uint32_t frame = info.sequence[j];
    double end = at + info.durations[j];
    // A step naming a frame that does not exist shows nothing, but its time still passes, so the
    // later steps keep their places.
    if (frame < info.frameCount) {
      std::vector<Run>& list = runs[frame];
      // Steps in a row on the same frame extend one run, so the frame is not switched off and on
      // again between them.
      if (j > 0 && info.sequence[j - 1] == frame && !list.empty()) list.back().b = end;
      else list.push_back({at, end});
    }
    at = end;
  }
  std::u16string file = pathText(path);
  for (uint32_t i = 0; i < info.frameCount; ++i) {
    const CursorEntry& e = i < info.frames.size() ? info.frames[i] : CursorEntry{};
    // The negative offsets put the hotspot at the page's origin. The number after the comma in the
    // href is the frame's index.
    page.line(Fmt_String(u"<image id='frame%02d' x='%d' y='%d' width='%d' height='%d' xlink:href='%s,%d' opacity='0'>\n",
                         int(i), -e.hotspotX, -e.hotspotY, e.width, e.height, file.c_str(), int(i)));
    page.enter();
    std::u16string animate = u"<animate attributeName='opacity' begin='0' dur='" + duration +
                             u"s' repeatCount='indefinite' calcMode='discrete' ";
    if (runs[i].empty()) {
      page.line(animate + u"/>\n");
    } else {
      std::u16string keyTimes = u"keyTimes='", values = u"values='";
      for (size_t r = 0; r < runs[i].size(); ++r) {
        const Run& run = runs[i][r];
        // Key times have to begin at 0, so a frame first shown later gets a leading 0 with opacity
        // 0. With steps of 10, 10 and 20 showing frames 0, 1, 0, frame 1 gets times 0;0.25;0.5 and
        // values 0;1;0, and frame 0 gets 0;0.25;0.5;1 and 1;0;1;0.
        if (r == 0 && run.a > 0) {
          keyTimes += u"0;";
          values += u"0;";
        }
        if (r > 0) {
          keyTimes += u";";
          values += u";";
        }
        keyTimes += number(run.a / total) + u";" + number(run.b / total);
        values += u"1;0";
      }
      page.line(animate + keyTimes + u"' " + values + u"'/>\n");
    }
    page.leave();
    page.line(u"</image>\n");
  }
  page.leave();
  page.line(u"</svg>\n");
}

void SVGGen_writeCursorSvg(StreamIO* out, const char16_t* path, const CursorEntry& e) {
  PageWriter page(out);
  page.line(Fmt_String(u"<svg width='%d' height='%d'>\n", e.width, e.height));
  page.enter();
  // Only the file name goes into the href, since the page is parsed with the cursor's own path as
  // its base.
  page.line(Fmt_String(u"<image x='%d' y='%d' width='%d' height='%d' xlink:href='./%s,-1'/>\n", -e.hotspotX,
                       -e.hotspotY, e.width, e.height, Path_GetFileName(pathText(path).c_str())));
  page.leave();
  page.line(u"</svg>\n");
}

void SVGGen_writeImageSvg(StreamIO* out, const char16_t* name, int32_t width, int32_t height) {
  PageWriter page(out);
  page.line(Fmt_String(u"<svg width='%d' height='%d'>\n", width, height));
  page.enter();
  page.line(Fmt_String(u"<image width='%d' height='%d' xlink:href='./%s'/>\n", width, height,
                       Path_GetFileName(pathText(name).c_str())));
  page.leave();
  page.line(u"</svg>\n");
}

void SVGGen_writeMovieSvg(StreamIO* out, const char16_t* path, int32_t width, int32_t height, int loop) {
  PageWriter page(out);
  page.line(Fmt_String(u"<svg width='%d' height='%d'>\n", kPageWidth, kPageHeight));
  page.enter();
  page.line(u"<g id='image'>\n");
  // Keeps the movie's size in page units, at the left edge and centred vertically: a height of 480
  // gives y = 60, one of 720 gives -60. The subtraction is done in 64 bits so that no height can
  // overflow it.
  page.line(Fmt_String(u"<m:movie id='movie' x='%d' y='%d' width='%d' height='%d' xlink:href='./%s' loop='%s'/>\n", 0,
                       int32_t((int64_t(kPageHeight) - height) / 2), width, height,
                       Path_GetFileName(pathText(path).c_str()), loop ? u"true" : u""));
  page.line(u"</g>");
  page.leave();
  page.line(u"</svg>\n");
}

void SVGGen_writeMovieSvgOnScreen(StreamIO* out, const char16_t* path, int32_t width, int32_t height, int loop) {
  int32_t screenWidth = 0;
  Screen_getLogicalSize(&screenWidth, nullptr);
  // Page units per screen pixel, taken from the width alone and used for both directions, so the
  // movie keeps its proportions. On a screen 1600 wide the unit is 0.5, and 800 by 600 becomes 400
  // by 300 at (200, 150). An unknown width leaves sizes unscaled.
  double unit = screenWidth > 0 ? double(kPageWidth) / screenWidth : 1.0;
  double w = width * unit, h = height * unit;
  PageWriter page(out);
  page.line(Fmt_String(u"<svg width='%d' height='%d'>\n", kPageWidth, kPageHeight));
  page.enter();
  page.line(u"<g id='image'>\n");
  page.line(u"<m:movie id='movie' x='" + number((kPageWidth - w) / 2) + u"' y='" + number((kPageHeight - h) / 2) +
            u"' width='" + number(w) + u"' height='" + number(h) + u"' xlink:href='./" +
            Path_GetFileName(pathText(path).c_str()) + u"' loop='" + (loop ? u"true" : u"") + u"'/>\n");
  page.line(u"</g>");
  page.leave();
  page.line(u"</svg>\n");
}

void SVGGen_writeMovieSvgSized(StreamIO* out, const char16_t* path, int32_t width, int32_t height, int loop) {
  SVGGen_writeMovieSvg(out, path, width, height, loop);
}

void SVGGen_writeDummyCgSvg(StreamIO* out, const char16_t* name, const char16_t* message, int32_t width,
                            int32_t height) {
  PageWriter page(out);
  page.line(Fmt_String(u"<svg width='%d' height='%d'>\n", width, height));
  page.enter();
  // Without a name the page carries the message alone.
  if (name && *name) page.line(Fmt_String(u"<image width='%d' height='%d' xlink:href='%s.png'/>\n", width, height, name));
  page.line(Fmt_String(u"<ui:richtext x='0' y='24' width='%d' height='%d' fontsize='40' color='white' "
                       u"edge_color='black' grade_color='red' valign='top'>%s</ui:richtext>\n",
                       width, height, message ? message : u""));
  page.leave();
  page.line(u"</svg>\n");
}

// --- Stream builders --------------------------------------------------------------------------------

StreamIO* SVGGen_aniPageStream(const char16_t* path) {
  StreamIO* file = path ? StreamIO_Open(path, u"FILE") : nullptr;
  if (!file) return nullptr;
  AniCursorInfo info;
  bool read = AniCursor_read(file, &info);
  StreamIO_Close(file);
  if (!read) {
    DebugLog(u"! ani : no page for %s\n", path);
    return nullptr;
  }
  StreamIO* page = newPage();
  if (page) SVGGen_writeAniSvg(page, path, info);
  return page;
}

StreamIO* SVGGen_cursorPageStream(const char16_t* path) {
  StreamIO* file = path ? StreamIO_Open(path, u"FILE") : nullptr;
  if (!file) return nullptr;
  CursorEntry entry;
  // An unreadable entry still gives a page, with zero size and hotspot, whereas
  // SVGGen_aniPageStream answers null. Only a file that cannot be opened, or no page stream, gives
  // null here.
  if (!Cursor_readEntry(file, 0, &entry)) entry = CursorEntry{};
  StreamIO_Close(file);
  StreamIO* page = newPage();
  if (page) SVGGen_writeCursorSvg(page, path, entry);
  return page;
}


StreamIO* SVGGen_imagePageStream(const char16_t* name) {
  int32_t width = 0, height = 0;
  if (!name || !Image_getSizeByName(name, &width, &height)) return nullptr;
  StreamIO* page = newPage();
  if (page) SVGGen_writeImageSvg(page, name, width, height);
  return page;
}

StreamIO* SVGGen_moviePageStream(const char16_t* path, int loop) {
  int32_t width = 0, height = 0;
  if (!path || !Movie_Probe(path, &width, &height)) return nullptr;
  StreamIO* page = newPage();
  if (page) SVGGen_writeMovieSvg(page, path, width, height, loop);
  return page;
}

StreamIO* SVGGen_moviePageSizedStream(const char16_t* path, int loop) { return SVGGen_moviePageStream(path, loop); }

StreamIO* SVGGen_dummyCgStream(const char16_t* text) {
  // Only the first bar separates: "a|b|c" is the name "a" and the message "b|c". Without a bar the
  // whole text is the message and the name stays empty.
  std::u16string all = pathText(text), name, message = all;
  size_t bar = all.find(u'|');
  if (bar != std::u16string::npos) {
    name = all.substr(0, bar);
    message = all.substr(bar + 1);
  }
  std::u16string picture = kDummyCgFolder;
  Path_Append(&picture, name.c_str());
  picture += u".png";
  int32_t width = 0, height = 0;
  // The page takes the picture's size, or the logical screen size when the picture's cannot be
  // found.
  if (!Image_getSizeByName(picture.c_str(), &width, &height)) Screen_getLogicalSize(&width, &height);
  StreamIO* page = newPage();
  if (page) SVGGen_writeDummyCgSvg(page, name.c_str(), message.c_str(), width, height);
  return page;
}

// --- Openers ----------------------------------------------------------------------------------------

XmlDocument* SVGGen_openAniPage(const char16_t* path) { return parsePage(SVGGen_aniPageStream(path), path); }
XmlDocument* SVGGen_openCursorPage(const char16_t* path) { return parsePage(SVGGen_cursorPageStream(path), path); }
XmlDocument* SVGGen_openImagePage(const char16_t* name) { return parsePage(SVGGen_imagePageStream(name), name); }

XmlDocument* SVGGen_openMoviePage(const char16_t* path, const int32_t* size, int loop) {
  // Without a size of at least 1 by 1 the movie's own size is used, on the page of
  // SVGGen_writeMovieSvg.
  if (!size || size[0] < 1 || size[1] < 1) return parsePage(SVGGen_moviePageStream(path, loop), path);
  int32_t width = 0, height = 0;
  // The probed size is not used on this path; the probe only makes sure that the movie can be read
  // before a page is made for it.
  if (!path || !Movie_Probe(path, &width, &height)) return nullptr;
  StreamIO* page = newPage();
  if (page) SVGGen_writeMovieSvgOnScreen(page, path, size[0], size[1], loop);
  return parsePage(page, path);
}

XmlDocument* SVGGen_openMoviePageSized(const char16_t* path, int loop) {
  return parsePage(SVGGen_moviePageSizedStream(path, loop), path);
}

XmlDocument* SVGGen_openDummyCgPage(const char16_t* text) {
  return parsePage(SVGGen_dummyCgStream(text), kDummyCgPage);
}
