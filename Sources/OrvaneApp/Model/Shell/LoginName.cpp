/*
 * Looks up the effective user's account with the reentrant getpwuid_r and copies the name out
 * before the local buffer holding it goes away.
 */
#include "OrvaneApp/Model/Shell/LoginName.hpp"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace orvane {

std::string loginName() {
    std::vector<char> buffer(16 * 1024);
    passwd account{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &account, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return {};
    }
    return found->pw_name;
}

} // namespace orvane
