// The ADV commands' overlays: the now-loading screen shown over a fast-forward and a quick jump,
// the auto-mode indicator (the scene root's AUTOMODE layer) and the ADV frame's wait cursor.
//
// The now-loading overlay is an "SVG2" layer (id 10) under the dialog layer showing
// "messageframe\nowloading.svg"; it is made when first shown and deleted when hidden, and made
// again the next time (a layer deleted by anyone else is forgotten too). The indicator shows
// "messageframe\auto.svg" and fades in when auto mode turns on, out when it turns off. The wait
// cursor shows "adv\wait.svg" in the frame's screen layer: its own "alpha" follows the script's
// click wait (1 while it waits, else 0, tweened over 0.3 s), multiplied by the message window's
// alpha and by what is left of it while hidden. Main thread only.
#pragma once

struct FrameLayer;
struct FrameLayerStateDigest;

void NowLoading_begin();
void NowLoading_end();
FrameLayer* NowLoading_getLayer();  // null while none exists
bool NowLoading_isShown();

void AutoMode_loadIndicator();
void AutoMode_syncIndicator();  // every frame
void AutoMode_showIndicator();
void AutoMode_hideIndicator();

void WaitCursor_show();
void WaitCursor_update();  // every frame (the ADV frame's timer)
void WaitCursor_free();
FrameLayer* WaitCursor_getLayer();  // child 4 of the ADV frame (null without one)
float WaitCursor_getAlpha();        // the cursor's own "alpha" (before the window's)
// Everything WaitCursor_update reads and sets, as it stands now (the cursor layer's opacity
// among it), added to the digest: while it is unchanged, an update would change nothing.
void WaitCursor_addState(FrameLayerStateDigest* digest);

void AdvOverlays_resetForTests();
