// The extra screen's gallery pages inside the running sample game (screen_game.h), driven by
// their command numbers as the screen hands them on: the music room's play states with their
// timers and mixer entries (also under a CG viewer's movie page and on every way out of the
// screen), the CG page's signs, variations, paging and its list counts, the
// scene list's paging and its failed replay, the movie page's player with its panel slide, and
// the generated items keeping names that hold quotes and markup.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "adv/stage/media_path.h"
#include "adv/flow/varne_flows.h"
#include "anim/tweener.h"
#include "format/xml.h"
#include "mixer/sound_mixer.h"
#include "resource/res_cache.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "resource/sound_res.h"
#include "scene/frame_layer.h"
#include "platform/window/headless.h"
#include "scene/layer_anim.h"
#include "shell/app.h"
#include "screen_game.h"
#include "screens/cg_page.h"
#include "screens/cg_view.h"
#include "screens/extra_screen.h"
#include "screens/gallery_list.h"
#include "screens/gallery_mode.h"
#include "screens/movie_player.h"
#include "screens/music_page.h"
#include "screens/scene_page.h"
#include "screens/scroll_list.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"

namespace {

using screentest::ScreenGame;

class GalleryPagesTest : public ScreenGame {};

// Frames until the condition holds (a run that hangs ends at the wall-clock limit); whether it
// held.
bool FramesUntil(const std::function<bool()>& done) {
  HangLimit limit;
  while (!done()) {
    if (limit.reached()) return false;
    ScreenGame::Frames(1);
  }
  return true;
}

bool HasTimer(FrameLayer* layer, int id) { return FrameLayer_hasTimer(layer, id) == 1; }

int MixerEntriesOfKind(uint32_t kind) {
  int n = 0;
  for (const SoundMixerEntry& e : SoundMixer_Entries())
    if (e.kindKey == kind) ++n;
  return n;
}

float Prop(FrameLayer* doc, uint32_t id, const char16_t* key) {
  return LayerAnim_get(SVGLayer2_getAnimProps(doc, id), key);
}

TEST_F(GalleryPagesTest, TheMusicRoomMovesThroughItsPlayStatesWithTheirTimersAndMixerEntries) {
  ASSERT_TRUE(Run([] {
    ExtraScreen_setMode(1);
    FrameLayer* screen = ExtraScreen_show(nullptr, 1);
    ASSERT_NE(screen, nullptr);
    FrameLayer* doc = ExtraScreen_document();
    ASSERT_EQ(MusicMode_count(), 4);
    ASSERT_NE(MusicPage_list(), nullptr);
    EXPECT_EQ(ScrollList_of(MusicPage_list())->itemCount, 4) << "tracks and rectangles agree";
    EXPECT_EQ(MusicPage_kind(), 4u) << "the document has a volume slider";
    EXPECT_EQ(MusicPage_state(), 1);

    struct Step {
      const char* event;
      int command;
      int state;        // right after the command
      int settled;      // once the frames ran
      int timer;        // a timer that runs once settled (-1: none of 0, 3, 4)
      int track;
      bool sound;       // a sound of the music-room kind in the mixer once settled
    } steps[] = {
        {"play from stopped", 103, 1, 2, 0, 0, true},
        {"pause", 102, 3, 3, -1, 0, false},
        {"pause again resumes", 102, 2, 2, 0, 0, true},
        {"next while playing", 107, 1, 2, 0, 1, true},
        {"stop", 104, 1, 1, -1, 1, false},
        {"previous while stopped", 106, 1, 1, -1, 0, false},
        {"previous on track 0 goes to the last", 106, 1, 1, -1, 3, false},
        {"play", 103, 1, 2, 0, 3, true},
        {"pause", 102, 3, 3, -1, 3, false},
        {"stop while paused keeps the pause", 104, 3, 3, -1, 3, false},
    };
    for (const Step& s : steps) {
      ExtraScreen_onCommand(screen, s.command, 0, 0);
      EXPECT_EQ(MusicPage_state(), s.state) << s.event;
      FramesUntil([&] { return MusicPage_state() == s.settled && !HasTimer(screen, 3) && !HasTimer(screen, 4); });
      EXPECT_EQ(MusicPage_state(), s.settled) << s.event;
      EXPECT_EQ(MusicPage_currentTrack(), s.track) << s.event;
      for (int t : {0, 3, 4}) EXPECT_EQ(HasTimer(screen, t), t == s.timer) << s.event << ": timer " << t;
      EXPECT_EQ(MixerEntriesOfKind(4) > 0, s.sound) << s.event;
      EXPECT_EQ(SVGLayer2_isEnabled(doc, 103), true) << s.event;
    }
    int paused = MusicPage_pausePosition();
    EXPECT_GT(paused, 0) << "the pause keeps where the track was";
    ExtraScreen_onCommand(screen, 103, 0, 0);  // play on the paused track resumes there
    EXPECT_EQ(MusicPage_state(), 2);
    ASSERT_NE(MusicPage_sound(), nullptr);
    EXPECT_GE(SoundRes_positionMs(MusicPage_sound()), paused - 50);

    // A track button clicked while it plays stops it; another track fades the old one out first.
    ExtraScreen_onCommand(screen, 110 + 3, 0, 0);
    EXPECT_EQ(MusicPage_state(), 1);
    ExtraScreen_onCommand(screen, 110 + 1, 0, 0);
    FramesUntil([] { return MusicPage_state() == 2; });
    EXPECT_EQ(MusicPage_currentTrack(), 1);

    // The playing track's title overlay rises into view over a second; the others stay hidden.
    ScreenGame::Frames(70);
    EXPECT_NEAR(Prop(doc, 201, u"alpha"), 1.0f, 0.01f);
    EXPECT_NEAR(Prop(doc, 201, u"oy"), -5.0f, 0.01f);
    EXPECT_NEAR(Prop(doc, 200, u"alpha"), 0.0f, 0.01f);

    // An overlay pauses a playing track and resumes it where it paused.
    MusicPage_pauseForOverlay(screen);
    EXPECT_EQ(MusicPage_state(), 3);
    ScreenGame::Frames(30);
    MusicPage_resumeAfterOverlay(screen);
    EXPECT_EQ(MusicPage_state(), 2);
    EXPECT_GT(MixerEntriesOfKind(4), 0);

    // A pause taken back before its fade ended: the track's end still moves on to the next one.
    ExtraScreen_onCommand(screen, 102, 0, 0);
    ExtraScreen_onCommand(screen, 102, 0, 0);
    ASSERT_EQ(MusicPage_state(), 2);
    int ending = MusicPage_currentTrack();
    ScreenGame::Frames(2);
    SoundMixer_Stop(MusicPage_sound());  // the track comes to its end
    FramesUntil([&] { return MusicPage_currentTrack() != ending && MixerEntriesOfKind(4) > 0; });
    EXPECT_EQ(MusicPage_currentTrack(), (ending + 1) % 4);
    EXPECT_EQ(MusicPage_state(), 2);
    EXPECT_GT(MixerEntriesOfKind(4), 0) << "the next track plays";

    // A movie page of the CG viewer (the sample movie "op" as a seen group's second page)
    // pauses the playing track; leaving the page resumes it where it was, not earlier.
    CGMode_markSeen(CGMode_cell(1, 0));
    ScreenGame::Frames(30);
    int before = SoundRes_positionMs(MusicPage_sound());
    FrameLayer* viewer = CgView_show(1, 0, screen);
    ASSERT_NE(viewer, nullptr);
    FrameLayer_SendMessage(viewer, 601, reinterpret_cast<WPARAM>(u""), reinterpret_cast<LPARAM>(u"op"));
    FrameLayer_SendMessage(viewer, 11, 0, 0);
    ASSERT_EQ(CgView_currentPage(), 1);
    EXPECT_EQ(MusicPage_state(), 3) << "the track pauses under the movie page";
    FrameLayer_SendMessage(viewer, 2, 0, 0);  // cancel leaves the movie page
    EXPECT_EQ(MusicPage_state(), 2);
    ASSERT_NE(MusicPage_sound(), nullptr);
    EXPECT_GE(SoundRes_positionMs(MusicPage_sound()), before) << "resumed where it paused";
    EXPECT_FALSE(HasTimer(viewer, 0)) << "the track's timer runs on the screen";
    CgView_close(viewer, screen);
    EXPECT_TRUE(HasTimer(screen, 0));

    // The screen's close stops the playback; a loaded game's stop releases the sound.
    ExtraScreen_onCommand(screen, 6, 0, 0);
    EXPECT_EQ(MusicPage_state(), 1);
    ExtraScreen_close(screen);
    MusicPage_stop();
    EXPECT_EQ(MusicPage_sound(), nullptr);
    EXPECT_EQ(MusicPage_list(), nullptr) << "the list went with its document and is forgotten";

    // A return to the title takes every screen away without their close: a playing track stops
    // with the screen all the same.
    screen = ExtraScreen_show(nullptr, 1);
    ASSERT_NE(screen, nullptr);
    ExtraScreen_onCommand(screen, 103, 0, 0);
    ASSERT_TRUE(FramesUntil([] { return MusicPage_state() == 2 && MixerEntriesOfKind(4) > 0; }));
    FrameLayer_popAllModals();
    EXPECT_EQ(MusicPage_state(), 1);
    FramesUntil([] { return MixerEntriesOfKind(4) == 0; });
    EXPECT_EQ(MixerEntriesOfKind(4), 0) << "no track plays on over the title";
  }));
}

TEST_F(GalleryPagesTest, TheCgPageShowsSignsStepsVariationsAndPagesWithinItsGroups) {
  ASSERT_TRUE(Run([] {
    for (const char16_t* name : {u"ev_04a", u"ev_04d", u"ev_06c", u"ev_22a"}) CGMode_markSeen(name);
    ExtraScreen_setMode(0);
    FrameLayer* screen = ExtraScreen_show(nullptr, 1);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(CGModePage_list(), nullptr);
    // Tab 0 selects ch01: the groups 1, 4, 7, ..., 25 of the table.
    EXPECT_EQ(CGMode_groupCount(), 9);
    EXPECT_EQ(ScrollList_of(CGModePage_list())->itemCount, 9) << "the list shows the tab's groups";
    EXPECT_EQ(ScrollList_of(CGModePage_list())->pageCount, 1);
    EXPECT_TRUE(CGMode_isGroupSeen(1));
    { std::u16string p; EXPECT_EQ(MediaPath_resolveThumbnail(u"ev_04a", &p), 1); }

    struct Signs {
      int group;
      const char* signs;
      int variation;
    } signs[] = {
        {1, "1001", 0},  // ev_04a..d: first and last seen; the viewer opens at the first
        {0, "1", -1},    // ev_01a: not seen
        {7, "10", 0},    // ev_22a, ev_22b
    };
    for (const Signs& s : signs) {
      std::string got;
      for (char16_t c : CGModePage_signs(s.group)) got += char(c);
      EXPECT_EQ(got, s.group == 0 ? "0" : s.signs) << "group " << s.group;
      EXPECT_EQ(CGModePage_variation(s.group), s.variation) << "group " << s.group;
    }
    // The thumbnails of the seen groups come one a frame; the closed pictures at once.
    FrameLayer* doc = ExtraScreen_document();
    EXPECT_NE(SVGLayer2_find(doc, u"cg#c09"), nullptr) << "the tab's groups have items";
    EXPECT_EQ(SVGLayer2_find(doc, u"cg#c10"), nullptr) << "and nothing past them";
    FramesUntil([&] { return SVGLayer2_find(doc, u"cg#t08") != nullptr; });
    EXPECT_NE(SVGLayer2_find(doc, u"cg#t02"), nullptr);
    EXPECT_NE(SVGLayer2_find(doc, u"cg#d02"), nullptr);
    EXPECT_EQ(SVGLayer2_find(doc, u"cg#t01"), nullptr) << "an unseen group keeps its closed picture";

    // The character tab ch02 selects fewer groups; the list follows.
    ExtraScreen_onCommand(screen, 2701, 0, 0);
    EXPECT_EQ(CGModePage_tab(), 1);
    EXPECT_EQ(CGMode_groupCount(), 8);
    EXPECT_EQ(ScrollList_of(CGModePage_list())->itemCount, 8);
    EXPECT_NE(SVGLayer2_find(doc, u"cg#c08"), nullptr);
    EXPECT_EQ(SVGLayer2_find(doc, u"cg#c09"), nullptr) << "the item past ch02's groups went";
    // Group 1 of ch02 is ev_06 with its hole: one variation before it.
    EXPECT_EQ(CGMode_variationCount(1), 1);

    // Activating a group past the selection does nothing but the error sound.
    // The viewer runs modally over the hidden screen: a step inside its loop reads it and closes
    // it; without a viewer no loop runs and the step stays.
    FrameLayer* viewer = nullptr;
    int pages = 0, page = -1;
    std::u16string name;
    bool screenShown = true;
    screentest::StartScript();
    auto readViewer = [&] {
      screentest::Script().push_back({3, [&] {
        viewer = CgView_current();
        pages = CgView_pageCount();
        page = CgView_currentPage();
        name = CgView_pageName(page);
        screenShown = screen->flags & FL_VISIBLE;
        if (viewer) FrameLayer_postCommand(viewer, 2, 0, 0);
      }});
    };
    ScrollList* l = ScrollList_of(CGModePage_list());
    l->cursor = 8;
    readViewer();
    ExtraScreen_onCommand(screen, 2400, 100, 0);
    EXPECT_EQ(screentest::Script().size(), 1u) << "no viewer opened";
    screentest::Script().clear();
    ExtraScreen_onCommand(screen, 2700, 0, 0);
    l->cursor = 1;
    readViewer();
    ExtraScreen_onCommand(screen, 2400, 100, 0);
    EXPECT_NE(viewer, nullptr) << "the viewer ran";
    EXPECT_EQ(pages, 2) << "ev_04a and ev_04d, the seen ones";
    EXPECT_EQ(page, 0) << "the viewer at the group's variation";
    EXPECT_EQ(name, u"ev_04a");
    EXPECT_FALSE(screenShown) << "the gallery is hidden under the viewer";
    EXPECT_TRUE(screen->flags & FL_VISIBLE) << "and shown again after it";
    EXPECT_EQ(CgView_current(), nullptr);

    // A music-room track playing when the screen closes through the CG page's close (the frame's
    // close button, which the page binds) fades out with the screen like any other way out.
    ExtraScreen_onCommand(screen, 1001, 0, 0);
    ExtraScreen_onCommand(screen, 103, 0, 0);
    ASSERT_TRUE(FramesUntil([] { return MusicPage_state() == 2 && MixerEntriesOfKind(4) > 0; }));
    CGModePage_dialogProc(screen, 6, 0, 0);
    ExtraScreen_close(screen);
    EXPECT_EQ(MusicPage_state(), 1);
    FramesUntil([] { return MixerEntriesOfKind(4) == 0; });
    EXPECT_EQ(MixerEntriesOfKind(4), 0) << "no track plays on after the screen closed";

    // Opened again (the tab's selection still current while the list is made), the page shows
    // the same items as the first time.
    ExtraScreen_setMode(0);
    screen = ExtraScreen_show(nullptr, 1);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(CGModePage_list(), nullptr);
    EXPECT_EQ(ScrollList_of(CGModePage_list())->itemCount, 9);
    doc = ExtraScreen_document();
    EXPECT_NE(SVGLayer2_find(doc, u"cg#c09"), nullptr);
    EXPECT_EQ(SVGLayer2_find(doc, u"cg#c10"), nullptr);
    ExtraScreen_close(screen);
  }));
}

TEST_F(GalleryPagesTest, ASceneWhoseReplayFailsShowsTheBoxAndEnablesTheScreen) {
  ASSERT_TRUE(Run([] {
    ExtraScreen_setMode(2);
    FrameLayer* screen = ExtraScreen_show(nullptr, 1);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(SceneListPage_list(), nullptr);
    ASSERT_GE(SceneMode_count(), 1);
    ScreenGame::Frames(5);
    FrameLayer* doc = ExtraScreen_document();
    EXPECT_NE(SVGLayer2_find(doc, u"scene#c01"), nullptr);
    // With one page: no page buttons, and 300 and 301 do nothing.
    EXPECT_EQ(SVGLayer2_find(doc, u"scene#p1_btn"), nullptr);
    ExtraScreen_onCommand(screen, 301, 0, 0);
    EXPECT_EQ(ScrollList_of(SceneListPage_list())->page, 0);
    // A locked scene: the error sound only, the screen stays enabled.
    ScrollList_of(SceneListPage_list())->cursor = SceneMode_count();
    ExtraScreen_onCommand(screen, 3400, 100, 0);
    EXPECT_TRUE(screen->flags & FL_ENABLED);
    ExtraScreen_close(screen);
  }));
}

// The panel's visibility at 0, 250 and 500 ms of a slide out, and after a reversal at 250 ms.
TEST_F(GalleryPagesTest, TheMoviePlayerPanelSlidesOutAndBackFromWhereItWas) {
  ASSERT_TRUE(Run([] {
    FrameLayer* player = MoviePlayer_show(u"ed", nullptr);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(MoviePlayer_isMovie()) << "ed is a page, not a movie";
    int hit[4];
    MoviePlayer_hitRect(hit);
    EXPECT_EQ(hit[1], 480) << "the panel's own hit area";
    Headless_MouseMove(640, 100);  // away from the panel
    FramesUntil([] { return MoviePlayer_panelTimer() == 3; });
    ASSERT_EQ(MoviePlayer_panelTimer(), 3) << "the panel leaves a second after the pointer";
    float at0 = MoviePlayer_panelVisibility();
    FramesUntil([] { return MoviePlayer_panelVisibility() < 0.75f; });
    float mid = MoviePlayer_panelVisibility();
    EXPECT_GT(at0, 0.9f);
    EXPECT_LT(mid, 0.75f);
    Headless_MouseMove(640, 650);  // back in: the slide turns from where it was
    ScreenGame::Frames(2);
    float turned = MoviePlayer_panelVisibility();
    EXPECT_NEAR(turned, mid, 0.12f) << "no jump at the reversal";
    FramesUntil([] { return MoviePlayer_panelTimer() == 0; });
    EXPECT_EQ(MoviePlayer_panelTimer(), 0) << "back to shown";
    EXPECT_NEAR(MoviePlayer_panelVisibility(), 1.0f, 0.01f);
    MoviePlayer_onCommand(player, 1, 0, 0);  // Enter
    EXPECT_EQ(ScreenGame::ModalEnd(0), 1);
    MoviePlayer_close(player);
    EXPECT_EQ(MoviePlayer_current(), nullptr);
  }));
}

}  // namespace

namespace {

// The pages as a player sees them, opened by the dispatcher's names over the sample game with
// the seen registry seeded: frames read back at the items' centres (the extra screen's 1024 x
// 576 design stretched over 1280 x 720).
class GalleryPicturesTest : public ScreenGame {};
using screentest::Script;
using screentest::StartScript;
using screentest::Near;

constexpr uint32_t kClosed = 0x30343C;  // cg_close.png's face

// The centre of list item i of the first page on the screen.
int ItemX(int i) { return int((40 - 60 + (125 + (i % 5) * 209 + 98) * 0.72) * 1.25); }
int ItemY(int i) { return int((72 - 100 + (171 + (i / 5) * 123 + 55) * 0.72) * 1.25); }

TEST_F(GalleryPicturesTest, TheCgPageShowsSeenThumbnailsAndClosedItemsOnOnePageForItsTab) {
  ASSERT_TRUE(Run([] {
    for (const char16_t* name : {u"ev_01a", u"ev_04a", u"ev_04d"}) CGMode_markSeen(name);
    StartScript();
    Script().push_back({40, [] {
      // Groups of ch01: 0 is ev_01, 1 is ev_04 (both seen), 2 is ev_07 (not).
      EXPECT_TRUE(Near(ScreenGame::Pixel(ItemX(0), ItemY(0)), 0xD86161)) << std::hex << ScreenGame::Pixel(ItemX(0), ItemY(0));
      EXPECT_TRUE(Near(ScreenGame::Pixel(ItemX(1), ItemY(1)), 0xD8B761)) << std::hex << ScreenGame::Pixel(ItemX(1), ItemY(1));
      EXPECT_TRUE(Near(ScreenGame::Pixel(ItemX(2), ItemY(2)), kClosed)) << std::hex << ScreenGame::Pixel(ItemX(2), ItemY(2));
      screentest::Post(VK_NEXT);
    }, [] {  // both seen thumbnails have come from the loaders and a frame has drawn them (their
             // elements stand before their pictures are decoded)
      return SVGLayer2_find(ExtraScreen_document(), u"cg#t01") && SVGLayer2_find(ExtraScreen_document(), u"cg#t02") &&
             Near(ScreenGame::Pixel(ItemX(0), ItemY(0)), 0xD86161) && Near(ScreenGame::Pixel(ItemX(1), ItemY(1)), 0xD8B761);
    }});
    Script().push_back({40, [] {
      // The nine groups of the selection fill one page: Page Down stays there, and no item
      // stands past the ninth.
      EXPECT_EQ(ScrollList_of(CGModePage_list())->page, 0);
      EXPECT_EQ(ScrollList_of(CGModePage_list())->pageCount, 1);
      EXPECT_TRUE(Near(ScreenGame::Pixel(ItemX(0), ItemY(0)), 0xD86161)) << std::hex << ScreenGame::Pixel(ItemX(0), ItemY(0));
      EXPECT_TRUE(Near(ScreenGame::Pixel(ItemX(8), ItemY(8)), kClosed)) << std::hex << ScreenGame::Pixel(ItemX(8), ItemY(8));
      EXPECT_FALSE(Near(ScreenGame::Pixel(ItemX(9), ItemY(9)), kClosed)) << "nothing past the selection";
      EXPECT_EQ(SVGLayer2_find(ExtraScreen_document(), u"cg#c10"), nullptr);
      App_EndModal(2);
    }});
    VarneSystem_openDialogByName(u"cg", nullptr);
  }));
}

// A seen group's thumbnail already asked for by another owner when the page's item asks for it
// (as one a loader is still reading for a page left a moment before) still arrives: the loaders
// are stopped while the page opens, with ev_01a's thumbnail waiting in their queue.
TEST_F(GalleryPicturesTest, AThumbnailAlreadyOnItsWayStillArrives) {
  ASSERT_TRUE(Run([] {
    for (const char16_t* name : {u"ev_01a", u"ev_04a", u"ev_04d"}) CGMode_markSeen(name);
    std::u16string path;
    ASSERT_TRUE(MediaPath_resolveThumbnail(u"ev_01a", &path));
    static Resource* other;
    ResourceCache_stop();
    other = Texture_openAsync(path.c_str());
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(ResourceCache_request(other));
    StartScript();
    Script().push_back({1, [] { ResourceCache_startThreads(); }});
    Script().push_back({40, [] {
      EXPECT_TRUE(SVGLayer2_find(ExtraScreen_document(), u"cg#t01")) << "ev_01's thumbnail was inserted";
      EXPECT_TRUE(Near(ScreenGame::Pixel(ItemX(0), ItemY(0)), 0xD86161)) << std::hex << ScreenGame::Pixel(ItemX(0), ItemY(0));
      Resource_release(other);
      App_EndModal(2);
    }, [] { return Near(ScreenGame::Pixel(ItemX(0), ItemY(0)), 0xD86161); }});
    VarneSystem_openDialogByName(u"cg", nullptr);
  }));
}

// Enter on a seen group opens the CG viewer over the page with the group's first seen picture
// (ev_04a, its colour over the whole screen but for the band at the bottom); closing it gives the
// page back.
TEST_F(GalleryPicturesTest, EnterOnASeenGroupShowsItsPictureInTheViewer) {
  ASSERT_TRUE(Run([] {
    for (const char16_t* name : {u"ev_01a", u"ev_04a", u"ev_04d"}) CGMode_markSeen(name);
    StartScript();
    Script().push_back({40, [] {
      ScrollList* list = ScrollList_of(CGModePage_list());
      ScrollList_setCursor(list, 1, 1);
      ScrollList_onKey(list, KEY_DOWN, VK_RETURN, 0);  // returns when the viewer closes
    }});
    Script().push_back({40, [] {
      ASSERT_NE(CgView_current(), nullptr);
      for (int x : {40, 640, 1240}) {
        uint32_t seen = ScreenGame::Pixel(x, 100);
        EXPECT_TRUE(Near(seen, 0xD8B761)) << x << ": " << std::hex << seen;
      }
      FrameLayer_postCommand(CgView_current(), 2, 0, 0);
    }});
    Script().push_back({60, [] {
      EXPECT_EQ(CgView_current(), nullptr);
      EXPECT_TRUE(Near(ScreenGame::Pixel(ItemX(0), ItemY(0)), 0xD86161)) << "the page is back";
      App_EndModal(2);
    }});
    VarneSystem_openDialogByName(u"cg", nullptr);
  }));
}

TEST_F(GalleryPicturesTest, EnterOnTheSecondTrackRaisesItsTitleAndPlaysIt) {
  ASSERT_TRUE(Run([] {
    StartScript();
    Script().push_back({20, [] {
      // Enter on the list's second track, as the list takes it.
      ScrollList* list = ScrollList_of(MusicPage_list());
      ScrollList_setCursor(list, 1, 1);
      ScrollList_onKey(list, KEY_DOWN, VK_RETURN, 0);
    }});
    Script().push_back({70, [] {
      EXPECT_EQ(MusicPage_state(), 2);
      EXPECT_EQ(MusicPage_currentTrack(), 1);
      EXPECT_NE(MusicPage_sound(), nullptr);
      // The title overlay of track 2 (400 x 60 at 480, 300 of the page), 5 units up.
      uint32_t title = ScreenGame::Pixel(int((40 + 680) * 1.25), int((72 + 330 - 5) * 1.25));
      EXPECT_TRUE(Near(title, 0x9DD861)) << std::hex << title;
      // It names its track: white glyphs inside it, clear of its white border.
      std::vector<uint32_t> px;
      uint32_t w = 0, h = 0;
      WndRect dst;
      ASSERT_TRUE(Headless_LastFrame(&px, &w, &h, &dst));
      int light = 0;
      for (int y = int((72 + 305) * 1.25); y < int((72 + 345) * 1.25); ++y)
        for (int x = int((40 + 490) * 1.25); x < int((40 + 700) * 1.25); ++x) {
          uint32_t c = px[size_t(y) * h / 720 * w + size_t(x) * w / 1280];
          if ((c & 0xFF) > 0xE0 && ((c >> 8) & 0xFF) > 0xE0 && ((c >> 16) & 0xFF) > 0xE0) ++light;
        }
      EXPECT_GT(light, 100) << "the title overlay carries the track's name";
      App_EndModal(2);
    }});
    VarneSystem_openDialogByName(u"music", nullptr);
  }));
}

TEST_F(GalleryPicturesTest, ThePlayerShowsAPageScaledToTheWidthWithItsPanel) {
  ASSERT_TRUE(Run([] {
    FrameLayer* player = MoviePlayer_show(u"ed", nullptr);
    ASSERT_NE(player, nullptr);
    ScreenGame::Frames(10);
    // ed.svg (800 x 450) is scaled to the screen's width: its ground fills the top and its band
    // the middle.
    EXPECT_TRUE(Near(ScreenGame::Pixel(640, 400), 0xE0B040)) << std::hex << ScreenGame::Pixel(640, 400);
    EXPECT_TRUE(Near(ScreenGame::Pixel(640, 100), 0x203858)) << std::hex << ScreenGame::Pixel(640, 100);
    EXPECT_TRUE(Near(ScreenGame::Pixel(100, 400), 0x203858)) << std::hex << ScreenGame::Pixel(100, 400);
    EXPECT_EQ(MoviePlayer_panelTimer(), 0) << "the panel starts shown";
    MoviePlayer_close(player);
    player = MoviePlayer_show(u"op", nullptr);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(MoviePlayer_isMovie());
    // The movie's threads run in real time: frames until its picture stands on the screen.
    FramesUntil([] { return ScreenGame::Pixel(80, 300) != 0; });
    // The movie's own frame (320 x 240), spread over the whole screen by its picture transform
    // (op.tf): its eight colour bars across the width, from the top.
    const uint32_t bars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
    for (int y : {10, 300})
      for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(Near(ScreenGame::Pixel(80 + 160 * k, y), bars[k]))
            << "bar " << k << " at " << y << ": " << std::hex << ScreenGame::Pixel(80 + 160 * k, y);
    EXPECT_TRUE(FramesUntil([] { return SVGLayer2_getScrollValue(MoviePlayer_panelLayer(), 10006) > 0; }))
        << "the progress moves";
    MoviePlayer_close(player);
  }));
}

// The panel along the bottom of the "ed" page: its window (0x101820 at 0.85 over the page) and
// progress track; the pointer away for 1.5 s leaves the page there, back in brings the panel back.
TEST_F(GalleryPicturesTest, ThePlayersPanelShowsLeavesAndComesBackOnTheScreen) {
  ASSERT_TRUE(Run([] {
    FrameLayer* player = MoviePlayer_show(u"ed", nullptr);
    ASSERT_NE(player, nullptr);
    ScreenGame::Frames(10);
    constexpr uint32_t kWindow = 0x121D28, kTrack = 0x405060, kPage = 0x203858;
    const struct {
      int x, y;
      uint32_t shown;
    } probes[] = {{900, 700, kWindow}, {900, 655, kTrack}};
    auto expect = [&](bool shown, const char* when) {
      for (const auto& p : probes) {
        uint32_t got = ScreenGame::Pixel(p.x, p.y);
        EXPECT_TRUE(Near(got, shown ? p.shown : kPage)) << when << ": " << std::hex << got;
      }
    };
    expect(true, "at the start");
    Headless_MouseMove(640, 100);
    FramesUntil([] { return MoviePlayer_panelTimer() == 1; });
    expect(false, "the pointer away");
    Headless_MouseMove(640, 650);
    FramesUntil([] { return MoviePlayer_panelTimer() == 0; });
    ScreenGame::Frames(2);
    expect(true, "the pointer back");
    MoviePlayer_close(player);
  }));
}

}  // namespace
