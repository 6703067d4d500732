/*
 * Reads the effective user's login name, the host name and the kernel release from system calls,
 * not from environment variables; each gives an empty string or zero when its call fails.
 */
#include "platform/win/system_info.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace kx::win {

std::string loginName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
    return {};
  return found->pw_name;
}

std::string computerName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::uint32_t systemVersion() {
  utsname info{};
  if (uname(&info) != 0) return 0;
  // "6.1.0-13-amd64": major, minor, patch
  unsigned long parts[3] = {0, 0, 0};
  const char* p = info.release;
  for (auto& part : parts) {
    char* end = nullptr;
    part = std::strtoul(p, &end, 10);
    if (end == p || *end != '.') break;
    p = end + 1;
  }
  // Major goes in the low byte, minor in the next and patch in the top 16 bits. "6.1.0-13-amd64"
  // stops at the '-' after 0 and gives 6 | 1<<8 = 262.
  return static_cast<std::uint32_t>((parts[0] & 0xFF) | ((parts[1] & 0xFF) << 8) |
                                    ((parts[2] & 0xFFFF) << 16));
}

}  // namespace kx::win
