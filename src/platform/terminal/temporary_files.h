// The score file's temporary files beside it, and the small helpers of
// paths that the saving code shares.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dd {

std::string DirectoryOf(const std::string& path);
std::string BaseOf(const std::string& path);
// ".<file>.dicedare-" beside path: the mark of our temporaries.
std::string PrefixBeside(const std::string& path);

// Removes what killed saves of the same file left behind: our own regular
// files, marked as ours, older than a save can take.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base);

// Writes bytes to a new file beside path, flushed to disk, owned and
// permitted like like (as far as this user may), named with our mark.
// Returns the name, or "" with errno set and nothing left behind.
std::string WriteTemporary(const std::string& path, const std::vector<uint8_t>& bytes, const struct stat* like);

// Writes all of bytes at the descriptor's offset; false with errno set.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes);

// Makes a rename or a link durable. The new file is in place whatever this
// says, so a failure here is not reported as a failed save.
void FlushDirectory(const std::string& dir);

// The error a link gets where the file system has no hard links (vfat,
// exFAT) or none across the two names.
bool NoHardLinks(int error);

}  // namespace dd
