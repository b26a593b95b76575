// The bulletin-board frame: with the message frame "bbs" a layer of the class "vxBBS" shows the
// document ".\data\screen\messageframe\bbs.svg", and every finished message becomes a post: the
// text on the framed picture "bbs_comment.png", sliding in under the previous posts, while the
// board scrolls up to keep the newest in view and drops the posts that left the top. The first
// post opens the board with its title animation. The posts are saved as their texts.
// One board at a time; main thread only.
#pragma once
#include <cstdint>

struct FrameLayer;
struct StreamIO;

void BBS_register();  // the class "vxBBS", once
// The board layer under the scene's message layers (made by the first post of the frame when
// none is shown).
FrameLayer* BBS_create(FrameLayer* parent);
void BBS_addPost();  // a post of the current message text
void BBS_buildPost(const char16_t* text, bool animate);
void BBS_layout(FrameLayer* layer);
void BBS_refresh(FrameLayer* layer);
bool BBS_isActive();
void BBS_clear();
void BBS_reset();
void BBS_save(StreamIO* stream);
// False when the record is damaged (the posts read so far stay).
bool BBS_load(StreamIO* stream);
// The posts' count, the height laid out and the scroll (tests and tools).
int BBS_postCount();
int BBS_total();
int BBS_scroll();
bool BBS_isOpened();
FrameLayer* BBS_postLayer(int index);
void BBS_resetForTests();
