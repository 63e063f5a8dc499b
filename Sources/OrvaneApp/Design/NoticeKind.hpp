#pragma once
// The kinds of notice a screen shows about its state, and how each is marked.

#include "OrvaneApp/Design/Theme.hpp"

namespace orvane::design {

// `failure` marks what was not done at all, apart from a warning about what was done in part.
enum class NoticeKind { unsupported, permission, empty, info, warning, failure };

struct NoticeMarking {
    const char* symbol;
    DynamicColour symbolColour;
    DynamicColour fill;
    // The opacity the fill is laid at (the tinted kinds use a faint wash of their colour).
    double fillOpacity;
};

NoticeMarking noticeMarking(NoticeKind kind);

} // namespace orvane::design
