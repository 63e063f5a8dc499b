#pragma once

#include "KestrinSession.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::testing {

// Two application caches in the session's home folder, both in a quick scan's roots:
// "~/.cache/FreshTool", changed just now (the guard holds it back), and "~/.cache/OldTool",
// unchanged for 30 days (the guard lets it pass).
inline void writeCaches(const KestrinSession& session) {
    session.writeFile(session.home() + "/.cache/FreshTool/blob.bin", std::string(2'000'000, 'f'));
    const std::string old = session.home() + "/.cache/OldTool";
    session.writeFile(old + "/blob.bin", std::string(2'000'000, 'o'));
    const auto monthAgo =
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    std::filesystem::last_write_time(old + "/blob.bin", monthAgo);
    std::filesystem::last_write_time(old, monthAgo);
}

} // namespace orvane::testing
