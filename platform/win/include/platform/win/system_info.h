#pragma once
// Facts about the account and the machine.

#include <cstdint>
#include <string>

namespace kx::win {

// The login name of the account the process runs as, from the account
// database (never from environment variables, which a caller can set).
// Empty when the account has no entry.
std::string loginName();

// The machine's host name.
std::string computerName();

// The operating system's version packed as the Windows version number is:
// major version in the low byte, minor version in the next byte, and the
// patch level in the high word.
std::uint32_t systemVersion();

}  // namespace kx::win
