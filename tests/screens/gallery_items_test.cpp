// The generated items of the thumbnail pages: whatever a table name or the "close" template
// holds (quotes, markup, ampersands), each item is one element of its kind with exactly its
// attributes, and the values are the given texts.
#include <gtest/gtest.h>

#include <string>

#include "format/xml.h"
#include "screens/gallery_list.h"

namespace {

// Returns a std::u16string so that the expectations compare characters, not addresses, with the
// literals and the names.
std::u16string Attr(const XmlNode* node, const char16_t* name) { return XmlNode_getAttr(node, name); }

TEST(GalleryItems, NamesHoldingQuotesAndMarkupKeepTheirElementAndValue) {
  // Pasted raw into single-quoted markup, "a' x='1" would start a second attribute and
  // "<b>&amp;</b>" an element. "ev?2" must keep its question mark here, since the item builders do
  // not cut names.
  const char16_t* names[] = {u"plain", u"it's", u"say \"hi\"", u"<b>&amp;</b>", u"a' x='1", u"&", u"ev?2"};
  for (const char16_t* name : names) {
    // Left, top, right, bottom: the expected width is 322 - 125 = 197 and the height 282 - 171 =
    // 111.
    const int rect[4] = {125, 171, 322, 282};
    XmlNode* thumb = GalleryItem_thumbnail(u"t01", rect, name);
    EXPECT_EQ(std::u16string(XmlNode_name(thumb)), u"image");
    // The count catches an attribute split off from a name, which comparing single values would
    // miss.
    EXPECT_EQ(XmlNode_attrCount(thumb), 6);
    EXPECT_EQ(Attr(thumb, u"xlink:href"), std::u16string(u"/data/picture/event/thumbnl/") + name + u".png");
    EXPECT_EQ(Attr(thumb, u"width"), u"197");
    EXPECT_EQ(Attr(thumb, u"height"), u"111");
    XmlNode_delete(thumb);

    XmlNode* signs = GalleryItem_signs(u"d01", 125, 282, name);
    EXPECT_EQ(std::u16string(XmlNode_name(signs)), u"text");
    EXPECT_EQ(Attr(signs, u"font-family"), u"diff");
    ASSERT_EQ(XmlNode_childCount(signs), 1) << "one text node";
    EXPECT_EQ(Attr(XmlNode_child(signs, 0), u""), name) << "the signs' text as given";
    XmlNode_delete(signs);
  }
}

TEST(GalleryItems, TheClosedPictureCopiesTheTemplatesAttributesAsTheyStand) {
  XmlNode* close = XmlNode_create(u"image", nullptr);
  // If the quote ended the value, "onload" would become an attribute of its own; attrIndex must
  // answer -1 for it below.
  XmlNode_setAttr(close, u"width", u"197' onload='x");
  XmlNode_setAttr(close, u"xlink:href", u"close\"<>&.png");
  XmlNode_setAttr(close, u"m:srcrect", u"0 0 197 111");
  XmlNode* item = GalleryItem_closed(u"c01", 334, 171, close);
  EXPECT_EQ(std::u16string(XmlNode_name(item)), u"image");
  EXPECT_EQ(XmlNode_attrCount(item), 6) << "id, x, y and the three the template has; no height";
  EXPECT_EQ(Attr(item, u"width"), u"197' onload='x");
  EXPECT_EQ(Attr(item, u"xlink:href"), u"close\"<>&.png");
  EXPECT_EQ(Attr(item, u"x"), u"334");
  EXPECT_EQ(XmlNode_attrIndex(item, u"onload"), -1);
  XmlNode_delete(item);
  XmlNode_delete(close);
}

TEST(GalleryItems, ANameIsCutAtItsFirstQuestionMark) {
  // The first question mark decides: the cut falls after six characters and the second mark plays
  // no part. A leading mark and a null name both give an empty string.
  EXPECT_EQ(Gallery_cutName(u"ev_01a?x=1?y"), u"ev_01a");
  EXPECT_EQ(Gallery_cutName(u"?"), u"");
  EXPECT_EQ(Gallery_cutName(nullptr), u"");
}

}  // namespace
