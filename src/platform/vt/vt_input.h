// The input a back end has read from a terminal's bytes (the real one's or
// the page's) and not yet handed to the game: keys and mouse reports, and
// what tells a wait whether the queue still concerns anyone. Pure, so tests
// drive it with a fake clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/vt/key_decoder.h"

namespace dd {

struct VtInput {
  KeyDecoder decoder;
  std::deque<uint8_t> keys;
  std::deque<TermMouseEvent> mouse;
  // Reports are queued only while the game uses the mouse; otherwise (the
  // mouse off, or a terminal left in mouse mode by another program) they
  // are read and dropped, so no report waits for a reader that never comes.
  bool mouseWanted = false;
  // The picture does not fit the terminal: keys typed now are dropped and
  // those typed before wait, so nothing acts on a game nobody sees. (Clicks
  // need no rule: the mouse driver finds no picture under them.)
  bool pictureHidden = false;
  uint64_t arrived = 0;  // items ever queued
  uint64_t taken = 0;    // items ever taken
  // The counts when the last idle wait ended: queued input that neither
  // grew nor shrank since then is input nobody takes.
  uint64_t arrivedAtIdle = 0;
  uint64_t takenAtIdle = 0;
};

// Bytes read at `now`; the Esc rule of FeedDecoderAt applies. Returns the
// terminal's answers among them, in order.
std::vector<TermAnswer> FeedInput(VtInput& input, std::string_view bytes, std::chrono::steady_clock::time_point now);
// Keys and reports decoded elsewhere (a room decodes each screen's bytes on
// their own), queued as if read here.
void QueueDecoded(VtInput& input, const DecodedInput& in);
// A lone Esc, or a sequence left open, ends once the line has been quiet
// for kLoneEscapeWait.
void ExpireInput(VtInput& input, std::chrono::steady_clock::time_point now);
// When ExpireInput has something to do; nothing while no sequence is open.
std::optional<std::chrono::steady_clock::time_point> InputDeadline(const VtInput& input);

// Starts or stops queuing mouse reports; either way what was queued is gone.
void WantMouse(VtInput& input, bool wanted);

// Keys are queued and the picture is on view.
bool KeyQueued(const VtInput& input);
uint8_t TakeKey(VtInput& input);  // only when KeyQueued
std::optional<TermMouseEvent> TakeMouseReport(VtInput& input);

// For an idle wait about to sleep: true when queued input may still concern
// the caller (it arrived, or some was taken, since the last idle wait), so
// the wait must return at once; false when the queue is empty or the caller
// has already passed over it untouched, so the wait may sleep.
bool QueuedInputConcernsCaller(const VtInput& input);
// An idle wait ends: what is queued now has been offered to the caller.
void NoteIdleWaitEnded(VtInput& input);

}  // namespace dd
