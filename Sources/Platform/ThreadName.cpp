#include "Platform/ThreadName.hpp"

#include <pthread.h>

namespace orvane::platform {

std::string truncatedThreadName(std::string_view name) {
    if (name.size() <= maximumThreadNameLength) {
        return std::string(name);
    }
    std::size_t length = maximumThreadNameLength;
    // Step back over continuation bytes so the cut falls on a character boundary.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
        --length;
    }
    return std::string(name.substr(0, length));
}

void setCurrentThreadName(std::string_view name) {
    (void)pthread_setname_np(pthread_self(), truncatedThreadName(name).c_str());
}

} // namespace orvane::platform
