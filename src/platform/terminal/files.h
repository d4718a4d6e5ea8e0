// The score file's access to the real file system, relative to the working
// directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dd {

// The first maxBytes bytes of the file; nothing when it cannot be opened
// for both reading and writing (a write-protected file counts as missing).
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t maxBytes);

// Replaces the file with bytes, whole or not at all: a temporary file in the
// same directory is written, flushed to disk and renamed over the target.
// On failure the old file is untouched and why says what went wrong.
bool ReplaceWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why);

}  // namespace dd
