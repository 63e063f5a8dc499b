#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvane {

// Which file extensions take the space of a set of files: the byte totals per extension,
// kept in the order the extensions were first met, and the largest shares of them.
class ExtensionMix {
public:
    struct Share {
        // A lower-case extension or "no extension".
        std::string ext;
        // Its fraction of all counted bytes, 0 to 1.
        double share = 0;
        friend bool operator==(const Share&, const Share&) = default;
    };

    // The extension of a path's last component, lower-cased; "no extension" when it has none
    // (a leading dot starts no extension) or one longer than 10 characters.
    static std::string extensionOf(std::string_view path);

    void add(std::string_view path, std::int64_t bytes);
    std::int64_t totalBytes() const { return total_; }

    // The four largest totals (equal totals in first-met order), each kept when it is at least
    // 3 % of all bytes; empty when fewer than one byte was counted.
    std::vector<Share> shares() const;
    // The shares as "jpg 67%, png 33%": percentages rounded half away from zero.
    static std::string text(const std::vector<Share>& shares);

private:
    std::vector<std::pair<std::string, std::int64_t>> totals_;
    std::unordered_map<std::string, std::size_t> positions_;
    std::int64_t total_ = 0;
};

} // namespace orvane
