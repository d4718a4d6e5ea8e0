// The platform of a room's game process: one ordinary game shown on every
// screen of the room, each through its own presenter and paced by its own
// frame acknowledgements, with keys from the screen whose turn it is. The
// server is at the other end of a sequenced-packet socket (room_wire.h);
// it owns the connections, this process owns the game.
#pragma once

#include <time.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/random.h"
#include "platform/room/room_seats.h"
#include "platform/room/room_viewer.h"
#include "platform/room/room_wire.h"
#include "platform/vt/vt_back_end.h"

namespace dd {

class RoomPlatform final : public VtBackEnd {
 public:
  // fd: the room's end of the socket pair; scores: the Top Ten file the
  // room's game keeps; args: its start-up letters.
  RoomPlatform(int fd, std::string scores, std::vector<std::string> args = {});
  ~RoomPlatform() override;
  RoomPlatform(const RoomPlatform&) = delete;
  RoomPlatform& operator=(const RoomPlatform&) = delete;

  void Present() override;
  void DelayMs(uint16_t ms) override;
  ClockTime GetClockTime() override;
  CalendarDate GetCalendarDate() override;
  void ToneOn(uint16_t hz) override;
  void ToneOff() override;
  void Narrate(const std::string& text) override;
  void OfferKeys(const KeyOffer& offer) override;
  void SetTurn(const std::vector<std::string>& players, const std::string& onTurn) override;
  bool PlayedByComputer(const std::string& player) override;
  void SeedRandomFromClock() override;
  uint16_t RandomBelow(uint16_t n) override;
  DisplayCaps QueryDisplay() override;
  void SetBorder(uint8_t colour) override;
  bool MouseReset() override;
  void MouseShow() override {}
  void MouseHide() override {}
  void ConsoleBegin() override;
  void ConsoleSetColours(uint8_t foreground, uint8_t background) override;
  void ConsoleWrite(const std::string& text) override;
  std::string ConsoleReadLine(size_t maxChars) override;
  void ConsoleEnd() override;
  void KeepScreenAtExit(uint8_t rows) override { keptRows_ = rows; }
  std::string GetCurrentDir() override { return "/"; }
  uint8_t ReadShiftState() override { return shiftState_; }
  void WriteShiftState(uint8_t state) override { shiftState_ = state; }
  std::vector<std::string> Arguments() override { return args_; }
  std::string Environment(const std::string& name) override;
  std::optional<std::vector<uint8_t>> ReadFile(const std::string& name, size_t maxBytes) override;
  bool UpdateFile(const std::string& name, size_t maxBytes, const FileUpdate& update, std::string& why) override;
  void ReportError(const std::string& message) override;
  [[noreturn]] void StopProgram(int code) override;
  void SetQuitHandler(QuitHandler handler) override { quitHandler_ = handler; }

  // For the tests: the screens as the room knows them, and one pass of
  // reading the server's messages (waiting up to timeoutMs).
  const std::map<uint32_t, RoomViewer>& Viewers() const { return viewers_; }
  void PumpForTest(int timeoutMs) { Pump(timeoutMs); }
  // Ends the room's process from a signal: SIGTERM, SIGINT, SIGHUP.
  static void CatchSignals();

 private:
  bool Pump(int timeoutMs) override;
  bool PumpFor(const timespec* timeout);
  void WriteOut(std::string_view bytes) override;  // console bytes, to every screen
  TermSize ReportArea() const override { return TermSize{}; }

  void Receive(const WireMessage& message);
  void Join(uint32_t id, const std::string& body);
  void Leave(uint32_t id);
  // A seat asked for, from the page's buttons or the terminal's picker; the
  // reason when the room says no.
  std::string AskSeat(RoomViewer& viewer, PickerAction action, const std::string& cp437);
  bool ScreenWith(std::string_view token) const;
  // Every screen is told the seats, each its own part in them.
  void TellSeats();
  void TakeInput(RoomViewer& viewer, std::string_view bytes);
  // Keys for this screen's picker stay with it; the rest go to the game
  // when the screen may press them now.
  void RouteInput(RoomViewer& viewer, DecodedInput& in);
  void PickerKeyFrom(RoomViewer& viewer, uint8_t key);
  void ExpireViewers();
  static void NoteAnswerWindows(RoomViewer& viewer);
  // Whether this screen's keys and clicks reach the game now.
  bool KeysFrom(const RoomViewer& viewer) const;
  void Send(WireKind kind, uint32_t viewer, std::string_view body);
  void SendText(uint32_t viewer, const std::string& json) { Send(WireKind::Text, viewer, json); }
  // Screens alike that show the same get the same bytes: a frame is
  // presented once for each such group, not once for every screen.
  struct SharedFrame {
    Presenter before;
    TermSize size;
    std::string bytes;
    Presenter after;
  };
  using FrameShare = std::vector<SharedFrame>;
  void SendFrame(RoomViewer& viewer, bool ask, FrameShare* share = nullptr);
  static bool MayGo(RoomViewer& viewer, Clock::time_point now);
  std::string FrameBytes(RoomViewer& viewer, FrameShare* share);
  void PresentMaySkip();
  // The soonest a viewer's open sequence or held-back frame needs a look.
  Clock::time_point NextViewerWake(Clock::time_point now) const;
  [[noreturn]] void ServerGone();

  int fd_;
  std::string scores_;
  std::vector<std::string> args_;
  std::map<uint32_t, RoomViewer> viewers_;
  uint32_t host_ = 0;      // the first screen; 0 until one came
  std::string hostToken_;  // a host that comes back with it is the host again
  RoomSeats seats_;
  bool mouseOn_ = false;
  uint8_t border_ = 0;
  Rng rng_;
  uint8_t shiftState_ = 0;
  int keptRows_ = -1;
  std::vector<std::string> errors_;
  QuitHandler quitHandler_ = nullptr;
  bool stopping_ = false;
};

}  // namespace dd
