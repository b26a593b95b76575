// One reset of all engine state, run before every test of every suite (test_main.cpp): whatever
// a test left behind, the next starts from the state of a fresh process.
#pragma once

// The number of module states it resets (for the record).
int Engine_resetForTests();
