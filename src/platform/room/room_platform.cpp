/*
 * Runs one game for several screens over a single socket to a server. PumpFor waits for a message,
 * a signal or a screen's next deadline; Receive hands messages on to joining, leaving, seat
 * requests or TakeInput, whose keys go to that screen's seat picker or, if it may press, to the
 * game. Outward, Present and PresentMaySkip turn the shared picture into bytes for each screen,
 * and Send wraps them for the socket. Changes to the viewers, seats or turn end in TellSeats.
 * While console_ is set no picture goes out, only console output.
 */
#include "platform/room/room_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/local_time.h"
#include "platform/safe_text.h"
#include "platform/screen/cp437.h"
#include "platform/screen/screen.h"
#include "platform/terminal/files.h"

namespace dd {

namespace {

constexpr int kDirectColours = 16777216;
// Terminal modes: 1000 reports button presses and releases, 1006 has them sent in the SGR form.
// Switching off goes in reverse order.
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1000l";

// Written by the signal handler, read by PumpFor. It is -1 until CatchSignals makes the pipe, and
// poll skips negative descriptors.
int signalPipe[2] = {-1, -1};

// Runs inside a signal handler, so it only writes the signal's number as one byte; PumpFor does
// the real work later. errno is put back because the interrupted code may be about to read it.
void NoteSignal(int signal) {
  const int saved = errno;
  const auto byte = static_cast<char>(signal);
  if (write(signalPipe[1], &byte, 1) < 0) {
    // Full: a signal is already waiting to be seen.
  }
  errno = saved;
}

std::string Utf8Of(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) out += Cp437Utf8(static_cast<uint8_t>(c));
  return out;
}

}  // namespace

void RoomPlatform::CatchSignals() {
  // The pipe is made only once, however often this is called. It is non-blocking, so a full pipe
  // cannot hang the handler.
  if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
  // A send or write whose other end is closed then fails with an error instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);
}

RoomPlatform::RoomPlatform(int fd, std::string scores, std::vector<std::string> args)
    : fd_(fd), scores_(std::move(scores)), args_(std::move(args)) {}

RoomPlatform::~RoomPlatform() = default;

// ---------------------------------------------------------------- to the server

void RoomPlatform::Send(WireKind kind, uint32_t viewer, std::string_view body) {
  // Long output goes in pieces; every piece is a message of its own.
  size_t at = 0;
  // The test comes last so that an empty body still goes out as one message.
  do {
    const size_t n = std::min(body.size() - at, kWireMax - kWireHeader);
    const std::string datagram = EncodeWire(WireMessage{kind, viewer, std::string(body.substr(at, n))});
    for (;;) {
      if (send(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL) >= 0) break;
      if (errno == EINTR) continue;
      // No room in the socket: wait up to 100 ms for some, then try the same piece again, so that
      // no part of a screen's output is lost.
      if (errno == EAGAIN || errno == ENOBUFS) {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      // StopProgram and ServerGone set stopping_ before they do anything else, so a send that
      // fails during the farewell just returns instead of starting the stop again.
      if (!stopping_) ServerGone();
      return;
    }
    at += n;
  } while (at < body.size());
}

void RoomPlatform::ServerGone() {
  // Nobody is left to see the game: it ends as on a hang-up, so a Top Ten
  // that is due is saved.
  stopping_ = true;
  // The game's handler goes first, while everything still stands. If it returns, the program ends
  // here with 128 + 1 = 129.
  if (quitHandler_ != nullptr) quitHandler_(SIGHUP);
  StopProgram(128 + SIGHUP);
}

// ---------------------------------------------------------------- from the server

bool RoomPlatform::Pump(int timeoutMs) {
  // A negative timeout waits without limit, though a viewer's deadline still wakes it.
  if (timeoutMs < 0) return PumpFor(nullptr);
  const timespec timeout{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
  return PumpFor(&timeout);
}

bool RoomPlatform::PumpFor(const timespec* timeout) {
  const Clock::time_point now = Clock::now();
  const Clock::time_point wake = NextViewerWake(now);
  timespec soon{};
  if (wake != Clock::time_point::max()) {
    // A deadline already past becomes a wait of zero; ppoll refuses a negative one.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(wake - now, Clock::duration(0)));
    soon = timespec{static_cast<time_t>(ns.count() / 1000000000), static_cast<long>(ns.count() % 1000000000)};
    // The shorter wait wins. A null timeout has no end, so any viewer deadline is shorter;
    // nanoseconds count only when the seconds are equal.
    if (timeout == nullptr || timeout->tv_sec > soon.tv_sec ||
        (timeout->tv_sec == soon.tv_sec && timeout->tv_nsec > soon.tv_nsec)) {
      timeout = &soon;
    }
  }
  pollfd fds[2] = {{fd_, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
  const int n = ppoll(fds, 2, timeout, nullptr);
  // Signals are looked at before messages, so a request to end does not wait behind a long queue.
  // This is ordinary code, not the signal handler, so the quit handler is free to save files.
  // SIGTERM, 15, gives exit code 143.
  if (n > 0 && (fds[1].revents & POLLIN) != 0) {
    char s = 0;
    if (read(signalPipe[0], &s, 1) == 1) {
      stopping_ = true;
      if (quitHandler_ != nullptr) quitHandler_(s);
      StopProgram(128 + s);
    }
  }
  // Hang-ups and errors count too, so that recv is called and reports the closed socket.
  if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    std::string datagram(kWireMax, '\0');
    // One wake-up may stand for several messages, so the socket is read until it would block.
    for (;;) {
      const ssize_t got = recv(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // Zero means that the server closed its end, a negative count some other failure. ServerGone
      // ends the process, so got is positive below.
      if (got <= 0) ServerGone();
      WireMessage message;
      if (DecodeWire(std::string_view(datagram.data(), static_cast<size_t>(got)), message)) Receive(message);
    }
  }
  // Runs after a plain timeout too, since the wait may have been cut short for a viewer's
  // deadline.
  ExpireViewers();
  return n < 0 && errno == EINTR;
}

void RoomPlatform::Receive(const WireMessage& message) {
  // Join comes before the lookup because it brings an id that need not be in the map yet. Other
  // messages for an unknown id are dropped.
  if (message.kind == WireKind::Join) {
    Join(message.viewer, message.body);
    return;
  }
  const auto it = viewers_.find(message.viewer);
  if (it == viewers_.end()) return;
  RoomViewer& viewer = it->second;
  switch (message.kind) {
    case WireKind::Input: TakeInput(viewer, message.body); break;
    case WireKind::Resize: {
      // Only the size is taken from the message; the rest of the viewer's hello stays as it was.
      ViewerHello hello = viewer.hello;
      const ViewerHello sized = ReadHello(message.body);
      hello.size = sized.size;
      SetUpViewer(viewer, hello);
      if (!console_) SendFrame(viewer, false);
      break;
    }
    // Leave erases the map entry, so viewer must not be used after this call.
    case WireKind::Leave: Leave(message.viewer); break;
    case WireKind::Claim: AskSeat(viewer, PickerAction::Take, DecodeTypedLine(message.body, 20)); break;
    case WireKind::ToComputer: AskSeat(viewer, PickerAction::ToComputer, DecodeTypedLine(message.body, 20)); break;
    default: break;
  }
}

void RoomPlatform::Join(uint32_t id, const std::string& body) {
  RoomViewer& viewer = viewers_[id];
  // An id that is already in the map starts over, with nothing left of its old state.
  viewer = RoomViewer{};
  viewer.id = id;
  SetUpViewer(viewer, ReadHello(body));
  const auto fields = ReadFields(body);
  const auto field = [&](const char* key) {
    const auto f = fields.find(key);
    return f == fields.end() ? std::string() : f->second;
  };
  // A token the room gave out comes back with its seat (or as the host);
  // any other, from another room say, counts for nothing.
  const std::string given = field("token");
  const bool known = !given.empty() && (given == hostToken_ || SeatOf(seats_, given) != nullptr);
  viewer.token = known ? given : field("fresh");
  ReturnSeat(seats_, viewer.token);
  // The first token seen becomes the host's, and Leave does not clear it. A screen that comes back
  // with it therefore takes host_ over again, even if another screen stood in meanwhile. An empty
  // token never matches, but any screen becomes host while there is none.
  if (hostToken_.empty()) hostToken_ = viewer.token;
  if (host_ == 0 || (!viewer.token.empty() && viewer.token == hostToken_)) host_ = id;
  Send(WireKind::Welcome, id,
       WriteField("host", id == host_ ? "1" : "0") + WriteField("token", viewer.token) +
           WriteField("leave", ViewerLeaveBytes()));
  std::string first = ViewerEnterBytes();
  // MouseReset told only the screens present at the time, so a later one is told here.
  if (mouseOn_) first += kMouseOn;
  Send(WireKind::Output, id, first);
  // The whole picture at once, whatever the game is doing.
  if (!console_) SendFrame(viewer, false);
  TellSeats();
}

void RoomPlatform::Leave(uint32_t id) {
  viewers_.erase(id);
  // The session's questions go to the screen that has been here longest.
  if (id == host_) host_ = viewers_.empty() ? 0 : viewers_.begin()->first;
  TellSeats();
}

// Returns the reason the seat functions wrote, or an empty string if they wrote none; the picker
// shows it as its note.
std::string RoomPlatform::AskSeat(RoomViewer& viewer, PickerAction action, const std::string& cp437) {
  std::string why;
  const TokenHere here = [this](std::string_view t) { return ScreenWith(t); };
  const bool byHost = viewer.id == host_;
  if (action == PickerAction::ToComputer) {
    GiveSeatToComputer(seats_, cp437, byHost, here, why);
  } else {
    ClaimSeat(seats_, cp437, viewer.token, byHost, here, why);
  }
  TellSeats();
  return why;
}

bool RoomPlatform::ScreenWith(std::string_view token) const {
  return std::any_of(viewers_.begin(), viewers_.end(), [&](const auto& v) { return v.second.token == token; });
}

void RoomPlatform::TellSeats() {
  const dd::TokenHere here = [this](std::string_view t) { return ScreenWith(t); };
  for (auto& [id, viewer] : viewers_) {
    // Each screen gets a text of its own, because the list is built for its token and for whether
    // it is the host.
    SendText(id, SeatsJson(seats_, viewer.token, id == host_, here));
    // The picker's rows come from the same seats, so an open one is drawn again at once.
    if (viewer.picker.open && !console_) SendFrame(viewer, false);
  }
}

bool RoomPlatform::PlayedByComputer(const std::string& player) { return dd::PlayedByComputer(seats_, player); }

void RoomPlatform::SetTurn(const std::vector<std::string>& players, const std::string& onTurn) {
  SetPlayers(seats_, players);
  seats_.onTurn = onTurn;
  TellSeats();
}

void RoomPlatform::TakeInput(RoomViewer& viewer, std::string_view bytes) {
  DecodedInput in;
  const Clock::time_point now = Clock::now();
  FeedDecoderAt(viewer.decoder, bytes, now, in);
  bool answered = false;
  for (const TermAnswer& a : in.answers) {
    // SendFrame puts a request for this answer behind a frame's bytes, so the answer shows that
    // the screen has worked through them.
    if (a.kind != TermAnswer::Kind::DeviceAttributes) continue;
    viewer.acks.Answered(now);
    answered = true;
  }
  NoteAnswerWindows(viewer);
  // The answer may have made room, so a frame skipped while the screen was busy goes now and not
  // at the next wake-up.
  if (answered && viewer.owed && !console_) SendFrame(viewer, true);
  RouteInput(viewer, in);
}

void RoomPlatform::RouteInput(RoomViewer& viewer, DecodedInput& in) {
  // Remembered because a key in this batch may close the picker; the clicks that came with it are
  // still kept from the game.
  const bool pickerWasOpen = viewer.picker.open;
  DecodedInput game;
  for (size_t i = 0; i < in.keys.size(); ++i) {
    // A 0 with a byte after it is an extended key: 0, 72 becomes 200. Both bytes go the same way,
    // to the picker or to the game. A 0 at the very end is taken as a plain key.
    const bool extended = in.keys[i] == 0 && i + 1 < in.keys.size();
    const auto key = static_cast<uint8_t>(extended ? 128 + in.keys[i + 1] : in.keys[i]);
    if (viewer.picker.open || key == kPickerKey || key == kPickerAltKey) {
      PickerKeyFrom(viewer, key);
    } else {
      game.keys.push_back(in.keys[i]);
      if (extended) game.keys.push_back(in.keys[i + 1]);
    }
    if (extended) ++i;
  }
  // Clicks while the picker is up are the picker's, and it takes none.
  if (!pickerWasOpen && !viewer.picker.open) game.mouse = std::move(in.mouse);
  // A screen too small for the picture shows a note instead: its keys are not for the game.
  const TermSize size = viewer.hello.size;
  // Checked after the picker has had its keys, so a screen that may not press for the game can
  // still open the picker.
  if (!KeysFrom(viewer) || size.rows < kScreenRows || size.cols < kScreenCols) return;
  std::erase_if(game.mouse, [&](TermMouseEvent& e) { return !OnPicture(viewer, e); });
  TakeDecoded(game);
}

void RoomPlatform::PickerKeyFrom(RoomViewer& viewer, uint8_t key) {
  // The line console has the whole screen; the picker waits for the picture.
  if (console_) return;
  const TokenHere here = [this](std::string_view t) { return ScreenWith(t); };
  // The key that opens the picker is used up by that and is not also read as a command in it.
  if (!viewer.picker.open) {
    TogglePicker(viewer.picker);
    SendFrame(viewer, false);
    return;
  }
  const std::vector<PickerRow> rows = PickerRows(seats_, viewer.token, here);
  const PickerStep step = PickerKey(viewer.picker, rows, viewer.id == host_, key);
  // AskSeat already redraws an open picker through TellSeats, but before the note is stored, so
  // only a later frame can show the note.
  if (step.action != PickerAction::None) { viewer.picker.note = AskSeat(viewer, step.action, step.name); }
  if (step.redraw) SendFrame(viewer, false);
}

void RoomPlatform::ExpireViewers() {
  const Clock::time_point now = Clock::now();
  for (auto& [id, viewer] : viewers_) {
    // The rest of a begun sequence did not come in time; whatever keys the decoder makes of it
    // take the usual route.
    if (DecoderPending(viewer.decoder) && now >= DecoderDeadline(viewer.decoder)) {
      DecodedInput in;
      ExpireDecoder(viewer.decoder, now, in);
      RouteInput(viewer, in);
    }
    if (viewer.owed && !console_ && MayGo(viewer, now)) SendFrame(viewer, true);
  }
}

RoomPlatform::Clock::time_point RoomPlatform::NextViewerWake(Clock::time_point now) const {
  // Stays at max when no viewer has a deadline, which PumpFor takes as no limit of its own.
  Clock::time_point wake = Clock::time_point::max();
  for (const auto& [id, viewer] : viewers_) {
    if (DecoderPending(viewer.decoder)) wake = std::min(wake, DecoderDeadline(viewer.decoder));
    if (viewer.owed) wake = std::min(wake, viewer.acks.NextChange(now));
  }
  return wake;
}

// While the screen owes an answer, a sequence it started waits for its rest.
void RoomPlatform::NoteAnswerWindows(RoomViewer& viewer) {
  viewer.decoder.answerHoldUntil = viewer.acks.HoldInputUntil();
  viewer.decoder.lateAnswersUntil = viewer.acks.LateAnswersUntil();
}

bool RoomPlatform::KeysFrom(const RoomViewer& viewer) const {
  return MayPress(seats_, viewer.token, viewer.id == host_, [this](std::string_view t) { return ScreenWith(t); });
}

// ---------------------------------------------------------------- pictures

void RoomPlatform::SendFrame(RoomViewer& viewer, bool ask, FrameShare* share) {
  // Cleared before the test for empty bytes: a screen that already shows the picture is owed
  // nothing either.
  viewer.owed = false;
  // This moves the viewer's presenter on to the new picture, so the bytes must be sent; dropping
  // them would leave it ahead of the real screen.
  std::string bytes = FrameBytes(viewer, share);
  if (bytes.empty()) return;
  const Clock::time_point now = Clock::now();
  if (ask && viewer.acks.ShouldAsk(now)) {
    // Noted before the request is added, so the size is that of the picture alone.
    viewer.acks.Asked(now, static_cast<double>(bytes.size()));
    NoteAnswerWindows(viewer);
    bytes += kDeviceAttributesRequest;
  }
  Send(WireKind::Output, viewer.id, bytes);
}

// Where the game waits: every screen is sent the picture whole.
void RoomPlatform::Present() {
  if (console_) return;
  UpdateBlink(Clock::now());
  // Lasts for this pass only: screens of the same size whose presenters are in the same state
  // reuse one set of bytes.
  FrameShare share;
  for (auto& [id, viewer] : viewers_) SendFrame(viewer, false, &share);
}

// A frame of an animation: a screen still busy with an earlier one skips it.
void RoomPlatform::PresentMaySkip() {
  if (console_) return;
  const Clock::time_point now = Clock::now();
  UpdateBlink(now);
  FrameShare share;
  for (auto& [id, viewer] : viewers_) {
    if (MayGo(viewer, now)) {
      SendFrame(viewer, true, &share);
    } else {
      // Only a flag is kept, not the frame. What goes later is drawn from the picture as it is
      // then, so several skipped frames become one.
      viewer.owed = true;
    }
    NoteAnswerWindows(viewer);
  }
}

void RoomPlatform::DelayMs(uint16_t ms) {
  // A wait of zero leaves the schedule untouched and shows nothing.
  if (ms == 0) return;
  const Clock::time_point start = Clock::now();
  // Counted from the previous deadline while a run goes on: if that was at 50 ms and drawing took
  // until 53, a wait of 20 ends at 70, not 73.
  const Clock::time_point deadline = AtInstant(pacing_.Deadline(InstantOf(start), ms));
  // Comes before the early return, so input and signals are seen even while the game is behind.
  Pump(0);
  if (deadline <= start) return;  // behind the schedule: this frame is left out
  PresentMaySkip();
  // A message or a viewer's deadline can end PumpFor early, so it is called again for the time
  // that is left.
  for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
    const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    PumpFor(&timeout);
  }
}

DisplayCaps RoomPlatform::QueryDisplay() { return DisplayCaps{.colours = kDirectColours, .noColor = false}; }

void RoomPlatform::SetBorder(uint8_t colour) { border_ = colour & 15; }

bool RoomPlatform::MouseReset() {
  // The modes are sent once; later calls only start the mouse state again.
  if (!mouseOn_) {
    mouseOn_ = true;
    for (auto& [id, viewer] : viewers_) Send(WireKind::Output, id, kMouseOn);
  }
  StartMouse();
  return true;
}

// ---------------------------------------------------------------- sound and words, for the pages

void RoomPlatform::ToneOn(uint16_t hz) { SendText(0, "{\"t\":\"tone\",\"hz\":" + std::to_string(hz) + "}"); }

// Silence is a tone of 0 Hz, not a message of its own kind.
void RoomPlatform::ToneOff() { SendText(0, "{\"t\":\"tone\",\"hz\":0}"); }

void RoomPlatform::Narrate(const std::string& text) {
  SendText(0, "{\"t\":\"say\",\"text\":" + JsonString(text) + "}");
}

void RoomPlatform::OfferKeys(const KeyOffer& offer) {
  std::string keys;
  for (const OfferedKey& k : offer.keys) {
    const std::string bytes = KeyBytes(k.key);
    // A key without a byte form could not be sent back by a button, so it is left out. The comma
    // depends on what has been written, not on the position, so a skipped first key leaves none at
    // the front.
    if (bytes.empty()) continue;
    if (!keys.empty()) keys += ',';
    keys += '[';
    keys += JsonString(Utf8Of(k.label));
    keys += ',';
    keys += JsonString(bytes);
    keys += ']';
  }
  SendText(0, "{\"t\":\"keys\",\"keys\":[" + keys + "],\"typing\":" + (offer.typing ? "true" : "false") +
                  ",\"text\":" + JsonString(Utf8Of(offer.text)) + "}");
}

// ---------------------------------------------------------------- console

void RoomPlatform::ConsoleBegin() {
  if (console_) return;
  console_ = true;
  // Mouse reports off, then plain attributes, cursor home, screen cleared, and the default cursor
  // shown.
  WriteOut(std::string(mouseOn_ ? kMouseOff : "") + "\x1b[0m\x1b[H\x1b[2J\x1b[0 q\x1b[?25h");
}

void RoomPlatform::ConsoleSetColours(uint8_t foreground, uint8_t background) {
  for (auto& [id, viewer] : viewers_) {
    // The same colours may need other bytes on each screen, depending on its colour mode.
    Send(WireKind::Output, id, SgrForColours(foreground, background, viewer.presenter.mode));
  }
}

void RoomPlatform::ConsoleWrite(const std::string& text) {
  for (auto& [id, viewer] : viewers_) Send(WireKind::Output, id, ViewerText(viewer, text));
}

void RoomPlatform::WriteOut(std::string_view bytes) {
  for (auto& [id, viewer] : viewers_) Send(WireKind::Output, id, ViewerBytes(viewer, bytes));
}

std::string RoomPlatform::ConsoleReadLine(size_t maxChars) { return ReadLineOfKeys(maxChars); }

void RoomPlatform::ConsoleEnd() {
  if (!console_) return;
  // Must be cleared before Present, which does nothing while it is set.
  console_ = false;
  WriteOut(std::string("\x1b[0m") + (mouseOn_ ? kMouseOn : ""));
  // The console has overwritten the picture, so the presenters' record of what is on the screens
  // no longer holds; the next frame must not build on it.
  for (auto& [id, viewer] : viewers_) InvalidatePresenter(viewer.presenter);
  Present();
}

// ---------------------------------------------------------------- machine

ClockTime RoomPlatform::GetClockTime() { return LocalClockTime(); }

CalendarDate RoomPlatform::GetCalendarDate() { return LocalCalendarDate(); }

void RoomPlatform::SeedRandomFromClock() { rng_.Seed(ClockSeed()); }

uint16_t RoomPlatform::RandomBelow(uint16_t n) { return rng_.Below(n); }

// The room's Top Ten is the server's one file; nothing else of the
// server's environment is the game's business.
std::string RoomPlatform::Environment(const std::string& name) {
  return name == "DICEDARE_SCORES" ? scores_ : std::string();
}

std::optional<std::vector<uint8_t>> RoomPlatform::ReadFile(const std::string& name, size_t maxBytes) {
  return ReadWholeFile(name, maxBytes);
}

bool RoomPlatform::UpdateFile(const std::string& name, size_t maxBytes, const FileUpdate& update, std::string& why) {
  return UpdateWholeFile(name, maxBytes, update, why);
}

// Kept until StopProgram, which puts the first one in the farewell message and all of them on
// standard error.
void RoomPlatform::ReportError(const std::string& message) { errors_.push_back(message); }

void RoomPlatform::StopProgram(int code) {
  stopping_ = true;
  // Otherwise a tone still sounding would have nothing to end it.
  ToneOff();
  for (auto& [id, viewer] : viewers_) {
    std::string last = ViewerLeaveBytes();
    // A negative count keeps nothing. Otherwise the rows are drawn after the leave bytes, so that
    // they land on the screen the viewer returns to.
    if (keptRows_ >= 0) {
      last +=
          "\x1b[H\x1b[2J" + RenderPageLines(video.pages[0], keptRows_, viewer.presenter.mode, *viewer.presenter.glyphs);
    }
    Send(WireKind::Output, id, last);
  }
  std::string line = "The game has ended.";
  if (!errors_.empty()) line = SafeText(errors_.front());
  Send(WireKind::Bye, 0, line);
  // The server's log: what went wrong, never as controls.
  for (const std::string& e : errors_) std::fprintf(stderr, "dicedare room: %s\n", SafeText(e).c_str());
  std::fflush(stderr);
  close(fd_);
  // exit does not unwind the stack: the callers' local objects are not destroyed, so nothing that
  // must happen may be left to their destructors.
  std::exit(code);
}

}  // namespace dd
