#include "platform/vt/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dd {
namespace {

using Bytes = std::vector<uint8_t>;

// A case for the key tables. In keys, a plain character is one byte, while a key without a
// character is two: 0 and then its PC scan code. So {0, 72} is a single Up key, and {'a', 0, 72,
// 'b'} is three keys.
struct KeyCase {
  const char* name;
  std::vector<std::string> reads;  // what each read(2) returned
  bool quietAfter;                 // the line went quiet after the last read
  Bytes keys;
};

// Puts the case name into googletest's messages in place of a dump of the struct with its raw
// escape bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// One decoder serves all the reads, so a sequence cut between two strings can be completed. The
// flush comes after the last read and settles what is still open; without it an unfinished
// sequence yields nothing yet.
DecodedInput Decode(const std::vector<std::string>& reads, bool quietAfter, KeyDecoder* decoderOut = nullptr) {
  KeyDecoder d;
  DecodedInput out;
  for (const std::string& r : reads) FeedDecoder(d, r, out);
  if (quietAfter) FlushDecoder(d, out);
  if (decoderOut != nullptr) *decoderOut = d;
  return out;
}

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, DecodesToPcBytes) {
  const KeyCase& c = GetParam();
  const DecodedInput out = Decode(c.reads, c.quietAfter);
  EXPECT_EQ(out.keys, c.keys);
  // A key sequence must not also produce a mouse event, since both kinds begin with the same
  // bytes.
  EXPECT_TRUE(out.mouse.empty());
}

// clang-format off
const std::vector<KeyCase> kPlainKeys = {
    {"letter", {"a"}, false, {'a'}},
    {"text", {"Hi 5!"}, false, {'H', 'i', ' ', '5', '!'}},
    {"del_is_backspace", {"\x7f"}, false, {8}},
    {"bs_is_backspace", {"\x08"}, false, {8}},
    {"cr_is_enter", {"\r"}, false, {13}},
    {"lf_is_enter", {"\n"}, false, {13}},
    {"tab", {"\t"}, false, {9}},
    {"ctrl_a_as_itself", {"\x01"}, false, {1}},
    {"nul_dropped", {std::string(1, '\0')}, false, {}},
    {"esc_alone_after_quiet", {"\x1b"}, true, {27}},
    {"esc_waits_for_quiet", {"\x1b"}, false, {}},
    {"esc_esc", {"\x1b\x1b"}, true, {27, 27}},
    {"esc_then_space", {"\x1b "}, false, {27, ' '}},
    {"esc_then_enter", {"\x1b\r"}, false, {27, 13}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Plain, KeyTable, ::testing::ValuesIn(kPlainKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// clang-format off
const std::vector<KeyCase> kCursorKeys = {
    {"up_csi", {"\x1b[A"}, false, {0, 72}},
    {"down_csi", {"\x1b[B"}, false, {0, 80}},
    {"right_csi", {"\x1b[C"}, false, {0, 77}},
    {"left_csi", {"\x1b[D"}, false, {0, 75}},
    {"up_ss3", {"\x1bOA"}, false, {0, 72}},
    {"left_ss3", {"\x1bOD"}, false, {0, 75}},
    {"home_csi_h", {"\x1b[H"}, false, {0, 71}},
    {"home_ss3", {"\x1bOH"}, false, {0, 71}},
    {"home_vt", {"\x1b[1~"}, false, {0, 71}},
    {"home_rxvt", {"\x1b[7~"}, false, {0, 71}},
    {"end_csi_f", {"\x1b[F"}, false, {0, 79}},
    {"end_ss3", {"\x1bOF"}, false, {0, 79}},
    {"end_vt", {"\x1b[4~"}, false, {0, 79}},
    {"end_rxvt", {"\x1b[8~"}, false, {0, 79}},
    {"pgup", {"\x1b[5~"}, false, {0, 73}},
    {"pgdn", {"\x1b[6~"}, false, {0, 81}},
    {"ins", {"\x1b[2~"}, false, {0, 82}},
    {"del", {"\x1b[3~"}, false, {0, 83}},
    {"shift_tab", {"\x1b[Z"}, false, {0, 15}},
    {"keypad_enter", {"\x1bOM"}, false, {13}},
    {"keypad_digit", {"\x1bOq"}, false, {'1'}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Cursor, KeyTable, ::testing::ValuesIn(kCursorKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// clang-format off
const std::vector<KeyCase> kFunctionKeys = {
    {"f1_ss3", {"\x1bOP"}, false, {0, 59}},
    {"f2_ss3", {"\x1bOQ"}, false, {0, 60}},
    {"f3_ss3", {"\x1bOR"}, false, {0, 61}},
    {"f4_ss3", {"\x1bOS"}, false, {0, 62}},
    {"f1_rxvt", {"\x1b[11~"}, false, {0, 59}},
    {"f4_rxvt", {"\x1b[14~"}, false, {0, 62}},
    {"f1_linux", {"\x1b[[A"}, false, {0, 59}},
    {"f5_linux", {"\x1b[[E"}, false, {0, 63}},
    {"f5", {"\x1b[15~"}, false, {0, 63}},
    {"f6", {"\x1b[17~"}, false, {0, 64}},
    {"f10", {"\x1b[21~"}, false, {0, 68}},
    {"f11", {"\x1b[23~"}, false, {0, 133}},
    {"f12", {"\x1b[24~"}, false, {0, 134}},
    {"ctrl_f1_falls_back", {"\x1b[1;5P"}, false, {0, 59}},
    {"shift_f5_falls_back", {"\x1b[15;2~"}, false, {0, 63}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Function, KeyTable, ::testing::ValuesIn(kFunctionKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// clang-format off
const std::vector<KeyCase> kModifiedKeys = {
    {"ctrl_left_xterm", {"\x1b[1;5D"}, false, {0, 115}},
    {"ctrl_right_xterm", {"\x1b[1;5C"}, false, {0, 116}},
    {"ctrl_home_xterm", {"\x1b[1;5H"}, false, {0, 119}},
    {"ctrl_end_xterm", {"\x1b[1;5F"}, false, {0, 117}},
    {"ctrl_pgup_xterm", {"\x1b[5;5~"}, false, {0, 132}},
    {"ctrl_pgdn_xterm", {"\x1b[6;5~"}, false, {0, 118}},
    {"ctrl_left_ss3", {"\x1bO5D"}, false, {0, 115}},
    {"ctrl_left_rxvt", {"\x1bOd"}, false, {0, 115}},
    {"ctrl_right_rxvt", {"\x1bOc"}, false, {0, 116}},
    {"ctrl_home_rxvt", {"\x1b[7^"}, false, {0, 119}},
    {"ctrl_end_rxvt", {"\x1b[8^"}, false, {0, 117}},
    {"ctrl_pgup_rxvt", {"\x1b[5^"}, false, {0, 132}},
    {"ctrl_pgdn_rxvt", {"\x1b[6^"}, false, {0, 118}},
    {"ctrl_up_has_no_own_key", {"\x1b[1;5A"}, false, {0, 72}},
    {"ctrl_ins_has_no_own_key", {"\x1b[2;5~"}, false, {0, 82}},
    {"shift_left", {"\x1b[1;2D"}, false, {0, 75}},
    {"alt_right", {"\x1b[1;3C"}, false, {0, 77}},
    {"ctrl_shift_left", {"\x1b[1;6D"}, false, {0, 75}},
    {"shift_pgup", {"\x1b[5;2~"}, false, {0, 73}},
    {"shift_pgup_rxvt", {"\x1b[5$"}, false, {0, 73}},
    {"ctrl_shift_home_rxvt", {"\x1b[7@"}, false, {0, 71}},
    {"shift_left_rxvt", {"\x1b[d"}, false, {0, 75}},
    {"ctrl_up_rxvt", {"\x1bOa"}, false, {0, 72}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Modified, KeyTable, ::testing::ValuesIn(kModifiedKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// clang-format off
const std::vector<KeyCase> kAltKeys = {
    {"alt_c", {"\x1b" "c"}, false, {0, 46}},
    {"alt_shift_c", {"\x1b" "C"}, false, {0, 46}},
    {"alt_q", {"\x1bq"}, false, {0, 16}},
    {"alt_p", {"\x1bp"}, false, {0, 25}},
    {"alt_a", {"\x1b" "a"}, false, {0, 30}},
    {"alt_l", {"\x1bl"}, false, {0, 38}},
    {"alt_z", {"\x1bz"}, false, {0, 44}},
    {"alt_m", {"\x1bm"}, false, {0, 50}},
    {"alt_o_alone", {"\x1bO"}, true, {0, 24}},
    {"alt_o_then_enter", {"\x1bO\r"}, false, {0, 24, 13}},
    {"alt_bracket_alone", {"\x1b["}, true, {27, '['}},
    {"alt_1", {"\x1b" "1"}, false, {0, 120}},
    {"alt_9", {"\x1b" "9"}, false, {0, 128}},
    {"alt_0", {"\x1b" "0"}, false, {0, 129}},
    // Meta as the eighth bit, sent as UTF-8: xterm's Alt-C is "ã".
    {"meta_bit_c", {"\xC3\xA3"}, false, {0, 46}},
    {"meta_bit_shift_c", {"\xC3\x83"}, false, {0, 46}},
    {"meta_bit_x", {"\xC3\xB8"}, false, {0, 45}},
    {"meta_bit_between_keys", {"a\xC3\xA3" "b"}, false, {'a', 0, 46, 'b'}},
    {"meta_bit_letter_in_cp437_is_typed", {"\xC3\xB1"}, false, {164}},
    {"meta_bit_not_a_letter_dropped", {"\xC3\x9E" "z"}, false, {'z'}},
    {"meta_bit_below_letters_dropped", {"\xC2\xA4" "z"}, false, {'z'}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Alt, KeyTable, ::testing::ValuesIn(kAltKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// clang-format off
const std::vector<KeyCase> kSplitReads = {
    {"esc_then_bracket_a", {"\x1b", "[A"}, false, {0, 72}},
    {"csi_then_final", {"\x1b[", "A"}, false, {0, 72}},
    {"params_split", {"\x1b[1;", "5D"}, false, {0, 115}},
    {"tilde_split", {"\x1b[2", "4", "~"}, false, {0, 134}},
    {"esc_then_letter", {"\x1b", "c"}, false, {0, 46}},
    {"ss3_split", {"\x1bO", "P"}, false, {0, 59}},
    {"utf8_split", {"\xE2\x98", "\xBA"}, false, {1}},
    {"keys_around_sequence", {"a\x1b[Ab"}, false, {'a', 0, 72, 'b'}},
    {"two_sequences_one_read", {"\x1b[A\x1b[B"}, false, {0, 72, 0, 80}},
    {"esc_esc_sequence", {"\x1b\x1b[A"}, false, {27, 0, 72}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Split, KeyTable, ::testing::ValuesIn(kSplitReads),
                         [](const auto& info) { return std::string(info.param.name); });

// clang-format off
const std::vector<KeyCase> kUtf8 = {
    {"e_acute", {"\xC3\xA9"}, false, {130}},
    {"smiley", {"\xE2\x98\xBA"}, false, {1}},
    {"left_arrow", {"\xE2\x86\x90"}, false, {27}},
    {"light_shade", {"\xE2\x96\x91"}, false, {176}},
    {"upper_half_block", {"\xE2\x96\x80"}, false, {223}},
    {"pound", {"\xC2\xA3"}, false, {156}},
    {"euro_has_none", {"\xE2\x82\xAC"}, false, {}},
    {"cjk_has_none", {"\xE4\xB8\xAD" "x"}, false, {'x'}},
    {"emoji_has_none", {"\xF0\x9F\x98\x80" "y"}, false, {'y'}},
    {"cut_short_by_ascii", {"\xC3" "a"}, false, {'a'}},
    {"stray_continuation", {"\xA9" "b"}, false, {'b'}},
    {"overlong_slash", {"\xE0\x80\xAF" "c"}, false, {'c'}},
    {"surrogate", {"\xED\xA0\x80" "d"}, false, {'d'}},
    {"cut_short_by_quiet", {"\xE2\x98"}, true, {}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Utf8, KeyTable, ::testing::ValuesIn(kUtf8),
                         [](const auto& info) { return std::string(info.param.name); });

// clang-format off
const std::vector<KeyCase> kUnknown = {
    {"unknown_tilde", {"\x1b[99~x"}, false, {'x'}},
    {"bracketed_paste_mark", {"\x1b[200~y"}, false, {'y'}},
    {"device_attributes_reply", {"\x1b[?1;2cz"}, false, {'z'}},
    {"focus_in", {"\x1b[Iq"}, false, {'q'}},
    {"unknown_final", {"\x1b[5zw"}, false, {'w'}},
    {"with_intermediate", {"\x1b[2 qv"}, false, {'v'}},
    {"unknown_ss3", {"\x1bO~u"}, false, {'u'}},
    {"unknown_linux", {"\x1b[[Zt"}, false, {'t'}},
    {"very_long", {"\x1b[" + std::string(100, '1') + "~s"}, false, {'s'}},
    {"long_split", {"\x1b[" + std::string(40, ';'), std::string(40, '2') + "Ar"}, false, {'r'}},
    {"open_sequence_at_quiet", {"\x1b[1;"}, true, {}},
    {"esc_cuts_open_sequence", {"\x1b[1;\x1b[B"}, false, {0, 80}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Unknown, KeyTable, ::testing::ValuesIn(kUnknown),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDecoder, PendingOnlyWhileASequenceIsOpen) {
  KeyDecoder d;
  DecodedInput out;
  EXPECT_FALSE(DecoderPending(d));
  FeedDecoder(d, "\x1b", out);
  EXPECT_TRUE(DecoderPending(d));
  FeedDecoder(d, "[1;5", out);
  EXPECT_TRUE(DecoderPending(d));
  FeedDecoder(d, "D", out);
  EXPECT_FALSE(DecoderPending(d));
  // out is not emptied between calls, so the last check of this test finds Ctrl-Left still in
  // front of the Esc.
  EXPECT_EQ(out.keys, (Bytes{0, 115}));
  FeedDecoder(d, "\x1b", out);
  FlushDecoder(d, out);
  EXPECT_FALSE(DecoderPending(d));
  EXPECT_EQ(out.keys, (Bytes{0, 115, 27}));
}

TEST(KeyDecoder, EscAloneThenSequenceAfterQuiet) {
  KeyDecoder d;
  DecodedInput out;
  FeedDecoder(d, "\x1b", out);
  // The flush has to reset the decoder as well as emit the 27, so that the next Esc starts a new
  // sequence and ESC [ B is read as Down.
  FlushDecoder(d, out);
  FeedDecoder(d, "\x1b", out);
  FeedDecoder(d, "[B", out);
  EXPECT_EQ(out.keys, (Bytes{27, 0, 80}));
}

// One read(2) and when it returned, from an arbitrary start.
struct TimedRead {
  // An offset from the start time chosen in DecodeTimed, not from the read before it.
  std::chrono::milliseconds at;
  std::string bytes;
};

// Feeds the reads at their times with `owed` cursor position reports owed
// and, when `holdFor` is not zero, an answer owed that long from the start
// (the back end's windows), then lets the line go quiet for long.
DecodedInput DecodeTimed(const std::vector<TimedRead>& reads, int owed, KeyDecoder& d,
                         std::chrono::milliseconds holdFor = std::chrono::milliseconds(0)) {
  using namespace std::chrono_literals;
  const auto start = std::chrono::steady_clock::time_point{} + 1h;
  d.cursorReportsOwed = owed;
  if (holdFor > 0ms) {
    d.answerHoldUntil = start + holdFor;
    d.lateAnswersUntil = start + 10s;
    d.piecesUntil = start + 10s;
  }
  DecodedInput out;
  for (const TimedRead& r : reads) FeedDecoderAt(d, r.bytes, start + r.at, out);
  ExpireDecoder(d, start + 20s, out);
  return out;
}

// Reads at given times: what the keys mean depends only on when they were
// read relative to each other, not on how late the program looked for the
// lone-Esc deadline (it may have been busy redrawing after a resize).
TEST(KeyDecoder, TimedReadsEndALoneEscWhateverThePollingPace) {
  using namespace std::chrono_literals;
  using Read = TimedRead;
  struct Case {
    const char* name;
    std::vector<Read> reads;
    Bytes keys;
  };
  // The boundary belongs to the late side: at exactly 25 ms Esc is already a key and the 'y'
  // stands alone, while after 5 ms the two make Alt-Y, scan code 21. After 90 ms "[A" is two typed
  // characters, since the Esc that would have made it an arrow is gone.
  const std::vector<Case> cases = {
      // Nothing looked at the deadline between the two reads.
      {"esc_then_letter_late", {{0ms, "\x1b"}, {300ms, "y"}}, {27, 'y'}},
      {"esc_then_letter_just_late", {{0ms, "\x1b"}, {25ms, "y"}}, {27, 'y'}},
      {"esc_then_sequence_late", {{0ms, "\x1b"}, {40ms, "\x1b[B"}}, {27, 0, 80}},
      {"esc_then_bracket_late", {{0ms, "\x1b"}, {90ms, "[A"}}, {27, '[', 'A'}},
      // Within the wait it is one key (Alt + letter), or a sequence in two reads.
      {"alt_letter", {{0ms, "\x1b"}, {5ms, "y"}}, {0, 21}},
      {"sequence_split", {{0ms, "\x1b["}, {10ms, "B"}}, {0, 80}},
      {"one_read", {{0ms, "\x1by"}}, {0, 21}},
      // An open sequence is dropped once the line was quiet; what follows stands alone.
      {"open_sequence_late", {{0ms, "\x1b[1;"}, {60ms, "5Dk"}}, {'5', 'D', 'k'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder d;
    // No answers are owed, so the short wait applies to these cases.
    const DecodedInput out = DecodeTimed(c.reads, 0, d);
    EXPECT_EQ(out.keys, c.keys);
    EXPECT_FALSE(DecoderPending(d));
  }
}

TEST(KeyDecoder, TheLoneEscDeadlineFollowsTheLastRead) {
  using namespace std::chrono_literals;
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  KeyDecoder d;
  DecodedInput out;
  FeedDecoderAt(d, "\x1b", t0, out);
  // The deadline counts from the time handed in with the read, not from when somebody asks for it.
  EXPECT_EQ(DecoderDeadline(d), t0 + kLoneEscapeWait);
  // One millisecond early must change nothing; the next call, exactly at the deadline, ends the
  // Esc.
  ExpireDecoder(d, t0 + 24ms, out);
  EXPECT_TRUE(DecoderPending(d));
  ExpireDecoder(d, t0 + 25ms, out);
  EXPECT_FALSE(DecoderPending(d));
  EXPECT_EQ(out.keys, (Bytes{27}));
}

// The terminal's answers: primary device attributes (the pacing's) always,
// cursor position reports always where no key has their form and while
// owed where one has, among keys, cut across reads at any point and with
// any gap while an answer is owed, and late after it was given up on.
TEST(KeyDecoder, AnswersAreAnswersNeverKeys) {
  using namespace std::chrono_literals;
  using Read = TimedRead;
  using Kind = TermAnswer::Kind;
  const TermAnswer da{.kind = Kind::DeviceAttributes};
  const auto cpr = [](int r, int c) { return TermAnswer{.kind = Kind::CursorPosition, .row = r, .col = c}; };
  const auto mode = [](int m, int s) { return TermAnswer{.kind = Kind::ModeSetting, .mode = m, .setting = s}; };
  struct Case {
    const char* name;
    int owed;                        // cursor position reports owed
    std::chrono::milliseconds hold;  // an answer owed for this long
    std::vector<Read> reads;
    Bytes keys;
    std::vector<TermAnswer> answers;
  };
  const std::vector<Case> cases = {
      {"da_alone", 0, 0ms, {{0ms, "\x1b[?1;2c"}}, {}, {da}},
      {"da_linux_console", 0, 0ms, {{0ms, "\x1b[?6c"}}, {}, {da}},
      {"da_many_params", 0, 0ms, {{0ms, "\x1b[?65;1;9;22;28c"}}, {}, {da}},
      {"da_between_keys", 0, 1s, {{0ms, "y\x1b[?1;2cn\r"}}, {'y', 'n', 13}, {da}},
      {"two_at_once", 0, 1s, {{0ms, "\x1b[?1;2c\x1b[?1;2c"}}, {}, {da, da}},
      {"after_lone_esc", 0, 1s, {{0ms, "\x1b\x1b[?1;2c"}}, {27}, {da}},
      {"after_arrow", 0, 1s, {{0ms, "\x1b[A\x1b[?1;2c"}}, {0, 72}, {da}},
      {"split_5ms", 0, 1s, {{0ms, "\x1b"}, {5ms, "[?1;2c"}}, {}, {da}},
      {"split_20ms", 0, 1s, {{0ms, "\x1b"}, {20ms, "[?1;2c"}}, {}, {da}},
      {"split_30ms", 0, 1s, {{0ms, "\x1b"}, {30ms, "[?1;2c"}}, {}, {da}},
      {"split_50ms", 0, 1s, {{0ms, "\x1b["}, {50ms, "?1;2c"}}, {}, {da}},
      {"split_500ms", 0, 1s, {{0ms, "\x1b"}, {500ms, "[?1;2ck"}}, {'k'}, {da}},
      {"split_in_numbers", 0, 1s, {{0ms, "\x1b[?1"}, {200ms, ";2"}, {400ms, "cz"}}, {'z'}, {da}},
      {"byte_by_byte",
       0,
       1s,
       {{0ms, "\x1b"}, {30ms, "["}, {60ms, "?"}, {90ms, "6"}, {120ms, "2"}, {150ms, "c"}, {160ms, "q"}},
       {'q'},
       {da}},
      // Given up on, then the answer comes late and cut: its Esc has been
      // the key by then, and the rest is still no text.
      {"late_after_give_up", 0, 100ms, {{0ms, "\x1b"}, {3s, "[?1;2c"}}, {27}, {da}},
      {"late_partial_rest", 0, 100ms, {{0ms, "\x1b[?1;"}, {3s, "2c"}, {3100ms, "j"}}, {'j'}, {da}},
      {"late_whole", 0, 0ms, {{5s, "\x1b[?1;2c"}}, {}, {da}},
      // Cursor position reports.
      {"cpr_alone", 1, 1s, {{0ms, "\x1b[12;40R"}}, {}, {cpr(12, 40)}},
      {"cpr_unowed_unlike_a_key", 0, 0ms, {{0ms, "\x1b[12;40R"}}, {}, {cpr(12, 40)}},
      {"cpr_late_cut", 1, 100ms, {{0ms, "\x1b[1;"}, {2s, "2R"}}, {}, {cpr(1, 2)}},
      {"cpr_split_esc", 1, 1s, {{0ms, "x\x1b"}, {400ms, "[1;3R"}}, {'x'}, {cpr(1, 3)}},
      {"cpr_and_da", 1, 1s, {{0ms, "\x1b[1;2R\x1b[?1;2c"}}, {}, {cpr(1, 2), da}},
      // None owed: the same bytes are the modified F3 key they look like.
      {"none_owed_is_f3", 0, 0ms, {{0ms, "\x1b[1;2R"}}, {0, 61}, {}},
      {"more_than_owed", 1, 1s, {{0ms, "\x1b[1;2R\x1b[1;2R"}}, {0, 61}, {cpr(1, 2)}},
      {"plain_f3", 1, 1s, {{0ms, "\x1b[R"}}, {0, 61}, {}},
      {"ctrl_f3", 1, 1s, {{0ms, "\x1b[1;5;1R"}}, {0, 61}, {}},
      // An Esc pressed while an answer is owed is the Esc key, once the
      // answer comes or the wait for it ends; keys typed late are keys.
      {"esc_then_answer", 0, 1s, {{0ms, "\x1b"}, {40ms, "\x1b[?1;2c"}}, {27}, {da}},
      {"lone_esc_while_owed", 0, 300ms, {{0ms, "\x1b"}, {700ms, "k"}}, {27, 'k'}, {}},
      {"digits_after_late_esc", 0, 100ms, {{0ms, "\x1b"}, {700ms, "[12"}, {1400ms, "x"}}, {27, '[', '1', '2', 'x'}, {}},
      // Reports of a private mode (DECRPM), before the cursor's answer
      // that was asked behind them, whole or cut, among keys.
      {"mode_known", 1, 1s, {{0ms, "\x1b[?69;2$y\x1b[1;1R"}}, {}, {mode(69, 2), cpr(1, 1)}},
      {"mode_unknown", 1, 1s, {{0ms, "\x1b[?69;0$y\x1b[1;1R"}}, {}, {mode(69, 0), cpr(1, 1)}},
      {"mode_split_esc", 1, 1s, {{0ms, "\x1b"}, {40ms, "[?69;1$y"}, {80ms, "\x1b[1;3R"}}, {}, {mode(69, 1), cpr(1, 3)}},
      {"mode_split_dollar", 1, 1s, {{0ms, "\x1b[?69;2$"}, {300ms, "yq"}}, {'q'}, {mode(69, 2)}},
      {"mode_among_keys", 1, 1s, {{0ms, "a\x1b[?69;2$yb"}}, {'a', 'b'}, {mode(69, 2)}},
      // Not a mode report: nothing, and no key either.
      {"mode_without_setting", 0, 0ms, {{0ms, "\x1b[?69$yk"}}, {'k'}, {}},
      {"mode_not_private", 0, 0ms, {{0ms, "\x1b[69;2$yk"}}, {'k'}, {}},
      // Late: the pieces of an answer still join while one is owed.
      {"late_split_500ms", 0, 100ms, {{2s, "\x1b"}, {2500ms, "[?1;2c"}}, {}, {da}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder d;
    const DecodedInput out = DecodeTimed(c.reads, c.owed, d, c.hold);
    EXPECT_EQ(out.keys, c.keys);
    EXPECT_EQ(out.answers, c.answers);
    EXPECT_TRUE(out.mouse.empty());
    EXPECT_FALSE(DecoderPending(d));
  }
}

// The Esc key is only slower while an answer is owed, and only until the
// answer is due; once none is, it is as quick as ever.
TEST(KeyDecoder, TheEscWaitIsLongerOnlyWhileAnAnswerIsOwed) {
  using namespace std::chrono_literals;
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  KeyDecoder d;
  d.answerHoldUntil = t0 + 1s;
  d.piecesUntil = t0 + 10s;
  DecodedInput out;
  FeedDecoderAt(d, "\x1b", t0, out);
  EXPECT_EQ(DecoderDeadline(d), t0 + 1s);
  d.answerHoldUntil = {};  // given up on: its pieces may still come
  EXPECT_EQ(DecoderDeadline(d), t0 + kAnswerPieceWait);
  ExpireDecoder(d, t0 + 100ms, out);
  EXPECT_TRUE(DecoderPending(d));
  d.piecesUntil = {};  // answered
  EXPECT_EQ(DecoderDeadline(d), t0 + kLoneEscapeWait);
  ExpireDecoder(d, t0 + 100ms, out);
  EXPECT_FALSE(DecoderPending(d));
  EXPECT_EQ(out.keys, (Bytes{27}));
}

// A case for mouse reports. Keys are listed too, so bytes of a report that leak out as typed
// characters make the case fail.
struct MouseCase {
  const char* name;
  std::vector<std::string> reads;
  std::vector<TermMouseEvent> events;
  Bytes keys;
};

void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }

class MouseTable : public ::testing::TestWithParam<MouseCase> {};

TEST_P(MouseTable, DecodesReports) {
  const MouseCase& c = GetParam();
  // Decoded without a flush: a report must be complete with its last byte and not wait for a quiet
  // line.
  const DecodedInput out = Decode(c.reads, false);
  EXPECT_EQ(out.mouse, c.events);
  EXPECT_EQ(out.keys, c.keys);
}

// Builds the older fixed-length report, where button, column and row are one byte each with 32
// added. X10(0, 10, 5) ends in 32, 42, 37, which are the space, '*' and '%' that x10_split spells
// out. Column 200 becomes byte 232, which must be taken as a number and not as the start of a
// UTF-8 character.
std::string X10(int code, int col, int row) {
  return std::string("\x1b[M") + static_cast<char>(32 + code) + static_cast<char>(32 + col) +
         static_cast<char>(32 + row);
}

// clang-format off
const std::vector<MouseCase> kMouse = {
    {"sgr_left_press", {"\x1b[<0;10;5M"}, {{TermButton::Left, true, 10, 5}}, {}},
    {"sgr_left_release", {"\x1b[<0;10;5m"}, {{TermButton::Left, false, 10, 5}}, {}},
    {"sgr_middle", {"\x1b[<1;3;4M"}, {{TermButton::Middle, true, 3, 4}}, {}},
    {"sgr_right", {"\x1b[<2;80;25M"}, {{TermButton::Right, true, 80, 25}}, {}},
    {"sgr_large_cell", {"\x1b[<0;300;120M"}, {{TermButton::Left, true, 300, 120}}, {}},
    {"sgr_ctrl_click_is_a_click", {"\x1b[<16;7;8M"}, {{TermButton::Left, true, 7, 8}}, {}},
    {"sgr_wheel_ignored", {"\x1b[<64;3;4M\x1b[<65;3;4M"}, {}, {}},
    {"sgr_motion_ignored", {"\x1b[<32;3;4M\x1b[<35;3;4M"}, {}, {}},
    {"sgr_split", {"\x1b[<0;1", "2;3", "M"}, {{TermButton::Left, true, 12, 3}}, {}},
    {"sgr_press_release_key",
     {"\x1b[<0;2;2M\x1b[<0;2;2mk"},
     {{TermButton::Left, true, 2, 2}, {TermButton::Left, false, 2, 2}},
     {'k'}},
    {"sgr_malformed_dropped", {"\x1b[<0;5Mj"}, {}, {'j'}},
    {"x10_left_press", {X10(0, 10, 5)}, {{TermButton::Left, true, 10, 5}}, {}},
    {"x10_right_press", {X10(2, 1, 1)}, {{TermButton::Right, true, 1, 1}}, {}},
    {"x10_release", {X10(3, 10, 5)}, {{TermButton::All, false, 10, 5}}, {}},
    {"x10_far_cell", {X10(0, 200, 60)}, {{TermButton::Left, true, 200, 60}}, {}},
    {"x10_wheel_ignored", {X10(64, 10, 5)}, {}, {}},
    {"x10_split", {"\x1b[M", std::string(1, ' ') + "*", "%"}, {{TermButton::Left, true, 10, 5}}, {}},
    {"x10_then_key", {X10(0, 4, 4) + "z"}, {{TermButton::Left, true, 4, 4}}, {'z'}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Mouse, MouseTable, ::testing::ValuesIn(kMouse),
                         [](const auto& info) { return std::string(info.param.name); });

struct LineCase {
  const char* name;
  std::string typed;
  // Counts characters of the result, not bytes typed: with a limit of 2, three é of two bytes each
  // give two characters.
  size_t maxChars;
  std::string line;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class TypedLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(TypedLine, BecomesCodePage437) {
  const LineCase& c = GetParam();
  EXPECT_EQ(DecodeTypedLine(c.typed, c.maxChars), c.line);
}

// clang-format off
const std::vector<LineCase> kLines = {
    {"ascii", "dir /w", 80, "dir /w"},
    {"accented", "caf\xC3\xA9", 80, "caf\x82"},
    {"kept_to_max", "abcdefgh", 5, "abcde"},
    {"max_counts_characters", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\x82\x82"},
    {"unmappable_dropped", "a\xE2\x82\xAC" "b", 80, "ab"},
    {"controls_dropped", "a\tb\x01" "c", 80, "abc"},
    // A control code's glyph is not text either, as on the page, where the
    // same byte comes from Ctrl-A.
    {"glyphs_of_controls_dropped", "a\xE2\x98\xBA" "b\xE2\x8C\x82" "c", 80, "abc"},
    {"key_sequence_dropped", "a\x1b[Ab\x1bOPc", 80, "abc"},
    {"empty", "", 80, ""},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Console, TypedLine, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

// A button on a touch screen sends what a terminal sends for its key, into
// the same decoder: every key that has bytes must decode to itself.
TEST(KeyBytes, EveryKeyWithBytesDecodesToItself) {
  int keysWithBytes = 0;
  for (int key = 0; key < 256; ++key) {
    const std::string bytes = KeyBytes(static_cast<uint8_t>(key));
    // An empty string means that the key has no bytes to send; such keys are left out of the round
    // trip and of the count.
    if (bytes.empty()) continue;
    ++keysWithBytes;
    // Keys from 128 up stand for 128 plus a scan code: key 200 is Up and must come back as {0,
    // 72}. Scan codes above 127, such as 133 for F11, do not fit this numbering.
    const Bytes want = key < 128 ? Bytes{static_cast<uint8_t>(key)} : Bytes{0, static_cast<uint8_t>(key - 128)};
    // The quiet line matters for Esc, which as a single byte would otherwise stay pending and give
    // no key.
    EXPECT_EQ(Decode({bytes}, true).keys, want) << "key " << key;
  }
  // 95 printable characters, Enter, Esc, Backspace, F1-F10, 10 moves, 26 Alt-letters.
  EXPECT_EQ(keysWithBytes, 95 + 3 + 10 + 10 + 26);
}

TEST(KeyBytes, TheFormsXtermSends) {
  const struct {
    int key;
    const char* bytes;
  } cases[] = {
      {'a', "a"},
      {13, "\r"},
      {27, "\x1b"},
      {8, "\x7f"},
      {128 + 59, "\x1bOP"},
      {128 + 62, "\x1bOS"},
      {128 + 63, "\x1b[15~"},
      {128 + 68, "\x1b[21~"},
      {128 + 71, "\x1b[H"},
      {128 + 79, "\x1b[F"},
      {128 + 72, "\x1b[A"},
      {128 + 73, "\x1b[5~"},
      {128 + 82, "\x1b[2~"},
      {128 + 83, "\x1b[3~"},
      {128 + 46,
       "\x1b"
       "c"},
      {128 + 16, "\x1bq"},
      // No bytes: Tab, a control code, Shift-Tab, Ctrl-Left.
      {9, ""},
      {1, ""},
      {128 + 15, ""},
      {128 + 115, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyBytes(static_cast<uint8_t>(c.key)), c.bytes) << "key " << c.key;
}

}  // namespace
}  // namespace dd
