#pragma once
// The System helper card's rule: its symbol and which actions its status row offers, from
// whether the helper is installed and whether an install or removal is under way.

namespace orvane::SystemHelperRules {

enum class Actions { busy, reinstallOrRemove, install };

struct Row {
    const char* symbol;
    bool installed;
    Actions actions;
};

// Busy wins over everything: while the administrator prompt is up, no button shows.
constexpr Row row(bool installed, bool busy) {
    return {installed ? "checkmark.seal.fill" : "wrench.and.screwdriver", installed,
            busy        ? Actions::busy
            : installed ? Actions::reinstallOrRemove
                        : Actions::install};
}

} // namespace orvane::SystemHelperRules
