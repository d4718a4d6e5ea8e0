// The room's back end with the test as its server, at the other end of a
// socket pair: each screen is presented on its own terms and paced by its
// own answers; keys come through each screen's own decoder.
#include "platform/room/room_platform.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/platform.h"
#include "platform/room/room_viewer.h"
#include "platform/room/room_wire.h"
#include "platform/screen/screen.h"

namespace dd {
namespace {

using namespace std::chrono_literals;

// The server's end: joins screens, records what each is sent, and answers
// the frame questions of the screens told to answer.
class FakeServer {
 public:
  FakeServer() {
    socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds_);
    room_ = std::make_unique<RoomPlatform>(fds_[1], "/nonexistent/DCDARE.SCR");
    reader_ = std::thread([this] { ReadAll(); });
  }
  ~FakeServer() {
    stop_ = true;
    shutdown(fds_[0], SHUT_RDWR);
    reader_.join();
    close(fds_[0]);
  }
  void Send(WireKind kind, uint32_t viewer, const std::string& body) {
    const std::string d = EncodeWire(WireMessage{kind, viewer, body});
    ASSERT_EQ(send(fds_[0], d.data(), d.size(), 0), static_cast<ssize_t>(d.size()));
  }
  void Join(uint32_t viewer, const ViewerHello& hello) { Send(WireKind::Join, viewer, WriteHello(hello)); }
  // Lets the room read what was sent to it.
  void Settle() {
    for (int i = 0; i < 5; ++i) room_->PumpForTest(10);
  }
  std::string OutputOf(uint32_t viewer) {
    std::lock_guard lock(mutex_);
    return output_[viewer];
  }
  std::string WelcomeOf(uint32_t viewer) {
    std::lock_guard lock(mutex_);
    return welcome_[viewer];
  }
  int FramesAsked(uint32_t viewer) {
    std::lock_guard lock(mutex_);
    return asked_[viewer];
  }
  int Frames(uint32_t viewer) {
    std::lock_guard lock(mutex_);
    return frames_[viewer];
  }
  // The viewer's terminal answers each question, after a while (a slow link).
  void Answers(uint32_t viewer, std::chrono::milliseconds after = 0ms) {
    std::lock_guard lock(mutex_);
    answering_[viewer] = true;
    delay_[viewer] = after;
  }
  RoomPlatform& room() { return *room_; }

 private:
  void ReadAll() {
    std::string buf(kWireMax, '\0');
    while (!stop_) {
      SendDueAnswers();
      pollfd p{fds_[0], POLLIN, 0};
      if (poll(&p, 1, 2) <= 0) continue;
      const ssize_t n = recv(fds_[0], buf.data(), buf.size(), 0);
      if (n <= 0) return;
      WireMessage m;
      if (!DecodeWire(std::string_view(buf.data(), static_cast<size_t>(n)), m)) continue;
      std::lock_guard lock(mutex_);
      if (m.kind == WireKind::Welcome) welcome_[m.viewer] = m.body;
      if (m.kind != WireKind::Output) continue;
      output_[m.viewer] += m.body;
      ++frames_[m.viewer];
      if (m.body.find(kDeviceAttributesRequest) == std::string::npos) continue;
      ++asked_[m.viewer];
      if (answering_[m.viewer]) due_.emplace(std::chrono::steady_clock::now() + delay_[m.viewer], m.viewer);
    }
  }
  void SendDueAnswers() {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    while (!due_.empty() && due_.begin()->first <= now) {
      const std::string answer = EncodeWire(WireMessage{WireKind::Input, due_.begin()->second, "\x1b[?62;22c"});
      send(fds_[0], answer.data(), answer.size(), MSG_NOSIGNAL);
      due_.erase(due_.begin());
    }
  }

  int fds_[2] = {-1, -1};
  std::unique_ptr<RoomPlatform> room_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<uint32_t, std::string> output_, welcome_;
  std::map<uint32_t, int> asked_, frames_;
  std::map<uint32_t, bool> answering_;
  std::map<uint32_t, std::chrono::milliseconds> delay_;
  std::multimap<std::chrono::steady_clock::time_point, uint32_t> due_;  // answers, by when they are sent
};

ViewerHello Terminal(int cols, int rows, std::string lang = "C.UTF-8", std::string term = "xterm-256color") {
  ViewerHello h;
  h.term = std::move(term);
  h.lang = std::move(lang);
  h.size = TermSize{rows, cols};
  return h;
}

class RoomPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVideoMemory();
    SetPlatform(&server.room());
  }
  void TearDown() override { SetPlatform(nullptr); }
  // The keys that reached the game, taken.
  std::string Keys() {
    std::string k;
    while (server.room().KeyWaiting()) k += static_cast<char>(server.room().ReadKeyByte());
    return k;
  }
  FakeServer server;
};

TEST_F(RoomPlatformTest, EachScreenIsDrawnForItsOwnTerminalAndTheFirstIsTheHost) {
  server.Join(1, Terminal(80, 25));
  server.Join(2, Terminal(100, 31, "C", "vt100"));
  server.Settle();
  WriteAt(1, 1, 0x1F, "\xC9\xCD Dicedare");  // a frame's corner and line, then text
  server.room().Present();
  std::this_thread::sleep_for(50ms);
  EXPECT_NE(server.WelcomeOf(1).find("host=1"), std::string::npos);
  EXPECT_NE(server.WelcomeOf(2).find("host=0"), std::string::npos);
  const std::string wide = server.OutputOf(1);
  const std::string plain = server.OutputOf(2);
  EXPECT_NE(wide.find("\xE2\x95\x94\xE2\x95\x90 Dicedare"), std::string::npos);  // UTF-8 frame glyphs
  // Not UTF-8: the line-drawing set, and no byte from 0x80 on.
  EXPECT_NE(plain.find("Dicedare"), std::string::npos);
  EXPECT_NE(plain.find("\x1b(0"), std::string::npos);
  EXPECT_EQ(plain.find_first_of(std::string("\x80\xff", 2)), std::string::npos);
  for (const char c : plain) EXPECT_LT(static_cast<uint8_t>(c), 0x80);
  // Centred in the larger one: the picture starts at row 4, column 11.
  EXPECT_NE(plain.find("\x1b[4;11H"), std::string::npos) << plain;
}

TEST_F(RoomPlatformTest, KeysAndClicksComeThroughEachScreensOwnDecoder) {
  server.Join(1, Terminal(100, 31));  // the host
  server.Join(2, Terminal(80, 25));
  server.Settle();
  ASSERT_TRUE(server.room().MouseReset());
  // An arrow cut in two, and between its halves a key from a screen that
  // only watches: each screen's bytes are decoded on their own, and the
  // watcher's key reaches nothing.
  server.Send(WireKind::Input, 1, "\x1b[");
  server.Send(WireKind::Input, 2, "x");
  server.Send(WireKind::Input, 1, "A");
  server.Settle();
  std::vector<uint8_t> keys;
  while (server.room().KeyWaiting()) keys.push_back(server.room().ReadKeyByte());
  EXPECT_EQ(keys, (std::vector<uint8_t>{0, 72}));
  // A click on the larger terminal's cell 11,4 is the picture's top left.
  server.Send(WireKind::Input, 1, "\x1b[<0;11;4M");
  server.Settle();
  const MouseReading r = server.room().MouseRead();
  EXPECT_EQ(r.buttons, 1);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  // Outside the picture: nothing.
  server.Send(WireKind::Input, 1, "\x1b[<0;11;4m\x1b[<0;2;2M");
  server.Settle();
  EXPECT_EQ(server.room().MouseRead().buttons, 0);
}

TEST_F(RoomPlatformTest, AHostTooSmallForThePictureSeesTheNoteAndItsKeysWait) {
  server.Join(1, Terminal(60, 20));
  server.Settle();
  server.room().Present();
  server.Send(WireKind::Input, 1, "y");
  server.Settle();
  EXPECT_FALSE(server.room().KeyWaiting());
  std::this_thread::sleep_for(50ms);
  EXPECT_NE(server.OutputOf(1).find("80x25"), std::string::npos) << server.OutputOf(1);
  server.Send(WireKind::Resize, 1, "cols=80\nrows=25\n");
  server.Send(WireKind::Input, 1, "y");
  server.Settle();
  EXPECT_TRUE(server.room().KeyWaiting());
}

TEST_F(RoomPlatformTest, ASlowScreenSkipsOnlyItsOwnFramesAndGetsTheLastPicture) {
  server.Join(1, Terminal(80, 25));
  server.Join(2, Terminal(80, 25));
  server.Answers(1);
  server.Answers(2, 150ms);  // the second is far away
  server.Settle();
  // Long enough for each screen's answers to teach how far it is.
  for (int i = 0; i < 60; ++i) {
    WriteAt(1, 1, 0x07, std::string(9, static_cast<char>('A' + i % 26)));
    server.room().DelayMs(20);
  }
  const int fastBefore = server.Frames(1);
  const int slowBefore = server.Frames(2);
  for (int i = 0; i < 20; ++i) {
    WriteAt(2, 1, 0x07, std::string(9, static_cast<char>('a' + i)));  // every cell new
    server.room().DelayMs(10);
  }
  std::this_thread::sleep_for(20ms);
  const int fast = server.Frames(1) - fastBefore;
  const int slow = server.Frames(2) - slowBefore;
  EXPECT_GE(fast, 15);  // of 20, on a busy machine
  EXPECT_LT(slow, fast / 2);
  // At the prompt every screen gets the picture whole.
  server.room().Present();
  std::this_thread::sleep_for(50ms);
  EXPECT_NE(server.OutputOf(2).find("ttttttttt"), std::string::npos);
  EXPECT_NE(server.OutputOf(1).find("ttttttttt"), std::string::npos);
}

// Screens alike and in step are sent the same bytes; one that skipped
// frames, or whose terminal differs, is brought up to date from what it
// shows itself.
TEST_F(RoomPlatformTest, ScreensAlikeShareAFrameAndOneBehindGetsAllItMissed) {
  server.Join(1, Terminal(80, 25));
  server.Join(2, Terminal(80, 25));
  server.Join(3, Terminal(80, 25));
  server.Join(4, Terminal(100, 31));
  for (uint32_t v : {1u, 2u, 4u}) server.Answers(v);
  server.Answers(3, 150ms);  // far away: it skips frames
  server.Settle();
  // Long enough for each screen's answers to teach how far it is.
  for (int i = 0; i < 60; ++i) {
    WriteAt(22, 1, 0x07, std::string(9, static_cast<char>('a' + i % 26)));
    server.room().DelayMs(20);
  }
  for (int i = 0; i < 40; ++i) {
    const char letter = static_cast<char>(i < 20 ? 'A' + i : 'a' + i - 20);  // every cell of the row new
    WriteAt(1 + i % 20, 1, 0x07, std::string(12, letter));
    server.room().DelayMs(10);
  }
  ASSERT_TRUE(server.room().Viewers().at(3).owed) << "the far screen did not fall behind";
  server.room().Present();
  std::this_thread::sleep_for(50ms);
  EXPECT_LT(server.Frames(3), server.Frames(1));
  EXPECT_EQ(server.OutputOf(1), server.OutputOf(2));
  // Each screen's presenter knows the picture, and the bytes said so: the
  // last text of every row reached the screen that skipped and the larger one.
  for (int row = 0; row < 20; ++row) {
    const std::string last(12, static_cast<char>('a' + row));
    for (uint32_t v : {1u, 3u, 4u}) EXPECT_NE(server.OutputOf(v).find(last), std::string::npos) << v << ": " << last;
  }
  const auto& viewers = server.room().Viewers();
  EXPECT_EQ(viewers.at(3).presenter.shown, viewers.at(1).presenter.shown);
  EXPECT_NE(server.OutputOf(4), server.OutputOf(1));
}

// Nothing between the room and a far screen holds its frames back: until
// its first answer comes, one frame of an animation is all it is sent.
TEST_F(RoomPlatformTest, AFarScreensFirstAnswerIsWaitedForBeforeMoreFrames) {
  server.Join(1, Terminal(80, 25));
  server.Join(2, Terminal(80, 25));
  server.Answers(1);
  server.Answers(2, 400ms);
  server.Settle();
  const int joined = server.Frames(2);
  for (int i = 0; i < 20; ++i) {
    WriteAt(1, 1, 0x07, std::string(9, static_cast<char>('A' + i)));
    server.room().DelayMs(10);
  }
  std::this_thread::sleep_for(20ms);
  EXPECT_LE(server.Frames(2) - joined, 1) << "frames went out before the far screen's first answer";
  EXPECT_GE(server.Frames(1), 15);
  // Its answer lets the newest picture go.
  for (int i = 0; i < 40; ++i) server.room().DelayMs(10);
  std::this_thread::sleep_for(20ms);
  EXPECT_NE(server.OutputOf(2).find("TTTTTTTTT"), std::string::npos);
}

TEST_F(RoomPlatformTest, AScreenThatJoinsOrResizesGetsTheWholePictureAtOnce) {
  server.Join(1, Terminal(80, 25));
  server.Settle();
  WriteAt(10, 30, 0x0E, "in the middle");
  server.room().Present();
  server.Join(2, Terminal(80, 25));
  server.Settle();
  std::this_thread::sleep_for(50ms);
  EXPECT_NE(server.OutputOf(2).find("in the middle"), std::string::npos);
  const size_t before = server.OutputOf(2).size();
  server.Send(WireKind::Resize, 2, "cols=90\nrows=30\n");
  server.Settle();
  std::this_thread::sleep_for(50ms);
  EXPECT_NE(server.OutputOf(2).find("in the middle", before), std::string::npos);
  server.Send(WireKind::Leave, 2, "");
  server.Settle();
  EXPECT_EQ(server.room().Viewers().count(2), 0u);
  EXPECT_EQ(server.room().Viewers().count(1), 1u);
}

TEST(RoomViewer, AHelloIsReadWithinBoundsAndNamesStayNames) {
  const ViewerHello h =
      ReadHello("term=xterm;rm -rf /\x1b]0;x\ncols=99999\nrows=abc\nlang=en_US.UTF-8\ncolorterm=truecolor\n");
  EXPECT_EQ(h.term, "xtermrm-rf0x");
  EXPECT_EQ(h.size.cols, 1000);
  EXPECT_EQ(h.size.rows, 25);
  EXPECT_EQ(h.lang, "en_US.UTF-8");
  RoomViewer v;
  SetUpViewer(v, h);
  EXPECT_EQ(v.presenter.mode, ColourMode::Direct);
  EXPECT_TRUE(v.utf8);
  struct Case {
    const char* term;
    const char* colorTerm;
    ColourMode mode;
  };
  for (const Case& c : {Case{"xterm-256color", "", ColourMode::Palette256}, Case{"xterm", "", ColourMode::Ansi16},
                        Case{"linux", "", ColourMode::Ansi16}, Case{"vt100", "", ColourMode::Mono},
                        Case{"tmux-256color", "24bit", ColourMode::Direct}}) {
    ViewerHello t;
    t.term = c.term;
    t.colorTerm = c.colorTerm;
    SetUpViewer(v, t);
    EXPECT_EQ(v.presenter.mode, c.mode) << c.term;
  }
  v.utf8 = false;
  EXPECT_EQ(ViewerBytes(v,
                        "a\xE2\x95\x94"
                        "b\xC3\xA9"),
            "a?b?");
}

TEST(RoomWire, MessagesSurviveTheTripAndShortOnesAreRefused) {
  const WireMessage m{WireKind::Output, 0x01020304, std::string("bytes\0and more", 14)};
  WireMessage back;
  ASSERT_TRUE(DecodeWire(EncodeWire(m), back));
  EXPECT_EQ(back.kind, m.kind);
  EXPECT_EQ(back.viewer, m.viewer);
  EXPECT_EQ(back.body, m.body);
  EXPECT_FALSE(DecodeWire("abcd", back));
  const auto fields = ReadFields(WriteField("a", "one\ntwo") + "junk\n" + WriteField("b", "=x"));
  EXPECT_EQ(fields.at("a"), "one two");
  EXPECT_EQ(fields.at("b"), "=x");
  EXPECT_EQ(fields.size(), 2u);
}

}  // namespace
}  // namespace dd

namespace dd {
namespace {

const TokenHere kAllHere = [](std::string_view) { return true; };

TEST(RoomSeats, SeatsAreTakenOnceKeptByTheirTokenAndFreedOnlyWhenTheirScreenHasGone) {
  RoomSeats seats;
  SetPlayers(seats, {"Ann", "Bob"});
  std::string why;
  std::set<std::string> here = {"host", "ann", "bob", "eve"};
  const TokenHere present = [&](std::string_view t) { return here.count(std::string(t)) != 0; };
  EXPECT_FALSE(ClaimSeat(seats, "Zed", "ann", false, present, why));
  EXPECT_TRUE(ClaimSeat(seats, "Ann", "ann", false, present, why));
  EXPECT_FALSE(ClaimSeat(seats, "Ann", "eve", false, present, why)) << "a taken seat was taken again";
  EXPECT_EQ(why, "that seat is taken");
  // One seat a token: taking another gives the first back.
  EXPECT_TRUE(ClaimSeat(seats, "Bob", "bob", false, present, why));
  ASSERT_NE(SeatOf(seats, "ann"), nullptr);
  EXPECT_EQ(SeatOf(seats, "ann")->name, "Ann");
  // The host cannot take a seat whose screen is here; once it has gone, it can.
  EXPECT_FALSE(ClaimSeat(seats, "Ann", "host", true, present, why));
  here.erase("ann");
  EXPECT_TRUE(ClaimSeat(seats, "Ann", "host", true, present, why));
  EXPECT_EQ(SeatOf(seats, "ann"), nullptr);
  // A new game keeps the seats of the names still playing.
  SetPlayers(seats, {"Bob", "Cy"});
  EXPECT_EQ(SeatOf(seats, "bob")->name, "Bob");
  EXPECT_EQ(seats.seats.size(), 2u);
}

TEST(RoomSeats, DuringATurnOnlyItsSeatPressesKeysOrTheHostWhenTheSeatIsFreeOrLost) {
  RoomSeats seats;
  SetPlayers(seats, {"Ann", "Bob"});
  std::string why;
  bool annHere = true;
  const TokenHere present = [&](std::string_view t) { return t != "ann" || annHere; };
  ASSERT_TRUE(ClaimSeat(seats, "Ann", "ann", false, present, why));
  struct Case {
    const char* onTurn;
    bool annHere;
    bool host, ann, bob, watcher;
  };
  for (const Case& c : {Case{"", true, true, false, false, false}, Case{"Ann", true, false, true, false, false},
                        Case{"Ann", false, true, false, false, false}, Case{"Bob", true, true, false, false, false}}) {
    seats.onTurn = c.onTurn;
    annHere = c.annHere;
    EXPECT_EQ(MayPress(seats, "host", true, present), c.host) << c.onTurn << c.annHere;
    EXPECT_EQ(MayPress(seats, "ann", false, present), c.ann) << c.onTurn << c.annHere;
    EXPECT_EQ(MayPress(seats, "bob", false, present), c.bob) << c.onTurn << c.annHere;
    EXPECT_EQ(MayPress(seats, "", false, present), c.watcher) << c.onTurn << c.annHere;
  }
  EXPECT_EQ(SeatsJson(seats, "ann", false, kAllHere),
            "{\"t\":\"seats\",\"players\":[{\"name\":\"Ann\",\"taken\":true,\"here\":true,\"pc\":false},"
            "{\"name\":\"Bob\",\"taken\":false,\"here\":false,\"pc\":false}],\"turn\":\"Bob\",\"mine\":\"Ann\","
            "\"host\":false}");
}

TEST_F(RoomPlatformTest, ASeatComesBackWithItsTokenAndAStrangersTokenIsNothing) {
  server.Send(WireKind::Join, 1, WriteHello(Terminal(80, 25)) + WriteField("fresh", "tokhost"));
  server.Send(WireKind::Join, 2, WriteHello(Terminal(80, 25)) + WriteField("fresh", "tokann"));
  server.Settle();
  server.room().SetTurn({"Ann", "Bob"}, "");
  server.Send(WireKind::Claim, 2, "Ann");
  server.Settle();
  server.room().SetTurn({"Ann", "Bob"}, "Ann");
  server.Send(WireKind::Input, 1, "h");
  server.Send(WireKind::Input, 2, "a");
  server.Settle();
  EXPECT_EQ(Keys(), "a");
  // Ann's screen goes: the host plays her turn meanwhile.
  server.Send(WireKind::Leave, 2, "");
  server.Send(WireKind::Input, 1, "h");
  server.Settle();
  EXPECT_EQ(Keys(), "h");
  // Back with the token, the seat is hers again; with another room's
  // token, a screen only watches.
  server.Send(WireKind::Join, 3,
              WriteHello(Terminal(80, 25)) + WriteField("fresh", "new3") + WriteField("token", "tokann"));
  server.Send(WireKind::Join, 4,
              WriteHello(Terminal(80, 25)) + WriteField("fresh", "new4") + WriteField("token", "elsewhere"));
  server.Settle();
  server.Send(WireKind::Input, 1, "h");
  server.Send(WireKind::Input, 3, "a");
  server.Send(WireKind::Input, 4, "x");
  server.Settle();
  EXPECT_EQ(Keys(), "a");
  std::this_thread::sleep_for(50ms);
  EXPECT_NE(server.WelcomeOf(3).find("token=tokann"), std::string::npos);
  EXPECT_NE(server.WelcomeOf(4).find("token=new4"), std::string::npos);
  // Between turns the session's questions are the host's alone.
  server.room().SetTurn({"Ann", "Bob"}, "");
  server.Send(WireKind::Input, 3, "a");
  server.Send(WireKind::Input, 1, "h");
  server.Settle();
  EXPECT_EQ(Keys(), "h");
}

}  // namespace
}  // namespace dd

namespace dd {
namespace {

TEST_F(RoomPlatformTest, F9OpensASeatPickerOnThatScreenOnlyAndItsKeysStayThere) {
  server.Send(WireKind::Join, 1, WriteHello(Terminal(80, 25)) + WriteField("fresh", "tokhost"));
  server.Send(WireKind::Join, 2, WriteHello(Terminal(90, 30)) + WriteField("fresh", "tokann"));
  server.Settle();
  server.room().SetTurn({"Ann", "Bob"}, "");
  server.room().Present();
  std::this_thread::sleep_for(30ms);
  const size_t hostBefore = server.OutputOf(1).size();
  // F9 as xterm sends it, then Down, Up and Enter: the first seat, Ann's.
  server.Send(WireKind::Input, 2, "\x1b[20~");
  server.Settle();
  std::this_thread::sleep_for(30ms);
  EXPECT_NE(server.OutputOf(2).find(" Seats "), std::string::npos) << server.OutputOf(2);
  EXPECT_EQ(server.OutputOf(1).find(" Seats "), std::string::npos) << "the host saw another screen's picker";
  server.Send(WireKind::Input, 2, "\x1b[B\x1b[A\r");
  server.Settle();
  std::this_thread::sleep_for(30ms);
  EXPECT_NE(server.OutputOf(2).find("yours"), std::string::npos);
  EXPECT_NE(server.OutputOf(2).find("DICEDARE_TOKEN=tokann"), std::string::npos);
  // During Ann's turn her keys reach the game, but not while her picker is open.
  server.room().SetTurn({"Ann", "Bob"}, "Ann");
  server.Send(WireKind::Input, 2, "x");
  server.Settle();
  EXPECT_EQ(Keys(), "") << "a key typed into the picker reached the game";
  // Esc alone closes it (once it stood alone long enough to be the Esc key).
  server.Send(WireKind::Input, 2, "\x1b");
  server.Settle();
  std::this_thread::sleep_for(40ms);
  server.Settle();
  server.Send(WireKind::Input, 2, "a");
  server.Settle();
  EXPECT_EQ(Keys(), "a");
  EXPECT_FALSE(server.room().Viewers().at(2).picker.open);
  // The host's picture never changed for all that.
  EXPECT_EQ(server.OutputOf(1).size(), hostBefore) << server.OutputOf(1).substr(hostBefore);
}

TEST_F(RoomPlatformTest, TheHostGivesALostSeatToThePcUntilItsScreenComesBackWithTheToken) {
  server.Send(WireKind::Join, 1, WriteHello(Terminal(80, 25)) + WriteField("fresh", "tokhost"));
  server.Send(WireKind::Join, 2, WriteHello(Terminal(80, 25)) + WriteField("fresh", "tokbob"));
  server.Settle();
  server.room().SetTurn({"Ann", "Bob"}, "");
  server.Send(WireKind::Claim, 2, "Bob");
  server.Settle();
  // Not while Bob's screen is here; once it has gone, from the host's picker.
  server.Send(WireKind::ToComputer, 1, "Bob");
  server.Settle();
  EXPECT_FALSE(server.room().PlayedByComputer("Bob"));
  server.Send(WireKind::Leave, 2, "");
  // Alt-S opens the picker too; 2 chooses Bob, P gives him to the PC.
  server.Send(WireKind::Input, 1, "\x1bs2P");
  server.Settle();
  EXPECT_TRUE(server.room().PlayedByComputer("Bob"));
  EXPECT_FALSE(server.room().PlayedByComputer("Ann"));
  std::this_thread::sleep_for(30ms);
  const std::string host = server.OutputOf(1);
  EXPECT_NE(host.find("PC"), std::string::npos);
  EXPECT_NE(host.find("P the PC plays it"), std::string::npos);
  // Another screen with a stranger's token cannot take it; Bob's own comes back.
  server.Send(WireKind::Join, 3, WriteHello(Terminal(80, 25)) + WriteField("fresh", "tokeve"));
  server.Send(WireKind::Claim, 3, "Bob");
  server.Settle();
  EXPECT_TRUE(server.room().PlayedByComputer("Bob"));
  server.Send(WireKind::Join, 4,
              WriteHello(Terminal(80, 25)) + WriteField("fresh", "new4") + WriteField("token", "tokbob"));
  server.Settle();
  EXPECT_FALSE(server.room().PlayedByComputer("Bob"));
  // The page's buttons ask the same, and only the host's count.
  server.Send(WireKind::Leave, 4, "");
  server.Send(WireKind::ToComputer, 3, "Bob");
  server.Settle();
  EXPECT_FALSE(server.room().PlayedByComputer("Bob"));
  server.Send(WireKind::ToComputer, 1, "Bob");
  server.Settle();
  EXPECT_TRUE(server.room().PlayedByComputer("Bob"));
}

}  // namespace
}  // namespace dd

namespace dd {
namespace {

TEST_F(RoomPlatformTest, APickerOnATerminalThatIsNotUtf8IsDrawnInItsOwnLineDrawingSet) {
  server.Join(1, Terminal(80, 25));
  server.Join(2, Terminal(80, 25, "C", "vt100"));
  server.Settle();
  server.room().SetTurn({"Ann\x82", "Bob"}, "");  // a name with a letter beyond ASCII
  server.room().Present();
  // Alt-S as a terminal without a meta key sends it: Esc, then s.
  server.Send(WireKind::Input, 2, "\x1bs");
  server.Settle();
  std::this_thread::sleep_for(30ms);
  const std::string out = server.OutputOf(2);
  EXPECT_NE(out.find("Seats"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b(0"), std::string::npos);
  for (const char c : out) EXPECT_LT(static_cast<uint8_t>(c), 0x80);
}

}  // namespace
}  // namespace dd
