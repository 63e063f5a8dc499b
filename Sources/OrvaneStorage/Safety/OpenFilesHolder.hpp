#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::OpenFiles {

// One process, or several that read alike, that hold files open, described for the user.
// `text` is the holder's identity: two holders are equal exactly when their texts are.
struct Holder {
    std::string text;
    // The application's name when the holder is one or was started from one.
    std::optional<std::string> app;
    std::string name;
    // Ascending, without duplicates.
    std::vector<pid_t> pids;
    // System processes and this program's own: never asked or forced to quit.
    bool isProtected = false;

    friend bool operator==(const Holder& a, const Holder& b) { return a.text == b.text; }
};

} // namespace orvane::OpenFiles

template <> struct std::hash<orvane::OpenFiles::Holder> {
    std::size_t operator()(const orvane::OpenFiles::Holder& holder) const noexcept {
        return std::hash<std::string>{}(holder.text);
    }
};
