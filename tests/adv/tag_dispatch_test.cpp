// The dispatcher's table and the handlers that turn scenario tags into layer, effect and frame
// tags or into values of the system unit and the text state.
#include <fstream>
#include <functional>

#include "adv/message/board.h"
#include "adv/stage/chara.h"
#include "adv/flow/message_flow.h"
#include "adv/message/message_log.h"
#include "adv/message/select.h"
#include "adv/message/message_window.h"
#include "adv/message/text_state.h"
#include "adv/message/varne_message.h"
#include "adv_fixture.h"
#include "base/debug_opt.h"
#include "common/sound_world.h"
#include "mixer/sound_channel.h"
#include "platform/folders.h"
#include "shell/screens_services.h"
#include "shell/shell_game.h"
#include "stream/stream_io.h"

namespace {

// One lookup case: a tag name as a scenario may spell it, and the name of the handler the table
// must give for it. Only the name is looked up; no tag is run.
struct Route {
  const char16_t* name;
  const char16_t* handler;
};

TEST(TagDispatch, EveryNameReachesItsHandlerWhateverItsCase) {
  // Several names may share one handler: K and Await both reach ScenarioTag_await. The slash of a
  // closing tag belongs to the name, so "/IMGBLK" needs an entry of its own beside "ImgBlk".
  const Route routes[] = {
      {u"LaYeR", u"Cutin2_dispatchLayerTag"}, {u"LAYERCLEAR", u"Cutin2_dispatchLayerTag"},
      {u"layerWait", u"Cutin2_dispatchLayerTag"}, {u"LayerCamera", u"Cutin2_dispatchLayerTag"},
      {u"layercmd", u"Cutin2_dispatchLayerTag"}, {u"Sound", u"SoundTag_Dispatch"},
      {u"SOUNDWAIT", u"SoundTag_Dispatch"}, {u"soundStop", u"SoundTag_Dispatch"},
      {u"Wait", u"ScenarioTag_wait"}, {u"CG", u"ScenarioTag_cg"}, {u"Cg_H", u"ScenarioTag_cgH"},
      {u"CutIn", u"ScenarioTag_cutin"}, {u"CUTINCLEAR", u"ScenarioTag_cutinclear"}, {u"eF", u"ScenarioTag_ef"},
      {u"MsgFrame", u"ScenarioTag_msgframe"}, {u"Char", u"ScenarioTag_char"}, {u"CHAR-SETUP", u"ScenarioTag_char"},
      {u"charClear", u"ScenarioTag_char"}, {u"Movie", u"ScenarioTag_movie"}, {u"SE", u"ScenarioTag_se"},
      {u"SEStop", u"ScenarioTag_sestop"}, {u"Shake", u"ScenarioTag_shake"}, {u"OpenURL", u"ScenarioTag_openurl"},
      {u"Screen", u"ScenarioTag_screen"}, {u"ImgBlk", u"ScenarioTag_imgblk"}, {u"/IMGBLK", u"ScenarioTag_imgblk"},
      {u"Voice", u"ScenarioTag_voice"}, {u"VoiceWait", u"ScenarioTag_voicewait"}, {u"Save", u"ScenarioTag_save"},
      {u"AutoSave", u"ScenarioTag_autosave"}, {u"Message", u"ScenarioTag_message"}, {u"WBChar", u"ScenarioTag_wbchar"},
      {u"WbClear", u"ScenarioTag_wbclear"}, {u"WbBlk", u"ScenarioTag_wbblk"}, {u"/wbBLK", u"ScenarioTag_wbblk"},
      {u"SystemVoice", u"ScenarioTag_systemvoice"}, {u"SystemSE", u"ScenarioTag_systemse"},
      {u"SystemBGM", u"ScenarioTag_systembgm"}, {u"AutoMode", u"ScenarioTag_automode"},
      {u"TextMode", u"ScenarioTag_textmode"}, {u"Novel", u"ScenarioTag_novel"}, {u"Chapter", u"ScenarioTag_chapter"},
      {u"CGFilter", u"ScenarioTag_cgfilter"}, {u"CharFilter", u"ScenarioTag_charfilter"}, {u"Face", u"ScenarioTag_face"},
      {u"FaceClear", u"ScenarioTag_faceclear"}, {u"Clear", u"ScenarioTag_clear"}, {u"Scene", u"ScenarioTag_scene"},
      {u"Label", u"ScenarioTag_label"}, {u"K", u"ScenarioTag_await"}, {u"TextSpeed", u"ScenarioTag_textspeed"},
      {u"/TEXTSPEED", u"ScenarioTag_textspeed"}, {u"VarneSystem", u"ScenarioTag_varnesystem"}, {u"BGV", u"ScenarioTag_bgv"},
      {u"Await", u"ScenarioTag_await"}, {u"Event", u"ScenarioTag_event"},
  };
  for (const Route& r : routes) {
    const char16_t* handler = ScenarioTag_handlerName(r.name);
    // A null handler has to end the test here, because the next line builds a string from the
    // pointer.
    ASSERT_NE(handler, nullptr) << Text_ToUtf8(r.name);
    EXPECT_EQ(std::u16string(handler), r.handler) << Text_ToUtf8(r.name);
  }
  // Near misses: a hyphen where the table has an underscore, one letter too many, nothing at all,
  // and the closing form of tags that have none. The whole name must match, so "layers" does not
  // fall back to "layer", nor "kk" to "K".
  for (const char16_t* unknown : {u"cg-h", u"layers", u"", u"/layer", u"/cg", u"kk"})
    EXPECT_EQ(ScenarioTag_handlerName(unknown), nullptr) << Text_ToUtf8(unknown);
}

// Runs tags through the real dispatcher and reads the routes from rec. A route is written as "->
// handler <tag>", and it is noted before the handler runs, so the tags a handler issues follow the
// route of the tag that caused them.
class TagDispatchTest : public AdvTest {
protected:
  // The tags issued (the routes after the first), written back.
  std::vector<std::string> Issued() const {
    std::vector<std::string> tags;
    bool first = true;
    // The handler's name starts at index 3, so the first space from there ends it and the tag text
    // begins one further on. In "-> ScenarioTag_wait <wait time='0.5'>" that space is at 19, and
    // the text is taken from 20.
    for (const std::string& call : rec.only({"-> "})) {
      // The first route is the tag under test itself. This holds only if the record was empty
      // before that tag, so a test that issues several tags must clear rec before each one.
      if (!first) tags.push_back(call.substr(call.find(' ', 3) + 1));
      first = false;
    }
    return tags;
  }
};

TEST_F(TagDispatchTest, AnUnknownNameReachesNothing) {
  // A name without a handler is still recorded, with "null" in the handler's place, and the tag
  // text is kept as it was formatted.
  tag(u"<nosuchtag a='1'>");
  EXPECT_EQ(rec.calls(), (std::vector<std::string>{"-> null <nosuchtag a='1'>"}));
}

// The record keeps the latest routes in order and says how many it no longer keeps; a text
// that is no tag leaves no route, and the test reset empties it.
TEST_F(TagDispatchTest, TheRouteRecordKeepsTheLatestInOrder) {
  // Two tags more than the record holds, numbered from 0. Numbers 0 and 1 drop out, the oldest one
  // kept is 2 and the last is TAG_ROUTES_KEPT + 1. The line that tells of the dropped routes comes
  // on top of the kept ones, hence the size of TAG_ROUTES_KEPT + 1.
  for (int i = 0; i < static_cast<int>(TAG_ROUTES_KEPT) + 2; ++i) tag(u"<nosuchtag n='%d'>", i);
  std::vector<std::string> calls = rec.calls();
  ASSERT_EQ(calls.size(), TAG_ROUTES_KEPT + 1);
  EXPECT_EQ(calls[0], "... 2 routes no longer kept");
  EXPECT_EQ(calls[1], "-> null <nosuchtag n='2'>");
  EXPECT_EQ(calls.back(), "-> null <nosuchtag n='" + std::to_string(TAG_ROUTES_KEPT + 1) + "'>");
  ScenarioTag_resetForTests();
  EXPECT_EQ(tag(u"<nosuchtag"), 0);
  EXPECT_TRUE(ScenarioTag_routesAfter(0).empty());
}

TEST_F(TagDispatchTest, CgIssuesItsTagsAroundTheTransition) {
  // One cg tag: whether effects are completed at once, the exact routes that must follow the tag's
  // own, and whether the message window is hidden afterwards.
  struct Case {
    const char16_t* text;
    bool effectSkip;
    std::vector<std::string> calls;
    bool hidesWindow;
  };
  // The part shared by all cases, always last: the camera goes back to its rest position, the tall
  // picture of cg_h is removed, and the new picture is put in with time='0', since the visible
  // change is left to the cross-fade.
  const std::vector<std::string> tagsOf = {
      "-> Cutin2_dispatchLayerTag <layercamera zoom='1' rotate='0' position='400 300 -300'>",
      "-> Cutin2_dispatchLayerTag <layerclear parent='back' id='bgh'>",
      "-> Cutin2_dispatchLayerTag <layer parent='back' id='bg' src='room' opacity='1' time='0'>"};
  auto with = [&](std::vector<std::string> before) {
    std::vector<std::string> calls = before;
    calls.insert(calls.end(), tagsOf.begin(), tagsOf.end());
    return calls;
  };
  // Waiting for the characters' layers is expected only when effects run; with effect skip on, the
  // handler goes straight to clearing them.
  const std::vector<std::string> transition = {"-> Cutin2_dispatchLayerTag <layerwait parent='chara'>"};
  const std::vector<std::string> clearChara = {"-> Cutin2_dispatchLayerTag <layerclear parent='chara'>"};
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The window is hidden unless msg-hide is 'false': the first case has no such attribute and
  // hides it too. The last case turns effects off, which drops both the wait and the cross-fade.
  const Case cases[] = {
      {u"<cg src='room' time='1'>", false, with(join(transition, clearChara)), true},
      {u"<cg src='room' time='1' msg-hide='false'>", false, with(join(transition, clearChara)), false},
      {u"<cg src='room' time='1' msg-hide='TRUE'>", true, with(clearChara), true},
  };
  for (const Case& c : cases) {
    VarneSystem_setEffectSkip(c.effectSkip ? 1 : 0);
    // Shown again for each case, because the first one leaves the window hidden and the second
    // must find it shown to prove that it stays.
    MessageWindow_setShown(1);
    rec.clear();
    // A fresh watch, so that the classes compared below come from this case's tag alone.
    transitions() = TransitionWatch{};
    uint32_t before = Clock_now();
    tag(u"%s", c.text);
    std::vector<std::string> calls = rec.calls();
    calls.erase(calls.begin());  // the cg route itself
    EXPECT_EQ(calls, c.calls) << Text_ToUtf8(c.text);
    // A one-second cross-fade around the change, unless effects are completed at once.
    EXPECT_EQ(transitions().classes, c.effectSkip ? std::vector<std::string>{} : std::vector<std::string>{"EFFECT_overlap"})
        << Text_ToUtf8(c.text);
    // The watch holds what was seen during the tag. By now the transition itself has ended, as the
    // check of Effect_isRunning below shows.
    EXPECT_EQ(transitions().running, !c.effectSkip);
    // time='1' is one second. The fake clock has moved by at least 1000 ms when the tag returns,
    // so the handler itself runs the transition to its end; with effect skip the time hardly
    // moves.
    EXPECT_EQ(Clock_now() - before >= 1000, !c.effectSkip) << Text_ToUtf8(c.text);
    EXPECT_FALSE(Effect_isRunning());
    EXPECT_EQ(MessageWindow_isShown(), !c.hidesWindow) << Text_ToUtf8(c.text);
    EXPECT_EQ(u8(VarneSystem_getCurrentCG()), "room");
  }
  // The last case leaves effect skip on, so it is turned off again here.
  VarneSystem_setEffectSkip(0);
}

TEST_F(TagDispatchTest, CgHScrollsATallPictureInThreeSeconds) {
  tag(u"<cg_h src='$32,1024,1600' type='td' time='0'>");  // a blank picture of that size
  // The scroll covers the part of the picture that does not fit the 600 lines of the view: 1600 -
  // 600 = 1000, so 'td' moves from '0 0' to '0 -1000'. The scroll takes 3 s whatever the tag's own
  // time is, and the closing layerwait holds the scenario until it ends.
  EXPECT_EQ(rec.only({"-> Cutin2"}), (std::vector<std::string>{
                                         "-> Cutin2_dispatchLayerTag <layerwait parent='chara'>",
                                         "-> Cutin2_dispatchLayerTag <layerclear parent='chara'>",
                                         "-> Cutin2_dispatchLayerTag <layer parent='back' id='bgh' src='$32,1024,1600' position='0 0'>",
                                         "-> Cutin2_dispatchLayerTag <layer parent='back' id='bgh' position='0 -1000' time='3s'>",
                                         "-> Cutin2_dispatchLayerTag <layerwait parent='back' id='bgh'>"}));
  EXPECT_TRUE(transitions().classes.empty()) << "time 0: no transition";
  rec.clear();
  tag(u"<cg_h src='$32,1024,1600' type='bu' time='1'>");
  // The blank after "<layer" in the filter keeps layerclear and layerwait out, which leaves the
  // two tags that place and move the picture. For 'bu' the two positions change places.
  std::vector<std::string> layers = rec.only({"-> Cutin2_dispatchLayerTag <layer "});
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[0], "-> Cutin2_dispatchLayerTag <layer parent='back' id='bgh' src='$32,1024,1600' position='0 -1000'>");
  EXPECT_EQ(layers[1], "-> Cutin2_dispatchLayerTag <layer parent='back' id='bgh' position='0 0' time='3s'>");
  // The watch is not renewed between the two tags. The single entry is the second tag's because
  // the list was still empty after the first.
  EXPECT_EQ(transitions().classes, std::vector<std::string>{"EFFECT_overlap"}) << "time 1: the picture comes under a cross-fade";
}

TEST_F(TagDispatchTest, CutinStartsAHundredPixelsOutAndComesToTheCentre) {
  struct Case {
    const char16_t* dir;
    const char* start;
  };
  // The cut-in rests at 512 300, the middle of 1024 x 600. Each direction moves the start by 100
  // on one axis: 'l' gives 512 - 100 = 412, 'b' gives 300 + 100 = 400. An unknown direction such
  // as 'x' gives no offset, so the picture starts where it ends.
  const Case cases[] = {{u"l", "412 300"}, {u"r", "612 300"}, {u"t", "512 200"}, {u"b", "512 400"}, {u"x", "512 300"}};
  for (const Case& c : cases) {
    rec.clear();
    tag(u"<cutin src='face' dir='%s' time='0.5'>", c.dir);
    // The first layer tag has no time and sets the centre and the start point; the second brings
    // the picture and slides it to the middle. The wait has the same time as the slide, so the
    // scenario goes on only when the picture has arrived.
    EXPECT_EQ(Issued(), (std::vector<std::string>{
                            "<layer id='cutin' center='512 300' position='" + std::string(c.start) + "'>",
                            "<layer id='cutin' src='face' position='512 300' time='0.5'>", "<wait time='0.5'>"}))
        << Text_ToUtf8(c.dir);
    rec.clear();
    tag(u"<cutinclear dir='%s' time='0.5'>", c.dir);
    // Clearing sends the cut-in back out to the point where the same direction would have started
    // it, again followed by a wait of equal length.
    EXPECT_EQ(Issued(), (std::vector<std::string>{"<layerclear id='cutin' position='" + std::string(c.start) +
                                                      "' time='0.5'>",
                                                  "<wait time='0.5'>"}))
        << Text_ToUtf8(c.dir);
  }
}

TEST_F(TagDispatchTest, MovieAndClearIssueTheirTagsInOrder) {
  tag(u"<movie src='op' loop='false' cancel='true'>");
  // The movie is played as the source of the background layer. Its description is a nested tag,
  // put in double quotes because its own attributes use single ones. loop goes into that
  // description and cancel into the layerwait; the message frame is hidden before all this and
  // comes back only once the movie's layer is gone.
  EXPECT_EQ(Issued(), (std::vector<std::string>{
                          "<msgframe visibility='hidden'>",
                          "<layer id='bg' parent='back' src=\"<param src-type='movie' src='op' width='1024' height='600' loop='false'>\">",
                          "<layerclear parent='chara'>", "<layerclear>",
                          "<layerwait id='bg' parent='back' type='movie' cancel='true'>",
                          "<layerclear parent='back' id='bg'>", "<msgframe visibility='visible'>"}));
  rec.clear();
  // Give the clear tag something to undo in each place checked below: a shown window and text
  // frame, one choice and one character. The record is cleared after this preparation, so that it
  // starts with the tag.
  MessageWindow_setShown(1);
  TextState_setFrameVisible(true);
  Select_add(1, u"tea");
  Chara_touch(Chara_find(u"hanako"));
  rec.clear();
  tag(u"<clear>");
  EXPECT_EQ(Select_count(), 0) << "the choices are cleared";
  EXPECT_EQ(Chara_count(), 0) << "and the characters";
  // The whole routes are compared here, not just the tags, so the clear tag's own route comes
  // first. The face's layerclear stands after the msgframe route because the msgframe handler
  // issues it.
  EXPECT_EQ(rec.only({"-> "}),
            (std::vector<std::string>{"-> ScenarioTag_clear <clear>",
                                      "-> SoundTag_Dispatch <soundstop>",
                                      "-> Cutin2_dispatchLayerTag <layerclear parent='back'>",
                                      "-> Cutin2_dispatchLayerTag <layerclear parent='chara'>",
                                      "-> Cutin2_dispatchLayerTag <layerclear>",
                                      "-> Cutin2_dispatchLayerTag <layerclear parent='cutin'>",
                                      "-> Cutin2_dispatchLayerTag <layerclear parent='front'>",
                                      "-> ScenarioTag_msgframe <msgframe src='normal' visibility='hidden'>",
                                      // the face cleared before the frame switch
                                      "-> Cutin2_dispatchLayerTag <layerclear parent='front' id='face' time='0.3'>"}));
  // The frame is switched hidden: the window and its text frame are no longer shown.
  EXPECT_FALSE(MessageWindow_isShown());
  EXPECT_FALSE(TextState_isFrameVisible());
  EXPECT_FALSE(VarneMessage_isFaceShown());
}

// A board that has opened, as a saved game brings it back (no posts).
void OpenBoard() {
  StreamIOMan_Setup();
  StreamIO* stream = StreamIO_Open(nullptr, u"MEM_IO");
  // These two words are enough of a record for the board to load as opened and without posts.
  const uint32_t record[2] = {1, 0};
  StreamIO_Write(stream, record, sizeof record);
  // Writing leaves the position behind the record, so it is moved back to the start for the load
  // to read it.
  StreamIO_Seek(stream, 0, SEEK_SET);
  // A fatal assertion leaves only the function it stands in, which must return void. If it fails
  // here, the calling test is marked as failed but still runs on.
  ASSERT_TRUE(BBS_load(stream));
  StreamIO_Close(stream);
  ASSERT_TRUE(BBS_isOpened());
}

// The steps in their order: type, direction, frame switch, visibility, font, sizes, ruby, opacity.
TEST_F(TagDispatchTest, MsgframeAppliesItsAttributesInOrder) {
  // Each starting value differs from what the tag asks for, so every check below sees a change and
  // not a value that was there already. The tag names its attributes in the reverse of the order
  // in which they are applied, so that order cannot come from the text.
  VarneSystem_setFrameType(FRAME_BOARD);
  TextState_setFrameVisible(false);
  TextState_setFontSize(30);
  TextState_setWbFontSize(30);
  TextState_setFlags(0);
  tag(u"<msgframe opacity='0.5' ruby='true' wb-fontsize='24' fontsize='normal' visibility='visible' src='' "
      u"dir='v' type='normal'>");
  EXPECT_EQ(VarneSystem_getFrameType(), FRAME_NORMAL);
  EXPECT_TRUE(VarneSystem_isVerticalText());
  EXPECT_FLOAT_EQ(VarneSystem_getWindowAlpha(), 0.5f);
  EXPECT_TRUE(TextState_isFrameVisible());
  // fontsize takes the word 'normal' for the default size as well as a number; 30 was set before,
  // so the default has really been put back.
  EXPECT_EQ(TextState_getFontSize(), TextState_defaultFontSize());  // "normal"
  EXPECT_EQ(TextState_getWbFontSize(), 24);
  EXPECT_EQ(TextState_getDrawFlags(), TEXT_FLAG_RUBY);
  std::vector<std::string> calls = rec.calls();
  calls.erase(calls.begin());
  // The type is already normal when src is handled, and a switch from the normal type would issue
  // the face's layerclear, as the next tag shows. The empty list therefore also proves that src=''
  // switches nothing.
  EXPECT_TRUE(calls.empty()) << "it issues no tag";
  // A frame switch from the normal type clears the face and hides the window first; from the
  // board type it resets the board.
  MessageWindow_setShown(1);
  rec.clear();
  tag(u"<msgframe src='normal'>");
  EXPECT_EQ(rec.only({"-> Cutin2"}),
            (std::vector<std::string>{"-> Cutin2_dispatchLayerTag <layerclear parent='front' id='face' time='0.3'>"}));
  EXPECT_FALSE(MessageWindow_isShown());
  MessageWindow_setShown(1);
  rec.clear();
  OpenBoard();
  // The type is applied before the frame switch, so the switch already finds the board type
  // although the frame was normal before this tag. That is why the board is reset, no face is
  // cleared and the window stays shown.
  tag(u"<msgframe type='bbs' src='normal'>");
  EXPECT_TRUE(rec.only({"-> Cutin2"}).empty());
  EXPECT_FALSE(BBS_isOpened()) << "the board was reset";
  EXPECT_TRUE(MessageWindow_isShown());
}

// The draw flags as the text state keeps them: the sixth word of its saved record (the getter
// leaves the ADV-window flag out).
int StoredDrawFlags() {
  // Opening this stream relies on the caller having called StreamIOMan_Setup.
  StreamIO* stream = StreamIO_Open(nullptr, u"MEM_IO");
  TextState_save(stream);
  std::vector<uint8_t> bytes(MemStream_Size(stream));
  MemStream_CopyOut(stream, bytes.data(), bytes.size());
  StreamIO_Close(stream);
  // The sixth word takes up bytes 20 to 23, so a shorter record does not hold it. -1 equals none
  // of the values expected in the cases and makes the comparison fail.
  if (bytes.size() < 24) return -1;
  // The word is put together from its lowest byte up. The top byte is made unsigned before the
  // shift, because a value of 128 or more shifted by 24 does not fit a signed int.
  return int(bytes[20] | bytes[21] << 8 | bytes[22] << 16 | uint32_t(bytes[23]) << 24);
}

TEST_F(TagDispatchTest, NovelAndRubyChangeOnlyTheirOwnFlag) {
  struct Case {
    const char16_t* text;
    int before;  // the flags kept
    int stored;  // the flags kept after the tag
  };
  // Bit 1 is the ruby flag and bit 2 the ADV-window flag. novel clears bit 2 when enabled (3
  // becomes 1) and otherwise sets it, whether enable is empty (1 becomes 3) or absent (0 becomes
  // 2).
  const Case cases[] = {
      {u"<novel enable='TRUE'>", 3, 1},
      {u"<novel enable=''>", 1, 3},
      {u"<novel>", 0, 2},
      {u"<msgframe ruby='true'>", 0, 1},
      {u"<msgframe ruby='false'>", 1, 0},
      // The ruby flag is set from what the getter gives, which leaves the ADV-window flag out.
      {u"<msgframe ruby='false'>", 3, 0},
  };
  StreamIOMan_Setup();
  for (const Case& c : cases) {
    TextState_setFlags(c.before);
    // Reading the flags back before the tag shows that the saved word is the right one, so a
    // difference afterwards comes from the tag.
    ASSERT_EQ(StoredDrawFlags(), c.before);
    tag(u"%s", c.text);
    EXPECT_EQ(StoredDrawFlags(), c.stored) << Text_ToUtf8(c.text);
    EXPECT_EQ(TextState_getDrawFlags(), c.stored & TEXT_FLAG_RUBY) << Text_ToUtf8(c.text);
  }
  StreamIOMan_Release();
}

TEST_F(TagDispatchTest, WaitTakesItsTimeInSeconds) {
  DebugOpt_setAutoClick(1);  // the wait is set up but the frames are not run here
  tag(u"<wait time='0.5'>");
  EXPECT_TRUE(GameTimer_isWaiting());
  // 0.5 s is 500 ms: at 499 the wait still holds, and the next millisecond ends it. The timer is
  // updated after each step so that it takes in the fake clock's new time.
  clock.advance(499);
  GameTimer_update();
  EXPECT_TRUE(GameTimer_isWaiting());
  clock.advance(1);
  GameTimer_update();
  EXPECT_FALSE(GameTimer_isWaiting());
  // Without a time no wait is started at all.
  tag(u"<wait>");
  EXPECT_FALSE(GameTimer_isWaiting());
}

TEST_F(TagDispatchTest, SmallHandlers) {
  // One tag with the calls it may cause beyond its own route, and a check of the state it leaves.
  // An empty list of calls is itself a check: the tag must reach nothing else.
  struct Case {
    const char16_t* text;
    std::vector<std::string> calls;  // besides the route: what reached the stand-ins
    std::function<bool()> holds = nullptr;  // the state the tag leaves behind
  };
  // Each case starts from a text state with its own speed and overlap, mode 0 and the tags' colour.
  auto start = [] {
    TextState_resetForTests();
    TextState_setCharMs(1, 30);
    TextState_setOverlap(1, 3);
    TextState_setUserColor(1);
    MessageLog_setCurrentVoice(u"");
  };
  // The character delay of a freshly reset text state, taken before the cases run because start()
  // replaces it with 30. It is what '</textspeed>' and time='normal' must bring back.
  const int userDelay = [] {
    TextState_resetForTests();
    return TextState_getCharMs();
  }();
  // textspeed takes seconds per character, so 0.1 gives 100 ms. time='normal' sets the overlap to
  // 0.5 even though the tag says 2, and an empty time leaves both starting values, 30 and 3, as
  // they were. A colour such as '#FF0000' becomes 0xFFFF0000, with full opacity in the top byte;
  // an empty colour means the same as 'user'.
  const Case cases[] = {
      {u"<textmode type='AUTO'>", {}, [] { return TextState_getTextMode() == 3; }},
      {u"<textmode type='fast'>", {}, [] { return TextState_getTextMode() == 0; }},
      {u"<textspeed time='0.1' overlap='2'>", {}, [] { return TextState_getOverlap() == 2 && TextState_getCharMs() == 100; }},
      {u"</textspeed>", {}, [&] { return TextState_getCharMs() == userDelay && TextState_getOverlap() == 3; }},
      {u"<textspeed time='normal' overlap='2'>", {},
       [&] { return TextState_getOverlap() == 0.5f && TextState_getCharMs() == userDelay; }},
      {u"<textspeed time=''>", {}, [] { return TextState_getOverlap() == 3 && TextState_getCharMs() == 30; }},
      {u"<message color='user'>", {}, [] { return TextState_isUserColor(); }},
      {u"<message color='#FF0000'>", {},
       [] { return !TextState_isUserColor() && TextState_getTextColor() == 0xFFFF0000; }},
      {u"<message color=''>", {}, [] { return TextState_isUserColor(); }},
      {u"<sestop time='0.5'>", {}},
      {u"<voice src='v_hanako001'>", {},
       [] { return std::u16string(MessageLog_getCurrentVoice()) == u"v_hanako001"; }},
      {u"<voice src=' '>", {}},
      {u"<chapter name='one'>", {}},
      {u"<cgfilter src='none'>", {}},
      {u"<charfilter src=''>", {}},
      {u"<ef src='rain'>", {}, [] { return !Effect_isRunning(); }},  // no scene root: no scene effect
  };
  for (const Case& c : cases) {
    start();
    rec.clear();
    tag(u"%s", c.text);
    std::vector<std::string> calls = rec.calls();
    // Erasing the first entry of an empty list is undefined, so a missing route has to stop the
    // test here.
    ASSERT_FALSE(calls.empty());
    calls.erase(calls.begin());
    EXPECT_EQ(calls, c.calls) << Text_ToUtf8(c.text);
    // Calling an empty std::function throws, so cases without a check of their own are passed
    // over.
    if (c.holds) { EXPECT_TRUE(c.holds()) << Text_ToUtf8(c.text); }
  }
}

// The sound tags of the presentation on real sounds: what the mixer plays after each tag, as
// kind keys, and the voice channel.
TEST_F(TagDispatchTest, SoundTagsReachTheMixer) {
  // The sounds are found in three ways: se and voice by file name in their folders, systemse
  // through the SYSTEMSE keys set below, and a system voice through the csv, where the key sys
  // leads to sys1.
  SoundWorld sound(&clock);
  sound.ogg("data/se/title.ogg", 2000);
  sound.ogg("data/se/ok.ogg", 2000);
  sound.ogg("data/se/bell.ogg", 2000);
  sound.ogg("data/se/05.ogg", 2000);
  sound.ogg("data/voice/hanako/v_hanako001.ogg", 2000);
  sound.ogg("data/voice/sys1.ogg", 2000);
  sound.ini(u"SYSTEMSE", u"TITLE", u"data\\se\\title.ogg");
  sound.ini(u"SYSTEMSE", u"OK", u"data\\se\\ok.ogg");
  std::filesystem::create_directories(sound.folder() / "data/system");
  std::ofstream(sound.folder() / "data/system/systemvoice.csv") << "key,a\nsys,sys1\n";
  const uint32_t voice = 0xFFFF0009;  // a character outside every voice group
  struct Case {
    const char16_t* text;
    std::vector<uint32_t> kinds;  // the mixer's entries after the tag
    bool voice;
  };
  // The rows build on each other, since the mixer is not emptied between them, and their order
  // must be kept. An unknown system sound leaves the list as it was, and a sound that is fading
  // out still counts until its fade ends.
  const Case cases[] = {
      {u"<systemse src='title'>", {3}, false},
      {u"<systemse src='nope'>", {3}, false},
      {u"<se src='05' loop='true'>", {3, 1}, false},
      // One effect ends every other: the looping one at once, the rest with it.
      {u"<se src='bell'>", {3, 1}, false},
      {u"<sestop time='0.5'>", {3, 1}, false},  // fading out
      {u"<voice src='v_hanako001'>", {3, 1, voice}, true},
      // The previous voice fades out beside the new one.
      {u"<voice src='sys' type='system'>", {3, 1, voice, voice}, true},
  };
  for (const Case& c : cases) {
    tag(u"%s", c.text);
    EXPECT_EQ(SoundWorld::kinds(), c.kinds) << Text_ToUtf8(c.text);
    EXPECT_EQ(SoundChannel_IsPlaying(9), c.voice) << Text_ToUtf8(c.text);
  }
  // Channel 1 already reports that it is not playing, while the mixer still lists the entry of
  // kind 1 that sestop is fading out.
  EXPECT_FALSE(SoundChannel_IsPlaying(1));
  // Longer than the half second that sestop was given, so both fades are over: of the two voice
  // entries only the newer one is left, beside the system sound.
  sound.run(600);
  EXPECT_EQ(SoundWorld::kinds(), (std::vector<uint32_t>{3, voice})) << "the effect and the first voice faded out";
}

TEST_F(TagDispatchTest, EfDoesNothingWhileSkipping) {
  // Only the two skip predicates are filled in, and both say yes. The handler is still reached and
  // its route noted, but nothing follows it.
  ShellGame game{};
  game.VarneSystem_canSkipText = [](void*) { return true; };
  game.VarneSystem_isSkipModeActive = [](void*) { return true; };
  ShellGame_set(&game);
  tag(u"<ef src='rain'>");
  ShellGame_set(nullptr);
  EXPECT_EQ(rec.calls(), (std::vector<std::string>{"-> ScenarioTag_ef <ef src='rain'>"}));
}

// Words of up to 63 units each, and a selection that joins two of them, stay whole.
TEST_F(TagDispatchTest, WbcharKeepsLongWordsWhole) {
  // The first word of src names the character and the rest, joined by a blank, selects the
  // balloon: 63 + 1 + 63 = 127 units, which must come back without being cut.
  std::u16string second(63, u's'), third(63, u't');
  tag(u"<wbchar src='hanako %s %s' position='10 -20'>", second.c_str(), third.c_str());
  int hanako = Chara_findExisting(u"hanako");
  // The index is used in the calls below, so a character that was not found has to end the test
  // here.
  ASSERT_GE(hanako, 0);
  EXPECT_EQ(Chara_getWordBalloonChara(), u"hanako");
  EXPECT_EQ(Chara_getBalloonSrc(hanako), second + u" " + third);
  float offset[3];
  Chara_getBalloonOffset(hanako, offset);
  EXPECT_EQ(offset[0], 10);
  EXPECT_EQ(offset[1], -20);
  tag(u"<wbchar src=''>");
  EXPECT_EQ(Chara_getWordBalloonChara(), u"hanako") << "no name: nothing changes";
}

// Only http and https addresses are opened, and only after a yes.
TEST_F(TagDispatchTest, OpenurlOpensOnlyWebAddressesAfterAYes) {
  // Static, because the lambdas below capture nothing and could not reach plain locals. Statics
  // outlive one run of the test, so the list is emptied before use.
  static std::vector<std::string> opened;
  // The answers are the message box's button codes: 6 is IDYES and 7 is IDNO.
  static int answer = 6;
  opened.clear();
  ScreensServices screens{};  // the game's message box
  screens.MessageBox_show = [](void*, FrameLayer*, const char16_t* type, const char16_t*) {
    EXPECT_EQ(std::u16string(type), u"mb_yesno");
    return answer;
  };
  ScreensServices_set(&screens);
  // Takes the place of the real opener, so that an accepted address is noted here and no browser
  // is started.
  ScenarioTag_setUrlOpenerForTests([](std::u16string_view url) {
    opened.push_back(Text_ToUtf8(std::u16string(url)));
    return true;
  });
  tag(u"<openurl href='https://example.org/' message='open?'>");
  answer = 7;
  tag(u"<openurl href='https://example.org/no' message='open?'>");
  // Both tags ask, but the address refused with 7 must not reach the opener.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/"}));
  ScenarioTag_setUrlOpenerForTests(nullptr);  // the spine's opener refuses other schemes
  answer = 6;
  EXPECT_FALSE(Shell_OpenUrl(u"file:///bin/sh"));
}

}  // namespace
