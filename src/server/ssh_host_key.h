// The ssh door's host key: one ed25519 key, made on the first start and kept
// in the state folder, so that a client that saw it once knows the server
// again.
#pragma once

#include <libssh/libssh.h>

#include <string>

namespace dd::server {

// The key file's name in the state folder, as OpenSSH names its own.
inline constexpr const char* kHostKeyName = "ssh_host_ed25519_key";

// The key at stateDir/kHostKeyName, made there (readable by this user only)
// when there is none. A file that is there is never replaced: one that is
// not a regular file of this user, that others may read, or that does not
// hold an ed25519 private key is refused, and nullptr comes back with why.
// The caller owns the key.
ssh_key LoadOrMakeHostKey(const std::string& stateDir, std::string& why);

}  // namespace dd::server
