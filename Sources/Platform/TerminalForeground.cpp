/*
 * Reads the process's stat line from /proc and compares its process group with the one in the
 * terminal's foreground; an unreadable or malformed line counts as "no".
 */
#include "Platform/TerminalForeground.hpp"

#include <fstream>
#include <sstream>
#include <string>

namespace orvane::platform {

bool isTerminalForeground(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The name may itself contain spaces or parentheses, as in `(a) b)`, so only the last one ends
    // it.
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    // After the name: state, ppid, pgrp, session, tty_nr, tpgid.
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    long parent = 0, group = 0, session = 0, terminal = 0, foreground = 0;
    if (!(fields >> state >> parent >> group >> session >> terminal >> foreground)) {
        return false;
    }
    return terminal != 0 && foreground > 0 && foreground == group;
}

} // namespace orvane::platform
