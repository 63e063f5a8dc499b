#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace orvane {

// What one batch of file events makes untrustworthy in the index: one folder's own
// entries, everything below a folder, or everything (with the reason, a sentence).
class FSInvalidation {
public:
    struct Directory {
        std::string path;
        friend bool operator==(const Directory&, const Directory&) = default;
    };
    struct Subtree {
        std::string path;
        friend bool operator==(const Subtree&, const Subtree&) = default;
    };
    struct FullRescan {
        std::string reason;
        friend bool operator==(const FullRescan&, const FullRescan&) = default;
    };
    // Case order is part of the contract: directory, subtree, fullRescan.
    using Storage = std::variant<Directory, Subtree, FullRescan>;

    FSInvalidation(Storage value) : value_(std::move(value)) {}

    static FSInvalidation directory(std::string path) {
        return Storage(Directory{std::move(path)});
    }
    static FSInvalidation subtree(std::string path) { return Storage(Subtree{std::move(path)}); }
    static FSInvalidation fullRescan(std::string reason) {
        return Storage(FullRescan{std::move(reason)});
    }

    const Storage& storage() const noexcept { return value_; }
    // The path, or for fullRescan the reason.
    const std::string& text() const noexcept;
    // "directory", "subtree" or "fullRescan".
    std::string_view caseName() const noexcept;

    // Same case and same text.
    friend bool operator==(const FSInvalidation&, const FSInvalidation&) = default;

private:
    Storage value_;
};

} // namespace orvane

template <> struct std::hash<orvane::FSInvalidation> {
    std::size_t operator()(const orvane::FSInvalidation& value) const noexcept {
        return std::hash<std::string>{}(value.text()) * 31 + value.storage().index();
    }
};
