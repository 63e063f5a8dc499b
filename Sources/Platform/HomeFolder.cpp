#include "Platform/HomeFolder.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace orvane::platform {

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::geteuid());
        entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
        return entry->pw_dir;
    }
    return "/";
}

} // namespace orvane::platform
