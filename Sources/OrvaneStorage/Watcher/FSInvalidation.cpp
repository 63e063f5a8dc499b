/*
 * Reads the active case of an invalidation, as its text or its name.
 */
#include "OrvaneStorage/Watcher/FSInvalidation.hpp"

namespace orvane {

const std::string& FSInvalidation::text() const noexcept {
    // Without the explicit return type, the lambda would return a copy and the reference would
    // dangle.
    return std::visit(
        [](const auto& value) -> const std::string& {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, FullRescan>) {
                return value.reason;
            } else {
                return value.path;
            }
        },
        value_);
}

std::string_view FSInvalidation::caseName() const noexcept {
    // Order must match Storage's alternatives.
    static constexpr std::string_view names[] = {"directory", "subtree", "fullRescan"};
    return names[value_.index()];
}

} // namespace orvane
