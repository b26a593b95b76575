/*
 * Shows message texts as posts stacked downwards on a board and scrolls them up as the board
 * fills. BBS_layout binds the module's single BoardState to a layer's view and makes the container
 * the posts hang in, so it must run before any post is laid out. BBS_addPostText opens the board
 * on the first post, appends through layOut and moves the container; when that movement completes,
 * expirePosts deletes what has left the top. Saving writes only the opened flag and the texts, and
 * loading lays them out again without animation.
 */
#include "adv/message/board.h"

#include <cstring>
#include <string>
#include <vector>

#include "adv/message/message_log.h"
#include "adv/tag/scenario_tag.h"
#include "adv/message/scene_root.h"
#include "adv/message/text_state.h"
#include "anim/tweener.h"
#include "format/bin_io.h"
#include "format/format_io.h"
#include "format/msg_text.h"
#include "platform/text.h"
#include "render/direct3d.h"
#include "resource/font_list.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/rich_text3d.h"
#include "scene/sprite3d.h"
#include "svg/svg_layer2.h"
#include "svg/svg_node.h"
#include "system/config.h"
#include "system/varne_system.h"

namespace {

constexpr int kViewId = 1;
constexpr float kFontFactor = 1.875f;
constexpr const char16_t* kDocument = u".\\data\\screen\\messageframe\\bbs.svg";
constexpr const char16_t* kPostPicture = u".\\data\\screen\\messageframe\\bbs_comment.png";
// A saved board holds at most this many posts.
constexpr uint32_t kMaxSavedPosts = 100000;

struct Post {
  FrameLayer* layer = nullptr;
  std::u16string text;
  // Lower edge in container units, equal to the top of the post that follows.
  int bottom = 0;
};

struct BoardState {
  FrameLayer* view = nullptr;
  FrameLayer* container = nullptr;
  float rect[4] = {0, 0, 0, 0};
  int width = 0, height = 0;
  int opened = 0;
  // Height of all posts laid out so far. Expired posts still count, because the remaining ones
  // keep their positions.
  int total = 0;
  // Container units hidden above the top of the board; the container's y is the board's top minus
  // this.
  int scroll = 0;
  std::vector<Post> posts;
  bool registered = false;
};

BoardState& board() {
  static BoardState s;  // main thread
  return s;
}

// Null when the element is missing or has no layer. setNow and tween both accept null, so a
// document without one of the decorative elements still works.
LayerAnimProps* findElement(const char16_t* name) {
  SVGNode* node = SVGNode_fromElement(SVGLayer2_find(board().view, name));
  return node && node->layer ? LayerAnim_props(node->layer) : nullptr;
}

void setNow(SharedValueMap* props, std::initializer_list<std::pair<const char16_t*, float>> values) {
  if (!props) return;
  // A tween still running on these properties would write over the values set here.
  Tweener_removeTarget(props, nullptr);
  for (auto [key, value] : values) ValueMap_setNumber(props, key, value);
  Render_invalidate();
}

void tween(SharedValueMap* props, std::initializer_list<std::pair<const char16_t*, float>> values, float time,
           ValueCallback done = nullptr) {
  if (!props) return;
  TweenLock lock;
  ValueMap params;
  for (auto [key, value] : values) ValueMap_setNumber(&params, key, value);
  ValueMap_setNumber(&params, u"time", time);
  if (done) ValueMap_setFunction(&params, u"onComplete", done);
  Tweener_addTween(props, &params);
}

void expirePosts(SharedValueMap*, ValueArray*) {
  BoardState& s = board();
  // Posts are stored from top to bottom, so the loop can stop at the first one still in reach.
  // With a scroll of 300 and bottoms of 120, 290 and 420 the first two go. A post ending exactly
  // at the scroll offset stays until the next scroll.
  while (!s.posts.empty() && s.posts.front().bottom < s.scroll) {
    FrameLayer* layer = s.posts.front().layer;
    // The entry goes first, so the list no longer holds the layer while it is being deleted.
    s.posts.erase(s.posts.begin());
    FrameLayer_delete(layer);
  }
}

void layOut(const char16_t* text, bool animate, uint32_t colour) {
  BoardState& s = board();
  if (!s.container) return;
  FrameLayer* post = Sprite3D_create(0, s.container);
  if (!post) return;
  // Leaves a margin that grows with the font: a board 800 wide at size 24 gives 800 - 45 = 755,
  // and the shift below becomes 22.
  int textWidth = int(float(s.width) - float(TextState_getFontSize()) * kFontFactor);
  RECT measured{};
  TextState_measureWithFont(text, textWidth, &measured);
  int height = int(measured.bottom - measured.top);
  RectF dest{0, 0, float(s.width), float(height)};
  Sprite3D_setDestRect(post, &dest);
  if (Resource* picture = Texture_open(kPostPicture)) {
    int pw = 0, ph = 0;
    Texture_size(picture, &pw, &ph);
    RectF source{0, 0, float(pw), float(ph)};
    Sprite3D_setSrcRect(post, &source);
    // The border depends on the picture's own size, so it is worked out after Texture_size.
    RectF border{24, 24, float(pw) - 40, float(ph) - 40};
    Sprite3D_setNinePatch(post, &border);
    Sprite3D_setTexture(post, picture);
    Resource_release(picture);
  }
  FrameLayer* label = RichText3D_create(0, post);
  if (label) {
    RichText3D_setFontScale(label, kFontFactor);
    // The text's box is the width it was measured in (the measure gives the extent of the
    // text, narrower than that, in which the layout would break the lines again), centred on
    // the board, as high as measured.
    int shift = (s.width - textWidth) / 2;
    RECT r{shift, 0, shift + textWidth, height};
    RichText3D_setRect(label, &r);
    RichText3D_setFontName(label, FontList_getMessageFont());
    RichText3D_setFontSize(label, TextState_getFontSize());
    RichText3D_setStyle(label, TextState_getDrawFlags());
    RichText3D_setAlignment(label, 0);
    // In this mode the letters are black and the post's colour goes to their outline.
    if (Config_getOpenFace()) {
      RichText3D_setTextColor(label, 0xFF000000);
      RichText3D_setOutlineColor(label, colour);
    } else {
      RichText3D_setTextColor(label, colour);
    }
    RichText3D_setText(label, text);
    FrameLayer_SetVisible(label, 1);
  }
  FrameLayer_SetVisible(post, 1);
  LayerAnimProps* props = LayerAnim_props(post);
  if (animate) {
    // The post starts transparent and 100 units below its place, then rises into it while fading
    // in.
    setNow(props, {{u"alpha", 0}, {u"y", float(s.total + 100)}});
    tween(props, {{u"alpha", 1}, {u"y", float(s.total)}}, 1.0f);
  } else {
    setNow(props, {{u"alpha", 1}, {u"y", float(s.total)}});
  }
  // The total must grow after the post is placed and before it is stored: the old value is the
  // post's top, the new one its bottom.
  s.total += height;
  s.posts.push_back(Post{post, text ? text : u"", s.total});
}

// The read colour needs both the user's option and a current text that was read before; otherwise
// the caller's colour is used.
uint32_t postColour(uint32_t unread) {
  return Config_getReadColor() && VarneSystem_isCurrentTextRead() ? TextState_getReadColor() : unread;
}

// Sets at once the state the opening animation in BBS_addPostText ends in, for a restored board.
// The values must match the targets there.
void showTitle() {
  setNow(findElement(u"threadtitle_w"), {{u"alpha", 1}});
  setNow(findElement(u"title"), {{u"alpha", 1}});
  setNow(findElement(u"top_u"), {{u"y", -500}});
  setNow(findElement(u"top_d"), {{u"y", 500}});
}

int onCreate(FrameLayer* layer) {
  FrameLayer_setCamera(layer, 0);
  FrameLayer* view = SVGLayer2_create(kViewId, layer);
  if (!view) return 1;
  FrameLayer_SetVisible(view, 1);
  SVGLayer2_loadDocument(view, kDocument);
  // The layout looks up elements by name, so the document has to be loaded before it.
  SVGLayer2_play(view);
  BBS_layout(layer);
  return 1;
}

void onDestroy(FrameLayer* layer) {
  BoardState& s = board();
  // The state may already be bound to another board layer or to none; only the layer that owns the
  // bound view may clear it.
  if (s.view && s.view->parent == layer) {
    s.view = nullptr;
    s.container = nullptr;
    s.opened = 0;
  }
}

}  // namespace

void BBS_register() {
  BoardState& s = board();
  if (s.registered && FrameLayer_findClass(u"vxBBS")) return;
  FrameLayerClass cls{};
  std::memcpy(cls.name, u"vxBBS", sizeof(u"vxBBS"));
  cls.onCreate = onCreate;
  cls.onDestroy = onDestroy;
  FrameLayer_registerClass(&cls);
  s.registered = true;
}

FrameLayer* BBS_create(FrameLayer* parent) {
  BBS_register();
  FrameLayer* layer = FrameLayer_create(u"vxBBS", BBS_LAYER_ID, parent);
  if (layer) FrameLayer_SetVisible(layer, 1);
  return layer;
}

void BBS_attach(FrameLayer* parent, bool board) {
  if (!parent) return;
  FrameLayer* layer = FrameLayer_GetItem(parent, BBS_LAYER_ID);
  // A layer of another class under the same id is not taken for the board.
  if (layer && !(layer->cls && U16_IEquals(layer->cls->name, u"vxBBS"))) layer = nullptr;
  if (!board) {
    if (layer) FrameLayer_delete(layer);
    return;
  }
  if (layer) BBS_refresh(layer);
  else BBS_create(parent);
}

void BBS_layout(FrameLayer* layer) {
  BoardState& s = board();
  s.view = FrameLayer_GetItem(layer, kViewId);
  XmlNode* area = SVGLayer2_find(s.view, u"bbs");
  SVGNode* node = SVGNode_fromElement(area);
  // Without a usable "bbs" element the view is set but no container is made, which is why
  // BBS_addPostText tests both.
  if (!area || !node || !node->layer) return;
  SVGNode_bounds(area, s.rect);
  s.width = int(s.rect[2] - s.rect[0]);
  s.height = int(s.rect[3] - s.rect[1]);
  s.container = Sprite3D_create(0, node->layer);
  if (!s.container) return;
  FrameLayer_SetVisible(s.container, 1);
  setNow(LayerAnim_props(s.container), {{u"x", s.rect[0]}, {u"y", s.rect[1]}});
  // The titles start hidden; the opening animation or showTitle brings them in.
  setNow(findElement(u"threadtitle_w"), {{u"alpha", 0}});
  setNow(findElement(u"title"), {{u"alpha", 0}});
}

void BBS_refresh(FrameLayer* layer) { BBS_layout(layer); }

void BBS_buildPost(const char16_t* text, bool animate) {
  // The saved record has no colours, so a rebuilt post takes the one that applies at the time of
  // loading.
  layOut(text, animate, postColour(Config_getTextColor()));
}

void BBS_addPost() { BBS_addPostText(MessageLog_getCurrentText()); }

void BBS_addPostText(const char16_t* text) {
  BoardState& s = board();
  if (!s.view || !s.container) return;  // no board frame shown
  if (!s.opened) {
    // Set before the waits, so a call arriving during them would not start the opening a second
    // time.
    s.opened = 1;
    tag(u"<wait time='1'>");
    tween(findElement(u"threadtitle_w"), {{u"alpha", 1}}, 1);
    tween(findElement(u"title"), {{u"alpha", 1}}, 1);
    tween(findElement(u"top_u"), {{u"y", -500}}, 1);
    tween(findElement(u"top_d"), {{u"y", 500}}, 1);
    tag(u"<wait time='1'>");
  }
  layOut(text, true, postColour(TextState_getTextColor()));
  // Scrolls just far enough for the newest post to end at the board's lower edge: a total of 700
  // on a board 500 high gives 200. While everything fits, the offset stays as it is.
  if (s.total - s.scroll > s.height) s.scroll = s.total - s.height;
  // Expiry waits for the end of the movement, so posts remain visible while they slide out.
  tween(LayerAnim_props(s.container), {{u"y", s.rect[1] - float(s.scroll)}}, 0.5f, expirePosts);
}

bool BBS_isActive() { return board().view != nullptr; }

void BBS_clear() {
  BoardState& s = board();
  // Only the state is dropped here and no layer is deleted. Posts are ignored until BBS_layout
  // binds a view again.
  if (!s.view) return;
  s.posts.clear();
  s.total = s.scroll = s.opened = 0;
  s.view = s.container = nullptr;
}

void BBS_reset() {
  BoardState& s = board();
  if (s.opened) s.total = s.scroll = s.opened = 0;
}

void BBS_save(StreamIO* stream) {
  BoardState& s = board();
  StreamBinSink sink(stream);
  Bin_WriteU32(&sink, uint32_t(s.opened));
  if (!s.opened) return;
  Bin_WriteU32(&sink, uint32_t(s.posts.size()));
  // Expired posts are no longer in the list, so a restored board begins with the oldest one that
  // remained.
  for (const Post& post : s.posts) MsgText_Write(post.text.c_str(), &sink);
}

bool BBS_readRecord(StreamIO* stream, BBSRecord* out) {
  StreamBinSource source(stream);
  uint32_t opened = 0, count = 0;
  BBSRecord record;
  if (!Bin_ReadU32(&source, &opened)) return false;
  record.opened = opened != 0;
  if (record.opened) {
    if (!Bin_ReadU32(&source, &count)) return false;
    int64_t left = source.Remaining();
    // Refuses a bad count before any text is read. Each text is taken to need at least 4 bytes, so
    // 10 posts with 30 bytes left fail; a negative remainder skips this test.
    if (count > kMaxSavedPosts || (left >= 0 && int64_t(count) * 4 > left)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      char16_t* text = Stream_ReadBlob(&source);
      if (!text) return false;
      record.texts.emplace_back(text);
      std::free(text);
    }
  }
  *out = std::move(record);
  return true;
}

void BBS_applyRecord(const BBSRecord& record) {
  BoardState& s = board();
  s.opened = record.opened ? 1 : 0;
  if (!s.opened) return;
  // Positions are counted from zero again, and each BBS_buildPost below adds its height to the
  // total.
  s.total = s.scroll = 0;
  for (const std::u16string& text : record.texts) BBS_buildPost(text.c_str(), false);
  showTitle();
  if (s.total - s.height > s.scroll) s.scroll = s.total - s.height;
  setNow(LayerAnim_props(s.container), {{u"y", s.rect[1] - float(s.scroll)}});
}

bool BBS_load(StreamIO* stream) {
  BBSRecord record;
  // Reading is finished before anything is applied, so a damaged record leaves the board as it
  // was.
  if (!BBS_readRecord(stream, &record)) return false;
  BBS_applyRecord(record);
  return true;
}

int BBS_postCount() { return int(board().posts.size()); }
int BBS_total() { return board().total; }
int BBS_scroll() { return board().scroll; }
bool BBS_isOpened() { return board().opened != 0; }

FrameLayer* BBS_postLayer(int index) {
  BoardState& s = board();
  return index >= 0 && size_t(index) < s.posts.size() ? s.posts[size_t(index)].layer : nullptr;
}

void BBS_resetForTests() { board() = BoardState{}; }
