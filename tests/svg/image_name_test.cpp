// Pictures by name: the extension search (a .dzi beside a .png wins, options kept, an .emf beside
// a .png drawn, ".svg" without options when nothing exists), the size by name and the order of
// its readers, inline slice9 and metafile image tags through a tag parser in the AdvServices
// slot, and filters and tags reaching the DIB chain through the resource group's hooks.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "format/xml.h"
#include "picture_fixture.h"
#include "render/direct3d.h"
#include "resource/dib_res.h"
#include "resource/emf_fixtures.h"
#include "resource/texture_res.h"
#include "shell/adv_services.h"
#include "svg/dib_filter.h"
#include "svg/image_tag.h"

namespace pictest {
namespace {

using imgtest::PngBgra;

std::string Flat(int w, int h, uint32_t argb) { return PngBgra(w, h, std::vector<uint32_t>(size_t(w) * size_t(h), argb)); }

// The scenario's tag parser as the tests stand it in: the XML reader reads the tag, closed.
XmlNode* ParseTag(void*, const char16_t* text) {
  std::u16string tag = text;
  if (tag.size() < 2 || tag.back() != u'>') return nullptr;
  XmlDocument* doc = XmlDocument_parseText(tag.substr(0, tag.size() - 1) + u"/>", u"");
  XmlNode* parsed = XmlNode_child(doc->root, 0);
  XmlNode* node = parsed ? XmlNode_create(XmlNode_name(parsed), nullptr) : nullptr;
  for (int i = 0; node && i < XmlNode_attrCount(parsed); ++i)
    XmlNode_addAttr(node, XmlNode_attrName(parsed, i), XmlNode_attrValue(parsed, i));
  XmlDocument_free(doc);
  return node;
}

class ImageByName : public PictureTest {
protected:
  void SetUp() override {
    PictureTest::SetUp();
    Direct3DSettings s;
    s.backBufferWidth = s.backBufferHeight = 64;
    Direct3D_setSettings(s);
    ASSERT_TRUE(Direct3D_init(nullptr));
    AdvServices adv{};
    adv.parseTag = ParseTag;
    AdvServices_set(&adv);
  }
  void TearDown() override {
    PictureTest::TearDown();
    Direct3D_release();
  }
  // A one-tile deep-zoom picture of w x h (the tile beside the descriptor under tex\).
  void WriteDzi(const std::string& descriptor, int w, int h) {
    std::string folder = descriptor.substr(0, descriptor.rfind('/') + 1);
    writeFile(descriptor, "DZI\r\n" + std::to_string(w) + "," + std::to_string(h) + "\r\n1\r\n1,1\r\nt\r\n");
    writeFile(folder + "tex/t.png", Flat(w, h, 0xFF2040C0));
  }
};

std::u16string TextureName(Resource* r) { return static_cast<const TextureKey*>(Resource_key(r))->name; }

TEST_F(ImageByName, TheFirstExistingExtensionWinsWithTheOptionsKept) {
  WriteDzi("d/a.dzi", 4, 4);
  writeFile("d/a.png", Flat(8, 8, 0xFF000000));
  writeFile("d/b.png", Flat(3, 2, 0xFF000000));
  writeFile("d/c.webp.png", Flat(5, 5, 0xFF000000));  // only the last '.' counts
  writeFile("d/v1.5/e.png", Flat(6, 6, 0xFF000000));  // a '.' in a folder is no extension
  struct Case {
    const char16_t* name;
    const char16_t* loaded;  // the texture's name
    int width;
  } cases[] = {
      {u"d/a.png@blur 2", u"d/a.dzi@blur 2", 4},
      {u"d/a.svg", u"d/a.dzi", 4},
      {u"d/a", u"d/a.dzi", 4},  // no extension: they are appended
      {u"d/b.bmp", u"d/b.png", 3},
      {u"d/b.png@blur 2.5@inv", u"d/b.png@blur 2.5@inv", 3},
      {u"d/c.webp.svg", u"d/c.webp.png", 5},
      {u"d/v1.5/e", u"d/v1.5/e.png", 6},
  };
  for (const Case& c : cases) {
    Resource* r = Image_loadByName(c.name);
    ASSERT_NE(r, nullptr) << Text_ToUtf8(c.name);
    EXPECT_EQ(TextureName(r), c.loaded);
    int w = 0, h = 0;
    Texture_size(r, &w, &h);
    EXPECT_EQ(w, c.width) << Text_ToUtf8(c.name);
    Resource_release(r);
  }
  // Nothing exists: the name with ".svg" and without options, which fails here.
  clearLog();
  EXPECT_EQ(Image_loadByName(u"d/none.png@blur 2"), nullptr);
  EXPECT_TRUE(logged(u"DIBRes:DIB_LoadImage : d/none.svg\n"));
  EXPECT_EQ(Image_loadByName(u""), nullptr);
}

TEST_F(ImageByName, AMetafileBesideAPngIsDrawnInItsPlace) {
  writeFile("g/m.png", Flat(3, 2, 0xFF000000));
  writeFile("g/m.emf", emftest::Emf(12, 8).brush(1, emftest::rgb(255, 0, 0)).select(1).rect(0, 0, 12, 8).bytes());
  Resource* r = Image_loadByName(u"g/m.png");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Resource_typeId(r), ResourceTypeIds().imageTex);  // tiles of the drawn metafile
  int w = 0, h = 0;
  ImageTex_size(r, &w, &h);
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 8);
  Resource_release(r);
  EXPECT_TRUE(Image_getSizeByName(u"g/m.emf@inv", &w, &h));
  EXPECT_EQ(w, 12);
}

TEST_F(ImageByName, SizesWithoutDecodingInTheReadersOrder) {
  WriteDzi("d/a.dzi", 4, 5);
  writeFile("d/a.png", Flat(8, 6, 0xFF000000));
  writeFile("d/f.svg", "<svg width='100.9' height='60'/>");
  writeFile("e/diff.csv", "30,20\r\nbase.png,0,0\r\n");
  WriteDzi("e/q.dzi", 5, 5);
  writeFile("e/s.svg", "<svg width='7' height='7'/>");
  // The save files answer for their thumbnails first: here "d/t.dzi" stands for a save file.
  WriteDzi("d/t.dzi", 3, 3);
  ResourceHooks hooks = Resource_getHooks();
  hooks.thumbnailSize = [](void*, const char16_t* path, int* width, int* height) {
    if (std::u16string_view(path) != u"e/slot.sav" && std::u16string_view(path) != u"d/t.dzi") return false;
    *width = 213, *height = 160;
    return true;
  };
  Resource_setHooks(&hooks);
  struct Case {
    const char16_t* name;
    bool found;
    int width, height;
  } cases[] = {
      {u"e/slot.sav", true, 213, 160},
      {u"e/slot.sav@inv", true, 213, 160},
      {u"d/t.dzi", true, 213, 160},       // the thumbnail before the descriptor
      {u"x$32,640,480", true, 640, 480},
      {u"x$32,640,480@size 2 2", true, 640, 480},  // options are ignored
      {u"x$32,640", false, 0, 0},
      {u"d/a.dzi", true, 4, 5},
      {u"d/a.png@size 64 64", true, 8, 6},
      {u"d/f.svg", true, 100, 60},
      {u"d/f", true, 100, 60},            // a document without extension
      {u"e/q.dzi", true, 5, 5},           // the descriptor before the folder's table
      {u"e/s.svg", true, 30, 20},         // the table before the document
      {u"d/missing.png", false, 0, 0},
      {u"d/a.txt", false, 0, 0},
  };
  for (const Case& c : cases) {
    int w = -1, h = -1;
    EXPECT_EQ(Image_getSizeByName(c.name, &w, &h), c.found) << Text_ToUtf8(c.name);
    EXPECT_EQ(w, c.found ? c.width : -1) << Text_ToUtf8(c.name);
    EXPECT_EQ(h, c.found ? c.height : -1) << Text_ToUtf8(c.name);
  }
  // Through the resource group: an unloaded texture measures itself by name.
  Resource* t = Texture_openAsync(u"d/f.svg@inv");
  int w = 0, h = 0;
  Texture_size(t, &w, &h);
  EXPECT_EQ(w, 100);
  Resource_release(t);
}

TEST_F(ImageByName, InlineSlice9TagsRenderTheirFrame) {
  writeFile("frames/f.svg",
            "<svg width='20' height='10'><rect id='message' x='5' y='2' width='10' height='6'/>"
            "<path d='M0 0 H20 V10 H0 Z' fill='#204080'/></svg>");
  const char16_t* tag = u"<slice9 width='30.8' height='12' xlink:href='frames/f.svg' transform='scale(2)'>";
  Dib plain(ImageTag_load(tag));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->header.biWidth, 62);  // 30.8 rounded up, then doubled
  EXPECT_EQ(plain->header.biHeight, 24);
  EXPECT_EQ(At(plain.get(), 30, 12), 0xFF204080u);
  int w = 0, h = 0;
  EXPECT_TRUE(ImageTag_getSize(tag, &w, &h));
  EXPECT_EQ(w, 30);  // truncated, not transformed
  EXPECT_EQ(h, 12);
  // m:filter runs on the rendering when it is not blank.
  Dib inverted(ImageTag_load(u"<slice9 width='30.8' height='12' xlink:href='frames/f.svg' transform='scale(2)' m:filter='inv'>"));
  Dib expected(DibFilter_apply(plain.get(), u"inv"));
  ASSERT_TRUE(inverted && expected);
  EXPECT_EQ(std::memcmp(inverted.get(), expected.get(), DibImage_blockSize(expected.get())), 0);
  EXPECT_TRUE(Dib(ImageTag_load(u"<slice9 width='8' height='8' xlink:href='frames/f.svg' m:filter=' '>")));
  struct Refused {
    const char16_t* text;
  } refused[] = {
      {u"<slice9 width='8' height='8' xlink:href='frames/f.svg' m:filter='bogus'>"},
      {u"<slice9 width='8' height='8' xlink:href='frames/none.svg'>"},
      {u"<image xlink:href='frames/x.emf' transform='scale(2)'>"},  // no such metafile
      {u"<image xlink:href='frames/f.svg'>"},                        // an image tag draws metafiles only
      {u"<layer src='frames/f.svg'>"},
      {u"slice9 width='8' height='8' xlink:href='frames/f.svg'"},
  };
  for (const Refused& r : refused) EXPECT_FALSE(Dib(ImageTag_load(r.text))) << Text_ToUtf8(r.text);
  EXPECT_FALSE(ImageTag_getSize(u"<image xlink:href='frames/x.emf'>", &w, &h));
  EXPECT_FALSE(ImageTag_getSize(u"plain.png", &w, &h));
  // A metafile image tag: drawn under its transform, and measured so without drawing.
  writeFile("frames/m.emf", emftest::Emf(10, 6).brush(1, emftest::rgb(0, 0, 255)).select(1).rect(0, 0, 10, 6).bytes());
  const char16_t* image = u"<image xlink:href='frames/m.emf' transform='scale(2 3)'>";
  Dib drawn(ImageTag_load(image));
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->header.biWidth, 20);
  EXPECT_EQ(drawn->header.biHeight, 18);
  EXPECT_EQ(At(drawn.get(), 10, 9), 0xFF0000FFu);
  EXPECT_TRUE(ImageTag_getSize(image, &w, &h));
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 18);
  // Without the tag parser no tag reads.
  AdvServices_set(nullptr);
  EXPECT_FALSE(Dib(ImageTag_load(tag)));
  EXPECT_FALSE(ImageTag_getSize(tag, &w, &h));
}

TEST_F(ImageByName, FiltersAndTagsReachTheDibChain) {
  writeFile("p/pic.png", PngBgra(4, 4, {0xFF00FF00, 0xFF102030, 0xFF102030, 0xFF102030, 0xFF00FF00, 0xFF102030,
                                        0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030,
                                        0xFF102030, 0xFF102030, 0xFF102030, 0xFF00FF00}));
  // A picture from a file reaches the filters as 32 bits; its colour key still applies.
  Resource* keyed = DibRes_open(u"p/pic.png@colorkey");
  ASSERT_NE(keyed, nullptr);
  const DibImage* k = static_cast<const DibImage*>(Resource_data(keyed));
  EXPECT_EQ(At(k, 0, 0), 0u);
  EXPECT_EQ(At(k, 0, 1), 0u);
  EXPECT_EQ(At(k, 1, 0), 0xFF102030u);
  Resource_release(keyed);
  Resource* masked = DibRes_open(u"p/pic.png@size 64 64@mask");
  ASSERT_NE(masked, nullptr);
  const DibImage* m = static_cast<const DibImage*>(Resource_data(masked));
  EXPECT_EQ(m->header.biWidth, 64);
  EXPECT_EQ(At(m, 63, 63) & 0xFFFFFF, 0xFFFFFFu);
  Resource_release(masked);
  clearLog();
  EXPECT_EQ(DibRes_open(u"p/pic.png@sharpen"), nullptr);
  EXPECT_TRUE(logged(u"DIB fiter error 'sharpen'\n"));
  writeFile("frames/f.svg", "<svg width='4' height='4'><path d='M0 0 H4 V4 H0 Z' fill='#ff0000'/></svg>");
  Resource* tagged = Image_loadByName(u"<slice9 width='16' height='8' xlink:href='frames/f.svg'>");
  ASSERT_NE(tagged, nullptr);
  int w = 0, h = 0;
  Texture_size(tagged, &w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 8);
  Resource_release(tagged);
}

}  // namespace
}  // namespace pictest
