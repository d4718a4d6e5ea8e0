// The score file's access to the real file system, relative to the working
// directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dd {

// The first maxBytes bytes of the file; nothing when it cannot be opened
// for both reading and writing (a write-protected file counts as missing)
// or is not a regular file (a symbolic link is not followed).
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t maxBytes);

// Replaces the file with bytes, whole or not at all: a temporary file in the
// same directory (unnamed until it is complete, where the file system
// allows) is written, flushed to disk and renamed over the target. Stale
// temporary files that killed saves left are removed. Anything but a
// regular file in the target's place (a symbolic link included) is refused.
// On failure the old file is untouched and why says what went wrong.
bool ReplaceWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why);

}  // namespace dd
