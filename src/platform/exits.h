// The engine's two non-local exits. They are C++ exceptions, thrown from deep inside a frame
// (a layer callback, a native, a nested modal loop) and caught at the restart point of the
// main loop or at the run function's exit. Every lock is held by a guard, so unwinding
// releases it; code called back from C libraries catches them and hands them over.
#pragma once

// Back to the main loop's restart point (return to the title and the like).
struct ExitToMainLoop {
  int code = 0;
};

// Out of every loop to shut-down, with the process's exit code.
struct ExitToShutdown {
  int code = 0;
};
