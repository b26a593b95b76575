// The face tags: a character without a face picture leaves its debug line and shows nothing; a source that does not split is ignored; faceclear issues its
// layer-clear tag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adv/tag/scenario_tag.h"
#include "adv/message/varne_message.h"
#include "format/xml.h"
#include "message_fixture.h"

namespace {

class FaceTagTest : public MessageTest {
protected:
  static void face(const char16_t* src) {
    XmlNode* node = XmlNode_create(u"face", nullptr);
    XmlNode_setAttr(node, u"src", src);
    ScenarioTag_face(node);
    XmlNode_delete(node);
  }
};

TEST_F(FaceTagTest, FacesWithoutAPictureOnlyLeaveTheirLines) {
  face(u"hanako smile");
  EXPECT_TRUE(logged(u"face image error: hanako smile"));
  clearLog();
  face(u"a b c d");  // four words: not a face source
  face(u"");
  EXPECT_FALSE(logged(u"face"));
  EXPECT_TRUE(loggedTags().empty());
  EXPECT_FALSE(VarneMessage_isFaceShown());
}

TEST_F(FaceTagTest, FaceclearIssuesItsLayerClear) {
  clearLog();
  ScenarioTag_faceclear(nullptr);
  EXPECT_EQ(loggedTags(), (std::vector<std::u16string>{u"<layerclear parent='front' id='face' time='0.3'>"}));
  EXPECT_FALSE(VarneMessage_isFaceShown());
}

}  // namespace
