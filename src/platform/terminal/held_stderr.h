// While the game owns the screen, anything a library writes on stderr would
// land in the middle of the picture and be lost with it. Such messages are
// held (at most what will be written out, however much comes) and written
// out once the terminal has been given back.
#pragma once

#include <cstddef>

namespace dd {

// At most this much of what was held is written out; a runaway library
// should not flood the shell the player returns to.
constexpr size_t kHeldStderrLimit = 64 * 1024;

// Points stderr at fd (the caller keeps fd) and returns a descriptor for
// where it pointed before, or -1 when nothing changed.
int RedirectStderr(int fd);
// Points stderr back at what RedirectStderr returned, and closes that.
// Async-signal-safe; -1 does nothing.
void PutBackStderr(int saved);

// Starts holding stderr. False when that cannot be set up (no descriptors
// left); stderr then stays as it was.
bool HoldStderr();
// Where what was held is written out; nullptr: stderr itself.
using HeldStderrSink = void (*)(const char* data, size_t size);
// Points stderr back where it was and writes out what was held; does
// nothing when nothing is held.
void ReleaseHeldStderr(HeldStderrSink sink = nullptr);
// The same for a crash handler or a sanitizer's last words: async-signal-
// safe, leaves the holding thread alone.
void ReleaseHeldStderrAtCrash();

}  // namespace dd
