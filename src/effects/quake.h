// Screen shake: a small two-dimensional offset, animated by the tweener, that its owner adds
// to what it draws (the system unit owns one for the whole screen). A shake is started by a
// command such as "shake?amp=20&time=0.2", stopped by "stop" or "", read back as a translation
// every frame, and saved with the game so that an endless shake resumes after a load.
//
// Modes (any letter case), with amp A (pixels, may be negative) and time T (seconds, "300ms"
// allowed); a shake starts only when A is not 0 and T is above 0:
// - "bound": y dips to -A and back in T; "boundloop" repeats it every T.
// - "shake": y goes to -A in T / 4, to +A by 3T / 4 and back to 0 at T; it also issues
//   "<wait time='T'>" so the scenario waits for it. "shakeloop" repeats it; "hshake" and
//   "hshakeloop" move x instead (no wait).
// - "random": x and y go to random points in [-A, A] and back to 0 in T; "randomloop" wanders
//   between random points every T / 2 and never comes back by itself.
// Only the endless ("...loop") modes are saved: a load restarts them from their beginning.
// Any other command stops the running shake and starts nothing; only "" and "stop" also forget
// the saved command.
//
// Main thread only.
#pragma once
#include <string>

struct D3DXMATRIX;
struct SharedValueMap;
struct StreamIO;

struct QuakeState {
  SharedValueMap* target = nullptr;  // "x" and "y"; null while no shake runs
  std::u16string saved;              // the command a load replays ("" for none)
};

QuakeState* Quake_create();
void Quake_set(QuakeState* state, const char16_t* command);
// Ends every tween of the target.
void Quake_stop(SharedValueMap* target);
// Stops the shake and frees the state; nothing for null.
void Quake_delete(QuakeState* state);
// The target's "x" and "y" (0 when missing).
void Quake_getOffset(SharedValueMap* target, float* x, float* y);
// A translation by the offset while a shake exists, else the identity.
void Quake_getMatrix(const QuakeState* state, D3DXMATRIX* out);
// The saved command as a length-prefixed UTF-16 string; reading one applies it with Quake_set.
void Quake_writeState(const QuakeState* state, StreamIO* stream);
void Quake_readState(QuakeState* state, StreamIO* stream);
