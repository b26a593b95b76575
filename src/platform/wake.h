// Waking the main thread from a wait on file descriptors: a thread that hands it work (a post to
// the message queue, a change to draw) signals, and a wait that polls the wake descriptor beside
// its own ends. The signal costs a write only while a wait is under way.
#pragma once

// The descriptor a wait polls for reading (an eventfd; -1 where none could be made).
int MainWake_fd();
// Any thread: ends the wait under way, if any.
void MainWake_signal();
// Around a wait: begin marks it under way (signals from then on reach the descriptor); end
// unmarks it and takes what was signalled (true when something was).
void MainWake_beginWait();
bool MainWake_endWait();
