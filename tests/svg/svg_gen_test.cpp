// Generated pages: animated cursors (frames, runs, hotspots, and the files refused), cursors,
// pictures, movies and the dummy CG page, written by the test and read back as documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/xml.h"
#include "platform/text.h"
#include "stream/stream_io.h"
#include "svg/svg_gen.h"
#include "svg/svg_opener.h"
#include "svg_fixture.h"
#include "webm_writer.h"

namespace svgtest {
namespace {

// Low byte first, as RIFF and cursor files store numbers. The braces build the string from a list
// of characters, so zero bytes stay in it; a C string would end at the first of them.
std::string U32(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string U16(uint32_t v) { return std::string{char(v), char(v >> 8)}; }

// The stored size is that of the body alone. A body of odd length gets one more zero byte, since
// RIFF chunks start on even offsets: 5 bytes are recorded as 5 and take up 6. The id must have
// four characters, which is why "seq " ends in a blank.
std::string SvgGenChunk(const std::string& id, const std::string& body) {
  return id + U32(uint32_t(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string Words(const std::vector<uint32_t>& values) {
  std::string s;
  for (uint32_t v : values) s += U32(v);
  return s;
}

// A cursor file of one entry.
std::string SvgGenCursor(int hx, int hy, int w, int h) {
  // The data offset of 22 is the 6-byte header plus the one 16-byte entry. Type 2 marks a cursor,
  // and only then do the two words after the entry's first four bytes hold the hotspot. The 40
  // bytes of image are filler.
  return U16(0) + U16(2) + U16(1) + std::string{char(w), char(h), 0, 0} + U16(uint32_t(hx)) + U16(uint32_t(hy)) +
         U32(40) + U32(22) + std::string(40, '\x01');
}

std::string Anih(uint32_t frames, uint32_t steps, uint32_t rate) {
  // The header is nine words of four bytes, and 36 is its own length. rate is the time of one step
  // in jiffies, sixtieths of a second, used where the file has no "rate" chunk.
  return SvgGenChunk("anih", Words({36, frames, steps, 32, 32, 32, 1, rate, 1}));
}

std::string Icons(int count) {
  std::string list = "fram";
  // Each frame gets a hotspot of its own, (i + 1, i + 2), so a frame read from the wrong icon
  // shows in its x and y.
  for (int i = 0; i < count; ++i) list += SvgGenChunk("icon", SvgGenCursor(i + 1, i + 2, 32, 32));
  return SvgGenChunk("LIST", list);
}

// The size counts the four letters ACON and the chunks, but not the eight bytes of "RIFF" and the
// size itself.
std::string Acon(const std::string& chunks) { return "RIFF" + U32(uint32_t(4 + chunks.size())) + "ACON" + chunks; }

// Takes over the page and closes it, so a caller must not use the stream again. The size is halved
// because the page is UTF-16. A null page gives a text that matches no expected page, which makes
// the comparison fail instead of crash.
std::u16string PageText(StreamIO* page) {
  if (!page) return u"<null>";
  std::u16string text(MemStream_Size(page) / 2, u'\0');
  StreamIO_Seek(page, 0, 0);
  MemStream_CopyOut(page, text.data(), text.size() * 2);
  StreamIO_Close(page);
  return text;
}

struct FramePage {
  std::string id, x, y, width, height, href, keyTimes, values, dur;
};

class SvgPages : public SvgTest {
protected:
  void Write(const std::string& rel, const std::string& bytes) {
    std::filesystem::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << bytes;
  }

  // Every call writes the same file name, replacing the file before. A document that does not open
  // gives an empty list, which the callers catch by asserting the number of frames. The attributes
  // are copied to strings before the document is freed.
  std::vector<FramePage> AniFrames(const std::string& bytes) {
    Write("cursor/wait.ani", bytes);
    XmlDocument* doc = SVGDocument_open(u"cursor\\wait.ani");
    std::vector<FramePage> frames;
    if (!doc) return frames;
    EXPECT_EQ(doc->path, u"cursor\\wait.ani");
    XmlNode* svg = SVGDocument_rootElement(doc);
    for (XmlNode* image : svg->children) {
      XmlNode* animate = XmlNode_child(image, 0);
      auto a = [](XmlNode* e, const char16_t* name) { return Text_ToUtf8(XmlNode_getAttr(e, name)); };
      frames.push_back({a(image, u"id"), a(image, u"x"), a(image, u"y"), a(image, u"width"), a(image, u"height"),
                        a(image, u"xlink:href"), a(animate, u"keyTimes"), a(animate, u"values"), a(animate, u"dur")});
    }
    XmlDocument_free(doc);
    return frames;
  }
};

TEST_F(SvgPages, AnAnimatedCursorShowsEachFrameDuringItsRuns) {
  // keyTimes are shares of the whole cycle. Three steps of 10 jiffies last 30 / 60 = 0.5 s, so
  // step 1 runs from 0.333333 to 0.666667 and frame 1 reads 0, then 1, then 0. The second file has
  // 99 in its header but 10 in each rate entry; the expected 0.5 s shows that the entries win.
  // With the sequence 0, 2, 2 frame 1 is never shown and has no times, though it keeps its place
  // on the page.
  struct Case {
    std::string what, bytes;
    std::vector<std::vector<std::string>> keyTimesAndValues;  // per frame
  } cases[] = {
      {"three steps of 10 jiffies", Acon(Anih(3, 3, 10) + Icons(3)),
       {{"0;0.333333", "1;0"}, {"0;0.333333;0.666667", "0;1;0"}, {"0;0.666667;1", "0;1;0"}}},
      {"rates of their own", Acon(Anih(3, 3, 99) + SvgGenChunk("rate", Words({10, 10, 10})) + Icons(3)),
       {{"0;0.333333", "1;0"}, {"0;0.333333;0.666667", "0;1;0"}, {"0;0.666667;1", "0;1;0"}}},
      {"frame 2 twice in a row is one run", Acon(Anih(3, 3, 10) + SvgGenChunk("seq ", Words({0, 2, 2})) + Icons(3)),
       {{"0;0.333333", "1;0"}, {"", ""}, {"0;0.333333;1", "0;1;0"}}},
      {"frame 0 at steps 0 and 2", Acon(Anih(2, 3, 10) + SvgGenChunk("seq ", Words({0, 1, 0})) + Icons(2)),
       {{"0;0.333333;0.666667;1", "1;0;1;0"}, {"0;0.333333;0.666667", "0;1;0"}}},
  };
  for (const Case& c : cases) {
    std::vector<FramePage> frames = AniFrames(c.bytes);
    ASSERT_EQ(frames.size(), c.keyTimesAndValues.size()) << c.what;
    for (size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(c.what + ", frame " + std::to_string(i));
      EXPECT_EQ(frames[i].id, "frame0" + std::to_string(i));
      EXPECT_EQ(frames[i].dur, "0.5s");
      EXPECT_EQ(frames[i].keyTimes, c.keyTimesAndValues[i][0]);
      EXPECT_EQ(frames[i].values, c.keyTimesAndValues[i][1]);
      // The hotspot lands on the page's origin; the picture loader reads frame i by ",i".
      EXPECT_EQ(frames[i].x, "-" + std::to_string(i + 1));
      EXPECT_EQ(frames[i].y, "-" + std::to_string(i + 2));
      EXPECT_EQ(frames[i].width, "32");
      EXPECT_EQ(frames[i].href, "cursor\\wait.ani," + std::to_string(i));
    }
  }
}

TEST_F(SvgPages, AnimatedCursorLinesAreIndentedByNesting) {
  // One step of 6 jiffies lasts 0.1 s and fills the whole cycle, hence the times 0 and 1. The
  // image itself has opacity 0, so it is its animation that makes it visible.
  Write("a.ani", Acon(Anih(1, 1, 6) + Icons(1)));
  EXPECT_EQ(PageText(SVGGen_aniPageStream(u"a.ani")),
            u"<svg width='32' height='32'>\n"
            u"\t<image id='frame00' x='-1' y='-2' width='32' height='32' xlink:href='a.ani,0' opacity='0'>\n"
            u"\t\t<animate attributeName='opacity' begin='0' dur='0.1s' repeatCount='indefinite' calcMode='discrete' "
            u"keyTimes='0;1' values='1;0'/>\n"
            u"\t</image>\n"
            u"</svg>\n");
}

TEST_F(SvgPages, AnimatedCursorsWithoutTheirCountsGiveNoPage) {
  std::string frames10 = Anih(10, 1, 6);
  // A count is refused when the file cannot hold what it promises: 100000 frames in fewer than 200
  // bytes, two rates for three steps, or a step count whose size in bytes, times 4, does not fit
  // 32 bits. Steps lasting no time would leave a cycle of 0 to divide the key times by.
  struct Case {
    std::string what, bytes;
  } cases[] = {
      {"no anih", Acon(Icons(1))},
      {"short anih", Acon(SvgGenChunk("anih", Words({36, 1, 1, 32, 32})) + Icons(1))},
      {"rate shorter than the steps", Acon(Anih(1, 3, 6) + SvgGenChunk("rate", Words({6, 6})) + Icons(1))},
      {"seq shorter than the steps", Acon(Anih(1, 3, 6) + SvgGenChunk("seq ", Words({0})) + Icons(1))},
      {"a frame count above the file size", Acon(Anih(100000, 1, 6) + Icons(1))},
      {"a step count near 2^32", Acon(Anih(1, 0xFFFFFFF0u, 6) + Icons(1))},
      {"steps lasting no time", Acon(Anih(1, 2, 0) + Icons(1))},
      {"a chunk past the end of the file", Acon("anih" + U32(4000) + Words({36, 1, 1}))},
      {"not an animated cursor", "RIFF" + U32(4) + "WAVE"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    Write("bad.ani", c.bytes);
    EXPECT_EQ(SVGGen_openAniPage(u"bad.ani"), nullptr) << c.what;
  }
  EXPECT_EQ(SVGGen_openAniPage(u"missing.ani"), nullptr);
  // Frames the icon list lacks stand at hotspot and size 0.
  std::vector<FramePage> frames = AniFrames(Acon(Anih(2, 2, 6) + Icons(1)));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].x, "0");
  EXPECT_EQ(frames[1].width, "0");
}

TEST_F(SvgPages, ACursorPutsItsHotspotOnTheOrigin) {
  Write("cursor/arrow.cur", SvgGenCursor(5, 7, 32, 32));
  EXPECT_EQ(PageText(SVGGen_cursorPageStream(u"cursor\\arrow.cur")),
            u"<svg width='32' height='32'>\n\t<image x='-5' y='-7' width='32' height='32' "
            u"xlink:href='./arrow.cur,-1'/>\n</svg>\n");
  XmlDocument* doc = SVGDocument_open(u"cursor\\arrow.cur");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->path, u"cursor\\arrow.cur");
  XmlDocument_free(doc);
  // Not a cursor file: hotspot and size stay 0.
  Write("cursor/other.cur", U16(0) + U16(1) + U16(1) + std::string(16, '\x09'));
  EXPECT_EQ(PageText(SVGGen_cursorPageStream(u"cursor\\other.cur")),
            u"<svg width='0' height='0'>\n\t<image x='0' y='0' width='0' height='0' "
            u"xlink:href='./other.cur,-1'/>\n</svg>\n");
  EXPECT_EQ(SVGGen_cursorPageStream(u"cursor\\missing.cur"), nullptr);
}

TEST_F(SvgPages, PicturesAndMoviesKeepTheirSizes) {
  StreamIO* out = StreamIO_Open(u"", u"MEM_IO");
  // The picture does not exist at this point; the writer puts down the size it is handed. The
  // folder is cut from the href, as the page stands in the same one, but the options after '@'
  // stay.
  SVGGen_writeImageSvg(out, u"bg\\pic.png@size 64 64", 64, 64);
  EXPECT_EQ(PageText(out), u"<svg width='64' height='64'>\n\t<image width='64' height='64' "
                           u"xlink:href='./pic.png@size 64 64'/>\n</svg>\n");

  // A 1280 x 720 movie stands at y = -60 on the 800 x 600 page, unscaled.
  out = StreamIO_Open(u"", u"MEM_IO");
  SVGGen_writeMovieSvg(out, u"movie\\op.webm", 1280, 720, 1);
  StreamIO_Seek(out, 0, 0);
  XmlDocument* doc = XmlDocument_parse(out, u"movie\\op.webm");
  StreamIO_Close(out);
  XmlNode* movie = XmlDocument_findByUrl(doc, u"movie");
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(std::u16string(XmlNode_name(movie)), u"m:movie");
  // (600 - 720) / 2 = -60: a movie taller than the page is centred and hangs over it above and
  // below, where scaling would have fitted it in.
  EXPECT_EQ(std::u16string(XmlNode_getAttr(movie, u"y")), u"-60");
  EXPECT_EQ(std::u16string(XmlNode_getAttr(movie, u"width")), u"1280");
  EXPECT_EQ(std::u16string(XmlNode_getAttr(movie, u"xlink:href")), u"./op.webm");
  EXPECT_EQ(std::u16string(XmlNode_getAttr(movie, u"loop")), u"true");
  EXPECT_EQ(std::u16string(XmlNode_name(movie->parent)), u"g");
  float w = 0, h = 0;
  EXPECT_TRUE(SVGDocument_getSize(doc, &w, &h));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  XmlDocument_free(doc);

  // A picture page takes the size the picture's file gives, whatever options the name carries;
  // a missing picture gives none.
  EXPECT_EQ(SVGGen_openImagePage(u"bg\\pic.png"), nullptr);
  WritePng("bg/pic.png", 40, 30, 0x336699);
  doc = SVGGen_openImagePage(u"bg\\pic.png@size 64 64");
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(SVGDocument_getSize(doc, &w, &h));
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  XmlDocument_free(doc);

  // Through the opener: the movie's size is its video track's; a file that is not a movie, or a
  // missing one, gives no page.
  WebmSpec spec;
  spec.width = 320;
  spec.height = 200;
  spec.frames = 2;
  std::vector<uint8_t> webm = Webm_write(spec);
  Write("movie/op.webm", std::string(webm.begin(), webm.end()));
  Write("movie/text.webm", "not a movie");
  EXPECT_EQ(SVGGen_openMoviePage(u"movie\\text.webm", nullptr, 1), nullptr);
  // The file is named op.webm; the other spelling shows that neither the choice by extension nor
  // the file lookup minds the case, and the href keeps the spelling given.
  doc = SVGDocument_open(u"movie\\op.WebM");
  ASSERT_NE(doc, nullptr);
  movie = XmlDocument_findByUrl(doc, u"movie");
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(std::u16string(XmlNode_getAttr(movie, u"y")), u"200");  // (600 - 200) / 2
  EXPECT_EQ(std::u16string(XmlNode_getAttr(movie, u"width")), u"320");
  EXPECT_EQ(std::u16string(XmlNode_getAttr(movie, u"height")), u"200");
  EXPECT_EQ(std::u16string(XmlNode_getAttr(movie, u"xlink:href")), u"./op.WebM");
  XmlDocument_free(doc);
  EXPECT_EQ(SVGDocument_open(u"movie\\other.webm"), nullptr);

  // A size given (a scenario's movie layer asks for the whole logical screen) is the movie's size
  // on the logical screen, 64 x 48 here, whose width maps onto the page's 800 units; centred.
  struct Sized {
    // The scale is 800 / 64 = 12.5 units a pixel: 32 x 12 becomes 400 x 150, placed at (800 - 400)
    // / 2 = 200 and (600 - 150) / 2 = 225. The movie's own 320 x 200 plays no part.
    int32_t size[2];
    const char16_t *x, *y, *width, *height;
  } sized[] = {{{32, 12}, u"200", u"225", u"400", u"150"}, {{64, 48}, u"0", u"0", u"800", u"600"}};
  for (const Sized& c : sized) {
    doc = SVGGen_openMoviePage(u"movie\\op.webm", c.size, 0);
    ASSERT_NE(doc, nullptr) << c.size[0];
    movie = XmlDocument_findByUrl(doc, u"movie");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(std::u16string(XmlNode_getAttr(movie, u"x")), c.x) << c.size[0];
    EXPECT_EQ(std::u16string(XmlNode_getAttr(movie, u"y")), c.y) << c.size[0];
    EXPECT_EQ(std::u16string(XmlNode_getAttr(movie, u"width")), c.width) << c.size[0];
    EXPECT_EQ(std::u16string(XmlNode_getAttr(movie, u"height")), c.height) << c.size[0];
    EXPECT_EQ(std::u16string(XmlNode_getAttr(movie, u"xlink:href")), u"./op.webm");
    EXPECT_EQ(std::u16string(XmlNode_getAttr(movie, u"loop")), u"");
    EXPECT_TRUE(SVGDocument_getSize(doc, &w, &h));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    XmlDocument_free(doc);
  }
  EXPECT_EQ(SVGGen_openMoviePage(u"movie\\text.webm", sized[1].size, 0), nullptr) << "not a movie, whatever the size";
}

TEST_F(SvgPages, TheDummyCgPageShowsItsMessage) {
  XmlDocument* doc = SVGDocument_open(u"?ev01|CG ev01 is missing");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->path, u".\\system\\dummycg\\dummycg.svg");
  XmlNode* svg = SVGDocument_rootElement(doc);
  ASSERT_EQ(XmlNode_childCount(svg), 2);
  XmlNode* image = XmlNode_child(svg, 0);
  EXPECT_EQ(std::u16string(XmlNode_getAttr(image, u"xlink:href")), u"ev01.png");
  EXPECT_EQ(XmlDocument_resolvePath(doc, XmlNode_getAttr(image, u"xlink:href")), u"system\\dummycg\\ev01.png");
  EXPECT_EQ(std::u16string(XmlNode_getAttr(svg, u"width")), u"64");  // the logical screen
  XmlNode* text = XmlNode_child(svg, 1);
  EXPECT_EQ(std::u16string(XmlNode_name(text)), u"ui:richtext");
  // A text node gives its characters as the attribute with the empty name.
  EXPECT_EQ(std::u16string(XmlNode_getAttr(XmlNode_child(text, 0), u"")), u"CG ev01 is missing");
  XmlDocument_free(doc);

  // With the picture there, the page takes its size.
  WritePng("system/dummycg/ev02.png", 48, 20, 0x808080);
  doc = SVGDocument_open(u"?ev02|CG ev02 stands in");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(std::u16string(XmlNode_getAttr(SVGDocument_rootElement(doc), u"width")), u"48");
  EXPECT_EQ(std::u16string(XmlNode_getAttr(SVGDocument_rootElement(doc), u"height")), u"20");
  XmlDocument_free(doc);

  // Without '|' the whole text is the message and no picture is shown.
  doc = SVGDocument_open(u"?only a message");
  ASSERT_NE(doc, nullptr);
  svg = SVGDocument_rootElement(doc);
  ASSERT_EQ(XmlNode_childCount(svg), 1);
  EXPECT_EQ(std::u16string(XmlNode_name(XmlNode_child(svg, 0))), u"ui:richtext");
  XmlDocument_free(doc);

  // A long message is written whole.
  std::u16string longMessage(3000, u'm');
  // The joined string is a temporary, and it lives until the call has returned. 3000 characters
  // would show up a buffer of fixed size that cuts the message.
  doc = SVGDocument_open((u"?" + longMessage).c_str());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(std::u16string(XmlNode_getAttr(XmlNode_child(XmlNode_child(SVGDocument_rootElement(doc), 0), 0), u"")),
            longMessage);
  XmlDocument_free(doc);
}

}  // namespace
}  // namespace svgtest
