// Room codes and seat tokens: the system's random source, never a guess.
#pragma once

#include <string>
#include <string_view>

namespace dd::server {

// Letters and digits a person can read out and type (no i, l, o, u), each
// one five random bits: a code of 13 holds 65 bits.
constexpr std::string_view kCodeAlphabet = "0123456789abcdefghjkmnpqrstvwxyz";
constexpr size_t kRoomCodeLength = 13;
constexpr size_t kTokenLength = 26;  // 130 bits

// Throws when the system has no random source to give.
std::string RandomCode(size_t length);
// Whether text could be a code of that length; a lookup is never tried otherwise.
bool LooksLikeCode(std::string_view text, size_t length);
// Compares in a time that does not depend on where the two differ.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace dd::server
