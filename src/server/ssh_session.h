// One ssh connection to the door: libssh's server session and its one
// channel, the code prompt, and the WebSocket that joins it to a room.
//
// Threading: everything runs on the door's one io_context thread. libssh's
// session is non-blocking and driven from there: when Asio reports its
// socket readable (or writable while libssh holds unsent bytes), the session
// polls libssh's event until nothing is left to do, so the edge-triggered
// wake-ups never leave bytes behind. Nothing is freed inside a libssh
// callback: callbacks only note what happened and queue output, and the
// session acts on it once libssh has returned.
#pragma once

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "server/door_messages.h"
#include "server/room_link.h"
#include "server/ssh_code_prompt.h"

namespace dd::server {

using SteadyTime = std::chrono::steady_clock::time_point;

struct SshSessionLimits {
  // From the connection to the room's answer: key exchange, the client's
  // requests and the typing of the code.
  std::chrono::milliseconds login = std::chrono::seconds(60);
  // In a room without a byte from the client.
  std::chrono::milliseconds idle = std::chrono::minutes(30);
  // Output waiting without a byte of it taken by the client: a client that
  // never reads.
  std::chrono::milliseconds stall = std::chrono::seconds(30);
  // Output for the client held at most; beyond it the room's frames are not
  // read, so they wait (and are dropped) in the room's own queue.
  size_t queuedOutput = 256 * 1024;
};

class SshSession : public std::enable_shared_from_this<SshSession> {
 public:
  enum class Stage { Requests, Probe, Prompt, Joining, Joined, Closing, Done };

  // Takes the accepted connection; gone is called (later, from the
  // io_context) when the session has ended and may be forgotten.
  static std::shared_ptr<SshSession> Start(boost::asio::io_context& io, ssh_bind bind,
                                           boost::asio::ip::tcp::socket socket, const RoomLinkTarget& web,
                                           const SshSessionLimits& limits, std::function<void(SshSession*)> gone);
  SshSession(boost::asio::io_context& io, boost::asio::ip::tcp::socket socket, const RoomLinkTarget& web,
             const SshSessionLimits& limits, std::function<void(SshSession*)> gone);
  ~SshSession();
  SshSession(const SshSession&) = delete;
  SshSession& operator=(const SshSession&) = delete;

  // Ends the session when one of its deadlines has passed.
  void Sweep(SteadyTime now);
  // Ends the session with a line for the user (the server is stopping).
  void Stop(const std::string& line);
  // Ends it at once, without a last line (the door is going).
  void Abandon() { Teardown(); }
  size_t QueuedOutput() const { return out_.size() - head_; }
  // The most output it has held for its client at one time.
  size_t MostQueued() const { return mostQueued_; }
  Stage CurrentStage() const { return stage_; }
  const std::string& Peer() const { return web_.peer; }

  // libssh's callbacks, in ssh_session_callbacks.cpp.
  struct Callbacks;
  friend struct Callbacks;

 private:
  bool Accept(ssh_bind bind);
  void InstallCallbacks();
  void Pump();
  void PumpLibssh(bool& more);
  void Arm();
  void Flush();
  void FinishClosing();
  void Teardown();

  void BeginShell();
  void EndProbe(const std::string& typedAhead);
  void ChooseRoom();
  void TakeInput(const char* data, size_t len);
  void EnterCode(std::string code);
  void Join(const std::string& code);
  void OnRoomOutput(std::string_view bytes);
  void OnRoomNote(const ServerNote& note);
  void OnLinkEnded(const LinkEnd& end);
  void SayAndAskAgain(const std::string& line);
  void DropLink();
  void End(const std::string& line, int exitStatus);
  void Say(const std::string& text);

  boost::asio::io_context& io_;
  boost::asio::ip::tcp::socket socket_;
  RoomLinkTarget web_;
  SshSessionLimits limits_;
  std::function<void(SshSession*)> gone_;

  ssh_session ssh_ = nullptr;
  ssh_event event_ = nullptr;
  ssh_channel channel_ = nullptr;
  ssh_server_callbacks_struct serverCallbacks_{};
  ssh_channel_callbacks_struct channelCallbacks_{};
  bool inLibssh_ = false, teardownWanted_ = false, libsshOwnsFd_ = false;
  bool readWait_ = false, writeWait_ = false;

  Stage stage_ = Stage::Requests;
  std::string user_;
  bool pty_ = false, shell_ = false, codeByName_ = false;
  ViewerTerminal viewer_;
  std::string lcAll_, lcCtype_, lang_;
  CodePrompt prompt_;
  std::string probeAnswer_;
  std::string code_;
  std::shared_ptr<RoomLink> link_;
  std::string byeLine_;
  bool welcomed_ = false;

  std::string out_;  // for the channel; bytes before head_ are sent
  size_t head_ = 0;
  size_t mostQueued_ = 0;
  int exitStatus_ = 0;
  bool channelClosed_ = false;

  SteadyTime loginDeadline_, lastInput_, lastOutputTaken_, closeDeadline_, probeDeadline_;
};

}  // namespace dd::server
