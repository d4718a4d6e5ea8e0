/*
 * Makes random codes from the system's generator, and checks their shape and equality.
 */
#include "server/codes.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace dd::server {

std::string RandomCode(size_t length) {
  std::vector<unsigned char> bytes(length);
  size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted, so it is called until the
  // buffer is full.
  while (got < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the system's random source gave nothing");
    got += static_cast<size_t>(n);
  }
  std::string code;
  // The low five bits pick one of 32 characters, all equally likely because 256 is a multiple of
  // 32. Byte 42 gives 42 & 31 = 10, an 'a'.
  for (const unsigned char b : bytes) code += kCodeAlphabet[b & 31];
  return code;
}

bool LooksLikeCode(std::string_view text, size_t length) {
  if (text.size() != length) return false;
  for (const char c : text) {
    if (kCodeAlphabet.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

}  // namespace dd::server
