// The bulletin-board frame: with the message frame "bbs" a layer of the class "vxBBS" shows the
// document ".\data\screen\messageframe\bbs.svg", and every finished message becomes a post: the
// text on the framed picture "bbs_comment.png", sliding in under the previous posts, while the
// board scrolls up to keep the newest in view and drops the posts that left the top. The first
// post opens the board with its title animation. The posts are saved as their texts.
// One board at a time; main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FrameLayer;
struct StreamIO;

void BBS_register();  // the class "vxBBS", once
// The board layer (child BBS_LAYER_ID of the parent), shown. The message window makes it under
// the scene's message layers (the scene root's PARENT, beside the window, which shows no text in
// board mode) when it lays out a frame while the frame type is the board, and deletes it with
// the frame.
inline constexpr int BBS_LAYER_ID = 24;
FrameLayer* BBS_create(FrameLayer* parent);
// The message window's layout: under the parent, the board made (frame type board) or laid out
// again (an existing one); any other frame type deletes a board left there.
void BBS_attach(FrameLayer* parent, bool board);
void BBS_addPost();  // a post of the current message text
void BBS_addPostText(const char16_t* text);  // the same with the text given
void BBS_buildPost(const char16_t* text, bool animate);
void BBS_layout(FrameLayer* layer);
void BBS_refresh(FrameLayer* layer);
bool BBS_isActive();
void BBS_clear();
void BBS_reset();
void BBS_save(StreamIO* stream);
// False when the record is damaged; then nothing changes.
bool BBS_load(StreamIO* stream);
// The record read whole (false when damaged, nothing changed), and applied later: the message
// window reads its own record with it before it applies either.
struct BBSRecord {
  bool opened = false;
  std::vector<std::u16string> texts;
};
bool BBS_readRecord(StreamIO* stream, BBSRecord* out);
void BBS_applyRecord(const BBSRecord& record);
// The posts' count, the height laid out and the scroll (tests and tools).
int BBS_postCount();
int BBS_total();
int BBS_scroll();
bool BBS_isOpened();
FrameLayer* BBS_postLayer(int index);
void BBS_resetForTests();
