// The ssh door's code prompt and the frames it exchanges with the web door:
// pure procedures, fed byte by byte as a raw terminal sends them.
#include "server/ssh_code_prompt.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <utility>

#include "server/codes.h"
#include "server/door_messages.h"

namespace dd::server {
namespace {

// One row of the table: the bytes given to a single FeedPrompt call, and the result, the line and
// the echo expected from it.
struct PromptCase {
  const char* name;
  std::string typed;
  PromptResult result;
  std::string entered;
  std::string echo;
};

TEST(SshCodePrompt, TakesALineAsARawTerminalTypesIt) {
  // Longer than the prompt takes: the characters past kMaxTypedCode are neither kept nor echoed,
  // yet the return still enters the line.
  const std::string longLine(40, 'x');
  // An erased character echoes as backspace, space, backspace, which blanks it on the screen. In
  // "abx\bc\x7fd" the x and then the c are erased, leaving "abd". Some literals are split because
  // a hex escape takes in every hex digit after it: "\x7fd" would be read as one number.
  const PromptCase cases[] = {
      {"plain code", "abc-123\r", PromptResult::Entered, "abc-123", "abc-123\r\n"},
      {"newline ends too", "k9\n", PromptResult::Entered, "k9", "k9\r\n"},
      {"backspace and delete",
       "abx\bc\x7f"
       "d\r",
       PromptResult::Entered, "abd", "abx\b \bc\b \bd\r\n"},
      {"backspace on nothing",
       "\x7f\x7f"
       "a\r",
       PromptResult::Entered, "a", "a\r\n"},
      {"ctrl-u erases the line", "abc\x15z\r", PromptResult::Entered, "z", "abc\b \b\b \b\b \bz\r\n"},
      {"arrow keys and F1 are skipped", "a\x1b[Ab\x1bOPc\x1b[1;5Dd\r", PromptResult::Entered, "abcd", "abcd\r\n"},
      {"a mouse report is skipped", "\x1b[<0;10;5Mq\r", PromptResult::Entered, "q", "q\r\n"},
      {"alt-key is skipped", "\x1bxy\r", PromptResult::Entered, "y", "y\r\n"},
      {"controls and non-ASCII are not typed",
       "a\x01\tb\xc3\xa9"
       "c\r",
       PromptResult::Entered, "abc", "abc\r\n"},
      {"too long stops taking", longLine + "\r", PromptResult::Entered, std::string(kMaxTypedCode, 'x'),
       std::string(kMaxTypedCode, 'x') + "\r\n"},
      {"ctrl-c leaves",
       "ab\x03"
       "cd\r",
       PromptResult::Leave, "", "ab\r\n"},
      {"ctrl-d leaves", "\x04", PromptResult::Leave, "", "\r\n"},
      {"still typing", "abc", PromptResult::Typing, "", "abc"},
  };
  for (const PromptCase& c : cases) {
    CodePrompt prompt;
    PromptStep step = FeedPrompt(prompt, c.typed);
    EXPECT_EQ(step.result, c.result) << c.name;
    EXPECT_EQ(step.entered, c.entered) << c.name;
    EXPECT_EQ(step.echo, c.echo) << c.name;
  }
}

TEST(SshCodePrompt, KeepsStateAcrossSplitInputAndStopsAtTheLineEnd) {
  // The same prompt takes all the parts, so it must remember being inside ESC [ 1 ; 2 A between
  // calls. Of the sequence nothing is echoed; only a, b and c are.
  CodePrompt prompt;
  std::string echo;
  // An escape sequence split between two reads is still skipped whole.
  for (std::string_view part : {"ab\x1b", "[", "1;", "2A", "c"}) {
    PromptStep step = FeedPrompt(prompt, part);
    ASSERT_EQ(step.result, PromptResult::Typing);
    EXPECT_EQ(step.used, part.size());
    echo += step.echo;
  }
  EXPECT_EQ(echo, "abc");
  PromptStep step = FeedPrompt(prompt, "\rafter");
  EXPECT_EQ(step.result, PromptResult::Entered);
  EXPECT_EQ(step.entered, "abc");
  // Only the return is used up. The caller learns from this count where the remaining bytes, here
  // "after", begin.
  EXPECT_EQ(step.used, 1u) << "bytes after the line are not the prompt's";
  EXPECT_TRUE(prompt.typed.empty());
}

// Whatever a client types, the prompt echoes printable ASCII and its own
// erasing and line ends only: nothing typed acts on the user's terminal.
TEST(SshCodePrompt, RandomBytesNeverEchoAControlOfTheirOwn) {
  // The fixed seed gives the same bytes on every run, so the round number in a failure message is
  // enough to find the input again.
  std::mt19937 random(35);
  for (int round = 0; round < 2000; ++round) {
    CodePrompt prompt;
    std::string bytes(random() % 64, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 256);
    size_t at = 0;
    while (at < bytes.size()) {
      PromptStep step = FeedPrompt(prompt, std::string_view(bytes).substr(at));
      // A call that used nothing would leave the loop at the same place for ever.
      ASSERT_GT(step.used, 0u);
      at += step.used;
      for (char c : step.echo) {
        // These three are the prompt's own erasing and line ends. An ESC, 0x7F or a byte from 0x80
        // up fails the check, whether char is signed or not.
        bool own = c == '\r' || c == '\n' || c == '\b';
        ASSERT_TRUE(own || (c >= 0x20 && c < 0x7F)) << "round " << round << " echoed byte " << (c & 0xFF);
      }
      ASSERT_LE(prompt.typed.size(), kMaxTypedCode);
      // A finished or abandoned line ends that prompt, so the rest of the bytes go to a new one.
      if (step.result != PromptResult::Typing) prompt = CodePrompt{};
    }
  }
}

TEST(SshCodePrompt, FindsTheTerminalsAnswerToTheEncodingProbe) {
  struct Case {
    std::string bytes;
    int column;  // 0: no answer
    // The answer's place in the bytes, end not included: in "ab\x1b[5;2Rc" it starts at 2 and its
    // six bytes end before 8.
    size_t begin, end;
  };
  // An answer is ESC [ row ; column R. An arrow key before it is passed over, while an unfinished
  // answer, a missing row, one number, three numbers or a row of 40 digits counts as none.
  const Case cases[] = {
      {"\x1b[12;3R", 3, 0, 7},      {"ab\x1b[5;2Rc", 2, 2, 8},
      {"\x1b[A\x1b[1;2R", 2, 3, 9}, {"\x1b[1;", 0, 0, 0},
      {"\x1b[;3R", 0, 0, 0},        {"\x1b[12R", 0, 0, 0},
      {"\x1b[1;2;3R", 0, 0, 0},     {"\x1b[" + std::string(40, '1') + ";2R", 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto answer = FindCursorAnswer(c.bytes);
    ASSERT_EQ(answer.has_value(), c.column != 0) << c.bytes;
    if (!answer) continue;
    EXPECT_EQ(answer->column, c.column) << c.bytes;
    EXPECT_EQ(answer->begin, c.begin) << c.bytes;
    EXPECT_EQ(answer->end, c.end) << c.bytes;
  }
  // The probe's character: two bytes, neither of them a C1 control.
  const std::string probe = EncodingProbe();
  // A terminal reading UTF-8 draws these two bytes as one character, one reading single bytes
  // draws two. ESC [ 6 n then asks for the cursor's position, and the column in the answer tells
  // them apart.
  EXPECT_EQ(probe.substr(1, 2), "\xc3\xa2");
  EXPECT_EQ(probe.substr(3), "\x1b[6n");
}

TEST(SshCodePrompt, RoomCodeShapeKeepsAddressesClean) {
  // The shape is wider than a real code: capitals, dashes, underscores and 32 characters pass. The
  // list below has one of 33, which does not.
  for (const char* good : {"abc", "K7M2-X9QP", "a_b", "new", "0123456789abcdef0123456789abcdef"}) {
    EXPECT_TRUE(IsRoomCodeShape(good)) << good;
  }
  for (const char* bad :
       {"", "a b", "../x", "a/b", "a?b", "%2e", "code\n", "é1", "0123456789abcdef0123456789abcdef0"}) {
    EXPECT_FALSE(IsRoomCodeShape(bad)) << bad;
  }
}

TEST(SshCodePrompt, AUserNameNamesARoomOnlyWhenItIsACodeOrNew) {
  // A freshly made code ties the test to the alphabet and length that RandomCode really uses, and
  // the cases one letter short or long are cut from it.
  const std::string code = RandomCode(kRoomCodeLength);
  std::string capitals = code;
  for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::pair<std::string, bool> cases[] = {
      {code, true},
      {capitals, true},
      {"new", true},
      {"NEW", true},
      {"abcd1234abcd1", true},
      // People's names, with digits or without: the prompt asks them.
      {"alice1984", false},
      {"bob", false},
      {"player", false},
      {"news", false},
      {"", false},
      // One letter short or long, and letters a code never has (i, l, o, u).
      {code.substr(1), false},
      {code + "a", false},
      {"abcd1234abcdi", false},
      {"abcd1234abcdl", false},
      {"abcd-234abcd1", false},
  };
  for (const auto& [user, names] : cases) EXPECT_EQ(NamesARoom(user), names) << '"' << user << '"';
}

TEST(DoorMessages, HelloAndResizeAreJsonWithEveryStringEscaped) {
  ViewerTerminal viewer;
  viewer.term = "xterm\"256\\color";
  viewer.cols = 132;
  viewer.rows = 43;
  viewer.lang = std::string("C\x01", 2);
  EXPECT_EQ(HelloMessage(viewer),
            "{\"t\":\"hello\",\"term\":\"xterm\\\"256\\\\color\",\"cols\":132,\"rows\":43,"
            "\"colorterm\":\"\",\"lang\":\"C\\u0001\"}");
  // The defaults fill in the rest. An empty token is left out of the message, as above, but an
  // empty colorterm is still written.
  viewer = ViewerTerminal{};
  viewer.token = "tok";
  viewer.colorterm = "truecolor";
  EXPECT_EQ(HelloMessage(viewer),
            "{\"t\":\"hello\",\"term\":\"xterm-256color\",\"cols\":80,\"rows\":25,"
            "\"colorterm\":\"truecolor\",\"lang\":\"C.UTF-8\",\"token\":\"tok\"}");
  EXPECT_EQ(ResizeMessage(100, 30), "{\"t\":\"resize\",\"cols\":100,\"rows\":30}");
}

TEST(DoorMessages, ReadsTheServersNotesAndRefusesNonsense) {
  ServerNote note;
  ASSERT_TRUE(
      ReadServerNote(R"({"t":"welcome","room":"K7M2","link":"http://h/r/K7M2","token":"s3","host":true})", note));
  EXPECT_EQ(note.kind, ServerNote::Kind::Welcome);
  EXPECT_EQ(note.room, "K7M2");
  EXPECT_EQ(note.link, "http://h/r/K7M2");
  EXPECT_EQ(note.token, "s3");
  EXPECT_TRUE(note.host);
  ASSERT_TRUE(ReadServerNote(R"({"t":"bye","message":"The room has ended.\u001b[2J"})", note));
  EXPECT_EQ(note.kind, ServerNote::Kind::Bye);
  EXPECT_EQ(note.message, "The room has ended.\x1b[2J") << "read as sent; made safe where it is shown";
  // A well-formed message of another type is read successfully as Other, not refused.
  ASSERT_TRUE(ReadServerNote(R"({"t":"tone","hz":440,"ms":20})", note));
  EXPECT_EQ(note.kind, ServerNote::Kind::Other);
  // Refused are text that is not JSON, an array, a "t" that is an object or absent, and an object
  // cut off before its closing brace.
  for (const char* bad : {"", "not json", "[1,2]", "{\"t\":{\"a\":1}}", "{\"room\":\"x\"}", "{\"t\":\"bye\""}) {
    EXPECT_FALSE(ReadServerNote(bad, note)) << bad;
  }
}

}  // namespace
}  // namespace dd::server
