// A stand-in for the room server's web door, for the ssh door's tests: a
// Beast WebSocket server on 127.0.0.1 that knows a few room codes, records
// what each visitor sent, and draws a little text picture back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dd::test {

struct FakeVisit {
  std::string target;              // "/ws/CODE"
  std::string door, secret, peer;  // the X-Dicedare-* headers
  std::vector<std::string> texts;  // text frames, in order
  std::string input;               // binary frames, joined
  size_t inputFrames = 0;
  size_t largestInputFrame = 0;
  size_t sent = 0;  // bytes of output written to it
  bool open = true;
};

class FakeWebDoor {
 public:
  // Rooms with these codes exist; "new" opens one. "silent:CODE" welcomes
  // and then sends nothing, "mute:CODE" takes the upgrade and sends
  // nothing, "gone:CODE" answers the hello with a bye, as for a code the
  // server does not know.
  explicit FakeWebDoor(std::vector<std::string> rooms);
  ~FakeWebDoor();
  FakeWebDoor(const FakeWebDoor&) = delete;
  FakeWebDoor& operator=(const FakeWebDoor&) = delete;

  uint16_t Port() const;
  std::vector<FakeVisit> Visits() const;
  // Polls the visits until pred holds (or the time is up).
  bool WaitFor(const std::function<bool(const std::vector<FakeVisit>&)>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Output for one visit (by index) or all open ones (-1).
  void Send(int visit, const std::string& bytes);
  // Writes bytes to the visit in frames of frameSize, each as soon as the
  // last one is taken, until total bytes are sent.
  void Flood(int visit, size_t total, size_t frameSize);
  // A bye, then the close, for one visit or all.
  void Bye(int visit, const std::string& message);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dd::test
