// Emotion icons, word balloons and their stretched frames on the real scene root (identity
// scenario cameras, the fake game clock): icons follow, fade once and save without a fade;
// balloons take their side from the offset, reveal in game time, save and load; the frame
// fits its text and is drawn at the user's balloon opacity.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adv/message/balloon_mesh.h"
#include "adv/stage/chara.h"
#include "adv/tag/chara_commands.h"
#include "adv/stage/emotion.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/scene_root.h"
#include "adv/message/word_balloon.h"
#include "message_fixture.h"
#include "scene/frame_layer.h"
#include "system/config.h"

namespace {

// A frame of 300 x 160 whose message area is 200 x 100 at (60, 20), its centre at (150, 158).
constexpr char kFrame[] =
    "<svg width='300' height='160'>"
    "<path d='M 0 0 L 300 0 L 300 140 L 0 140 Z' fill='#ffffff'/>"
    "<rect id='message' x='60' y='20' width='200' height='100'/>"
    "<rect id='face' x='8' y='40' width='40' height='40'/>"
    "<rect id='center' x='148' y='156' width='4' height='4'/>"
    "</svg>";

// Drives emotion icons, word balloons and balloon frames through scenario tags and direct calls,
// then reads the resulting state back. The icons and the balloons each sit in one global list
// addressed by index, so a test can snapshot a list through a memory stream, change or empty it,
// and load it again. Fades and moves advance in game time, so runFor has to stand between starting
// one and checking its result. The frame files share one drawing under several names, which is why
// the choice of side is checked by path and not by shape.
class BalloonTest : public MessageSceneTest {
protected:
  void SetUp() override {
    MessageSceneTest::SetUp();
    for (const char* name : {"wb01l", "wb01r", "big"}) writeFile(std::string("data/screen/wordballoon/") + name + ".svg", kFrame);
    writeFile("data/screen/emotion/sweat.svg", "<svg width='20' height='20'><rect width='20' height='20' fill='#40a0ff'/></svg>");
  }
  // Takes any callable that accepts a StreamIO*, so the save functions are passed as they are. The
  // bytes are copied into a string of their own before the stream is closed.
  template <typename F>
  static std::string saved(F write) {
    StreamIO* stream = memoryStream();
    write(stream);
    std::string bytes = streamBytes(stream);
    StreamIO_Close(stream);
    return bytes;
  }
  // Hands on the reader's verdict and closes the stream on a refusal too, so damaged bytes can be
  // tried with it as well as good ones.
  template <typename F>
  static bool load(F read, const std::string& bytes) {
    StreamIO* stream = memoryStream(bytes);
    bool ok = read(stream);
    StreamIO_Close(stream);
    return ok;
  }
};

TEST_F(BalloonTest, IconsShowForCharactersFadeOnceAndAreGoneAtZero) {
  Emotion_show(u"");
  EXPECT_EQ(Emotion_count(), 0) << "no character, no icon";
  tag(u"<char src='hanako' em-src='sweat'>");
  ASSERT_EQ(Emotion_count(), 1);
  EXPECT_GE(Emotion_getTime(Emotion_at(0)), 0);
  // Both spellings name the same character: this call starts the fade and the next one meets an
  // icon that is already fading.
  Emotion_hide(u"HANAKO");
  Emotion_hide(u"hanako");  // already fading: no second fade
  EXPECT_EQ(Emotion_getTime(Emotion_at(0)), -1) << "a fading icon has no clock";
  // Taken while the icon is still listed, so the empty list after the load is due to the fade and
  // not to an icon already gone.
  std::string during = saved(Emotion_saveAll);
  runFor(400);
  EXPECT_EQ(Emotion_count(), 0) << "gone once its alpha reached 0";
  ASSERT_TRUE(load(Emotion_loadAll, during));
  EXPECT_EQ(Emotion_count(), 0) << "a fading icon is not restored";
  // Read in little-endian order the four bytes are the count 2147483647, with no record behind it;
  // the loader has to answer false.
  EXPECT_FALSE(load(Emotion_loadAll, std::string("\xff\xff\xff\x7f", 4))) << "a count beyond the data";
}

TEST_F(BalloonTest, AnIconFollowsItsCharacterAndStaysWhenTheLayerIsCleared) {
  tag(u"<char src='hanako' position='100 500 0' em-src='sweat' em-pos='10 -20'>");
  ASSERT_EQ(Emotion_count(), 1);
  float p[3];
  ASSERT_TRUE(Emotion_computePosition(Emotion_at(0), p));
  // The character's position plus em-pos: 100 + 10 = 110 and 500 - 20 = 480.
  EXPECT_FLOAT_EQ(p[0], 110);
  EXPECT_FLOAT_EQ(p[1], 480);
  // The tag names neither em-src nor em-pos, so the icon and its offset must be kept: 300 + 10 =
  // 310 below.
  tag(u"<char src='hanako' position='300 500 0' tm='0'>");
  runFor(50);
  ASSERT_TRUE(Emotion_computePosition(Emotion_at(0), p));
  EXPECT_FLOAT_EQ(p[0], 310) << "the icon moves with its character";
  // A copy, because the layer's own matrix is what it is compared with after the clear.
  D3DXMATRIX before = Emotion_at(0)->layer->matrix;
  tag(u"<layerclear parent='chara'>");
  runFor(50);
  EXPECT_FALSE(Emotion_computePosition(Emotion_at(0), p));
  EXPECT_EQ(std::memcmp(&before, &Emotion_at(0)->layer->matrix, sizeof before), 0) << "it stays where it was";
  std::string bytes = saved(Emotion_saveAll);
  // A null name removes every icon at once: the count is 0 without any runFor, whereas hiding by
  // name starts a fade.
  Emotion_hide(nullptr);
  EXPECT_EQ(Emotion_count(), 0);
  ASSERT_TRUE(load(Emotion_loadAll, bytes));
  EXPECT_EQ(Emotion_count(), 1) << "a running icon is restored";
}

// However a character leaves the stage (a charclear of it or of everyone, the character layers
// cleared, another character taking its place by a char tag or by the move commands), its icon
// fades out with it; the icon of a character that stays stays.
TEST_F(BalloonTest, AnIconLeavesTheStageWithItsCharacter) {
  // The leave member is a plain function pointer, so its lambdas can't capture anything. The
  // staying keys are in list order, since the vectors are compared element by element.
  struct Case {
    const char* name;
    void (*leave)();
    std::vector<std::u16string> staying;
  } cases[] = {
      {"charclear of it", [] { tag(u"<charclear src='hanako'>"); }, {u"taro"}},
      {"charclear of everyone", [] { tag(u"<charclear>"); }, {}},
      {"the character layers cleared", [] { Chara_emitClearAll(); }, {}},
      {"another on its place", [] { tag(u"<char src='jiro' place='L'>"); }, {u"taro"}},
      {"the move commands",
       [] {
         FrameLayer* layer = Cutin2_getCharaSystem();
         // The first four messages only describe the move; MOVE_GO carries it out. Taro goes from
         // R to L, which hanako holds, so hanako leaves and taro's icon is the one left.
         FrameLayer_SendMessage(layer, CHARA_CMD_MOVE_CHARA, WPARAM(Chara_findExisting(u"taro")), 0);
         FrameLayer_SendMessage(layer, CHARA_CMD_MOVE_PLACE, 1, 0);  // "L"
         FrameLayer_SendMessage(layer, CHARA_CMD_MOVE_ACCEL, 1, 0);
         FrameLayer_SendMessage(layer, CHARA_CMD_MOVE_TIME, 100, 0);
         FrameLayer_SendMessage(layer, CHARA_CMD_MOVE_GO, 0, 0);
       },
       {u"taro"}},
  };
  for (const Case& c : cases) {
    tag(u"<charclear>");
    // Clearing the characters alone would leave their icons fading into the next case, and the
    // count of 2 asserted below would be wrong.
    Emotion_hide(nullptr);
    runFor(50);
    tag(u"<char src='hanako' place='L' em-src='sweat'>");
    tag(u"<char src='taro' place='R' em-src='sweat'>");
    ASSERT_EQ(Emotion_count(), 2) << c.name;
    c.leave();
    runFor(400);
    std::vector<std::u16string> staying;
    for (int i = 0; i < Emotion_count(); ++i) staying.push_back(Emotion_at(i)->key);
    EXPECT_EQ(staying, c.staying) << c.name;
  }
}

TEST_F(BalloonTest, TheRevealTakesItsTimeAndASegmentWithoutTimeEndsAtOnce) {
  // The progress is elapsed / (msPerChar * length): 100 / (50 * 4) = 0.5. It isn't capped, so 400
  // ms give 2. A zero length or a time per character of zero or less gives 1, which also keeps the
  // division away from zero.
  struct Case {
    uint32_t elapsed;
    int msPerChar, length;
    float progress;
  } cases[] = {{0, 0, 10, 1}, {100, 50, 0, 1}, {100, 50, 4, 0.5f}, {400, 50, 4, 2}, {0, -5, 3, 1}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(Wordballoon_revealProgress(c.elapsed, c.msPerChar, c.length), c.progress)
        << c.elapsed << " " << c.msPerChar << " " << c.length;
}

TEST_F(BalloonTest, TheSideFollowsTheOffsetAndTheListSavesAndLoads) {
  tag(u"<char src='hanako' position='100 500 0' wb-pos='-150 -300'>");
  tag(u"<wbchar src='hanako'>");
  ASSERT_EQ(WordBalloonList_count(), 1);
  FrameLayer* balloon = WordBalloonList_layerAt(0);
  Wordballoon_setText(balloon, u"hanako_with_a_long_name", u"Hanako");
  Wordballoon_setMessage(balloon, u"Hello there.");
  Wordballoon_rebuild(balloon);
  WordballoonState* s = Wordballoon_state(balloon);
  EXPECT_EQ(std::u16string(s->key), u"hanako_with_a_l") << "cut to 15 units";
  // The cut key is no longer hanako's, so the full one is set again and the balloon rebuilt before
  // the offset from her wb-pos is checked.
  Wordballoon_setText(balloon, u"hanako", u"Hanako");
  Wordballoon_rebuild(balloon);
  EXPECT_FLOAT_EQ(s->offset[0], -150);
  // The anchor plus the offset, from the character's camera onto the balloon layer's.
  float anchor[3] = {100 - 150, 500 - 300, 0}, expected[3];
  // The anchor is (-50, 200, 0). Mapping it here as well keeps the check right for whichever
  // camera the balloon layer uses.
  Chara_mapCamera(anchor, 0, balloon->camera, expected);
  EXPECT_FLOAT_EQ(s->position[0], expected[0]);
  EXPECT_FLOAT_EQ(s->position[1], expected[1]);
  std::u16string path;
  BalloonMesh_framePath(&path);
  EXPECT_NE(path.find(u"wb01l.svg"), std::u16string::npos) << "a negative x takes the left frame";
  std::string bytes = saved(WordBalloonList_save);
  WordBalloonList_reset();
  EXPECT_EQ(WordBalloonList_count(), 0);
  ASSERT_TRUE(load(WordBalloonList_load, bytes));
  ASSERT_EQ(WordBalloonList_count(), 1);
  // The state is looked up anew, because the reset dropped the balloon that s belonged to.
  EXPECT_EQ(std::u16string(Wordballoon_state(WordBalloonList_layerAt(0))->name), u"Hanako");
  EXPECT_EQ(Wordballoon_state(WordBalloonList_layerAt(0))->text, u"Hello there.");
  // Saving the loaded list again must give the same bytes, which also covers the fields not
  // checked one by one.
  EXPECT_EQ(saved(WordBalloonList_save), bytes);
  // Cuts near the start, a little further in and three bytes before the end: a list that stops
  // short is refused, not loaded in part.
  for (size_t cut : {size_t(2), size_t(12), bytes.size() - 3}) EXPECT_FALSE(load(WordBalloonList_load, bytes.substr(0, cut))) << cut;
}

TEST_F(BalloonTest, TheFrameFitsItsTextAndIsDrawnAtTheUsersOpacity) {
  FrameLayer* mesh = BalloonMesh_create(0, FrameLayer_getRoot());
  BalloonMesh_setFrameName(mesh, u"big");
  ASSERT_TRUE(BalloonMesh_build(mesh, 200, 100));
  BalloonMeshState* s = BalloonMesh_state(mesh);
  EXPECT_FLOAT_EQ(s->frameWidth, 300) << "a text as wide as the message area: the document's size";
  EXPECT_FLOAT_EQ(s->frameHeight, 160);
  RECT r;
  BalloonMesh_getMessageRect(mesh, &r);
  EXPECT_EQ(r.left, 60 - 150);  // the centre at the origin
  EXPECT_EQ(r.top, 20 - 158);
  // The message area ends at 60 + 200 = 260 in the document; less the centre's 150 and with 2
  // units added, the right edge is 112.
  EXPECT_EQ(r.right, 260 - 150 + 2);
  ASSERT_TRUE(BalloonMesh_build(mesh, 300, 140));
  // The text is 100 wider than the 200 of the message area, so the whole frame grows by the same
  // 100, from 300 to 400.
  EXPECT_FLOAT_EQ(s->frameWidth, 400);
  BalloonMesh_getMessageRect(mesh, &r);
  EXPECT_EQ(r.right - r.left, 300 + 2) << "the message area grows with the text";
  // The name set afterwards is the next build's.
  std::u16string before = s->pictureName;
  BalloonMesh_setFrameName(mesh, u"wb01r");
  EXPECT_EQ(s->pictureName, before);
  Config_setWbOpacity(80);
  EXPECT_EQ(BalloonMesh_drawColor(0xFFFFFFFF, 1.0f) >> 24, 204u);
  // Half of 255 is cut to 127 before the 80 percent is taken, and 80 * 127 / 100 is cut to 101.
  // Multiplying everything first would give 102, so the order of the steps matters.
  EXPECT_EQ(BalloonMesh_drawColor(0xFFFFFFFF, 0.5f) >> 24, 80u * 127 / 100);
  FrameLayer_delete(mesh);
}

}  // namespace
