/*
 * Decoder output, from fed bytes or an expired wait, passes through QueueDecoded, where two flags
 * decide what joins the queues. Additions and removals are counted, and an idle wait compares
 * those counts with its last snapshot.
 */
#include "platform/vt/vt_input.h"

#include <utility>

namespace dd {

void QueueDecoded(VtInput& input, const DecodedInput& in) {
  if (!input.pictureHidden) {
    input.keys.insert(input.keys.end(), in.keys.begin(), in.keys.end());
    // Dropped keys are not counted, so they cannot wake an idle wait.
    input.arrived += in.keys.size();
  }
  if (!input.mouseWanted) return;
  input.mouse.insert(input.mouse.end(), in.mouse.begin(), in.mouse.end());
  input.arrived += in.mouse.size();
}

std::vector<TermAnswer> FeedInput(VtInput& input, std::string_view bytes, std::chrono::steady_clock::time_point now) {
  DecodedInput in;
  FeedDecoderAt(input.decoder, bytes, now, in);
  QueueDecoded(input, in);
  // QueueDecoded only copied from in, so the answers are still whole to move out.
  return std::move(in.answers);
}

void ExpireInput(VtInput& input, std::chrono::steady_clock::time_point now) {
  DecodedInput in;
  ExpireDecoder(input.decoder, now, in);
  QueueDecoded(input, in);
}

std::optional<std::chrono::steady_clock::time_point> InputDeadline(const VtInput& input) {
  if (!DecoderPending(input.decoder)) return std::nullopt;
  return DecoderDeadline(input.decoder);
}

void WantMouse(VtInput& input, bool wanted) {
  input.mouseWanted = wanted;
  // Discarded reports count as taken, keeping arrived minus taken equal to what is queued.
  input.taken += input.mouse.size();
  input.mouse.clear();
}

bool KeyQueued(const VtInput& input) { return !input.keys.empty() && !input.pictureHidden; }

uint8_t TakeKey(VtInput& input) {
  const uint8_t b = input.keys.front();
  input.keys.pop_front();
  ++input.taken;
  return b;
}

std::optional<TermMouseEvent> TakeMouseReport(VtInput& input) {
  if (input.mouse.empty()) return std::nullopt;
  const TermMouseEvent e = input.mouse.front();
  input.mouse.pop_front();
  ++input.taken;
  return e;
}

bool QueuedInputConcernsCaller(const VtInput& input) {
  if (input.keys.empty() && input.mouse.empty()) return false;
  // Three keys noted at 3/0: untouched, the wait sleeps; one taken makes 3/1, so it returns for
  // the other two.
  return input.arrived != input.arrivedAtIdle || input.taken != input.takenAtIdle;
}

void NoteIdleWaitEnded(VtInput& input) {
  input.arrivedAtIdle = input.arrived;
  input.takenAtIdle = input.taken;
}

}  // namespace dd
