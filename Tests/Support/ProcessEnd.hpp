#pragma once
// Whether `pid`, not a child of ours, has ended: no such process, or a zombie that its new
// parent has yet to reap. SIGKILL is sent at once but acted on when the target next runs,
// so this asks the kernel again for a while.

#include <chrono>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <thread>

namespace orvane::testing {

inline bool hasEnded(pid_t pid) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text)) {
            return true;
        }
        const auto close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace orvane::testing
