// Stretched frames: a frame with "message", "center" and "fixed" at three sizes keeps its
// corners and its fixed part, the stretch handed to a caller as a copy, the pictures a frame
// names (loaded, or an "open error" box shown on the main thread, posted from other threads),
// uses that would walk for ever, and a frame that names itself.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "format/xml.h"
#include "picture_fixture.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "resource/dib_res.h"
#include "shell/adv_services.h"
#include "shell/app.h"
#include "shell/windows.h"
#include "svg/svg_gdip.h"

namespace pictest {
namespace {

std::string FrameText() {
  std::string text;
  EXPECT_TRUE(std::filesystem::exists(std::string(VARNE_TEST_DATA) + "/svg/frame.svg"));
  std::ifstream in(std::string(VARNE_TEST_DATA) + "/svg/frame.svg", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StretchedFrame : public PictureTest {
protected:
  void SetUp() override {
    PictureTest::SetUp();
    writeFile("frames/frame.svg", FrameText());
  }
  Dib Frame(float w, float h) { return Dib(SVGDocument_renderStretched(u"frames/frame.svg", w, h, nullptr)); }
};

// The alpha of a size x size block at (x, y), row by row.
std::vector<uint32_t> AlphaBlock(const DibImage* d, int x, int y, int size) {
  std::vector<uint32_t> out;
  for (int j = 0; j < size; ++j)
    for (int i = 0; i < size; ++i) out.push_back(At(d, x + i, y + j) >> 24);
  return out;
}

// Pixels of the gold ornament (the fixed part) in row y, and the leftmost one.
int GoldRun(const DibImage* d, int y, int* first) {
  int count = 0;
  *first = -1;
  for (int x = 0; x < d->header.biWidth; ++x) {
    uint32_t p = At(d, x, y);
    bool gold = (p >> 24) == 255 && ((p >> 16) & 255) > 0xC0 && ((p >> 8) & 255) > 0x90 && (p & 255) < 0x60;
    if (gold && *first < 0) *first = x;
    count += gold;
  }
  return count;
}

TEST_F(StretchedFrame, CornersAndTheFixedPartKeepTheirSizeAtEverySize) {
  Dib native = Frame(100, 60);
  ASSERT_TRUE(native);
  int nativeFirst = 0, nativeRun = GoldRun(native.get(), 7, &nativeFirst);
  EXPECT_GT(nativeRun, 8);
  const int sizes[3][2] = {{200, 80}, {64, 120}, {150, 60}};
  for (const auto& s : sizes) {
    int w = s[0], h = s[1];
    Dib d = Frame(float(w), float(h));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->header.biWidth, w);
    ASSERT_EQ(d->header.biHeight, h);
    // The corner blocks (inside the borders) are the native ones moved, shape for shape.
    EXPECT_EQ(AlphaBlock(d.get(), 0, 0, 14), AlphaBlock(native.get(), 0, 0, 14)) << w << "x" << h;
    EXPECT_EQ(AlphaBlock(d.get(), w - 14, 0, 14), AlphaBlock(native.get(), 86, 0, 14)) << w << "x" << h;
    EXPECT_EQ(AlphaBlock(d.get(), 0, h - 14, 14), AlphaBlock(native.get(), 0, 46, 14)) << w << "x" << h;
    EXPECT_EQ(AlphaBlock(d.get(), w - 14, h - 14, 14), AlphaBlock(native.get(), 86, 46, 14)) << w << "x" << h;
    EXPECT_EQ(At(d.get(), w - 10, h - 10), At(native.get(), 90, 50)) << w << "x" << h;  // a corner disc
    // The fixed ornament keeps its width and moves with the centre point (50, 30).
    int cy = 30 + (h - 60) / 2;  // the centre's row: the message part stretches evenly
    int first = 0;
    EXPECT_EQ(GoldRun(d.get(), 7 + (cy - 30), &first), nativeRun) << w << "x" << h;
    EXPECT_EQ(first - nativeFirst, (w - 100) / 2) << w << "x" << h;
  }
}

TEST_F(StretchedFrame, TheStretchIsHandedOverAsACopy) {
  NineSlice m;
  ASSERT_TRUE(SVGDocument_setStretchTransform(u"frames/frame.svg", 200, 80, &m));
  EXPECT_FALSE(SVGGdip_renderingHere());  // the lock is not kept
  struct Case {
    float x, y, mx, my;
  } cases[] = {
      {0, 0, 0, 0}, {100, 60, 200, 80}, {10, 10, 10, 10}, {90, 50, 190, 70},  // borders move, keep size
      {50, 30, 100, 40},                                                   // the centre
      {50, 7, 100, 17},                                                    // fixed: follows the centre
  };
  for (const Case& c : cases) {
    D3DXVECTOR2 in{c.x, c.y}, out;
    NineSlice_mapPoint(&m, &out, &in);
    EXPECT_NEAR(out.x, c.mx, 1e-3) << c.x << "," << c.y;
    EXPECT_NEAR(out.y, c.my, 1e-3) << c.x << "," << c.y;
  }
  // Without a "fixed" element nothing is fixed: the zero rectangle does not catch the origin.
  writeFile("frames/loose.svg", "<svg width='100' height='60'><rect id='message' x='20' y='14' width='60' height='32'/>"
                                "<rect id='center' x='45' y='25' width='10' height='10'/></svg>");
  ASSERT_TRUE(SVGDocument_setStretchTransform(u"frames/loose.svg", 200, 80, &m));
  D3DXVECTOR2 origin{0, 0}, mapped;
  NineSlice_mapPoint(&m, &mapped, &origin);
  EXPECT_EQ(mapped.x, 0);
  EXPECT_EQ(mapped.y, 0);
  EXPECT_FALSE(SVGDocument_setStretchTransform(u"frames/none.svg", 200, 80, &m));
  EXPECT_FALSE(Dib(SVGDocument_renderStretched(u"frames/none.svg", 10, 10, nullptr)));
  EXPECT_FALSE(Dib(SVGDocument_renderStretched(u"frames/frame.png", 10, 10, nullptr)));  // not a document
}

TEST_F(StretchedFrame, PicturesAreLoadedAndMissingOnesShowABoxOnTheMainThread) {
  ASSERT_TRUE(Window_Init("headless"));
  App_setMainThread();
  ASSERT_NE(AppWnd_create(nullptr, nullptr), nullptr);
  Headless_ClearBoxes();
  writeFile("frames/ok.png", imgtest::PngBgra(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
  writeFile("frames/pics.svg",
            "<svg width='20' height='20'><defs><image id='d' xlink:href='deep.png'/><image xlink:href='hidden.png'/></defs>"
            "<image xlink:href='ok.png'/><image xlink:href='top.png'/><use xlink:href='#d'/>"
            "<path d='M0 0 H20 V20 H0 Z' fill='#00ff00'/></svg>");
  auto boxes = [] {
    std::vector<std::u16string> texts;
    for (const HeadlessBox& b : Headless_Boxes()) texts.push_back(b.text);
    return texts;
  };
  Dib d(SVGDocument_renderStretched(u"frames/pics.svg", 20, 20, nullptr));
  ASSERT_TRUE(d);  // the rendering goes on
  EXPECT_EQ(At(d.get(), 10, 10), 0xFF00FF00u);
  std::vector<std::u16string> expected = {u"open error : frames/top.png", u"open error : frames/deep.png"};
  EXPECT_EQ(boxes(), expected);
  // From a loader thread the box waits for the main thread's loop.
  Headless_ClearBoxes();
  std::thread loader([] { DibImage_free(SVGDocument_renderStretched(u"frames/pics.svg", 20, 20, nullptr)); });
  loader.join();
  EXPECT_TRUE(boxes().empty());
  WinMsg msg;
  while (Window_PeekMessage(&msg, true)) Window_Dispatch(&msg);
  EXPECT_EQ(boxes(), expected);
}

TEST_F(StretchedFrame, UsesThatWouldWalkForEverEnd) {
  // A use inside what it references, and a chain of groups each using the next twice.
  std::string text = "<svg width='8' height='8'><g id='self'><use xlink:href='#self'/></g>";
  for (int level = 0; level < 40; ++level)
    text += "<g id='g" + std::to_string(level) + "'><use xlink:href='#g" + std::to_string(level + 1) +
            "'/><use xlink:href='#g" + std::to_string(level + 1) + "'/></g>";
  text += "<g id='g40'><polygon points='0,0 8,0 8,8' fill='#ff0000'/></g></svg>";
  writeFile("frames/loop.svg", text);
  Dib d(SVGDocument_renderStretched(u"frames/loop.svg", 8, 8, nullptr));
  ASSERT_TRUE(d);
  EXPECT_TRUE(logged(u"uses nested deeper than 32"));
  EXPECT_TRUE(logged(u"the rest is not drawn"));
  EXPECT_FALSE(SVGGdip_renderingHere());
}

TEST_F(StretchedFrame, AFrameThatNamesItselfIsRefused) {
  AdvServices adv{};
  adv.parseTag = [](void*, const char16_t* text) -> XmlNode* {
    XmlNode* node = XmlNode_create(u"slice9", nullptr);
    XmlNode_addAttr(node, u"width", u"8");
    XmlNode_addAttr(node, u"height", u"8");
    XmlNode_addAttr(node, u"xlink:href", u"self.svg");
    return std::u16string(text).rfind(u"<slice9", 0) == 0 ? node : (XmlNode_delete(node), nullptr);
  };
  AdvServices_set(&adv);
  writeFile("self.svg", "<svg width='8' height='8'><image xlink:href=\"<slice9 xlink:href='self.svg'>\"/></svg>");
  Dib d(SVGDocument_renderStretched(u"self.svg", 8, 8, nullptr));
  EXPECT_TRUE(d);
  EXPECT_TRUE(logged(u"a frame is already being rendered on this thread"));
  EXPECT_TRUE(logged(u"open error : <slice9 xlink:href='self.svg'>"));
}

}  // namespace
}  // namespace pictest
