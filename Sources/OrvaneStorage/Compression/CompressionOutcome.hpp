#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// The answer of one file rewrite. `done` replaced the file by its new copy; `skipped` and
// `failed` left it as it was, `text` saying why.
struct CompressionOutcome {
    enum class Kind { done, skipped, failed };

    Kind kind = Kind::skipped;
    // Of `done`: the disk space the file occupied before and the copy occupies now.
    std::int64_t before = 0;
    std::int64_t after = 0;
    // Of `skipped` and `failed`: the reason, a clause that follows the file's name and
    // ": ". Of `done`: empty when both figures were measured, else the note that says
    // the space after is an estimate.
    std::string text;

    static CompressionOutcome done(std::int64_t before, std::int64_t after, std::string note = {}) {
        return {Kind::done, before, after, std::move(note)};
    }
    static CompressionOutcome skipped(std::string why) {
        return {Kind::skipped, 0, 0, std::move(why)};
    }
    static CompressionOutcome failed(std::string why) {
        return {Kind::failed, 0, 0, std::move(why)};
    }

    friend bool operator==(const CompressionOutcome&, const CompressionOutcome&) = default;
};

} // namespace orvane
