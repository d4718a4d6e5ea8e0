// What an ssh session does once its client has a terminal: the code
// prompt, joining the room over the web door, relaying both ways, and the
// last line when it ends.
#include <algorithm>
#include <boost/asio/post.hpp>
#include <cctype>

#include "platform/safe_text.h"
#include "server/ssh_session.h"

namespace dd::server {

namespace asio = boost::asio;

namespace {

constexpr const char* kNeedsTerminal = "Dicedare needs a terminal: connect with ssh -t.";
constexpr const char* kNotACode = "That is not a room code.";
constexpr const char* kServerDown = "The game server is not answering; try again later.";
constexpr const char* kServerFull = "The server is full just now; try again later.";
constexpr const char* kLost = "The connection to the room was lost.";
constexpr auto kCloseGrace = std::chrono::seconds(2);
// A terminal answers its cursor's place at once; one that does not is
// taken for UTF-8, as nearly all are.
constexpr auto kProbeWait = std::chrono::seconds(1);
constexpr size_t kMaxProbeAnswer = 256;
constexpr size_t kMaxLine = 300;

bool Utf8(std::string_view lang) {
  std::string lower(lang);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// A line from the server or about a code, for the user's terminal: no
// control character, and no byte at all above ASCII for a terminal that is
// not UTF-8.
std::string SafeLine(const std::string& text, bool utf8) { return SafeText(text.substr(0, kMaxLine), utf8); }

std::string RefusalLine(const LinkEnd& end, const std::string& code) {
  if (!end.line.empty()) return end.line;
  switch (end.status) {
    case 404:
    case 410: return "There is no room with the code " + code + ".";
    case 429:
    case 503: return kServerFull;
    default: return "The server did not let this connection in (" + std::to_string(end.status) + ").";
  }
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

void SshSession::Say(const std::string& text) { out_ += text; }

void SshSession::BeginShell() {
  const std::string& locale = !lcAll_.empty() ? lcAll_ : !lcCtype_.empty() ? lcCtype_ : lang_;
  if (!pty_) {
    End(kNeedsTerminal, 1);
  } else if (!locale.empty()) {
    viewer_.lang = locale;
    ChooseRoom();
  } else {
    stage_ = Stage::Probe;
    probeDeadline_ = std::chrono::steady_clock::now() + kProbeWait;
    Say(EncodingProbe());
  }
}

// Keys typed before the terminal's answer go on to the prompt.
void SshSession::EndProbe(const std::string& typedAhead) {
  if (stage_ != Stage::Probe) return;
  std::optional<CursorAnswer> answer = FindCursorAnswer(probeAnswer_);
  viewer_.lang = (answer && answer->column > 2) ? "C" : "C.UTF-8";
  probeAnswer_.clear();
  Say(EncodingProbeErased());
  ChooseRoom();
  if (stage_ == Stage::Prompt && !typedAhead.empty()) TakeInput(typedAhead.data(), typedAhead.size());
}

void SshSession::ChooseRoom() {
  if (NamesARoom(user_)) {
    codeByName_ = true;
    EnterCode(user_);
  } else {
    stage_ = Stage::Prompt;
    Say(PromptGreeting() + PromptLine());
  }
}

void SshSession::TakeInput(const char* data, size_t len) {
  std::string_view bytes(data, len);
  if (stage_ == Stage::Probe) {
    probeAnswer_.append(bytes.substr(0, kMaxProbeAnswer));
    std::optional<CursorAnswer> answer = FindCursorAnswer(probeAnswer_);
    if (answer || probeAnswer_.size() >= kMaxProbeAnswer) {
      std::string typedAhead =
          answer ? probeAnswer_.substr(0, answer->begin) + probeAnswer_.substr(answer->end) : probeAnswer_;
      EndProbe(typedAhead);
    }
  } else if (stage_ == Stage::Joined) {
    lastInput_ = std::chrono::steady_clock::now();
    if (link_) link_->SendInput(bytes);  // a flood beyond the queue is dropped
  } else if (stage_ == Stage::Prompt) {
    PromptStep step = FeedPrompt(prompt_, bytes);
    Say(step.echo);
    if (step.result == PromptResult::Entered) EnterCode(Trimmed(step.entered));
    if (step.result == PromptResult::Leave) End("", 0);
  }
  // Keys typed while the room is being joined are not the room's.
}

void SshSession::EnterCode(std::string code) {
  // Codes are written in small letters; a code read out and typed in
  // capitals is the same code.
  std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });
  if (code.empty()) {
    Say(PromptLine());
  } else if (!IsRoomCodeShape(code)) {
    SayAndAskAgain(kNotACode);
  } else {
    Join(code);
  }
}

void SshSession::SayAndAskAgain(const std::string& line) {
  if (codeByName_ || --prompt_.triesLeft <= 0) {
    End(line, 1);
    return;
  }
  stage_ = Stage::Prompt;
  Say(SafeLine(line, Utf8(viewer_.lang)) + "\r\n" + PromptLine());
}

void SshSession::Join(const std::string& code) {
  code_ = code;
  stage_ = Stage::Joining;
  RoomLinkTarget target = web_;
  target.path = "/ws/" + code;  // "new" asks for a new room
  std::weak_ptr<SshSession> weak = weak_from_this();
  RoomLinkHandlers handlers;
  handlers.output = [weak](std::string_view bytes) {
    if (auto self = weak.lock()) self->OnRoomOutput(bytes);
  };
  handlers.note = [weak](const ServerNote& note) {
    if (auto self = weak.lock()) self->OnRoomNote(note);
  };
  handlers.ended = [weak](const LinkEnd& end) {
    if (auto self = weak.lock()) self->OnLinkEnded(end);
  };
  auto link = RoomLink::Make(io_, std::move(handlers));
  link_ = link;
  link->Open(target, HelloMessage(viewer_));
}

void SshSession::DropLink() {
  if (!link_) return;
  link_->Close();
  // It may be calling us: it goes once it has returned.
  asio::post(io_, [old = std::move(link_)] {});
  link_.reset();
}

void SshSession::OnRoomOutput(std::string_view bytes) {
  if (stage_ != Stage::Joined && stage_ != Stage::Joining) return;
  out_.append(bytes);
  mostQueued_ = std::max(mostQueued_, QueuedOutput());
  Flush();
  Arm();
}

void SshSession::OnRoomNote(const ServerNote& note) {
  if (note.kind == ServerNote::Kind::Bye) {
    byeLine_ = note.message;
    return;
  }
  // The room took the viewer in: from here on it is a player's session.
  if (stage_ != Stage::Joining) return;
  stage_ = Stage::Joined;
  welcomed_ = true;
  lastInput_ = std::chrono::steady_clock::now();
  bool utf8 = Utf8(viewer_.lang);
  std::string room = "Room " + SafeLine(note.room, utf8);
  if (!note.link.empty()) room += ": " + SafeLine(note.link, utf8);
  Say(room + "\r\n");
  if (!note.token.empty() && note.token != viewer_.token) {
    std::string token = SafeLine(note.token, utf8);
    Say("To come back to your seat, connect with -o SetEnv=DICEDARE_TOKEN=" + token + "\r\n");
  }
  Flush();
  Arm();
}

void SshSession::OnLinkEnded(const LinkEnd& end) {
  DropLink();
  std::string bye = std::move(byeLine_);
  byeLine_.clear();
  if (stage_ == Stage::Joined) {
    End(bye.empty() ? std::string(kLost) : bye, 0);
  } else if (stage_ != Stage::Joining) {
    return;
  } else if (end.kind == LinkEnd::Kind::Refused) {
    std::string line = RefusalLine(end, code_);
    (end.status == 404 || end.status == 410) ? SayAndAskAgain(line) : End(line, 1);
  } else if (end.kind == LinkEnd::Kind::Unreachable) {
    End(kServerDown, 1);
  } else if (!bye.empty()) {
    SayAndAskAgain(bye);  // turned away before a welcome: most often a code that names no room
  } else {
    End(kLost, 1);
  }
  Flush();
  Arm();
}

void SshSession::End(const std::string& line, int exitStatus) {
  if (stage_ >= Stage::Closing) return;
  DropLink();
  exitStatus_ = exitStatus;
  if (!shell_ || channel_ == nullptr) {
    Teardown();
    return;
  }
  stage_ = Stage::Closing;
  closeDeadline_ = std::chrono::steady_clock::now() + kCloseGrace;
  if (!line.empty()) Say("\r\n" + SafeLine(line, Utf8(viewer_.lang)) + "\r\n");
  Flush();
}

}  // namespace dd::server
