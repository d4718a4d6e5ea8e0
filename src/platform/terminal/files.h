// The score file's access to the real file system, relative to the working
// directory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dd {

// The first maxBytes bytes of the file; nothing when it is missing, is not a
// regular file (a symbolic link is not followed) or cannot be opened for
// both reading and writing (a write-protected file counts as missing). Its
// kind is looked at before it is opened, so a device or a FIFO is never
// opened for reading or writing.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t maxBytes);

// Rewrites the file for one of several programs that may be saving it at
// the same moment. Under an exclusive lock on the file (taken again when a
// save replaced the file while this one waited), update is given what the
// file holds now, nothing when there is none yet, and its result replaces
// the file whole or not at all. This user's own file: a temporary file in
// the same directory (unnamed until it is complete, where the file system
// allows) is written, flushed to disk and renamed over the target, and the
// directory is flushed. Another user's file that this user may write: one
// write from its start, flushed, so it keeps its owner, group and mode and
// needs no right to replace it. The first save never writes over a file
// another program made a moment before, also where the file system has no
// hard links. A file that exists but cannot be read and written by this
// user, or is not a regular file, is refused. Only our own temporary files,
// marked by their name, that killed saves left behind are ever removed. The
// wait for another program's lock ends at once when the program is asked to
// end, and on the way out lasts only as long as leaving may still take. On
// failure the old file is untouched and why says what went wrong.
using WholeFileUpdate = std::function<std::vector<uint8_t>(const std::optional<std::vector<uint8_t>>& now)>;
bool UpdateWholeFile(const std::string& path, size_t maxBytes, const WholeFileUpdate& update, std::string& why);

// The same with contents that do not depend on what the file holds.
bool ReplaceWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why);

// The mark of our temporary files beside path: a leading dot, the file's
// name and ".dicedare-"; six letters or digits follow it.
std::string TemporaryPrefixOf(const std::string& path);

}  // namespace dd
