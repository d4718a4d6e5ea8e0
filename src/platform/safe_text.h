// Text from outside the program (a path, a name, an environment value, a
// file's bytes) on its way to a terminal, the console or standard error.
#pragma once

#include <string>
#include <string_view>

namespace dd {

// The text with every control character (C0, DEL, C1 whether raw or in
// UTF-8) and every byte that is not part of valid UTF-8 replaced by '?', so
// that nothing in it can act on the terminal that shows it. Valid UTF-8
// characters other than controls pass unchanged when utf8 is true; when it
// is false (a terminal that reads bytes, not UTF-8) each of them becomes
// one '?' as well, since there 0x9B alone is a control sequence's start.
std::string SafeText(std::string_view text, bool utf8);

// The same for what the program's own output reads: UTF-8 only once
// SetOutputIsUtf8(true) said so; until then plain ASCII, which is safe on
// any terminal.
std::string SafeText(std::string_view text);
void SetOutputIsUtf8(bool utf8);

// A path (or other text from outside) for a one-line message: a longer one
// than maxBytes keeps its start and its end (where the file's name is)
// around "...", cut only between UTF-8 characters.
std::string ShortPath(std::string_view path, size_t maxBytes = 80);

}  // namespace dd
